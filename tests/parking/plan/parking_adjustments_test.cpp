/*
 * Tests the renewal of the static parked aircraft, mostly by calling its internal steps one at a
 * time. Judging or reconciling an aircraft puts it in stayerList or parkedRemovals and may use up
 * an entry of staticPlan; later steps sort the stayers, switch callsigns, trim to the wanted count
 * and carry out the listed removals. These lists are global, so the cases of a table clear what
 * they use before building their own. Tests that start a real renewal cancel it and wait for its
 * request before they touch the shared data again.
 */
#include "parking/plan/parking_adjustments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "engine/engine_state.h"
#include "engine/engine_test_support.h"
#include "feed/parked_traffic_request.h"
#include "feed/service_client.h"
#include "parking/parking_services.h"
#include "parking/plan/static_plan.h"
#include "refdata/reference_database.h"
#include "shell/parameters.h"
#include "shell/time_slots.h"
#include "shell/window_state.h"

using namespace hvl;
using testing_support::makeLive;
using testing_support::makeParked;

namespace {

// Weekdays run from 1 for Monday to 7 for Sunday, so the day before Monday is 7 and not 0.
constexpr std::uint32_t monday = 1;
constexpr std::uint32_t tuesday = 2;
constexpr std::uint32_t wednesday = 3;
constexpr std::uint32_t saturday = 6;
constexpr std::uint32_t sunday = 7;

// A span of half-hours within one weekday, numbered 0 to 47. A stay over midnight needs two of
// these.
struct Hours {
  std::uint32_t weekday;
  std::int32_t from;  // both ends held
  std::int32_t to;
};

// Builds an option that holds each half-hour of the span: 20 to 30 sets eleven of them. The
// registration is made from the callsign in the same way as in learned and planned, so equal
// callsigns give equal registrations.
StandOption option(const std::string& airline, const std::string& type, const std::string& callsign, Hours hours,
                   const std::string& coupled = "") {
  HalfHourSet set;
  for (std::int32_t h = hours.from; h <= hours.to; ++h) set.set(h);
  return StandOption(airline, type, "D-A" + callsign, callsign, coupled, set, 1,
                     static_cast<std::int32_t>(hours.weekday), true, false);
}

// Stands 1..n, far enough apart (about 0.6 nm) that none overlaps another unless a test says so.
void makeStands(std::int32_t count) {
  parkingPositions.clear();
  for (std::int32_t i = 1; i <= count; ++i) {
    ParkingPosition stand;
    stand.id = "S" + std::to_string(i);
    stand.index = i;
    stand.position = {50.0 + 0.01 * i, 8.0};
    parkingPositions.push_back(std::move(stand));
  }
}

// Dereferences without a check, so the index must belong to a stand made before. Do not keep the
// reference across makeStands, which rebuilds the list.
ParkingPosition& standAt(std::int32_t index) { return *gf_findStandByIndex(index); }

// A learned static aircraft on its stand, showing its first callsign.
Act learned(std::uint32_t parkedId, const std::string& callsign, std::int32_t standIndex, DaySlot parkedSince,
            const std::string& coupled = "") {
  // The star belongs to the shown callsign only. earlierCallsign is kept without it, which is why
  // the lists of stayers and removals hold DLH1* while plan entries and options hold DLH1.
  Act act = makeParked(parkedId, callsign + "*", ActState::active, standIndex);
  act.identity.airline = "DLH";
  act.identity.type = "A320";
  act.identity.earlierCallsign = callsign;
  act.identity.coupledCallsign = coupled;
  act.identity.registration = "D-A" + callsign;
  act.parkedSince = parkedSince;
  // With an unknown stand index the position simply stays as makeParked left it.
  if (const ParkingPosition* stand = gf_findStandByIndex(standIndex)) act.standPosition = stand->position;
  act.halfSpan = 0.005;
  return act;
}

// Starts from a learned aircraft and marks it as the service's. ptHexId is what the renewal
// compares with the ids seen live, not the parked id.
Act fromTraffic(std::uint32_t parkedId, const std::string& callsign, std::int32_t standIndex, std::uint32_t ptHexId) {
  Act act = learned(parkedId, callsign, standIndex, gf_makeDaySlot(monday, 10));
  act.fromParkedTraffic = true;
  act.ptHexId = ptHexId;
  return act;
}

// An entry that matches a learned aircraft of the same callsign by registration too. Cases that
// want just one of the two to match change or clear the registration afterwards.
ParkPlanEntry planned(const std::string& callsign, std::int32_t standIndex, std::int32_t halfHoursAgo,
                      const std::string& airline = "DLH", const std::string& type = "A320") {
  ParkPlanEntry entry;
  entry.callsign = callsign;
  entry.standIndex = standIndex;
  entry.halfHoursAgo = halfHoursAgo;
  entry.airline = airline;
  entry.type = type;
  entry.registration = "D-A" + callsign;
  return entry;
}

// This and the two helpers below keep the list's order, so comparing their results checks the
// order as well as the content.
std::vector<std::string> stayerCallsigns() {
  std::vector<std::string> callsigns;
  for (const StayerEntry& stayer : stayerList) callsigns.push_back(stayer.callsign);
  return callsigns;
}

std::vector<std::string> removalCallsigns() {
  std::vector<std::string> callsigns;
  for (const ParkedRemoval& removal : parkedRemovals) callsigns.push_back(removal.callsign);
  return callsigns;
}

std::vector<std::string> planCallsigns() {
  std::vector<std::string> callsigns;
  for (const ParkPlanEntry& entry : staticPlan) callsigns.push_back(entry.callsign);
  return callsigns;
}

// Holds only for exactly one queued removal, so a removal queued twice fails as well.
bool isQueued(const Act& act) { return std::count(pendingRemovals.begin(), pendingRemovals.end(), act.objectId) == 1; }

bool logHas(const testing_support::LogFixture& log, const std::string& text) {
  const std::vector<std::string> lines = log.lines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class ParkingAdjustments : public testing_support::EngineFixture {
 protected:
  // The renewal's state is global and outlives a test, so it is reset here rather than trusted to
  // be empty. Both settings start switched off.
  ParkingAdjustments() {
    gf_clearStaticPlanData();
    seenCallsigns.clear();
    seenHexIds.clear();
    RT_PARKTRAFFIC_ONLY.liveValue = false;
    INITIAL_LOAD_ONLY.liveValue = false;
    parkAirport.set({"EDDF", "FRA", 50.03, 8.57, 364.0});
    makeStands(4);
  }
  ~ParkingAdjustments() override {
    // The order matters: the renewal is cancelled first, then its request is waited for, and only
    // then are the lists cleared, so that no request is still running while the next test builds
    // its data.
    gf_cancelStaticParking();
    gf_waitParkedTrafficFetch();
    gf_clearStaticPlanData();
    parkAirport.set({});
  }
};

}  // namespace

// A learned aircraft that no plan entry concerns stays while one of its options holds a
// half-hour within the window back from now, over midnight into the previous weekday.
TEST_F(ParkingAdjustments, LearnedAircraftStaysWithinTheWindow) {
  // a is the current half-hour. A softFit of -1 is below any window used here, so realFit alone
  // decides in those cases.
  struct Case {
    const char* name;
    DaySlot a;
    std::int32_t realFit;
    std::int32_t softFit;
    std::vector<Hours> options;
    bool stays;
  };
  // With now at 31, a window of 1 looks at 31 and 30 and finds 30 held, while a window of 0 looks
  // at 31 alone. The Tuesday option at 10 in the midnight cases lies outside the window; it is
  // there because the day before counts only when the stand also has an option for the current
  // weekday, as the case with Monday's option alone shows.
  const std::vector<Case> cases = {
      {"held 20..30, now 31, window 1", gf_makeDaySlot(tuesday, 31), 1, -1, {{tuesday, 20, 30}}, true},
      {"held 20..30, now 31, window 0", gf_makeDaySlot(tuesday, 31), 0, -1, {{tuesday, 20, 30}}, false},
      {"the soft window counts when larger", gf_makeDaySlot(tuesday, 31), 0, 1, {{tuesday, 20, 30}}, true},
      {"held 20..30 on another weekday", gf_makeDaySlot(tuesday, 25), 3, -1, {{wednesday, 20, 30}}, false},
      {"now 0, window 3: 44 of the day before",
       gf_makeDaySlot(tuesday, 0),
       3,
       -1,
       {{tuesday, 10, 10}, {monday, 44, 44}},
       true},
      {"now 0, window 3: 43 of the day before is too far",
       gf_makeDaySlot(tuesday, 0),
       3,
       -1,
       {{tuesday, 10, 10}, {monday, 43, 43}},
       false},
      {"now 0 of Monday reaches back into Sunday",
       gf_makeDaySlot(monday, 0),
       3,
       -1,
       {{monday, 5, 5}, {sunday, 47, 47}},
       true},
      {"only the previous weekday's option: goes", gf_makeDaySlot(tuesday, 0), 3, -1, {{monday, 46, 46}}, false},
      {"no option at all", gf_makeDaySlot(tuesday, 31), 5, -1, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gf_clearStaticPlanData();
    realFit = c.realFit;
    softFit = c.softFit;
    standAt(1).options.clear();
    for (const Hours& hours : c.options) standAt(1).options.push_back(option("DLH", "A320", "DLH1", hours));
    std::int32_t sequence = 0;
    // A sequence of 0 marks an option as dropped, so the options are numbered from 1 to make them
    // count.
    for (StandOption& o : standAt(1).options) o.sequence = ++sequence;
    // With an empty plan there is no sighting to compare with, so one arrival slot serves all
    // cases.
    Act act = learned(1, "DLH1", 1, gf_makeDaySlot(tuesday, 0));

    lf_judgeParkedStay(act, c.a);

    // Judging only lists the aircraft. Its state changes later, when lf_removeListedParked works
    // through parkedRemovals.
    EXPECT_EQ(act.state, ActState::active);
    if (c.stays) {
      EXPECT_EQ(stayerCallsigns(), std::vector<std::string>{"DLH1*"});
      EXPECT_TRUE(parkedRemovals.empty());
    } else {
      EXPECT_TRUE(stayerList.empty());
      EXPECT_EQ(removalCallsigns(), std::vector<std::string>{"DLH1*"});
    }
  }
}

// An option of another kind of aircraft, or one a search dropped, keeps nobody on the stand.
TEST_F(ParkingAdjustments, OnlyKeptOptionsOfTheSameKindCount) {
  struct Case {
    const char* name;
    std::string airline;
    std::string type;
    std::int32_t sequence;
    bool stays;
  };
  // With now at 13 and a window of 2 the half-hours 11 and 12 are held in each case, so the time
  // fits and only the changed field decides.
  const std::vector<Case> cases = {
      {"same airline and type", "DLH", "A320", 1, true},
      {"other airline", "KLM", "A320", 1, false},
      {"other type", "DLH", "A321", 1, false},
      {"dropped by a search", "DLH", "A320", 0, false},
  };
  realFit = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gf_clearStaticPlanData();
    realFit = 2;
    StandOption o = option(c.airline, c.type, "DLH1", {tuesday, 10, 12});
    o.sequence = c.sequence;
    standAt(1).options = {o};
    Act act = learned(1, "DLH1", 1, gf_makeDaySlot(tuesday, 5));
    lf_judgeParkedStay(act, gf_makeDaySlot(tuesday, 13));
    // The aircraft must land in exactly one of the two lists; in neither it would be forgotten by
    // the later steps.
    EXPECT_EQ(stayerList.size(), c.stays ? 1u : 0u);
    EXPECT_EQ(parkedRemovals.size(), c.stays ? 0u : 1u);
  }
}

// A plan entry on the aircraft's stand, or on an overlapping neighbour, decides by time: a more
// recent sighting takes the stand; otherwise the aircraft stays and the entry is spent.
TEST_F(ParkingAdjustments, PlanEntryOnOrBesideTheStandDecidesByTime) {
  // entryLeft tells whether the entry is still planned afterwards. It goes with stays: an aircraft
  // that keeps its stand uses the entry up, one that goes leaves it to be placed.
  struct Case {
    const char* name;
    ParkPlanEntry entry;
    DaySlot parkedSince;
    DaySlot a;
    bool nextToEachOther;
    bool stays;
    bool entryLeft;
  };
  const DaySlot a = gf_makeDaySlot(tuesday, 20);
  // With now at 20 and the aircraft there since 10, a sighting 5 half-hours ago is at 15 and takes
  // the stand, while one 15 half-hours ago is at 5 and is dropped. The aircraft's own entry is not
  // weighed against another: it confirms the stay.
  const std::vector<Case> cases = {
      {"this aircraft's entry", planned("DLH1", 1, 0), gf_makeDaySlot(tuesday, 10), a, false, true, false},
      {"its entry under the second callsign",
       [] {
         ParkPlanEntry e = planned("DLH9", 1, 0);
         e.coupledCallsign = "DLH1";
         return e;
       }(),
       gf_makeDaySlot(tuesday, 10), a, false, true, false},
      {"same callsign, other type is another aircraft", planned("DLH1", 1, 2, "DLH", "B738"),
       gf_makeDaySlot(tuesday, 10), a, false, false, true},
      {"a later sighting of another", planned("KLM7", 1, 5), gf_makeDaySlot(tuesday, 10), a, false, false, true},
      {"an earlier sighting of another", planned("KLM7", 1, 15), gf_makeDaySlot(tuesday, 10), a, false, true, false},
      {"a later sighting beside it", planned("KLM7", 2, 5), gf_makeDaySlot(tuesday, 10), a, true, false, true},
      {"an earlier sighting beside it", planned("KLM7", 2, 15), gf_makeDaySlot(tuesday, 10), a, true, true, false},
      // Sixty half-hours back from Wednesday 4 is Monday 40, before the aircraft came.
      {"a sighting more than a day ago", planned("KLM7", 1, 60), gf_makeDaySlot(monday, 45),
       gf_makeDaySlot(wednesday, 4), false, true, false},
      {"a sighting more than a day ago, later than its arrival", planned("KLM7", 1, 60), gf_makeDaySlot(monday, 30),
       gf_makeDaySlot(wednesday, 4), false, false, true},
  };
  // Half the span of the planned type, in nautical miles. The stands moved together below are
  // about 0.012 apart, less than this alone, so they overlap; at the usual 0.6 they do not.
  halfSpans["A320"] = 0.02;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gf_clearStaticPlanData();
    // Made anew for each case, since a case with adjacent stands moves S2 and links it with S1.
    makeStands(3);
    if (c.nextToEachOther) {
      standAt(1).neighbours = {2};
      standAt(2).neighbours = {1};
      standAt(2).position = {standAt(1).position.lat + 0.0002, 8.0};
    }
    // The second entry is on a stand that has nothing to do with the aircraft. It must survive
    // each case, which shows that only the entry concerned is spent.
    staticPlan = {c.entry, planned("AFR3", 3, 1)};
    Act act = learned(1, "DLH1", 1, c.parkedSince);

    lf_judgeParkedStay(act, c.a);

    EXPECT_EQ(stayerList.size(), c.stays ? 1u : 0u);
    EXPECT_EQ(parkedRemovals.size(), c.stays ? 0u : 1u);
    EXPECT_EQ(staticPlan.size(), c.entryLeft ? 2u : 1u);
    EXPECT_EQ(staticPlan.back().callsign, "AFR3");
  }
}

