/*
 * Checks the parking services by filling the engine's global lists, making a call and reading the
 * same globals back. The parked count yields the average time parked as a side result, and the
 * reset empties parking and brings back the saved live limit. Aircraft the simulator already has
 * are marked removing and queued by object id in pendingRemovals, while those still waiting for
 * creation are dropped together with their request. One whose creation request has gone out can
 * only be marked for removal later.
 */
#include <gtest/gtest.h>

#include <vector>

#include "airports/park_airport.h"
#include "airports/parking_file.h"
#include "airports/parking_position.h"
#include "engine/engine_state.h"
#include "engine/engine_test_support.h"
#include "feed/service_client.h"
#include "parking/parking_services.h"
#include "shell/lifecycle_threads.h"
#include "shell/parameters.h"
#include "shell/window_state.h"

using namespace hvl;
using testing_support::makeLive;
using testing_support::makeParked;
using testing_support::makeRequest;

namespace {

class ParkingServices : public testing_support::EngineFixture {};

// Copies the queue in order, so comparisons check the sequence of removals too.
std::vector<std::uint32_t> pending() { return {pendingRemovals.begin(), pendingRemovals.end()}; }

}  // namespace

TEST_F(ParkingServices, ParkedStatsCountsActiveAndRemoving) {
  hh_now = gf_makeDaySlot(3, 20);
  parkedActs = {makeParked(1, "A*", ActState::active), makeParked(2, "B*", ActState::removing),
                makeParked(3, "C*", ActState::createRequested), makeParked(4, "D*", ActState::toCreate)};
  parkedActs[0].parkedSince = gf_makeDaySlot(3, 16);  // four half-hours ago
  parkedActs[1].parkedSince = gf_makeDaySlot(2, 20);  // a day ago
  parkedActs[2].parkedSince = gf_makeDaySlot(1, 0);   // not counted
  // A marker value: it must survive both the call without the average and the one with WEEK on.
  mainWindowState.staticAverageFit = -1.0f;

  EXPECT_EQ(gf_parkedStats(false), 2);
  EXPECT_FLOAT_EQ(mainWindowState.staticAverageFit, -1.0f);
  WEEK.liveValue = true;
  EXPECT_EQ(gf_parkedStats(true), 2);
  EXPECT_FLOAT_EQ(mainWindowState.staticAverageFit, -1.0f);
  WEEK.liveValue = false;
  EXPECT_EQ(gf_parkedStats(true), 2);
  // Ages of 4 and 48 half-hours add up to 52. Dividing by two aircraft and by two half-hours an
  // hour gives 13, and the fixed half makes 13.5.
  EXPECT_FLOAT_EQ(mainWindowState.staticAverageFit, 52.0f / 4.0f + 0.5f);

  // Parked later in the week than now: counted, adds nothing.
  parkedActs[0].parkedSince = gf_makeDaySlot(5, 0);
  EXPECT_EQ(gf_parkedStats(true), 2);
  // The divisor still covers both aircraft: (0 + 48) / 4 + 0.5 = 12.5.
  EXPECT_FLOAT_EQ(mainWindowState.staticAverageFit, 48.0f / 4.0f + 0.5f);

  parkedActs.clear();
  EXPECT_EQ(gf_parkedStats(true), 0);
  // An empty list gives plain 0, without a division by zero and without the added half.
  EXPECT_FLOAT_EQ(mainWindowState.staticAverageFit, 0.0f);
}

