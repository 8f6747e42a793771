// The program's lifecycle in process: the main loop's schedules and its deadline grid, the
// exit and restart thread, and the start-up thread. Time runs on a stepped clock, so every
// sleep of the loop and of FinalExit takes no real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "airports/parking_file.h"
#include "app/edit_fields.h"
#include "app/exit_restart.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "engine/engine_state.h"
#include "feed/service_client.h"
#include "parking/parking_services.h"
#include "parking/plan/plan_hooks.h"
#include "platform/fakesim/fake_simulator.h"
#include "platform/os/clock.h"
#include "platform/ui/driver.h"
#include "platform/ui/window.h"
#include "shell/errors.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/shell_test_support.h"
#include "shell/sim_install.h"
#include "shell/status_line.h"
#include "shell/step_timing.h"
#include "shell/support/reference_host.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/user_aircraft.h"

using testing_support::hasShape;

using namespace hvl;
using namespace std::chrono_literals;

namespace {

// A stepped clock with a hook after every sleep (on the sleeping thread) and a failure that
// the next sleep raises once: the program's own time seam, driven by the test.
class TestClock : public os::Clock {
 public:
  // Moves on by advanceAfterRead right after the read: the step that reads it first takes that long.
  std::chrono::steady_clock::time_point steadyNow() override {
    const auto now = manual.steadyNow();
    if (const auto d = advanceAfterRead.exchange(0ns); d != 0ns) manual.advance(d);
    return now;
  }
  std::chrono::system_clock::time_point systemNow() override { return manual.systemNow(); }
  void sleepUntil(std::chrono::steady_clock::time_point deadline) override {
    if (armed.exchange(false)) failure();
    manual.sleepUntil(deadline);
    const int index = ++sleeps;
    if (afterSleep) afterSleep(index);
  }
  std::chrono::milliseconds elapsedSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(manual.steadyNow() - start);
  }

  os::ManualClock manual;
  // Set before any thread sleeps, never changed while one may.
  std::function<void(int)> afterSleep;
  std::function<void()> failure;
  std::atomic<bool> armed{false};
  std::atomic<int> sleeps{0};
  std::atomic<std::chrono::nanoseconds> advanceAfterRead{0ns};
};

// A top-level window standing in for the main window: it records the messages the exit posts.
class WindowProbe {
 public:
  WindowProbe() {
    static const bool registered = [] {
      ui::WndClass windowClass;
      windowClass.proc = &proc;
      windowClass.className = u"LifecycleProbe";
      return ui::registerClass(windowClass);
    }();
    EXPECT_TRUE(registered);
    window_ = ui::createWindowEx(0, u"LifecycleProbe", u"probe", ui::WS_CAPTION, 0, 0, 200, 100, nullptr, 0, nullptr,
                                 nullptr);
    EXPECT_NE(window_, nullptr);
    received().clear();
    mainWindow = window_;
  }
  ~WindowProbe() {
    mainWindow = nullptr;
    ui::destroyWindow(window_);
  }
  WindowProbe(const WindowProbe&) = delete;
  WindowProbe& operator=(const WindowProbe&) = delete;

  // The program's own messages (WM_APP and above) dispatched so far.
  std::vector<ui::UINT> appMessages() {
    ui::driver::pumpUntilIdle();
    return received();
  }

 private:
  static std::vector<ui::UINT>& received() {
    static std::vector<ui::UINT> messages;  // UI (test) thread only
    return messages;
  }
  static ui::LRESULT proc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (message >= ui::WM_APP) received().push_back(message);
    return ui::defWindowProc(hwnd, message, wParam, lParam);
  }

  ui::HWND window_ = nullptr;
};

constexpr ui::UINT startUpMessage = ui::WM_APP + 1;
constexpr ui::UINT endMessage = ui::WM_APP + 2;

std::size_t countLines(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), text));
}

std::size_t countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

std::ptrdiff_t indexOf(const std::vector<std::string>& lines, const std::string& text) {
  const auto it = std::find(lines.begin(), lines.end(), text);
  return it == lines.end() ? -1 : it - lines.begin();
}