// A neighbour's entry that does not reach the aircraft's stand leaves the decision to the
// options; so does an aircraft seen live under either callsign go at once.
TEST_F(ParkingAdjustments, FarNeighbourAndLiveCallsigns) {
  halfSpans["A320"] = 0.02;
  // The stands are linked as neighbours but left 0.6 nm apart, so the link alone must not be
  // enough for a conflict.
  standAt(1).neighbours = {2};
  // The option holds half-hour 20 itself, the current one, so the stay does not depend on the
  // width of the window.
  standAt(1).options = {option("DLH", "A320", "DLH1", {tuesday, 18, 20})};
  staticPlan = {planned("KLM7", 2, 0)};
  Act act = learned(1, "DLH1", 1, gf_makeDaySlot(tuesday, 10), "DLH2");
  // The end of the plan is the answer for no conflicting entry, so callers must compare with it
  // before using the result.
  EXPECT_EQ(lf_checkAdjacentPlanned(act, 2), staticPlan.end());
  lf_judgeParkedStay(act, gf_makeDaySlot(tuesday, 20));
  EXPECT_EQ(stayerCallsigns(), std::vector<std::string>{"DLH1*"});
  EXPECT_EQ(staticPlan.size(), 1u);

  for (const std::string seen : {"DLH1", "DLH2"}) {
    SCOPED_TRACE(seen);
    gf_clearStaticPlanData();
    // Either callsign alone is enough: DLH1 is the one shown now, DLH2 the one for departure.
    seenCallsigns = {seen};
    lf_judgeParkedStay(act, gf_makeDaySlot(tuesday, 20));
    EXPECT_TRUE(stayerList.empty());
    EXPECT_EQ(removalCallsigns(), std::vector<std::string>{"DLH1*"});
  }
}

