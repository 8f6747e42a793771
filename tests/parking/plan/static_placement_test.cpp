/*
 * Checks how one entry of the static plan becomes a parked aircraft, and how live aircraft give up
 * their stands. Most tests put entries into staticPlan, call lf_placeNextStatic, and read the
 * result from parkedActs, from the request in staticCreateQueue and from the log. One goes on to
 * feed a creation notice through gf_drainSimNotices, and the last calls lf_removeLongestParkedLive
 * on hand-made live aircraft. All of this state is global, so table-driven tests clear what they
 * count before each case.
 */
#include "parking/plan/static_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "airports/parking_position.h"
#include "engine/admission.h"
#include "engine/engine_state.h"
#include "engine/parking_lock.h"
#include "parking/parked_id.h"
#include "parking/static_plan_data.h"
#include "plan_test_support.h"
#include "shell/parameters.h"
#include "shell/time_slots.h"
#include "simlink/sim_notice_queue.h"
#include "simlink/user_aircraft.h"

using namespace hvl;
using namespace plan_test;

namespace {

ParkPlanEntry entryOn(std::int32_t standIndex, std::string callsign, std::string registration) {
  ParkPlanEntry entry;
  entry.airline = "KLM";
  entry.type = "A320";
  entry.standIndex = standIndex;
  entry.callsign = std::move(callsign);
  entry.registration = std::move(registration);
  return entry;
}

class StaticPlacement : public PlanFixture {
 protected:
  // Stands 1 and 2 overlap while stand 3 has no neighbour, so tests that are not about conflicts
  // place on stand 3. PH-AAA is the only registration with a livery.
  StaticPlacement() {
    makeStands(3);
    makeNeighbours(1, 2);
    installLivery("PH-AAA");
  }
};

TEST_F(StaticPlacement, ShownCallsignCarriesAStar) {
  struct Case {
    const char* name;
    std::string callsign;
    std::string coupled;
    bool useFirst;
    std::string shown;
  };
  // The parked id of each placement is 123.
  const Case cases[] = {
      {"no callsign: airline and parked id", "", "", true, "KLM123*"},
      {"first callsign", "DLH4AB", "", true, "DLH4AB*"},
      {"coupled callsign", "DLH4AB", "DLH4AC", false, "DLH4AC*"},
      {"no coupled callsign to show", "DLH4AB", "", false, "DLH4AB*"},
      {"already starred", "DLH4AB*", "", true, "DLH4AB*"},
      {"second report mark dropped", "DLH4AB__", "", true, "DLH4AB*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parkedActs.clear();
    staticCreateQueue.clear();
    // The counter is raised before its value is used: 122 gives parked id 123, which the case
    // without a callsign shows as KLM123*.
    parkedIdCounter = 122;
    ParkPlanEntry entry = entryOn(3, c.callsign, "PH-AAA");
    entry.coupledCallsign = c.coupled;
    entry.useFirstCallsign = c.useFirst;
    staticPlan = {entry};
    lf_placeNextStatic();
    ASSERT_EQ(parkedActs.size(), 1u);
    EXPECT_EQ(parkedActs[0].identity.callsign, c.shown);
    // The star goes only on the shown callsign; the plan's own callsign is kept unchanged beside
    // it, even when it is empty or ends in the report mark.
    EXPECT_EQ(parkedActs[0].identity.earlierCallsign, c.callsign);
    EXPECT_EQ(parkedActs[0].identity.coupledCallsign, c.coupled);
    ASSERT_EQ(staticCreateQueue.size(), 1u);
    EXPECT_EQ(staticCreateQueue[0].callsign, c.shown);
  }
}

// A day has 48 half-hours, numbered from 0, and day 1 follows day 7. Monday slot 1 less 3 would be
// slot -2, which becomes slot 46 of Sunday.
TEST_F(StaticPlacement, ParkedSinceGoesBackAroundTheWeek) {
  struct Case {
    DaySlot now;
    std::int32_t halfHoursAgo;
    DaySlot parkedSince;
  };
  const Case cases[] = {
      {gf_makeDaySlot(1, 1), 3, gf_makeDaySlot(7, 46)},
      {gf_makeDaySlot(3, 20), 0, gf_makeDaySlot(3, 20)},
      {gf_makeDaySlot(3, 20), 20, gf_makeDaySlot(3, 0)},
      // Tuesday 02:30 less 50 hours is Sunday 00:30: a stay since the weekend.
      {gf_makeDaySlot(2, 5), 100, gf_makeDaySlot(7, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.halfHoursAgo);
    parkedActs.clear();
    hh_now = c.now;
    ParkPlanEntry entry = entryOn(3, "KLM1", "PH-AAA");
    entry.halfHoursAgo = c.halfHoursAgo;
    staticPlan = {entry};
    lf_placeNextStatic();
    ASSERT_EQ(parkedActs.size(), 1u);
    EXPECT_EQ(parkedActs[0].parkedSince, c.parkedSince);
  }
}

// The entry is for stand 1, whose only neighbour is stand 2. A live aircraft entering or standing
// on either of them blocks it, one that taxies does not although its standIndex still says 1, and
// stand 3 is too far away to matter.
TEST_F(StaticPlacement, LiveAircraftOnOrBesideTheStandKeepsItFree) {
  struct Case {
    const char* name;
    FlightPhase phase;
    std::int32_t liveStand;
    bool placed;
    const char* line;
  };
  const Case cases[] = {
      {"entering the stand", FlightPhase::enteringStand, 1, false,
       "S1      : no static parking for KLM1, live aircraft DLH7 standing here"},
      {"at the neighbour", FlightPhase::atStand, 2, false,
       "S1      : no static parking for KLM1, live aircraft DLH7 is adjacent at S2, possibly colliding"},
      {"taxiing off the stand", FlightPhase::taxi, 1, true, nullptr},
      {"at a stand farther away", FlightPhase::atStand, 3, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parkedActs.clear();
    liveActs.clear();
    liveActs.emplace_back();
    liveActs.back().identity.callsign = "DLH7";
    liveActs.back().hexId = 0x3c0001;
    liveActs.back().phase = c.phase;
    liveActs.back().standIndex = c.liveStand;
    liveActs.back().state = ActState::active;
    staticPlan = {entryOn(1, "KLM1", "PH-AAA")};
    lf_placeNextStatic();
    EXPECT_TRUE(staticPlan.empty());  // skipped for good, not tried again
    EXPECT_EQ(parkedActs.size(), c.placed ? 1u : 0u);
    if (c.line != nullptr) {
      EXPECT_TRUE(logged(c.line));
    }
  }
}

// Each call uses up one entry even when it cannot place it, so the plan shrinks from 2 to 1 to 0.
// An entry that stayed would be tried again without end and keep the plan from finishing.
TEST_F(StaticPlacement, NoLiveryOrNoStandPlacesNothing) {
  parkedIdCounter = 0;
  staticPlan = {entryOn(9, "KLM1", "PH-AAA"), entryOn(3, "KLM2", "PH-UNKNOWN")};
  lf_placeNextStatic();
  EXPECT_TRUE(parkedActs.empty());
  EXPECT_TRUE(staticCreateQueue.empty());
  EXPECT_EQ(staticPlan.size(), 1u);
  lf_placeNextStatic();
  EXPECT_TRUE(parkedActs.empty());
  EXPECT_TRUE(staticCreateQueue.empty());
  EXPECT_TRUE(staticPlan.empty());
  EXPECT_TRUE(logged("===> stand with id 9 not found"));
}

// With no stands at all the step leaves the plan untouched, unlike an entry whose own stand is
// unknown, which is dropped.
TEST_F(StaticPlacement, NothingWithoutStands) {
  parkingPositions.clear();
  staticPlan = {entryOn(1, "KLM1", "PH-AAA")};
  lf_placeNextStatic();
  EXPECT_EQ(staticPlan.size(), 1u);
  EXPECT_TRUE(parkedActs.empty());
}

TEST_F(StaticPlacement, QueuedRequestAndTheNewStaticAircraft) {
  parkedIdCounter = 41;
  // The vector counts from 0, so element 2 is the stand with index 3 that the entry names.
  ParkingPosition& stand = parkingPositions[2];
  stand.cargo = true;
  // Stand headings are in radians and the request carries degrees: pi / 2 must arrive as 90, while
  // the aircraft record keeps the radians.
  stand.heading = std::numbers::pi / 2;
  ParkPlanEntry entry = entryOn(3, "KLM1", "PH-AAA");
  entry.fromParkedTraffic = true;
  entry.ptHexId = 0x484b21;
  entry.halfHoursAgo = 2;
  staticPlan = {entry};
  // Locked beforehand so that the last check can see the placement of the only entry release the
  // controls.
  gf_lockParkingControls();
  lf_placeNextStatic();
  ASSERT_EQ(parkedActs.size(), 1u);
  const Act& act = parkedActs[0];
  EXPECT_EQ(act.hexId, 42u);
  EXPECT_EQ(act.state, ActState::createRequested);
  EXPECT_EQ(act.standIndex, 3);
  EXPECT_EQ(act.standPosition.lat, stand.position.lat);
  EXPECT_EQ(act.standHeading, stand.heading);
  EXPECT_TRUE(act.cargoStand);
  EXPECT_TRUE(act.fromParkedTraffic);
  EXPECT_EQ(act.ptHexId, 0x484b21u);
  EXPECT_EQ(act.identity.registration, "PH-AAA");
  EXPECT_EQ(act.liveryTitle, "Test Livery PH-AAA");
  // The object id stays 0 until the simulator reports the created object.
  EXPECT_EQ(act.objectId, 0u);
  ASSERT_EQ(staticCreateQueue.size(), 1u);
  const AiCreateRequest& request = staticCreateQueue[0];
  EXPECT_EQ(request.aircraftId, 42);
  EXPECT_EQ(request.callsign, "KLM1*");
  EXPECT_EQ(request.title, "Test Livery PH-AAA");
  EXPECT_EQ(request.position.latitude, stand.position.lat);
  EXPECT_EQ(request.position.longitude, stand.position.lon);
  EXPECT_DOUBLE_EQ(request.position.heading, 90.0);
  EXPECT_EQ(request.position.altitude, 0.0);
  EXPECT_EQ(request.position.onGround, 1u);
  EXPECT_EQ(request.position.airspeed, 0u);
  // The plan is placed: the parking controls come back.
  EXPECT_FALSE(parkingBusy.load());
}

// The simulator's creation notice makes the placed aircraft active 200 ticks later.
TEST_F(StaticPlacement, PlacedAircraftIsActivatedByItsCreationNotice) {
  // The next parked id is 7, the number the notice below carries to find this aircraft.
  parkedIdCounter = 6;
  staticPlan = {entryOn(3, "KLM1", "PH-AAA")};
  lf_placeNextStatic();
  ASSERT_EQ(parkedActs.size(), 1u);
  {
    // The inner block gives the mutex back before the loop starts draining the queue.
    std::lock_guard lock(simNoticeMutex);
    simNotices.push_back({userObjectId.load() + 400, 7, 0, SimNoticeKind::StaticCreated, 0.0, 0.0});
  }
  // The state is checked before each drain, so the aircraft is still waiting after 200 drains and
  // the 201st makes it active.
  for (int tick = 0; tick <= 200; ++tick) {
    EXPECT_EQ(parkedActs[0].state, ActState::createRequested) << tick;
    gf_drainSimNotices();
  }
  EXPECT_EQ(parkedActs[0].state, ActState::active);
  EXPECT_EQ(parkedActs[0].objectId, userObjectId.load() + 400);
  EXPECT_TRUE(logged("S3      : KLM1*    parked"));
}

// Only active aircraft at a stand may be chosen, longest stay first. Asking for 2 takes those with
// 300 and 200 seconds; asking for 5 takes just the three that qualify, although the two others
// have stood for 900.
TEST_F(StaticPlacement, RemovesTheLiveAircraftParkedLongest) {
  struct Case {
    std::int64_t n;
    std::set<std::uint32_t> removed;
  };
  const Case cases[] = {{2, {0x3c0002, 0x3c0003}}, {5, {0x3c0001, 0x3c0002, 0x3c0003}}, {0, {}}};
  // Stand clock ticks are 100 ns long.
  constexpr std::int64_t ticksPerSecond = 10'000'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    liveActs.clear();
    pendingRemovals.clear();
    // Read once per case, so that the differences between the stays are exactly those in the
    // table.
    const std::int64_t now = gf_standClockTicks();
    // Seconds at the stand: 100, 300, 200; the fourth taxies and the fifth is not active.
    const std::int64_t stood[] = {100, 300, 200, 900, 900};
    for (std::uint32_t i = 0; i < 5; ++i) {
      liveActs.emplace_back();
      LiveAct& live = liveActs.back();
      live.hexId = 0x3c0001 + i;
      live.objectId = 100 + i;
      live.identity.callsign = "LIVE" + std::to_string(i);
      live.state = i == 4 ? ActState::createRequested : ActState::active;
      live.phase = i == 3 ? FlightPhase::taxi : FlightPhase::atStand;
      live.standIndex = 1;
      live.standArrivalTicks = now - stood[i] * ticksPerSecond;
    }
    lf_removeLongestParkedLive(c.n);
    std::set<std::uint32_t> removed;
    // A removed aircraft stays in liveActs, marked as removing, and has one entry in
    // pendingRemovals. Gathering the ids in a set makes the order of removal irrelevant.
    for (const LiveAct& live : liveActs)
      if (live.state == ActState::removing) removed.insert(live.hexId);
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(pendingRemovals.size(), c.removed.size());
  }
  // LIVE1 is the aircraft with the 300 second stay, so it goes in both cases that remove any.
  EXPECT_TRUE(logged("live parked LIVE1"));
  EXPECT_TRUE(logged(" at S1 removed"));
}

}  // namespace
