#pragma once
// The engine's aircraft records. Plain values, held by value in the engine's containers.
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string_view>

#include "feed/live_traffic_record.h"
#include "refdata/aircraft_profile.h"
#include "shell/geometry.h"
#include "shell/time_slots.h"
#include "simlink/sim_notice_queue.h"

namespace hvl {

enum class ActState : std::int32_t {
  toCreate = 0,         // built, not yet handed to the simulator
  createRequested = 1,  // its creation request is queued or sent
  active = 2,           // its object exists
  recreate = 3,         // its object goes so that it can be created again
  removing = 4,         // its object id is queued for removal
};

enum class FlightPhase : std::int32_t {
  pushBack = 0,
  pushedBack = 1,  // engines running, waiting for the feed to show it moving away
  taxi = 2,
  takeOff = 3,  // roll, rotation and climb up to 800 ft above the ground
  airborne = 4,
  enteringStand = 5,
  atStand = 6,
  initial = 7,  // just built; the placement chooses the first real phase
};

// The steps the engine sends; no step was sent yet while throttleIndex holds this.
inline constexpr std::int32_t noThrottleStep = 5;
inline constexpr std::int32_t flapsStepCount = 5;

// An aircraft placed, or to be placed, as an AI object: a static parked aircraft, and the
// base of a live one.
struct Act : AircraftProfile {
  std::uint32_t objectId = 0;  // 0 until the simulator reports it created
  LatLon standPosition;
  double standHeading = 0.0;    // radians
  DaySlot parkedSince = 0;      // 0 = not parked
  std::uint32_t ptHexId = 0;    // hex id of the parked traffic aircraft it shows; 0 otherwise
  std::int32_t standIndex = 0;  // index into the park airport's stands; 0 = no stand
  ActState state = ActState::toCreate;
  std::int32_t throttleIndex = noThrottleStep;  // last throttle step sent
  std::int32_t flapsIndex = 4;                  // last flaps step sent
  bool cargoStand = false;
  bool fromParkedTraffic = false;
  bool removeWhenCreated = false;
  // Drop the record at the end of the next motion pass (an aircraft never handed to the
  // simulator has nothing to remove there).
  bool removalFlag = false;

