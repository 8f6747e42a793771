/*
 * Moves the live aircraft by one tick per pass. lf_moveLiveActs runs each active aircraft through
 * lf_moveActive, which starts a new leg through advanceTrack and startLeg when the front track
 * point is due, and then integrates. startLeg derives per-tick steps such as latStep and pitchStep
 * from the first track points and drops P0; stepAlongLeg adds them to simState until P1, now at
 * the front, falls due. The rates assume 100 ticks a second, so feet per minute over 6000 gives
 * feet per tick. In simState, pitch is negative nose up and bank negative to the right.
 */
#include "engine/air_movement.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "airports/park_airport.h"
#include "engine/admission.h"
#include "engine/engine_state.h"
#include "engine/feed_intake.h"
#include "engine/ground_movement.h"
#include "engine/motion_support.h"
#include "engine/removal.h"
#include "engine/sim_notices.h"
#include "engine/takeoff_landing.h"
#include "engine/track_intake.h"
#include "feed/feed_handover.h"
#include "feed/weather_reader.h"
#include "platform/format.h"
#include "refdata/reference_database.h"
#include "shell/geometry.h"
#include "shell/log.h"
#include "simlink/queues.h"

namespace hvl {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double metresPerDegree = 111132.95;
// A nautical mile is 1852 metres, so this is about 0.054 nm.
constexpr double nm100m = 100.0 / 1852.0;
constexpr double nm10 = 10.0;
// The heading is left alone this close to the direction it turns to.
constexpr double turnDeadBand = 0.5 * degreesToRadians;
constexpr double lastCurveT = 0.999999;
// A track that keeps refilling with points the air erases again (a taxi hold reported while
// the simulator has the aircraft off the ground) must not hold the step for ever.
constexpr int maxRefills = 64;

constexpr LightSet lightsAbove10000Set{1, 1, 0, 0, 0, 0, 1};
constexpr LightSet lightsBelow10000Set{1, 1, 1, 1, 1, 1, 1};

bool lf_isRotorcraft(const LiveAct& act) { return lf_isCategoryOf(act, AircraftCategory::Rotorcraft); }

// Into [0, 2 pi]; a heading moves by far less than a turn per tick.
double lf_wrapHeading(double heading) {
  if (heading > twoPi) return heading - twoPi;
  if (heading < 0.0) return heading + twoPi;
  return heading;
}

// Turns the heading towards the target by the turn rate on the shorter side, never beyond it:
// a turn rate larger than what is left would swing the nose past the target every tick.
void lf_turnTowards(LiveAct& act, double target) {
  // Signed, positive to the right. With 10 degrees left and a rate of 0.1 the heading moves 0.1
  // per tick; with 0.6 left and a rate of 1 it moves 0.6 and lands on the target.
  const double left = gf_angleDiff(act.simState.heading, target);
  if (std::abs(left) <= turnDeadBand) return;
  const double step = std::min(std::abs(left), std::abs(act.turnRate));
  act.simState.heading = lf_wrapHeading(act.simState.heading + std::copysign(step, left));
}

struct CurveOffsets {
  double north = 0.0;
  double east = 0.0;
};

// Metres north and east of the curve's origin; the east offset from the longitude difference
// the short way, so that a curve across the antimeridian stays a few metres long.
CurveOffsets lf_offsetFrom(const CurveSegment& curve, const TrackPoint& point) {
  // 0.001 degrees of latitude gives about 111 m north; the same step in longitude at latitude 60
  // gives about 56 m east, the cosine being 0.5.
  return {
      (point.lat - curve.originLat) * metresPerDegree,
      std::cos(curve.originLat * degreesToRadians) * metresPerDegree * gf_longitudeStep(curve.originLon, point.lon)};
}

bool lf_parkAirportNear(const LiveAct& act, const AirportRecord& park) {
  return !park.code.empty() && gf_distanceNm(act.simPosition(), {park.lat, park.lon}) <= nm10;
}

// The vertical rate becomes the leg's descent at v feet per minute.
void lf_descendAt(LiveAct& act, TrackPoint& p1, double v) {
  // Written into P1 as well, so the next leg, where this point is P0, works with the rate really
  // flown. At -601 the step is about -0.1 feet per tick.
  p1.verticalRate = v;
  act.verticalSpeedFpm = v;
  act.altitudeStep = v / 6000.0;
}

// Chooses altitudeStep by which ends of the leg are airborne. Differences start at the simulator's
// altitude rather than P0's, so an error left by the last leg is taken up in this one. Needs two
// points.
void lf_airVerticalProfile(LiveAct& act) {
  const TrackPoint& p0 = act.points[0];
  TrackPoint& p1 = act.points[1];
  const double altitude = act.simState.altitude;
  const double ticks = static_cast<double>(lf_ticksTo(p1));
  if (p0.airborne && p1.airborne) {
    if (act.onApproach) {
      // Equal altitudes would level the aircraft off low on the approach, so unless the two rates
      // add up to a climb the leg descends at descentRate.
      if (p0.altitude == p1.altitude && act.agl <= 1000.0 && p0.verticalRate + p1.verticalRate <= 100.0)
        lf_descendAt(act, p1, descentRate(act));
      else act.altitudeStep = (p1.altitude - altitude) / ticks;
      return;
    }
    // A level leg within 1000 ft of the ground has s = 0 and gets 0.2, which is 1200 feet per
    // minute, or maxClimbStep if that is less. Higher up a descent passes unlimited and just the
    // climb is capped.
    const double s = (p1.altitude - altitude) / ticks;
    // Close to the ground an aircraft in the air always climbs a little.
    act.altitudeStep = act.agl <= 1000.0 ? std::min(act.maxClimbStep, std::max(s, 0.2)) : std::min(s, act.maxClimbStep);
    return;
  }
  // The leg ends on the ground, so P1's altitude is not used. The drop to park.alt is spread over
  // the leg; with a QNH above 1013, or no park airport, a descent rate takes its place.
  if (p0.airborne) {
    const int qnh = engineQnh.load();
    const AirportRecord park = parkAirport.get();
    if (qnh <= 1013 && !park.code.empty()) act.altitudeStep = (park.alt - altitude) / ticks;
    else lf_descendAt(act, p1, qnh > 1013 ? descentRate(act) : -601.0);
    setGear(act, true);
    return;
  }
  if (p1.airborne) {
    // A target at or below the present altitude gives a level leg, not a descent.
    act.altitudeStep = p1.altitude > altitude ? std::min((p1.altitude - altitude) / ticks, act.maxClimbStep) : 0.0;
    return;
  }
  // Both ends are ground points although the aircraft flies. The call may drop points, so p0 and
  // p1 must not be used after it.
  verticalProfile(act);
}

// Level flight holds 3 degrees nose up; climbs raise the nose more, descents lower it.
void lf_airPitch(LiveAct& act) {
  const TrackPoint& p1 = act.points[1];
  const double r = p1.verticalRate;
  // Descent is cut at 3000 feet per minute and counts half; climb is cut at 2400. A full climb
  // gives -3 - 8.8 = -11.8 degrees, a full descent -3 + 5.5 = 2.5 degrees nose down.
  const double v = r < 0.0 ? std::max(r, -3000.0) * 0.5 : std::min(r, 2400.0);
  const double target = -3.0 * degreesToRadians - (v / 600.0) * 2.2 * degreesToRadians;
  const double limit = gf_maxPitchRateOf(act.category);
  // On a short leg the rate limit can leave the target unreached; the next leg carries on from the
  // pitch attained.
  act.pitchStep = std::clamp((target - act.simState.pitch) / static_cast<double>(lf_ticksTo(p1)), -limit, limit);
}

void lf_airHeadingAndBank(LiveAct& act) {
  const TrackPoint& p1 = act.points[1];
  const std::int64_t ticks = lf_ticksTo(p1);
  const double aglLimit = act.onApproach ? 2000.0 : 1000.0;
  // The reported heading counts only near the ground and together with a roll value. Otherwise the
  // nose turns during this leg towards the direction of the next one, so that it is lined up when
  // P1 is reached.
  const bool adsbHeading = p1.headingFromAdsb && p1.roll.has_value() && p1.headingValid && act.agl < aglLimit;
  const double a = adsbHeading ? gf_angleDiff(act.simState.heading, p1.trueHeading) : nextTurnAngle(act);
  act.headingStep = a / static_cast<double>(ticks);
  if (p1.roll.has_value()) act.bankStep = (*p1.roll - act.simState.bank) / static_cast<double>(ticks);
  else setBankForTurn(act, a, ticks);
}

void lf_airLightsAndConfiguration(LiveAct& act) {
  // Both flags start false, so the first leg sends one of the two sets. Later a set goes out only
  // when P0's altitude has changed sides of 10000 ft, while below it the configuration is looked
  // at on each leg.
  if (act.points[0].altitude >= 10000.0) {
    if (act.lightsAbove10000) return;
    act.lightsAbove10000 = true;
    act.lightsBelow10000 = false;
    gf_queueLights(act.objectId, lightsAbove10000Set);
    setThrottle(act, lf_isRotorcraft(act) ? 4 : 3);
    setGear(act, false);
    setFlaps(act, 0);
    return;
  }
  if (!act.lightsBelow10000) {
    act.lightsAbove10000 = false;
    act.lightsBelow10000 = true;
    gf_queueLights(act.objectId, lightsBelow10000Set);
  }
  // At 1500 ft above the ground these three categories already take the approach branch while the
  // others still take the climb branch, which therefore has to handle level flight and descents
  // too.
  const bool bigJet = lf_isCategoryOf(act, AircraftCategory::Buzjets) ||
                      lf_isCategoryOf(act, AircraftCategory::Large) || lf_isCategoryOf(act, AircraftCategory::Heavy);
  if (act.agl <= (bigJet ? 2050.0 : 625.0)) setApproachConfiguration(act);
  else setClimbConfiguration(act);
}

// The order of the tests matters: settling after touchdown goes before the flare, the flare before
// the ground, and free flight comes last. The altitude is stepped in the flare and in free flight;
// settling and standing on the ground leave it alone.
void lf_stepAttitude(LiveAct& act) {
  SimState& s = act.simState;
  if (act.touchdownSettling) {
    s.pitch += act.pitchStep;
    // The comparison follows the sign of the step, so the nose may come down or up to staticPitch.
    // A step of 0 satisfies one side or the other and ends the settling at once.
    const bool reached =
        (act.pitchStep >= 0.0 && s.pitch >= act.staticPitch) || (act.pitchStep <= 0.0 && s.pitch <= act.staticPitch);
    if (reached) {
      s.pitch = act.staticPitch;
      act.pitchStep = 0.0;
      s.bank = 0.0;
      act.bankStep = 0.0;
      act.touchdownSettling = false;
      act.flareStage = 0;
    }
    s.bank += act.bankStep;
    return;
  }
  if (act.flareStage != 0) {
    // Never more than 4 degrees nose up in the flare.
    s.pitch = std::max(s.pitch + act.pitchStep, -4.0 * degreesToRadians);
    s.bank += act.bankStep;
    s.altitude += act.altitudeStep;
    return;
  }
  if (act.onGround) {
    s.pitch = act.staticPitch;
    s.bank = 0.0;
    return;
  }
  s.pitch += act.pitchStep;
  s.bank += act.bankStep;
  s.altitude += act.altitudeStep;
}

void lf_stepPositionAndHeading(LiveAct& act) {
  SimState& s = act.simState;
  if (lf_hasCurve(act)) {
    // Held just below the curve's end at 1, so a leg that outlasts its curve waits near the last
    // point.
    act.curveT = std::min(act.curveT + act.curveStep, lastCurveT);
    LatLon position;
    double tangent = 0.0;
    // On failure the aircraft keeps its position and heading for this tick.
    if (!act.curve.pointOnCurve(act.curveT, position, tangent)) {
      gf_writeLog(hvl::format("{} error in curve at index: {:.2F}", act.identity.callsign, act.curveT));
      return;
    }
    s.lat = position.lat;
    s.lon = position.lon;
    // Pushed back, the tail leads along the curve.
    if (act.phase == FlightPhase::pushBack) tangent = gf_normalizeRadians(tangent + pi);
    lf_turnTowards(act, tangent);
    return;
  }
  // On straight legs the ground phases turn by turnRate towards legBearing, while the remaining
  // phases add headingStep.
  switch (act.phase) {
    case FlightPhase::taxi:
    case FlightPhase::pushBack:
    case FlightPhase::pushedBack:
      if (act.turnToBearing) lf_turnTowards(act, act.legBearing);
      break;
    case FlightPhase::enteringStand:
      lf_turnTowards(act, act.legBearing);
      break;
    default:
      s.heading = lf_wrapHeading(s.heading + act.headingStep);
      break;
  }
  // A pushed-back aircraft turns in place.
  if (act.phase == FlightPhase::pushedBack) return;
  s.lat += act.latStep;
  s.lon += act.lonStep;
}

// One tick of an active aircraft; its position goes to the back buffer when it has an object.
void lf_moveActive(LiveAct& act, std::vector<AiPositionUpdate>& back) {
  if (act.points.empty()) return;
  // Once startLeg has dropped P0 the front point is the leg's target, so its due tick ends the
  // leg. The new leg takes its first step in this same tick.
  if (engineTick.load() >= act.points.front().dueTick) {
    advanceTrack(act);
    act.simState.verticalSpeed = act.verticalSpeedFpm / 60.0;
    const bool standing = act.points.empty() || act.points.front().stationary;
    act.simState.trueAirspeed = standing ? 0.0 : act.currentLegSpeed;
  }
  // advanceTrack may have removed the aircraft, so the state is tested again before it moves.
  if (act.state != ActState::active) return;
  if (!act.points.empty() && !act.points.front().stationary) stepAlongLeg(act);
  if (act.state != ActState::active || act.objectId == 0) return;
  const SimState& s = act.simState;
  back.push_back({s.lat, s.lon, s.pitch, s.bank, s.heading, s.altitude, s.verticalSpeed, s.trueAirspeed, act.objectId});
}

}  // namespace

