/*
 * Checks the functions that turn seconds since 1970 into UTC texts, half hours of the day and day
 * slots, and the arithmetic on those slots. A day slot packs the weekday, 1 for Monday to 7 for
 * Sunday, into its low 32 bits and the half hour, 0 to 47, into the bits above. Functions that
 * need the current time read the clock a ScopedClock was given, so a test moves that clock and
 * asks again. While timeShiftActive is set, the program time comes from trafficDataTime instead,
 * provided that value is usable.
 */
#include "shell/time_slots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "shell_test_support.h"

using namespace hvl;

namespace {

// 2024-01-01 00:00:00 UTC, a Monday: 19723 days (54 years, 13 of them leap) after 1970-01-01.
constexpr std::int64_t monday2024 = 1'704'067'200;
constexpr std::int64_t day = 86'400;

// Offset 0 is the Monday, so for offsets 0 to 6 the weekday number is dayOffset + 1, and 7 is the
// Monday after. For example at(2, 9, 5, 7) is Wednesday 2024-01-03 09:05:07.
constexpr std::int64_t at(std::int64_t dayOffset, int h, int m, int s) {
  return monday2024 + dayOffset * day + h * 3600 + m * 60 + s;
}

// A clock whose system time moves to the next value at every reading (the last one stays).
class SteppingClock : public os::Clock {
 public:
  // Needs at least one value: with an empty list, size() - 1 in systemNow would wrap around.
  explicit SteppingClock(std::vector<std::int64_t> seconds) : seconds_(std::move(seconds)) {}
  std::chrono::steady_clock::time_point steadyNow() override { return {}; }
  std::chrono::system_clock::time_point systemNow() override {
    // With two values the first reading returns index 0 and moves on, and later readings stay at
    // index 1.
    const std::int64_t s = seconds_[next_ < seconds_.size() - 1 ? next_++ : next_];
    return std::chrono::system_clock::time_point(std::chrono::seconds(s));
  }
  void sleepUntil(std::chrono::steady_clock::time_point) override {}

 private:
  std::vector<std::int64_t> seconds_;
  std::size_t next_ = 0;
};

}  // namespace