// Waits without sleeping until another thread has reached a point; false after a generous bound.
bool eventually(const std::function<bool()>& reached) {
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (!reached()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

class LifecycleBase : public ::testing::Test {
 protected:
  LifecycleBase() : appDataEnv_("APPDATA", appData_.path().string()), scopedClock_(clock) {
    std::filesystem::create_directories(gf_dataFolder());
  }
  // Every exit thread ends before the folders and the clock go.
  ~LifecycleBase() override { gf_joinExitThreads(); }

  std::vector<std::string> logLines() const { return log.lines(); }
  bool logHas(const std::string& text) const { return countLines(log.lines(), text) > 0; }

  static std::optional<std::string> storedString(const std::string& key) {
    pugi::xml_document document;
    if (!document.load_file(gf_parametersXmlPath().c_str())) return std::nullopt;
    return gf_getStringParameter(document, key);
  }
  static std::optional<bool> storedBool(const std::string& key) {
    pugi::xml_document document;
    if (!document.load_file(gf_parametersXmlPath().c_str())) return std::nullopt;
    return gf_getBoolParameter(document, key);
  }

  testing_support::TempDir appData_;
  testing_support::ScopedEnv appDataEnv_;
  testing_support::LogFixture log;
  TestClock clock;
  os::ScopedClock scopedClock_;
};

// ---------------------------------------------------------------------------------------------
// The schedules, stepped one lf_mainLoopStep at a time.

class LifecycleSchedule : public LifecycleBase {
 protected:
  // The program's own hooks, as at start-up: whether an earlier test of this process set them
  // must not change what the schedule does.
  LifecycleSchedule() {
    gf_setEngineHooks();
    gf_setStaticParkingHooks();
  }

  struct Second {
    int minutesToRenewal = 0;
    bool updateRequested = false;
    bool updatePass = false;
    std::string notice;
  };

  // Runs the given number of simulator seconds: 100 steps each, the answer arriving before the
  // first step of every second. atSecond runs after the step that counted a second.
  std::vector<Second> runSeconds(int seconds, const std::function<void(int)>& atSecond = {}) {
    std::vector<Second> record(static_cast<std::size_t>(seconds) + 1);
    simRunning = true;
    for (int step = 0; step < seconds * 100; ++step) {
      if (step % 100 == 0) secondTick = true;
      const int before = secondCount;
      lf_mainLoopStep();
      if (secondCount == before) continue;
      const int n = secondCount;
      if (atSecond) atSecond(n);
      if (n < 0 || n > seconds) continue;
      record[static_cast<std::size_t>(n)] = {mainWindowState.minutesToRenewal.load(), parkingUpdateRequested.load(),
                                             parkingUpdatePass, gf_statusLineSnapshot().noticeText};
    }
    return record;
  }
};

TEST_F(LifecycleSchedule, SimulatedHour) {
  parkingActive = true;
  const std::vector<Second> record = runSeconds(3600, [](int n) {
    if (n == 100) gf_showNotice("a notice", false);
  });
  EXPECT_EQ(secondCount, 3600);

  // The minutes to the next 20-minute mark are shown at every whole minute.
  // A renewal locks the parking controls at n + 15; without a park airport nothing is placed, so
  // the park airport cycle at n + 32 unlocks them and shows the whole next cycle, 19 minutes.
  for (int n = 60; n <= 3600; n += 60) {
    SCOPED_TRACE(n);
    EXPECT_EQ(record[n].minutesToRenewal, 20 - ((n / 60) % 20));
    if (n + 59 <= 3600) {
      if (n % 1200 == 0) {
        EXPECT_EQ(record[n + 31].minutesToRenewal, record[n].minutesToRenewal);
        EXPECT_EQ(record[n + 32].minutesToRenewal, 19);
        EXPECT_EQ(record[n + 59].minutesToRenewal, 19);
      } else {
        EXPECT_EQ(record[n + 59].minutesToRenewal, record[n].minutesToRenewal);
      }
    }
  }
  EXPECT_EQ(record[59].minutesToRenewal, 0);

  // A notice shown in second 100 goes after 25 counted seconds.
  EXPECT_EQ(record[100].notice, "a notice");
  EXPECT_EQ(record[124].notice, "a notice");
  EXPECT_EQ(record[125].notice, "");

  // The 20-minute parking update: requested by the 30-second work of second 1200, its first
  // step at 1215, its second at 1230.
  struct Expected {
    int n;
    bool requested;
    bool pass;
  };
  const Expected parking[] = {{1199, false, false}, {1200, true, false},  {1214, true, false},  {1215, true, true},
                              {1229, true, true},   {1230, false, false}, {2399, false, false}, {2400, true, false},
                              {2415, true, true},   {2430, false, false}, {3599, false, false}, {3600, true, false}};
  for (const Expected& e : parking) {
    SCOPED_TRACE(e.n);
    EXPECT_EQ(record[e.n].updateRequested, e.requested);
    EXPECT_EQ(record[e.n].updatePass, e.pass);
  }
  int requestedSeconds = 0;
  for (const Second& s : record) requestedSeconds += s.updateRequested ? 1 : 0;
  EXPECT_EQ(requestedSeconds, 30 + 30 + 1);  // 1200-1229, 2400-2429, 3600
}

TEST_F(LifecycleSchedule, EveryMinuteLogsTheTimingsOfItsSteps) {
  gf_resetMainLoop();
  const auto timingLines = [&] {
    std::vector<std::string> found;
    for (const std::string& line : logLines())
      if (line.rfind("timing ", 0) == 0) found.push_back(line);
    return found;
  };
  std::vector<std::string> atMinute;
  std::size_t beforeFirstMinute = 99;
  runSeconds(120, [&](int n) {
    // The step after these seconds takes 15 ms, then exactly the budget.
    if (n == 30) clock.advanceAfterRead = 15ms;
    if (n == 90) clock.advanceAfterRead = 10ms;
    if (n == 59) beforeFirstMinute = timingLines().size();
    if (n == 60 || n == 120) atMinute.push_back(timingLines().back());
  });
  EXPECT_EQ(beforeFirstMinute, 0u);
  const std::vector<std::string> lines = timingLines();
  ASSERT_EQ(lines.size(), 6u);
  // Second 1 is counted by the first step, so the first minute's line comes after 59 s of steps.
  EXPECT_EQ(lines[0], "timing main step: last 0 ms, max 15 ms, over budget 1 of 5900");
  EXPECT_EQ(lines[1].rfind("timing frame flush: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("timing dispatch: ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "timing main step: last 0 ms, max 10 ms, over budget 0 of 6000");
  ASSERT_EQ(atMinute.size(), 2u);
  EXPECT_EQ(atMinute[0], lines[2]) << "written by the step that counts the minute";
  EXPECT_EQ(atMinute[1], lines[5]);
}

TEST_F(LifecycleSchedule, ParkingUpdateRequestedOnlyWhenParkingIsActiveAndRenewed) {
  struct Case {
    const char* name;
    bool active;
    bool initialLoadOnly;
    bool rtParkTrafficOnly;
    bool requested;
  };
  const Case cases[] = {
      {"active", true, false, false, true},
      {"no parking file", false, false, false, false},
      {"initial load only", true, true, false, false},
      {"initial load only but real-time parked traffic", true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gf_resetMainLoop();
    parkingActive = c.active;
    INITIAL_LOAD_ONLY.liveValue = c.initialLoadOnly;
    RT_PARKTRAFFIC_ONLY.liveValue = c.rtParkTrafficOnly;
    const std::vector<Second> record = runSeconds(1200);
    EXPECT_FALSE(record[1199].updateRequested);
    EXPECT_EQ(record[1200].updateRequested, c.requested);
  }
}

TEST_F(LifecycleSchedule, PauseDrainsNoticesAndResumesAtTheNextSecond) {
  runSeconds(5);
  ASSERT_EQ(secondCount, 5);
  {
    std::lock_guard lock(simMutex);
    positionBuffers.back->push_back(AiPositionUpdate{});
    positionBuffers.front->push_back(AiPositionUpdate{});
  }
  gf_setFeedBufferGate(true);

  for (int pause = 0; pause < 2; ++pause) {
    SCOPED_TRACE(pause);
    simRunning = false;
    rereadRequested = true;
    for (int step = 0; step < 250; ++step) {
      if (step % 100 == 0) secondTick = true;  // answers keep coming while paused
      gf_postSimNotice(SimNotice{});
      lf_mainLoopStep();
      {
        std::lock_guard lock(simNoticeMutex);
        ASSERT_TRUE(simNotices.empty()) << "step " << step;
      }
      if (step == 0) {
        std::lock_guard lock(simMutex);
        EXPECT_TRUE(positionBuffers.back->empty());
        EXPECT_TRUE(positionBuffers.front->empty());
      }
      // The re-read request is still served, on the 100th paused step.
      if (step == 98) {
        EXPECT_TRUE(rereadRequested);
      }
      if (step == 99) {
        EXPECT_FALSE(rereadRequested);
      }
    }
    EXPECT_EQ(secondCount, 5 + pause);
    EXPECT_TRUE(secondTick) << "a paused loop does not take the answer";
    {
      std::lock_guard lock(feedBufferMutex);
      EXPECT_FALSE(feedBufferOpen);
    }
    simRunning = true;
    lf_mainLoopStep();
    EXPECT_EQ(secondCount, 6 + pause);
    std::lock_guard lock(feedBufferMutex);
    EXPECT_TRUE(feedBufferOpen);
  }

  std::vector<std::string> pauseLines;
  for (const std::string& line : logLines()) {
    if (hasShape(line, "99:99:99 Flight not running")) pauseLines.push_back("paused");
    if (hasShape(line, "99:99:99 Flight resumed")) pauseLines.push_back("resumed");
  }
  EXPECT_EQ(pauseLines, (std::vector<std::string>{"paused", "resumed", "paused", "resumed"}));
}

TEST_F(LifecycleSchedule, TwoAnswersInOneStepCountOneSecond) {
  simRunning = true;
  secondTick = true;
  secondTick = true;
  lf_mainLoopStep();
  EXPECT_EQ(secondCount, 1);
  lf_mainLoopStep();
  EXPECT_EQ(secondCount, 1);
  EXPECT_FALSE(secondTick);
}

// A time shift typed in the window leaves the engine's containers alone: the next running step
// of the main loop removes the traffic and asks for a parking update.
TEST_F(LifecycleSchedule, TimeShiftRenewsTheTrafficThroughTheMainLoop) {
  LiveAct live;
  live.state = ActState::active;
  live.objectId = 77;
  liveActs.push_back(live);

  lf_applyTimeShift(90, false);
  EXPECT_EQ(TIME_SHIFT_DAYS.value(), 0);
  EXPECT_EQ(TIME_SHIFT_HOURS.value(), 1);
  EXPECT_EQ(TIME_SHIFT_MINS.value(), 30);
  EXPECT_EQ(trafficClient.toffset.load(), 90);
  EXPECT_EQ(weatherClient.toffset.load(), 90);
  EXPECT_TRUE(timeShiftActive);
  EXPECT_EQ(liveActs.front().state, ActState::active) << "not changed by the caller's thread";
  EXPECT_TRUE(logHas("Time shifted 90 minutes"));

  simRunning = true;
  lf_mainLoopStep();
  EXPECT_FALSE(trafficRenewalRequested);
  EXPECT_EQ(liveActs.front().state, ActState::removing);
  EXPECT_TRUE(parkingUpdateRequested);

  lf_applyTimeShift(30 * 1440, true);
  EXPECT_TRUE(logHas("Time shifting is limited to 4 weeks"));
  EXPECT_EQ(TIME_SHIFT_DAYS.value(), 28);
  EXPECT_EQ(trafficClient.toffset.load(), 40320);
  EXPECT_FALSE(trafficRenewalRequested) << "a quiet shift renews nothing";
}

// ---------------------------------------------------------------------------------------------
// mainLoop itself on the stepped clock.

class LifecycleMainLoop : public LifecycleBase {};

TEST_F(LifecycleMainLoop, StepsFollowTheDeadlineGridUntilAnExitIsRequested) {
  struct Case {
    const char* name;
    std::chrono::milliseconds lateWakeUp;  // at the 50th sleep
    bool answerDuringSleep;                // the simulator's second arrives in that sleep
    int sleeps;
    std::chrono::milliseconds elapsed;
  };
  // The exit comes once the clock has passed 2 s; the loop ends after that step.
  const Case cases[] = {
      {"on the grid", 0ms, false, 200, 2000ms},
      // The two steps whose deadlines have passed run without sleeping; the grid stays.
      {"late wake-up", 25ms, false, 198, 2000ms},
      // The grid follows the simulator's second: the next deadline is 10 ms after its arrival.
      {"answer during a sleep", 3ms, true, 200, 2003ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exitRequested = false;
    engineTick = 0;
    secondCount = 0;
    simRunning = true;
    clock.sleeps = 0;
    const auto start = clock.steadyNow();
    std::promise<void> passed;
    std::promise<void> released;
    std::shared_future<void> release = released.get_future().share();
    bool signalled = false;
    clock.afterSleep = [&](int index) {
      if (index == 50) {
        clock.manual.advance(c.lateWakeUp);
        if (c.answerDuringSleep) secondTick = true;
      }
      if (!signalled && clock.steadyNow() - start >= 2s) {
        signalled = true;
        passed.set_value();
        release.wait();
      }
    };
    std::thread requester([&] {
      passed.get_future().wait();
      exitRequested = true;
      released.set_value();
    });
    mainLoop();
    requester.join();
    clock.afterSleep = nullptr;
    EXPECT_EQ(engineTick, 200);
    EXPECT_EQ(clock.sleeps.load(), c.sleeps);
    EXPECT_EQ(clock.elapsedSince(start), c.elapsed);
    EXPECT_EQ(secondCount, c.answerDuringSleep ? 1 : 0);
  }
}

TEST_F(LifecycleMainLoop, FailureIsShownAndEndsInAnExitOrRestart) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::string errorLine;
    std::string exitLine;
  };
  const Case cases[] = {
      {"user error", [] { throw UserErrorException(5, "cannot empty folder"); }, "Error 5: cannot empty folder",
       "Exiting: RESTART"},
      {"system failure", [] { throw SysErrorException(23, "data base could not be read from on-line?"); },
       "Error mainLoop: sys error 23: data base could not be read from on-line?", "Exiting: SYSTEM ERROR"},
  };
  WindowProbe probe;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gf_resetStatusLine();
    exitRequested = false;
    userClosed = false;
    engineTick = 0;
    simRunning = true;
    clock.failure = c.raise;
    clock.armed = true;
    mainLoop();  // returns at once after the failure
    EXPECT_EQ(engineTick, 1);
    gf_joinExitThreads();
    const auto lines = logLines();
    EXPECT_EQ(countLines(lines, c.errorLine), 1u);
    EXPECT_EQ(countLines(lines, c.exitLine), 1u);
  }
  const auto lines = logLines();
  EXPECT_EQ(countPrefix(lines, "Exiting: "), 2u) << "one exit per failure";
  EXPECT_EQ(countLines(lines, "Restarting after 15 seconds"), 1u);
  EXPECT_EQ(probe.appMessages(), (std::vector<ui::UINT>{startUpMessage, endMessage}));
}

// ---------------------------------------------------------------------------------------------
// gf_requestExit and FinalExit.

class LifecycleExit : public LifecycleBase {
 protected:
  // The countdown's notices are not logged: the clock sees them on the status line while the
  // exit thread sleeps.
  void recordCountdown() {
    clock.afterSleep = [this](int) {
      const std::string notice = gf_statusLineSnapshot().noticeText;
      if (notice.rfind("Restarting after", 0) != 0) return;
      std::lock_guard lock(noticesMutex);
      if (notices.empty() || notices.back() != notice) notices.push_back(notice);
    };
  }
  std::vector<std::string> countdownNotices() {
    std::lock_guard lock(noticesMutex);
    return notices;
  }
  static std::vector<std::string> countdownFrom(int seconds, int last = 1) {
    std::vector<std::string> texts;
    for (int s = seconds; s >= last; --s)
      texts.push_back("Restarting after " + std::to_string(s) + (s == 1 ? " second" : " seconds"));
    return texts;
  }

  std::mutex noticesMutex;
  std::vector<std::string> notices;
};

TEST_F(LifecycleExit, SecondRequestActsOnce) {
  WindowProbe probe;
  gf_requestExit(ExitReason::SIM_WAS_CLOSED, 0);
  gf_requestExit(ExitReason::RESTART, 30);
  EXPECT_EQ(exitReason.load(), ExitReason::SIM_WAS_CLOSED);
  gf_joinExitThreads();
  const auto lines = logLines();
  EXPECT_EQ(countPrefix(lines, "Exiting: "), 1u);
  EXPECT_EQ(countLines(lines, "Exiting: SIM WAS CLOSED"), 1u);
  EXPECT_EQ(probe.appMessages(), std::vector<ui::UINT>{endMessage});
  EXPECT_FALSE(exitRequested);
}

TEST_F(LifecycleExit, FinalExitClearsTheSessionSettingsAndEndsTheProgram) {
  struct Case {
    ExitReason reason;
    std::string exitLine;
    bool userClosedIt;
  };
  const Case cases[] = {
      {ExitReason::USER_CLOSED_SIM, "Exiting: USER CLOSED SIM", true},
      {ExitReason::SIM_WAS_CLOSED, "Exiting: SIM WAS CLOSED", false},
      {ExitReason::SYSTEM_ERROR, "Exiting: SYSTEM ERROR", false},
  };
  WindowProbe probe;
  std::size_t ends = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exitLine);
    userClosed = false;
    DESTINATION.setAndSave("EDDF");
    BLOCK_CALLSIGN.setAndSave("KLM123");
    ASSERT_EQ(storedString("DESTINATION"), "EDDF");
    const std::size_t before = logLines().size();
    gf_requestExit(c.reason, 0);
    gf_joinExitThreads();
    EXPECT_EQ(storedString("DESTINATION"), "");
    EXPECT_EQ(storedString("BLOCK_CALLSIGN"), "");
    auto lines = logLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(countLines(lines, c.exitLine), 1u);
    EXPECT_EQ(countLines(lines, "User closed VNTR_P3D"), c.userClosedIt ? 1u : 0u);
    EXPECT_EQ(userClosed.load(), c.userClosedIt);
    EXPECT_FALSE(restarting);
    EXPECT_FALSE(exitRequested);
    EXPECT_EQ(probe.appMessages(), std::vector<ui::UINT>(++ends, endMessage));
  }
}