void lf_moveLiveActs() {
  std::vector<AiPositionUpdate>& back = *positionBuffers.back;
  back.reserve(liveActs.size());
  bool anyFlagged = false;
  // Admission may change the list: its length is read anew every round.
  for (std::size_t i = 0; i < liveActs.size(); ++i) {
    LiveAct& act = liveActs[i];
    switch (act.state) {
      case ActState::active:
        lf_moveActive(act, back);
        break;
      case ActState::toCreate:
        if (!act.removalFlag) admit(act);
        break;
      case ActState::createRequested:
      case ActState::recreate:
      case ActState::removing:
        break;
    }
    // Read through the index, with the bound checked again, because admit may have changed the
    // list and left the reference act stale.
    if (i < liveActs.size() && liveActs[i].removalFlag) anyFlagged = true;
  }
  // Erasing waits until the loop is over, so that no aircraft moves up into a place already
  // visited and misses its tick.
  if (anyFlagged) {
    // The others keep their order; the index by hex id is rebuilt at its next lookup.
    std::erase_if(liveActs, [](const LiveAct& act) { return act.removalFlag; });
    gf_resetLiveIndex();
  }
  lf_refreshFastRangeRequests();
  // Comes after the loop, when the positions of the whole pass are in the back buffer.
  gf_swapPositionBuffers();
}

