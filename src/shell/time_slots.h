#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace hvl {

// Weekday 1..7 (Monday = 1, UTC) in the low 32 bits, half hour of the day 0..47 in the high 32 bits.
using DaySlot = std::uint64_t;

constexpr DaySlot gf_makeDaySlot(std::uint32_t weekday, std::uint32_t halfHour) {
  return (static_cast<DaySlot>(halfHour) << 32) | weekday;
}
constexpr std::uint32_t gf_daySlotWeekday(DaySlot slot) { return static_cast<std::uint32_t>(slot & 0xFFFFFFFFu); }
constexpr std::uint32_t gf_daySlotHalfHour(DaySlot slot) { return static_cast<std::uint32_t>(slot >> 32); }

// The slot of now, refreshed by the start-up and every second by the main loop.
extern std::atomic<DaySlot> hh_now;
// Set while a time shift greater than 0 minutes is applied.
extern std::atomic<bool> timeShiftActive;
// Timestamp (seconds since 1970) of the live traffic record processed last; 0 when none.
extern std::atomic<double> trafficDataTime;

// "Www Mmm dd hh:mm:ss yyyy" of a UTC time, without a line end.
std::string gf_utcAsctime(std::int64_t secondsSince1970);
// hh:mm:ss of now; "<<< hh:mm:ss" when now is the traffic data time.
std::string gf_timeOfDay();
// hh:mm:ss of the system clock, whatever the time shift.
std::string gf_utcTimeOfDay();
// "Mmm dd, yyyy" of the system clock.
std::string gf_utcDate();
// Half hour of the day (0..47) of now.
int gf_currentHalfHour();
// Half hour of the day (0..47) of a UTC time; throws std::out_of_range for a time the
// calendar cannot convert.
int gf_halfHourOf(std::int64_t secondsSince1970);
// 1..7 for "Mon" .. "Sun" exactly; otherwise logs the text and gives 0.
int lf_decodeDay(std::string_view text);
// Weekday and half hour of now.
DaySlot gf_currentDaySlot();
// "Monday" .. "Sunday" for 1..7, "wrong day" for anything else.
std::string gf_dayName(int weekday);
// a lies later in the week than b: a later weekday, or the same weekday and a later half-hour;
// a Monday is later than a Sunday and a Sunday never later than a Monday.
bool gf_isLaterInWeek(DaySlot a, DaySlot b);
// Half hours between two slots; Monday counts as the day after Sunday.
std::int32_t gf_daySlotDistance(DaySlot a, DaySlot b);
// The slot that many half-hours later (negative: earlier), around the week as often as it
// takes: a stay parked since Saturday still lands on a valid weekday and half-hour. A slot
// with no valid weekday or half-hour comes back unchanged, so that its own range test reports
// it.
DaySlot gf_daySlotShift(DaySlot slot, std::int64_t halfHours);

// Half-hours from since until a, forward around the week (0..335), so that shifting a back by
// them gives since again; a slot without a valid weekday or half-hour counts as the longest ago.
std::int32_t gf_halfHoursUntil(DaySlot since, DaySlot a);

// Now as the program sees it: the traffic data time while a time shift is active, else the clock.
std::int64_t gf_programNow();

}  // namespace hvl
