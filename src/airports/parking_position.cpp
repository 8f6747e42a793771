/*
 * Owns the stand list, builds stands from file values and looks them up by index with a linear
 * search.
 */
#include "airports/parking_position.h"

#include <algorithm>
#include <utility>

namespace hvl {

std::vector<ParkingPosition> parkingPositions;

ParkingPosition ParkingPosition::make(std::string id, std::vector<StandOption> options, double latitude,
                                      double longitude, double headingRadians, double radiusMetres, bool cargo,
                                      bool ramp, bool heli) {
  ParkingPosition stand;
  stand.id = std::move(id);
  stand.options = std::move(options);
  stand.position = {latitude, longitude};
  stand.heading = headingRadians;
  // A radius of 30 m is held as about 0.0162; radiusMetres() multiplies by 1852 to return it.
  stand.radius = radiusMetres * nmPerMetre;
  stand.cargo = cargo;
  stand.ramp = ramp;
  stand.heli = heli;
  stand.neighbours.reserve(8);
  return stand;
}

ParkingPosition* gf_findStandByIndex(std::int32_t index) {
  // make() leaves index at 0, so without this test a stand not yet numbered would match.
  if (index == 0) return nullptr;
  const auto it = std::find_if(parkingPositions.begin(), parkingPositions.end(),
                               [index](const ParkingPosition& stand) { return stand.index == index; });
  // Points into the vector itself, so adding or clearing stands can leave it dangling.
  return it == parkingPositions.end() ? nullptr : &*it;
}

std::string gf_standNameText(std::int32_t index) {
  if (index == 0) return "sid==0?";
  const ParkingPosition* stand = gf_findStandByIndex(index);
  return stand ? stand->id : "unknown";
}

}  // namespace hvl
