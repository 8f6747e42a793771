// The stand choice for one aircraft and what the stands learn from live aircraft.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "parking/occupancy_learning.h"
#include "parking/parking_services.h"
#include "parking/stand_choice.h"
#include "refdata/reference_database.h"
#include "shell/parameters.h"
#include "shell/window_state.h"

namespace {

using namespace hvl;

// Nautical miles in one metre: the tests state spans in metres, while the profile's half span is
// kept in nautical miles.
constexpr double metre = nmPerMetre;

AircraftProfile aircraftOf(AircraftCategory category, const std::string& airline, double halfSpanMetres,
                           bool cargo = false) {
  AircraftProfile a;
  a.identity.airline = airline;
  a.identity.type = "B738";
  a.identity.callsign = airline + "123";
  a.identity.registration = "PH-ABC";
  a.category = static_cast<std::int32_t>(category);
  a.cargo = cargo;
  a.halfSpan = halfSpanMetres * metre;
  a.hexId = 0x4840D6;
  return a;
}

struct StandSpec {
  std::string id;
  double radiusMetres;
  bool cargo = false;
  bool ramp = false;
  bool heli = false;
};

// Replaces the whole global stand list, so references and iterators into the old one end here. The
// index is read after the insertion and therefore counts from 1: parkingPositions[0] has index 1,
// which is what the learning functions take as their stand.
void setStands(const std::vector<StandSpec>& specs) {
  parkingPositions.clear();
  for (const StandSpec& s : specs) {
    parkingPositions.push_back(
        ParkingPosition::make(s.id, {}, 52.3, 4.76, 0.0, s.radiusMetres, s.cargo, s.ramp, s.heli));
    parkingPositions.back().index = static_cast<std::int32_t>(parkingPositions.size());
  }
}

// An option of another aircraft that holds the half-hours, so the stand is not free then.
void occupy(ParkingPosition& stand, DaySlot slot, std::initializer_list<int> halfHours) {
  HalfHourSet set;
  for (int h : halfHours) set.set(h);
  const auto sequence = static_cast<std::int32_t>(stand.options.size() + 1);
  stand.options.emplace_back("KLM", "A333", "PH-XYZ", "KLM9", set, sequence,
                             static_cast<std::int32_t>(gf_daySlotWeekday(slot)), false, false);
}

std::string chosenId(DaySlot slot, const AircraftProfile& a, bool retry = true) {
  const auto it = lf_chooseStand(slot, a, retry);
  return it == parkingPositions.end() ? std::string("none") : it->id;
}

class StandChoice : public ::testing::Test {
 protected:
  void TearDown() override {
    parkingPositions.clear();
    parkAirport.set({});
  }
  // Tuesday 10:00: weekdays run from 1 for Monday to 7 for Sunday, and half-hour 20 starts ten
  // hours after midnight.
  const DaySlot slot = gf_makeDaySlot(2, 20);
};

TEST_F(StandChoice, EachClassGoesToItsKindOfStand) {
  struct Case {
    const char* name;
    const char* airport;
    AircraftProfile aircraft;
    std::vector<StandSpec> stands;
    std::string expected;
  };
  // Apart from the first and last rows, the expected stand comes after a wrong one, so taking the
  // first stand would fail. For a half span of 17 m, 9 is too small and 19 is nearer than 60; 15.5
  // is 1.5 m short, within the tolerance, and beats 60. In the last row the 10 m gate wins because
  // gates come before the ramp for this aircraft even when none fits.
  const std::vector<Case> cases{
      {"helicopter without helipads or ramp",
       "EHAM",
       aircraftOf(AircraftCategory::Rotorcraft, "KLM", 6),
       {{"G1", 40}, {"C1", 40, true}},
       "none"},
      {"helicopter takes the helipad",
       "EHAM",
       aircraftOf(AircraftCategory::Rotorcraft, "KLM", 6),
       {{"R1", 20, false, true}, {"H1", 10, false, false, true}},
       "H1"},
      {"helicopter falls back to the ramp",
       "EHAM",
       aircraftOf(AircraftCategory::Rotorcraft, "KLM", 6),
       {{"G1", 40}, {"R1", 20, false, true}},
       "R1"},
      {"private aircraft only on the ramp",
       "EHAM",
       aircraftOf(AircraftCategory::Large, "PVT", 17),
       {{"G1", 18}, {"R1", 30, false, true}},
       "R1"},
      {"light aircraft only on the ramp",
       "EHAM",
       aircraftOf(AircraftCategory::Light, "KLM", 6),
       {{"G1", 8}, {"R1", 30, false, true}},
       "R1"},
      {"airline aircraft in the US takes a gate",
       "KJFK",
       aircraftOf(AircraftCategory::Large, "AAL", 17),
       {{"R1", 18, false, true}, {"G1", 18}},
       "G1"},
      {"cargo aircraft takes the cargo stand",
       "EHAM",
       aircraftOf(AircraftCategory::Large, "KLM", 17, true),
       {{"G1", 18}, {"C1", 18, true}},
       "C1"},
      {"cargo aircraft without cargo stand takes any but a helipad",
       "EHAM",
       aircraftOf(AircraftCategory::Large, "KLM", 17, true),
       {{"H1", 18, false, false, true}, {"G1", 18}},
       "G1"},
      {"closest fitting size wins",
       "KJFK",
       aircraftOf(AircraftCategory::Large, "AAL", 17),
       {{"G1", 9}, {"G2", 60}, {"G3", 19}},
       "G3"},
      {"a stand up to 1.8 m short still fits",
       "KJFK",
       aircraftOf(AircraftCategory::Large, "AAL", 17),
       {{"G2", 60}, {"G1", 15.5}},
       "G1"},
      {"no gate fits: the closest size is taken",
       "KJFK",
       aircraftOf(AircraftCategory::Large, "AAL", 30),
       {{"G1", 10}, {"R1", 60, false, true}},
       "G1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parkAirport.set(AirportRecord{c.airport, "", 52.3, 4.76, 0.0});
    setStands(c.stands);
    EXPECT_EQ(chosenId(slot, c.aircraft), c.expected);
  }
}

// Both stands have the same size, so the booking alone separates them: a gate that is too small
// still beats the ramp, as the table above shows, but an occupied one does not.
TEST_F(StandChoice, UsAirlineAircraftTakesTheRampWhenNoGateIsFree) {
  parkAirport.set(AirportRecord{"KJFK", "", 40.6, -73.8, 0.0});
  setStands({{"G1", 18}, {"R1", 18, false, true}});
  occupy(parkingPositions[0], slot, {20});
  EXPECT_EQ(chosenId(slot, aircraftOf(AircraftCategory::Large, "AAL", 17)), "R1");
}

// A fits exactly (grade 0, no option); B is one size step larger but was used by the airline
// and type. The running best keeps only candidates as good as all before them in both keys.
TEST_F(StandChoice, GradeAndScoreOrderFollowsTheStandOrder) {
  parkAirport.set(AirportRecord{"KJFK", "", 40.6, -73.8, 0.0});
  const AircraftProfile a = aircraftOf(AircraftCategory::Large, "AAL", 20);
  const StandSpec closeFit{"A", 20};
  const StandSpec usedBefore{"B", 41};
  for (const bool aFirst : {true, false}) {
    SCOPED_TRACE(aFirst ? "A, B" : "B, A");
    // Half span 20 m: A fits exactly, B is 21 m larger but carries the score. With A first, B
    // loses on grade; with B first, A loses on score. So the first stand stays in both orders.
    setStands(aFirst ? std::vector<StandSpec>{closeFit, usedBefore} : std::vector<StandSpec>{usedBefore, closeFit});
    ParkingPosition& b = parkingPositions[aFirst ? 1 : 0];
    // Another weekday, so B stays free at the slot.
    b.options.emplace_back("AAL", "B738", "N1", "AAL9", HalfHourSet::of(20), 1, 5, false, false);
    for (int draw = 0; draw < 20; ++draw) EXPECT_EQ(chosenId(slot, a), aFirst ? "A" : "B");
  }
}

TEST_F(StandChoice, EmptyCallsignScoresNothing) {
  parkAirport.set(AirportRecord{"KJFK", "", 40.6, -73.8, 0.0});
  AircraftProfile a = aircraftOf(AircraftCategory::Large, "AAL", 20);
  a.identity.callsign.clear();
  // The same stands as in the B, A order above, where B won by its score. Without a callsign B's
  // option earns nothing, and the closer size of A decides.
  setStands({{"B", 41}, {"A", 20}});
  parkingPositions[0].options.emplace_back("AAL", "B738", "N1", "AAL9", HalfHourSet::of(20), 1, 5, false, false);
  EXPECT_EQ(chosenId(slot, a), "A");
}

TEST_F(StandChoice, SmallAirportRetriesAtTheNextHalfHour) {
  parkAirport.set(AirportRecord{"KJFK", "", 40.6, -73.8, 0.0});
  const AircraftProfile a = aircraftOf(AircraftCategory::Large, "AAL", 17);
  for (const std::size_t count : {std::size_t{8}, std::size_t{11}}) {
    SCOPED_TRACE(count);
    std::vector<StandSpec> specs;
    for (std::size_t i = 0; i < count; ++i) specs.push_back({"G" + std::to_string(i + 1), 18});
    setStands(specs);
    // The stands are busy at half-hour 20 and, apart from G5, at 21 too. With 8 stands the second
    // look at 21 finds G5; with 11 there is no second look. Passing false for retry turns it off
    // for both sizes.
    for (ParkingPosition& stand : parkingPositions)
      occupy(stand, slot, stand.id == "G5" ? std::initializer_list<int>{20} : std::initializer_list<int>{20, 21});
    EXPECT_EQ(chosenId(slot, a), count < 11 ? "G5" : "none");
    EXPECT_EQ(chosenId(slot, a, false), "none");
  }
  // Sunday 23:30 goes on to Monday 00:00.
  setStands({{"G1", 18}});
  // Weekday 7, half-hour 47 is followed by weekday 1, half-hour 0, so the stand is found free
  // there until the second booking fills that slot as well.
  occupy(parkingPositions[0], gf_makeDaySlot(7, 47), {47});
  EXPECT_EQ(chosenId(gf_makeDaySlot(7, 47), a), "G1");
  occupy(parkingPositions[0], gf_makeDaySlot(1, 0), {0});
  EXPECT_EQ(chosenId(gf_makeDaySlot(7, 47), a), "none");
}

TEST_F(StandChoice, InvalidHalfHourReachesTheCaller) {
  setStands({{"G1", 18}});
  occupy(parkingPositions[0], gf_makeDaySlot(2, 0), {5});
  // Half-hours run from 0 to 47, so 48 is out of range. The exception must come through and not be
  // turned into the answer that no stand was found.
  EXPECT_THROW(lf_chooseStand(gf_makeDaySlot(2, 48), aircraftOf(AircraftCategory::Large, "AAL", 17), true),
               std::out_of_range);
}

class Learning : public ::testing::Test {
 protected:
  void SetUp() override { setStands({{"S1", 30}, {"S2", 30}}); }
  void TearDown() override {
    parkingPositions.clear();
    parkAirport.set({});
  }
  ParkingPosition& stand() { return parkingPositions[0]; }
  // Collects the half-hours of the first stand's options for one weekday. A half-hour held by two
  // options would appear twice, so the comparisons also notice a duplicate.
  std::vector<int> halfHoursOf(std::int32_t day) {
    std::vector<int> set;
    for (const StandOption& o : stand().options)
      if (o.day == day)
        for (int h = 0; h < 48; ++h)
          if (o.halfHours.test(h)) set.push_back(h);
    return set;
  }
  AircraftProfile a = aircraftOf(AircraftCategory::Large, "KLM", 17);
};

TEST_F(Learning, RealOptionIsCreatedThenFilledAndForgotten) {
  EXPECT_TRUE(lf_addRealOption(1, a, false, gf_makeDaySlot(2, 16), false));
  ASSERT_EQ(stand().options.size(), 1u);
  EXPECT_TRUE(stand().options[0].isLearned);
  EXPECT_FALSE(stand().options[0].soft);
  EXPECT_EQ(stand().options[0].day, 2);
  ASSERT_TRUE(stand().realSeen.contains(a.hexId));
  EXPECT_EQ(stand().realSeen.at(a.hexId).daySlot, gf_makeDaySlot(2, 16));
  EXPECT_EQ(learnedUpdateCount.load(), 1);
  EXPECT_FALSE(lf_addRealOption(1, a, false, gf_makeDaySlot(2, 16), false));
  EXPECT_EQ(learnedUpdateCount.load(), 1);

  // From 16 to 19 the gap is closed with 17 and 18. The last argument true then drops the
  // sighting, so the next call, at 21, has no earlier slot to start from and leaves 20 open,
  // although it is just two half-hours on from 19.
  EXPECT_TRUE(lf_addRealOption(1, a, true, gf_makeDaySlot(2, 19), true));
  EXPECT_EQ(halfHoursOf(2), (std::vector<int>{16, 17, 18, 19}));
  EXPECT_FALSE(stand().realSeen.contains(a.hexId));
  EXPECT_TRUE(lf_addRealOption(1, a, true, gf_makeDaySlot(2, 21), true));
  EXPECT_EQ(halfHoursOf(2), (std::vector<int>{16, 17, 18, 19, 21}));
  EXPECT_EQ(learnedUpdateCount.load(), 3);
  EXPECT_EQ(stand().options.size(), 1u);
}

// Over midnight the half-hours before it belong to the option of the day before. Today's option
// can only be filled when it exists already (learned earlier, here under another hex id of the
// same registration); a newly created option starts at the slot.
TEST_F(Learning, GapFillReachesFiveHalfHoursBackAndOverMidnight) {
  constexpr int none = -1;
  struct Case {
    const char* name;
    DaySlot seen;
    DaySlot now;
    int todayLearnedAt;        // an option of now's weekday learned before; none when missing
    std::vector<int> sameDay;  // half-hours of now's weekday afterwards
    std::vector<int> dayBefore;
  };
  // Five half-hours is the widest gap closed: 10 to 15 is filled, 10 to 16 is not. From Tuesday 46
  // to Wednesday 1 are three, of which 47 goes to Tuesday's option and 0 and 1 to Wednesday's;
  // Sunday 45 to Monday 2 are five. In the last row the slots are 49 half-hours apart, though
  // their times of day are close.
  const std::vector<Case> cases{
      {"five back", gf_makeDaySlot(3, 10), gf_makeDaySlot(3, 15), none, {10, 11, 12, 13, 14, 15}, {}},
      {"six back fills nothing", gf_makeDaySlot(3, 10), gf_makeDaySlot(3, 16), none, {10, 16}, {}},
      {"over midnight", gf_makeDaySlot(2, 46), gf_makeDaySlot(3, 1), 30, {0, 1, 30}, {46, 47}},
      {"Sunday into Monday", gf_makeDaySlot(7, 45), gf_makeDaySlot(1, 2), 30, {0, 1, 2, 30}, {45, 46, 47}},
      {"over midnight, today's option new", gf_makeDaySlot(2, 46), gf_makeDaySlot(3, 1), none, {1}, {46}},
      {"a day later fills nothing", gf_makeDaySlot(2, 14), gf_makeDaySlot(3, 15), 30, {15, 30}, {14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setStands({{"S1", 30}});
    AircraftProfile earlier = a;
    // The other hex id keeps this sighting apart from the one under test: realSeen is keyed by hex
    // id, so the gap is still measured from c.seen.
    earlier.hexId = a.hexId + 1;
    if (c.todayLearnedAt != none) {
      ASSERT_TRUE(lf_addRealOption(
          1, earlier, false, gf_makeDaySlot(gf_daySlotWeekday(c.now), static_cast<std::uint32_t>(c.todayLearnedAt)),
          false));
    }
    // Leaves out the update made by the preparation; the two calls below then count as two,
    // however many half-hours the second one fills.
    learnedUpdateCount = 0;
    ASSERT_TRUE(lf_addRealOption(1, a, false, c.seen, false));
    EXPECT_TRUE(lf_addRealOption(1, a, true, c.now, false));
    const auto day = static_cast<std::int32_t>(gf_daySlotWeekday(c.now));
    EXPECT_EQ(halfHoursOf(day), c.sameDay);
    EXPECT_EQ(halfHoursOf(day == 1 ? 7 : day - 1), c.dayBefore);
    EXPECT_EQ(learnedUpdateCount.load(), 2);
    if (c.todayLearnedAt != none) {
      EXPECT_EQ(stand().realSeen.at(a.hexId).daySlot, c.now);
    }
  }
}

TEST_F(Learning, OnlyOptionsLearnedAtRunTimeGainHalfHours) {
  stand().options.emplace_back("KLM", "B738", a.identity.registration, "KLM123", HalfHourSet::of(10), 1, 2, false,
                               false);
  // The aircraft already has an option for this weekday that was not learned, so real learning
  // neither extends it nor adds another. Soft learning creates an option of its own, and its
  // second call, from 11 to 13, closes the gap at 12.
  EXPECT_FALSE(lf_addRealOption(1, a, true, gf_makeDaySlot(2, 11), false));
  EXPECT_EQ(halfHoursOf(2), (std::vector<int>{10}));
  EXPECT_TRUE(lf_addSoftOption(1, a, false, gf_makeDaySlot(2, 11)));
  EXPECT_TRUE(lf_addSoftOption(1, a, true, gf_makeDaySlot(2, 13)));
  ASSERT_EQ(stand().options.size(), 2u);
  EXPECT_TRUE(stand().options[1].soft);
  EXPECT_TRUE(stand().options[1].halfHours.test(12));
  EXPECT_TRUE(stand().softSeen.contains(a.hexId));
  EXPECT_EQ(learnedUpdateCount.load(), 2);
}

TEST_F(Learning, RealLearningNeedsRegistrationCallsignAndStand) {
  AircraftProfile noRegistration = a;
  noRegistration.identity.registration.clear();
  AircraftProfile noCallsign = a;
  noCallsign.identity.callsign.clear();
  // The refusals differ in cause: no registration, no callsign, a stand index beyond the two
  // stands and, at the end, half-hour 48, which gives false here where the stand choice throws.
  // Soft learning does without a registration, so its call is the one update counted.
  EXPECT_FALSE(lf_addRealOption(1, noRegistration, false, gf_makeDaySlot(2, 5), false));
  EXPECT_FALSE(lf_addRealOption(1, noCallsign, false, gf_makeDaySlot(2, 5), false));
  EXPECT_FALSE(lf_addRealOption(9, a, false, gf_makeDaySlot(2, 5), false));
  EXPECT_TRUE(lf_addSoftOption(1, noRegistration, false, gf_makeDaySlot(2, 5)));
  EXPECT_FALSE(lf_addRealOption(1, a, false, gf_makeDaySlot(2, 48), false));
  EXPECT_EQ(learnedUpdateCount.load(), 1);
}

class SoftLearning : public Learning {
 protected:
  // The airport gets the same position as the stands. Soft learning needs both the setting and the
  // permission, as the table below shows.
  void SetUp() override {
    Learning::SetUp();
    parkAirport.set(AirportRecord{"EHAM", "AMS", 52.3, 4.76, 0.0});
    LEARN_SOFT.liveValue = true;
    learningAllowed = true;
  }
  void TearDown() override {
    LEARN_SOFT.resetToDefault();
    Learning::TearDown();
  }
  // Counts over all the stands, because the learning chooses the stand itself when it is called
  // with index 0.
  std::size_t softOptions() {
    std::size_t n = 0;
    for (const ParkingPosition& s : parkingPositions)
      for (const StandOption& o : s.options) n += o.soft ? 1 : 0;
    return n;
  }
};

TEST_F(SoftLearning, RangeHeightStandAndSettingsDecide) {
  const LatLon near{52.3, 4.76};
  // One degree of latitude is 60 nautical miles, so this lies 5.1 nm north of the airport.
  const LatLon far{52.3 + 5.1 / 60.0, 4.76};
  struct Case {
    const char* name;
    bool learnSoft;
    bool allowed;
    LatLon position;
    double agl;
    bool force;
    std::int32_t standIndex;
    bool learns;
  };
  // Stand index 0 means that the aircraft is at no known stand. Forcing lifts the height limit, as
  // the two rows at 2600 ft show, but not the range, the permission, the setting or the check for
  // a stand.
  const std::vector<Case> cases{
      {"on the ground nearby", true, true, near, 0.0, false, 0, true},
      {"2600 ft up, not forced", true, true, near, 2600.0, false, 0, false},
      {"2600 ft up, forced", true, true, near, 2600.0, true, 0, true},
      {"5.1 nm away, forced", true, true, far, 0.0, true, 0, false},
      {"already at a stand", true, true, near, 0.0, true, 1, false},
      {"not allowed at this airport", true, false, near, 0.0, true, 0, false},
      {"setting off", false, true, near, 0.0, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setStands({{"S1", 30}, {"S2", 30}});
    // A slot left by the case before, for the same aircraft, would count as just learned and stop
    // this one.
    softLearnSlots.clear();
    LEARN_SOFT.liveValue = c.learnSoft;
    learningAllowed = c.allowed;
    lf_learnSoftStand(a, c.standIndex, c.position, c.agl, c.force);
    EXPECT_EQ(softOptions(), c.learns ? 1u : 0u);
    EXPECT_EQ(softLearnSlots.size(), c.learns ? 1u : 0u);
  }
}

TEST_F(SoftLearning, RecentSoftSlotOrNearbyRealOptionStopsIt) {
  const DaySlot now = gf_currentDaySlot();
  const auto halfHour = static_cast<std::int32_t>(gf_daySlotHalfHour(now));
  // Two half-hours back, counted round midnight: at half-hour 1, (1 + 46) % 48 gives 47. That is
  // recent enough to stop the learning, although the stands hold no sighting.
  softLearnSlots.push_back({a.hexId, (halfHour + 46) % 48});
  lf_learnSoftStand(a, 0, {52.3, 4.76}, 0.0, false);
  EXPECT_EQ(softOptions(), 0u);

  softLearnSlots.clear();
  // With the slots cleared, what stops the learning is this real option for the same registration
  // and the current half-hour. It counts although it belongs to the second stand.
  parkingPositions[1].options.emplace_back("KLM", "B738", a.identity.registration, "KLM123", HalfHourSet::of(halfHour),
                                           1, static_cast<std::int32_t>(gf_daySlotWeekday(now)), false, false);
  lf_learnSoftStand(a, 0, {52.3, 4.76}, 0.0, false);
  EXPECT_EQ(softOptions(), 0u);
}

TEST_F(SoftLearning, ASoftSightingIsFollowedUpOnItsStand) {
  const LatLon near{52.3, 4.76};
  const DaySlot now = gf_currentDaySlot();
  const auto halfHour = static_cast<std::int32_t>(gf_daySlotHalfHour(now));
  // Seen on the second stand two half-hours ago: this sighting continues there.
  ASSERT_TRUE(lf_addSoftOption(2, a, false, gf_daySlotShift(now, -2)));
  // The same slot as in the test before, where it stopped the learning; here the second stand
  // holds a sighting of that slot, so the learning goes on there instead of choosing a new stand.
  softLearnSlots.push_back({a.hexId, (halfHour + 46) % 48});
  lf_learnSoftStand(a, 0, near, 0.0, false);
  EXPECT_TRUE(parkingPositions[0].options.empty());
  ASSERT_FALSE(parkingPositions[1].options.empty());
  // The newest option is the right one to look at: when the two half-hours cross midnight, the
  // earlier ones belong to the option of the day before.
  EXPECT_TRUE(parkingPositions[1].options.back().halfHours.test(halfHour));
  ASSERT_EQ(softLearnSlots.size(), 1u);
  EXPECT_EQ(softLearnSlots[0].halfHour, halfHour);

  // A sighting at the current slot passes over its stand; a slot soft-learned just now stops it.
  const std::int32_t updates = learnedUpdateCount;
  parkingPositions[1].softSeen[a.hexId].daySlot = gf_currentDaySlot();
  lf_learnSoftStand(a, 0, near, 0.0, false);
  EXPECT_EQ(learnedUpdateCount.load(), updates);
  EXPECT_TRUE(parkingPositions[0].options.empty());
}

TEST_F(SoftLearning, LeavingTheParkAirportEndsItsLearning) {
  ASSERT_TRUE(lf_addRealOption(1, a, false, gf_makeDaySlot(2, 5), false));
  ASSERT_EQ(mainWindowState.learnUpdateCount.load(), 1);
  // Closing withdraws the permission and sets the count and its copy for the window to zero. A
  // forced call at the airport's position, which learns in the table above, then leaves no slot.
  lf_closeParkAirport();
  EXPECT_FALSE(learningAllowed);
  EXPECT_EQ(learnedUpdateCount.load(), 0);
  EXPECT_EQ(mainWindowState.learnUpdateCount.load(), 0);
  lf_learnSoftStand(a, 0, {52.3, 4.76}, 0.0, true);
  EXPECT_TRUE(softLearnSlots.empty());
}

TEST_F(SoftLearning, SoftSlotWindowFollowsTheHalfHour) {
  EXPECT_TRUE(lf_updateSoftLearnSlot(gf_makeDaySlot(2, 1), a.hexId, false));
  // A new sighting must come at least three half-hours after the stored one: 3 after 1 is refused,
  // and the last argument true lets it through and stores 3. Counted from there, 5 is again too
  // early and 6 is accepted.
  EXPECT_FALSE(lf_updateSoftLearnSlot(gf_makeDaySlot(2, 3), a.hexId, false));
  EXPECT_TRUE(lf_updateSoftLearnSlot(gf_makeDaySlot(2, 3), a.hexId, true));
  EXPECT_FALSE(lf_updateSoftLearnSlot(gf_makeDaySlot(2, 5), a.hexId, false));
  EXPECT_TRUE(lf_updateSoftLearnSlot(gf_makeDaySlot(2, 6), a.hexId, false));
  ASSERT_EQ(softLearnSlots.size(), 1u);
  EXPECT_EQ(softLearnSlots[0].halfHour, 6);
}

TEST(CoupledCallsign, WindowFollowsTheCategoryAndDoesNotWrap) {
  struct Case {
    AircraftCategory category;
    int queryHalfHour;
    int optionHalfHour;
    bool found;
  };
  // A Large aircraft finds an option ten half-hours later (3 to 13), but not eleven; a Heavy one
  // finds one fourteen earlier (40 to 26), but not fifteen. Half-hours 1 and 47 are two apart
  // across midnight, yet the search stays inside the day.
  const std::vector<Case> cases{
      {AircraftCategory::Large, 3, 0, true},    {AircraftCategory::Large, 3, 13, true},
      {AircraftCategory::Large, 3, 14, false},  {AircraftCategory::Heavy, 40, 26, true},
      {AircraftCategory::Heavy, 40, 25, false}, {AircraftCategory::Large, 1, 47, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.queryHalfHour << " " << c.optionHalfHour);
    setStands({{"S1", 30}});
    // KLM77 is the option's coupled callsign, and KLM123 is what the search hands back as the
    // earlier one. The registration differs from the aircraft's, so the match must come from the
    // callsign.
    parkingPositions[0].options.emplace_back("KLM", "B738", "PH-1", "KLM123", "KLM77",
                                             HalfHourSet::of(c.optionHalfHour), 1, 4, true, false);
    AircraftProfile a = aircraftOf(c.category, "KLM", 17);
    // The trailing underscore must not prevent the match with KLM77.
    a.identity.callsign = "KLM77_";
    lf_searchForCoupledCsAroundThisTime(gf_makeDaySlot(4, static_cast<std::uint32_t>(c.queryHalfHour)), a);
    EXPECT_EQ(a.identity.coupledCallsign, c.found ? "KLM77" : "");
    EXPECT_EQ(a.identity.earlierCallsign, c.found ? "KLM123" : "");
  }
  parkingPositions.clear();
}

TEST(StandOperations, MarkChosenTakesNeighboursAndFindsByName) {
  setStands({{"A", 10}, {"B", 10}, {"C", 10}, {"D", 10}, {"E", 10}, {"F", 10}, {"G", 10}, {"H", 10}, {"I", 10}});
  ParkingPosition& first = parkingPositions[0];
  // Neighbours are stand indexes from 1, so 4 and 9 are D and I. They become taken, while the
  // chosen stand is marked as chosen and not as taken.
  first.neighbours = {4, 9};
  markChosen(first);
  EXPECT_TRUE(first.chosen);
  EXPECT_FALSE(first.taken);
  for (const ParkingPosition& s : parkingPositions)
    if (s.index != 1) {
      EXPECT_EQ(s.taken, s.index == 4 || s.index == 9) << s.id;
    }
  EXPECT_EQ(lf_findStandByName("C")->index, 3);
  // An unknown name gives the end iterator, so a caller has to compare before using the result.
  EXPECT_EQ(lf_findStandByName("Z"), parkingPositions.end());
  parkingPositions.clear();
}

}  // namespace
