#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "airports/park_airport.h"
#include "engine/parking_lock.h"
#include "fake_live_service/fake_live_service.h"
#include "feed/live_service_session.h"
#include "feed/parked_traffic_request.h"
#include "feed/service_client.h"
#include "parking/park_airport_choice.h"
#include "parking/parking_services.h"
#include "parking/plan/plan_hooks.h"
#include "parking/plan/static_plan.h"
#include "parking/static_plan_data.h"
#include "platform/os/clock.h"
#include "refdata/reference_database.h"
#include "shell/errors.h"
#include "shell/geometry.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"
#include "shell/window_state.h"
#include "simlink/user_aircraft.h"

using namespace hvl;
using hvl::tools::LiveEndpoint;
using hvl::tools::LiveFault;

namespace {

constexpr std::int64_t nowSeconds = 1'709'251'800;

// The service takes this long to answer: far longer than a step that does not wait for it.
constexpr std::chrono::milliseconds slowAnswer{1500};
constexpr std::chrono::milliseconds stepBound{500};

// What the finishes saw.
struct Finished {
  int calls = 0;
  bool fetched = false;
  std::size_t parkedCount = 0;
};
Finished first;
Finished second;

void lf_recordFirst(bool fetched) {
  ++first.calls;
  first.fetched = fetched;
  first.parkedCount = trafficClient.parkedTraffic.size();
}
void lf_recordSecond(bool fetched) {
  ++second.calls;
  second.fetched = fetched;
  second.parkedCount = trafficClient.parkedTraffic.size();
}

// The fake service with two aircraft parked at Schiphol and an open session.
class ParkedTrafficHandOver : public ::testing::Test {
 protected:
  ParkedTrafficHandOver() {
    feed_test::parkAtSchiphol();
    first = {};
    second = {};
  }
  ~ParkedTrafficHandOver() override {
    gf_cancelStaticParking();
    gf_waitParkedTrafficFetch();
  }

