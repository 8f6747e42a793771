#include "engine/ground_movement.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "engine/admission.h"
#include "engine/air_movement.h"
#include "engine/engine_state.h"
#include "engine/motion_support.h"
#include "engine/removal.h"
#include "engine/sim_notices.h"
#include "engine/takeoff_landing.h"
#include "engine/track_intake.h"
#include "feed/feed_handover.h"
#include "platform/format.h"
#include "refdata/reference_database.h"
#include "shell/log.h"
#include "shell/numeric.h"
#include "shell/parameters.h"
#include "shell/time_slots.h"
#include "shell/window_state.h"
#include "simlink/queues.h"

namespace hvl {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double nm2m = 0.0010799136069114472;
constexpr double nm35m = 0.018898488120950324;
constexpr double nm50m = 0.02699784017278618;
constexpr double turnOffDegrees = 15.0;

// The lights of an aircraft leaving its stand: navigation, beacon, taxi and logo.
constexpr LightSet leavingStandLights{1, 1, 0, 1, 0, 1, 0};
// Off the runway: the taxi set with the cabin lit.
constexpr LightSet turnedOffLights{1, 1, 0, 1, 0, 1, 1};

bool lf_isRotorcraft(const Act& act) { return lf_isCategoryOf(act, AircraftCategory::Rotorcraft); }

bool lf_samePlace(const TrackPoint& a, const TrackPoint& b) { return a.lat == b.lat && a.lon == b.lon; }

std::int32_t lf_nextTick() { return gf_addTicks(engineTick.load(), 1); }

// Ticks to cover the distance at the push back speed.
std::int64_t lf_pushTicks(const LiveAct& act, double distanceNm) {
  return gf_roundToInt32(distanceNm / act.pushBackSpeed * 360000.0);
}

// A point of the push back or pull out: only the position, the push speed and its due tick.
TrackPoint lf_pushPoint(const LiveAct& act, const LatLon& position, std::int64_t dueTick) {
  TrackPoint point;
  point.lat = position.lat;
  point.lon = position.lon;
  point.groundSpeed = act.pushBackSpeed;
  point.dueTick = gf_addTicks(0, dueTick);
  return point;
}

void lf_dropAllButFront(LiveAct& act) {
  if (act.points.size() > 1) act.points.erase(act.points.begin() + 1, act.points.end());
}

std::string lf_standLine(const LiveAct& act, const char* what) {
  return hvl::format("{:8}: {:8} {} {}", gf_standNameText(act.standIndex), act.identity.callsign, what, gf_timeOfDay());
}

// The spoilers in and the handle and levers back (each setter skips the categories without them).
void lf_retractSpoilers(const LiveAct& act) {
  setSpoilers(act, 0);
  setSpoilerAndLevers(act, 0.0, 0.0);
}

// The corner ahead: a curve, a split of the leg, or nothing.
void lf_shapeCorner(LiveAct& act) {
  auto& points = act.points;
  const TrackPoint& p1 = points[1];
  if (p1.stationary) return;
  if (points.size() < 3) {
    if (act.holdState <= 0) splitSpeedChange(act);
    return;
  }
  if (points[2].stationary) {
    splitSpeedChange(act);
    return;
  }
  const double d = std::abs(nextTurnAngle(act)) * radiansToDegrees;
  if (d <= 3.0) {
    splitSpeedChange(act);
    return;
  }
  const TrackPoint& p0 = points[0];
  const std::int64_t legTicks = std::max<std::int64_t>(25, static_cast<std::int64_t>(p1.dueTick) - p0.dueTick);
  // A long, slow leg before a sharp corner is halved, so that the corner's curve starts nearer to it.
  if (d > 45.0 && gf_distanceNm(lf_pointAt(p0), lf_pointAt(p1)) > nm50m && p0.groundSpeed <= 43.0 && legTicks >= 600) {
    insertMidpoint(act);
    return;
  }
  if (d <= 160.0 && !lf_samePlace(p0, points[2])) {
    setUpCurve(act);
    act.curveTurnAngle = d;
  } else {
    splitSpeedChange(act);
  }
}

// At the end of a taxi towards a standing last point, the aircraft looks for its stand.
bool lf_lookForStand(LiveAct& act) {
  if (parkingPositions.empty() || act.phase != FlightPhase::taxi || !act.points.back().stationary) return false;
  const FlightPhase before = act.previousPhase;
  const bool justLeft =
      before == FlightPhase::atStand || before == FlightPhase::pushBack || before == FlightPhase::pushedBack;
  if (justLeft && !act.towed) return false;
  if (act.holdState > 0) return takeStand(act, act.landedHere);
  if (act.points.size() > 1 && act.points[1].groundSpeed <= 5.0 &&
      gf_distanceNm(act.simPosition(), lf_pointAt(act.points.back())) <= nm35m)
    return takeStand(act, false);
  return false;
}

// A straight leg turns the heading towards its bearing when they differ by more than 3 degrees.
void lf_aimStraightLeg(LiveAct& act) {
  if (lf_hasCurve(act)) {
    act.turnToBearing = false;
    return;
  }
  act.straightTurnAngle = std::abs(gf_angleDiff(act.simState.heading, act.legBearing)) * radiansToDegrees;
  act.turnToBearing = act.straightTurnAngle > 3.0;
}

// The push back reached its end point or its turn: the turn is set up, or the push ends.
void lf_countDownPushBack(LiveAct& act) {
  act.pushBackCountdown -= 1;
  if (act.pushBackCountdown == 1) {
    if (act.pushBackTurnKnown && act.points.size() >= 3) {
      if (act.pushBackTurnSide) act.points.back() = act.pushBackEndPoint;
      setUpCurve(act);
      act.curveTurnAngle = 90.0;
    } else if (act.points.size() > 2) {
      act.points.pop_back();
    }
  } else if (act.pushBackCountdown <= 0) {
    act.legBearing = act.simState.heading;
    gf_queueClientEvent(act.objectId, ClientEventId::EV_ENGINE_AUTO_START, 0);
    setThrottle(act, 0);
    setFlaps(act, 1);
    lf_changePhase(act, FlightPhase::pushedBack);
    act.pushBackCountdown = 1;
    // Farther than any feed point, so that the first one counts as moving away.
    act.lastPushedBackDistance = 900.0;
    act.holdState = 0;
    act.departing = false;
  }
}

void lf_leaveStand(LiveAct& act) {
  act.lookBackTicks = 3000;
  act.lookAheadTicks = act.tookOffSeen ? 5000 : 3000;
  if (!act.departing) return;
  const double b = gf_initialBearing(act.standPosition, lf_pointAt(act.points.back()));
  const double off = std::abs(gf_angleDiff(act.standHeading, b)) * radiansToDegrees;
  if (gf_roundToInt32(off) < 90) pullOut(act);
  else pushBack(act);
}

// The throttle step of a taxi after the take-off events, by the speeds of the leg.
std::int32_t lf_rollThrottle(const LiveAct& act) {
  if (lf_isRotorcraft(act)) return 4;
  const double s0 = act.points[0].groundSpeed;
  const double s1 = act.points[1].groundSpeed;
  if (s0 >= 25.0 || s1 >= 30.0) return 4;
  if (s0 >= 20.0 || s1 >= 25.0) return 2;
  if (s0 >= 15.0 || s1 >= 20.0) return 1;
  return 0;
}

// After the take-off events, a fast leg may start the take-off.
void lf_takeOffTest(LiveAct& act) {
  const auto& points = act.points;
  if (!act.tookOffSeen || act.phase == FlightPhase::takeOff || points[0].groundSpeed < 43.0) return;
  const bool slowClimb =
      std::any_of(points.begin() + 1, points.end(), [](const TrackPoint& p) { return p.verticalRate <= 256.0; });
  if (slowClimb) {
    if (!reachesRotationSpeed(act) || !allNextPointsAirborne(act)) return;
    act.altitudeStep = act.maxClimbStep;
  } else if (allNextPointsAirborne(act)) {
    const TrackPoint& p1 = points[1];
    act.altitudeStep = std::max(p1.altitude - act.simState.altitude, 0.1) / static_cast<double>(lf_ticksTo(p1));
  } else {
    act.altitudeStep = act.maxClimbStep;
  }
  tookOff(act);
}

}  // namespace

