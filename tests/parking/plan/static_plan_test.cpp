/*
 * Turns learned options on the stands and parked traffic records from the service into entries of
 * the global staticPlan, and checks which aircraft get in, on which stand and in what order. A
 * test sets up stands and settings, runs one planning step or lf_finishStaticParking for the
 * complete pass, then reads the plan, the marks on the stands and the log. The plan is used up
 * from its back, so the most recent sighting stands last. This state is global, so the tables that
 * plan clear it and rebuild the stands before each case. The service tests start with
 * gf_calculateStaticParking and poll gf_staticParkingStep until the answer is handled.
 */
#include "parking/plan/static_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "engine/admission.h"
#include "engine/engine_state.h"
#include "engine/parking_lock.h"
#include "fake_live_service/fake_live_service.h"
#include "feed/service_client.h"
#include "parking/plan/static_placement.h"
#include "parking/static_plan_data.h"
#include "plan_test_support.h"
#include "platform/os/clock.h"
#include "refdata/reference_database.h"
#include "shell/parameters.h"
#include "shell/time_slots.h"
#include "shell/window_state.h"

using namespace hvl;
using namespace plan_test;

namespace {

class StaticPlan : public PlanFixture {
 protected:
  // Gives the stand numbers in plan order, unsorted, so a test can check the order too. Stand
  // numbers count from 1: standIndex 1 is parkingPositions[0].
  static std::vector<std::int32_t> plannedStands() {
    std::vector<std::int32_t> stands;
    for (const ParkPlanEntry& entry : staticPlan) stands.push_back(entry.standIndex);
    return stands;
  }
};

// A custom percentage or cap of -1 means not set, and then parking_percentage decides. The count
// is rounded to the nearest: 3 stands at 49 percent is 1.47 and gives 1, at 50 percent 1.5 gives
// 2. With few stands at least one is wanted, even at custom 0, while 40 stands at custom 0 want
// none. The shown percentage follows the cap: 5 of 40 is 12.5 and shows as 13.
TEST_F(StaticPlan, WantedCountAndTheWindowsPercentage) {
  struct Case {
    const char* name;
    std::size_t stands;
    std::int32_t customPercent;
    std::int32_t percent;
    std::int32_t maxPark;
    std::int64_t wanted;
    std::int32_t shownPercent;
  };
  const Case cases[] = {
      {"one stand at any percentage", 1, -1, 5, -1, 1, 5}, {"no stands still want one", 0, -1, 30, -1, 1, 30},
      {"three stands below half", 3, -1, 49, -1, 1, 49},   {"three stands at half round up", 3, -1, 50, -1, 2, 50},
      {"two stands at 30", 2, -1, 30, -1, 1, 30},          {"forty stands at 30", 40, -1, 30, -1, 12, 30},
      {"forty stands capped at 5", 40, -1, 30, 5, 5, 13},  {"a cap above the count keeps it", 40, -1, 30, 20, 12, 30},
      {"custom percentage 0", 40, 0, 30, -1, 0, 0},        {"custom percentage wins", 40, 25, 80, -1, 10, 25},
      {"custom 0 with three stands", 3, 0, 30, -1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeStands(c.stands);
    CUSTOM_PARKING_PERCENTAGE.setClamped(c.customPercent);
    parking_percentage.setClamped(c.percent);
    CUSTOM_MAX_PARK.setClamped(c.maxPark);
    // The call also publishes the count and the percentage to mainWindowState, so it has to come
    // before the two window values are read.
    EXPECT_EQ(lf_wantedStaticCount(), c.wanted);
    EXPECT_EQ(mainWindowState.maxParkShown.load(), c.wanted);
    EXPECT_EQ(mainWindowState.maxParkPercentShown.load(), c.shownPercent);
  }
}

// Monday half-hour 2 throughout: the search goes back over midnight into Sunday.
TEST_F(StaticPlan, SearchOffsetWrapsIntoTheDayBeforeAndWeekCountsAnyDay) {
  // An offset counts half-hours back from Monday 2. Sunday 45 gives 2 + 48 - 45 = 5. Sunday 2
  // would be 48 back, a full day, and is no longer reached. With WEEK the weekday is ignored and
  // just the half-hour counts, so Thursday 40 gives 2 + 48 - 40 = 10.
  struct Case {
    const char* name;
    std::int32_t day;
    std::int32_t halfHour;
    bool week;
    bool found;
    std::int32_t offset;
  };
  const Case cases[] = {
      {"now", 1, 2, false, true, 0},
      {"Sunday 45 is offset 5", 7, 45, false, true, 5},
      {"Sunday 2 is out of the window", 7, 2, false, false, 0},
      {"another weekday without WEEK", 3, 2, false, false, 0},
      {"another weekday with WEEK", 3, 2, true, true, 0},
      {"with WEEK the wrap counts too", 4, 40, true, true, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry of the case before has to go first: an option whose callsign or registration is
    // already in the plan is dropped, and each case uses the same ones.
    gf_clearStaticPlanData();
    makeStands(1);
    parkingPositions[0].options = {option("KLM", "A320", "PH-AAA", "KLM1", c.day, c.halfHour)};
    WEEK.liveValue = c.week;
    const DaySlot a = gf_makeDaySlot(1, 2);
    lf_addLearnedPositions(a, 1, 0);
    ASSERT_EQ(staticPlan.size(), c.found ? 1u : 0u);
    if (c.found) {
      EXPECT_EQ(staticPlan[0].halfHoursAgo, c.offset);
      EXPECT_EQ(realFit, c.offset);
      EXPECT_EQ(staticPlan[0].callsign, "KLM1");
      EXPECT_FALSE(staticPlan[0].fromParkedTraffic);
    } else {
      // When the search runs to its end without a hit, realFit stays at the limit, so a reader
      // can't take it for an offset that was found. softFit is -1 as long as no soft option was
      // used.
      EXPECT_EQ(realFit, MAX_FIT.value());
    }
    EXPECT_EQ(softFit, -1);
  }
}

// Three are wanted and three stands have a fitting option, but choosing S1 takes its neighbour S2
// away within the same pass, so the plan ends one short. S2 is then taken without being chosen:
// taken blocks a stand, chosen says an aircraft was planned on it.
TEST_F(StaticPlan, ChosenStandTakesItsNeighbourOutOfTheSamePlan) {
  makeStands(3);
  makeNeighbours(1, 2);
  for (ParkingPosition& stand : parkingPositions)
    stand.options = {option("KLM", "A320", "PH-" + stand.id, "KLM" + stand.id, 1, 10)};
  lf_addLearnedPositions(hh_now, 3, 0);
  EXPECT_EQ(plannedStands(), (std::vector<std::int32_t>{1, 3}));
  EXPECT_TRUE(parkingPositions[1].taken);
  EXPECT_FALSE(parkingPositions[1].chosen);
  // The option on S2 keeps its sequence. A blocked stand leaves its options alone, whereas an
  // option whose aircraft is in use elsewhere gets sequence 0.
  EXPECT_EQ(parkingPositions[1].options[0].sequence, 1);
}

// The service's aircraft KLM1* parked on S2.
void showServiceAircraft(ActState state) {
  // The registration and the stand differ from those of the option under test, so only the
  // callsign can match, and it has to do so in spite of the * at its end.
  Act act;
  act.identity.callsign = "KLM1*";
  act.identity.registration = "D-XYZ";
  act.fromParkedTraffic = true;
  act.state = state;
  act.standIndex = 2;
  parkedActs.push_back(act);
}

// An option must not bring an aircraft that is already somewhere else. Both its callsigns count,
// KLM1 and the coupled KLM2, and so does its registration. A seen callsign also matches with _
// behind it. An aircraft of the service counts once it is active, not while its creation is still
// requested.
TEST_F(StaticPlan, OptionInUseElsewhereIsDropped) {
  struct Case {
    const char* name;
    void (*arrange)();
    bool dropped;
  };
  const Case cases[] = {
      {"unused", [] {}, false},
      {"callsign seen", [] { seenCallsigns.insert("KLM1"); }, true},
      {"callsign seen with _", [] { seenCallsigns.insert("KLM1_"); }, true},
      {"coupled callsign seen", [] { seenCallsigns.insert("KLM2"); }, true},
      {"other callsign seen", [] { seenCallsigns.insert("KLM3"); }, false},
      {"live at a stand",
       [] {
         liveStandList.push_back({"KLM2", 0, 2, 10});
       },
       true},
      {"planned already",
       [] {
         // Only the registration is shared with the option. The callsign differs on purpose, to
         // show that the registration alone is enough to drop it.
         ParkPlanEntry entry;
         entry.callsign = "DLH9";
         entry.registration = "PH-AAA";
         staticPlan.push_back(entry);
       },
       true},
      {"shown by the service", [] { showServiceAircraft(ActState::active); }, true},
      {"shown by the service, not yet active", [] { showServiceAircraft(ActState::createRequested); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The seen callsigns and the parked aircraft are emptied here as well, since an arrange step
    // of an earlier case would otherwise decide this one.
    gf_clearStaticPlanData();
    seenCallsigns.clear();
    parkedActs.clear();
    makeStands(2);
    StandOption coupled = option("KLM", "A320", "PH-AAA", "KLM1", 1, 10);
    coupled.coupledCallsign = "KLM2";
    parkingPositions[0].options = {coupled};
    c.arrange();
    // The case with an entry planned beforehand starts at 1 instead of 0, so the check below
    // compares the growth of the plan and not its size.
    const std::size_t before = staticPlan.size();
    lf_addLearnedPositions(hh_now, 1, static_cast<std::int64_t>(before));
    // Sequence 0 marks a dropped option, while a usable one keeps the 1 it was made with.
    EXPECT_EQ(parkingPositions[0].options[0].sequence, c.dropped ? 0 : 1);
    EXPECT_EQ(staticPlan.size() - before, c.dropped ? 0u : 1u);
  }
}

// All five options are found at offset 0, two more than wanted. A random pick of three would give
// 1, 2, 3 in one run out of ten by chance, so the eight rounds make it very unlikely that such a
// pick passes.
TEST_F(StaticPlan, FiveFoundAtOnceWithThreeWantedKeepsTheFirstThree) {
  for (int round = 0; round < 8; ++round) {
    gf_clearStaticPlanData();
    makeStands(5);
    for (ParkingPosition& stand : parkingPositions)
      stand.options = {option("KLM", "A320", "PH-" + stand.id, "KLM" + stand.id, 1, 10)};
    lf_addLearnedPositions(hh_now, 3, 0);
    EXPECT_EQ(plannedStands(), (std::vector<std::int32_t>{1, 2, 3}));
  }
}

// Two are wanted and S1 has the single real option, so one place is left for the soft option on
// S2. Either setting, PARK_SOFT or PARK_FAKE, lets it in. The marker in the window and softFit
// then tell that it was used; softFit is 0 because it was found at the current half-hour.
TEST_F(StaticPlan, SoftOptionsOnlyWhenAllowedAndRealOnesFallShort) {
  struct Case {
    bool parkSoft;
    bool parkFake;
    std::vector<std::int32_t> stands;
    bool softMarker;
  };
  const Case cases[] = {
      {false, false, {1}, false},
      {true, false, {1, 2}, true},
      {false, true, {1, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.parkSoft << c.parkFake);
    gf_clearStaticPlanData();
    makeStands(2);
    parkingPositions[0].options = {option("KLM", "A320", "PH-AAA", "KLM1", 1, 10)};
    parkingPositions[1].options = {option("KLM", "A320", "PH-BBB", "KLM2", 1, 10, 1, true)};
    PARK_SOFT.liveValue = c.parkSoft;
    PARK_FAKE.liveValue = c.parkFake;
    lf_addLearnedPositions(hh_now, 2, 0);
    EXPECT_EQ(plannedStands(), c.stands);
    EXPECT_EQ(mainWindowState.softMarker.load(), c.softMarker);
    EXPECT_EQ(softFit, c.softMarker ? 0 : -1);
  }
}

// A coupled option has one callsign for the stay and another for the departure. The first is shown
// while the aircraft is also there in the next half-hour: at 10 with {10, 11} it stays, with {10}
// alone it is about to leave. At 47 the next half-hour is 0 of the following day, which is held by
// a separate option with the same registration.
TEST_F(StaticPlan, CoupledOptionShowsItsFirstCallsignWhileItStaysTheNextHalfHour) {
  struct Case {
    const char* name;
    DaySlot now;
    std::vector<std::int32_t> halfHours;  // of the option on the day of now
    std::int32_t nextDayHalfHour;         // -1: no option on the next day
    bool first;
  };
  const Case cases[] = {
      {"stays", gf_makeDaySlot(2, 10), {10, 11}, -1, true},
      {"leaves", gf_makeDaySlot(2, 10), {10}, -1, false},
      {"stays past midnight", gf_makeDaySlot(2, 47), {47}, 0, true},
      {"gone at midnight", gf_makeDaySlot(2, 47), {47}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gf_clearStaticPlanData();
    makeStands(1);
    const auto day = static_cast<std::int32_t>(gf_daySlotWeekday(c.now));
    StandOption learned = option("KLM", "A320", "PH-AAA", "KLM1", day, c.halfHours[0]);
    // The first half-hour was already set when the option was made; setting it again changes
    // nothing.
    for (std::int32_t h : c.halfHours) learned.halfHours.set(h);
    learned.coupledCallsign = "KLM2";
    parkingPositions[0].options = {learned};
    // This option has the coupled callsign and sequence 2. At half-hour 0 it continues the stay
    // without a gap, while at 1 it leaves half-hour 0 empty, so the aircraft counts as leaving.
    if (c.nextDayHalfHour >= 0)
      parkingPositions[0].options.push_back(option("KLM", "A320", "PH-AAA", "KLM2", day + 1, c.nextDayHalfHour, 2));
    lf_addLearnedPositions(c.now, 1, 0);
    ASSERT_EQ(staticPlan.size(), 1u);
    EXPECT_EQ(staticPlan[0].useFirstCallsign, c.first);
    EXPECT_EQ(staticPlan[0].coupledCallsign, "KLM2");
  }
}

// Learned entries found 0, 3 and 1 half-hours back are placed most recent first.
TEST_F(StaticPlan, CalculationPlacesTheMostRecentSightingFirst) {
  // The stands get sightings at half-hours 10, 7 and 9, so stand order and age order differ and a
  // plan left in stand order would fail.
  makeStands(3);
  const std::int32_t ago[] = {0, 3, 1};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string registration = "PH-" + parkingPositions[i].id;
    parkingPositions[i].options = {option("KLM", "A320", registration, "KLM" + parkingPositions[i].id, 1, 10 - ago[i])};
    installLivery(registration);
  }
  lf_finishStaticParking(false);
  ASSERT_EQ(staticPlan.size(), 3u);
  EXPECT_TRUE(logged("0 parking positions from PT"));
  EXPECT_TRUE(logged("3 positions (100% vs wanted 100%, with Max fit=24 hours)"));
  // The lock stays on while entries wait to be placed. It is released once the last one has gone,
  // as checked at the end.
  EXPECT_TRUE(parkingBusy.load());
  std::vector<std::int32_t> placedAgo;
  // Each call is expected to take one entry off the plan, which is what ends this loop. The newest
  // aircraft is at the back of parkedActs, and its parked-since slot gives back the age of the
  // entry.
  while (!staticPlan.empty()) {
    lf_placeNextStatic();
    ASSERT_FALSE(parkedActs.empty());
    placedAgo.push_back(gf_daySlotDistance(hh_now, parkedActs.back().parkedSince));
  }
  EXPECT_EQ(placedAgo, (std::vector<std::int32_t>{0, 1, 3}));
  EXPECT_FALSE(parkingBusy.load());
}

// Without stands the wanted count is still one, so the pass does search and comes back with
// nothing. It must then release the lock itself, because no placement follows that could do it.
TEST_F(StaticPlan, NothingFoundUnlocksAndLogs) {
  makeStands(0);
  lf_finishStaticParking(false);
  EXPECT_TRUE(staticPlan.empty());
  EXPECT_TRUE(logged("no parking positions found"));
  EXPECT_FALSE(parkingBusy.load());
}

// A record is left out when its hex id, callsign or registration shows the same aircraft live or
// already seen, when it has no callsign, or when no free stand lies at its position. Each case
// changes one thing in a record that can otherwise be placed on S1.
TEST_F(StaticPlan, ParkedTrafficRecordSkippedWhenTheAircraftIsLiveOrSeen) {
  struct Case {
    const char* name;
    void (*arrange)(ParkedTrafficRecord& record);
    bool planned;
  };
  const Case cases[] = {
      {"placeable", [](ParkedTrafficRecord&) {}, true},
      {"hex id seen", [](ParkedTrafficRecord& r) { seenHexIds.insert(r.hexId); }, false},
      {"callsign seen", [](ParkedTrafficRecord& r) { seenCallsigns.insert(r.identity.callsign); }, false},
      {"callsign seen with _", [](ParkedTrafficRecord& r) { seenCallsigns.insert(r.identity.callsign + "_"); }, false},
      {"no callsign", [](ParkedTrafficRecord& r) { r.identity.callsign.clear(); }, false},
      {"live with its hex id",
       [](ParkedTrafficRecord& r) {
         liveActs.emplace_back();
         liveActs.back().hexId = r.hexId;
       },
       false},
      {"live with its callsign",
       [](ParkedTrafficRecord& r) {
         liveActs.emplace_back();
         liveActs.back().identity.callsign = r.identity.callsign;
       },
       false},
      {"live with its callsign and _",
       [](ParkedTrafficRecord& r) {
         liveActs.emplace_back();
         liveActs.back().identity.callsign = r.identity.callsign + "_";
       },
       false},
      {"live with its registration",
       [](ParkedTrafficRecord& r) {
         liveActs.emplace_back();
         liveActs.back().identity.registration = r.identity.registration;
       },
       false},
      {"live without registration",
       [](ParkedTrafficRecord& r) {
         // Here the record and the live aircraft both lack a registration. Two empty values must
         // not count as a match, or one such live aircraft would keep out every record without a
         // registration.
         r.identity.registration.clear();
         liveActs.emplace_back();
         liveActs.back().identity.callsign = "OTHER1";
       },
       true},
      {"far from every stand", [](ParkedTrafficRecord& r) { r.lat += 0.01; }, false},
      {"on the reserved stand", [](ParkedTrafficRecord&) { parkingPositions[0].blocked = true; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gf_clearStaticPlanData();
    seenCallsigns.clear();
    seenHexIds.clear();
    liveActs.clear();
    makeStands(2);
    ParkedTrafficRecord record = parkedRecord(0x484b21, "KLM591", "PH-BXA", 1, 2);
    // The change has to come before the record is handed to the client, otherwise the case would
    // plan the unchanged record.
    c.arrange(record);
    trafficClient.parkedTraffic = {record};
    lf_placeParkTraffic();
    ASSERT_EQ(staticPlan.size(), c.planned ? 1u : 0u);
    if (!c.planned) continue;
    const ParkPlanEntry& entry = staticPlan[0];
    EXPECT_EQ(entry.ptHexId, 0x484b21u);
    EXPECT_EQ(entry.halfHoursAgo, 2);
    EXPECT_EQ(entry.standIndex, 1);
    EXPECT_EQ(entry.airline, "KLM");
    EXPECT_TRUE(entry.fromParkedTraffic);
    EXPECT_TRUE(entry.useFirstCallsign);
    EXPECT_TRUE(parkingPositions[0].chosen);
  }
  // The log is read once after the table: a record without a usable stand is reported, not dropped
  // in silence.
  EXPECT_TRUE(logged("===> could not find a stand for PT's"));
}

// The first pass has aircraft that fit side by side, so the neighbours S1 and S2 are both filled.
// Unlike a learned option, a record may use a stand next to a chosen one if the two aircraft leave
// room for each other.
TEST_F(StaticPlan, ParkedTrafficWithoutAirlineIsPrivateAndNeighboursMustFit) {
  makeStands(3);
  makeNeighbours(1, 2);
  trafficClient.parkedTraffic = {parkedRecord(0x400001, "PHABC", "PH-ABC", 1, 0),
                                 parkedRecord(0x400002, "KLM2", "PH-XYZ", 2, 0),
                                 parkedRecord(0x400003, "KLM3", "PH-QRS", 3, 0)};
  lf_placeParkTraffic();
  ASSERT_EQ(plannedStands(), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(staticPlan[0].airline, "PVT");

  // 111 m apart is too close for two aircraft with 60 m half spans.
  gf_clearStaticPlanData();
  // The same stands and records serve for a second pass, so the marks of the first one are taken
  // off by hand.
  for (ParkingPosition& stand : parkingPositions) stand.chosen = stand.taken = false;
  // Two half spans of 60 m need 120 m, more than the 111 m between S1 and S2. The radius of 70 m
  // keeps each stand large enough for the aircraft by itself, so just the distance between
  // neighbours decides and S2 drops out.
  halfSpans["A320"] = 60.0 * nmPerMetre;
  for (ParkingPosition& stand : parkingPositions) stand.radius = 70.0 * nmPerMetre;
  lf_placeParkTraffic();
  EXPECT_EQ(plannedStands(), (std::vector<std::int32_t>{1, 3}));
}

// The service shows again a static aircraft it showed before, on the same stand.
TEST_F(StaticPlan, ParkedTrafficAgainstTheStaticAircraftOnItsStand) {
  // One static aircraft is on the stand and one record arrives for it. Either the record replaces
  // the aircraft, or the aircraft stays and is planned again with its own data. The plan has one
  // entry in both outcomes, so its ptHexId and age tell which way it went.
  struct Case {
    const char* name;
    DaySlot parkedSince;
    std::int32_t recordAgo;
    ActState state;
    bool replaced;
    bool sameAirframe = false;  // the record has the aircraft's own hex id
    DaySlot keptSince = 0;      // its parked-since afterwards, when kept (0: unchanged)
  };
  // Now is Monday half-hour 10.
  const Case cases[] = {
      // The same airframe seen again stays where it is; only its parked-since moves on.
      {"same airframe seen later", gf_makeDaySlot(1, 5), 2, ActState::active, false, true, gf_makeDaySlot(1, 8)},
      {"same airframe at the same slot", gf_makeDaySlot(1, 8), 2, ActState::active, false, true, gf_makeDaySlot(1, 8)},
      {"same airframe not yet created", gf_makeDaySlot(1, 5), 2, ActState::createRequested, true, true},
      {"seen later", gf_makeDaySlot(1, 5), 2, ActState::active, true},
      {"seen at the same slot", gf_makeDaySlot(1, 8), 2, ActState::active, true},
      {"seen earlier", gf_makeDaySlot(1, 9), 4, ActState::active, false},
      {"parked on Sunday, seen on Monday", gf_makeDaySlot(7, 40), 3, ActState::active, true},
      // 60 half-hours back is Saturday 46, before the Sunday it was parked.
      {"seen two days back", gf_makeDaySlot(7, 40), 60, ActState::active, false},
      {"seen after a stay since Saturday", gf_makeDaySlot(6, 20), 60, ActState::active, true},
      // Monday counts as earlier than Saturday: kept, and planned again 86 half-hours back.
      {"seen on Monday, parked since Saturday", gf_makeDaySlot(6, 20), 2, ActState::active, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gf_clearStaticPlanData();
    pendingRemovals.clear();
    parkedActs.clear();
    makeStands(1);
    Act act;
    act.identity.callsign = "KLM591*";
    act.identity.airline = "KLM";
    act.identity.type = "A320";
    act.identity.registration = "PH-BXA";
    // The aircraft has three ids: hexId is its own, objectId is the one queued for removal, and
    // ptHexId is the one compared with the record to recognise the same airframe.
    act.hexId = 7;
    act.objectId = 907;
    act.ptHexId = 0x484b21;
    act.standIndex = 1;
    act.fromParkedTraffic = true;
    act.parkedSince = c.parkedSince;
    act.state = c.state;
    parkedActs.push_back(act);
    // Callsign and registration are equal in all cases, so the hex id alone makes the record
    // another airframe.
    const std::uint32_t recordHex = c.sameAirframe ? 0x484b21u : 0x484b22u;
    trafficClient.parkedTraffic = {parkedRecord(recordHex, "KLM591", "PH-BXA", 1, c.recordAgo)};
    lf_placeParkTraffic();
    ASSERT_EQ(staticPlan.size(), 1u);
    const ParkPlanEntry& entry = staticPlan[0];
    EXPECT_EQ(entry.callsign, "KLM591");
    EXPECT_TRUE(entry.fromParkedTraffic);
    if (c.replaced) {
      // An aircraft that is not yet created has no object to queue, so the removal queue is
      // checked for active ones only.
      if (c.state == ActState::active) {
        EXPECT_EQ(parkedActs[0].state, ActState::removing);
        EXPECT_EQ(pendingRemovals, (std::deque<std::uint32_t>{907}));
      }
      ASSERT_EQ(parkedRemovals.size(), 1u);
      EXPECT_EQ(parkedRemovals[0].callsign, "KLM591*");
      EXPECT_EQ(entry.ptHexId, recordHex);
      EXPECT_EQ(entry.halfHoursAgo, c.recordAgo);
      EXPECT_TRUE(parkingPositions[0].chosen);
    } else {
      EXPECT_EQ(parkedActs[0].state, ActState::active);
      EXPECT_TRUE(pendingRemovals.empty());
      EXPECT_TRUE(parkedRemovals.empty());
      EXPECT_EQ(entry.ptHexId, 0x484b21u);
      // Example for a kept aircraft: parked since Monday 9 with a record from Monday 6, it keeps 9
      // and is planned 1 half-hour back. The same airframe parked since 5 and seen at 8 moves to 8
      // and is planned 2 back.
      const DaySlot since = c.keptSince != 0 ? c.keptSince : c.parkedSince;
      EXPECT_EQ(parkedActs[0].parkedSince, since);
      // The placement puts it back at the same parked-since.
      EXPECT_EQ(gf_daySlotShift(hh_now, -entry.halfHoursAgo), since) << c.name;
      EXPECT_FALSE(parkingPositions[0].chosen);
    }
  }
}

// The removal goes to the aircraft itself, also when another one on the stand already goes,
// and one whose creation is still queued leaves with its request.
TEST_F(StaticPlan, ReplacedStaticAircraftIsRemovedByItself) {
  // Goes through three stages of a replaced aircraft: shown, creation still queued, and creation
  // already requested. The record stays in trafficClient, so each later call to
  // lf_placeParkTraffic reads it again.
  makeStands(1);
  Act waiting;
  waiting.identity.callsign = "KLM871*";
  waiting.hexId = 6;
  waiting.objectId = 906;
  waiting.standIndex = 1;
  waiting.fromParkedTraffic = true;
  waiting.state = ActState::removing;
  // The copy shares stand and origin with the aircraft that is already leaving. A removal aimed at
  // the stand instead of the aircraft could hit the wrong one of the two.
  Act shown = waiting;
  shown.identity.callsign = "KLM591*";
  shown.hexId = 7;
  shown.objectId = 907;
  shown.state = ActState::active;
  shown.parkedSince = gf_makeDaySlot(1, 1);
  parkedActs = {waiting, shown};
  pendingRemovals = {906};
  trafficClient.parkedTraffic = {parkedRecord(0x484b22, "KLM591", "PH-BXA", 1, 0)};
  lf_placeParkTraffic();
  EXPECT_EQ(pendingRemovals, (std::deque<std::uint32_t>{906, 907}));
  EXPECT_EQ(parkedActs[1].state, ActState::removing);

  // Its request not yet sent: the request and the aircraft go at once.
  gf_clearStaticPlanData();
  parkingPositions[0].chosen = false;
  parkedActs = {shown};
  parkedActs[0].state = ActState::createRequested;
  parkedActs[0].objectId = 0;
  AiCreateRequest request;
  request.callsign = "KLM591*";
  // The request belongs to the aircraft through this id, which equals its hexId 7.
  request.aircraftId = 7;
  staticCreateQueue = {request};
  lf_placeParkTraffic();
  EXPECT_TRUE(parkedActs.empty());
  EXPECT_TRUE(staticCreateQueue.empty());
  EXPECT_EQ(staticPlan.size(), 1u);

  // Its request went out: its object goes as soon as it is created.
  gf_clearStaticPlanData();
  // The queue is empty after the stage before, which here stands for a request that was sent. The
  // aircraft has to stay in the list, since it carries the flag that gets its object removed on
  // arrival.
  parkingPositions[0].chosen = false;
  parkedActs = {shown};
  parkedActs[0].state = ActState::createRequested;
  parkedActs[0].objectId = 0;
  lf_placeParkTraffic();
  ASSERT_EQ(parkedActs.size(), 1u);
  EXPECT_TRUE(parkedActs[0].removeWhenCreated);
}

// Custom percentage 0 makes the wanted count 0, so the normal pass plans nothing even with three
// records. RT_PARKTRAFFIC_ONLY passes over that count and takes all of them, but still leaves the
// learned option on S4 unused.
TEST_F(StaticPlan, ParkTrafficOnlyTakesEveryRecordAndNoLearnedOption) {
  struct Case {
    bool parkTrafficOnly;
    std::vector<std::int32_t> ago;  // of the plan, back = placed first
  };
  const Case cases[] = {{true, {5, 3, 0}}, {false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parkTrafficOnly);
    gf_clearStaticPlanData();
    // Four stands are needed for a wanted count of 0: with three, custom 0 would still want one.
    makeStands(4);
    parkingPositions[3].options = {option("KLM", "A320", "PH-LRN", "KLM9", 1, 10)};
    CUSTOM_PARKING_PERCENTAGE.setClamped(0);
    RT_PARKTRAFFIC_ONLY.liveValue = c.parkTrafficOnly;
    trafficClient.parkedTraffic = {parkedRecord(0x400001, "KLM1", "PH-AAA", 1, 0),
                                   parkedRecord(0x400002, "KLM2", "PH-BBB", 2, 3),
                                   parkedRecord(0x400003, "KLM3", "PH-CCC", 3, 5)};
    lf_finishStaticParking(true);
    std::vector<std::int32_t> ago;
    for (const ParkPlanEntry& entry : staticPlan) ago.push_back(entry.halfHoursAgo);
    EXPECT_EQ(ago, c.ago);
    EXPECT_FALSE(parkingPositions[3].chosen);
  }
  EXPECT_TRUE(logged("3 positions from RT parktraffic only"));
  EXPECT_TRUE(logged("no parking positions found"));
}

// Wanted are 3 of 4. The record takes S3 first, and the learned options fill the remaining two
// places with S1 and S2, leaving S4 empty.
TEST_F(StaticPlan, ParkedTrafficFirstThenLearnedUpToTheWantedCount) {
  makeStands(4);
  parking_percentage.setClamped(75);  // 3 of 4
  for (ParkingPosition& stand : parkingPositions)
    stand.options = {option("KLM", "A320", "PH-L" + stand.id, "KLM" + stand.id, 1, 9)};
  trafficClient.parkedTraffic = {parkedRecord(0x400001, "DLH1", "D-AAAA", 3, 4)};
  lf_finishStaticParking(true);
  EXPECT_TRUE(logged("1 parking position from PT"));
  std::vector<std::int32_t> stands = plannedStands();
  // The plan is ordered by age, with the record at 4 half-hours and the learned ones at 1, so the
  // stands are sorted before comparing.
  std::sort(stands.begin(), stands.end());
  EXPECT_EQ(stands, (std::vector<std::int32_t>{1, 2, 3}));
  // The service's aircraft was seen longest ago, so it is placed last.
  EXPECT_EQ(staticPlan.front().ptHexId, 0x400001u);
}

TEST_F(StaticPlan, ReservedStandAndTheStandUnderTheUserAreBlocked) {
  makeStands(3);
  reservedStand.set("S2");
  // Stand names are looked up through a cache, which is reset so that S2 is searched among the
  // stands just made.
  gf_resetStandNameCache();
  userOnGround = true;
  engineUserState.lat = standPosition(3).lat;
  engineUserState.lon = standPosition(3).lon;
  for (ParkingPosition& stand : parkingPositions)
    stand.options = {option("KLM", "A320", "PH-" + stand.id, "KLM" + stand.id, 1, 10)};
  // This has to run before the options are added: the marks it sets are what keeps S2 and S3 out
  // of the plan.
  lf_blockReservedAndUserStands();
  EXPECT_FALSE(parkingPositions[0].blocked);
  EXPECT_TRUE(parkingPositions[1].blocked);
  EXPECT_TRUE(parkingPositions[2].blocked);
  lf_addLearnedPositions(hh_now, 3, 0);
  EXPECT_EQ(plannedStands(), (std::vector<std::int32_t>{1}));
  // The user's position is global, so it is put back for the tests that follow.
  engineUserState = {};
}

// A day has half-hours 0 to 47, so testing 50 in the bitset throws. The search catches that
// itself, logs slot and offset, and returns with no candidates, so a caller can go on with its
// next offset.
TEST_F(StaticPlan, BrokenHalfHourEndsOnlyThatPass) {
  makeStands(1);
  parkingPositions[0].options = {option("KLM", "A320", "PH-AAA", "KLM1", 1, 10)};
  std::vector<StandCandidate> work;
  std::vector<StandCandidate> chosen;
  lf_searchStands(gf_makeDaySlot(1, 50), false, 0, work, chosen);
  EXPECT_TRUE(work.empty());
  EXPECT_TRUE(logged("exception in lf_searchStands, day: day=1 hh=50, offset 0: invalid bitset position"));
}

// The count says how many to drop, not how many to keep: 3 of 4 leaves 1, and 9 empties the list
// without running past its end. Which ones go is random, so just the size is checked. The planned
// callsign is found as either of the first two arguments, the registration as the third.
TEST_F(StaticPlan, RandomTrimDropsThatManyAndPlannedOptionMatchesAnyField) {
  struct Case {
    std::int64_t count;
    std::size_t left;
  };
  for (const Case& c : {Case{0, 4}, Case{3, 1}, Case{9, 0}}) {
    std::vector<StandCandidate> list(4);
    for (std::size_t i = 0; i < list.size(); ++i) list[i].standIndex = static_cast<std::int32_t>(i + 1);
    lf_trimRandomly(c.count, list);
    EXPECT_EQ(list.size(), c.left);
  }
  ParkPlanEntry entry;
  entry.callsign = "KLM1";
  entry.registration = "PH-AAA";
  staticPlan = {entry};
  EXPECT_NE(lf_findPlannedOption("KLM1", "X", "Y"), staticPlan.end());
  EXPECT_NE(lf_findPlannedOption("X", "KLM1", "Y"), staticPlan.end());
  EXPECT_NE(lf_findPlannedOption("X", "Y", "PH-AAA"), staticPlan.end());
  EXPECT_EQ(lf_findPlannedOption("X", "Y", "Z"), staticPlan.end());
}

}  // namespace

namespace {

// The service reports three aircraft parked on the stands S1..S3 of a small park airport.
class StaticPlanFromService : public ServicePlanFixture {
 protected:
  // The last number of each aircraft grows with the time since it was seen, so 300 ends at the
  // back of the plan and 3000 at the front.
  StaticPlanFromService()
      : ServicePlanFixture({parkedOn("484b21", 1, "KLM591", 300), parkedOn("4851b7", 2, "KLM871", 3000),
                            parkedOn("484161", 3, "KLM1234", 1500)}) {}
};

TEST_F(StaticPlanFromService, PlanHoldsTheServicesAircraftOnTheirStands) {
  gf_calculateStaticParking();
  EXPECT_TRUE(gf_staticParkingPending());
  EXPECT_TRUE(staticPlan.empty()) << "the answer is taken by the main loop's step";
  // The answer arrives on its own time, so the test repeats the step as the main loop would. The
  // deadline turns an answer that never comes into a failed check instead of a test that hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (gf_staticParkingPending() && std::chrono::steady_clock::now() < deadline) {
    gf_staticParkingStep();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(gf_staticParkingPending());
  struct Planned {
    std::uint32_t hexId;
    std::int32_t stand;
    std::string callsign;
    bool operator==(const Planned&) const = default;
  };
  std::vector<Planned> planned;
  for (const ParkPlanEntry& entry : staticPlan) planned.push_back({entry.ptHexId, entry.standIndex, entry.callsign});
  // Placed from the back: the one seen last first.
  const std::vector<Planned> expected = {{0x4851b7, 2, "KLM871"}, {0x484161, 3, "KLM1234"}, {0x484b21, 1, "KLM591"}};
  EXPECT_EQ(planned, expected);
  EXPECT_TRUE(logged("3 parking positions from PT"));
  // The lock is still held because the three entries have yet to be placed.
  EXPECT_TRUE(parkingBusy.load());
}

// Airport and stands disappear between the request and its answer. The late answer must still end
// the pending state and release the lock, but may not plan aircraft for an airport that was left.
TEST_F(StaticPlanFromService, LeavingTheAirportWhileWaitingPlansNothing) {
  gf_calculateStaticParking();
  parkAirport.set(AirportRecord{});
  parkingPositions.clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (gf_staticParkingPending() && std::chrono::steady_clock::now() < deadline) {
    gf_staticParkingStep();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(gf_staticParkingPending());
  EXPECT_TRUE(staticPlan.empty());
  EXPECT_FALSE(parkingBusy.load());
  EXPECT_FALSE(logged("parking positions from PT"));
}

}  // namespace
