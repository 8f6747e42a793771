/*
 * Supplies the current time and does arithmetic on slots made of a weekday and a half hour. lf_now
 * chooses between the traffic data time and the system clock, and every function that speaks of
 * the program's now goes through it, while gf_utcTimeOfDay and gf_utcDate read the clock directly.
 * Clock texts, dates and the weekday of a slot are all cut from the fixed columns of
 * gf_utcAsctime, so its layout must not shift. The slot functions need only their arguments and
 * place a slot in a week of 336 half hours that starts on Monday at 00:00.
 */
#include "shell/time_slots.h"

#include <array>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "platform/format.h"
#include "platform/os/clock.h"
#include "shell/log.h"

namespace hvl {

// Weekday 0 is not a valid day, so the slot functions that check ranges treat this first value as
// no slot.
std::atomic<DaySlot> hh_now{0};
std::atomic<bool> timeShiftActive{false};
std::atomic<double> trafficDataTime{0.0};

namespace {

// The data time comes from the service: a value outside the years 1..9999 (or NaN) cannot be
// truncated safely nor shown in the asctime layout, so the clock stands in for it.
constexpr double earliestDataTime = -62'135'596'800.0;  // 0001-01-01 00:00:00
constexpr double latestDataTime = 253'402'300'799.0;    // 9999-12-31 23:59:59

// The source travels with the seconds, so that gf_timeOfDay marks exactly the reading it prints
// even if the time shift changes meanwhile.
struct ProgramNow {
  std::int64_t seconds;
  bool fromTrafficData;
};

ProgramNow lf_now() {
  if (timeShiftActive.load()) {
    const double data = trafficDataTime.load();
    if (data >= earliestDataTime && data <= latestDataTime) {
      // Any data time between -1 and 1 truncates to 0, which stands for no record yet, and the
      // clock is used.
      const auto seconds = static_cast<std::int64_t>(data);  // truncates toward zero
      if (seconds != 0) return {seconds, true};
    }
  }
  return {os::systemSeconds(), false};
}

bool lf_utcCalendar(std::int64_t secondsSince1970, std::tm& tm) {
  const std::time_t t = static_cast<std::time_t>(secondsSince1970);
  return gmtime_r(&t, &tm) != nullptr;
}

// The time starts at column 11, after "Www Mmm dd ". The question mark text for an unconvertible
// time has the same columns, so the cut works on it too.
std::string lf_clockText(const std::string& asctime) { return asctime.substr(11, 8); }

constexpr int halfHoursPerDay = 48;
constexpr int halfHoursPerWeek = 7 * halfHoursPerDay;
constexpr std::uint32_t monday = 1;
constexpr std::uint32_t sunday = 7;

}  // namespace

std::string gf_utcAsctime(std::int64_t secondsSince1970) {
  // Indexed by tm_wday, where Sunday is 0, unlike the weekday of a DaySlot, where Monday is 1 and
  // Sunday 7.
  static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  if (!lf_utcCalendar(secondsSince1970, tm)) return "??? ??? ?? ??:??:?? ????";
  // Built by hand in asctime's layout: asctime itself is not thread-safe.
  return hvl::format("{} {} {:02} {:02}:{:02}:{:02} {}", days[tm.tm_wday], months[tm.tm_mon], tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
}

std::int64_t gf_programNow() { return lf_now().seconds; }

std::string gf_timeOfDay() {
  const ProgramNow now = lf_now();
  const std::string text = lf_clockText(gf_utcAsctime(now.seconds));
  return now.fromTrafficData ? "<<< " + text : text;
}

std::string gf_utcTimeOfDay() { return lf_clockText(gf_utcAsctime(os::systemSeconds())); }

std::string gf_utcDate() {
  const std::string text = gf_utcAsctime(os::systemSeconds());
  // Month, day and year sit at columns 4, 8 and 20.
  return hvl::format("{} {}, {}", text.substr(4, 3), text.substr(8, 2), text.substr(20));
}

int gf_halfHourOf(std::int64_t secondsSince1970) {
  std::tm tm{};
  if (!lf_utcCalendar(secondsSince1970, tm))
    throw std::out_of_range(hvl::format("time {} out of calendar range", secondsSince1970));
  // 13:29 gives 26 and 13:30 gives 27.
  return tm.tm_hour * 2 + (tm.tm_min >= 30 ? 1 : 0);
}

int gf_currentHalfHour() { return gf_halfHourOf(lf_now().seconds) % halfHoursPerDay; }

int lf_decodeDay(std::string_view text) {
  static constexpr std::array<std::string_view, 7> abbreviations = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  for (std::size_t i = 0; i < abbreviations.size(); ++i) {
    if (text == abbreviations[i]) return static_cast<int>(i) + 1;
  }
  gf_writeLog(hvl::format("{}{}{}", "lf_decodeDay", " ?  ", text));
  return 0;
}

DaySlot gf_currentDaySlot() {
  // One reading of now for both halves: two readings could straddle midnight and pair
  // Sunday with Monday's first half hour.
  const std::int64_t now = lf_now().seconds;
  // The temporary text lives until the call returns, so the view into it stays valid. On a
  // Wednesday at 13:45 the day is 3 and the half hour 27.
  const int day = lf_decodeDay(std::string_view(gf_utcAsctime(now)).substr(0, 3));
  const int halfHour = gf_halfHourOf(now) % halfHoursPerDay;
  return gf_makeDaySlot(static_cast<std::uint32_t>(day), static_cast<std::uint32_t>(halfHour));
}

std::string gf_dayName(int weekday) {
  static constexpr std::array<std::string_view, 7> names = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                            "Friday", "Saturday", "Sunday"};
  if (weekday < 1 || weekday > 7) return "wrong day";
  return std::string(names[static_cast<std::size_t>(weekday - 1)]);
}

// Equal slots give false both ways. The Sunday and Monday rule makes the order circular (Monday
// after Sunday, Sunday after Tuesday, Tuesday after Monday), so it compares two slots but cannot
// sort a list.
bool gf_isLaterInWeek(DaySlot a, DaySlot b) {
  const std::uint32_t dayA = gf_daySlotWeekday(a);
  const std::uint32_t dayB = gf_daySlotWeekday(b);
  if (dayA == monday && dayB == sunday) return true;
  if (dayA == sunday && dayB == monday) return false;
  return dayA > dayB || (dayA == dayB && gf_daySlotHalfHour(a) > gf_daySlotHalfHour(b));
}

// The order of the arguments does not matter, and valid slots never give a negative result.
// Saturday to Tuesday is counted back through the week as 4 days, 192 half hours, not as 3 days
// across Sunday.
std::int32_t gf_daySlotDistance(DaySlot a, DaySlot b) {
  std::uint32_t dayA = gf_daySlotWeekday(a);
  std::uint32_t dayB = gf_daySlotWeekday(b);
  std::uint32_t slotA = gf_daySlotHalfHour(a);
  std::uint32_t slotB = gf_daySlotHalfHour(b);
  // Put the later slot in A; only the Sunday-to-Monday step wraps around the week.
  bool swap = false;
  if (dayA == monday && dayB == sunday) {
    swap = false;
  } else if (dayA == sunday && dayB == monday) {
    swap = true;
  } else {
    swap = !(dayA > dayB || (dayA == dayB && slotA >= slotB));
  }
  if (swap) {
    std::swap(dayA, dayB);
    std::swap(slotA, slotB);
  }
  std::int64_t distance = (static_cast<std::int64_t>(dayA) - static_cast<std::int64_t>(dayB)) * halfHoursPerDay +
                          static_cast<std::int64_t>(slotA) - static_cast<std::int64_t>(slotB);
  // Sunday 23:30 and Monday 00:30 give (1 - 7) * 48 + 1 - 47 = -334, and the added week makes that
  // 2.
  if (dayA == monday && dayB == sunday) distance += halfHoursPerWeek;
  return static_cast<std::int32_t>(distance);
}

std::int32_t gf_halfHoursUntil(DaySlot since, DaySlot a) {
  const auto position = [](DaySlot slot) -> std::int32_t {
    const std::uint32_t day = gf_daySlotWeekday(slot);
    const std::uint32_t halfHour = gf_daySlotHalfHour(slot);
    if (day < monday || day > sunday || halfHour >= static_cast<std::uint32_t>(halfHoursPerDay)) return -1;
    return static_cast<std::int32_t>((day - 1) * halfHoursPerDay + halfHour);
  };
  const std::int32_t from = position(since);
  const std::int32_t to = position(a);
  if (from < 0 || to < 0) return halfHoursPerWeek - 1;
  // The remainder of a negative difference is negative in C++, hence the added week and the second
  // remainder. From Sunday 23:30 (335) to Monday 00:30 (1) the steps are -334, then 2.
  return ((to - from) % halfHoursPerWeek + halfHoursPerWeek) % halfHoursPerWeek;
}

DaySlot gf_daySlotShift(DaySlot slot, std::int64_t halfHours) {
  const std::uint32_t day = gf_daySlotWeekday(slot);
  const std::uint32_t halfHour = gf_daySlotHalfHour(slot);
  if (day < monday || day > sunday || halfHour >= static_cast<std::uint32_t>(halfHoursPerDay)) return slot;
  const std::int64_t week = halfHoursPerWeek;
  const std::int64_t from = static_cast<std::int64_t>(day - 1) * halfHoursPerDay + halfHour;
  // Reduce first, so that no count of half-hours can overflow or leave a negative remainder.
  const std::int64_t to = ((from + halfHours % week) % week + week) % week;
  return gf_makeDaySlot(static_cast<std::uint32_t>(to / halfHoursPerDay + 1),
                        static_cast<std::uint32_t>(to % halfHoursPerDay));
}

}  // namespace hvl
