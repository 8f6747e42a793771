/*
 * Drives the session in steps about 10 ms apart until an exit is requested or the user closes.
 * While the simulator runs, a step serves the window's requests and moves traffic and parking on;
 * when it also finds secondTick set, it takes it and does the per-second work, with slower jobs
 * hung on multiples of secondCount. While the flight stands still, a reduced tick drains notices
 * and does light housekeeping. Other threads talk to the loop through atomic flags, so a request
 * waits until the loop reaches the place that takes it.
 */
#include "app/main_loop.h"

#include <algorithm>

#include "airports/park_airport.h"
#include "airports/parking_file.h"
#include "airports/parking_position.h"
#include "app/edit_fields.h"
#include "app/exit_restart.h"
#include "app/main_window.h"
#include "app/session.h"
#include "app/startup.h"
#include "engine/admission.h"
#include "engine/engine_state.h"
#include "engine/engine_step.h"
#include "engine/parking_lock.h"
#include "engine/removal.h"
#include "engine/stand_conflicts.h"
#include "feed/service_client.h"
#include "liveries/matching_reports.h"
#include "parking/park_airport_choice.h"
#include "parking/parking_services.h"
#include "parking/plan/parking_adjustments.h"
#include "parking/plan/static_plan.h"
#include "platform/format.h"
#include "platform/os/clock.h"
#include "shell/errors.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/status_line.h"
#include "shell/step_timing.h"
#include "shell/time_slots.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/user_aircraft.h"