  Act() = default;
  Act(AircraftProfile&& profile, std::int32_t standIndex, const LatLon& standPosition, double standHeading,
      bool cargoStand);
};

// The aircraft's state in the simulator; the same eight values, in the same order, as the
// position record sent to its object.
struct SimState {
  double lat = 0.0;            // degrees
  double lon = 0.0;            // degrees
  double pitch = 0.0;          // radians
  double bank = 0.0;           // radians
  double heading = 0.0;        // radians, true
  double altitude = 0.0;       // feet
  double verticalSpeed = 0.0;  // feet per second
  double trueAirspeed = 0.0;   // knots
};

// A curve with this control point is a straight leg.
inline CurveSegment gf_straightLeg() {
  CurveSegment curve;
  curve.controlEast = std::numeric_limits<double>::quiet_NaN();
  curve.controlNorth = std::numeric_limits<double>::quiet_NaN();
  return curve;
}

// A live aircraft following its feed track. The motion fields are named here and computed by
// the motion code.
struct LiveAct : Act {
  SimState simState;
  std::deque<TrackPoint> points;  // the track still to fly, oldest first; never empty once active
  double feedTimestamp = 0.0;     // of the newest feed record taken
  LatLon lastCollisionCheckPosition;
  // System-clock reading (100 ns units) when it was placed on, arrived at or was last seen
  // standing on its stand.
  std::int64_t standArrivalTicks = 0;
  // Extrapolated points it may still fly when its track runs dry: 0 while it follows feed
  // points, above 1 the number left, 1 the last one (or a taxi hold), -1 exhausted.
  std::int32_t holdState = 0;
  std::int32_t holdStartTick = 0;
  FlightPhase phase = FlightPhase::initial;
  FlightPhase previousPhase = FlightPhase::initial;
  bool standPointSeen = false;  // a feed point arrived while it was at or entering its stand
  bool onGround = false;        // the simulator reports it on the ground
  bool flightPlanWritten = false;
  bool heldBack = false;   // its creation waits for the user's sake
  bool recreated = false;  // created again after a change of callsign or route
  bool holding = false;    // waiting for new feed points
  double latStep = 0.0;    // degrees per tick on a straight leg
  double lonStep = 0.0;
  double pitchStep = 0.0;  // radians per tick
  double bankStep = 0.0;
  double headingStep = 0.0;
  double altitudeStep = 0.0;  // feet per tick
  double verticalSpeedFpm = 0.0;
  double currentLegSpeed = 0.0;  // knots: airspeed aloft, ground speed below (negative pushed back)
  CurveSegment curve = gf_straightLeg();
  double curveT = 0.0;
  double curveStep = 0.0;
  double curveTurnAngle = 0.0;  // degrees
  TrackPoint pushBackEndPoint;  // kept aside until the push-back turn begins
  LatLon standSearchPosition;
  std::int32_t lookBackTicks = 1000;   // how far a due tick may move before the feed's
  std::int32_t lookAheadTicks = 1000;  // and after it
  std::int32_t pushBackCountdown = 0;
  // Rotation ticks still to run; below 0 through the climb ramp; 1 while no take-off runs.
  std::int32_t takeOffCountdown = 1;
  std::int32_t standDistanceSteps = 0;
  double legBearing = 0.0;  // radians
  double agl = 2500.0;      // feet, from the simulator's answers
  double flareHeight = 0.0;
  double touchdownHeading = 0.0;
  double lastPushedBackDistance = 0.0;    // nm
  double standDepartureBase = 0.0;        // nm
  double lastStandDistance = 0.0;         // nm
  double straightTurnAngle = 0.0;         // degrees
  std::optional<double> recreateHeading;  // engaged while a re-creation is under way
  bool pushBackTurnSide = false;
  bool pushBackTurnKnown = false;
  std::optional<double> parkAirportElevation;  // taken at the start of the flare
  std::int32_t flareStage = 0;                 // 0..4
  bool onApproach = false;
  bool landedHere = false;  // the stand search at the end of taxiing looks farther around
  bool towed = false;
  bool cleanConfigSet = false;
  bool tookOffSeen = false;  // its take-off events ran (also on a touch-and-go)
  bool lightsAbove10000 = false;
  bool lightsBelow10000 = false;
  bool touchdownSettling = false;
  bool rollingOut = false;
  bool departing = false;
  bool turnToBearing = false;

  LiveAct() = default;
  LiveAct(const TrackPoint& first, AircraftProfile&& profile, double feedTimestamp);

  LatLon simPosition() const { return {simState.lat, simState.lon}; }
};

// Half-hours an aircraft has stood since it was parked: 0 when it was never parked or when
// now lies before parkedSince in week order (Monday follows Sunday).
std::int32_t gf_parkedHalfHours(DaySlot parkedSince, DaySlot now);

// Send the flaps or throttle step (0..4) to the aircraft's object and remember it; a step
// equal to the one remembered is not sent, nor are flaps for a Rotorcraft; throttle step 5
// is only remembered.
void setFlaps(Act& act, std::int32_t step);
void setThrottle(Act& act, std::int32_t step);
// The event value of each step.
std::uint32_t gf_flapsValue(std::int32_t step);
std::uint32_t gf_throttleValue(std::int32_t step);

// The movement constants the motion looks up by category (0..5), built on first use. Turn,
// bank, roll and pitch rates in radians (per tick where a rate).
double gf_turnRateOf(std::int32_t category);
double gf_maxClimbStepOf(std::int32_t category);   // feet per tick
double gf_pushBackSpeedOf(std::int32_t category);  // knots
double gf_rotationSpeedOf(std::int32_t category);  // knots
double gf_maxBankOf(std::int32_t category);
double gf_rollRateOf(std::int32_t category);
double gf_maxPitchRateOf(std::int32_t category);

}  // namespace hvl
