/*
 * Answers which parking stand lies nearest to a position, from an immutable snapshot of the
 * stands. Publishing builds a fresh list and swaps the shared pointer under the mutex, so a lookup
 * keeps searching its own list without the lock.
 */
#include "simlink/stand_lookup.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "airports/parking_position.h"
#include "shell/geometry.h"
#include "simlink/user_aircraft.h"

namespace hvl {

namespace {

// 55 / 1852, because the distances compared with it are in nautical miles.
constexpr double standRadiusNm = 0.029697624190064796;  // 55 m

struct StandPoint {
  std::string id;
  LatLon position;
};
using Stands = std::vector<StandPoint>;

// Valid only for the same list and exactly the same coordinates; holding the list keeps its
// address from being reused by a newer one.
struct LastAnswer {
  std::shared_ptr<const Stands> stands;
  double lat = 0.0;
  double lon = 0.0;
  std::string name;
};

std::mutex standsMutex;  // a leaf
std::shared_ptr<const Stands> publishedStands = std::make_shared<const Stands>();
LastAnswer lastAnswer;

}  // namespace

void gf_publishParkingStands() {
  auto stands = std::make_shared<Stands>();
  stands->reserve(parkingPositions.size());
  for (const ParkingPosition& stand : parkingPositions) stands->push_back({stand.id, stand.position});
  std::lock_guard lock(standsMutex);
  publishedStands = std::move(stands);
}

std::string gf_standNameAt(double lat, double lon) {
  if (!userOnGround.load()) return {};
  std::shared_ptr<const Stands> stands;
  {
    std::lock_guard lock(standsMutex);
    stands = publishedStands;
    if (lastAnswer.stands == stands && lastAnswer.lat == lat && lastAnswer.lon == lon) return lastAnswer.name;
  }
  if (stands->empty()) return {};
  const StandPoint* nearest = nullptr;
  double nearestNm = standRadiusNm;
  for (const StandPoint& stand : *stands) {
    const double nm = gf_distanceNm(stand.position, {lat, lon});
    // A stand exactly on the limit counts, and of two equally near stands the later one wins.
    if (nm <= nearestNm) {
      nearest = &stand;
      nearestNm = nm;
    }
  }
  std::string name = nearest ? nearest->id : std::string();
  std::lock_guard lock(standsMutex);
  lastAnswer = {stands, lat, lon, name};
  return name;
}

}  // namespace hvl
