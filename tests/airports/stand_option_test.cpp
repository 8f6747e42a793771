/*
 * Checks the options of a stand, each of which holds an aircraft, a weekday and the half hours 0
 * to 47 at which it was there. Sequence 0 marks a dropped option, which the searches skip and
 * addOption removes. Kept options are numbered from 1, and the number addOption returns is the
 * kind of key markOption later needs to find its option. Soft options still occupy a slot for
 * isFreeAt, but hasOptionFor and findOptionNear pass over them.
 */
#include "airports/stand_option.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "refdata/reference_database.h"
#include "shell/shell_test_support.h"

namespace {

using namespace hvl;
using testing_support::LogFixture;

HalfHourSet setOf(std::initializer_list<int> halfHours) {
  HalfHourSet set;
  for (int h : halfHours) set.set(h);
  return set;
}

// All options built here are learned and share airline, type and callsign, so a test names just
// the fields its result depends on.
StandOption option(std::int32_t sequence, std::int32_t day, std::initializer_list<int> halfHours, bool soft = false,
                   std::string registration = "D-AIBD") {
  return StandOption("DLH", "A320", std::move(registration), "DLH4AB", setOf(halfHours), sequence, day, true, soft);
}

AircraftIdentity identityOf(std::string airline, std::string type) {
  AircraftIdentity identity;
  identity.airline = std::move(airline);
  identity.type = std::move(type);
  return identity;
}

TEST(StandOption, ConstructorsLeaveOrTakeTheCoupledCallsign) {
  const StandOption plain("KLM", "B738", "PH-BXA", "KLM12", setOf({3}), 2, 5, false, true);
  EXPECT_EQ(plain.airline, "KLM");
  EXPECT_EQ(plain.type, "B738");
  EXPECT_EQ(plain.registration, "PH-BXA");
  EXPECT_EQ(plain.callsign, "KLM12");
  EXPECT_TRUE(plain.coupledCallsign.empty());
  EXPECT_EQ(plain.halfHours, setOf({3}));
  EXPECT_EQ(plain.sequence, 2);
  EXPECT_EQ(plain.day, 5);
  EXPECT_FALSE(plain.isLearned);
  EXPECT_TRUE(plain.soft);
  // The coupled callsign is an extra string right after the callsign; without it the other
  // constructor is chosen and the field stays empty.
  const StandOption coupled("KLM", "B738", "PH-BXA", "KLM12", "KLM13", setOf({3}), 2, 5, true, false);
  EXPECT_EQ(coupled.coupledCallsign, "KLM13");
  EXPECT_TRUE(coupled.isLearned);
  EXPECT_FALSE(coupled.soft);
}

TEST(StandOption, SameAirlineTypeComparesBothExactly) {
  const StandOption a = option(1, 1, {});
  EXPECT_TRUE(sameAirlineType(a, identityOf("DLH", "A320")));
  EXPECT_FALSE(sameAirlineType(a, identityOf("dlh", "A320")));
  EXPECT_FALSE(sameAirlineType(a, identityOf("DLH", "A321")));
  EXPECT_FALSE(sameAirlineType(a, identityOf("", "")));
}

// One call of testRange: the half hours set, where the look back starts, how many steps it goes,
// and the two results. A remainder of -1 means nothing is left to look at in the day before.
struct RangeCase {
  std::vector<int> set;
  std::int32_t start;
  std::int32_t offset;
  bool found;
  std::int32_t remainder;
};

// The window runs from start down to start - offset, both included: start 10 with offset 2 covers
// 10, 9 and 8, so 8 is found and 7 is not. If it passes below 0 without a hit, the remainder is
// offset - start, at most 46. Start 3 with offset 5 leaves 2, while start 2 with offset 100 would
// leave 98 and is cut to 46. A hit gives -1 even when the window reaches past midnight.
TEST(TestRange, LooksBackWithinTheDayAndTellsTheRest) {
  const std::vector<RangeCase> cases = {
      {{}, 3, 5, false, 2},    // 3, 2, 1, 0 and two more of the day before
      {{}, 5, 5, false, -1},   // 5 down to 0 exactly
      {{}, 0, 47, false, 46},  // the rest stops at 46
      {{}, 10, 2, false, -1},  {{0}, 3, 5, true, -1},   {{6}, 3, 5, false, 2},  // after start: not looked at
      {{8}, 10, 2, true, -1},  {{7}, 10, 2, false, -1},                         // before the window
      {{47}, 47, 0, true, -1}, {{}, 2, 100, false, 46}, {{}, 0, 2147483647, false, 46},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " offset " << c.offset);
    StandOption o = option(1, 3, {});
    for (int h : c.set) o.halfHours.set(h);
    // 99 is no possible result, so a call that left the remainder unwritten would show up.
    std::int32_t remainder = 99;
    EXPECT_EQ(testRange(o, c.start, c.offset, remainder), c.found);
    EXPECT_EQ(remainder, c.remainder);
  }
}