// Goes round until the track has a point to fly to or the aircraft is given up. A track down to
// one point goes to trackRanDry; when that returns true the points are looked at afresh, since new
// ones may be stops that have to be dropped too.
void advanceTrack(LiveAct& act) {
  for (int refills = 0;; ++refills) {
    while (act.points.size() > 1) {
      if (act.onGround) break;
      // An aircraft in the air does not stop; a helicopter does.
      if (!act.points[1].stationary || lf_isRotorcraft(act)) break;
      act.points.erase(act.points.begin() + 1);
    }
    if (act.points.size() > 1) break;
    if (refills < maxRefills && trackRanDry(act)) continue;
    // Done before the removal, while the last position and phase are at hand. An aircraft already
    // at its stand is left out.
    if (act.phase != FlightPhase::atStand)
      lf_learnSoftStand(act, act.standIndex, act.simPosition(), act.agl, act.phase != FlightPhase::airborne);
    gf_removeAct(act);
    return;
  }
  startLeg(act);
}

void startLeg(LiveAct& act) {
  // A curve belongs to one leg; kept, it would steer the next one as well.
  lf_clearCurve(act);
  if (act.points.size() < 2) return;
  {
    const TrackPoint& p0 = act.points[0];
    TrackPoint& p1 = act.points[1];
    // Two points on the same spot have no bearing between them, so P1 becomes a stop and
    // legBearing keeps its value.
    if (!p1.stationary && p1.lat == p0.lat && p1.lon == p0.lon) p1.stationary = true;
    if (!p1.stationary) act.legBearing = gf_initialBearing(lf_pointAt(p0), lf_pointAt(p1));
  }
  if (act.onGround) groundPhase(act);
  else setNextDueTickAir(act, legSpeed(act));
  // The ground phase may have inserted, replaced or dropped points.
  if (act.points.size() < 2) {
    act.latStep = 0.0;
    act.lonStep = 0.0;
    return;
  }
  const TrackPoint& p1 = act.points[1];
  if (p1.stationary) {
    act.latStep = 0.0;
    act.lonStep = 0.0;
    if (!act.rollingOut && !act.tookOffSeen) lf_shrinkWindows(act);
  } else {
    // Measured from the simulator position, not from P0, so an aircraft off its track still
    // arrives at P1. A difference of 0.001 degrees over 500 ticks gives 0.000002 per tick.
    const double ticks = static_cast<double>(lf_ticksTo(p1));
    act.latStep = (p1.lat - act.simState.lat) / ticks;
    act.lonStep = gf_longitudeStep(act.simState.lon, p1.lon) / ticks;
    if (act.onGround) groundLeg(act);
    else airLeg(act);
  }
  // Must stay last: airLeg and its helpers read P0 and P1 at indices 0 and 1.
  act.points.pop_front();
}

