#pragma once
// The half-hours of one weekday as a set, its text form in the airport parking files, and the
// order of day slots within the week.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/time_slots.h"

namespace hvl {

// Bit h stands for the half-hour that starts at h x 30 minutes UTC. Every access to a position
// outside 0..47 throws std::out_of_range("invalid bitset position").
class HalfHourSet {
 public:
  static constexpr int size = 48;

  constexpr HalfHourSet() = default;
  // The set of one half-hour.
  static HalfHourSet of(int halfHour);

  bool test(int halfHour) const;
  void set(int halfHour);
  void reset(int halfHour);
  bool any() const noexcept { return bits_ != 0; }
  bool none() const noexcept { return bits_ == 0; }
  int count() const noexcept;
  // One word, so overlap tests and merges are single operations.
  std::uint64_t word() const noexcept { return bits_; }
  bool overlaps(HalfHourSet other) const noexcept { return (bits_ & other.bits_) != 0; }
  HalfHourSet& operator|=(HalfHourSet other) noexcept {
    bits_ |= other.bits_;
    return *this;
  }
  friend bool operator==(HalfHourSet, HalfHourSet) = default;

 private:
  std::uint64_t bits_ = 0;
};

// The text form: the set half-hours ascending, in decimal, joined by ',' ("3,4,5"); the empty
// set gives the empty text.
std::string lf_bitset2hours(HalfHourSet set);
// Reads that form. A piece that is no number, lies outside the integer range or outside 0..47
// stops the reading with the warning "exception {} in lf_hours2bitset"; what was read before
// it is kept. Leading blanks are allowed and characters after the digits are ignored.
HalfHourSet lf_hours2bitset(std::string_view text);

// "day={} hh={}" of the slot's weekday and half-hour.
std::string daySlotText(DaySlot slot);

// Half-hours from slot forward to now around the week, 0..335. The week order is circular
// (Monday counts as later than Sunday), so it is no strict weak order and must never be a sort
// comparator; this distance, taken from one reference slot, gives every slot a single key, and
// sorting by it ascending puts the latest slot before now first. A slot that is no valid slot
// gets 336 and sorts after every valid one; an invalid now counts as Sunday 23:30.
std::int32_t gf_halfHoursInWeekUntil(DaySlot slot, DaySlot now);

// Sorts a range latest first in the week that ends at now (stable for equal slots). slotOf
// gives an element's DaySlot.
template <typename It, typename SlotOf>
void gf_sortLatestInWeekFirst(It first, It last, DaySlot now, SlotOf slotOf) {
  const auto before = [&](const auto& a, const auto& b) {
    return gf_halfHoursInWeekUntil(slotOf(a), now) < gf_halfHoursInWeekUntil(slotOf(b), now);
  };
  // Callers sort the same list again and again (once per aircraft placed); a list already in
  // order is only looked at.
  if (std::is_sorted(first, last, before)) return;
  std::stable_sort(first, last, before);
}

}  // namespace hvl
