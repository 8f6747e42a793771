/*
 * Runs one session on the start-up thread, step by step: simulator client, flight and position,
 * service login, weather reader, traffic reader, then the main loop. Each step relies on what the
 * earlier ones left in shared state, such as the user's position, the session id and the QNH. The
 * waits poll that state and give up on an exit request, which is tested again after each long step
 * so that no further thread starts during an exit. An exception ends the session with a notice and
 * an exit request.
 */
#include "app/session.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

#include "app/controls.h"
#include "app/edit_fields.h"
#include "app/exit_restart.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/parameter_controls.h"
#include "app/startup.h"
#include "engine/engine_state.h"
#include "feed/service_client.h"
#include "feed/traffic_reader.h"
#include "feed/weather_reader.h"
#include "parking/park_airport_list.h"
#include "parking/parking_services.h"
#include "platform/format.h"
#include "platform/os/clock.h"
#include "platform/ui/window.h"
#include "refdata/airports_database.h"
#include "shell/geometry.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/status_line.h"
#include "shell/time_slots.h"
#include "simlink/flight_plans.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/requests.h"
#include "simlink/sim_client.h"
#include "simlink/user_aircraft.h"

namespace hvl {

namespace {

using namespace std::chrono_literals;

void lf_sleep(std::chrono::milliseconds d) { os::clock().sleepFor(d); }

// Tries up to n times, sleeping d before each test of done after the first. An exit request
// ends the wait: the exit waits only a few seconds for this thread.
template <class Done, class After>
void lf_boundedWait(int n, std::chrono::milliseconds d, Done done, After after) {
  // The time limit is n times d, so 10 tries of 300 ms wait 3 s at most. The caller is not told
  // whether done came true or the tries ran out, and must test again if that matters.
  for (int i = 0; i < n && !done() && !gf_exitPending(); ++i) {
    lf_sleep(d);
    after();
  }
}

void lf_startSimClient() {
  std::lock_guard lock(simClientThreadMutex);
  // An earlier session's thread still in the slot is stopped and has ended before the new one
  // starts, so the two never share the connection slot.
  simClientThread = StoppableThread();
  simClientThread = StoppableThread(SimClient);
}

// An earlier session's reader has ended before the restart went on: its join is quick.
void lf_startReader(StoppableThread& slot, void (*body)()) {
  std::lock_guard lock(readerThreadsMutex);
  // A finished thread stays joinable until it is joined, so the slot is emptied before it takes
  // the new thread.
  if (slot.joinable()) slot.join();
  slot = StoppableThread(body);
}

}  // namespace

bool lf_waitForFlightAndPosition() {
  while (!simRunning.load()) {
    if (gf_exitPending()) return false;
    lf_sleep(100ms);
  }
  gf_requestUserOnGround();
  while (!gf_exitPending()) {
    // Both tests are needed: a position may have been reported and still hold the unset
    // coordinates. The state is asked for again every 500 ms until it is usable.
    if (userPositionKnown.load() && !gf_positionUnset(engineUserState.lat, engineUserState.lon)) break;
    engineUserState = gf_requestUserState();
    lf_sleep(500ms);
  }
  if (gf_exitPending()) return false;
  gf_requestUserTitleAndModel();
  return true;
}

// Picks the traffic radius in nautical miles: 10 on the ground, 100 or 40 above the two height
// limits, and below them a radius that follows the distance to the first park airport.
void gf_computeAutoRange() {
  const UserAircraftState& user = engineUserState;
  int radius = 0;
  if (userOnGround.load()) {
    radius = 10;
  } else if (user.altitude > AUTO_RANGE_ABOVE_HEIGHT.value()) {
    radius = 100;
  } else if (user.altitude > AIRPORT_HEIGHT.value()) {
    radius = 40;
  } else {
    // With no park airport the distance stays at 10000, which leads to the widest low-level
    // radius, 40.
    double d = 10000.0;
    {
      std::lock_guard lock(parkAirportsMutex);
      if (!parkAirports.empty()) d = gf_distanceNm({user.lat, user.lon}, parkAirports.front().position);
    }
    if (d <= 7.0) radius = 10;
    else if (d < 37.0) radius = static_cast<int>(std::lround(d)) + 3;
    else radius = 40;
  }
  const int before = LATERAL_RANGE.value();
  LATERAL_RANGE.setClamped(radius);
  // The injection radius takes the computed number, while the setting above holds it clamped to
  // its own limits.
  injectionRadiusNm = radius;
  // A nautical mile is 1852 m, and 10 km are added on top: a radius of 10 gives 28520 m.
  injectionRadiusMeters = radius * 1852 + 10000;
  // The field and the query box are refreshed only on a real change, compared after clamping.
  if (LATERAL_RANGE.value() != before) {
    LATERAL_RANGE.showValue();
    gf_updateQueryBox();
  }
  autoRangeShort = AUTO_RANGE.value() && injectionRadiusNm.load() == 10.0;
}

void lf_runSession() {
  ui::setTopmost(mainWindow.load(), ALWAYS_ON_TOP.value());
  try {
    gf_initSimLink(P3D_VERSION.value());
    gf_reserveTrafficContainers();
    gf_createFlightPlanFolders();
    mainWindowState.serviceAuthenticated = false;
    mainWindowState.simConnected = false;
    gf_invalidateBand(statusPanelBand);

    gf_readParkAirports();
    ui::enableWindow(gf_controlWindow(REREAD_BUTTON), true);
    if (const std::string destination = DESTINATION.value(); !destination.empty()) {
      if (const auto airport = gf_findAirport(destination))
        lf_applyDestination(destination, {airport->lat, airport->lon});
    }

    lf_startSimClient();
    if (!lf_waitForFlightAndPosition()) return;
    if (AUTO_RANGE.value()) {
      // This needs the position and altitude that the wait above has just obtained. The range
      // field is then locked, because its value is no longer the user's to set.
      gf_computeAutoRange();
      ui::enableWindow(gf_controlWindow(LATERAL_RANGE), false);
    }
    if (gf_exitPending()) return;
    mainWindowState.serviceIdle = false;
    gf_invalidateBand(statusPanelBand);
    if (gf_exitPending()) return;

    gf_setFeedBufferGate(false);
    gf_updateQueryBox();
    const std::string loginProblem = gf_authenticate();
    // The exit logs out what the login opened; no reader may start now.
    if (gf_exitPending()) return;
    // An empty session id is the sign of a failed login, whatever text gf_authenticate returned.
    if (weatherClient.guid().empty()) {
      // Readers without a session would only fail: the login's cause is what the user needs.
      // A message the login has shown already (an error) stays.
      if (gf_statusLineSnapshot().errorText.empty())
        gf_showError(hvl::format("No RealTraffic session, no live traffic: {}",
                                 loginProblem.empty() ? std::string("the login opened none") : loginProblem));
      mainWindowState.serviceAuthenticated = false;
      gf_invalidateBand(statusPanelBand);
      return;
    }
    mainWindowState.trafficLight = 2;
    gf_invalidateBand(statusPanelBand);
    mainWindowState.weatherLight = 2;
    gf_invalidateBand(statusPanelBand);
    lf_enableTimeShiftControls(true);

    lf_boundedWait(
        10, 300ms, [] { return !weatherClient.guid().empty(); }, [] {});
    if (gf_exitPending()) return;
    lf_startReader(weatherReaderThread, gf_weatherReader);
    // Gives the weather reader up to 3 s to deliver a QNH before the traffic reader starts, and
    // serves reread requests meanwhile. Without a QNH the session goes on all the same.
    lf_boundedWait(
        10, 300ms, [] { return mainWindowState.qnhShown.load() != 0; }, [] { lf_handleRereadRequest(); });
    if (gf_exitPending()) return;
    lf_startReader(trafficReaderThread, gf_trafficReader);
    trafficClient.setReferencePosition({engineUserState.lat, engineUserState.lon});
    if (readerError.load()) {
      gf_showError("Reader error");
      gf_requestExit(ExitReason::SYSTEM_ERROR, 0);
    }
    // Waits up to 15 s for the first traffic data. The time is truncated, so a value below one
    // second still counts as no data.
    lf_boundedWait(
        150, 100ms, [] { return std::trunc(trafficClient.dataTime.load()) != 0.0; }, [] {});
    if (gf_exitPending()) return;
    // An empty region is no error: it is logged and the main loop starts anyway.
    if (std::trunc(trafficClient.dataTime.load()) == 0.0) gf_writeLog("No traffic in this region?");

    hh_now = gf_currentDaySlot();
    gf_parkAirportCycle(true);
    mainLoop();
  } catch (const std::exception& e) {
    gf_showNotice(e.what(), true);
    mainWindowState.serviceAuthenticated = false;
    gf_invalidateBand(statusPanelBand);
    gf_requestExit(ExitReason::SYSTEM_ERROR, 0);
  }
}

}  // namespace hvl
