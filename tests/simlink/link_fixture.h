#pragma once
// The simulator link against a simulated simulator on a stepped clock, in a private working
// and data folder, with its state put back before and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fakesim/fake_simulator.h"
#include "platform/os/clock.h"
#include "platform/simapi/simapi.h"
#include "shell/exit_request.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"
#include "shell/window_state.h"
#include "simlink/dispatch.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/reset.h"
#include "simlink/sim_notice_queue.h"
#include "simlink/user_aircraft.h"

namespace link_testing {

// The link and the foundation below it as at the start of the process, with no notice queued.
inline void resetLink() {
  hvl::gf_resetSimlinkState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  std::lock_guard lock(hvl::simNoticeMutex);
  hvl::simNotices.clear();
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