void airLeg(LiveAct& act) {
  if (act.points.size() < 2) return;
  // takeOff is kept, because stepAlongLeg runs the take-off ramp for as long as that phase lasts.
  if (act.phase != FlightPhase::takeOff && act.phase != FlightPhase::airborne) {
    act.previousPhase = act.phase;
    act.phase = FlightPhase::airborne;
  }
  act.currentLegSpeed = act.points[1].speed;
  act.verticalSpeedFpm = act.points[1].verticalRate;
  // The flare sets its own sink rate and pitch; the take-off ramp its own pitch.
  if (act.flareStage == 0) {
    lf_airVerticalProfile(act);
    // The vertical profile may have skipped points: P1 is read again from here on.
    if (act.phase != FlightPhase::takeOff) lf_airPitch(act);
  }
  lf_airHeadingAndBank(act);
  lf_airLightsAndConfiguration(act);
}

// The rates summed over the whole track tell climb from descent. Above 100 and off the approach it
// looks for an airborne point further on; otherwise it descends.
void verticalProfile(LiveAct& act) {
  if (act.points.size() < 2) return;
  double climbSum = 0.0;
  for (const TrackPoint& point : act.points) climbSum += point.verticalRate;
  if (!act.onApproach && climbSum > 100.0) {
    // With 6 points n runs through 3, 4 and 5; with 3 points the loop does not run and the plain
    // climb below applies.
    const auto last = std::min<std::int32_t>(10, static_cast<std::int32_t>(act.points.size()) - 1);
    for (std::int32_t n = 3; n <= last; ++n) {
      if (skipToAirbornePoint(act, n)) {
        setGear(act, true);
        return;
      }
    }
    TrackPoint& p1 = act.points[1];
    // At least 601 feet per minute, about 0.1 feet per tick, even when P1 reports level flight.
    p1.verticalRate = std::max(p1.verticalRate, 601.0);
    act.verticalSpeedFpm = p1.verticalRate;
    act.altitudeStep = p1.verticalRate / 6000.0;
  } else {
    lf_descendAt(act, act.points[1], descentRate(act));
  }
  setGear(act, true);
}

