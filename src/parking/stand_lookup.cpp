/*
 * Scans the stands linearly and keeps the closest so far, starting from the 55 m limit so that a
 * farther stand can never qualify.
 */
#include "parking/stand_lookup.h"

#include "airports/parking_position.h"
#include "shell/geometry.h"
#include "simlink/user_aircraft.h"

namespace hvl {

namespace {
constexpr double standRadiusNm = 0.029697624190064796;  // 55 m
}  // namespace

// The last-position cache comes with static parking.
std::string gf_standNameAt(double lat, double lon) {
  if (!userOnGround.load() || parkingPositions.empty()) return {};
  const ParkingPosition* nearest = nullptr;
  double nearestNm = standRadiusNm;
  for (const ParkingPosition& stand : parkingPositions) {
    const double nm = gf_distanceNm(stand.position, {lat, lon});
    // A stand exactly at the limit counts, and of two equally near stands the later one wins.
    if (nm <= nearestNm) {
      nearest = &stand;
      nearestNm = nm;
    }
  }
  return nearest ? nearest->id : std::string();
}

}  // namespace hvl
