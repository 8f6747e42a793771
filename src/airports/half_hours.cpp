/*
 * Holds half-hours of a day as bits of one word, converts such a set to and from its
 * comma-separated text, and measures how far one day slot lies behind another in a circular week.
 * Positions pass through lf_bitOf, whose range check also serves the text reader. The week
 * distance works on a single index from 0 to 335, made only from slots that lf_isValidSlot
 * accepts.
 */
#include "airports/half_hours.h"

#include <bit>
#include <charconv>
#include <stdexcept>
#include <system_error>

#include "platform/format.h"
#include "shell/log.h"

namespace hvl {

namespace {

constexpr std::uint32_t daysPerWeek = 7;
constexpr std::int32_t weekHalfHours = static_cast<std::int32_t>(daysPerWeek) * HalfHourSet::size;

std::uint64_t lf_bitOf(int halfHour) {
  // The check must come before the shift, which is undefined for a negative count or one of 64 and
  // more.
  if (halfHour < 0 || halfHour >= HalfHourSet::size) throw std::out_of_range("invalid bitset position");
  return std::uint64_t{1} << halfHour;
}

bool lf_isValidSlot(DaySlot slot) {
  const std::uint32_t day = gf_daySlotWeekday(slot);
  return day >= 1 && day <= daysPerWeek && gf_daySlotHalfHour(slot) < static_cast<std::uint32_t>(HalfHourSet::size);
}

// Half-hours since Monday 00:00 of a valid slot.
std::int32_t lf_weekIndex(DaySlot slot) {
  // Day 3, half-hour 5 gives 2 x 48 + 5 = 101. A weekday of 0 would wrap in the unsigned
  // subtraction, so the slot must be valid.
  return static_cast<std::int32_t>(gf_daySlotWeekday(slot) - 1) * HalfHourSet::size +
         static_cast<std::int32_t>(gf_daySlotHalfHour(slot));
}

// One piece of the text form; throws with the reason when it is no half-hour.
int lf_readHalfHour(std::string_view piece) {
  std::size_t start = 0;
  while (start < piece.size() && (piece[start] == ' ' || piece[start] == '\t')) ++start;
  const char* begin = piece.data() + start;
  const char* end = piece.data() + piece.size();
  int value = 0;
  // from_chars skips no blanks itself, hence the loop above. It accepts a minus sign, so "-1" is
  // refused only by the range check below.
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec == std::errc::invalid_argument) throw std::invalid_argument(hvl::format("not a number: '{}'", piece));
  if (ec == std::errc::result_out_of_range)
    throw std::out_of_range(hvl::format("outside the integer range: '{}'", piece));
  lf_bitOf(value);  // the range check of every position
  return value;
}

}  // namespace

HalfHourSet HalfHourSet::of(int halfHour) {
  HalfHourSet set;
  set.set(halfHour);
  return set;
}

bool HalfHourSet::test(int halfHour) const { return (bits_ & lf_bitOf(halfHour)) != 0; }
void HalfHourSet::set(int halfHour) { bits_ |= lf_bitOf(halfHour); }
void HalfHourSet::reset(int halfHour) { bits_ &= ~lf_bitOf(halfHour); }
int HalfHourSet::count() const noexcept { return std::popcount(bits_); }

std::string lf_bitset2hours(HalfHourSet set) {
  std::string text;
  for (int h = 0; h < HalfHourSet::size; ++h) {
    if (!set.test(h)) continue;
    if (!text.empty()) text += ',';
    text += std::to_string(h);
  }
  return text;
}

HalfHourSet lf_hours2bitset(std::string_view text) {
  HalfHourSet set;
  if (text.empty()) return set;
  try {
    std::size_t begin = 0;
    while (true) {
      const std::size_t comma = text.find(',', begin);
      const std::string_view piece = text.substr(begin, comma == std::string_view::npos ? comma : comma - begin);
      // "3,4,x,5" keeps 3 and 4: the throw leaves the loop. A trailing comma leaves an empty
      // piece, which ends the same way.
      set.set(lf_readHalfHour(piece));
      if (comma == std::string_view::npos) break;
      begin = comma + 1;
    }
  } catch (const std::exception& e) {
    gf_writeLogWarning(hvl::format("exception {} in lf_hours2bitset", e.what()));
  }
  return set;
}

std::string daySlotText(DaySlot slot) {
  return hvl::format("day={} hh={}", gf_daySlotWeekday(slot), gf_daySlotHalfHour(slot));
}

std::int32_t gf_halfHoursInWeekUntil(DaySlot slot, DaySlot now) {
  if (!lf_isValidSlot(slot)) return weekHalfHours;
  const std::int32_t reference = lf_isValidSlot(now) ? lf_weekIndex(now) : weekHalfHours - 1;
  // The % of a negative number is negative in C++, so a week is added before the second one. Slot
  // Sunday 23:30 (335) and now Monday 00:00 (0): -335 + 336 = 1.
  return ((reference - lf_weekIndex(slot)) % weekHalfHours + weekHalfHours) % weekHalfHours;
}

}  // namespace hvl