void groundPhase(LiveAct& act) {
  if (act.points.size() < 2) return;
  switch (act.phase) {
    case FlightPhase::pushBack:
      lf_countDownPushBack(act);
      break;
    case FlightPhase::atStand:
      lf_leaveStand(act);
      break;
    default:
      break;
  }
  if (act.points.size() >= 2) {
    const bool pushing = act.phase == FlightPhase::pushBack || act.phase == FlightPhase::pushedBack;
    // The push back lays out its own path and turn; pushed straight, the nose keeps its heading
    // although the leg runs backwards.
    if (!pushing) lf_shapeCorner(act);
    if (act.phase == FlightPhase::pushBack && !lf_hasCurve(act)) act.legBearing = act.simState.heading;
    lf_aimStraightLeg(act);
    if (lf_lookForStand(act)) {
      // The track now leads into the stand: no corner of the old track is flown.
      lf_clearCurve(act);
      lf_aimStraightLeg(act);
    }
  }
  setNextDueTickStationary(act, legSpeed(act));
}

void groundLeg(LiveAct& act) {
  if (act.points.size() < 2) return;
  if (act.phase == FlightPhase::airborne || act.phase == FlightPhase::atStand) {
    lf_changePhase(act, FlightPhase::taxi);
  } else if (!act.tookOffSeen) {
    if (act.rollingOut) groundThrottleAndTurn(act);
    else setThrottle(act, lf_isRotorcraft(act) ? 4 : 0);
  } else {
    setThrottle(act, lf_rollThrottle(act));
  }
  if (!act.rollingOut && !act.tookOffSeen) lf_shrinkWindows(act);
  if (act.flareStage == 0 && act.phase != FlightPhase::takeOff) {
    // Level on its wheels.
    act.simState.pitch = act.staticPitch;
    act.pitchStep = 0.0;
    act.simState.bank = 0.0;
    act.bankStep = 0.0;
  }
  const TrackPoint& p1 = act.points[1];
  if (lf_hasCurve(act)) act.curveStep = 1.0 / static_cast<double>(lf_ticksTo(p1));
  act.currentLegSpeed = act.phase == FlightPhase::pushBack ? -p1.groundSpeed : p1.groundSpeed;
  lf_takeOffTest(act);
}