TEST_F(LifecycleExit, RestartCountsDownAndStartsTheNextSession) {
  struct Case {
    ExitReason reason;
    bool scansKept;
    bool prepareNotice;
  };
  const Case cases[] = {{ExitReason::RESTART, false, true}, {ExitReason::RESTART_IPP, true, false}};
  WindowProbe probe;
  recordCountdown();
  std::size_t starts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(gf_exitReasonName(c.reason));
    {
      std::lock_guard lock(noticesMutex);
      notices.clear();
    }
    gf_resetStatusLine();  // the last countdown notice of the case before
    SCAN_LIVERIES.liveValue = true;
    gf_saveBoolParameter(SCAN_LIVERIES);
    SCAN_AIRPORTS.liveValue = true;
    gf_saveBoolParameter(SCAN_AIRPORTS);
    DESTINATION.setAndSave("EDDF");
    const std::size_t before = logLines().size();
    gf_requestExit(c.reason, 30);
    gf_joinExitThreads();

    EXPECT_EQ(countdownNotices(), countdownFrom(30));
    auto lines = logLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
    const auto at = indexOf(lines, "Restarting after 30 seconds");
    ASSERT_GE(at, 0);
    ASSERT_GE(lines.size(), static_cast<std::size_t>(at) + 6);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(at + i)], "") << i;
    EXPECT_EQ(countLines(lines, "Prepare for a restart ..."), c.prepareNotice ? 1u : 0u);
    EXPECT_EQ(storedBool("SCAN_LIVERIES"), c.scansKept);
    EXPECT_EQ(storedBool("SCAN_AIRPORTS"), c.scansKept);
    EXPECT_EQ(storedString("DESTINATION"), "EDDF") << "a restart keeps the destination";
    EXPECT_TRUE(restarting);
    EXPECT_FALSE(exitRequested);
    EXPECT_EQ(exitReason.load(), ExitReason::NOT_YET_SET);
    EXPECT_EQ(probe.appMessages(), std::vector<ui::UINT>(++starts, startUpMessage));
  }
}