TEST(TestRange, AStartAboveTheDayIsLoggedAndFalse) {
  for (std::int32_t start : {48, 2147483647}) {
    SCOPED_TRACE(start);
    // A new fixture for each start keeps the log down to the one line expected below.
    LogFixture log;
    std::int32_t remainder = 5;
    EXPECT_FALSE(testRange(option(1, 3, {0, 47}), start, 3, remainder));
    // The remainder is reset to -1 on this path too, so the caller does not go on with the old 5.
    EXPECT_EQ(remainder, -1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"===> exception invalid bitset position in testRange, start: " +
                                                     std::to_string(start) + ", offset: 3"}));
  }
}

// Either callsign is enough, whatever the aircraft; otherwise airline and type must both match. An
// empty callsign gives false even when airline and type fit. One matching option is enough,
// wherever it stands in the list.
TEST(HasOptionFor, CallsignsOrKindOfKeptRealOptions) {
  StandOption coupled = option(1, 1, {5});
  coupled.coupledCallsign = "DLH5CD";
  struct Case {
    std::vector<StandOption> options;
    std::string callsign;
    AircraftIdentity identity;
    bool result;
  };
  // The dropped and the soft copy differ from the coupled option in one field each, so that field
  // alone turns the result to false.
  StandOption dropped = coupled;
  dropped.sequence = 0;
  StandOption soft = coupled;
  soft.soft = true;
  const std::vector<Case> cases = {
      {{coupled}, "DLH4AB", identityOf("BAW", "A388"), true},
      {{coupled}, "DLH5CD", identityOf("BAW", "A388"), true},
      {{coupled}, "BAW1", identityOf("DLH", "A320"), true},
      {{coupled}, "BAW1", identityOf("DLH", "A321"), false},
      {{coupled}, "", identityOf("DLH", "A320"), false},
      {{dropped}, "DLH4AB", identityOf("DLH", "A320"), false},
      {{soft}, "DLH4AB", identityOf("DLH", "A320"), false},
      {{dropped, soft, coupled}, "DLH5CD", identityOf("", ""), true},
      {{}, "DLH4AB", identityOf("DLH", "A320"), false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(hasOptionFor(cases[i].options, cases[i].callsign, cases[i].identity), cases[i].result);
  }
}

TEST(IsFreeAt, KeptOptionsOfTheWeekdayIncludingSoftOnes) {
  // Sequence 0 makes this a dropped option; its half hour 10 on day 2 must still count as free.
  StandOption dropped = option(0, 2, {10});
  const std::vector<StandOption> options = {option(1, 2, {4}), option(2, 3, {10}, true), dropped};
  struct Case {
    DaySlot slot;
    bool free;
  };
  const std::vector<Case> cases = {
      {gf_makeDaySlot(2, 4), false},  {gf_makeDaySlot(2, 5), true},
      {gf_makeDaySlot(3, 10), false},  // only a soft option holds it
      {gf_makeDaySlot(2, 10), true},   // only a dropped option holds it
      {gf_makeDaySlot(4, 4), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(daySlotText(c.slot));
    EXPECT_EQ(isFreeAt(options, c.slot), c.free);
  }
  // A half hour of 48 reaches the caller as an exception here, whereas testRange and markOption
  // log it and return false.
  EXPECT_THROW(isFreeAt(options, gf_makeDaySlot(2, 48)), std::out_of_range);
}

TEST(AddOption, NumbersAfterTheLastKeptOption) {
  std::vector<StandOption> options = {option(4, 1, {1}), option(0, 1, {2}), option(0, 1, {3})};
  // The last kept option has number 4, so the new one gets 5. Both dropped options go in the same
  // call, which leaves 3 - 2 + 1 = 2 entries. The trailing underscore of the callsign is cut
  // before it is stored.
  EXPECT_EQ(addOption(options, identityOf("EZY", "A319"), false, gf_makeDaySlot(6, 30), "EZY12_", ""), 5);
  ASSERT_EQ(options.size(), 2u);
  const StandOption& added = options.back();
  EXPECT_EQ(added.airline, "EZY");
  EXPECT_EQ(added.type, "A319");
  EXPECT_EQ(added.callsign, "EZY12");
  EXPECT_TRUE(added.coupledCallsign.empty());
  EXPECT_EQ(added.halfHours, setOf({30}));
  EXPECT_EQ(added.day, 6);
  EXPECT_TRUE(added.isLearned);
  EXPECT_FALSE(added.soft);

  std::vector<StandOption> empty;
  EXPECT_EQ(addOption(empty, identityOf("EZY", "A319"), true, gf_makeDaySlot(1, 0), "ABC123_", "G-EZAA"), 1);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].callsign, "ABC123");
  EXPECT_EQ(empty[0].registration, "G-EZAA");
  EXPECT_TRUE(empty[0].soft);

  // With no kept option left, numbering starts again at 1, as for an empty list.
  std::vector<StandOption> allDropped = {option(0, 1, {2})};
  EXPECT_EQ(addOption(allDropped, identityOf("EZY", "A319"), false, gf_makeDaySlot(1, 0), "EZY1", ""), 1);
  EXPECT_EQ(allDropped.size(), 1u);
}