void groundThrottleAndTurn(LiveAct& act) {
  if (act.points.empty()) return;
  const double off = std::abs(gf_angleDiff(act.touchdownHeading, act.simState.heading)) * radiansToDegrees;
  if (off >= turnOffDegrees) {
    setFlaps(act, 0);
    act.rollingOut = false;
    act.touchdownHeading = 0.0;
    setThrottle(act, lf_isRotorcraft(act) ? 4 : 0);
    lf_retractSpoilers(act);
    gf_queueLights(act.objectId, turnedOffLights);
    return;
  }
  if (act.points.front().groundSpeed <= 90.0) {
    lf_retractSpoilers(act);
    setFlaps(act, 1);
  }
}

void pushBack(LiveAct& act) {
  act.holdState = 0;
  const double behind = gf_normalizeRadians(act.standHeading + pi);
  const ParkingPosition* stand = gf_findStandByIndex(act.standIndex);
  if (stand == nullptr || act.points.empty() || act.pushBackSpeed <= 0.0) return;
  const std::int64_t now = engineTick.load();
  const LatLon here = act.simPosition();
  // Two and a half stand radii behind the stand.
  const LatLon end = gf_destinationPoint(here, behind, 2.5 * stand->radius * feetPerNm);
  const std::int64_t pushTicks = lf_pushTicks(act, gf_distanceNm(here, end));
  act.points.front().groundSpeed = act.pushBackSpeed;
  act.legBearing = act.simState.heading;
  lf_dropAllButFront(act);
  act.points.push_back(lf_pushPoint(act, end, now + pushTicks));
  insertMidpoint(act);

  // The pull-away turn ends one half span to either side of the push's end.
  const double halfSpanFeet = act.halfSpan * feetPerNm;
  const LatLon right = gf_destinationPoint(end, behind + pi / 2.0, halfSpanFeet);
  const LatLon left = gf_destinationPoint(end, behind - pi / 2.0, halfSpanFeet);
  const LatLon middle = act.points.size() > 2 ? lf_pointAt(act.points[1]) : gf_midpoint(here, end);
  const std::int64_t turnStart = now + pushTicks / 2;
  act.points.push_back(lf_pushPoint(act, left, turnStart + lf_pushTicks(act, gf_distanceNm(middle, left))));
  act.pushBackEndPoint = lf_pushPoint(act, right, turnStart + lf_pushTicks(act, gf_distanceNm(middle, right)));

  gf_queueLights(act.objectId, leavingStandLights);
  lf_changePhase(act, FlightPhase::pushBack);
  act.pushBackCountdown = 2;
  if (LOG.value()) gf_writeLog(lf_standLine(act, "push back"));
}

