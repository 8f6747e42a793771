/*
 * Checks the set of half-hours of a day, its text form and the order of day slots within a week.
 * Sets are built with setOf and unpacked with halfHoursOf, so expectations read as plain lists of
 * positions 0 to 47. The text tests write a set, read it back and watch the log for pieces that
 * end the reading. The week tests first fix single distances in half-hours, then compare them with
 * gf_daySlotDistance for slots shortly before now, and last check the sort that orders by this
 * distance.
 */
#include "airports/half_hours.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/shell_test_support.h"

namespace {

using namespace hvl;
using testing_support::LogFixture;

HalfHourSet setOf(std::initializer_list<int> halfHours) {
  HalfHourSet set;
  for (int h : halfHours) set.set(h);
  return set;
}

std::vector<int> halfHoursOf(HalfHourSet set) {
  std::vector<int> out;
  for (int h = 0; h < HalfHourSet::size; ++h)
    if (set.test(h)) out.push_back(h);
  return out;
}

TEST(HalfHourSet, PositionsOutsideTheDayAreRefused) {
  // 48 and 63 lie past the day although a 64-bit word has room for them, while 64 and 1000 lie
  // past the word too. The limit is therefore the size of the day, not that of the word.
  for (int h : {-1, 48, 63, 64, 1000}) {
    SCOPED_TRACE(h);
    HalfHourSet set = setOf({0, 47});
    EXPECT_THROW(set.set(h), std::out_of_range);
    EXPECT_THROW(static_cast<void>(set.test(h)), std::out_of_range);
    EXPECT_THROW(set.reset(h), std::out_of_range);
    EXPECT_THROW(HalfHourSet::of(h), std::out_of_range);
    // A refused call leaves the set as it was, including both edge positions.
    EXPECT_EQ(halfHoursOf(set), (std::vector<int>{0, 47}));
  }
  try {
    HalfHourSet().set(48);
  } catch (const std::out_of_range& e) {
    // Compared exactly, because the same text reappears in the log line of lf_hours2bitset that
    // ARangeFaultNamesThePosition expects.
    EXPECT_STREQ(e.what(), "invalid bitset position");
  }
}

TEST(HalfHourSet, BitsAreIndependent) {
  HalfHourSet set = setOf({0, 1, 46, 47});
  set.reset(1);
  EXPECT_EQ(halfHoursOf(set), (std::vector<int>{0, 46, 47}));
  EXPECT_EQ(set.count(), 3);
  EXPECT_TRUE(set.overlaps(setOf({47})));
  EXPECT_FALSE(set.overlaps(setOf({1, 2})));
  EXPECT_EQ(setOf({5}).word(), std::uint64_t{1} << 5);
}

struct TextCase {
  std::vector<int> halfHours;
  std::string text;
};

TEST(HalfHourText, WritesAscendingAndReadsBack) {
  // {47, 0, 12} is given out of order, so its text "0,12,47" shows that the order does not depend
  // on the insertion.
  const std::vector<TextCase> cases = {
      {{}, ""}, {{0, 47}, "0,47"}, {{3, 4, 5}, "3,4,5"}, {{47, 0, 12}, "0,12,47"}, {{7}, "7"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    HalfHourSet set;
    for (int h : c.halfHours) set.set(h);
    EXPECT_EQ(lf_bitset2hours(set), c.text);
    EXPECT_EQ(lf_hours2bitset(c.text), set);
  }
  HalfHourSet all;
  for (int h = 0; h < HalfHourSet::size; ++h) all.set(h);
  EXPECT_EQ(lf_hours2bitset(lf_bitset2hours(all)), all);
}

// kept lists the positions read before the first bad piece; warned is true where exactly one log
// line is expected.
struct ReadCase {
  std::string text;
  std::vector<int> kept;
  bool warned;
};

TEST(HalfHourText, BadPiecesStopTheReadingAndKeepWhatWasRead) {
  // In "3,4,x,5" the 5 is lost, since reading ends at x and does not resume. 99999999999 is a
  // number but exceeds 32 bits, so it ends the reading as well.
  const std::vector<ReadCase> cases = {
      {"3,4,x,5", {3, 4}, true}, {"48", {}, true}, {"1,-1,2", {1}, true},    {"1,99999999999,2", {1}, true},
      {"1,,2", {1}, true},       {"x", {}, true},  {" 3, 4", {3, 4}, false},  // leading blanks allowed
      {"3h,4;", {3, 4}, false},                                               // characters after the digits ignored
      {"", {}, false},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.text);
    LogFixture log;
    EXPECT_EQ(halfHoursOf(lf_hours2bitset(c.text)), c.kept);
    const auto lines = log.lines();
    if (!c.warned) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    // Has to end the test on a mismatch, since lines[0] is read next and must exist.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("===> exception ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" in lf_hours2bitset"), std::string::npos) << lines[0];
  }
}

TEST(HalfHourText, ARangeFaultNamesThePosition) {
  LogFixture log;
  lf_hours2bitset("48");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"===> exception invalid bitset position in lf_hours2bitset"}));
}

TEST(DaySlotText, WeekdayThenHalfHour) {
  EXPECT_EQ(daySlotText(gf_makeDaySlot(3, 17)), "day=3 hh=17");
  EXPECT_EQ(daySlotText(gf_makeDaySlot(7, 48)), "day=7 hh=48");
}

