#pragma once
// The stands of the park airport.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/geometry.h"

namespace hvl {

struct ParkingPosition {
  std::string id;        // the stand's identifier in the parking file
  LatLon position;       // stand centre, degrees
  double heading = 0.0;  // true heading, radians
  // 1..n in file order once the file is read; an aircraft's stand index refers to it.
  std::int32_t index = 0;
  bool occupied = false;  // a live or static aircraft stands on it
  bool cargo = false;     // a cargo stand: aircraft parked there get cargo liveries
};

// The stands of the park airport, in file order. Start-up thread only.
extern std::vector<ParkingPosition> parkingPositions;

// The stand with that index; null when there is none (index 0 names no stand).
ParkingPosition* gf_findStandByIndex(std::int32_t index);

// The stand's id for log lines: "sid==0?" for index 0, "unknown" when no stand has it.
std::string gf_standNameText(std::int32_t index);

}  // namespace hvl
