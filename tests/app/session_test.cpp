/*
 * Checks how the injection radius follows from the user's situation, and how the session start
 * waits for a running flight and a real user position. The radius test writes the program's global
 * state directly, calls the computation and reads the globals back. The wait tests run SimClient
 * on one thread and the blocking wait on another, while the test thread steers a fake simulator
 * and polls for the outcome. Program time comes from a stepped clock, but the polling deadlines
 * use real time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/exit_restart.h"
#include "app/main_loop.h"
#include "app/session.h"
#include "engine/engine_state.h"
#include "parking/park_airport_list.h"
#include "platform/fakesim/fake_simulator.h"
#include "platform/os/clock.h"
#include "platform/simapi/simapi.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"
#include "simlink/link_state.h"
#include "simlink/sim_client.h"
#include "simlink/user_aircraft.h"
#include "support/test_support.h"

namespace os = hvl::os;

namespace {

using namespace std::chrono_literals;
namespace sa = hvl::simapi;
namespace fs = hvl::fakesim;

// Origin of both the park airport and the user's offset, so a case's northward miles alone set the
// distance between them.
constexpr double ehamLat = 52.3086;
constexpr double ehamLon = 4.7639;

// Sets both copies of the user state, so code reading either one sees the same position.
void setUser(double lat, double lon, double altitude) {
  hvl::UserAircraftState user;
  user.lat = lat;
  user.lon = lon;
  user.altitude = altitude;
  hvl::gf_setUserState(user);
  hvl::engineUserState = user;
}

// Clears the list first, so a case without a park airport inherits none from the case before.
void setParkAirports(bool withEham) {
  std::lock_guard lock(hvl::parkAirportsMutex);
  hvl::parkAirports.clear();
  if (withEham) hvl::parkAirports.push_back({"EHAM", "", {ehamLat, ehamLon}, 0.0});
}

}  // namespace

TEST(AutoRange, RadiusFromTheUsersSituation) {
  struct Case {
    const char* name;
    bool onGround;
    double altitude;
    double nmNorthOfEham;  // along the meridian: 60 nm a degree
    bool parkAirport;
    int radius;
    int meters;
  };
  // The expected numbers fit distance plus 3 nm, rounded: 20.4 gives 23.4 and so 23, while
  // 20.50001 gives 23.50001 and so 24. Metres are the radius times 1852 plus 10000: 23 * 1852 +
  // 10000 = 52596. The first row is on the ground at 20000, which shows that being on the ground
  // outranks the height rule.
  const std::vector<Case> cases = {
      {"on the ground", true, 20000, 30, true, 10, 28520},
      {"above AUTO_RANGE_ABOVE_HEIGHT", false, 20000, 30, true, 100, 195200},
      {"above AIRPORT_HEIGHT", false, 12000, 30, true, 40, 84080},
      {"20.4 nm from the park airport", false, 3000, 20.4, true, 23, 52596},
      {"20.5 nm rounds away from zero", false, 3000, 20.50001, true, 24, 54448},
      {"7 nm", false, 3000, 7.0, true, 10, 28520},
      {"just beyond 7 nm", false, 3000, 7.01, true, 10, 28520},
      {"37 nm", false, 3000, 37.0, true, 40, 84080},
      {"no park airport", false, 3000, 3.0, false, 40, 84080},
  };
  testing_support::LogFixture log;
  // With limits of 18000 and 10000, the altitudes 20000, 12000 and 3000 fall above both, between
  // them and below both.
  hvl::AUTO_RANGE_ABOVE_HEIGHT.setClamped(18000);
  hvl::AIRPORT_HEIGHT.setClamped(10000);
  hvl::AUTO_RANGE.liveValue = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hvl::userOnGround = c.onGround;
    setUser(ehamLat + c.nmNorthOfEham / 60.0, ehamLon, c.altitude);
    setParkAirports(c.parkAirport);
    hvl::gf_computeAutoRange();
    EXPECT_EQ(hvl::LATERAL_RANGE.value(), std::min(c.radius, 100));
    EXPECT_EQ(hvl::injectionRadiusNm.load(), c.radius);
    EXPECT_EQ(hvl::injectionRadiusMeters.load(), c.meters);
    EXPECT_EQ(hvl::autoRangeShort.load(), c.radius == 10);
  }
  // Switched on in the window, the main loop computes it.
  hvl::userOnGround = true;
  // 33 differs from the 10 expected on the ground, so the check below passes only if the request
  // really recomputed the radius.
  hvl::gf_setInjectionRadius(33);
  hvl::autoRangeRequested = true;
  hvl::lf_handleWindowRequests();
  EXPECT_FALSE(hvl::autoRangeRequested.load());
  EXPECT_EQ(hvl::injectionRadiusNm.load(), 10);

  // With AUTO_RANGE off the radius is set all the same, but it is never "short".
  hvl::AUTO_RANGE.liveValue = false;
  hvl::userOnGround = true;
  hvl::gf_computeAutoRange();
  EXPECT_EQ(hvl::injectionRadiusNm.load(), 10);
  EXPECT_FALSE(hvl::autoRangeShort.load());

  // These globals outlive the test, so they are put back for whatever runs next.
  hvl::AUTO_RANGE.liveValue = hvl::AUTO_RANGE.defaultValue;
  hvl::AUTO_RANGE_ABOVE_HEIGHT.setClamped(hvl::AUTO_RANGE_ABOVE_HEIGHT.defaultValue);
  hvl::AIRPORT_HEIGHT.setClamped(hvl::AIRPORT_HEIGHT.defaultValue);
  hvl::LATERAL_RANGE.setClamped(hvl::LATERAL_RANGE.defaultValue);
  hvl::userOnGround = false;
  setUser(0, 0, 0);
  setParkAirports(false);
}

namespace {

// The session start's wait against a simulated simulator, with SimClient running on a stepped
// clock.
class FlightAndPosition : public ::testing::Test {
 protected:
  FlightAndPosition() { hvl::SIM_INSTALL_PATH.setLive("C:\\Prepar3D v5"); }
  // The client must stop before the members it runs against are destroyed, and the exit threads
  // are joined only after it. A test may not have started it, hence the joinable check.
  ~FlightAndPosition() override {
    if (client.joinable()) {
      client.request_stop();
      client.join();
    }
    hvl::gf_joinExitThreads();
  }
  // Separate from the constructor so that a test can set up the simulator before the client runs.
  void startClient() { client = std::jthread(hvl::SimClient); }

  // Order matters from here on: each scoped override refers to a member declared above it.
  testing_support::TempDir appData;
  testing_support::ScopedEnv appDataEnv{"APPDATA", appData.path().string()};
  testing_support::LogFixture log;
  os::ManualClock clock;
  os::ScopedClock scopedClock{clock};
  fs::FakeSimulator sim{{}, [] {
                          auto user = fs::FakeSimulator::defaultUser();
                          user.pose.lat = 0.0;
                          user.pose.lon = 0.0;
                          return user;
                        }()};
  sa::ScopedSimulator scopedSim{sim};
  std::jthread client;
};

}  // namespace

TEST_F(FlightAndPosition, WaitsForTheFlightThenForARealPositionAndAsksTitleAndModel) {
  sim.setFlightRunning(false);
  startClient();
  std::atomic<bool> done{false};
  std::atomic<bool> result{false};
  std::thread waiter([&] {
    // The result is stored before done, so a thread that sees done also sees the final result.
    result = hvl::lf_waitForFlightAndPosition();
    done = true;
  });
  // No flight: it waits, however long.
  const auto until = [&](const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // Asks once more, so a condition that came true right at the deadline still counts.
    return condition();
  };
  ASSERT_TRUE(until([&] { return clock.steadyNow().time_since_epoch() > 30s; }));
  EXPECT_FALSE(done.load());

  // The flight runs, but the position is still at 0/0: the user state is asked for again and
  // again until a real one comes.
  sim.setFlightRunning(true);
  // Five matching requests show repeated polling; a single one could be just the first attempt.
  ASSERT_TRUE(until([&] {
    std::size_t asked = 0;
    for (const auto& call : sim.callLog())
      if (call.name == "requestDataOnSimObject" && call.detail.rfind("109 403", 0) == 0) ++asked;
    return asked >= 5;
  }));
  EXPECT_FALSE(done.load());
  auto user = fs::FakeSimulator::defaultUser();
  sim.setUserAircraft(user);
  ASSERT_TRUE(until([&] { return done.load(); }));
  waiter.join();
  EXPECT_TRUE(result.load());
  EXPECT_NEAR(hvl::engineUserState.lat, user.pose.lat, 1e-9);
  EXPECT_TRUE(hvl::userPositionKnown.load());

  const auto calls = sim.callLog();
  std::vector<std::string> requests;
  for (const auto& call : calls)
    if (call.name == "requestDataOnSimObject") requests.push_back(call.detail);
  // The per-second on-ground request once, the title and the model once each.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "108 409 0 4"), 1);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "106 407 0 1"), 1);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "107 408 0 1"), 1);
}

TEST_F(FlightAndPosition, AnExitRequestEndsTheWait) {
  sim.setFlightRunning(false);
  startClient();
  std::atomic<bool> done{false};
  // Starts as true, so the final check passes only if the wait itself returned false.
  std::atomic<bool> result{true};
  std::thread waiter([&] {
    result = hvl::lf_waitForFlightAndPosition();
    done = true;
  });
  // Real time bounds both waits, so that a wait that does not end fails instead of hanging.
  const auto until = [&](const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    return condition();
  };
  const bool waited = until([&] { return clock.steadyNow().time_since_epoch() >= 5s; });
  EXPECT_TRUE(waited) << "the wait does not poll the clock";
  EXPECT_FALSE(done.load());
  hvl::userClosed = true;
  const bool ended = until([&] { return done.load(); });
  if (!ended) {
    // The thread would never end: joining it would hang the suite, so the run ends here.
    ADD_FAILURE() << "an exit request did not end the wait";
    // _Exit does not flush stdio buffers, so the failure message could be lost without this.
    std::fflush(nullptr);
    std::_Exit(1);
  }
  waiter.join();
  EXPECT_FALSE(result.load());
  // Cleared only after the join, so the waiting thread cannot miss the request.
  hvl::userClosed = false;
}
