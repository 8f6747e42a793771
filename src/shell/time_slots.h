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

std::string gf_utcAsctime(std::int64_t secondsSince1970);
std::string gf_timeOfDay();
std::string gf_utcTimeOfDay();
std::string gf_utcDate();
int gf_currentHalfHour();
int gf_halfHourOf(std::int64_t secondsSince1970);
int lf_decodeDay(std::string_view text);
DaySlot gf_currentDaySlot();
std::string gf_dayName(int weekday);
std::int32_t gf_daySlotDistance(DaySlot a, DaySlot b);

// Now as the program sees it: the traffic data time while a time shift is active, else the clock.
std::int64_t gf_programNow();

}  // namespace hvl
