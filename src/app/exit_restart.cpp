#include "app/exit_restart.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "airports/park_airport.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/reset.h"
#include "app/startup.h"
#include "engine/engine_state.h"
#include "engine/feed_intake.h"
#include "engine/removal.h"
#include "engine/sim_notices.h"
#include "feed/parked_traffic_request.h"
#include "feed/service_client.h"
#include "liveries/matching_reports.h"
#include "parking/park_airport_work.h"
#include "parking/parking_services.h"
#include "platform/format.h"
#include "platform/os/clock.h"
#include "shell/errors.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/status_line.h"
#include "shell/string_helpers.h"
#include "shell/time_slots.h"
#include "simlink/flight_plans.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/requests.h"
#include "simlink/unclaimed_objects.h"
#include "simlink/user_aircraft.h"

namespace hvl {

void (*restartRequestsOpenHook)() = nullptr;

namespace {

bool isRestart(ExitReason reason) { return reason == ExitReason::RESTART || reason == ExitReason::RESTART_IPP; }

void sleepFor(std::chrono::milliseconds d) { os::clock().sleepFor(d); }

// A pause that cannot fail: FinalExit's failure path waits with it.
void lf_pauseNoThrow(std::chrono::milliseconds d) noexcept {
  try {
    os::clock().sleepFor(d);
  } catch (...) {
    std::this_thread::sleep_for(d);
  }
}

bool lf_newRequestSince(std::uint64_t generation) { return gf_exitRequestCount() != generation; }

// The restart reset rewrites what the previous session's threads use, and the new start-up
// thread is started only once the old one has ended: wait until every other lifecycle thread
// has ended. Only a close of the window ends the wait early (false): the restart is given up.
bool lf_waitForSessionThreads() noexcept {
  if (activeThreads <= 1) return true;
  try {
    gf_writeLogWarning(
        hvl::format("waiting for {} thread(s) of the session to end before the restart", activeThreads.load() - 1));
  } catch (...) {}
  while (activeThreads > 1) {
    if (closedWhileExiting) return false;
    lf_pauseNoThrow(std::chrono::milliseconds(100));
  }
  return true;
}

// The restart could not wait for the old session to end and the window was closed meanwhile.
void lf_endInsteadOfRestart() noexcept {
  try {
    gf_writeLogWarning("the window was closed while the session's threads still ran: no restart");
  } catch (...) {}
  restarting = false;
  userClosed = true;
  // exitRequested stays set: nothing else may start while the program ends.
  if (ui::HWND window = mainWindow.load()) ui::postMessage(window, ui::WM_APP + 2, 0, 0);
}

// Steps 17 and 18: the request is done; the UI thread starts the next session or ends.
void lf_handOver(bool restart) noexcept {
  exitRequested = false;
  if (ui::HWND window = mainWindow.load()) ui::postMessage(window, restart ? ui::WM_APP + 1 : ui::WM_APP + 2, 0, 0);
}

// The countdown also stops when a newer request came and went while it slept.
void lf_countdown(int seconds, std::uint64_t generation) {
  if (seconds <= 0) return;
  gf_writeLog(hvl::format("Restarting after {} seconds\n\n\n\n\n", seconds));
  for (int i = 0; i < seconds; ++i) {
    if (exitRequested || userClosed || lf_newRequestSince(generation)) return;
    gf_showNotice(hvl::format("Restarting after {} second{}", seconds - i, gf_pluralS(seconds - i)), false);
    sleepFor(std::chrono::seconds(1));
  }
}

}  // namespace

// Every aircraft exactly once, although dropping a queued creation moves the last aircraft
// into the place of the dropped one.
void gf_removeAllLiveTraffic() {
  std::size_t i = 0;
  while (i < liveActs.size()) {
    LiveAct& act = liveActs[i];
    // An object within its activation window is known already: it goes like an active one.
    if (act.state == ActState::active || (act.state == ActState::createRequested && act.objectId != 0)) {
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

// Waits for the simulator to name a sent creation, and for the link to send the removals.
constexpr std::chrono::milliseconds creationWaitBound{3000};
constexpr std::chrono::milliseconds removalWaitBound{2000};
constexpr std::chrono::milliseconds exitPoll{50};

bool lf_linkUp() { return !simNotConnected && !simConnectError; }

template <typename T>
bool lf_anyAwaitingObject(const std::vector<T>& acts) {
  return std::any_of(acts.begin(), acts.end(), [](const Act& a) {
    return a.objectId == 0 && (a.state == ActState::createRequested || a.state == ActState::removing);
  });
}

template <typename T>
void lf_eraseUnsent(std::vector<T>& acts, const std::vector<std::int32_t>& unsent) {
  std::size_t i = 0;
  while (i < acts.size()) {
    const Act& act = acts[i];
    const bool drop = act.objectId == 0 && act.state != ActState::active &&
                      std::find(unsent.begin(), unsent.end(), static_cast<std::int32_t>(act.hexId)) != unsent.end();
    if (!drop) {
      ++i;
      continue;
    }
    if (i + 1 != acts.size()) acts[i] = std::move(acts.back());
    acts.pop_back();
  }
}

void lf_handOverRemovals() {
  while (!pendingRemovals.empty()) {
    gf_queueRemoveAi(pendingRemovals.front());
    pendingRemovals.pop_front();
  }
}

}  // namespace

void gf_removeSessionTraffic() {
  gf_removeAllLiveTraffic();
  gf_removeAllParked();
  // Creations the link has not sent yet never reach the simulator.
  std::vector<std::int32_t> unsent;
  {
    std::lock_guard lock(simMutex);
    for (const AiCreateRequest& request : createQueue) unsent.push_back(request.aircraftId);
    createQueue.clear();
  }
  lf_eraseUnsent(liveActs, unsent);
  lf_eraseUnsent(parkedActs, unsent);
  lf_handOverRemovals();
  // A sent creation is named by the answer to the in-range request; its notice removes it.
  const auto creationsEnd = os::clock().steadyNow() + creationWaitBound;
  while ((lf_anyAwaitingObject(liveActs) || lf_anyAwaitingObject(parkedActs)) && lf_linkUp() &&
         os::clock().steadyNow() < creationsEnd) {
    gf_requestAircraftInRange(static_cast<std::uint32_t>(injectionRadiusMeters.load()));
    sleepFor(exitPoll);
    gf_drainSimNotices();
    lf_handOverRemovals();
  }
  if (lf_anyAwaitingObject(liveActs) || lf_anyAwaitingObject(parkedActs))
    gf_writeLogWarning("creations the simulator did not confirm may be left in the simulator");
  // Objects made for us that no answer named: the link knows their ids and removes them.
  if (lf_linkUp()) {
    gf_requestUnclaimedRemoval();
    const auto takenEnd = os::clock().steadyNow() + removalWaitBound;
    while (gf_unclaimedRemovalPending() && lf_linkUp() && os::clock().steadyNow() < takenEnd) sleepFor(exitPoll);
  }
  const auto removalsEnd = os::clock().steadyNow() + removalWaitBound;
  while (lf_linkUp() && os::clock().steadyNow() < removalsEnd) {
    {
      std::lock_guard lock(simMutex);
      if (removeQueue.empty()) break;
    }
    sleepFor(exitPoll);
  }
}

namespace {

void lf_restartReset(ExitReason reason) {
  gf_resetProgramState(ResetScope::restart, reason == ExitReason::RESTART_IPP);
  if (restartRequestsOpenHook != nullptr) restartRequestsOpenHook();
}

}  // namespace

void lf_resetTimeShift() {
  for (IntEditParameter* field : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS}) {
    field->setClamped(0);
    field->save();
  }
}

void lf_restartCountdown(int seconds) { lf_countdown(seconds, gf_exitRequestCount()); }

void FinalExit(int delaySeconds) {
  const CountedThread counted;
  const ExitReason reason = exitReason.load();
  const std::uint64_t generation = gf_exitRequestCount();
  const bool restart = isRestart(reason);
  try {
    gf_writeLog(hvl::format("Exiting: {}", gf_exitReasonName(reason)));
    if (reason == ExitReason::RESTART) gf_showNotice("Prepare for a restart ...", true);
    if (!weatherClient.guid().empty()) {
      // The readers end their requests and pauses at the stop: the wait ends with them.
      gf_stopReaders(std::chrono::seconds(3));
      gf_deauthenticate();
    }
    sleepFor(std::chrono::milliseconds(500));
    // The engine's containers belong to the start-up thread: wait until its loop has seen the
    // request and ended (a long step can outlast the pause above).
    for (int i = 0; i < 600 && startUpThreadRunning; ++i) sleepFor(std::chrono::milliseconds(10));
    const bool containersFree = !startUpThreadRunning;
    if (containersFree) {
      gf_removeSessionTraffic();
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
    if (containersFree) liveryByHexId.clear();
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
    if (containersFree && !gf_parkAirport().code.empty()) gf_resetParking();
    // The park airport's workers and the parked traffic request still write what the program's
    // end destroys; they are the start-up thread's, so only once its loop has ended.
    if (containersFree) {
      lf_waitParkAirportWork();
      gf_waitParkedTrafficFetch();
    }
    for (int i = 0; i < 61 && activeThreads > 1; ++i) sleepFor(std::chrono::milliseconds(100));
    if (restart) {
      if (!lf_waitForSessionThreads()) {
        lf_endInsteadOfRestart();
        return;
      }
      {
        std::lock_guard lock(simClientThreadMutex);
        if (simClientThread.joinable()) simClientThread.join();
        simClientThread = StoppableThread();
      }
      gf_joinReaderThreads(false);
      lf_restartReset(reason);
      // The window was closed while this exit ran (the close found the exit busy and only left
      // its mark): the user's end instead of a new session.
      if (closedWhileExiting.exchange(false)) {
        gf_requestExit(ExitReason::USER_CLOSED_SIM, 0);
        return;
      }
      lf_countdown(delaySeconds, generation);
      // A request during the countdown (the window closed) has started its own exit: leave
      // the program's end to it instead of starting a new session.
      if (exitRequested || userClosed || lf_newRequestSince(generation)) return;
    } else if (containersFree) {
      blockedCallsigns.clear();
    }
    lf_handOver(restart);
  } catch (...) {
    lf_reportCurrentException("FinalExit");
    // The exit must always complete: a final exit still ends the program, a restart starts
    // the next session once the old one has ended. A newer request owns the end already.
    if (lf_newRequestSince(generation)) return;
    if (restart && !lf_waitForSessionThreads()) {
      lf_endInsteadOfRestart();
      return;
    }
    if (lf_newRequestSince(generation)) return;
    lf_handOver(restart);
  }
}

}  // namespace hvl
