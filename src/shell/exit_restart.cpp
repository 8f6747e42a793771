#include "shell/exit_restart.h"

#include <array>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/engine_state.h"
#include "engine/removal.h"
#include "feed/service_client.h"
#include "liveries/livery_services.h"
#include "parking/park_airport.h"
#include "parking/parking_services.h"
#include "platform/format.h"
#include "platform/os/clock.h"
#include "shell/errors.h"
#include "shell/log.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/startup.h"
#include "shell/status_line.h"
#include "shell/string_helpers.h"
#include "shell/time_slots.h"
#include "simlink/flight_plans.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/user_aircraft.h"

namespace hvl {

std::atomic<bool> exitRequested{false};
std::atomic<bool> userClosed{false};
std::atomic<ExitReason> exitReason{ExitReason::NOT_YET_SET};
std::atomic<bool> restarting{false};
std::atomic<bool> readerError{false};

namespace {

// Exit threads are joined at the end of the process rather than detached, so none is still
// running when the program's globals go away.
std::mutex exitThreadsMutex;
std::vector<std::jthread> exitThreads;

// Counts FinalExit in activeThreads for as long as it runs.
struct ActiveExit {
  ActiveExit() { ++activeThreads; }
  ~ActiveExit() { --activeThreads; }
  ActiveExit(const ActiveExit&) = delete;
  ActiveExit& operator=(const ActiveExit&) = delete;
};

bool isRestart(ExitReason reason) { return reason == ExitReason::RESTART || reason == ExitReason::RESTART_IPP; }

void sleepFor(std::chrono::milliseconds d) { os::clock().sleepFor(d); }

}  // namespace

// Every aircraft exactly once, although dropping a queued creation moves the last aircraft
// into the place of the dropped one.
void gf_removeAllLiveTraffic() {
  std::size_t i = 0;
  while (i < liveActs.size()) {
    LiveAct& act = liveActs[i];
    if (act.state == ActState::active) {
      gf_removeAct(act);
    } else if (act.state == ActState::createRequested) {
      const std::size_t before = liveActs.size();
      const std::string callsign = act.identity.callsign;
      if (gf_dropQueuedCreations(callsign)) {
        // Dropping erased aircraft by moving later ones into their places: look at the
        // aircraft now standing here again, unless the walk has reached the end.
        if (liveActs.size() < before) continue;
      } else {
        act.removeWhenCreated = true;
      }
    }
    ++i;
  }
}

namespace {

void lf_restartReset(ExitReason reason) {
  gf_clearError();
  gf_resetFeedClients();
  if (reason != ExitReason::RESTART_IPP) {
    SCAN_LIVERIES.liveValue = false;
    gf_saveBoolParameter(SCAN_LIVERIES);
    SCAN_AIRPORTS.liveValue = false;
    gf_saveBoolParameter(SCAN_AIRPORTS);
  }
  secondTick = false;
  readerError = false;
  userClosed = false;
  exitRequested = false;
  engineUserState = UserAircraftState{};
  gf_resetMainLoop();
  gf_setStockSceneryPath({});
  LATERAL_RANGE.setClamped(LATERAL_RANGE.value());
  injectionRadiusNm = LATERAL_RANGE.value();
  injectionRadiusMeters = LATERAL_RANGE.value() * 1852 + 10000;
  gf_resetSimLink();
  gf_resetTraffic();
  gf_resetStatusLine();
  mainWindowState.reset();
  gf_invalidateBand({0, 0, 880, 476});
}

}  // namespace

std::string_view gf_exitReasonName(ExitReason reason) {
  static constexpr std::array<std::string_view, 6> names = {
      "NOT_YET_SET", "SIM WAS CLOSED", "RESTART", "RESTART_IPP", "USER CLOSED SIM", "SYSTEM ERROR"};
  const auto index = static_cast<std::size_t>(reason);
  return index < names.size() ? names[index] : "NOT_YET_SET";
}

void gf_requestExit(ExitReason reason, int delaySeconds) {
  if (exitRequested.exchange(true)) return;
  exitReason = reason;
  std::lock_guard lock(exitThreadsMutex);
  exitThreads.emplace_back(FinalExit, delaySeconds);
}

void gf_joinExitThreads() {
  for (;;) {
    std::jthread next;
    {
      std::lock_guard lock(exitThreadsMutex);
      if (exitThreads.empty()) return;
      next = std::move(exitThreads.back());
      exitThreads.pop_back();
    }
    if (next.joinable()) next.join();
  }
}

void lf_resetTimeShift() {
  for (IntEditParameter* field : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS}) {
    field->setClamped(0);
    field->save();
  }
}

void gf_onReaderStopped(bool restart) {
  gf_showNotice(hvl::format("The {} has stopped with an error", "WeatherReader"), true);
  if (restart) gf_requestExit(ExitReason::RESTART, 15);
  else readerError = true;
}