TEST_F(LifecycleExit, CloseDuringTheCountdownEndsTheProgramInstead) {
  WindowProbe probe;
  std::atomic<bool> closed{false};
  clock.afterSleep = [&](int) {
    const std::string notice = gf_statusLineSnapshot().noticeText;
    if (notice.rfind("Restarting after", 0) == 0) {
      std::lock_guard lock(noticesMutex);
      if (notices.empty() || notices.back() != notice) notices.push_back(notice);
    }
    // The window's close button, pressed while 27 seconds are shown; the first exit sleeps on
    // until the second one has ended the program.
    if (notice == "Restarting after 27 seconds" && !closed.exchange(true)) {
      gf_requestExit(ExitReason::USER_CLOSED_SIM, 0);
      EXPECT_TRUE(eventually([] { return !exitRequested; }));
    }
  };
  gf_requestExit(ExitReason::RESTART, 30);
  gf_joinExitThreads();

  EXPECT_EQ(countdownNotices(), countdownFrom(30, 27));
  const auto lines = logLines();
  EXPECT_EQ(countLines(lines, "Exiting: RESTART"), 1u);
  EXPECT_EQ(countLines(lines, "Exiting: USER CLOSED SIM"), 1u);
  EXPECT_EQ(countLines(lines, "User closed VNTR_P3D"), 1u);
  // No new session: only the second exit's end message.
  EXPECT_EQ(probe.appMessages(), std::vector<ui::UINT>{endMessage});
  EXPECT_FALSE(restarting);
  EXPECT_FALSE(exitRequested);
}

