#pragma once
// The in-memory form of one airport parking file: what the scenery scan generates and what
// the learned save writes.
#include <cstdint>
#include <string>
#include <vector>

#include "airports/parking_position.h"

namespace hvl {

struct AirportFile {
  std::string ident;        // ICAO code
  std::string airportName;  // may be empty
  std::string bglPath;      // the scenery file the stands came from (generated files)
  std::string publisher;    // "simaddon", another publisher's name, or "unknown"
  std::int32_t rtTrafficWeek = 0;
  std::int32_t qfReal = 0;              // quality factor of the real options 0..100; -1 for none
  std::int32_t qfSoft = 0;              // of the soft options
  std::int32_t altitude = 0;            // airport elevation, feet
  std::vector<ParkingPosition> stands;  // in file order
};

// What the park airport's parking file says of the airport itself.
struct ApfHeader {
  std::string airportName;
  std::string publisher;      // "unknown" for a scenery without a recognised publisher
  std::int32_t altitude = 0;  // feet
};

}  // namespace hvl
