// A whole renewal against the fake live service: its parked traffic is asked for off the
// start-up thread and the renewal finishes in the main loop's step.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "engine/engine_state.h"
#include "fake_live_service/fake_live_service.h"
#include "feed/service_client.h"
#include "parking/plan/parking_adjustments.h"
#include "parking/plan/static_plan.h"
#include "parking/static_plan_data.h"
#include "plan_test_support.h"
#include "platform/os/clock.h"
#include "refdata/reference_database.h"
#include "shell/parameters.h"
#include "shell/time_slots.h"

using namespace hvl;
using namespace plan_test;

namespace {

constexpr std::uint32_t friday = 5;
constexpr std::uint32_t thursday = 4;
constexpr std::uint32_t seenLiveHexId = 0x4840aa;

// The service reports two aircraft parked on S1 and S2. Already parked: a service aircraft on
// S3 that now flies live, and a learned aircraft on S4 whose time under its first callsign ends
// with this half-hour.
class RenewalFromService : public ServicePlanFixture {
 protected:
  RenewalFromService()
      : ServicePlanFixture({parkedOn("484b21", 1, "KLM591", 300), parkedOn("4851b7", 2, "KLM871", 3000)}) {
    StandOption learnedOption = option("DLH", "A320", "D-AABC", "ABC1", friday, 0);
    learnedOption.coupledCallsign = "ABC2";
    // Replaces whatever options S4 had, so this one alone decides whether the aircraft may stay
    // and when its first callsign ends.
    gf_findStandByIndex(4)->options = {learnedOption};

    Act flying = parkedAct("KLM999*", 3, gf_makeDaySlot(thursday, 47));
    flying.fromParkedTraffic = true;
    // The id seen live is kept here; hexId holds only the number made from the stand, so the match
    // with the live feed has to go through ptHexId.
    flying.ptHexId = seenLiveHexId;
    flying.identity.registration = "PH-XYZ";
    Act learned = parkedAct("ABC1*", 4, gf_makeDaySlot(thursday, 40));
    learned.identity.earlierCallsign = "ABC1";
    learned.identity.coupledCallsign = "ABC2";
    learned.identity.registration = "D-AABC";
    // The tests address these by position: 0 is the one now flying live, 1 the learned one.
    parkedActs = {flying, learned};
    // The feed saw it during the 15 seconds before the renewal.
    std::lock_guard lock(trafficClient.recentMutex);
    trafficClient.recentHexIds = {seenLiveHexId};
  }
  // Ids are derived from the stand index, so stand 3 gives object id 503. They stay distinct only
  // while no two aircraft share a stand, which isQueued relies on.
  static Act parkedAct(std::string callsign, std::int32_t standIndex, DaySlot parkedSince) {
    Act act;
    act.hexId = static_cast<std::uint32_t>(standIndex);
    act.objectId = 500 + static_cast<std::uint32_t>(standIndex);
    act.state = ActState::active;
    act.identity.callsign = std::move(callsign);
    act.identity.airline = "DLH";
    act.identity.type = "A320";
    act.standIndex = standIndex;
    act.standPosition = standPosition(standIndex);
    act.halfSpan = 18.0 * nmPerMetre;
    act.parkedSince = parkedSince;
    return act;
  }

  // Drives the main loop's step by hand until the renewal is done. The 60 second limit turns a
  // missing answer into a failure instead of a hang, and the short sleep leaves the request thread
  // time to run.
  static void runUntilFinished() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (gf_staticParkingPending() && std::chrono::steady_clock::now() < deadline) {
      gf_staticParkingStep();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A fatal assertion returns from this helper only, so after a timeout the calling test still
    // goes on to its own checks.
    ASSERT_FALSE(gf_staticParkingPending());
  }