// A close while the restart's exit still removes the traffic finds the exit busy and only
// leaves its mark: the restart's reset must not wipe it, or the program restarts for ever.
TEST_F(LifecycleExit, CloseWhileTheRestartsExitRunsEndsTheProgramInstead) {
  WindowProbe probe;
  std::atomic<bool> closed{false};
  clock.afterSleep = [&](int) {
    // The exit's first pause, long before the countdown.
    if (!closed.exchange(true)) gf_requestExit(ExitReason::USER_CLOSED_SIM, 0);
  };
  gf_requestExit(ExitReason::RESTART, 30);
  gf_joinExitThreads();

  EXPECT_TRUE(countdownNotices().empty());
  const auto lines = logLines();
  EXPECT_EQ(countLines(lines, "Exiting: RESTART"), 1u);
  EXPECT_EQ(countLines(lines, "Exiting: USER CLOSED SIM"), 1u);
  EXPECT_EQ(countLines(lines, "User closed VNTR_P3D"), 1u);
  EXPECT_EQ(probe.appMessages(), std::vector<ui::UINT>{endMessage});
  EXPECT_FALSE(restarting);
  EXPECT_TRUE(userClosed);
}

TEST_F(LifecycleExit, FailureInsideFinalExitStillEndsOrRestarts) {
  struct Case {
    ExitReason reason;
    ui::UINT message;
  };
  const Case cases[] = {{ExitReason::USER_CLOSED_SIM, endMessage}, {ExitReason::RESTART, startUpMessage}};
  WindowProbe probe;
  std::vector<ui::UINT> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(gf_exitReasonName(c.reason));
    gf_resetStatusLine();
    const std::size_t before = logLines().size();
    // The exit thread's first sleep fails.
    clock.failure = [] { throw std::runtime_error("clock failed"); };
    clock.armed = true;
    gf_requestExit(c.reason, 0);
    gf_joinExitThreads();
    auto lines = logLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(countLines(lines, "Error FinalExit: clock failed"), 1u);
    EXPECT_EQ(countPrefix(lines, "Exiting: "), 1u) << "the failure's own exit request is ignored";
    EXPECT_FALSE(exitRequested);
    expected.push_back(c.message);
    EXPECT_EQ(probe.appMessages(), expected);

    // The window can be closed afterwards.
    gf_requestExit(ExitReason::USER_CLOSED_SIM, 0);
    gf_joinExitThreads();
    EXPECT_TRUE(logHas("Exiting: USER CLOSED SIM"));
    expected.push_back(endMessage);
    EXPECT_EQ(probe.appMessages(), expected);
  }
}

// Another lifecycle thread of the session (a service reader, say), played by the test thread.
class SessionThread {
 public:
  SessionThread() { ++activeThreads; }
  ~SessionThread() { end(); }
  SessionThread(const SessionThread&) = delete;
  SessionThread& operator=(const SessionThread&) = delete;
  void end() {
    if (!ended_.exchange(true)) --activeThreads;
  }

 private:
  std::atomic<bool> ended_{false};
};

// The state a restart puts back, with a value that differs from the reset value.
struct ResetCase {
  const char* name;
  std::function<void()> dirty;
  std::function<bool()> isReset;
};