void lf_restartCountdown(int seconds) {
  if (seconds <= 0) return;
  gf_writeLog(hvl::format("Restarting after {} seconds\n\n\n\n\n", seconds));
  for (int i = 0; i < seconds; ++i) {
    if (exitRequested || userClosed) return;
    gf_showNotice(hvl::format("Restarting after {} second{}", seconds - i, gf_pluralS(seconds - i)), false);
    sleepFor(std::chrono::seconds(1));
  }
}

void FinalExit(int delaySeconds) {
  const ActiveExit counted;
  const ExitReason reason = exitReason.load();
  const bool restart = isRestart(reason);
  bool ended = false;
  try {
    gf_writeLog(hvl::format("Exiting: {}", gf_exitReasonName(reason)));
    if (reason == ExitReason::RESTART) gf_showNotice("Prepare for a restart ...", true);
    if (!weatherClient.guid().empty()) {
      weatherClient.stopRequested = true;
      trafficClient.stopRequested = true;
      sleepFor(std::chrono::seconds(3));
      gf_deauthenticate();
    }
    sleepFor(std::chrono::milliseconds(500));
    // The engine's containers belong to the start-up thread: wait until its loop has seen the
    // request and ended (a long step can outlast the pause above).
    for (int i = 0; i < 600 && startUpThreadRunning; ++i) sleepFor(std::chrono::milliseconds(10));
    if (!startUpThreadRunning) {
      gf_removeAllLiveTraffic();
      gf_removeAllParked();
      while (!pendingRemovals.empty()) {
        gf_queueRemoveAi(pendingRemovals.front());
        pendingRemovals.pop_front();
      }
    } else {
      gf_writeLogWarning("the main loop did not end: the traffic is left to the simulator");
    }
    sleepFor(std::chrono::seconds(1));
    if (reason == ExitReason::SYSTEM_ERROR) sleepFor(std::chrono::seconds(5));
    if (reason == ExitReason::USER_CLOSED_SIM) {
      gf_writeLog(hvl::format("User closed {}", "VNTR_P3D"));
      userClosed = true;
    }
    {
      std::lock_guard lock(simClientThreadMutex);
      if (simClientThread.joinable()) simClientThread.request_stop();
    }
    if (!startUpThreadRunning) liveryByHexId.clear();
    gf_removeFlightPlanFolder();
    if (restart) {
      restarting = true;
      if (SIM_TIME.value()) lf_resetTimeShift();
    } else {
      restarting = false;
      DESTINATION.setAndSave({});
      BLOCK_CALLSIGN.setAndSave({});
      timeShiftActive = false;
      if (!KEEP_SIM_TIME_PAR.value()) {
        SIM_TIME.liveValue = false;
        gf_saveBoolParameter(SIM_TIME);
        lf_resetTimeShift();
      } else if (SIM_TIME.value()) {
        lf_resetTimeShift();
      }
      gf_logLiveryMatchingSummary();
      gf_logRefusedModels();
    }
    if (!gf_parkAirport().code.empty() && !startUpThreadRunning) gf_resetParking();
    for (int i = 0; i < 61 && activeThreads > 1; ++i) sleepFor(std::chrono::milliseconds(100));
    if (restart) {
      // The reset below rewrites what the old session's threads use: it waits for them.
      if (activeThreads > 1) {
        gf_writeLogWarning(hvl::format("waiting for {} thread(s) of the session to end before the restart",
                                       activeThreads.load() - 1));
        while (activeThreads > 1) sleepFor(std::chrono::milliseconds(100));
      }
      {
        std::lock_guard lock(simClientThreadMutex);
        if (simClientThread.joinable()) simClientThread.join();
        simClientThread = StoppableThread();
      }
      lf_restartReset(reason);
      exitReason = ExitReason::NOT_YET_SET;
      lf_restartCountdown(delaySeconds);
      // A request during the countdown (the window closed) has started its own exit: leave
      // the program's end to it instead of starting a new session.
      if (exitRequested) return;
    } else {
      blockedCallsigns.clear();
    }
    exitRequested = false;
    ended = true;
    if (ui::HWND window = mainWindow.load())
      ui::postMessage(window, restart ? ui::WM_APP + 1 : ui::WM_APP + 2, 0, 0);
  } catch (...) {
    lf_reportCurrentException("FinalExit");
    // The exit must always complete: a final exit still ends the program, a restart starts
    // the next session.
    if (!ended) {
      exitRequested = false;
      if (ui::HWND window = mainWindow.load())
        ui::postMessage(window, restart ? ui::WM_APP + 1 : ui::WM_APP + 2, 0, 0);
    }
  }
}

}  // namespace hvl