// The service's parked aircraft against the fresh plan.
TEST_F(ParkingAdjustments, ParkedTrafficAircraftAgainstThePlan) {
  // planLeft counts the entries after the step. A confirmed aircraft uses up its own entry; one
  // that goes leaves the plan as it was.
  struct Case {
    const char* name;
    std::vector<ParkPlanEntry> plan;
    bool seenLive;
    bool stays;
    std::size_t planLeft;
  };
  const auto onStand = [](std::string callsign, std::int32_t standIndex) { return planned(callsign, standIndex, 1); };
  // The callsign differs on purpose, so the registration is the only thing that can tie this entry
  // to the aircraft.
  const auto byRegistration = [] {
    ParkPlanEntry e = planned("XXX9", 2, 1);
    e.registration = "D-ADLH1";
    return e;
  };
  // Two empty registrations must not count as equal. AFR3 comes first in the plan, so such a match
  // would pick the entry on stand 3 and send away an aircraft that is planned on stand 2.
  const auto unregistered = [](std::string callsign, std::int32_t standIndex) {
    ParkPlanEntry e = planned(callsign, standIndex, 1);
    e.registration.clear();
    return e;
  };
  // The aircraft is on stand 2. Planned on stand 3 it goes and the entry stays, so it can be
  // placed again there. When its hex id is seen live it goes even though the plan has it on its
  // own stand.
  const std::vector<Case> cases = {
      {"planned again on its stand", {onStand("AFR3", 3), onStand("DLH1", 2)}, false, true, 1},
      {"no registration, planned on its stand after another without one",
       {unregistered("AFR3", 3), unregistered("DLH1", 2)},
       false,
       true,
       1},
      {"planned on its stand by registration", {byRegistration()}, false, true, 0},
      {"planned on another stand", {onStand("DLH1", 3)}, false, false, 1},
      {"not planned", {onStand("AFR3", 3)}, false, false, 1},
      {"its hex id is seen live", {onStand("DLH1", 2)}, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gf_clearStaticPlanData();
    // The queue is emptied separately, because each case builds the aircraft with the same parked
    // id and an old removal would be counted as its own.
    pendingRemovals.clear();
    seenHexIds.clear();
    if (c.seenLive) seenHexIds = {0x3C6501u};
    staticPlan = c.plan;
    Act act = fromTraffic(7, "DLH1", 2, 0x3C6501u);
    // The registration is cleared on the aircraft as well, so that both sides of the comparison
    // are empty.
    if (c.plan.front().registration.empty()) act.identity.registration.clear();

    lf_reconcileParkedWithPlan(act, gf_makeDaySlot(tuesday, 20), false);

    EXPECT_EQ(staticPlan.size(), c.planLeft);
    if (c.stays) {
      EXPECT_EQ(act.state, ActState::active);
      EXPECT_EQ(stayerCallsigns(), std::vector<std::string>{"DLH1*"});
      EXPECT_TRUE(pendingRemovals.empty());
    } else {
      // Set to removing and its removal queued, both at once.
      EXPECT_EQ(act.state, ActState::removing);
      EXPECT_TRUE(isQueued(act));
      EXPECT_EQ(removalCallsigns(), std::vector<std::string>{"DLH1*"});
      EXPECT_TRUE(stayerList.empty());
    }
  }
}

// A learned aircraft whose stand or callsign the parked traffic plans: a more recent sighting
// of another aircraft takes the stand.
TEST_F(ParkingAdjustments, LearnedAircraftAgainstParkedTrafficPlan) {
  // removed and entryLeft vary independently here: an entry can be dropped, stay planned for the
  // stand that is freed, or be left for later although the aircraft stays.
  struct Case {
    const char* name;
    ParkPlanEntry entry;
    DaySlot parkedSince;
    DaySlot a;
    bool parkTrafficOnlyChanged;
    bool removed;
    bool entryLeft;
  };
  const DaySlot a = gf_makeDaySlot(tuesday, 20);
  // The sightings are at 18 and at 5 against an arrival at 10, so only the first takes the stand.
  // The aircraft's own entry is found by its callsign although it names stand 3, and is dropped.
  // When the setting has changed, an entry on the same stand causes neither a removal nor a drop
  // in this step.
  const std::vector<Case> cases = {
      {"a later sighting of another", planned("KLM7", 1, 2), gf_makeDaySlot(tuesday, 10), a, false, true, true},
      {"an earlier sighting of another", planned("KLM7", 1, 15), gf_makeDaySlot(tuesday, 10), a, false, false, false},
      {"itself, seen later", planned("DLH1", 3, 2), gf_makeDaySlot(tuesday, 10), a, false, false, false},
      {"another on its stand, setting changed", planned("KLM7", 1, 2), gf_makeDaySlot(tuesday, 10), a, true, false,
       true},
      // Wednesday 4 minus 60 half-hours is Monday 40: not later than Monday 45.
      {"a sighting more than a day ago", planned("KLM7", 1, 60), gf_makeDaySlot(monday, 45),
       gf_makeDaySlot(wednesday, 4), false, false, false},
      {"no entry concerns it", planned("KLM7", 2, 2), gf_makeDaySlot(tuesday, 10), a, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gf_clearStaticPlanData();
    pendingRemovals.clear();
    staticPlan = {c.entry};
    Act act = learned(1, "DLH1", 1, c.parkedSince);

    lf_reconcileParkedWithPlan(act, c.a, c.parkTrafficOnlyChanged);

    EXPECT_EQ(act.state, c.removed ? ActState::removing : ActState::active);
    EXPECT_EQ(isQueued(act), c.removed);
    EXPECT_EQ(parkedRemovals.size(), c.removed ? 1u : 0u);
    EXPECT_EQ(staticPlan.size(), c.entryLeft ? 1u : 0u);
    // The learned ones are judged later in the renewal, not made stayers here.
    EXPECT_TRUE(stayerList.empty());
  }
}

// The departure callsign is shown from the half-hour in which the stand time under the first
// callsign ends.
TEST_F(ParkingAdjustments, StayerSwitchesToItsSecondCallsign) {
  struct Case {
    const char* name;
    DaySlot a;
    std::vector<StandOption> options;
    std::string coupled;
    bool switches;
  };
  // The next half-hour decides, not the current one. At 15 the option up to 20 still holds 16, so
  // nothing changes; at 20 it does not hold 21, so the callsign switches. After Sunday 47 comes
  // Monday 0, which must be looked up among the options of weekday 1.
  const std::vector<Case> cases = {
      {"its option holds the next half-hour",
       gf_makeDaySlot(tuesday, 15),
       {option("DLH", "A320", "ABC1", {tuesday, 10, 20}, "ABC2")},
       "ABC2",
       false},
      {"its option ends with this half-hour",
       gf_makeDaySlot(tuesday, 20),
       {option("DLH", "A320", "ABC1", {tuesday, 10, 20}, "ABC2")},
       "ABC2",
       true},
      {"at 47 with an option of the next weekday from 0",
       gf_makeDaySlot(sunday, 47),
       {option("DLH", "A320", "ABC1", {sunday, 40, 47}, "ABC2"), option("DLH", "A320", "ABC1", {monday, 0, 3}, "ABC2")},
       "ABC2",
       false},
      {"at 47 without one",
       gf_makeDaySlot(sunday, 47),
       {option("DLH", "A320", "ABC1", {sunday, 40, 47}, "ABC2"), option("DLH", "A320", "ABC1", {monday, 1, 3}, "ABC2")},
       "ABC2",
       true},
      {"an option of another airline decides nothing",
       gf_makeDaySlot(tuesday, 20),
       {option("KLM", "A320", "ABC1", {tuesday, 10, 20}, "ABC2")},
       "ABC2",
       false},
      {"no second callsign",
       gf_makeDaySlot(tuesday, 20),
       {option("DLH", "A320", "ABC1", {tuesday, 10, 20})},
       "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gf_clearStaticPlanData();
    standAt(2).options = c.options;
    std::int32_t sequence = 0;
    // Numbered from 1 so that none of them passes for a dropped option.
    for (StandOption& o : standAt(2).options) o.sequence = ++sequence;
    const Act act = learned(1, "ABC1", 2, gf_makeDaySlot(tuesday, 10), c.coupled);
    // The stayer is entered directly, without judging the aircraft first, so the case depends on
    // the matching alone. The last value is switchCallsign, which starts false.
    stayerList.push_back(
        {act.identity.callsign, "ABC1", c.coupled, "D-AABC1", "DLH", "A320", act.parkedSince, 2, false});

    lf_matchStayerOptions(c.a);

    // Matching only sets the flag. The stayer remains in the list until lf_replanSwitchingStayers
    // takes it out.
    ASSERT_EQ(stayerList.size(), 1u);
    EXPECT_EQ(stayerList[0].switchCallsign, c.switches);
  }
}

// ABC1 / ABC2: the stayer whose time under ABC1 is over goes and is planned again showing
// ABC2*, on the same stand and with the same parked-since slot, even after a weekend.
TEST_F(ParkingAdjustments, SwitchingStayerIsPlannedAgainUnderItsSecondCallsign) {
  struct Case {
    const char* name;
    DaySlot parkedSince;
    DaySlot a;
  };
  const std::vector<Case> cases = {
      {"the same day", gf_makeDaySlot(tuesday, 10), gf_makeDaySlot(tuesday, 20)},
      {"since Saturday", gf_makeDaySlot(saturday, 30), gf_makeDaySlot(monday, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gf_clearStaticPlanData();
    parkedActs.clear();
    pendingRemovals.clear();
    realFit = 1;
    const auto weekday = gf_daySlotWeekday(c.a);
    // The option holds the current half-hour 20 but not 21. The first lets the aircraft stay, the
    // second ends its time under ABC1, and both are needed to reach the switch.
    standAt(2).options = {option("DLH", "A320", "ABC1", {weekday, 0, 20}, "ABC2")};
    parkedActs.push_back(learned(1, "ABC1", 2, c.parkedSince, "ABC2"));

    // The steps run in the order they depend on each other: judging makes the stayer, matching
    // marks it, and replanning turns marked stayers into a removal and a plan entry. Replanning
    // before matching would find no mark and leave the aircraft as it is.
    lf_judgeParkedStay(parkedActs[0], c.a);
    lf_sortStayersByWeekTime(c.a);
    lf_matchStayerOptions(c.a);
    lf_replanSwitchingStayers(c.a);

    EXPECT_TRUE(stayerList.empty());
    ASSERT_EQ(staticPlan.size(), 1u);
    const ParkPlanEntry& entry = staticPlan[0];
    EXPECT_EQ(entry.callsign, "ABC1");
    EXPECT_EQ(entry.coupledCallsign, "ABC2");
    EXPECT_FALSE(entry.useFirstCallsign);  // shows ABC2*
    EXPECT_FALSE(entry.fromParkedTraffic);
    EXPECT_EQ(entry.ptHexId, 0u);
    EXPECT_EQ(entry.standIndex, 2);
    EXPECT_EQ(entry.registration, "D-AABC1");
    // From Saturday 30 to Monday 20 is 18 + 48 + 20 = 86 half-hours, so the age must be able to
    // exceed a day for the original arrival to be kept.
    EXPECT_EQ(gf_daySlotShift(c.a, -entry.halfHoursAgo), c.parkedSince);
    // The removal names the callsign shown now, because the aircraft on the stand is looked up by
    // it.
    EXPECT_EQ(removalCallsigns(), std::vector<std::string>{"ABC1*"});

    // Until this call the aircraft is only listed. Now it is set to removing and its removal is
    // queued.
    lf_removeListedParked();
    EXPECT_EQ(parkedActs[0].state, ActState::removing);
    EXPECT_TRUE(isQueued(parkedActs[0]));
  }
}

// Latest first by the half-hours elapsed until now, a consistent order across the week.
TEST_F(ParkingAdjustments, StayersSortedLatestFirst) {
  const DaySlot a = gf_makeDaySlot(tuesday, 10);
  // Counted back from Tuesday 10 these are 86, 5, 107 and 28 half-hours ago. Comparing the weekday
  // numbers alone would wrongly put Saturday and Sunday, 6 and 7, ahead of Tuesday.
  const std::vector<std::pair<std::string, DaySlot>> parked = {
      {"SUN*", gf_makeDaySlot(sunday, 20)},
      {"TUE*", gf_makeDaySlot(tuesday, 5)},
      {"SAT*", gf_makeDaySlot(saturday, 47)},
      {"MON*", gf_makeDaySlot(monday, 30)},
  };
  for (const auto& [callsign, since] : parked)
    stayerList.push_back({callsign, "", "", "", "DLH", "A320", since, 1, false});
  lf_sortStayersByWeekTime(a);
  EXPECT_EQ(stayerCallsigns(), (std::vector<std::string>{"TUE*", "MON*", "SUN*", "SAT*"}));
}

// Live, planned and staying aircraft together are held to the wanted count: oldest sightings
// first, then the stayers parked longest, then the live aircraft parked longest.
TEST_F(ParkingAdjustments, ExcessIsTrimmedInOrder) {
  // stayersRemoved and liveRemoved are in the order expected from the lists, so the cases fix the
  // order among the stayers too.
  struct Case {
    const char* name;
    std::int32_t live;
    std::int32_t stayers;
    std::int32_t plan;
    std::int64_t wanted;
    bool initialLoadOnly;
    std::vector<std::string> planLeft;
    std::vector<std::string> stayersRemoved;
    std::vector<std::string> liveRemoved;
  };
  // 4 + 4 + 5 is 3 over 10, which takes P4, P3 and P2. 10 + 2 + 3 is 5 over, which takes all three
  // planned and both stayers. 10 + 2 at 9 is 3 over, so one live aircraft goes after the stayers;
  // with the initial load setting on, the live ones are left alone and the count stays above the
  // wanted one.
  const std::vector<Case> cases = {
      {"4 + 4 + 5 at 10", 4, 4, 5, 10, false, {"P0", "P1"}, {}, {}},
      {"10 + 2 + 3 at 10", 10, 2, 3, 10, false, {}, {"T1*", "T0*"}, {}},
      {"10 + 2 + 0 at 9", 10, 2, 0, 9, false, {}, {"T1*", "T0*"}, {"L9"}},
      {"10 + 2 + 0 at 9, initial load only", 10, 2, 0, 9, true, {}, {"T1*", "T0*"}, {}},
      {"within the count", 2, 2, 2, 10, false, {"P0", "P1"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gf_clearStaticPlanData();
    liveActs.clear();
    pendingRemovals.clear();
    INITIAL_LOAD_ONLY.liveValue = c.initialLoadOnly;
    // One stand for each aircraft, so that no shared stand plays a part in what is trimmed.
    makeStands(c.live + c.stayers + c.plan);
    std::int32_t standIndex = 0;
    for (std::int32_t i = 0; i < c.live; ++i) {
      LiveAct live = makeLive(0x400000u + static_cast<std::uint32_t>(i), "L" + std::to_string(i), ActState::active);
      live.standIndex = ++standIndex;
      live.phase = FlightPhase::atStand;
      liveActs.push_back(live);
      // The last value grows with i, so L9 has been parked longest and is the first live aircraft
      // to go.
      liveStandList.push_back({live.identity.callsign, 0, live.standIndex, 10 * i});
    }
    // T1 came one half-hour before T0, so the list is latest first, as after
    // lf_sortStayersByWeekTime, and the stayer parked longest is at the end.
    for (std::int32_t i = 0; i < c.stayers; ++i)
      stayerList.push_back({"T" + std::to_string(i) + "*", "", "", "", "DLH", "A320", gf_makeDaySlot(tuesday, 10 - i),
                            ++standIndex, false});
    // As the renewal sorts it before the trim: the most recent sighting first.
    for (std::int32_t i = 0; i < c.plan; ++i) staticPlan.push_back(planned("P" + std::to_string(i), ++standIndex, i));

    lf_trimToWanted(c.wanted);

    EXPECT_EQ(planCallsigns(), c.planLeft);
    EXPECT_EQ(removalCallsigns(), c.stayersRemoved);
    std::vector<std::string> liveRemoved;
    for (const LiveAct& live : liveActs)
      if (live.state == ActState::removing) liveRemoved.push_back(live.identity.callsign);
    EXPECT_EQ(liveRemoved, c.liveRemoved);
    // Only the live aircraft are queued at once. Trimmed stayers are just listed in
    // parkedRemovals, so they must not show up here.
    EXPECT_EQ(pendingRemovals.size(), c.liveRemoved.size());
  }
}

// Two records on one stand: the one listed goes, never the other, whichever comes first.
TEST_F(ParkingAdjustments, ListedRemovalsFindTheirAircraftByIdentity) {
  // removingAfter lists the aircraft in the order of parkedActs, which is why the first two cases
  // differ in order only.
  struct Case {
    const char* name;
    bool goingFirst;
    std::string listed;
    std::vector<std::string> removingAfter;
  };
  const std::vector<Case> cases = {
      {"the going one first in the list", true, "KLM2*", {"DLH1*", "KLM2*"}},
      {"the going one last in the list", false, "KLM2*", {"KLM2*", "DLH1*"}},
      {"the listed one is going already", true, "DLH1*", {"DLH1*"}},
      {"a callsign that stands elsewhere", true, "AFR3*", {"DLH1*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gf_clearStaticPlanData();
    parkedActs.clear();
    pendingRemovals.clear();
    Act going = learned(1, "DLH1", 3, gf_makeDaySlot(tuesday, 1));
    going.state = ActState::removing;
    Act staying = learned(2, "KLM2", 3, gf_makeDaySlot(tuesday, 2));
    Act elsewhere = learned(3, "AFR3", 4, gf_makeDaySlot(tuesday, 2));
    // The aircraft already going has its removal queued beforehand, as it would in a running
    // program. Listing it again must therefore not add a second one.
    pendingRemovals.push_back(going.objectId);
    if (c.goingFirst) {
      parkedActs = {going, staying, elsewhere};
    } else {
      parkedActs = {staying, going, elsewhere};
    }
    // A removal is matched by callsign and stand together. AFR3* listed for stand 3 finds nothing,
    // since that aircraft is on stand 4, and neither aircraft on stand 3 may be taken in its
    // place.
    parkedRemovals.push_back({c.listed, 3});

    lf_removeListedParked();

    // The list is emptied even when an item found no aircraft, so nothing is carried over to the
    // next renewal.
    EXPECT_TRUE(parkedRemovals.empty());
    std::vector<std::string> removing;
    for (const Act& act : parkedActs)
      if (act.state == ActState::removing) removing.push_back(act.identity.callsign);
    EXPECT_EQ(removing, c.removingAfter);
    // Every removing record has its removal queued exactly once.
    for (const Act& act : parkedActs) {
      if (act.state == ActState::removing) {
        EXPECT_TRUE(isQueued(act)) << act.identity.callsign;
      }
    }
    // The total catches ids that belong to none of the aircraft that are going.
    EXPECT_EQ(pendingRemovals.size(), c.removingAfter.size());
  }
}

// RT_PARKTRAFFIC_ONLY switched on: every learned static aircraft goes at the first renewal whose
// parked traffic came, with the numbers in the notice; without the answer nothing goes.
TEST_F(ParkingAdjustments, ParkTrafficOnlySwitchedOnRemovesTheLearned) {
  for (const bool fetched : {true, false}) {
    SCOPED_TRACE(fetched ? "answer came" : "request failed");
    gf_clearStaticPlanData();
    parkedActs = {learned(1, "DLH1", 1, gf_makeDaySlot(tuesday, 1)), learned(2, "DLH2", 2, gf_makeDaySlot(tuesday, 2))};
    Act notYetActive = learned(3, "DLH3", 3, gf_makeDaySlot(tuesday, 2));
    // An aircraft whose creation is still under way is not yet active. It must be left alone in
    // both runs and is not counted in the notice.
    notYetActive.state = ActState::createRequested;
    parkedActs.push_back(notYetActive);
    pendingRemovals.clear();
    RT_PARKTRAFFIC_ONLY.liveValue = true;
    hh_now = gf_makeDaySlot(tuesday, 20);

    // Runs the first half, which notes that the setting changed. The second half is called by hand
    // below, so that the outcome of the request can be chosen.
    gf_parkingAdjustments(true);
    gf_cancelStaticParking();
    // The abandoned request owns the parked list until it has ended.
    gf_waitParkedTrafficFetch();
    // Whatever the request may have brought is dropped, which makes the answer empty and gives the
    // 0 to be added in the notice.
    trafficClient.parkedTraffic.clear();
    lf_finishParkingAdjustments(fetched);

    if (fetched) {
      EXPECT_EQ(parkedActs[0].state, ActState::removing);
      EXPECT_EQ(parkedActs[1].state, ActState::removing);
      EXPECT_TRUE(isQueued(parkedActs[0]));
      EXPECT_TRUE(isQueued(parkedActs[1]));
      EXPECT_TRUE(logHas(log, "ParkTraffic changes: 2 to be removed, 0 to be added"));
      EXPECT_TRUE(parkedRemovals.empty());
    } else {
      EXPECT_EQ(parkedActs[0].state, ActState::active);
      EXPECT_EQ(parkedActs[1].state, ActState::active);
      // Without an answer there would be nothing to put in the place of the learned aircraft, so
      // none of them is queued.
      EXPECT_TRUE(pendingRemovals.empty());
    }
    EXPECT_EQ(parkedActs[2].state, ActState::createRequested);
  }
}

// The first half renews the stands: flags cleared, dropped options back; the second half does
// nothing once the park airport has been left.
TEST_F(ParkingAdjustments, RenewalStartsFreshAndStopsWhenTheAirportWasLeft) {
  // Each flag and list is filled with leftovers first, so a reset that is skipped shows up.
  for (ParkingPosition& stand : parkingPositions) {
    stand.chosen = stand.blocked = stand.taken = true;
    stand.options = {option("DLH", "A320", "DLH1", {tuesday, 1, 2}), option("DLH", "A320", "DLH2", {tuesday, 3, 4})};
    // One dropped option and one with a gap in the numbering: both must come out numbered by
    // position, 1 and 2.
    stand.options[0].sequence = 0;
    stand.options[1].sequence = 7;
  }
  staticPlan = {planned("OLD1", 1, 0)};
  parkedRemovals = {{"OLD2*", 1}};
  parkedActs = {learned(1, "DLH1", 1, gf_makeDaySlot(tuesday, 1))};
  hh_now = gf_makeDaySlot(tuesday, 20);

  gf_parkingAdjustments(false);
  // The first half has done its work by now. Cancelling keeps the second half from running on its
  // own, and the wait ends the request before the stands are looked at and changed.
  gf_cancelStaticParking();
  gf_waitParkedTrafficFetch();

  EXPECT_TRUE(staticPlan.empty());
  EXPECT_TRUE(parkedRemovals.empty());
  for (const ParkingPosition& stand : parkingPositions) {
    EXPECT_FALSE(stand.chosen || stand.blocked || stand.taken) << stand.id;
    EXPECT_EQ(stand.options[0].sequence, 1);
    EXPECT_EQ(stand.options[1].sequence, 2);
  }

  for (const bool leftByClearing : {true, false}) {
    SCOPED_TRACE(leftByClearing ? "stands gone" : "another airport");
    if (leftByClearing) {
      parkingPositions.clear();
    } else {
      parkAirport.set({"EDDM", "MUC", 48.35, 11.78, 1487.0});
    }
    // The answer is given as received, so only the change of stands or airport can be what stops
    // the second half.
    lf_finishParkingAdjustments(true);
    EXPECT_EQ(parkedActs[0].state, ActState::active);
    EXPECT_TRUE(pendingRemovals.empty());
    EXPECT_FALSE(logHas(log, "from PT"));
    EXPECT_FALSE(logHas(log, "Parking adjustments:"));
    // The stands are put back before the next round, so that there the airport is the only thing
    // that differs.
    makeStands(4);
  }
}

// The window's average parked time counts a stay from Sunday into Monday as one day later, and
// adds nothing for a slot later in the week or never set.
TEST_F(ParkingAdjustments, ParkedStatsAcrossTheWeekEnd) {
  // average is in hours: the sum of the half-hours halved, divided by the number of aircraft, plus
  // a half.
  struct Case {
    const char* name;
    std::vector<DaySlot> parkedSince;
    int count;
    float average;
  };
  // Sunday 40 to Monday 2 is 8 + 2 = 10 half-hours, or 5 hours, which gives 5.5. Adding Monday 0
  // makes 12 half-hours over two aircraft, so 3.5. Slots that add nothing still count in the
  // divisor: with Monday 5 the 10 half-hours are shared by two, giving 3.0.
  const std::vector<Case> cases = {
      {"Sunday 40 to Monday 2", {gf_makeDaySlot(sunday, 40)}, 1, 10.0f / 2.0f + 0.5f},
      {"and Monday 0", {gf_makeDaySlot(sunday, 40), gf_makeDaySlot(monday, 0)}, 2, 12.0f / 4.0f + 0.5f},
      {"a slot later in the week", {gf_makeDaySlot(sunday, 40), gf_makeDaySlot(monday, 5)}, 2, 10.0f / 4.0f + 0.5f},
      {"a slot never set", {0, gf_makeDaySlot(monday, 0)}, 2, 2.0f / 4.0f + 0.5f},
      {"none", {}, 0, 0.0f},
  };
  hh_now = gf_makeDaySlot(monday, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parkedActs.clear();
    for (const DaySlot since : c.parkedSince) parkedActs.push_back(learned(1, "DLH1", 1, since));
    // A further aircraft that is not yet active. Counting it would raise the number by one and add
    // 50 half-hours, so the expected values hold only if it is skipped.
    parkedActs.push_back(learned(9, "DLH9", 2, gf_makeDaySlot(sunday, 0)));
    parkedActs.back().state = ActState::createRequested;
    // A value no average can have, so the case without aircraft shows that 0 is really written and
    // not left over.
    mainWindowState.staticAverageFit = -1.0f;
    EXPECT_EQ(gf_parkedStats(true), c.count);
    EXPECT_FLOAT_EQ(mainWindowState.staticAverageFit, c.average);
  }
}