std::vector<ResetCase> restartResetCases() {
  return {
      {"secondCount", [] { secondCount = 77; }, [] { return secondCount == 0; }},
      {"flightPaused", [] { flightPaused = true; }, [] { return !flightPaused; }},
      {"parkingUpdateRequested", [] { parkingUpdateRequested = true; }, [] { return !parkingUpdateRequested; }},
      {"parkingUpdatePass", [] { parkingUpdatePass = true; }, [] { return !parkingUpdatePass; }},
      {"removeBlockedRequested", [] { removeBlockedRequested = true; }, [] { return !removeBlockedRequested; }},
      {"secondTick", [] { secondTick = true; }, [] { return !secondTick; }},
      {"readerError", [] { readerError = true; }, [] { return !readerError.load(); }},
      {"engineUserState", [] { engineUserState.lat = 52.3; }, [] { return engineUserState.lat == 0.0; }},
      {"simRunning", [] { simRunning = true; }, [] { return !simRunning; }},
      {"simNotConnected", [] { simNotConnected = false; }, [] { return simNotConnected.load(); }},
      {"stockSceneryPath", [] { gf_setStockSceneryPath("/sim/Scenery"); },
       [] { return gf_stockSceneryPath().empty(); }},
      {"injection radius",
       [] {
         LATERAL_RANGE.setClamped(25);
         injectionRadiusNm = 7;
         injectionRadiusMeters = 1;
       },
       [] { return injectionRadiusNm == 25 && injectionRadiusMeters == 25 * 1852 + 10000; }},
      {"liveActs", [] { liveActs.push_back(LiveAct{}); }, [] { return liveActs.empty(); }},
      {"error text", [] { gf_showError("1001: RT error"); }, [] { return gf_statusLineSnapshot().errorText.empty(); }},
      {"userTitleText", [] { mainWindowState.userTitleText.set("Boeing"); },
       [] { return mainWindowState.userTitleText.get().empty(); }},
      {"qualityText", [] { mainWindowState.qualityText.set("good"); },
       [] { return mainWindowState.qualityText.get().empty(); }},
      {"liveCountShown", [] { mainWindowState.liveCountShown = 12; },
       [] { return mainWindowState.liveCountShown == 0; }},
      {"qnhShown", [] { mainWindowState.qnhShown = 1020; }, [] { return mainWindowState.qnhShown == 0; }},
      {"standCount", [] { mainWindowState.standCount = 40; }, [] { return mainWindowState.standCount == 0; }},
      {"staticAverageFit", [] { mainWindowState.staticAverageFit = 3.5f; },
       [] { return mainWindowState.staticAverageFit == -1.0f; }},
      {"serviceAuthenticated", [] { mainWindowState.serviceAuthenticated = true; },
       [] { return !mainWindowState.serviceAuthenticated; }},
      {"simConnected", [] { mainWindowState.simConnected = true; }, [] { return !mainWindowState.simConnected; }},
      {"serviceIdle", [] { mainWindowState.serviceIdle = false; }, [] { return mainWindowState.serviceIdle.load(); }},
      {"timeShiftControlsEnabled", [] { mainWindowState.timeShiftControlsEnabled = false; },
       [] { return mainWindowState.timeShiftControlsEnabled.load(); }},
      {"trafficLight", [] { mainWindowState.trafficLight = 1; }, [] { return mainWindowState.trafficLight == 3; }},
      {"weatherLight", [] { mainWindowState.weatherLight = 2; }, [] { return mainWindowState.weatherLight == 3; }},
      {"window texts",
       [] {
         for (SharedText* text : {&mainWindowState.parkAirportName, &mainWindowState.parkAirportPublisher,
                                  &mainWindowState.simulatorText, &mainWindowState.userStandText})
           text->set("x");
       },
       [] {
         return mainWindowState.parkAirportName.get().empty() && mainWindowState.parkAirportPublisher.get().empty() &&
                mainWindowState.simulatorText.get().empty() && mainWindowState.userStandText.get().empty();
       }},
      {"window counts",
       [] {
         for (auto* figure : {&mainWindowState.learnUpdateCount, &mainWindowState.maxParkShown,
                              &mainWindowState.parkedLiveCount, &mainWindowState.parkedStaticCount})
           *figure = 5;
         mainWindowState.liveParkedAverageFit = 2.0f;
       },
       [] {
         return mainWindowState.learnUpdateCount == 0 && mainWindowState.maxParkShown == 0 &&
                mainWindowState.parkedLiveCount == 0 && mainWindowState.parkedStaticCount == 0 &&
                mainWindowState.liveParkedAverageFit == -1.0f;
       }},
      {"window flags",
       [] {
         for (auto* flag : {&mainWindowState.handmadeFile, &mainWindowState.parkAirportLoaded,
                            &mainWindowState.simRunningShown, &mainWindowState.softMarker})
           *flag = true;
         mainWindowState.userWingspanKnown = false;
       },
       [] {
         return !mainWindowState.handmadeFile && !mainWindowState.parkAirportLoaded &&
                !mainWindowState.simRunningShown && !mainWindowState.softMarker && mainWindowState.userWingspanKnown;
       }},
  };
}

// Window figures that the restart reset does not name: the scans' counts stay on show until the
// next start-up gives new ones, and an incomplete add-on scan does not turn complete.
std::vector<ResetCase> restartKeptCases() {
  return {
      {"liveryCountShown", [] { mainWindowState.liveryCountShown = 1234; },
       [] { return mainWindowState.liveryCountShown == 1234; }},
      {"simaddonAirportCount", [] { mainWindowState.simaddonAirportCount = 17; },
       [] { return mainWindowState.simaddonAirportCount == 17; }},
      {"thirdpartyAirportCount", [] { mainWindowState.thirdpartyAirportCount = 9; },
       [] { return mainWindowState.thirdpartyAirportCount == 9; }},
      {"simaddonScanComplete", [] { mainWindowState.simaddonScanComplete = false; },
       [] { return !mainWindowState.simaddonScanComplete; }},
      {"minutesToRenewal", [] { mainWindowState.minutesToRenewal = 12; },
       [] { return mainWindowState.minutesToRenewal == 12; }},
      {"statsRowY", [] { mainWindowState.statsRowY = 427; }, [] { return mainWindowState.statsRowY == 427; }},
  };
}