void pullOut(LiveAct& act) {
  act.departing = false;
  act.holdState = 0;
  if (act.points.empty() || act.pushBackSpeed <= 0.0) return;
  // One wingspan ahead of the stand.
  const LatLon end = gf_destinationPoint(act.standPosition, act.standHeading, 2.0 * act.halfSpan * feetPerNm);
  const std::int64_t ticks = lf_pushTicks(act, gf_distanceNm(act.simPosition(), end));
  act.points.front().groundSpeed = act.pushBackSpeed;
  lf_dropAllButFront(act);
  act.points.push_back(lf_pushPoint(act, end, static_cast<std::int64_t>(engineTick.load()) + ticks));
  lf_changePhase(act, FlightPhase::taxi);
  act.legBearing = act.simState.heading;
  gf_queueLights(act.objectId, leavingStandLights);
  gf_queueClientEvent(act.objectId, ClientEventId::EV_ENGINE_AUTO_START, 0);
  setThrottle(act, 0);
  setFlaps(act, 1);
  if (LOG.value()) gf_writeLog(lf_standLine(act, "pull out"));
}

void approachStandPath(LiveAct& act, const LatLon& standPosition, double standHeading) {
  if (act.points.empty()) return;
  TrackPoint& last = act.points.back();
  last.groundSpeed = act.pushBackSpeed;
  const double ticks =
      act.pushBackSpeed > 0.0 ? gf_distanceNm(lf_pointAt(last), standPosition) * 360000.0 / act.pushBackSpeed : 0.0;
  const std::int64_t e = std::max<std::int64_t>(100, gf_roundToInt32(ticks));
  const TrackPoint& front = act.points.front();
  TrackPoint stand;
  stand.lat = standPosition.lat;
  stand.lon = standPosition.lon;
  stand.roll = act.simState.bank;
  stand.headingValid = false;
  stand.altitude = act.simState.altitude;
  stand.groundSpeed = act.pushBackSpeed;
  stand.speed = act.pushBackSpeed;
  stand.track = standHeading * radiansToDegrees;
  stand.verticalRate = 0.0;
  stand.airborne = false;
  stand.stationary = last.lat == standPosition.lat && last.lon == standPosition.lon;
  stand.headingFromAdsb = front.headingFromAdsb;
  stand.dueTick = gf_addTicks(front.dueTick, e);
  // It comes to rest there half a second later.
  TrackPoint rest = stand;
  rest.groundSpeed = 0.0;
  rest.speed = 0.0;
  rest.stationary = true;
  rest.dueTick = gf_addTicks(front.dueTick, e + 50);
  act.points.push_back(stand);
  act.points.push_back(rest);
  act.legBearing = standHeading;
  if (act.holdState > 0) {
    act.holdState = 0;
    lf_setDueWindows(act);
  }
}

