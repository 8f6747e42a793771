#include "engine/takeoff_landing.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "airports/park_airport.h"
#include "engine/air_movement.h"
#include "engine/engine_state.h"
#include "engine/motion_support.h"
#include "engine/sim_notices.h"
#include "engine/track_intake.h"
#include "platform/format.h"
#include "refdata/reference_database.h"
#include "shell/geometry.h"
#include "shell/log.h"
#include "shell/numeric.h"
#include "shell/parameters.h"
#include "shell/time_slots.h"
#include "simlink/queues.h"

namespace hvl {

namespace {

constexpr std::uint32_t spoilersRetracted = 0;
constexpr std::uint32_t spoilersExtended = 16383;
constexpr double flarePitch = -4.0 * degreesToRadians;  // 4 degrees nose up
constexpr double airborneAgl = 800.0;                   // feet: the take-off phase ends here
constexpr std::int32_t gearUpTick = -300;               // climb-out ticks after the rotation

// A profile without its figures must not divide by zero.
double lf_ticksOf(std::int32_t ticks) { return static_cast<double>(std::max(1, ticks)); }

bool lf_bothRouteCodes(const LiveAct& act) {
  return !act.identity.route.origin.empty() && !act.identity.route.destination.empty();
}

// The park airport's IATA code when there is a park airport with one.
std::string lf_parkAirportIata() {
  const AirportRecord airport = parkAirport.get();
  return airport.code.empty() ? std::string() : airport.iata;
}

// " to JFK" for a departure from the park airport, " from LHR" for an arrival there.
std::string lf_routeSuffix(const LiveAct& act, bool departure) {
  if (!lf_bothRouteCodes(act)) return {};
  const std::string iata = lf_parkAirportIata();
  if (iata.empty()) return {};
  const Route& route = act.identity.route;
  if (departure) return route.origin == iata ? " to " + route.destination : std::string();
  return route.destination == iata ? " from " + route.origin : std::string();
}

// The climb share of the altitude step n ticks into the climb-out (n <= 0).
double lf_climbShare(std::int32_t n) {
  if (n == 0) return 0.0;
  if (n > -100) return 0.1;
  if (n > -200) return 0.2;
  if (n > -300) return 0.5;
  return 1.0;
}

}  // namespace

bool reachesRotationSpeed(const LiveAct& act) {
  const double rotationSpeed = gf_rotationSpeedOf(act.category);
  return std::all_of(std::next(act.points.begin(), act.points.empty() ? 0 : 1), act.points.end(),
                     [rotationSpeed](const TrackPoint& p) { return p.groundSpeed >= rotationSpeed; });
}

void takeOffEvents(LiveAct& act) {
  if (act.towed) gf_writeLogWarning("towed aircraft takes-off?");
  act.tookOffSeen = true;
  setThrottle(act, 0);
  setSpoilers(act, spoilersRetracted);
  setFlaps(act, 1);
  act.onApproach = false;
  act.landedHere = false;
  act.cleanConfigSet = false;
  gf_queueLights(act.objectId, LightSet{1, 1, 1, 1, 1, 1, 0});
  act.lookBackTicks = 3000;
  act.lookAheadTicks = 5000;
  if (!act.identity.airline.empty()) lf_learnSoftStand(act, act.standIndex, act.simPosition(), act.agl, true);
}

void tookOff(LiveAct& act) {
  act.takeOffCountdown = act.rotationTicks;
  act.pitchStep = (act.rotationPitch - act.simState.pitch) / lf_ticksOf(act.rotationTicks);
  act.simState.bank = 0.0;
  act.bankStep = 0.0;
  if (!act.tookOffSeen) takeOffEvents(act);
  lf_changePhase(act, FlightPhase::takeOff);
  if (LOG.value())
    gf_writeLogIndented(
        hvl::format("{:8} took-off{} {}", act.identity.callsign, lf_routeSuffix(act, true), gf_timeOfDay()));
  lf_clearCurve(act);
  act.headingStep = 0.0;
  if (act.rollingOut) {
    // A touch-and-go: the landing roll ends in a new take-off.
    act.rollingOut = false;
    act.onApproach = false;
    act.landedHere = false;
    setThrottle(act, 4);
    setSpoilers(act, spoilersExtended);
    setFlaps(act, 1);
  }
}

bool skipToAirbornePoint(LiveAct& act, std::int32_t n) {
  auto& points = act.points;
  if (n < 2 || points.size() < static_cast<std::size_t>(n)) return false;
  if (!points[static_cast<std::size_t>(n - 1)].airborne) return false;
  points.erase(points.begin() + 1, points.begin() + (n - 1));
  const double distance = gf_distanceNm(lf_pointAt(points[0]), lf_pointAt(points[1]));
  // legSpeed never falls below 1 kt for a leg it times from its due ticks; the same floor
  // keeps a leg without ground speed finite here.
  const double speed = std::max(legSpeed(act), 1.0);
  setNextDueTick(act, std::max<std::int64_t>(25, gf_roundToInt32(distance * 360000.0 / speed)));
  const TrackPoint& p1 = points[1];
  act.altitudeStep =
      p1.altitude > act.simState.altitude
          ? std::min((p1.altitude - act.simState.altitude) / static_cast<double>(lf_ticksTo(p1)), act.maxClimbStep)
          : 0.0;
  return true;
}

void landed(LiveAct& act) {
  if (act.state == ActState::removing || act.phase == FlightPhase::takeOff) return;
  // A ground answer for an aircraft that did not land here only puts it on the ground.
  if (act.flareStage != 0 || act.onApproach) {
    act.touchdownSettling = true;
    act.rollingOut = true;
    fastRangeRequests = false;
    act.touchdownHeading = act.simState.heading;
    act.onApproach = false;
    act.landedHere = true;
    if (LOG.value())
      gf_writeLogIndented(
          hvl::format("{:8} landed{} {}", act.identity.callsign, lf_routeSuffix(act, false), gf_timeOfDay()));
    setSpoilers(act, spoilersExtended);
    // Models of that family reverse with the opposite sign of the levers.
    setSpoilerAndLevers(act, 100.0, act.fsltlTitle ? -100.0 : 100.0);
    act.bankStep = -act.simState.bank / lf_ticksOf(act.touchdownTicks);
    act.pitchStep = (act.staticPitch - act.simState.pitch) / lf_ticksOf(act.touchdownTicks);
    // A parked twin of the arriving aircraft is looked for.
    parkedCheckHexIds.push_back(act.hexId);
  }
  act.onGround = true;
  act.altitudeStep = 0.0;
  act.takeOffCountdown = 1;
}

void lf_stepTakeOffRamp(LiveAct& act) {
  SimState& s = act.simState;
  const std::int32_t n = --act.takeOffCountdown;
  if (n > 0) {
    // Rotation on the runway: nose up, altitude and bank held.
    act.onGround = false;
    if (s.pitch > act.rotationPitch) s.pitch = std::max(s.pitch + act.pitchStep, act.rotationPitch);
    return;
  }
  s.bank += act.bankStep;
  if (s.pitch > act.climbPitch) {
    const double step = (act.climbPitch - act.rotationPitch) / lf_ticksOf(act.climbPitchTicks);
    s.pitch = std::max(s.pitch + step, act.climbPitch);
  }
  s.altitude += act.altitudeStep * lf_climbShare(n);
  if (n == gearUpTick) setGear(act, false);
  if (n >= gearUpTick || s.pitch > act.climbPitch) return;
  act.pitchStep = 0.0;
  if (act.agl < airborneAgl) return;
  setThrottle(act, lf_isCategoryOf(act, AircraftCategory::Rotorcraft) ? 4 : 3);
  lf_changePhase(act, FlightPhase::airborne);
  act.takeOffCountdown = 1;
}

void lf_advanceFlare(LiveAct& act) {
  if (act.phase == FlightPhase::takeOff || !act.onApproach || act.onGround || act.agl > 400.0) return;
  const auto setDescent = [&act](double feetPerTick, double verticalRate) {
    act.altitudeStep = feetPerTick;
    if (!act.points.empty()) act.points.front().verticalRate = verticalRate;
  };
  switch (act.flareStage) {
    case 0: {
      if (!act.parkAirportElevation) {
        const AirportRecord airport = parkAirport.get();
        if (!airport.code.empty()) act.parkAirportElevation = airport.alt;
      }
      act.flareHeight = act.parkAirportElevation ? act.simState.altitude - *act.parkAirportElevation : act.agl;
      if (std::min(act.agl, act.flareHeight) > act.staticCg + 30.0) return;
      act.pitchStep = (flarePitch - act.simState.pitch) / lf_ticksOf(act.flareTicks);
      setDescent(-0.1, -601.0);
      act.flareStage = 1;
      fastRangeRequests = true;
      return;
    }
    case 1:
      if (act.agl > act.staticCg + 20.0) return;
      act.parkAirportElevation.reset();
      setDescent(-0.075, -450.0);
      act.flareStage = 2;
      return;
    case 2:
      if (act.agl > act.staticCg + 10.0) return;
      act.parkAirportElevation.reset();
      setThrottle(act, 0);
      setDescent(-0.05, -300.0);
      act.flareStage = 3;
      return;
    case 3:
      if (act.agl > act.staticCg + 3.0) return;
      act.parkAirportElevation.reset();
      setDescent(-0.025, -150.0);
      act.flareStage = 4;
      return;
    default:
      // Sinking at 150 ft/min until the simulator reports the contact.
      return;
  }
}

void lf_refreshFastRangeRequests() {
  fastRangeRequests = std::any_of(liveActs.begin(), liveActs.end(), [](const LiveAct& act) {
    return act.state == ActState::active && act.flareStage != 0 && !act.onGround;
  });
}

void setSpoilers(const Act& act, std::uint32_t value) {
  if (lf_isCategoryOf(act, AircraftCategory::Rotorcraft)) return;
  gf_queueClientEvent(act.objectId, ClientEventId::EV_SPOILERS_SET, value);
}

void setSpoilerAndLevers(const Act& act, double spoilerPercent, double leverPercent) {
  if (lf_isCategoryOf(act, AircraftCategory::Light)) return;
  gf_queueEngineLevers(act.objectId, spoilerPercent, leverPercent, leverPercent);
}

}  // namespace hvl
