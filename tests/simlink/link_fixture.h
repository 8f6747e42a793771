#pragma once
// The simulator link against a simulated simulator on a stepped clock, in a private working
// and data folder, with its state put back before and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/fakesim/fake_simulator.h"
#include "platform/os/clock.h"
#include "platform/simapi/ids.h"
#include "platform/simapi/simapi.h"
#include "shell/exit_request.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"
#include "shell/window_state.h"
#include "simlink/dispatch.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/requests.h"
#include "simlink/reset.h"
#include "simlink/sim_notice_queue.h"
#include "simlink/user_aircraft.h"

namespace link_testing {

// The link and the foundation below it as at the start of the process, with no notice queued.
inline void resetLink() {
  hvl::gf_resetSimlinkState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
}

// The livery the fixture's simulator has installed, and a stand at EHAM to create it on.
inline constexpr const char* installedLivery = "Fake Airbus A320 KLM";
inline hvl::simapi::InitPosition atEham() {
  hvl::simapi::InitPosition p;
  p.latitude = 52.3080;
  p.longitude = 4.7640;
  p.altitude = -11.0;
  p.heading = 240.0;
  p.onGround = 1;
  return p;
}

inline std::vector<hvl::SimNotice> takeNotices() {
  std::lock_guard lock(hvl::simNoticeMutex);
  std::vector<hvl::SimNotice> taken;
  taken.swap(hvl::simNotices);
  return taken;
}

inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

class LinkFixture : public ::testing::Test {
 protected:
  explicit LinkFixture(hvl::fakesim::FakeSimSettings settings = {},
                       hvl::fakesim::AircraftState user = hvl::fakesim::FakeSimulator::defaultUser())
      : sim(std::move(settings), std::move(user)) {
    resetLink();
  }
  ~LinkFixture() override {
    hvl::gf_joinExitThreads();
    resetLink();
  }

  // Opens a connection the way SimClient does and makes it the link's.
  hvl::simapi::Handle connect() {
    hvl::simapi::Handle h = hvl::simapi::nullHandle;
    EXPECT_TRUE(hvl::simapi::succeeded(hvl::simapi::open(h, "VNTR_P3D", 0)));
    hvl::simConnectHandle = h;
    hvl::simNotConnected = false;
    return h;
  }

  // Connected and registered, with the user aircraft's id learned from its state answer.
  hvl::simapi::Handle connectAndRegister() {
    const hvl::simapi::Handle h = connect();
    hvl::lf_defineSimConnectData();
    hvl::gf_requestUserState();
    run(std::chrono::milliseconds(5));
    EXPECT_EQ(hvl::userObjectId.load(), 1u);
    return h;
  }

  // Queues one creation and runs to the frame that sends it; returns the new object's id.
  std::optional<std::uint32_t> createOne(const std::string& callsign, std::int32_t aircraftId,
                                         const char* title = installedLivery) {
    hvl::gf_queueCreateAi({atEham(), callsign, title, aircraftId});
    run(std::chrono::milliseconds(100));
    for (const auto& o : sim.aiObjects())
      if (o.state.atcId == callsign) return o.id;
    return std::nullopt;
  }

  // Asks for the aircraft in range and takes the answers.
  void askInRange() {
    hvl::simapi::requestDataOnSimObjectType(hvl::simConnectHandle.load(), hvl::simapi::REQ_AIRCRAFT_IN_RANGE,
                                            hvl::simapi::DEF_IN_RANGE, 20000, hvl::simapi::SimObjectType::aircraft);
    run(std::chrono::milliseconds(5));
  }

  // One dispatch of everything the simulator has queued by now.
  void dispatch() { hvl::simapi::callDispatch(hvl::simConnectHandle.load(), hvl::lf_onSimConnectDispatch, nullptr); }
  // Moves the clock on by d in 1 ms steps, dispatching after each, as SimClient does.
  void run(std::chrono::milliseconds d) {
    for (auto t = std::chrono::milliseconds(0); t < d; t += std::chrono::milliseconds(1)) {
      clock.advance(std::chrono::milliseconds(1));
      dispatch();
    }
  }

  testing_support::TempDir appData;
  testing_support::ScopedEnv appDataEnv{"APPDATA", appData.path().string()};
  testing_support::LogFixture log;
  hvl::os::ManualClock clock;
  hvl::os::ScopedClock scopedClock{clock};
  hvl::fakesim::FakeSimulator sim;
  hvl::simapi::ScopedSimulator scopedSim{sim};
};

}  // namespace link_testing
