#include "simlink/sim_client.h"

#include <array>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "platform/format.h"
#include "platform/os/clock.h"
#include "platform/simapi/simapi.h"
#include "shell/errors.h"
#include "shell/exit_request.h"
#include "shell/lifecycle_threads.h"
#include "shell/log.h"
#include "shell/sim_install.h"
#include "shell/status_line.h"
#include "shell/step_timing.h"
#include "shell/time_slots.h"
#include "shell/window_state.h"
#include "simlink/dispatch.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/requests.h"
#include "simlink/user_aircraft.h"

namespace hvl {

namespace {

using namespace std::chrono_literals;
using namespace simapi;

// A dispatch that keeps failing this long means the connection is gone.
constexpr auto lostAfter = 1s;

// The 1 ms timer resolution, held while connected and dispatching.
struct FineTimer {
  FineTimer() { os::timeBeginPeriod(1); }
  ~FineTimer() { os::timeEndPeriod(1); }
  FineTimer(const FineTimer&) = delete;
  FineTimer& operator=(const FineTimer&) = delete;
};

// One second between two attempts, cut short by a stop request.
void lf_waitBeforeRetry(const std::stop_token& stop) {
  for (int i = 0; i < 10 && !stop.stop_requested(); ++i) os::clock().sleepFor(100ms);
}

// Unregisters and closes the thread's own connection; true when the close call succeeded.
// Under simMutex, so that no request of another thread goes out on a connection being closed.
bool lf_releaseConnection(Handle h) {
  std::lock_guard lock(simMutex);
  Handle expected = h;
  if (h == nullHandle || !simConnectHandle.compare_exchange_strong(expected, nullHandle)) return true;
  for (std::uint32_t id : {DEF_USER_TITLE, DEF_USER_MODEL, DEF_USER_ON_GROUND, DEF_AI_POSITION, DEF_USER_STATE,
                           DEF_AI_ENGINE, DEF_IN_RANGE, DEF_STATIC_CG, DEF_LIGHT_STATES})
    clearDataDefinition(h, id);
  for (std::uint32_t id :
       {EVENT_SIM, EVENT_OBJECT_ADDED, EVENT_OBJECT_REMOVED, EVENT_FRAME, EVENT_POSITION_CHANGED, EVENT_FLIGHT_LOADED})
    unsubscribeFromSystemEvent(h, id);
  return succeeded(close(h));
}

void lf_clearConnectedIndicator() {
  mainWindowState.simConnected = false;
  gf_invalidateBand(statusPanelBand);
}

// Kept out of the dispatch loop: inlined there, g++ 12 takes the loop's optional for unset.
[[gnu::noinline]] Result lf_timedDispatch(Handle h) {
  const TimedScope timed(dispatchTiming);
  return callDispatch(h, lf_onSimConnectDispatch, nullptr);
}

// Pumps the connection's messages every millisecond until a stop request. A quit message or a
// dispatch that keeps failing throws.
void lf_dispatchLoop(const std::stop_token& stop, Handle h) {
  std::optional<std::chrono::steady_clock::time_point> failingSince;
  while (!stop.stop_requested()) {
    const Result r = lf_timedDispatch(h);
    const auto now = os::clock().steadyNow();
    if (succeeded(r)) {
      failingSince.reset();
    } else if (!failingSince) {
      failingSince = now;
    } else if (now - *failingSince >= lostAfter) {
      throw std::runtime_error(simLostText);
    }
    if (simQuitReceived.exchange(false)) throw std::runtime_error(simQuitText);
    const auto deadline = now + 1ms;
    os::clock().sleepUntil(deadline < now ? std::chrono::steady_clock::time_point::max() : deadline);
  }
}

}  // namespace

std::atomic<bool> simQuitReceived{false};
std::jthread simClientThread;
std::mutex simClientThreadMutex;

void lf_closeSimConnect() {
  lf_clearConnectedIndicator();
  if (!lf_releaseConnection(simConnectHandle.load())) gf_writeLogWarning("SimConnect close failed!");
  if (exitRequested) return;
  gf_writeLog(hvl::format("{} Flight Simulator no longer connected, {} will stop ...", gf_utcTimeOfDay(), "VNTR_P3D"));
  gf_requestExit(ExitReason::SIM_WAS_CLOSED, 0);
}

void SimClient(std::stop_token stop) {
  const CountedThread counted;
  bool firstPass = true;
  try {
    while (!gf_exitPending() && !stop.stop_requested()) {
      if (firstPass) {
        firstPass = false;
        gf_showNotice(hvl::format("Waiting for Prepar3Dv{} ...", gf_simMajorVersion()), true);
        gf_invalidateBand(statusPanelBand);
      }
      Handle h = nullHandle;
      if (failed(open(h, "VNTR_P3D", 0)) || h == nullHandle) {
        lf_waitBeforeRetry(stop);
        continue;
      }
      simConnectHandle = h;
      simNotConnected = false;
      simQuitReceived = false;
      lf_defineSimConnectData();
      {
        const FineTimer fine;
        lf_dispatchLoop(stop, h);
      }
      // Asked to stop: the connection is not left open for the next session.
      lf_clearConnectedIndicator();
      lf_releaseConnection(h);
    }
  } catch (const UserErrorException& e) {
    // The connection stays, so the message stays on the status line for the user to act on.
    gf_showError(e.what());
  } catch (const std::exception& e) {
    gf_showError(e.what());
    simRunning = false;
    lf_closeSimConnect();
  } catch (...) {
    gf_showError(hvl::format("Exception in {}", "SimClient"));
    simRunning = false;
    lf_closeSimConnect();
  }
  try {
    lf_rememberUserStand();
  } catch (...) {
    lf_reportCurrentException("SimClient");
  }
}

}  // namespace hvl