  // Steps as the main loop does until the finish has run (or a long bound has passed); the
  // longest step.
  static std::chrono::steady_clock::duration stepUntil(const Finished& finished) {
    std::chrono::steady_clock::duration longest{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (finished.calls == 0 && std::chrono::steady_clock::now() < deadline) {
      const auto start = std::chrono::steady_clock::now();
      gf_staticParkingStep();
      longest = std::max(longest, std::chrono::steady_clock::now() - start);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return longest;
  }

  testing_support::LogFixture log_;
  feed_test::LiveServiceSession session_{
      nowSeconds, feed_test::parkedAtEham({feed_test::parkedNearSchiphol("484b21", 0.001, "E18", "KLM591", 600),
                                           feed_test::parkedNearSchiphol("4841a5", 0.004, "D3", "KLM871", 600)})};
  hvl::tools::FakeLiveService& service_ = session_.service;
};

TEST_F(ParkedTrafficHandOver, ASlowAnswerLeavesTheLoopSteppingAndFinishesOnce) {
  service_.setFault(LiveEndpoint::parked, LiveFault::slowBy(slowAnswer), 1);
  const std::size_t asked = service_.requestCount(LiveEndpoint::parked);
  lf_awaitParkedTraffic(lf_recordFirst);
  EXPECT_TRUE(gf_staticParkingPending());
  const auto longest = stepUntil(first);
  EXPECT_LT(longest, stepBound);
  ASSERT_EQ(first.calls, 1);
  EXPECT_TRUE(first.fetched);
  EXPECT_EQ(first.parkedCount, 2u);
  EXPECT_FALSE(gf_staticParkingPending());
  EXPECT_EQ(service_.requestCount(LiveEndpoint::parked), asked + 1);
  // The answer is handed over once.
  for (int i = 0; i < 5; ++i) gf_staticParkingStep();
  EXPECT_EQ(first.calls, 1);
}

TEST_F(ParkedTrafficHandOver, ASecondAwaitWhileOneRunsKeepsOneRequest) {
  service_.setFault(LiveEndpoint::parked, LiveFault::slowBy(slowAnswer), 1);
  const std::size_t asked = service_.requestCount(LiveEndpoint::parked);
  lf_awaitParkedTraffic(lf_recordFirst);
  gf_staticParkingStep();
  lf_awaitParkedTraffic(lf_recordSecond);
  stepUntil(second);
  EXPECT_EQ(second.calls, 1);
  EXPECT_TRUE(second.fetched);
  EXPECT_EQ(second.parkedCount, 2u);
  EXPECT_EQ(first.calls, 0);
  gf_waitParkedTrafficFetch();
  EXPECT_EQ(service_.requestCount(LiveEndpoint::parked), asked + 1);
}

TEST_F(ParkedTrafficHandOver, ACancelDropsTheAnswerWithoutWaitingForIt) {
  service_.setFault(LiveEndpoint::parked, LiveFault::slowBy(slowAnswer), 1);
  const std::size_t asked = service_.requestCount(LiveEndpoint::parked);
  lf_awaitParkedTraffic(lf_recordFirst);
  const auto start = std::chrono::steady_clock::now();
  gf_cancelStaticParking();
  EXPECT_LT(std::chrono::steady_clock::now() - start, stepBound);
  EXPECT_FALSE(gf_staticParkingPending());
  for (int i = 0; i < 5; ++i) gf_staticParkingStep();

  // The next calculation, while the dropped request still runs, asks again after it and gets
  // its own answer; the dropped one reaches nobody.
  lf_awaitParkedTraffic(lf_recordSecond);
  stepUntil(second);
  EXPECT_EQ(first.calls, 0);
  EXPECT_EQ(second.calls, 1);
  EXPECT_TRUE(second.fetched);
  EXPECT_EQ(second.parkedCount, 2u);
  EXPECT_EQ(service_.requestCount(LiveEndpoint::parked), asked + 2);
}

TEST_F(ParkedTrafficHandOver, AParameterFaultEndsTheCalculationWithItsErrorFromTheStep) {
  service_.setFault(LiveEndpoint::parked, LiveFault::withStatus(400), 1);
  lf_awaitParkedTraffic(lf_recordFirst);
  bool raised = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!raised && std::chrono::steady_clock::now() < deadline) {
    try {
      gf_staticParkingStep();
    } catch (const SysErrorException& e) {
      raised = true;
      EXPECT_EQ(std::string(e.what()), "sys error 400: RT API parameter fault");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(raised);
  EXPECT_EQ(first.calls, 0);
  EXPECT_FALSE(gf_staticParkingPending());
  // Nothing is left to raise again.
  EXPECT_NO_THROW(gf_staticParkingStep());
}

// The park airport cycle, below the plan, reaches it through the hooks set at start-up.
TEST_F(ParkedTrafficHandOver, TheCycleUnlocksAPlacedPlanButNotOneWaitingForItsParkedTraffic) {
  gf_setStaticParkingHooks();
  struct Case {
    const char* name;
    bool waiting;  // a calculation waits for the slow answer
    bool planned;  // an entry is still to be placed
    bool busy;     // the controls are locked
    bool unlocked;
  };
  const std::vector<Case> cases = {
      {"placed", false, false, true, true},
      {"entries left", false, true, true, false},
      {"waiting for the parked traffic", true, false, true, false},
      {"nothing locked", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.setFault(LiveEndpoint::parked, LiveFault::slowBy(slowAnswer), 1);
    if (c.waiting) lf_awaitParkedTraffic(lf_recordFirst);
    staticPlan.clear();
    if (c.planned) staticPlan.push_back(ParkPlanEntry{});
    if (c.busy) gf_lockParkingControls();
    mainWindowState.minutesToRenewal = 7;
    engineUserState.lat = 0.0;  // no position: the cycle ends after finishing a placement
    engineUserState.lon = 0.0;
    gf_parkAirportCycle(false);
    EXPECT_EQ(parkingBusy.load(), c.busy && !c.unlocked);
    EXPECT_EQ(mainWindowState.minutesToRenewal.load(), c.unlocked ? 19 : 7);
    // Leaving the park airport forgets the waiting calculation and the plan.
    lf_closeParkAirport();
    EXPECT_FALSE(gf_staticParkingPending());
    EXPECT_TRUE(staticPlan.empty());
    gf_waitParkedTrafficFetch();
    gf_staticParkingStep();
    EXPECT_EQ(first.calls, 0);
    parkingBusy = false;
    service_.clearFaults();
  }
}

}  // namespace
