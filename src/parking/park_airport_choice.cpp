/*
 * Decides, cycle by cycle, which airport is the park airport and when its stands are loaded.
 * gf_parkAirportCycle first serves a pending load, then either leaves the current park airport or
 * looks for a new one; an empty code in parkAirport means there is none. On the ground the airport
 * comes from the airports database, in flight from the front of parkAirports, which is why that
 * list is kept in order of distance. Work handed to a worker comes back through gf_parkAirportStep
 * and ends in the same lf_groundAirportTested and lf_standsLoaded as work done at once.
 */
#include "parking/park_airport_choice.h"

#include <mutex>
#include <optional>

#include "airports/airport_files.h"
#include "airports/park_airport.h"
#include "airports/parking_file.h"
#include "feed/service_client.h"
#include "parking/park_airport_list.h"
#include "parking/park_airport_stands.h"
#include "parking/park_airport_work.h"
#include "parking/parking_services.h"
#include "parking/static_plan_data.h"
#include "platform/format.h"
#include "refdata/airports_database.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/status_line.h"
#include "shell/time_slots.h"
#include "simlink/user_aircraft.h"

namespace hvl {

bool parkLoadPending = false;
LatLon cycleUserPosition;

namespace {

// Both limits are inclusive: with a range of 30 and a height of 5000, an airport at 30.0 nm is in
// sight from 5000 but not from 5001.
bool lf_inSight(double distanceNm) {
  return distanceNm <= AIRPORT_RANGE.value() && engineUserState.heightAboveGround <= AIRPORT_HEIGHT.value();
}

// A failed load closes the airport again, and the next cycle may choose it anew.
void lf_standsLoaded(const std::string& error) {
  // An empty text means success here, unlike an empty optional, which means that the outcome is
  // still to come.
  if (!error.empty()) {
    gf_showNotice(error, true);
    // Not loaded: nothing of it may be saved over its learned file.
    parkingActive = false;
    lf_closeParkAirport();
  } else if (calculateStaticParking != nullptr) {
    calculateStaticParking();
  }
  DESTINATION.enable();
}

void lf_loadStandsNow() {
  gf_clearNotice();
  parkLoadPending = false;
  // No outcome means that the file is being fetched; gf_parkAirportStep then hands it to
  // lf_standsLoaded once it has arrived.
  if (const std::optional<std::string> error = lf_loadParkAirportStands()) lf_standsLoaded(*error);
}

// icao empty: no airport within reach.
void lf_groundAirportTested(const std::string& icao, bool available, bool now) {
  if (icao.empty()) {
    gf_showNotice("User aircraft on the ground, no airport in sight", true);
  } else if (available) {
    gf_writeLogText(hvl::format("User aircraft on the ground at {}", icao));
    if (lf_setParkAirport(icao)) lf_loadParkAirport(now);
  } else {
    gf_showNotice(hvl::format("User aircraft on the ground at {}", icao) + ", no airport file found", true);
  }
}

// The list ordered by distance while the user moves and no destination is set.
void lf_sortByDistance(const LatLon& position) {
  std::lock_guard lock(parkAirportsMutex);
  if (parkAirports.empty()) return;
  // The new position is stored even while a destination is set, so clearing the destination does
  // not sort by itself: the next change of position does. For a user who stands still only the
  // front entry is measured, which also replaces the 0.0 of an entry just put there.
  if (position.lat != cycleUserPosition.lat || position.lon != cycleUserPosition.lon) {
    cycleUserPosition = position;
    if (!DESTINATION.value().empty()) return;
    for (ParkAirportEntry& entry : parkAirports) entry.distanceNm = gf_distanceNm(entry.position, position);
    parkAirports.sort([](const ParkAirportEntry& a, const ParkAirportEntry& b) { return a.distanceNm < b.distanceNm; });
  } else {
    ParkAirportEntry& first = parkAirports.front();
    first.distanceNm = gf_distanceNm(first.position, position);
  }
}

// Gives a copy, so that callers can measure distances and write to the log without holding the
// list's lock.
std::optional<ParkAirportEntry> lf_firstListed() {
  std::lock_guard lock(parkAirportsMutex);
  if (parkAirports.empty()) return std::nullopt;
  return parkAirports.front();
}

}  // namespace

void gf_parkAirportCycle(bool now) {
  // While the plan waits for its parked traffic or its stands, it has not been placed yet.
  const bool waiting = lf_parkAirportWorkPending() || (staticParkingPending != nullptr && staticParkingPending());
  if (staticPlan.empty() && !waiting && finishStaticPlacement != nullptr) finishStaticPlacement();
  // An announced load comes before the position test, because it can go on while the position is
  // unknown. The cycle ends here, as a failed load may have closed the airport again.
  if (parkLoadPending) {
    lf_loadStandsNow();
    return;
  }
  const LatLon position{engineUserState.lat, engineUserState.lon};
  if (!gf_isPositionKnown(position)) return;
  lf_sortByDistance(position);
  if (!parkAirport.get().code.empty()) {
    lf_leaveParkAirport(position);
  } else {
    lf_chooseParkAirport(position, now);
  }
}

void gf_parkAirportStep() {
  if (const std::optional<GroundAnswer> answer = lf_takeGroundTest()) {
    // A park airport chosen meanwhile keeps its place.
    if (parkAirport.get().code.empty()) lf_groundAirportTested(answer->icao, answer->available, answer->now);
  }
  if (const std::optional<std::string> error = lf_takeParkAirportStands()) lf_standsLoaded(*error);
}

void lf_announceCalculation() {
  if (lockParkingControls != nullptr) lockParkingControls();
  trafficClient.collectSeen = true;
}

void lf_chooseParkAirport(const LatLon& position, bool now) {
  if (userOnGround.load()) {
    // The answer of a running test decides first.
    if (lf_parkAirportWorkPending()) return;
    // What the local folders tell is taken at once; what needs the update host (a stock probe,
    // the stands of two neighbouring airports) comes from the worker.
    if (gf_closestAirportReadsStands(position)) {
      lf_startGroundTest(position, now);
      return;
    }
    const std::optional<AirportRecord> airport = gf_closestAirport(position);
    if (!airport) {
      lf_groundAirportTested({}, false, now);
    } else if (gf_localApfAvailable(airport->code)) {
      lf_groundAirportTested(airport->code, true, now);
    } else {
      // Without a local file the worker chooses the airport again from the same position and asks
      // gf_apfAvailable.
      lf_startGroundTest(position, now);
    }
    return;
  }
  DESTINATION.enable();
  const std::optional<ParkAirportEntry> first = lf_firstListed();
  if (!first) return;
  // Measured again because the stored distance may be old: while a destination is set, a moving
  // user's list is not updated.
  const double distance = gf_distanceNm(first->position, position);
  if (lf_inSight(distance) && lf_setParkAirport(first->icao)) {
    gf_showNotice(hvl::format("{} in sight at {:.1F} nm", first->icao, distance), true);
    parkLoadPending = true;
    lf_announceCalculation();
  }
}

// On the ground no airport is left. In flight, a park airport still in sight gives way only to a
// front entry that is in sight and at most as far: with the park airport at 12.0 nm, an entry at
// 12.0 takes over and one at 12.1 does not. The new airport is not set here: the reset empties
// parkAirport, and a following cycle can choose the front entry.
void lf_leaveParkAirport(const LatLon& position) {
  if (userOnGround.load()) return;
  const AirportRecord airport = parkAirport.get();
  const double distance = gf_distanceNm({airport.lat, airport.lon}, position);
  if (lf_inSight(distance)) {
    const std::optional<ParkAirportEntry> first = lf_firstListed();
    if (!first || first->icao == airport.code) return;
    const double firstDistance = gf_distanceNm(first->position, position);
    if (!lf_inSight(firstDistance) || firstDistance > distance) return;
    gf_writeLogText(hvl::format("\n{} {} is in sight ({:.1F} nm), parked aircraft at {} will be removed first",
                                gf_timeOfDay(), first->icao, firstDistance, displayLabel(airport)));
  } else {
    gf_writeLogText(hvl::format("\n{} {} is out of sight ({:.1F} nm), parked aircraft will be removed", gf_timeOfDay(),
                                displayLabel(airport), distance));
  }
  gf_resetParking();
}

bool lf_setParkAirport(const std::string& icao) {
  const std::optional<AirportRecord> found = gf_findAirport(icao);
  // An unknown code leaves the current park airport as it was.
  if (!found) return false;
  parkAirport.set(*found);
  gf_writeLogText(hvl::format("The park airport is {}", displayLabel(*found)));
  return true;
}

void lf_loadParkAirport(bool now) {
  if (now) {
    lf_loadStandsNow();
    return;
  }
  parkLoadPending = true;
  lf_announceCalculation();
}

// The place at the front lasts while DESTINATION has a value, since lf_sortByDistance then leaves
// the order alone. Moving a listed airport changes only the order, so the file is rewritten just
// for a new one.
void gf_destinationToFront(const std::string& icao, const LatLon& position) {
  bool added = false;
  {
    std::lock_guard lock(parkAirportsMutex);
    auto found = parkAirports.begin();
    while (found != parkAirports.end() && found->icao != icao) ++found;
    if (found != parkAirports.end()) {
      parkAirports.splice(parkAirports.begin(), parkAirports, found);
    } else {
      parkAirports.push_front({icao, {}, position, 0.0});
      added = true;
    }
  }
  // Called after the lock is released, because gf_writeParkAirports takes the same mutex, which is
  // not recursive.
  if (added) gf_writeParkAirports();
}

}  // namespace hvl