double descentRate(const LiveAct& act) {
  if (act.agl <= 100.0 || act.points.empty()) return -600.0;
  const TrackPoint& p0 = act.points[0];
  const TrackPoint& p1 = act.points.size() > 1 ? act.points[1] : p0;
  const double qnh = static_cast<double>(engineQnh.load());
  // Each unit of QNH above 1013 steepens the descent by 6 feet per minute: rates of -800 and -1000
  // at 1023 give -900 - 60 = -960.
  return std::min((p0.verticalRate + p1.verticalRate) / 2.0 - (qnh - 1013.0) * 6.0, -601.0);
}

void setBankForTurn(LiveAct& act, double angle, std::int64_t ticks) {
  const double maxBank = gf_maxBankOf(act.category);
  const double rollRate = gf_rollRateOf(act.category);
  // The turn angle itself serves as the bank wanted, up to the maximum. A right turn of 60 degrees
  // with a maximum of 40 asks for -40; over 200 ticks that is -0.2 per tick, which a roll rate of
  // 0.035 cuts to -0.035, so only 7 degrees are reached.
  const double m = std::clamp(angle, -maxBank, maxBank);
  // A right turn banks right, which the simulator counts negative.
  const double n = static_cast<double>(std::max<std::int64_t>(1, ticks));
  act.bankStep = std::clamp((-m - act.simState.bank) / n, -rollRate, rollRate);
}

