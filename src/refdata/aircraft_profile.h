#pragma once
// The part of an aircraft that does not change while it moves: who it is, its class and the
// movement figures of its class, and the livery it was given. Livery matching fills the livery
// fields; the engine and static parking build on it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "refdata/aircraft_identity.h"

namespace hvl {

struct AircraftProfile {
  AircraftIdentity identity;
  std::int32_t category = 2;  // AircraftCategory; Large until the creator sets it
  bool cargo = false;
  bool fsltlTitle = false;     // the livery title holds "FSLTL_"
  double halfSpan = 0.0;       // nm
  double staticCg = 0.0;       // feet above the ground when parked; 0 until the simulator tells
  double staticPitch = 0.0;    // radians when parked
  double rotationPitch = 0.0;  // radians, negative nose up
  double climbPitch = 0.0;     // radians, negative nose up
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

  AircraftProfile() = default;
  // The identity copied, the half span and the take-off and landing figures of its type's
  // category, both pitch angles spread at random. The creator sets category, cargo, hexId
  // and the rest.
  explicit AircraftProfile(const AircraftIdentity& from);
};

// A movement constant by AircraftCategory (0..5).
template <class T>
using CategoryTable = std::unordered_map<std::int32_t, T>;

// The six values in category order, each times scale.
template <class T>
CategoryTable<T> gf_categoryTable(const std::array<T, 6>& values, T scale = T{1}) {
  CategoryTable<T> table;
  for (std::int32_t category = 0; category < 6; ++category)
    table.emplace(category, values[static_cast<std::size_t>(category)] * scale);
  return table;
}

// The constants every profile copies; built at program start.
extern const CategoryTable<std::int32_t> flareTicksByCategory;
extern const CategoryTable<std::int32_t> touchdownTicksByCategory;
extern const CategoryTable<std::int32_t> rotationTicksByCategory;
extern const CategoryTable<std::int32_t> climbPitchTicksByCategory;
extern const CategoryTable<double> rotationPitchByCategory;  // degrees, negative nose up
extern const CategoryTable<double> climbPitchByCategory;     // degrees, negative nose up

}  // namespace hvl