void arrivedAtStand(LiveAct& act) {
  if (gf_distanceNm(act.simPosition(), act.standPosition) > nm2m) {
    lf_changePhase(act, FlightPhase::taxi);
    return;
  }
  lf_changePhase(act, FlightPhase::atStand);
  if (ParkingPosition* stand = gf_findStandByIndex(act.standIndex)) stand->occupied = true;
  act.parkedSince = hh_now.load();
  if (LOG.value() && act.towed)
    gf_writeLog(hvl::format("          towed aircraft {} parks", act.identity.identityText()));
  if (!act.points.empty()) act.points.front().stationary = true;
  act.standArrivalTicks = gf_standClockTicks();
  act.lastStandDistance = 0.0;
  act.standDistanceSteps = 0;
  learnCargoStand(act);
  shutDownParkedAct(act);
  if (LOG.value()) gf_writeLog(lf_standLine(act, "arrived at stand"));
  parkedCheckHexIds.push_back(act.hexId);
  // A cargo aircraft on a passenger stand (or the reverse) says nothing about the stand's use.
  if (!act.identity.airline.empty() && act.cargo == act.cargoStand &&
      lf_addRealOption(act.standIndex, act, false, act.parkedSince, false)) {
    gf_setSoftLearnSlot(act.hexId, act.parkedSince);
    // It is active, so already among the live aircraft counted.
    lf_maxParkExceeded(false);
  }
}

void liveryChange(LiveAct& act) {
  act.state = ActState::recreate;
  if (act.points.empty()) return;
  TrackPoint next;
  if (act.phase == FlightPhase::atStand) {
    if (act.points.size() > 1) {
      gf_writeLog(hvl::format("{:8}: {} {} livery change stream.size: {} !", gf_standNameText(act.standIndex),
                              act.identity.callsign, gf_utcTimeOfDay(), act.points.size()));
      lf_dropAllButFront(act);
    }
    TrackPoint& front = act.points.front();
    front.stationary = true;
    front.track = act.simState.heading * radiansToDegrees;
    next = front;
  } else {
    TrackPoint& front = act.points.front();
    next = front;
    next.lat = act.simState.lat;
    next.lon = act.simState.lon;
    next.roll = act.simState.bank;
    next.altitude = act.simState.altitude;
    front.stationary = lf_samePlace(front, next);
  }
  next.dueTick = lf_nextTick();
  act.points.push_front(next);
}

void learnCargoStand(LiveAct& act) {
  if (act.cargoStand || !act.cargo) return;
  const ParkingPosition* stand = gf_findStandByIndex(act.standIndex);
  if (stand == nullptr) return;
  const bool known = stand->cargo;
  if (!lf_markStandCargo(act.standIndex)) return;
  act.cargoStand = true;
  if (known) return;
  gf_countLearnedUpdate();
  gf_writeLogWarning(hvl::format("{} stand: {}, cargo attribute set to true, {} parked here", parkAirport.get().code,
                                 stand->id, act.identity.identityText()));
}

bool lf_markStandCargo(std::int32_t standIndex) {
  if (standIndex == 0) return false;
  const auto it = std::find_if(parkingPositions.begin(), parkingPositions.end(),
                               [standIndex](const ParkingPosition& stand) { return stand.index == standIndex; });
  if (it == parkingPositions.end()) return false;
  if (!it->cargo) {
    it->cargo = true;
    it->cargoChanged = true;
  }
  return true;
}

}  // namespace hvl