double nextTurnAngle(const LiveAct& act) {
  // Without a point after P1 there is no next direction, and 0 holds the heading.
  if (act.points.size() <= 2) return 0.0;
  const double following = gf_initialBearing(lf_pointAt(act.points[1]), lf_pointAt(act.points[2]));
  return gf_angleDiff(act.simState.heading, following);
}

double legSpeed(const LiveAct& act) {
  if (act.points.empty()) return 1.0;
  const TrackPoint& p0 = act.points[0];
  const TrackPoint& p1 = act.points.size() > 1 ? act.points[1] : p0;
  // Without reported speeds the speed comes from distance over time, an hour being 360000 ticks:
  // 0.5 nm in 1000 ticks is 180 knots. The floor of 25 ticks keeps equal or reversed due ticks
  // from dividing by zero or less.
  if (p0.groundSpeed == 0.0 && p1.groundSpeed == 0.0) {
    const std::int64_t ticks =
        std::max<std::int64_t>(25, static_cast<std::int64_t>(p1.dueTick) - static_cast<std::int64_t>(p0.dueTick));
    return std::max(1.0, gf_distanceNm(lf_pointAt(p0), lf_pointAt(p1)) * 360000.0 / static_cast<double>(ticks));
  }
  return (p0.groundSpeed + p1.groundSpeed) / 2.0;
}

// The front point is not tested, so a track of one point, like an empty one, gives true.
bool allNextPointsAirborne(const LiveAct& act) {
  return std::all_of(act.points.begin() + (act.points.empty() ? 0 : 1), act.points.end(),
                     [](const TrackPoint& point) { return point.airborne; });
}

void setClimbConfiguration(LiveAct& act) {
  lf_shrinkWindows(act);
  gf_queueCabinLights(act.objectId, 1);
  act.tookOffSeen = false;
  act.onApproach = false;
  const double climb = act.points.empty() ? 0.0 : act.points[0].verticalRate;
  const bool rotorcraft = lf_isRotorcraft(act);
  // A descent of 250 or more takes step 3 to 2 and a climb above 400 takes 4 to 3. Rates in
  // between, and other steps, leave the throttle alone.
  if (climb <= -250.0 && act.throttleIndex == 3) setThrottle(act, rotorcraft ? 4 : 2);
  else if (climb > 400.0 && act.throttleIndex == 4) setThrottle(act, rotorcraft ? 4 : 3);
  if (act.agl >= 2400.0) {
    setGear(act, false);
    setFlaps(act, 0);
    return;
  }
  // Below 2400 ft a climbing aircraft keeps its flaps. A level or descending one goes to step 1,
  // and below 2000 ft on to step 2.
  if (climb > 100.0) return;
  if (act.agl >= 2000.0) {
    if (act.flapsIndex == 0) setFlaps(act, 1);
    return;
  }
  // One flaps step per leg.
  if (act.flapsIndex == 0) setFlaps(act, 1);
  else if (act.flapsIndex == 1) setFlaps(act, 2);
}

void setApproachConfiguration(LiveAct& act) {
  gf_queueCabinLights(act.objectId, 0);
  const double climb = act.points.empty() ? 0.0 : act.points[0].verticalRate;
  const AirportRecord park = parkAirport.get();
  const bool near = lf_parkAirportNear(act, park);
  if (climb <= -250.0) {
    // onApproach makes the set-up below run once per approach, and it waits until the park airport
    // is within 10 nm.
    if (act.onApproach || !near) return;
    setThrottle(act, lf_isRotorcraft(act) ? 4 : 1);
    setFlaps(act, 3);
    setGear(act, true);
    parkedCheckHexIds.push_back(act.hexId);
    act.onApproach = true;
    act.cleanConfigSet = false;
    // The arrival starts without a stand; index 0 means none.
    act.standPosition = {};
    act.standHeading = 0.0;
    act.standIndex = 0;
    act.cargoStand = false;
    act.takeOffCountdown = 1;
    act.lookAheadTicks = act.tookOffSeen ? 5000 : 3000;
    act.lookBackTicks = 3000;
    return;
  }
  // Besides a climb above 600, an approach that is no longer near the park airport gets through:
  // level at 12 nm with onApproach set, it is cleaned up as well.
  if (climb <= 600.0 && (!act.onApproach || near)) return;
  // A go-around or a climb-out: once per climb.
  if (act.cleanConfigSet) return;
  lf_shrinkWindows(act);
  setThrottle(act, 4);
  setGear(act, false);
  act.cleanConfigSet = true;
  act.onApproach = false;
  setFlaps(act, 0);
  // A flare still running would keep airLeg from setting the climb's vertical profile and pitch.
  act.flareStage = 0;
}