TEST_F(ParkingServices, ResetParkingClearsTheParkAirport) {
  ParkingPosition stand5;
  stand5.id = "E5";
  stand5.index = 5;
  stand5.occupied = true;
  parkingPositions = {stand5};
  parkingActive = true;
  parkAirport.set({"EDDF", "FRA", 50.03, 8.57, 364.0});
  trafficClient.parkElevationSet = true;
  mainWindowState.parkAirportName.set("EDDF (FRA)");
  mainWindowState.parkAirportLoaded = true;
  mainWindowState.maxParkShown = 40;
  mainWindowState.staticAverageFit = 3.5f;

  parkedActs = {makeParked(1, "S1*", ActState::active, 5), makeParked(2, "S2*", ActState::createRequested, 6)};
  // The request belongs to static aircraft 2, which marks it as not yet sent to the simulator.
  staticCreateQueue = {makeRequest("S2*", 2)};
  liveActs = {makeLive(10, "AT1", ActState::active), makeLive(11, "ENT1", ActState::active),
              makeLive(12, "TAX1", ActState::createRequested), makeLive(13, "TAX2", ActState::createRequested),
              makeLive(14, "AT2", ActState::active)};
  liveActs[0].phase = FlightPhase::atStand;
  liveActs[0].standIndex = 5;
  liveActs[1].phase = FlightPhase::enteringStand;
  liveActs[1].standIndex = 5;
  liveActs[2].phase = FlightPhase::taxi;  // its creation is still queued
  liveActs[3].phase = FlightPhase::pushBack;
  liveActs[3].standIndex = 5;  // its creation went out already
  liveActs[4].phase = FlightPhase::atStand;
  // Only TAX1 has a request waiting. TAX2 is in the same state without one, and that difference
  // decides between dropping it and removeWhenCreated.
  liveCreateQueue = {makeRequest("TAX1", 12)};

  maxLiveSaved = 3;
  MAX_LIVE.liveValue = 1;
  gf_resetParking();

  // The static aircraft: one removed, the queued one dropped with its request.
  ASSERT_EQ(parkedActs.size(), 1u);
  EXPECT_EQ(parkedActs[0].state, ActState::removing);
  EXPECT_TRUE(staticCreateQueue.empty());
  // The live ones at or before leaving a stand: removed, dropped, or removed once created.
  ASSERT_EQ(liveActs.size(), 4u);
  EXPECT_EQ(liveActs[0].state, ActState::removing);
  EXPECT_EQ(liveActs[0].standIndex, 0);
  EXPECT_EQ(liveActs[1].state, ActState::active);  // entering a stand: left alone
  EXPECT_EQ(liveActs[1].standIndex, 5);
  // Dropping 12 from {10, 11, 12, 13, 14} moves the last entry into its place and leaves {10, 11,
  // 14, 13}. The loop has to look at that place again, or 14 would be skipped.
  EXPECT_EQ(liveActs[2].hexId, 14u);  // moved into the dropped aircraft's place, and removed too
  EXPECT_EQ(liveActs[2].state, ActState::removing);
  EXPECT_EQ(liveActs[3].hexId, 13u);
  EXPECT_TRUE(liveActs[3].removeWhenCreated);
  EXPECT_EQ(liveActs[3].standIndex, 0);
  EXPECT_TRUE(liveCreateQueue.empty());
  // The test aircraft's object ids are the hex id plus 2000 for static and plus 1000 for live
  // ones. Static removals come first, and 13 is absent because it has not been created yet.
  EXPECT_EQ(pending(), (std::vector<std::uint32_t>{2001, 1010, 1014}));

  EXPECT_FALSE(parkingActive);
  EXPECT_TRUE(gf_parkAirport().code.empty());
  EXPECT_FALSE(trafficClient.parkElevationSet);
  EXPECT_TRUE(parkingPositions.empty());
  EXPECT_TRUE(mainWindowState.parkAirportName.empty());
  EXPECT_FALSE(mainWindowState.parkAirportLoaded);
  EXPECT_EQ(mainWindowState.maxParkShown, 0);
  EXPECT_FLOAT_EQ(mainWindowState.staticAverageFit, -1.0f);
  EXPECT_EQ(MAX_LIVE.value(), 3);
}

TEST_F(ParkingServices, ResetParkingTrimsToTheRestoredMaxLive) {
  engineUserState.lat = 50.0;
  engineUserState.lon = 8.0;
  // North of the user by 0.1, 0.3 and 0.2 degrees, out of order on purpose: a limit of 1 keeps the
  // nearest, N1.
  liveActs = {makeLive(1, "N1", ActState::active, {50.1, 8.0}), makeLive(2, "N2", ActState::active, {50.3, 8.0}),
              makeLive(3, "N3", ActState::active, {50.2, 8.0})};
  // Airborne aircraft are not cleared as parked ones, so the removals below come from the trimming
  // alone.
  for (LiveAct& act : liveActs) act.phase = FlightPhase::airborne;
  maxLiveSaved = 1;
  MAX_LIVE.liveValue = -1;
  gf_resetParking();
  EXPECT_EQ(MAX_LIVE.value(), 1);
  EXPECT_EQ(pending(), (std::vector<std::uint32_t>{1002, 1003}));
}

TEST_F(ParkingServices, FeedBufferGate) {
  for (const bool open : {true, false}) {
    gf_setFeedBufferGate(open);
    // The flag is read under its mutex. The lock is taken after the setter returns and ends with
    // each pass, so it is not held when the setter runs again.
    std::lock_guard lock(feedBufferMutex);
    EXPECT_EQ(feedBufferOpen, open);
  }
}