// Another lifecycle thread of the session (a service reader, say) runs on past the bounded
// wait: the restart waits for it before it resets anything, and says so in the log.
TEST_F(LifecycleExit, RestartWaitsForTheSessionThreadsBeforeTheReset) {
  WindowProbe probe;
  const auto cases = restartResetCases();
  for (const auto& c : cases) c.dirty();
  SessionThread reader;
  gf_requestExit(ExitReason::RESTART, 0);
  const std::string waiting = "===> waiting for 1 thread(s) of the session to end before the restart";
  ASSERT_TRUE(eventually([&] { return logHas(waiting); }));
  EXPECT_EQ(secondCount, 77) << "nothing is reset while the thread runs";
  EXPECT_EQ(mainWindowState.qnhShown, 1020);
  reader.end();
  gf_joinExitThreads();
  for (const auto& c : cases) EXPECT_TRUE(c.isReset()) << c.name;
  EXPECT_EQ(probe.appMessages(), std::vector<ui::UINT>{startUpMessage});
}

TEST_F(LifecycleExit, RestartResetsExactlyTheWindowFiguresOfItsTable) {
  WindowProbe probe;
  const auto reset = restartResetCases();
  const auto kept = restartKeptCases();
  for (const auto& c : reset) c.dirty();
  for (const auto& c : kept) c.dirty();
  gf_requestExit(ExitReason::RESTART, 0);
  gf_joinExitThreads();
  for (const auto& c : reset) EXPECT_TRUE(c.isReset()) << c.name;
  for (const auto& c : kept) EXPECT_TRUE(c.isReset()) << c.name << " is kept";
  EXPECT_EQ(probe.appMessages(), std::vector<ui::UINT>{startUpMessage});
  mainWindowState.liveryCountShown = -1;
  mainWindowState.simaddonScanComplete = true;
  mainWindowState.statsRowY = 399;
}

// The restart clears its reason before it lets a new request in: a request at that very
// moment (the window closed) meets no reason of the old one and ends the program as a close
// ("User closed"), not as NOT_YET_SET.
std::atomic<ExitReason> reasonWhenOpen{ExitReason::SYSTEM_ERROR};
std::atomic<bool> requestedWhenOpen{true};

TEST_F(LifecycleExit, ACloseTheMomentTheRestartIsDoneKeepsItsReason) {
  WindowProbe probe;
  restartRequestsOpenHook = [] {
    reasonWhenOpen = exitReason.load();
    requestedWhenOpen = exitRequested.load();
    gf_requestExit(ExitReason::USER_CLOSED_SIM, 0);
  };
  gf_requestExit(ExitReason::RESTART_IPP, 30);
  gf_joinExitThreads();
  restartRequestsOpenHook = nullptr;

  EXPECT_EQ(reasonWhenOpen.load(), ExitReason::NOT_YET_SET);
  EXPECT_FALSE(requestedWhenOpen);
  const auto lines = logLines();
  EXPECT_EQ(countLines(lines, "Exiting: RESTART_IPP"), 1u);
  EXPECT_EQ(countLines(lines, "Exiting: USER CLOSED SIM"), 1u);
  EXPECT_EQ(countLines(lines, "Exiting: NOT_YET_SET"), 0u);
  EXPECT_EQ(countLines(lines, "User closed VNTR_P3D"), 1u);
  EXPECT_EQ(probe.appMessages(), std::vector<ui::UINT>{endMessage});
  EXPECT_TRUE(userClosed);
  EXPECT_FALSE(restarting);
}

// The same wait must not keep the window from closing.
TEST_F(LifecycleExit, CloseWhileTheRestartWaitsEndsTheProgram) {
  WindowProbe probe;
  secondCount = 77;
  SessionThread reader;
  gf_requestExit(ExitReason::RESTART, 30);
  ASSERT_TRUE(
      eventually([&] { return logHas("===> waiting for 1 thread(s) of the session to end before the restart"); }));
  gf_requestExit(ExitReason::USER_CLOSED_SIM, 0);
  // The exit thread gives up the restart while the other thread still runs.
  ASSERT_TRUE(eventually(
      [&] { return logHas("===> the window was closed while the session's threads still ran: no restart"); }));
  gf_joinExitThreads();
  reader.end();
  EXPECT_EQ(probe.appMessages(), std::vector<ui::UINT>{endMessage});
  EXPECT_EQ(countPrefix(logLines(), "Exiting: "), 1u);
  EXPECT_EQ(secondCount, 77) << "no reset of a session that still runs";
  EXPECT_FALSE(restarting);
  EXPECT_TRUE(userClosed);
}

// ---------------------------------------------------------------------------------------------
// The start-up thread.

class LifecycleStartUp : public LifecycleBase {
 protected:
  // A start-up thread left running by a failed expectation ends before the folders go.
  ~LifecycleStartUp() override { gf_stopLifecycleThreads(); }
};

TEST_F(LifecycleStartUp, WithoutDocsShowsError41AndRunsNoSession) {
  ASSERT_FALSE(std::filesystem::exists(log.dir() / "docs"));
  gf_setFeedBufferGate(false);
  lf_startUpVNTR({});
  EXPECT_EQ(gf_statusLineSnapshot().errorText, "41: VNTR_P3D must be run from the VNTR_P3D folder!");
  const auto lines = logLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Error 41: VNTR_P3D must be run from the VNTR_P3D folder!");
  // mainLoop opens the feed gate first thing: it never ran.
  {
    std::lock_guard lock(feedBufferMutex);
    EXPECT_FALSE(feedBufferOpen);
  }
  EXPECT_EQ(activeThreads.load(), 0);
  EXPECT_FALSE(startUpThreadRunning);
  EXPECT_FALSE(exitRequested) << "a user error asks for no exit";
}

