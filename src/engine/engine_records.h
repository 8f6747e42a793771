#pragma once
// The engine's aircraft records. Plain values, held by value in the engine's containers.
#include <cstdint>
#include <string_view>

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
  pushedBack = 1,
  taxi = 2,
  takeOff = 3,
  airborne = 4,
  enteringStand = 5,
  atStand = 6,
  initial = 7,
};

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
  bool cargoStand = false;
  bool fromParkedTraffic = false;
  bool removeWhenCreated = false;
  // Drop the record at the end of the next motion pass (an aircraft never handed to the
  // simulator has nothing to remove there).
  bool removalFlag = false;
};

// A live aircraft following its feed track.
struct LiveAct : Act {
  LatLon position;           // where it is in the simulator now
  LatLon lastCheckPosition;  // position at its last live/parked collision test
  double heading = 0.0;      // radians, true
  double altitude = 0.0;     // feet
  FlightPhase phase = FlightPhase::initial;
  bool onGround = false;  // the simulator reports it on the ground
  // The two runway flags: its take-off events ran (also on a touch-and-go), and it is rolling
  // out on the runway. Neither kind of aircraft is tested against the parked ones.
  bool tookOff = false;
  bool takeOff = false;
  bool flightPlanWritten = false;  // its object has a flight plan file
};

// Half-hours an aircraft has stood since it was parked: 0 when it was never parked or when
// now lies before parkedSince in week order (Monday follows Sunday).
std::int32_t gf_parkedHalfHours(DaySlot parkedSince, DaySlot now);

}  // namespace hvl