struct WeekCase {
  DaySlot slot;
  DaySlot now;
  std::int32_t halfHours;
};

TEST(WeekOrder, HalfHoursUntilNowWrapOnlyForward) {
  // With Monday as day 1 a slot has the index (day - 1) * 48 + half-hour, and the distance is now
  // minus slot, plus 336 if negative: day 7 hh 40 to day 1 hh 2 gives 2 - 328 + 336 = 10. Slots
  // outside the week get 336, one more than the largest real distance of 335.
  const std::vector<WeekCase> cases = {
      {gf_makeDaySlot(7, 40), gf_makeDaySlot(1, 2), 10},  // Sunday evening to Monday
      {gf_makeDaySlot(1, 0), gf_makeDaySlot(3, 1), 97},
      {gf_makeDaySlot(7, 47), gf_makeDaySlot(1, 0), 1},
      {gf_makeDaySlot(4, 20), gf_makeDaySlot(4, 20), 0},
      {gf_makeDaySlot(4, 21), gf_makeDaySlot(4, 20), 335},  // just after now: a week ago
      {gf_makeDaySlot(1, 0), gf_makeDaySlot(7, 47), 335},
      {gf_makeDaySlot(0, 5), gf_makeDaySlot(2, 5), 336},  // never set
      {gf_makeDaySlot(8, 5), gf_makeDaySlot(2, 5), 336},
      {gf_makeDaySlot(2, 48), gf_makeDaySlot(2, 5), 336},
      {gf_makeDaySlot(1, 0), gf_makeDaySlot(0, 0), 335},  // no now: the week ends on Sunday
  };
  for (const WeekCase& c : cases) {
    SCOPED_TRACE(daySlotText(c.slot) + " until " + daySlotText(c.now));
    EXPECT_EQ(gf_halfHoursInWeekUntil(c.slot, c.now), c.halfHours);
  }
}

TEST(WeekOrder, BackToTheLastMondayTheKeyIsTheWeekDistance) {
  // The slots a sort meets lie shortly before now; from now back to the Sunday before the last
  // Monday the key is the week distance, across the Sunday-to-Monday step included.
  struct Now {
    std::uint32_t day;
    std::uint32_t halfHour;
  };
  for (const Now n : {Now{1, 3}, Now{3, 30}, Now{7, 47}}) {
    const DaySlot now = gf_makeDaySlot(n.day, n.halfHour);
    const std::int32_t nowIndex = static_cast<std::int32_t>((n.day - 1) * 48 + n.halfHour);
    // The distance counts a Monday as after a Sunday, so from a Sunday it reaches back to Tuesday.
    const std::int32_t reach = n.day == 1 ? nowIndex + 48 : n.day == 7 ? nowIndex - 48 : nowIndex;
    // For Monday hh 3 reach is 3 + 48 = 51, which ends at Sunday hh 0. For Sunday hh 47 it is 335
    // - 48 = 287, which ends at Tuesday hh 0.
    for (std::int32_t back = 0; back <= reach; ++back) {
      const std::int32_t index = (nowIndex - back + 336) % 336;
      const DaySlot slot =
          gf_makeDaySlot(static_cast<std::uint32_t>(index / 48 + 1), static_cast<std::uint32_t>(index % 48));
      SCOPED_TRACE(daySlotText(slot) + " until " + daySlotText(now));
      EXPECT_EQ(gf_halfHoursInWeekUntil(slot, now), back);
      EXPECT_EQ(gf_daySlotDistance(now, slot), back);
    }
  }
}

TEST(WeekOrder, SortPutsTheLatestFirstOverTheWholeWeek) {
  // Seven weekdays: the circular order has no strict weak order here, the key has.
  struct Parked {
    DaySlot since;
    int id;
  };
  std::vector<Parked> parked;
  int id = 0;
  for (std::uint32_t day : {3u, 7u, 1u, 5u, 2u, 6u, 4u, 1u, 7u})
    for (std::uint32_t h : {0u, 47u, 20u}) parked.push_back({gf_makeDaySlot(day, h), id++});
  // A slot that was never set has the key 336 and must therefore end up last.
  parked.push_back({0, id++});
  const DaySlot now = gf_makeDaySlot(1, 10);
  gf_sortLatestInWeekFirst(parked.begin(), parked.end(), now, [](const Parked& p) { return p.since; });

  // Nine weekday entries with three half-hours each, plus the unset slot.
  ASSERT_EQ(parked.size(), 28u);
  EXPECT_EQ(parked.front().since, gf_makeDaySlot(1, 0));  // Monday morning before Sunday evening
  EXPECT_EQ(parked[2].since, gf_makeDaySlot(7, 47));
  EXPECT_EQ(parked.back().since, DaySlot{0});
  for (std::size_t i = 1; i < parked.size(); ++i)
    EXPECT_LE(gf_halfHoursInWeekUntil(parked[i - 1].since, now), gf_halfHoursInWeekUntil(parked[i].since, now));
  // Equal slots keep their order.
  EXPECT_EQ(parked[0].id, 6);
  // Monday hh 0 was pushed twice, as ids 6 and 21, both 10 half-hours before now.
  EXPECT_EQ(parked[1].id, 21);
}

}  // namespace