void stepAlongLeg(LiveAct& act) {
  lf_stepPositionAndHeading(act);
  // The ramp takes the place of lf_stepAttitude. In the other phases the flare advances first,
  // because lf_stepAttitude branches on flareStage.
  if (act.phase == FlightPhase::takeOff) {
    lf_stepTakeOffRamp(act);
  } else {
    if (act.onApproach && !act.onGround && act.agl <= 400.0) lf_advanceFlare(act);
    lf_stepAttitude(act);
  }
  // A leg across the antimeridian steps past 180 degrees, so the longitude is brought back after
  // each step.
  act.simState.lon = gf_wrapLongitude(act.simState.lon);
}

void setUpCurve(LiveAct& act) {
  if (act.points.size() < 3) return;
  const TrackPoint& p0 = act.points[0];
  const TrackPoint& p1 = act.points[1];
  TrackPoint& p2 = act.points[2];
  // P2 becomes the leg's target once P1 is gone, so a missing speed is filled with the mean of the
  // two before it.
  if (p2.groundSpeed == 0.0) p2.groundSpeed = (p0.groundSpeed + p1.groundSpeed) / 2.0;
  CurveSegment& curve = act.curve;
  // The curve starts at the aircraft rather than at P0, so that it does not jump on the first
  // tick.
  curve.originLat = act.simState.lat;
  curve.originLon = act.simState.lon;
  curve.t0 = 0.0;
  curve.t1 = 1.0;
  const CurveOffsets control = lf_offsetFrom(curve, p1);
  const CurveOffsets end = lf_offsetFrom(curve, p2);
  curve.controlNorth = control.north;
  curve.controlEast = control.east;
  curve.endNorth = end.north;
  curve.endEast = end.east;
  // The corner is replaced by the curve.
  act.points.erase(act.points.begin() + 1);
}

void insertMidpoint(LiveAct& act) {
  if (act.points.size() < 2) return;
  const TrackPoint& p0 = act.points[0];
  const TrackPoint& p1 = act.points[1];
  // What is not set below, such as the vertical rate, stays as in P0.
  TrackPoint mid = p0;
  const LatLon m = gf_midpoint(lf_pointAt(p0), lf_pointAt(p1));
  mid.lat = m.lat;
  mid.lon = m.lon;
  mid.groundSpeed = (p0.groundSpeed + p1.groundSpeed) / 2.0;
  mid.altitude = (p0.altitude + p1.altitude) / 2.0;
  // Summed in 64 bits, as two large 32-bit ticks could overflow; 1000 and 1500 give 1250.
  mid.dueTick = static_cast<std::int32_t>((static_cast<std::int64_t>(p0.dueTick) + p1.dueTick) / 2);
  mid.airborne = mid.altitude > 0.0;
  if (!mid.airborne) mid.altitude = 0.0;
  // A copy of a stationary P0 would otherwise turn the first half into a stop.
  mid.stationary = false;
  act.points.insert(act.points.begin() + 1, mid);
}

void splitSpeedChange(LiveAct& act) {
  if (act.points.size() < 2) return;
  const TrackPoint& p0 = act.points[0];
  const TrackPoint& p1 = act.points[1];
  if (p0.groundSpeed <= 0.0 && p1.groundSpeed <= 0.0) return;
  // From 10 to 30 knots over 200 m the new point gets 20, so the change is spread over two legs; a
  // difference of 5 or less, or a leg under 100 m, stays whole.
  if (std::abs(p0.groundSpeed - p1.groundSpeed) <= 5.0) return;
  if (gf_distanceNm(lf_pointAt(p0), lf_pointAt(p1)) < nm100m) return;
  insertMidpoint(act);
}

}  // namespace hvl