TEST(TimeSlotTexts, AsctimeClockAndDateOfTheSystemClock) {
  // Unlike the C function asctime, the text pads the day with a zero and has no newline at its
  // end.
  EXPECT_EQ(gf_utcAsctime(at(0, 14, 29, 59)), "Mon Jan 01 14:29:59 2024");
  // Times before 1970 are negative and must count backwards from midnight: -900 is 15 minutes
  // before it.
  EXPECT_EQ(gf_utcAsctime(-900), "Wed Dec 31 23:45:00 1969");

  os::ManualClock clock(at(2, 9, 5, 7));
  // Declared after the clock, so it is destroyed before the clock it was given.
  os::ScopedClock scoped(clock);
  EXPECT_EQ(gf_utcTimeOfDay(), "09:05:07");
  EXPECT_EQ(gf_timeOfDay(), "09:05:07");
  EXPECT_EQ(gf_utcDate(), "Jan 03, 2024");
  // 2026-12-21: 20454 days to 2026-01-01, plus 354 days.
  clock.setSystemSeconds(20'808 * day);
  EXPECT_EQ(gf_utcDate(), "Dec 21, 2026");
  EXPECT_EQ(gf_utcTimeOfDay(), "00:00:00");
}

TEST(TimeSlotHalfHour, BoundariesOfTheHalfHours) {
  struct Case {
    std::int64_t time;
    int halfHour;
  };
  // The half hour is twice the hour, plus one from minute 30 on: 14:29:59 gives 28 and 14:30:00
  // gives 29. The negative time needs rounding down, not toward zero: -900 is second 85500 of the
  // day before, and 85500 / 1800 rounds down to 47.
  const std::vector<Case> cases = {
      {at(0, 0, 0, 0), 0},     {at(0, 0, 29, 59), 0},   {at(0, 0, 30, 0), 1},
      {at(0, 14, 29, 59), 28}, {at(0, 14, 30, 0), 29},  {at(0, 23, 29, 59), 46},
      {at(0, 23, 30, 0), 47},  {at(0, 23, 59, 59), 47}, {-900, 47},  // 1969-12-31 23:45:00
  };
  os::ManualClock clock;
  os::ScopedClock scoped(clock);
  for (const auto& c : cases) {
    SCOPED_TRACE(gf_utcAsctime(c.time));
    EXPECT_EQ(gf_halfHourOf(c.time), c.halfHour);
    // The same instant through the clock must give the same half hour as the direct call.
    clock.setSystemSeconds(c.time);
    EXPECT_EQ(gf_currentHalfHour(), c.halfHour);
  }
}

TEST(TimeSlotHalfHour, TimeBeyondTheCalendarThrows) {
  // The largest 64-bit second count has no calendar date, so the call has to report it instead of
  // returning a half hour.
  EXPECT_THROW(gf_halfHourOf(std::numeric_limits<std::int64_t>::max()), std::out_of_range);
}

TEST(TimeSlotDay, DecodesExactAbbreviationsAndLogsTheRest) {
  testing_support::LogFixture log;
  const std::vector<std::string> valid = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  for (std::size_t i = 0; i < valid.size(); ++i) EXPECT_EQ(lf_decodeDay(valid[i]), static_cast<int>(i) + 1);
  EXPECT_TRUE(log.lines().empty());

  // Near misses in case, length and leading space: the match is exact, and 0 is free to mean
  // failure because valid days start at 1.
  const std::vector<std::string> invalid = {"mon", "MON", "Monday", "Mo", "", " Mon", "???"};
  std::vector<std::string> expected;
  for (const auto& text : invalid) {
    EXPECT_EQ(lf_decodeDay(text), 0) << text;
    // The rejected text is appended as it is, so the empty one leaves a line that ends in the two
    // spaces.
    expected.push_back("lf_decodeDay ?  " + text);
  }
  EXPECT_EQ(log.lines(), expected);
}

TEST(TimeSlotDay, NamesOfTheWeekdays) {
  // The index is the weekday number, so both neighbours of the valid range 1 to 7 are covered by
  // entries 0 and 8.
  const std::vector<std::string> names = {"wrong day", "Monday",   "Tuesday", "Wednesday", "Thursday",
                                          "Friday",    "Saturday", "Sunday",  "wrong day"};
  for (int d = 0; d <= 8; ++d) EXPECT_EQ(gf_dayName(d), names[static_cast<std::size_t>(d)]) << d;
  // Tested apart from the loop because -1 cannot index the table of names.
  EXPECT_EQ(gf_dayName(-1), "wrong day");
}

TEST(TimeSlotDay, CurrentSlotHoldsWeekdayLowAndHalfHourHigh) {
  struct Case {
    std::int64_t time;
    DaySlot slot;
  };
  // The slots are built with shifts here, not with gf_makeDaySlot, so the bit layout itself is
  // checked: Sunday 23:45 is 47 in the high half and 7 in the low half.
  const std::vector<Case> cases = {
      {at(0, 0, 10, 0), (DaySlot{0} << 32) | 1},    // Monday 00:10
      {at(6, 23, 45, 0), (DaySlot{47} << 32) | 7},  // Sunday 23:45
      {at(2, 12, 0, 0), (DaySlot{24} << 32) | 3},   // Wednesday 12:00
      {at(4, 18, 31, 0), (DaySlot{37} << 32) | 5},  // Friday 18:31
  };
  os::ManualClock clock;
  os::ScopedClock scoped(clock);
  for (const auto& c : cases) {
    SCOPED_TRACE(gf_utcAsctime(c.time));
    clock.setSystemSeconds(c.time);
    EXPECT_EQ(gf_currentDaySlot(), c.slot);
  }
}

TEST(TimeSlotDay, CurrentSlotReadsNowOnceAcrossMidnight) {
  // Now moves from Sunday 23:59:59 to Monday 00:00:00 between readings: the weekday and the
  // half hour must come from the same instant, never Sunday with half hour 0.
  SteppingClock clock({at(6, 23, 59, 59), at(7, 0, 0, 0)});
  os::ScopedClock scoped(clock);
  EXPECT_EQ(gf_currentDaySlot(), (DaySlot{47} << 32) | 7);
}

TEST(TimeSlotDistance, HandCheckedPairsInBothOrders) {
  struct Case {
    const char* name;
    DaySlot a;
    DaySlot b;
    std::int32_t distance;
  };
  // The distance is the day difference times 48 plus the half hour difference: Tuesday 00:00 to
  // Monday 23:30 is 48 - 47 = 1. A week of 336 is added for the Monday and Sunday pair alone.
  // Tuesday and Sunday therefore stay 5 x 48 = 240 apart, although the way over the weekend is
  // just 96.
  const std::vector<Case> cases = {
      {"Tue 00:00 / Mon 23:30", gf_makeDaySlot(2, 0), gf_makeDaySlot(1, 47), 1},
      {"Mon 00:00 / Sun 23:30 (week wrap)", gf_makeDaySlot(1, 0), gf_makeDaySlot(7, 47), 1},
      {"Sat 23:30 / Sun 00:00", gf_makeDaySlot(6, 47), gf_makeDaySlot(7, 0), 1},
      {"Mon 00:00 / Mon 00:00", gf_makeDaySlot(1, 0), gf_makeDaySlot(1, 0), 0},
      {"Wed 10:00 / Mon 10:00", gf_makeDaySlot(3, 20), gf_makeDaySlot(1, 20), 96},
      {"Tue 00:00 / Sun 00:00 (no wrap)", gf_makeDaySlot(2, 0), gf_makeDaySlot(7, 0), 240},
      // Monday always follows Sunday: (1 - 7) x 48 + 46 - 0 + 336.
      {"Mon 23:00 / Sun 00:00", gf_makeDaySlot(1, 46), gf_makeDaySlot(7, 0), 94},
      {"Thu 08:00 / Thu 17:30", gf_makeDaySlot(4, 16), gf_makeDaySlot(4, 35), 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gf_daySlotDistance(c.a, c.b), c.distance);
    EXPECT_EQ(gf_daySlotDistance(c.b, c.a), c.distance);
  }
}

// Forward around the week only; a slot without a weekday counts as the longest ago.
TEST(TimeSlotDistance, HalfHoursUntilCountForwardAroundTheWeek) {
  struct Case {
    DaySlot since;
    DaySlot a;
    std::int32_t halfHours;
  };
  // Sunday slot 40 to Monday slot 2 is 8 + 2 = 10. A target one half hour behind the start is
  // nearly a full week ahead, 336 - 1 = 335, and that is also the value for a start without a
  // weekday.
  const std::vector<Case> cases = {
      {gf_makeDaySlot(7, 40), gf_makeDaySlot(1, 2), 10},
      {gf_makeDaySlot(6, 30), gf_makeDaySlot(1, 20), 86},
      {gf_makeDaySlot(2, 5), gf_makeDaySlot(2, 5), 0},
      {gf_makeDaySlot(2, 6), gf_makeDaySlot(2, 5), 335},
      {0, gf_makeDaySlot(2, 5), 335},
  };
  for (const Case& c : cases) EXPECT_EQ(gf_halfHoursUntil(c.since, c.a), c.halfHours);
}

TEST(TimeSlotShift, NowFollowsTheDataTimeOnlyWhileAShiftIsActive) {
  os::ManualClock clock(at(2, 12, 0, 5));  // Wednesday 12:00:05
  os::ScopedClock scoped(clock);
  // The fraction shows that the data time is cut to whole seconds, not rounded up to 14:30:00,
  // which would be half hour 29.
  const double dataTime = static_cast<double>(at(0, 14, 29, 59)) + 0.75;  // Monday 14:29:59.75

  trafficDataTime = dataTime;
  timeShiftActive = false;
  EXPECT_EQ(gf_programNow(), at(2, 12, 0, 5));
  EXPECT_EQ(gf_timeOfDay(), "12:00:05");

  timeShiftActive = true;
  EXPECT_EQ(gf_programNow(), at(0, 14, 29, 59));
  // The prefix marks a time that comes from the shifted data and not from the clock.
  EXPECT_EQ(gf_timeOfDay(), "<<< 14:29:59");
  EXPECT_EQ(gf_currentHalfHour(), 28);
  EXPECT_EQ(gf_currentDaySlot(), (DaySlot{28} << 32) | 1);
  // The plain UTC texts never follow the shift.
  EXPECT_EQ(gf_utcTimeOfDay(), "12:00:05");
  EXPECT_EQ(gf_utcDate(), "Jan 03, 2024");
}

TEST(TimeSlotShift, ClockStandsInWhileNoUsableDataTimeArrived) {
  os::ManualClock clock(at(2, 12, 0, 5));
  os::ScopedClock scoped(clock);
  timeShiftActive = true;
  // 0 means no traffic yet; 0.9 truncates to 0; NaN and absurd values cannot be converted.
  for (const double data : {0.0, 0.9, -0.9, std::nan(""), 1e300, -1e300, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(data);
    trafficDataTime = data;
    EXPECT_EQ(gf_programNow(), at(2, 12, 0, 5));
    // No prefix here although the shift is active, because the time shown is the clock's.
    EXPECT_EQ(gf_timeOfDay(), "12:00:05");
    EXPECT_EQ(gf_currentDaySlot(), (DaySlot{24} << 32) | 3);
  }
}

// Stays of several days (parked since Saturday, now Monday) must still give a valid slot.
TEST(TimeSlotShift, WrapsAroundTheWeekAsOftenAsNeeded) {
  struct Case {
    DaySlot from;
    std::int64_t halfHours;
    DaySlot expected;
  };
  constexpr std::int64_t week = 7 * 48;
  // Each expected slot is the position in the week, (weekday - 1) x 48 + half hour, plus the
  // shift, modulo 336. Monday slot 4 moved by -60 is -56, which becomes 280 = 5 x 48 + 40, so
  // Saturday slot 40.
  const std::vector<Case> cases{
      {gf_makeDaySlot(2, 10), 0, gf_makeDaySlot(2, 10)},
      {gf_makeDaySlot(1, 0), -1, gf_makeDaySlot(7, 47)},
      {gf_makeDaySlot(7, 47), 1, gf_makeDaySlot(1, 0)},
      {gf_makeDaySlot(1, 10), -11, gf_makeDaySlot(7, 47)},
      {gf_makeDaySlot(1, 4), -(48 + 8 + 4), gf_makeDaySlot(6, 40)},
      {gf_makeDaySlot(6, 40), 48 + 8 + 4, gf_makeDaySlot(1, 4)},
      {gf_makeDaySlot(3, 20), -100, gf_makeDaySlot(1, 16)},
      {gf_makeDaySlot(1, 5), -(2 * week + 6), gf_makeDaySlot(7, 47)},
      {gf_makeDaySlot(4, 30), 3 * week, gf_makeDaySlot(4, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.halfHours);
    const DaySlot shifted = gf_daySlotShift(c.from, c.halfHours);
    EXPECT_EQ(shifted, c.expected);
  }
  // Adding the largest shift to a position in the week would overflow 64 bits, so the shift has to
  // be reduced first. The exact slot is left open here and just its ranges are checked.
  for (const std::int64_t extreme :
       {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    const DaySlot shifted = gf_daySlotShift(gf_makeDaySlot(4, 30), extreme);
    EXPECT_GE(gf_daySlotWeekday(shifted), 1u);
    EXPECT_LE(gf_daySlotWeekday(shifted), 7u);
    EXPECT_LE(gf_daySlotHalfHour(shifted), 47u);
  }
}

TEST(TimeSlotShift, InvalidSlotComesBackUnchanged) {
  // These lie just outside the valid ranges: weekdays 0 and 8, and half hour 48.
  for (const DaySlot slot : {gf_makeDaySlot(0, 10), gf_makeDaySlot(8, 10), gf_makeDaySlot(3, 48)}) {
    EXPECT_EQ(gf_daySlotShift(slot, -5), slot);
    EXPECT_EQ(gf_daySlotShift(slot, 500), slot);
  }
}