TEST(AddOption, TheReferenceDatabaseNamesTheAircraft) {
  // The reference records are global and are replaced as a whole here. In each record the third
  // string is the operator, which takes precedence over the airline when it is not empty.
  dbaseRecords = {{"D-AIBD", {"DLH", "A319", "", false}}, {"OE-LBC", {"AUA", "A320", "LDM", false}}};
  struct Case {
    std::string registration;
    std::string airline;
    std::string type;
  };
  const std::vector<Case> cases = {
      {"D-AIBD", "DLH", "A319"},  // no operator: the database's airline
      {"DAIBD", "DLH", "A319"},   // found under its hyphenated form
      {"OE-LBC", "LDM", "A320"},  // the operator flies it
      {"F-GKXA", "XXX", "B77W"},  // unknown: the identity's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registration);
    std::vector<StandOption> options;
    addOption(options, identityOf("XXX", "B77W"), false, gf_makeDaySlot(2, 2), "ABC1", c.registration);
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].airline, c.airline);
    EXPECT_EQ(options[0].type, c.type);
    // The registration is stored as it was given: DAIBD finds the record of D-AIBD but keeps its
    // own spelling.
    EXPECT_EQ(options[0].registration, c.registration);
  }
}

TEST(AddOption, AHalfHourAboveTheDayChangesNothing) {
  std::vector<StandOption> options = {option(1, 1, {1}), option(0, 1, {2})};
  EXPECT_THROW(addOption(options, identityOf("EZY", "A319"), false, gf_makeDaySlot(1, 48), "EZY1", ""),
               std::out_of_range);
  // The exception must come before the clean-up: the dropped option is still there, so a failed
  // call leaves the list as it was.
  EXPECT_EQ(options.size(), 2u);
}

// The first callsign is never replaced once it is set; a different one goes into the coupled
// field, where a later one overwrites it. ABC2 is thus coupled first and then gives way to ABC3,
// while ABC1, a repeated ABC3 and an empty callsign change neither field. The half hour is marked
// in all five steps.
TEST(MarkOption, KeepsTheFirstCallsignAndCouplesAnother) {
  std::vector<StandOption> options = {StandOption("AAA", "A320", "X-ABCD", "ABC1", {}, 1, 2, true, false)};
  struct Step {
    std::string callsign;
    std::int32_t halfHour;
    std::string callsignAfter;
    std::string coupledAfter;
  };
  const std::vector<Step> steps = {
      {"ABC2", 5, "ABC1", "ABC2"}, {"ABC3_", 6, "ABC1", "ABC3"}, {"ABC1", 7, "ABC1", "ABC3"},
      {"ABC3", 8, "ABC1", "ABC3"}, {"", 9, "ABC1", "ABC3"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.callsign);
    // The option's own day is not compared.
    EXPECT_TRUE(markOption(options, gf_makeDaySlot(4, static_cast<std::uint32_t>(s.halfHour)), 1, s.callsign));
    EXPECT_EQ(options[0].callsign, s.callsignAfter);
    EXPECT_EQ(options[0].coupledCallsign, s.coupledAfter);
    EXPECT_TRUE(options[0].halfHours.test(s.halfHour));
  }
  // Marks add up over the calls; none clears an earlier one.
  EXPECT_EQ(options[0].halfHours, setOf({5, 6, 7, 8, 9}));

  // An option without a callsign takes the given one as its first, so nothing is coupled.
  std::vector<StandOption> unnamed = {StandOption("AAA", "A320", "X-ABCD", "", {}, 1, 2, true, false)};
  EXPECT_TRUE(markOption(unnamed, gf_makeDaySlot(2, 1), 1, "ABC9_"));
  EXPECT_EQ(unnamed[0].callsign, "ABC9");
  EXPECT_TRUE(unnamed[0].coupledCallsign.empty());
}

