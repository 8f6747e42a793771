#include "engine/engine_records.h"

namespace hvl {

namespace {

constexpr std::uint32_t monday = 1;
constexpr std::uint32_t sunday = 7;

// a lies later in the week than b.
bool laterInWeek(DaySlot a, DaySlot b) {
  const std::uint32_t dayA = gf_daySlotWeekday(a);
  const std::uint32_t dayB = gf_daySlotWeekday(b);
  if (dayA == monday && dayB == sunday) return true;
  if (dayA == sunday && dayB == monday) return false;
  return dayA > dayB || (dayA == dayB && gf_daySlotHalfHour(a) > gf_daySlotHalfHour(b));
}

}  // namespace

std::int32_t gf_parkedHalfHours(DaySlot parkedSince, DaySlot now) {
  // A slot without a weekday was never set: counting from it would add days that never were.
  if (gf_daySlotWeekday(parkedSince) == 0 || laterInWeek(parkedSince, now)) return 0;
  return gf_daySlotDistance(now, parkedSince);
}

}  // namespace hvl