namespace hvl {

std::atomic<int> secondCount{0};
bool flightPaused = false;
// Steps left until the next housekeeping of a stopped flight: 100 steps of 10 ms make about one
// second, since no simulator second arrives to count by.
int pausedTickCount = 100;
std::atomic<std::int64_t> lastSimClock{0};

std::atomic<bool> parkingUpdateRequested{false};
bool parkingUpdatePass = false;
std::atomic<bool> parkTrafficOnlyChanged{false};
std::atomic<bool> rereadRequested{false};
std::atomic<bool> flushStaticRequested{false};
std::atomic<bool> removeBlockedRequested{false};
std::atomic<bool> clearRefusedRequested{false};
std::atomic<bool> navLightsRequested{false};
std::atomic<bool> autoRangeRequested{false};
std::atomic<bool> trimLiveRequested{false};

namespace {

constexpr auto stepPeriod = std::chrono::milliseconds(10);

}  // namespace

// While parkingBusy is set the request is left standing, and a later call tries again. The button
// and DESTINATION are enabled again here whether or not the stand could be set.
void lf_handleRereadRequest() {
  if (!rereadRequested || parkingBusy) return;
  std::string text;
  if (gf_setReservedStand(true, text)) gf_showNotice(text, true);
  REREAD_BUTTON.enable();
  DESTINATION.enable();
  rereadRequested = false;
}

// AUTO_RANGE switched in the window: only this thread writes the radius, so the automatic
// one and the manual one put back never mix.
static void lf_applyAutoRangeSwitch() {
  if (AUTO_RANGE.value()) {
    gf_computeAutoRange();
    return;
  }
  // Switched off: the short-range mark goes with the automatic radius, and the stored manual range
  // is put back and shown.
  autoRangeShort = false;
  gf_setInjectionRadius(manualLateralRange);
  LATERAL_RANGE.showValue();
}

// Most flags are taken with exchange before their work starts, so a request raised during that
// work is kept for the next step. Renewal comes first and empties both live and parked traffic;
// the parking it asks for is rebuilt later, by the two-pass update in lf_mainLoopStep.
void lf_handleWindowRequests() {
  if (trafficRenewalRequested.exchange(false)) {
    gf_removeAllLiveTraffic();
    gf_removeAllParked();
    parkingUpdateRequested = true;
  }
  if (navLightsRequested.exchange(false)) {
    // The value as it is now: two quick clicks leave the lights as the box shows them.
    const std::uint32_t on = NAV_LIGHTS_WHILE_PARKED.value() ? 1 : 0;
    for (const Act& parked : parkedActs)
      if (parked.state == ActState::active) gf_queueNavLights(parked.objectId, on);
    for (const LiveAct& live : liveActs)
      if (live.state == ActState::active && live.phase == FlightPhase::atStand) gf_queueNavLights(live.objectId, on);
  }
  if (trimLiveRequested.exchange(false)) gf_trimToMaxLive();
  if (autoRangeRequested.exchange(false)) lf_applyAutoRangeSwitch();
}

// The first call after a stop closes the feed gate and drops the buffered positions. Requests
// taken in the per-second work, such as flushStaticRequested or a parking update, stay pending
// until the flight runs again, because secondCount does not advance here.
void lf_flightNotRunningTick() {
  if (!flightPaused) {
    gf_setFeedBufferGate(false);
    flightPaused = true;
    pausedTickCount = 100;
    gf_clearPositionBuffers();
    gf_writeLog(hvl::format("{} Flight not running", gf_utcTimeOfDay()));
  }
  gf_drainSimNotices();
  if (--pausedTickCount <= 0) {
    lf_handleWindowRequests();
    lf_handleRereadRequest();
    gf_updateQueryBox();
    pausedTickCount = 100;
    lf_refreshLiveCount();
    hh_now = gf_currentDaySlot();
  }
}

void lf_everySecond() {
  // First second after a stop: this undoes what the first stopped tick did and opens the feed gate
  // again.
  if (flightPaused) {
    flightPaused = false;
    gf_writeLog(hvl::format("{} Flight resumed", gf_utcTimeOfDay()));
    gf_setFeedBufferGate(true);
  }
  gf_statusLineSecond();
  lf_refreshLiveCount();
  hh_now = gf_currentDaySlot();
  if (SIM_TIME.value()) {
    const std::int64_t simClock = simTimeEpoch.load();
    const std::int64_t jump = simClock - lastSimClock.load();
    // A step of 30 s or more either way means the simulator's time was set, not that it ran on;
    // smaller steps leave the shift alone. With the system clock at 10:00:00 and the simulator at
    // 08:29:30, 5430 s give a shift of 90 minutes. A simulator clock ahead of the system gives a
    // negative number, which is clamped to 0.
    if (jump >= 30 || jump <= -30) {
      const std::int64_t minutes = (os::systemSeconds() - simClock) / 60;
      lf_applyTimeShift(static_cast<int>(std::clamp<std::int64_t>(minutes, 0, 1'000'000)), false);
    }
    lastSimClock = simClock;
  }
  ++secondCount;

  gf_checkNextParkedTwin();

  // INITIAL_LOAD_ONLY is switched on as well, otherwise the 20-minute parking update would bring
  // the flushed aircraft back. This sets the live value and the check box; nothing is saved here.
  if (flushStaticRequested.exchange(false)) {
    gf_removeAllParked();
    if (!INITIAL_LOAD_ONLY.value()) {
      INITIAL_LOAD_ONLY.liveValue = true;
      INITIAL_LOAD_ONLY.showCheck();
    }
  }

  if (userOnGround) {
    if (COLLISION_USER_GND.value()) gf_userGroundCollision();
  } else if (COLLISION_USER_AIR.value()) {
    for (LiveAct& act : liveActs)
      if (gf_userCollision(act)) break;
  }
  gf_liveParkedCollisionPass();

  // Taken before the callsign is read: a callsign blocked meanwhile asks again.
  if (removeBlockedRequested.exchange(false)) {
    const std::string blocked = BLOCK_CALLSIGN.value();
    if (!blocked.empty()) {
      for (LiveAct& act : liveActs) {
        if (act.identity.callsign == blocked && act.state == ActState::active) {
          gf_removeAct(act);
          break;
        }
      }
    }
  }
}

// The counts are nested, which works because 60, 1200 and 86400 are multiples of one another and
// of 30.
void lf_every30Seconds() {
  if (clearRefusedRequested.exchange(false)) refusedModels.clear();
  if (AUTO_RANGE.value()) gf_computeAutoRange();
  if (readerError) {
    gf_showError("1001: RT error");
    gf_requestExit(ExitReason::SYSTEM_ERROR, 0);
  }
  if (secondCount % 60 == 0) {
    gf_logStepTimings();
    // Minutes until the next multiple of 1200 s: second 60 gives 19, second 1140 gives 1, and
    // second 1200 starts again at 20.
    mainWindowState.minutesToRenewal = 20 - ((secondCount / 60) % 20);
    gf_invalidateBand(controlsBand);
    if (secondCount % 1200 == 0) {
      gf_logRefusedModels();
      if (parkingActive && (!INITIAL_LOAD_ONLY.value() || RT_PARKTRAFFIC_ONLY.value()) && !parkingUpdateRequested)
        parkingUpdateRequested = true;
      if (secondCount % 86400 == 0) {
        secondCount = 0;
        gf_logLiveryMatchingSummary();
        liveryByHexId.clear();
      }
    }
  }
}

void lf_mainLoopStep() {
  const TimedScope timed(mainStepTiming);
  if (!simRunning) {
    lf_flightNotRunningTick();
    return;
  }
  lf_handleWindowRequests();
  gf_trafficStep();
  gf_staticParkingStep();
  gf_parkAirportStep();
  bool tick = true;
  // Takes the tick if there is one. Seconds that arrive while a tick is still waiting merge into
  // it, so secondCount counts handled ticks.
  if (!secondTick.compare_exchange_strong(tick, false)) return;
  lf_everySecond();
  const int n = secondCount;
  if (n % 15 != 0) {
    // Counts of 16 and 61 fall mostly between the 15-second jobs. Where they meet, as at 240, the
    // 15-second work runs instead and this turn is skipped.
    if (n % 16 == 0 && !parkingUpdatePass) gf_parkAirportCycle(false);
    if (n % 61 == 0 && !parkedActs.empty())
      for (LiveAct& act : liveActs) gf_removeParkedTwin(act);
    return;
  }
  gf_updateReaderLights();
  gf_setReferencePosition(engineUserState.lat, engineUserState.lon);
  gf_updateQueryBox();
  if (!reservedStand.empty()) gf_freeReservedStand();
  lf_handleRereadRequest();
  // An update takes two rounds, 15 s apart: the first locks the controls and starts collecting
  // seen traffic, the second does the parking. A request raised between them is served by the
  // second round.
  if (parkingUpdateRequested) {
    if (!parkingUpdatePass) {
      parkingUpdatePass = true;
      gf_lockParkingControls();
      trafficClient.collectSeen = true;
    } else {
      parkingUpdatePass = false;
      const bool changed = parkTrafficOnlyChanged.load();
      gf_clearError();
      if (!gf_parkAirport().code.empty() && !parkingPositions.empty()) {
        gf_parkingAdjustments(changed);
        // Cleared only once the adjustments have run; without an airport or stands the change
        // waits for the next update.
        parkTrafficOnlyChanged = false;
      }
      parkingUpdateRequested = false;
    }
  }
  // Comes after the parking block, so an update asked for at second 1200 starts its first round at
  // 1215 and parks at 1230.
  if (n % 30 == 0) lf_every30Seconds();
}

void mainLoop() {
  auto& clock = os::clock();
  try {
    gf_updateReaderLights();
    secondCount = 0;
    auto deadline = clock.steadyNow() + stepPeriod;
    hh_now = gf_currentDaySlot();
    gf_setFeedBufferGate(true);
    // Asks Windows for 1 ms timer resolution, as the default is too coarse for 10 ms steps. It has
    // to be given back on both ways out of the loop.
    os::timeBeginPeriod(1);
    for (;;) {
      lf_mainLoopStep();
      // A late step does not move the grid: if the step due to end at 10 ms ends at 27, the next
      // deadline is 20, and steps follow without sleep until they have caught up or a tick
      // restarts the grid.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.steadyNow());
      if (left.count() >= 1) clock.sleepUntil(deadline);
      // The grid of steps follows the simulator's second.
      deadline = secondTick ? clock.steadyNow() + stepPeriod : deadline + stepPeriod;
      if (exitRequested || userClosed) break;
    }
    os::timeEndPeriod(1);
  } catch (...) {
    // Counted before the report, because the report itself may request an exit.
    const std::uint64_t requestsBefore = gf_exitRequestCount();
    lf_reportCurrentException("mainLoop");
    os::timeEndPeriod(1);
    // The traffic would stand still while the window looks alive: start again. A system
    // failure has asked for its own exit, which wins (even when that exit is over already).
    if (gf_exitRequestCount() == requestsBefore) gf_requestExit(ExitReason::RESTART, 15);
  }
}

// Drops requests left from the ended session so that the next one does not act on them.
// parkTrafficOnlyChanged and lastSimClock keep their values.
void gf_resetMainLoop() {
  secondCount = 0;
  flightPaused = false;
  parkingUpdateRequested = false;
  parkingUpdatePass = false;
  removeBlockedRequested = false;
  navLightsRequested = false;
  autoRangeRequested = false;
  trafficRenewalRequested = false;
  trimLiveRequested = false;
  flushStaticRequested = false;
  rereadRequested = false;
  clearRefusedRequested = false;
  gf_resetStepTimings();
}

}  // namespace hvl
