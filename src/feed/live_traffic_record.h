#pragma once
// One aircraft of a live traffic reply, as the feed hands it to the engine.
#include <cstdint>

#include "feed/aircraft_identity.h"

namespace hvl {

struct LiveTrafficRecord {
  AircraftIdentity identity;
  double timestamp = 0.0;  // seconds since 1970: the time of the position
  std::uint32_t hexId = 0; // the aircraft's address
};

}  // namespace hvl