  // Exactly one entry is wanted: 0 means the removal was forgotten, 2 that it was queued twice.
  static bool isQueued(const Act& act) {
    return std::count(pendingRemovals.begin(), pendingRemovals.end(), act.objectId) == 1;
  }
};

// The part of a plan entry the tests compare as a whole. The age of the sighting is left out,
// since it depends on the current half-hour and is checked separately.
struct Planned {
  std::int32_t stand;
  std::string callsign;
  std::string coupledCallsign;
  bool useFirstCallsign;
  bool fromParkedTraffic;
  bool operator==(const Planned&) const = default;
};

// Works on a copy sorted by stand, so expected lists need not know the placement order and
// staticPlan keeps its own order for the check on it.
std::vector<Planned> plannedEntries() {
  std::vector<Planned> entries;
  for (const ParkPlanEntry& entry : staticPlan)
    entries.push_back(
        {entry.standIndex, entry.callsign, entry.coupledCallsign, entry.useFirstCallsign, entry.fromParkedTraffic});
  std::sort(entries.begin(), entries.end(), [](const Planned& a, const Planned& b) { return a.stand < b.stand; });
  return entries;
}

}  // namespace

TEST_F(RenewalFromService, RenewalCarriesOutTheDifferences) {
  // Starts the renewal only; the changes come in the steps that runUntilFinished makes.
  gf_parkingAdjustments(false);
  EXPECT_TRUE(gf_staticParkingPending());
  EXPECT_EQ(parkedActs[0].state, ActState::active) << "nothing changes before the answer has come";
  runUntilFinished();

  // The one now flying live goes; the learned one goes and comes back showing ABC2*.
  EXPECT_EQ(parkedActs[0].state, ActState::removing);
  EXPECT_TRUE(isQueued(parkedActs[0]));
  EXPECT_EQ(parkedActs[1].state, ActState::removing);
  EXPECT_TRUE(isQueued(parkedActs[1]));
  // The service's two aircraft show their first callsign. S4 is planned with both callsigns but
  // with useFirstCallsign off, and as a learned aircraft rather than one from the service.
  const std::vector<Planned> expected = {
      {1, "KLM591", "", true, true}, {2, "KLM871", "", true, true}, {4, "ABC1", "ABC2", false, false}};
  EXPECT_EQ(plannedEntries(), expected);
  const auto again = std::find_if(staticPlan.begin(), staticPlan.end(),
                                  [](const ParkPlanEntry& entry) { return entry.standIndex == 4; });
  ASSERT_NE(again, staticPlan.end());
  // Going back halfHoursAgo from now must land on the original arrival, so being placed a second
  // time does not shorten the stay.
  EXPECT_EQ(gf_daySlotShift(hh_now, -again->halfHoursAgo), gf_makeDaySlot(thursday, 40));
  // Placed from the back: the most recent sighting first.
  EXPECT_TRUE(std::is_sorted(staticPlan.begin(), staticPlan.end(), [](const ParkPlanEntry& a, const ParkPlanEntry& b) {
    return a.halfHoursAgo > b.halfHoursAgo;
  }));
  EXPECT_TRUE(logged("2 parking positions from PT"));
  // The aircraft on S4 counts on both sides: S3 and S4 are removed, S1, S2 and S4 are added.
  EXPECT_TRUE(logged("Parking adjustments: 2 to be removed, 3 to be added"));
  EXPECT_TRUE(parkedRemovals.empty());
}

TEST_F(RenewalFromService, ParkTrafficOnlySwitchedOnKeepsOnlyTheServicesAircraft) {
  // The setting itself and the argument telling the renewal that it has just changed are both
  // needed to reach this path.
  RT_PARKTRAFFIC_ONLY.liveValue = true;
  gf_parkingAdjustments(true);
  runUntilFinished();

  EXPECT_EQ(parkedActs[0].state, ActState::removing);
  EXPECT_EQ(parkedActs[1].state, ActState::removing);
  EXPECT_TRUE(isQueued(parkedActs[0]));
  EXPECT_TRUE(isQueued(parkedActs[1]));
  // S4 is missing here: with the setting on, the learned aircraft is removed without being planned
  // again under its second callsign.
  const std::vector<Planned> expected = {{1, "KLM591", "", true, true}, {2, "KLM871", "", true, true}};
  EXPECT_EQ(plannedEntries(), expected);
  EXPECT_TRUE(logged("ParkTraffic changes: 2 to be removed, 2 to be added"));
  EXPECT_FALSE(logged("Parking adjustments:"));
}
