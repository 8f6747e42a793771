/*
 * Picks the aircraft that have to go and starts their removal. The tests for the user's path,
 * twins, ghosts, the reserved stand and the parking limit search liveActs or parkedActs for a
 * candidate and end in gf_removeAct, which marks the record and queues its object id. That call
 * erases nothing, so a loop over a list may go on after it; the record leaves once the simulator
 * reports the object gone. The two bulk removals also drop queued creations, which can take
 * records out under the loop, and therefore walk by index.
 */
#include "engine/removal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

#include "airports/half_hours.h"
#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "engine/admission.h"
#include "engine/engine_state.h"
#include "engine/feed_intake.h"
#include "engine/stand_conflicts.h"
#include "parking/parking_services.h"
#include "platform/format.h"
#include "platform/os/clock.h"
#include "shell/geometry.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/time_slots.h"
#include "shell/window_state.h"
#include "simlink/user_aircraft.h"

namespace hvl {

namespace {

// The user's position at the last parked-aircraft test on the ground.
LatLon lastUserCheckPosition;

LatLon lf_userPosition() { return {engineUserState.lat, engineUserState.lon}; }

// Initial great-circle bearing from one point to another, radians clockwise from north.
double lf_bearing(const LatLon& from, const LatLon& to) {
  // The result lies between -pi and pi. From 0N 0E to 0N 1E, y is sin(1 degree) and x is 0, which
  // gives pi/2, due east; due west comes out as -pi/2, not 3*pi/2.
  constexpr double rad = degreesToRadians;
  const double lat1 = from.lat * rad;
  const double lat2 = to.lat * rad;
  const double dLon = (to.lon - from.lon) * rad;
  const double y = std::sin(dLon) * std::cos(lat2);
  const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
  return std::atan2(y, x);
}

// Feet from a point d nm away to a line through the observer; angle between line and bearing.
double lf_feetFromLine(double distanceNm, double angle) { return distanceNm * std::abs(std::sin(angle)) * feetPerNm; }

const char* lf_groundText(bool onGround) { return onGround ? "on ground" : "airborne"; }

// An empty callsign is a missing one and matches nothing.
bool lf_sameCallsign(const std::string& a, const std::string& b) { return !a.empty() && a == b; }

// Whole seconds from then to now on the stand clock, saturated: a stand time never set (0) or
// one from a clock set far back must not overflow the difference.
std::int64_t lf_secondsSince(std::int64_t then, std::int64_t now) {
  std::int64_t difference = 0;
  // The builtin returns true when the exact difference does not fit in 64 bits. Which end to
  // saturate at then follows from comparing the two times, because the wrapped difference has lost
  // its sign.
  if (__builtin_sub_overflow(now, then, &difference))
    difference = now < then ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  // The clock counts 10,000,000 ticks to the second and the division drops the fraction:
  // 25,000,000 ticks are 2 seconds.
  return difference / 10'000'000;
}

bool lf_isLiveParked(const LiveAct& live) {
  return live.phase == FlightPhase::atStand && live.state == ActState::active;
}

}  // namespace

void gf_removeAct(Act& act) {
  // There is no object to remove yet, so the stand and the state stay as they are and only the
  // flag is left for whoever handles the creation.
  if (act.state == ActState::toCreate) {
    act.removalFlag = true;
    return;
  }
  // Its id is queued already; a second entry would remove whatever object gets the id next.
  if (act.state == ActState::removing) return;
  // The stand is free from this moment, although the object stands there until the simulator has
  // carried out the removal.
  if (ParkingPosition* stand = gf_findStandByIndex(act.standIndex)) stand->occupied = false;
  act.state = ActState::removing;
  // The state is already removing at this point. If the creation request is still on its way, the
  // notice handlers recognise a removing record with id 0 and queue the object as soon as its id
  // arrives, or erase the record when the creation is refused.
  if (act.objectId == 0) {
    gf_writeLogWarning(hvl::format("removing act {} with objectId=0 ?", act.identity.identityText()));
    return;
  }
  pendingRemovals.push_back(act.objectId);
}

void gf_removeAllParked() {
  std::size_t i = 0;
  while (i < parkedActs.size()) {
    Act& parked = parkedActs[i];
    // A requested aircraft that has its object id is waiting out its activation time. Its object
    // exists, so it is removed in the same way as an active one.
    if (parked.state == ActState::active || (parked.state == ActState::createRequested && parked.objectId != 0)) {
      gf_removeAct(parked);
    } else if (parked.state == ActState::createRequested) {
      // Copied before the call below: dropping the queued request can erase this record and move
      // the last one into its place, after which the reference names a different aircraft.
      const std::uint32_t hexId = parked.hexId;
      if (!lf_dropQueuedStatic(parked.identity.callsign)) {
        // The request was no longer in the queue, so an object may still appear. The creation
        // notice finds this flag and removes the aircraft then.
        parked.removeWhenCreated = true;
      } else if (i >= parkedActs.size() || parkedActs[i].hexId != hexId) {
        // Its record went and the last one took its place: look at that one next.
        continue;
      }
    }
    ++i;
  }
}

bool gf_userCollision(LiveAct& act) {
  if (!COLLISION_USER_AIR.value() || act.state != ActState::active) return false;
  const LatLon user = lf_userPosition();
  const double d = gf_distanceNm(user, act.simPosition());
  const double bearing = lf_bearing(user, act.simPosition());
  bool inTheWay = false;
  if (act.onGround) {
    // On the ground the line runs along the user's heading, and the aircraft must be within 50
    // feet of it. At 1 nm an angle of half a degree is about 53 feet and passes, while at 0.5 nm
    // the same angle is about 27 feet and counts as in the way.
    inTheWay = engineUserState.heightAboveGround < 500.0 && d <= 1.0 &&
               lf_feetFromLine(d, gf_angleDiff(engineUserState.heading, bearing)) <= 50.0;
  } else {
    // In the air the line is the other aircraft's heading instead, so the test asks how far the
    // user is from its flight path. At 2 nm, 3 degrees are about 636 feet and count; 4 degrees are
    // about 848 feet and do not.
    inTheWay = d <= 4.0 && std::abs(act.simState.altitude - engineUserState.altitude) < 1000.0 &&
               lf_feetFromLine(d, gf_angleDiff(bearing, act.simState.heading)) <= 700.0;
  }
  if (!inTheWay) return false;
  gf_removeAct(act);
  return true;
}

void gf_userGroundCollision() {
  if (!COLLISION_USER_GND.value() || !userOnGround) return;
  const LatLon user = lf_userPosition();
  const double userSpan = userHalfSpan.load();
  for (LiveAct& act : liveActs) {
    if (!act.onGround || act.state != ActState::active) continue;
    // Half spans are in nautical miles, as they are compared with a distance in them. Two of 0.010
    // each give a limit of 0.023 with the 15 percent margin.
    if (gf_distanceNm(user, act.simPosition()) <= (userSpan + act.halfSpan) * 1.15) {
      gf_removeAct(act);
      return;
    }
  }
  // Parked aircraft stand still, so their walk is skipped while the user is at exactly the
  // position of the last one. The live aircraft above move by themselves and are tested on each
  // call.
  if (user.lat == lastUserCheckPosition.lat && user.lon == lastUserCheckPosition.lon) return;
  lastUserCheckPosition = user;
  for (Act& parked : parkedActs) {
    if (parked.state != ActState::active) continue;
    if (gf_distanceNm(user, parked.standPosition) <= (userSpan + parked.halfSpan) * 1.1) {
      gf_removeAct(parked);
      return;
    }
  }
}

bool lf_parkedInTheWay(const LiveAct& live, const Act& parked) {
  if (parked.state != ActState::active) return false;
  const double d = gf_distanceNm(live.simPosition(), parked.standPosition);
  // Written as a negated comparison, so that a distance equal to the limit, or one that is not a
  // number, counts as in the way.
  return !((live.halfSpan + parked.halfSpan) * 1.1 < d);
}

bool removeParkedIfColliding(const LiveAct& live, Act& parked) {
  if (!lf_parkedInTheWay(live, parked)) return false;
  if (LOG.value())
    gf_writeLog(hvl::format("{:8}: {:8} removed for collision avoidance with live {}",
                            gf_standNameText(parked.standIndex), parked.identity.callsign, live.identity.callsign));
  gf_removeAct(parked);
  return true;
}

void gf_freeReservedStand() {
  // The setting holds a stand's name while aircraft carry its index, so the name is looked up
  // first and the two searches below compare indexes.
  const std::string reserved = reservedStand.get();
  std::int32_t k = 0;
  for (const ParkingPosition& stand : parkingPositions) {
    if (stand.id == reserved) {
      k = stand.index;
      break;
    }
  }
  // No stand of that name: index 0 would name every aircraft without a stand.
  if (k == 0) return;
  for (Act& parked : parkedActs) {
    if (parked.state == ActState::active && parked.standIndex == k) {
      gf_removeAct(parked);
      return;
    }
  }
  // Reached only when no active static aircraft holds the stand. A live one still on its way there
  // is left alone, since only the phase atStand counts.
  for (LiveAct& live : liveActs) {
    if (live.phase == FlightPhase::atStand && live.state == ActState::active && live.standIndex == k) {
      gf_removeAct(live);
      return;
    }
  }
}

void gf_removeParkedTwin(LiveAct& live) {
  if (!live.onGround || live.state != ActState::active) return;
  // A live ABC12 looks for a static ABC12*. The registration is compared only when there is one,
  // or two aircraft without a registration would pass for twins.
  const std::string starred = live.identity.callsign + "*";
  const std::string& registration = live.identity.registration;
  for (Act& parked : parkedActs) {
    if (parked.state != ActState::active) continue;
    if (parked.identity.callsign == starred ||
        (!registration.empty() && parked.identity.registration == registration)) {
      gf_removeAct(parked);
      return;
    }
  }
}

// Three tests run in turn, hex id, registration and callsign, and the first hit decides. Nothing
// is removed here; the caller does that on true.
bool gf_isSameAircraftAsLive(const LiveAct& live, const std::string& shortenedCallsign, bool onGround,
                             const Act& parked) {
  if (parked.state != ActState::active) return false;
  const AircraftIdentity& l = live.identity;
  const AircraftIdentity& p = parked.identity;
  const bool log = LOG.value();
  // ptHexId is compared rather than hexId, because a static record's hexId is the id under which
  // its creation notice finds it.
  if (parked.fromParkedTraffic && parked.ptHexId == live.hexId) {
    if (log)
      gf_writeLog(hvl::format("{:8}: {:8} removed, new {} {} has same hexid", gf_standNameText(parked.standIndex),
                              p.callsign, lf_groundText(onGround), l.callsign));
    return true;
  }
  if (!l.registration.empty() && l.registration == p.registration) {
    if (log)
      gf_writeLog(hvl::format("{:8}: {:8} {} removed, new {} {} has same regcode {}",
                              gf_standNameText(parked.standIndex), p.callsign, p.registration, lf_groundText(onGround),
                              l.callsign, l.registration));
    return true;
  }
  // The parked aircraft's current callsign is not part of this test, only its earlier and its
  // coupled one.
  const auto matchesParked = [&p](const std::string& callsign) {
    return lf_sameCallsign(callsign, p.earlierCallsign) || lf_sameCallsign(callsign, p.coupledCallsign);
  };
  // A live callsign ending in '_' is also tried without that character, so ABC12_ matches a parked
  // aircraft whose earlier callsign was ABC12.
  const bool ghost = !l.callsign.empty() && l.callsign.back() == '_';
  if (matchesParked(l.callsign) || matchesParked(l.coupledCallsign) || (ghost && matchesParked(shortenedCallsign))) {
    if (log)
      gf_writeLog(hvl::format("{:8}: {:8} \"{} {}\" removed, new {} {} \"{} {}\" has {} callsign {}",
                              gf_standNameText(parked.standIndex), p.callsign, p.earlierCallsign, p.coupledCallsign,
                              lf_groundText(onGround), l.callsign, l.earlierCallsign, l.coupledCallsign,
                              p.earlierCallsign == l.callsign ? "same" : "coupled", gf_timeOfDay()));
    return true;
  }
  return false;
}

int gf_liveParkedStats(bool withAverage) {
  int count = 0;
  std::int64_t halfHours = 0;
  const DaySlot now = hh_now;
  for (const LiveAct& live : liveActs)
    if (lf_liveParkedHalfHours(halfHours, now, withAverage, live)) ++count;
  if (withAverage) {
    // Half-hours divided by twice the count are mean hours, and a half is added on top: 15
    // half-hours over 3 aircraft give 2.5 + 0.5 = 3.0. With no aircraft the division is avoided
    // and the figure is 0.
    const float average = count == 0 ? 0.0f : static_cast<float>(static_cast<double>(halfHours) / (2.0 * count) + 0.5);
    // exchange stores the new figure and returns the old one, so the band is repainted only when
    // the figure has changed.
    if (mainWindowState.liveParkedAverageFit.exchange(average) != average) gf_invalidateBand(statisticsBand);
  }
  return count;
}

void lf_removeGhosts(const std::string& callsign) {
  const std::string ghostCallsign = callsign + '_';
  // A ghost that is already being removed is passed over, which keeps it from being logged and
  // blocked a second time.
  const auto ghost = std::find_if(liveActs.begin(), liveActs.end(), [&ghostCallsign](const LiveAct& live) {
    return live.state != ActState::removing && live.identity.callsign == ghostCallsign;
  });
  if (ghost == liveActs.end()) return;
  if (LOG.value()) {
    if (ghost->phase == FlightPhase::atStand)
      gf_writeLog(hvl::format("{:8}: {:8} is a ghost and will be removed, continue with {}",
                              gf_standNameText(ghost->standIndex), ghostCallsign, callsign));
    else
      gf_writeLog(
          hvl::format("          {:8} is a ghost and will be removed, continue with {}", ghostCallsign, callsign));
  }
  blockedCallsigns.push_back(ghostCallsign);
  gf_removeAct(*ghost);
}

void gf_checkNextParkedTwin() {
  // With no live aircraft the queue is left untouched and its ids wait for a later call.
  if (parkedCheckHexIds.empty() || liveActs.empty()) return;
  const std::uint32_t hexId = parkedCheckHexIds.front();
  parkedCheckHexIds.pop_front();
  const auto live =
      std::find_if(liveActs.begin(), liveActs.end(), [hexId](const LiveAct& a) { return a.hexId == hexId; });
  if (live == liveActs.end()) return;
  // This has to come before the comparison, which reads the coupled callsign that the search is
  // there to supply.
  if (!live->identity.coupledSearchDone) {
    lf_searchForCoupledCsAroundThisTime(hh_now, *live);
    live->identity.coupledSearchDone = true;
  }
  const std::string& callsign = live->identity.callsign;
  if (callsign.empty()) return;
  const std::string shortened = callsign.substr(0, callsign.size() - 1);
  for (Act& parked : parkedActs) {
    if (gf_isSameAircraftAsLive(*live, shortened, live->onGround, parked)) {
      gf_removeAct(parked);
      return;
    }
  }
}

bool lf_removeOverMaxPark(std::uint32_t hexId, LiveAct& live) {
  if (live.hexId != hexId || live.state != ActState::active) return false;
  if (LOG.value())
    gf_writeLog(
        hvl::format("{:}: {:8} max park exceeded, removed", gf_standNameText(live.standIndex), live.identity.callsign));
  gf_removeAct(live);
  return true;
}

// The earliest ends up at the back, where lf_maxParkExceeded takes it. Records move, so a
// reference or index into the list from before the call may name another aircraft afterwards.
void lf_sortByParkedSince(std::vector<Act>& acts) {
  // By a key: the week order itself runs in a circle and is no order a sort may rely on.
  gf_sortLatestInWeekFirst(acts.begin(), acts.end(), hh_now.load(), [](const Act& act) { return act.parkedSince; });
}

// With a limit w of 20, 20 live aircraft parked and a new one not yet counted, 20 < 21 and the
// live one standing longest goes. With 12 live, 9 static and no new one, only the second test
// fires, as 21 exceeds 20, and the earliest static one goes.
void lf_maxParkExceeded(bool newAct) {
  if (RT_PARKTRAFFIC_ONLY.value()) return;
  const std::int64_t n = newAct ? 1 : 0;
  const std::int64_t w = mainWindowState.maxParkShown.load();
  std::int64_t unusedHalfHours = 0;
  const DaySlot slotNow = hh_now;
  const auto i = static_cast<std::int64_t>(std::count_if(liveActs.begin(), liveActs.end(), [&](const LiveAct& live) {
    return lf_liveParkedHalfHours(unusedHalfHours, slotNow, false, live);
  }));
  // A limit of 0 spares the live aircraft here, but the static test further down still applies to
  // it.
  if (!INITIAL_LOAD_ONLY.value() && 0 < w && w < n + i) {
    // The first of those standing longest; seconds rather than ticks, so equal seconds keep
    // the list's order.
    const std::int64_t now = gf_standClockTicks();
    std::uint32_t longestHexId = 0;
    std::int64_t longest = std::numeric_limits<std::int64_t>::min();
    bool found = false;
    for (const LiveAct& live : liveActs) {
      if (!lf_isLiveParked(live)) continue;
      const std::int64_t seconds = lf_secondsSince(live.standArrivalTicks, now);
      if (!found || seconds > longest) {
        found = true;
        longest = seconds;
        longestHexId = live.hexId;
      }
    }
    for (LiveAct& live : liveActs)
      if (lf_removeOverMaxPark(longestHexId, live)) break;
  }
  // Aircraft already on their way out are counted too, as their records are still in the list.
  const auto j = static_cast<std::int64_t>(std::count_if(parkedActs.begin(), parkedActs.end(), [](const Act& parked) {
    return parked.state == ActState::active || parked.state == ActState::removing;
  }));
  if (j == 0 || w >= n + i + j) return;
  lf_sortByParkedSince(parkedActs);
  Act& earliest = parkedActs.back();
  // When the earliest one is already being removed, this call removes no other, so that one
  // aircraft too many does not cost two.
  if (earliest.state == ActState::active) gf_removeAct(earliest);
}

void gf_removeStandTraffic() {
  gf_removeAllParked();
  // Live aircraft at a stand or not yet off the ground lose their stand and go.
  std::size_t i = 0;
  while (i < liveActs.size()) {
    LiveAct& live = liveActs[i];
    const FlightPhase phase = live.phase;
    if (phase != FlightPhase::atStand && phase != FlightPhase::pushBack && phase != FlightPhase::pushedBack &&
        phase != FlightPhase::taxi && phase != FlightPhase::takeOff) {
      ++i;
      continue;
    }
    // Freed here because standIndex is cleared next: gf_removeAct finds the stand by that index
    // and could no longer reach it.
    if (ParkingPosition* stand = gf_findStandByIndex(live.standIndex)) stand->occupied = false;
    live.standPosition = {};
    live.standHeading = 0.0;
    live.standIndex = 0;
    live.cargoStand = false;
    if (live.state == ActState::active) {
      gf_removeAct(live);
    } else if (live.state == ActState::createRequested) {
      // As with the parked aircraft, the id is kept so that the loop can tell whether dropping the
      // request put another record at this position.
      const std::uint32_t hexId = live.hexId;
      if (!gf_dropQueuedCreations(live.identity.callsign)) {
        live.removeWhenCreated = true;
      } else if (i >= liveActs.size() || liveActs[i].hexId != hexId) {
        continue;  // the last aircraft took its place: look at that one
      }
    }
    ++i;
  }
}

// Adds to halfHours without clearing it, so the caller supplies the starting value.
int lf_countParkedActs(DaySlot now, std::int64_t& halfHours) {
  int count = 0;
  for (const Act& parked : parkedActs) {
    if (parked.state != ActState::active && parked.state != ActState::removing) continue;
    ++count;
    halfHours += gf_parkedHalfHours(parked.parkedSince, now);
  }
  return count;
}

void lf_removeBlocked(std::uint32_t hexId) {
  for (LiveAct& act : liveActs) {
    if (act.hexId != hexId) continue;
    if (act.state == ActState::toCreate) {
      gf_writeLog(hvl::format("{} will be removed from buffer while blocked", act.identity.identityText()));
      act.removalFlag = true;
    } else if (act.state == ActState::active) {
      gf_writeLog(hvl::format("{} removed from simulator immediately while blocked", act.identity.identityText()));
      gf_removeAct(act);
    }
    // Hex ids are unique within the list, so the search ends at the first match, whatever its
    // state.
    return;
  }
}

// Without this, a session that begins exactly where the last test was made would skip its first
// walk over the parked aircraft.
void gf_resetRemovalState() { lastUserCheckPosition = {}; }

}  // namespace hvl
