#include "airports/parking_position.h"

#include <algorithm>

namespace hvl {

std::vector<ParkingPosition> parkingPositions;

ParkingPosition* gf_findStandByIndex(std::int32_t index) {
  if (index == 0) return nullptr;
  const auto it = std::find_if(parkingPositions.begin(), parkingPositions.end(),
                               [index](const ParkingPosition& stand) { return stand.index == index; });
  return it == parkingPositions.end() ? nullptr : &*it;
}

std::string gf_standNameText(std::int32_t index) {
  if (index == 0) return "sid==0?";
  const ParkingPosition* stand = gf_findStandByIndex(index);
  return stand ? stand->id : "unknown";
}

}  // namespace hvl