TEST(MarkOption, AnUnknownOrDroppedSequenceChangesNothing) {
  std::vector<StandOption> options = {option(0, 1, {}), option(2, 1, {})};
  const std::vector<StandOption> before = options;
  // 0 must fail even though the first option carries that number, because there it means dropped.
  // 1, 3 and -1 belong to no option.
  for (std::int32_t sequence : {0, 1, 3, -1}) {
    SCOPED_TRACE(sequence);
    EXPECT_FALSE(markOption(options, gf_makeDaySlot(1, 4), sequence, "XYZ1"));
  }
  for (std::size_t i = 0; i < options.size(); ++i) {
    EXPECT_EQ(options[i].halfHours, before[i].halfHours);
    EXPECT_EQ(options[i].callsign, before[i].callsign);
    EXPECT_EQ(options[i].coupledCallsign, before[i].coupledCallsign);
  }
}

TEST(MarkOption, AHalfHourAboveTheDayIsLogged) {
  LogFixture log;
  std::vector<StandOption> options = {option(1, 1, {2})};
  // The range is tested before anything is written. Otherwise XYZ1, which differs from DLH4AB,
  // would end up as the coupled callsign without its half hour.
  EXPECT_FALSE(markOption(options, gf_makeDaySlot(3, 48), 1, "XYZ1"));
  EXPECT_EQ(options[0].halfHours, setOf({2}));
  EXPECT_EQ(options[0].callsign, "DLH4AB");
  EXPECT_TRUE(options[0].coupledCallsign.empty());
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"===> Update Option exception invalid bitset position day=3 hh=48"}));
}

// A half hour matches itself and its direct neighbours. The ends wrap round within the same
// option, with no change of weekday: 0 accepts 47 and 1 but not 46 or 2, and 47 accepts 46 and 0
// but not 45.
TEST(FindOptionNear, NeighboursWrapWithinTheDay) {
  struct Case {
    std::vector<int> set;
    std::int32_t halfHour;
    bool found;
  };
  const std::vector<Case> cases = {
      {{47}, 0, true},  {{1}, 0, true},    {{2}, 0, false},  {{46}, 0, false}, {{0}, 47, true},
      {{46}, 47, true}, {{45}, 47, false}, {{10}, 11, true}, {{12}, 11, true}, {{13}, 11, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.halfHour);
    std::vector<StandOption> options = {option(1, 4, {})};
    for (int h : c.set) options[0].halfHours.set(h);
    EXPECT_EQ(findOptionNear(options, 4, c.halfHour, "D-AIBD") != options.end(), c.found);
  }
}

TEST(FindOptionNear, TakesTheFirstKeptRealOptionOfThatDayAndAircraft) {
  std::vector<StandOption> options = {
      option(0, 4, {10}),                   // dropped
      option(2, 4, {10}, true),             // soft
      option(3, 5, {10}),                   // another day
      option(4, 4, {10}, false, "D-AIBE"),  // another aircraft
      option(5, 4, {11}),
      option(6, 4, {10}),
  };
  const auto found = findOptionNear(options, 4, 10, "D-AIBD");
  ASSERT_NE(found, options.end());
  // Order in the list decides, not closeness: option 5 holds only the neighbour 11, yet it comes
  // before option 6, which holds 10 exactly.
  EXPECT_EQ(found->sequence, 5);
  // No match is reported as end(), so callers have to compare before they use the iterator; a half
  // hour of 48 throws instead.
  EXPECT_EQ(findOptionNear(options, 6, 10, "D-AIBD"), options.end());
  EXPECT_THROW(findOptionNear(options, 4, 48, "D-AIBD"), std::out_of_range);
}

}  // namespace
