#pragma once
// The part of an aircraft that does not change while it moves: who it is, its class and the
// movement figures of its class, and the livery it was given. Livery matching fills the livery
// fields; the engine and static parking build on it.
#include <cstdint>
#include <string_view>

#include "refdata/aircraft_identity.h"

namespace hvl {

struct AircraftProfile {
  AircraftIdentity identity;
  std::int32_t category = 2;  // AircraftCategory; Large until the creator sets it
  bool cargo = false;
  bool fsltlTitle = false;   // the livery title holds "FSLTL_"
  double halfSpan = 0.0;     // nm
  double staticCg = 0.0;     // feet above the ground when parked; 0 until the simulator tells
  double staticPitch = 0.0;  // radians when parked
  double rotationPitch = 0.0;
  double climbPitch = 0.0;
  double baseTurnRate = 0.0;   // radians per tick
  double turnRate = 0.0;       // radians per tick
  double maxClimbStep = 0.0;   // feet per tick
  double pushBackSpeed = 0.0;  // knots
  std::uint32_t hexId = 0;     // live: the aircraft's address; static: its parked id (10000 or less)
  std::int32_t flareTicks = 0;
  std::int32_t touchdownTicks = 0;
  std::int32_t rotationTicks = 0;
  std::int32_t climbPitchTicks = 0;
  std::string_view liveryTitle;  // refers to the livery indexes, which outlive every aircraft
};

}  // namespace hvl