// Without the reference database nothing later could classify an aircraft: the start-up ends
// with the error before the session, and a system error asks for the exit.
TEST_F(LifecycleStartUp, BrokenReferenceArchiveStopsTheStartUpBeforeTheSession) {
  std::filesystem::create_directories(log.dir() / "docs");
  const std::filesystem::path sim = appData_ / "Prepar3D v5";
  std::filesystem::create_directories(sim / "Scenery");
  SIM_INSTALL_PATH.setAndSave(sim.string());
  testing_support::ReferenceHost reference;
  reference.installAirports(log.dir().path());
  reference.host().setFault("dbase.zip", hvl::tools::HostFault::corruptZip);
  UPDATE_HOST.setAndSave(reference.baseUrl());
  gf_setFeedBufferGate(false);

  lf_startUpVNTR({});
  const std::string error = "lf_startUpVNTR: sys error 23: data base could not be read from on-line?";
  EXPECT_EQ(gf_statusLineSnapshot().errorText, error);
  EXPECT_TRUE(logHas("===> unzipping dbase failed?"));
  EXPECT_TRUE(logHas("Error " + error));
  EXPECT_FALSE(std::filesystem::exists(log.dir() / "input" / "temp2.xml"));
  EXPECT_FALSE(std::filesystem::exists(log.dir() / "dbase.zip"));
  EXPECT_FALSE(dbaseLoaded);
  {
    std::lock_guard lock(feedBufferMutex);
    EXPECT_FALSE(feedBufferOpen) << "the main loop never ran";
  }
  EXPECT_TRUE(exitRequested);
  gf_joinExitThreads();
  EXPECT_TRUE(logHas("Exiting: SYSTEM ERROR"));
}

// With "docs" the start-up runs into the session (the main loop, paused without a flight) and
// holds 2 s at most for a last visit in the future; closing ends the loop before the exit
// touches the traffic.
TEST_F(LifecycleStartUp, WithDocsRunsTheSessionUntilClosed) {
  WindowProbe probe;
  // The session connects and then waits for a flight that never starts.
  hvl::fakesim::FakeSimulator simulator;
  simulator.setFlightRunning(false);
  hvl::simapi::ScopedSimulator scopedSim(simulator);
  std::filesystem::create_directories(log.dir() / "docs");
  std::filesystem::create_directories(log.dir() / "input");
  const std::filesystem::path sim = appData_ / "Prepar3D v5";
  std::filesystem::create_directories(sim / "Scenery");
  SIM_INSTALL_PATH.setAndSave(sim.string());
  const testing_support::ReferenceHost reference;
  reference.installAirports(log.dir().path());
  reference.installAiPackage(appData_.path());
  UPDATE_HOST.setAndSave(reference.baseUrl());
  LAST_EPOCH_TIME.setClamped(os::systemSeconds() + 100000);
  LAST_EPOCH_TIME.save();

  gf_onStartUpMessage();
  // Polled while the start-up thread writes: the raw text, whose last line may be half written.
  const auto connected = [&] {
    return testing_support::readFile(log.dir() / "Log.txt")
               .find("\r\nLockheed Martin Prepar3D v5 (5.4.9.28482) connected \r\n") != std::string::npos;
  };
  ASSERT_TRUE(eventually(connected)) << testing_support::readFile(log.dir() / "Log.txt");
  EXPECT_TRUE(startUpThreadRunning);
  {
    // The exit thread waits at its first log line until the loop has ended after its step.
    std::lock_guard hold(logMutex);
    gf_requestExit(ExitReason::USER_CLOSED_SIM, 0);
    EXPECT_TRUE(eventually([] { return !startUpThreadRunning; }));
  }
  gf_joinExitThreads();
  gf_stopLifecycleThreads();

  const auto lines = logLines();
  const auto hold = indexOf(lines, "Holding for 2 seconds... (RT API cannnot be revisited within 2 seconds)");
  const auto exiting = indexOf(lines, "Exiting: USER CLOSED SIM");
  EXPECT_GE(hold, 0);
  EXPECT_GT(exiting, hold);
  EXPECT_EQ(countPrefix(lines, "Holding for "), 1u);
  EXPECT_GT(indexOf(lines, "User closed VNTR_P3D"), exiting);
  EXPECT_EQ(countLines(lines, "===> the main loop did not end: the traffic is left to the simulator"), 0u);
  EXPECT_EQ(gf_statusLineSnapshot().errorText, "");
  EXPECT_EQ(activeThreads.load(), 0);
  EXPECT_EQ(probe.appMessages(), std::vector<ui::UINT>{endMessage});
  EXPECT_EQ(simulator.openConnections(), 0u);
}

TEST(LifecycleHold, SecondsHeldAfterTheLastVisit) {
  const std::int64_t now = 1'700'000'000;
  struct Case {
    const char* name;
    std::int64_t lastVisit;
    int held;
  };
  const Case cases[] = {
      {"never visited", 0, 0},          {"just now", now, 2},           {"a second back", now - 1, 1},
      {"two seconds back", now - 2, 0}, {"a second ahead", now + 1, 2}, {"far in the future", now + 100000, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(lf_holdSeconds(now, c.lastVisit), c.held) << c.name;
}

TEST(LifecycleSimVersion, MajorVersionFromThePathElseTheSetting) {
  struct Case {
    const char* path;
    int setting;
    const char* major;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Lockheed Martin\\Prepar3D v5", 6, "5"},
      {"D:\\Prepar3D V5", 6, "5"},
      {"C:\\Program Files\\Lockheed Martin\\Prepar3D v6", 5, "6"},
      {"D:\\P3D V6", 5, "6"},
      {"D:\\v6 beside v5", 6, "5"},  // v5 is tested first
      {"D:\\P3D", 6, "6"},
      {"D:\\P3D", 5, "5"},
      {"", 6, "6"},
  };
  for (const Case& c : cases) {
    SIM_INSTALL_PATH.setLive(c.path);
    P3D_VERSION.setClamped(c.setting);
    EXPECT_EQ(gf_simMajorVersion(), c.major) << c.path << " / " << c.setting;
  }
}

}  // namespace
