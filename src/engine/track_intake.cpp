/*
 * Turns feed records into the queue of track points an aircraft follows, times the legs between
 * them and keeps the queue going when the feed falls silent. lf_updateLiveAct filters a record and
 * hands its point to addFeedPoint, which drops it, changes the flight phase or appends it,
 * depending on the phase the aircraft is in. When the queue has no further target, trackRanDry
 * decides whether a held or extrapolated point is added. holdState ties the two sides together: it
 * is positive while such points are used up, -1 once they are spent and 0 after the feed has taken
 * over again. The setNextDueTick functions time the leg from points[0] to points[1], within the
 * look-back and look-ahead windows around the feed's own due tick.
 */
#include "engine/track_intake.h"

#include <algorithm>
#include <cmath>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "engine/admission.h"
#include "engine/engine_state.h"
#include "engine/feed_intake.h"
#include "engine/ground_movement.h"
#include "engine/removal.h"
#include "engine/takeoff_landing.h"
#include "feed/feed_handover.h"
#include "refdata/reference_database.h"
#include "shell/geometry.h"
#include "shell/numeric.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "simlink/queues.h"

namespace hvl {

namespace {

constexpr double nm450m = 0.2429805615550756;
constexpr double nm20mExact = 0.010799136069114472;
constexpr double nm22m = 0.011879049676025918;
constexpr double nm3m = 0.0016198704103671706;
constexpr double nm85mExact = 0.0458963282937365;
constexpr double nm200m = 0.10799136069114472;
// 7 x 24 x 3600 seconds at 100 ticks a second; the same scale gives the 360000 ticks an hour in
// the leg formulas.
constexpr std::int32_t oneWeekTicks = 60480000;
// In latitude about 17 m; a degree of longitude is shorter away from the equator, so there the
// same figure covers less ground.
constexpr double nearDegrees = 0.00015;

LatLon lf_at(const TrackPoint& point) { return {point.lat, point.lon}; }

bool lf_samePlace(const TrackPoint& a, const TrackPoint& b) { return a.lat == b.lat && a.lon == b.lon; }

bool lf_isCategory(const LiveAct& act, AircraftCategory category) {
  return act.category == static_cast<std::int32_t>(category);
}

std::int32_t lf_nextTick() { return gf_addTicks(engineTick.load(), 1); }

// previousPhase moves only on a real change, so setting the same phase twice does not lose where
// the aircraft came from. detectStandDeparture depends on that.
void lf_setPhase(LiveAct& act, FlightPhase phase) {
  if (act.phase != phase) act.previousPhase = act.phase;
  act.phase = phase;
}

// Degrees between the aircraft's heading and the bearing from one point to another.
double lf_offHeadingDegrees(const LiveAct& act, const TrackPoint& from, const TrackPoint& to) {
  return std::abs(gf_angleDiff(act.simState.heading, gf_initialBearing(lf_at(from), lf_at(to)))) * radiansToDegrees;
}

// A tenfold change counts when the slower speed is above 5 kt; from 5 kt or less the other must
// reach 80. So 6 to 60 kt is a jump and 6 to 59 is not, while 4 to 79 still passes.
bool lf_speedJumps(double last, double next) {
  return (last > 5.0 && next >= 10.0 * last) || (next > 5.0 && last >= 10.0 * next) || (last <= 5.0 && next >= 80.0) ||
         (next <= 5.0 && last >= 80.0);
}

// Steady cruise and slow straight taxi: the record adds nothing until the aircraft has moved.
bool lf_thinnedOut(const LiveAct& act, const LiveTrafficRecord& record) {
  const TrackPoint& last = act.points.back();
  const TrackPoint& next = record.point;
  const double elapsed = record.timestamp - act.feedTimestamp;
  const double trackChange = std::abs(gf_angleDiffDegrees(last.track, next.track));
  // The time to cover 450 m: at 450 kt records up to about 1.9 s after the last accepted one are
  // dropped. A track change above 1 degree lets the record through at once.
  if (next.airborne && next.groundSpeed > 120.0 && trackChange <= 1.0)
    return elapsed <= nm450m / next.groundSpeed * 3600.0;
  if (!next.airborne && next.groundSpeed <= 30.0 && trackChange <= 2.0) {
    // The time to cover 20 m, at most 15 s: about 3.9 s at 10 kt, and the full 15 s at 2 kt or at
    // a standstill.
    const double limit = next.groundSpeed > 0.0 ? std::min(15.0, nm20mExact / next.groundSpeed * 3600.0) : 15.0;
    return elapsed <= limit;
  }
  return false;
}

// The stationary points at the end of a stop that did not last.
void lf_endStop(LiveAct& act, const TrackPoint& next) {
  auto& points = act.points;
  if (next.airborne || points.empty() || !points.back().stationary) return;
  if (next.stationary) {
    // With nothing but stationary points queued, the front one is enough. The new point then
    // becomes the second, which addFeedPoint needs to renew the pair.
    if (std::all_of(points.begin(), points.end(), [](const TrackPoint& p) { return p.stationary; }))
      points.erase(points.begin() + 1, points.end());
    return;
  }
  const std::size_t size = points.size();
  // The 2nd to 6th point from the end, never the front one.
  for (std::size_t back = 2; back <= 6 && back < size; ++back) {
    const std::size_t x = size - back;
    if (points[x].stationary) continue;
    // The length of the stop, measured from the last moving point. Under 15 full seconds, or when
    // the aircraft has come no farther than 22 m from that point, the stop is cut out and the
    // track runs straight on.
    const std::int64_t stopTicks =
        static_cast<std::int64_t>(points.back().dueTick) - static_cast<std::int64_t>(points[x].dueTick);
    if (stopTicks / 100 < 15 || gf_distanceNm(lf_at(next), lf_at(points[x])) <= nm22m)
      points.erase(points.begin() + static_cast<std::ptrdiff_t>(x) + 1, points.end());
    return;
  }
}

// A touch-and-go: the take-off configuration again, without the take-off events.
void lf_touchAndGo(LiveAct& act) {
  // Set directly, so previousPhase stays as it was. rollingOut also stays set until tookOff clears
  // it; tookOffSeen is what keeps addFeedPoint from coming here again for the next point.
  act.phase = FlightPhase::taxi;
  act.tookOffSeen = true;
  setThrottle(act, 3);
  setSpoilers(act, 16383);
  setFlaps(act, 1);
  act.onApproach = false;
  act.landedHere = false;
  act.cleanConfigSet = false;
  gf_queueLights(act.objectId, LightSet{1, 1, 1, 1, 1, 1, 0});
  act.lookBackTicks = 3000;
  act.lookAheadTicks = 5000;
}

void lf_finishDue(LiveAct& act, std::int64_t due) {
  if (act.points.size() < 2) return;
  TrackPoint& target = act.points[1];
  // Outside a hold the wanted tick may differ from the feed's only within the windows: with the
  // feed due at 10000 and both windows 3000, a wanted 14000 becomes 13000 and 5000 becomes 7000.
  // During a hold there is no feed time to respect.
  if (act.holdState <= 0) {
    const std::int64_t feedDue = target.dueTick;
    due = std::max(due, feedDue - act.lookBackTicks);
    due = std::min(due, feedDue + act.lookAheadTicks);
  }
  // Applied last, so that a due tick in the past is raised to now even where the window would
  // allow it.
  due = std::max(due, static_cast<std::int64_t>(engineTick.load()));
  target.dueTick = gf_addTicks(0, due);
}

// Ticks of a leg of that length at that speed; a speed of 0 (or nearly) saturates.
std::int64_t lf_legTicks(double distanceNm, double speedKnots) {
  // 1 nm at 120 kt gives 3000 ticks, or 30 s. The floor of 25 keeps a very short leg from ending
  // at once.
  return std::max<std::int64_t>(25, gf_roundToInt32(distanceNm * 360000.0 / speedKnots));
}

// The automatic range sits at its 10 nm minimum.
bool lf_shortRangeMode() { return AUTO_RANGE.value() && LATERAL_RANGE.value() <= 10; }

bool lf_inTheAir(const LiveAct& act) { return !act.points.empty() && act.points.front().airborne; }

}  // namespace

void lf_setDueWindows(LiveAct& act) {
  act.lookBackTicks = 3000;
  act.lookAheadTicks = act.tookOffSeen ? 5000 : 3000;
}

// True means that the record belongs to this aircraft, even when it was dropped; only another
// hexId gives false.
bool lf_updateLiveAct(const LiveTrafficRecord& record, LiveAct& act) {
  if (act.hexId != record.hexId) return false;
  if (act.state == ActState::recreate || act.state == ActState::removing) return true;
  if (!act.points.empty()) {
    // Also drops records older than the last accepted one, whose difference is negative.
    if (record.timestamp - act.feedTimestamp <= 1.0) return true;
    if (lf_speedJumps(act.points.back().groundSpeed, record.point.groundSpeed)) return true;
    // Skipped during a hold, so that even a record which adds little can bring the aircraft back
    // to its real track.
    if (act.holdState <= 0 && lf_thinnedOut(act, record)) return true;
  }
  if (act.state == ActState::toCreate && !lf_passesAltitudeGate(record)) return true;
  if (!mergeFeedIdentity(act, record)) return true;
  // Moved on only for records that passed every filter. The thinning thus measures from the last
  // accepted record, and a row of dropped ones cannot postpone the next point for ever.
  act.feedTimestamp = record.timestamp;
  addFeedPoint(act, record.point);
  return true;
}

// Cases that return have dealt with the point or dropped it; those that break go on to the common
// part below, which appends it.
void addFeedPoint(LiveAct& act, TrackPoint point) {
  auto& points = act.points;
  if (points.size() > 200) {
    gf_removeAct(act);
    return;
  }
  // A held aircraft whose feed position is too far from where it waits is removed rather than
  // moved across the gap.
  if (act.holding && !points.empty() &&
      gf_distanceNm(lf_at(point), lf_at(points.front())) > HOLDING_THRESHOLD_METERS.value() * nmPerMetre) {
    act.holding = false;
    act.holdStartTick = 0;
    gf_removeAct(act);
    return;
  }
  switch (act.phase) {
    case FlightPhase::initial:
      if (!points.empty() && !markStationaryPoint(act, point)) return;
      // Due ticks must rise along the queue, as each leg is timed from one point to the next.
      if (!points.empty() && points.back().dueTick >= point.dueTick)
        point.dueTick = gf_addTicks(points.back().dueTick, 1);
      points.push_back(point);
      return;
    case FlightPhase::enteringStand:
    case FlightPhase::atStand:
      // Until the simulator object exists there is no departure to detect, so the point is
      // ignored.
      if (act.state == ActState::toCreate || act.state == ActState::createRequested) return;
      if (!detectStandDeparture(act, point)) return;
      break;
    case FlightPhase::pushBack:
      // Points are not queued during the push-back; at countdown 2 they only tell the side to turn
      // to. A track of exactly 0 without a valid heading counts as unknown.
      if (!STRAIGHT_PBS_ONLY.value() && act.pushBackCountdown == 2) {
        const bool known = point.headingValid || point.track != 0.0;
        if (known) {
          const double direction = point.headingValid ? point.trueHeading : point.track * degreesToRadians;
          act.pushBackTurnSide = gf_angleDiff(act.simState.heading, direction) > 0.0;
          act.pushBackTurnKnown = true;
        }
      }
      return;
    case FlightPhase::pushedBack: {
      const double c = gf_distanceNm(lf_at(point), act.simPosition());
      // Past 2.75 half spans the distance must also be growing, past 6 it is enough by itself.
      // With a half span of 18 m that is 49.5 m and 108 m; until then the aircraft holds.
      if ((c > 2.75 * act.halfSpan && c > act.lastPushedBackDistance) || c > 6.0 * act.halfSpan) {
        point.stationary = false;
        if (act.holdState > 0) {
          act.holdState = 0;
          // The waiting point ends on the next tick, so the aircraft sets off without sitting out
          // the rest of the hold.
          if (!points.empty()) points.front().dueTick = lf_nextTick();
          lf_setDueWindows(act);
        }
        act.pushBackTurnKnown = false;
        act.pushBackCountdown = 0;
        lf_setPhase(act, FlightPhase::taxi);
        act.holding = false;
        act.holdStartTick = 0;
        break;
      }
      if (!act.holding) {
        act.holding = true;
        act.holdStartTick = engineTick.load();
      }
      act.lastPushedBackDistance = c;
      return;
    }
    case FlightPhase::taxi:
    case FlightPhase::takeOff:
    case FlightPhase::airborne:
      if (points.empty()) break;
      if (act.onApproach || act.rollingOut) {
        // rejectReversal releases a hold itself, so this path leaves out the release below.
        if (!rejectReversal(act, point)) return;
        break;
      }
      if (!markStationaryPoint(act, point)) return;
      if (act.holdState > 0) {
        // An extrapolated flight may have overtaken the real one. A point 100 degrees or more off
        // the heading would turn it round, so it is dropped and the hold goes on.
        if (act.phase == FlightPhase::airborne && lf_offHeadingDegrees(act, points.back(), point) >= 100.0) return;
        act.holdState = 0;
        lf_setDueWindows(act);
        points.front().dueTick = lf_nextTick();
        act.holding = false;
        act.holdStartTick = 0;
      }
      break;
  }
  if (points.empty()) {
    points.push_back(point);
    return;
  }
  // Must run before last is read, because it may erase points from the end of the queue.
  lf_endStop(act, point);
  const TrackPoint last = points.back();
  if (last.dueTick >= point.dueTick) point.dueTick = gf_addTicks(last.dueTick, 1);
  if (!act.tookOffSeen && act.onGround && act.state == ActState::active) {
    if (act.rollingOut) {
      if (last.airborne && point.airborne) lf_touchAndGo(act);
    } else if (act.phase == FlightPhase::taxi &&
               (point.airborne || (point.groundSpeed >= 43.0 && last.groundSpeed >= 43.0))) {
      takeOffEvents(act);
    }
  }
  points.push_back(point);
  // The old stationary point ends now and the new one takes over, so a lasting stop does not pile
  // up waiting time.
  if (points.size() == 2 && points[0].stationary && points[1].stationary) {
    points.front().dueTick = lf_nextTick();
    points.front().groundSpeed = points[1].groundSpeed;
  }
}

// False tells the caller to drop the point. Otherwise the point may come back changed: flagged
// stationary, with speed 0 or moved onto the last one.
bool markStationaryPoint(LiveAct& act, TrackPoint& point) {
  if (act.points.empty()) return true;
  const TrackPoint& last = act.points.back();
  point.stationary = lf_samePlace(point, last);
  // A helicopter may hover, so standing still in the air is no reason to refuse its point.
  if (lf_isCategory(act, AircraftCategory::Rotorcraft)) return true;
  const bool aloft = act.state == ActState::active && !act.onGround;
  const auto refused = [&](double lastSpeed) {
    // A standstill is not believed in the air, nor after the take-off began when the point still
    // reports speed and the last one was fast: the position is then taken as stale.
    return point.airborne || aloft || (act.tookOffSeen && point.groundSpeed > 0.0 && last.groundSpeed >= lastSpeed);
  };
  if (point.stationary) {
    if (refused(30.0)) return false;
    point.groundSpeed = 0.0;
    return true;
  }
  if (std::abs(point.lat - last.lat) < nearDegrees && std::abs(gf_longitudeStep(last.lon, point.lon)) < nearDegrees) {
    if (refused(50.0)) return false;
    // Small position noise becomes a true standstill. The copy brings the last point's due tick
    // along, which addFeedPoint then raises by one.
    point = last;
    point.groundSpeed = 0.0;
    point.stationary = true;
    return true;
  }
  if (point.groundSpeed == 0.0 && (act.tookOffSeen || point.airborne) && last.groundSpeed >= 50.0) return false;
  return true;
}

bool rejectReversal(LiveAct& act, TrackPoint& point) {
  auto& points = act.points;
  if (points.empty()) return true;
  if (lf_samePlace(point, points.back())) return false;
  if (points.size() >= 2) {
    // The newest queued points may lie beyond the new one. Up to two are taken off, the front one
    // never, and the new point is kept whatever the second check says.
    if (lf_offHeadingDegrees(act, points.back(), point) >= 90.0) {
      points.pop_back();
      if (points.size() >= 2 && lf_offHeadingDegrees(act, points.back(), point) >= 90.0) points.pop_back();
    }
  } else {
    const double off = lf_offHeadingDegrees(act, points.back(), point);
    if (act.onApproach) {
      if (off >= 90.0) return false;
    } else if (off >= 150.0) {
      if (act.holdState > 0) return false;
      // In the landing roll a point nearly straight behind means that the front point is off, so
      // the track restarts from the simulated position. On approach such a point is refused
      // instead.
      TrackPoint here = points.back();
      here.lat = act.simState.lat;
      here.lon = act.simState.lon;
      here.dueTick = lf_nextTick();
      points.clear();
      points.push_back(here);
    }
  }
  if (act.holdState > 0) {
    act.holdState = 0;
    lf_setDueWindows(act);
  }
  const TrackPoint& last = points.back();
  if (lf_samePlace(point, last)) {
    point.stationary = true;
    return true;
  }
  point.stationary = false;
  // Above 40 kt the speed may not rise on approach or in the landing roll: 130 followed by 138
  // stays 130.
  if (point.groundSpeed > last.groundSpeed && point.groundSpeed > 40.0) point.groundSpeed = last.groundSpeed;
  return true;
}

// True lets addFeedPoint queue the point as the start of a departure; false leaves the aircraft
// standing. Distances are taken from standPosition.
bool detectStandDeparture(LiveAct& act, TrackPoint& point) {
  act.standPointSeen = true;
  const double a = gf_distanceNm(act.standPosition, lf_at(point));
  const double zone = act.previousPhase == FlightPhase::enteringStand ? 2.0 * nm85mExact : nm85mExact;
  bool departure = false;
  if (a <= zone) {
    act.standArrivalTicks = gf_standClockTicks();
    // 0 stands for no distance measured yet. The first reading becomes the base, so a constant
    // offset between feed and stand is not taken for movement.
    if (act.lastStandDistance == 0.0) {
      act.standDepartureBase = a;
      act.lastStandDistance = a;
      act.standDistanceSteps = 0;
      act.departing = false;
      return false;
    }
    if (a - act.lastStandDistance >= nm3m) {
      act.standDistanceSteps += 1;
      act.lastStandDistance = a;
      const double gained = a - act.standDepartureBase;
      // With a half span of 18 m and a base of 5 m, readings of 9, 13 and 17 m are three steps and
      // a gain of 12, which passes the 9 needed. A single jump to 24 m gains 19 and passes at
      // once.
      departure = (act.standDistanceSteps >= 3 && gained >= act.halfSpan / 2.0) || gained > act.halfSpan;
    } else if (act.lastStandDistance - a >= nm3m) {
      // Coming back by 3 m or more restarts the count; smaller changes either way are ignored as
      // noise.
      act.standDistanceSteps = 0;
    }
    if (!departure) {
      act.departing = false;
      return false;
    }
  } else if (act.phase == FlightPhase::enteringStand) {
    lf_setPhase(act, FlightPhase::taxi);
    point.stationary = false;
    return true;
  } else if (a <= nm200m) {
    departure = true;
  } else if (act.state == ActState::active) {
    // More than 200 m from the stand without any step between cannot be shown as a push-back or
    // taxi, so the aircraft is removed.
    gf_removeAct(act);
    return false;
  } else {
    return true;
  }
  point.stationary = false;
  act.departing = true;
  if (act.previousPhase != FlightPhase::atStand) {
    // Called before the phase changes, because it shortens the front point and checks for a tow
    // only in phase atStand.
    resumeAfterHold(act);
    lf_setPhase(act, FlightPhase::atStand);
  }
  return true;
}

void resumeAfterHold(LiveAct& act) {
  if (act.holdState > 0) {
    if (act.phase == FlightPhase::atStand && !act.points.empty()) {
      if (act.landedHere) {
        // Ticks since parking, when the front point is the stand point set a week ahead. Parked at
        // 100000, it is due at 60580300; at tick 160000 this gives 59700, about 10 minutes.
        // Leaving sooner than 15 minutes for Buzjets, 25 for Large or 60 for Heavy counts as being
        // towed.
        const std::int64_t e = static_cast<std::int64_t>(engineTick.load()) + oneWeekTicks - act.points.front().dueTick;
        std::int64_t limit = 0;
        if (lf_isCategory(act, AircraftCategory::Buzjets)) limit = 90000;
        if (lf_isCategory(act, AircraftCategory::Large)) limit = 150000;
        if (lf_isCategory(act, AircraftCategory::Heavy)) limit = 360000;
        if (e < limit) act.towed = true;
        act.landedHere = false;
      }
      // The week-long stand point ends now, or the aircraft would wait there for a week.
      act.points.front().dueTick = lf_nextTick();
    }
    act.holdState = 0;
    lf_setDueWindows(act);
  }
  // The stay since the last sighting is filled in; the sighting goes, as the aircraft leaves.
  if (!act.identity.airline.empty() && act.cargo == act.cargoStand &&
      lf_addRealOption(act.standIndex, act, true, hh_now.load(), true))
    gf_setSoftLearnSlot(act.hexId, hh_now.load());
  // Done even when there was no hold, since the aircraft is leaving either way.
  if (ParkingPosition* stand = gf_findStandByIndex(act.standIndex)) stand->occupied = false;
}

// Empty codes in the record never erase known ones.
void mergeRoute(LiveAct& act, const LiveTrafficRecord& record) {
  Route& route = act.identity.route;
  const Route& newer = record.identity.route;
  if (!newer.destination.empty() && newer.destination != route.destination) route.destination = newer.destination;
  if (!newer.origin.empty() && newer.origin != route.origin) route.origin = newer.origin;
}

// True when the route stayed as it was, false when a code was filled in or the route was replaced.
bool routeChanged(LiveAct& act, const LiveTrafficRecord& record) {
  Route& route = act.identity.route;
  const Route& newer = record.identity.route;
  bool kept = true;
  if (route.origin.empty() && !newer.origin.empty()) {
    route.origin = newer.origin;
    kept = false;
  }
  if (route.destination.empty() && !newer.destination.empty()) {
    route.destination = newer.destination;
    kept = false;
  }
  // Replacement needs both codes, and both must differ: LHR-JFK is not replaced by LHR-BOS. A code
  // just filled in above equals the newer one, so that case ends here too.
  if (newer.origin.empty() || newer.destination.empty() || newer.origin == route.origin ||
      newer.destination == route.destination)
    return kept;
  const std::string parkIata = parkAirport.get().iata;
  // A departure from the park airport keeps its route when the feed already shows a flight back
  // there: with JFK as park airport, JFK-LHR is not replaced by LHR-JFK.
  if (!parkIata.empty() && route.origin == parkIata && newer.destination == route.origin) return kept;
  route = newer;
  if (act.onGround && act.phase != FlightPhase::atStand && act.phase != FlightPhase::enteringStand) {
    lf_setPhase(act, FlightPhase::taxi);
    act.legBearing = act.simState.heading;
  }
  return false;
}

// True when the track goes on, false when nothing more is to be added.
bool trackRanDry(LiveAct& act) {
  if (act.points.empty()) return false;
  // An entering aircraft parks, or taxis on when it stopped short; either way the budget decides.
  const bool entering = act.phase == FlightPhase::enteringStand;
  if (entering) arrivedAtStand(act);
  const bool taxiwayHold = !entering && ((act.phase == FlightPhase::taxi && !act.tookOffSeen && !act.rollingOut) ||
                                         act.phase == FlightPhase::pushedBack);
  if (taxiwayHold) {
    for (const LiveAct& other : liveActs) {
      if (&other == &act || other.state != ActState::active || !other.onGround || other.phase != FlightPhase::taxi)
        continue;
      // Another aircraft taxiing this close, 57.6 m for half spans of 18 and 30 m, ends the hold
      // rather than leaving both in one place.
      if (gf_distanceNm(other.simPosition(), act.simPosition()) <= 1.2 * (other.halfSpan + act.halfSpan)) {
        act.holding = false;
        act.holdStartTick = 0;
        return false;
      }
    }
    const std::int64_t held = static_cast<std::int64_t>(engineTick.load()) - act.holdStartTick;
    // Whole minutes are compared, so a limit of 5 is exceeded only at 6 full minutes, 36000 ticks.
    if (act.holding && held / 6000 > MAX_HOLDING_MINUTES.value()) return false;
    if (!act.holding) act.holdStartTick = engineTick.load();
    act.holding = true;
    TrackPoint hold = act.points.front();
    hold.stationary = true;
    hold.groundSpeed = 0.0;
    hold.dueTick = gf_addTicks(hold.dueTick, 300);
    act.points.push_back(hold);
    act.holdState = 1;
    return true;
  }
  if (act.holdState < 0) return false;
  if (act.holdState == 1) {
    // The last extrapolated point has been used up; -1 refuses further ones until the feed resets
    // holdState.
    act.holdState = -1;
    return false;
  }
  if (act.holdState > 1) {
    extrapolateNextPoint(act, act.holdState - 1);
    return true;
  }
  if ((lf_isCategory(act, AircraftCategory::Light) && !LIGHT_AIRCRAFT.value()) ||
      (lf_isCategory(act, AircraftCategory::HighPerf) && !HIGH_PERF_AIRCRAFT.value()) ||
      (lf_isCategory(act, AircraftCategory::Rotorcraft) && !HELICOPTERS.value()))
    return false;
  std::int32_t budget = 0;
  if (!lf_inTheAir(act)) {
    // The budget is the number of points: 10 on the ground make 30 s and 8 in the air 64 s. A
    // stand needs just one, as that point lasts a week.
    budget = act.phase == FlightPhase::atStand ? 1 : 10;
  } else {
    const LatLon user{engineUserState.lat, engineUserState.lon};
    if (lf_shortRangeMode()) {
      budget = 0;
    } else if (!gf_isPositionKnown(user)) {
      budget = 8;
    } else {
      // Near or beyond the edge of the injection radius an aircraft without feed is most likely
      // leaving, so it is not carried on.
      budget = gf_distanceNm(act.simPosition(), user) >= injectionRadiusNm.load() - 0.5 ? 0 : 8;
    }
  }
  if (budget == 0) return false;
  extrapolateNextPoint(act, budget);
  return true;
}

void extrapolateNextPoint(LiveAct& act, std::int32_t budget) {
  act.holdState = budget;
  if (act.points.empty()) return;
  const TrackPoint& front = act.points.front();
  TrackPoint next = front;
  const bool aloft = front.airborne;
  const std::int32_t period = aloft ? 8 : 3;
  const bool atStand = act.phase == FlightPhase::atStand;
  if (front.stationary || atStand) {
    next.stationary = true;
    next.groundSpeed = 0.0;
  } else if (aloft) {
    // On approach each step loses 10 percent, but the last three, at budgets 3 to 1, keep the
    // speed so that the aircraft does not become too slow.
    const double factor = act.onApproach ? (budget < 4 ? 1.0 : 0.90) : 0.95;
    next.groundSpeed = std::max(1.0, front.groundSpeed * factor);
  } else if (act.rollingOut) {
    const double s = front.groundSpeed;
    // Braking goes down in stages and never below 20 kt, so the aircraft rolls on instead of
    // stopping on the runway.
    next.groundSpeed = s >= 140.0 ? 100.0 : s >= 100.0 ? 80.0 : s >= 80.0 ? 60.0 : s >= 60.0 ? 30.0 : 20.0;
    next.verticalRate = 0.0;
  } else if (act.tookOffSeen) {
    const double s = front.groundSpeed;
    if (s <= 30.0) {
      next.groundSpeed = 40.0;
    } else if (s <= 60.0) {
      next.groundSpeed = 80.0;
    } else if (s <= 100.0) {
      next.groundSpeed = 110.0;
    } else if (s <= 140.0) {
      next.groundSpeed = 150.0;
      next.verticalRate = 600.0;
    } else if (s <= 160.0) {
      next.groundSpeed = 170.0;
      next.verticalRate = 1200.0;
    } else {
      next.groundSpeed = 180.0;
      next.verticalRate = 2400.0;
    }
  } else {
    // A taxiing aircraft's route is unknown without the feed, so it stops where it is.
    next.stationary = true;
    next.groundSpeed = 0.0;
  }
  if (next.groundSpeed > 0.0) {
    // Seconds to ticks to nautical miles to feet: 8 s at 150 kt are a third of a mile, flown
    // straight along the present heading.
    const double feet = period * 100.0 * next.groundSpeed * feetPerNm / 360000.0;
    const LatLon reached = gf_destinationPoint(lf_at(front), act.simState.heading, feet);
    next.lat = reached.lat;
    next.lon = reached.lon;
    next.stationary = lf_samePlace(next, front);
    const bool descending = act.onApproach && act.flareStage == 0;
    const bool climbing = act.phase == FlightPhase::takeOff;
    if (descending) {
      next.verticalRate = -667.0;
      next.altitude -= period * 10.005;
    } else if (climbing) {
      next.verticalRate = 1500.0;
      next.altitude += period * 25.0;
    }
    if (descending || climbing) {
      // An altitude at or below 0 turns the point into a ground point at exactly 0.
      next.airborne = next.altitude > 0.0;
      if (!next.airborne) next.altitude = 0.0;
    }
  }
  std::int64_t due = static_cast<std::int64_t>(front.dueTick) + period * 100;
  if (atStand) {
    // Keeps a parked aircraft from running dry again during its stay; resumeAfterHold cuts this
    // wait short when it leaves.
    due += oneWeekTicks;
    act.standPointSeen = false;
    if (ParkingPosition* stand = gf_findStandByIndex(act.standIndex)) stand->occupied = false;
  }
  next.dueTick = gf_addTicks(0, due);
  act.points.push_back(next);
}

void setNextDueTick(LiveAct& act, std::int64_t ticks) {
  lf_finishDue(act, static_cast<std::int64_t>(engineTick.load()) + ticks);
}

void setNextDueTickAir(LiveAct& act, double legSpeedKnots) {
  if (act.points.size() < 2) return;
  const TrackPoint& p0 = act.points[0];
  const TrackPoint& p1 = act.points[1];
  if (p1.stationary) {
    if (lf_isCategory(act, AircraftCategory::Rotorcraft)) setNextDueTickStationary(act, legSpeedKnots);
    return;
  }
  double speed = legSpeedKnots;
  // The target on the runway belongs to a slower part of the landing, so the leg is timed with the
  // speed at its start, or 100 kt when that is missing.
  if (act.onApproach && !p1.airborne) speed = p0.groundSpeed > 0.0 ? p0.groundSpeed : 100.0;
  setNextDueTick(act, lf_legTicks(gf_distanceNm(lf_at(p0), lf_at(p1)), speed));
}

void setNextDueTickStationary(LiveAct& act, double legSpeedKnots) {
  if (act.points.size() < 2) return;
  const TrackPoint& p0 = act.points[0];
  const TrackPoint& p1 = act.points[1];
  const std::int64_t now = engineTick.load();
  if (p1.stationary) {
    // The stop keeps its planned length from P0's due tick: with P0 at 1000, P1 at 4000 and now
    // 1200 it ends at 4000. At 3990 the floor of 25 moves the end to 4015.
    const std::int64_t stop = std::max<std::int64_t>(25, static_cast<std::int64_t>(p1.dueTick) - p0.dueTick);
    lf_finishDue(act, now + std::max<std::int64_t>(25, p0.dueTick + stop - now));
    return;
  }
  // Starts from the base rate on each leg, or the scaling below would build up from leg to leg.
  act.turnRate = act.baseTurnRate;
  const double distance = gf_distanceNm(lf_at(p0), lf_at(p1));
  const std::int64_t n = lf_legTicks(distance, legSpeedKnots);
  const bool curved = !std::isnan(act.curve.controlEast) && !std::isnan(act.curve.controlNorth);
  // The size of the turn decides, whichever way it goes; degrees against a rate in radians.
  const double f =
      curved || act.turnToBearing ? std::abs(act.turnToBearing ? act.straightTurnAngle : act.curveTurnAngle) : 0.0;
  if (f != 0.0 && act.turnRate != 0.0) {
    const double g = std::max<double>(1.0, gf_roundToInt32(f / act.turnRate / 100.0));
    if (distance > 0.0) {
      const double r = static_cast<double>(n) / g;
      if (f <= 45.0) {
        if (r >= 1.2) {
          // Stretches a gentle turn over a leg with time to spare. For 30 degrees, r = 10 and 0.1
          // nm the three terms are 3.33, 1.62 and 10, so the rate is divided by 1.62.
          const double m = std::min({r * 10.0 / f, r * 30.0 / (1852.0 * distance), r});
          if (m != 0.0) act.turnRate /= m;
        } else if (r != 0.0) {
          act.turnRate /= r;
        }
      } else {
        // A sharp turn may go faster, at most twice the base rate at 60 degrees and three times
        // from 90.
        act.turnRate *= std::min(r, std::min(90.0, f) / 30.0);
        if (f >= 90.0) {
          // Widened before setNextDueTick, which clamps with these windows.
          act.lookBackTicks = std::max(act.lookBackTicks, 2000);
          act.lookAheadTicks = std::max(act.lookAheadTicks, 2000);
        }
      }
    }
  }
  setNextDueTick(act, n);
  // However the fitting came out, the turn is made within the leg as it was timed.
  if (f != 0.0) {
    // Read back from the target, since the clamping may have made the leg shorter than n. A 90
    // degree turn in 300 ticks then needs at least 0.0052 radians a tick.
    const double legTicks = static_cast<double>(
        std::max<std::int64_t>(25, static_cast<std::int64_t>(act.points[1].dueTick) - engineTick.load()));
    act.turnRate = std::max(act.turnRate, f * degreesToRadians / legTicks);
  }
}

}  // namespace hvl
