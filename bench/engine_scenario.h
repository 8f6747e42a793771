#pragma once
// A fixed-seed traffic scene around one airport for the engine step benchmark: live aircraft
// in the air, taxiing and standing on stands, static parked aircraft on other stands, and the
// feed records the service would send for the live ones at any moment.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "feed/live_traffic_record.h"
#include "shell/geometry.h"

namespace bench_scenario {

inline constexpr double airportLat = 52.31;
inline constexpr double airportLon = 4.76;
inline constexpr double baseTimestamp = 1'700'000'000.0;
inline constexpr std::uint32_t firstLiveHex = 0x400000;
inline constexpr std::uint32_t seed = 20240611;
inline constexpr const char* liveryTitle = "Airbus A320 Bench Livery";

enum class Kind { airborne, taxi, atStand };

// One live aircraft of the scene: it flies (or taxies) a circle around its centre, or stands.
struct Flight {
  std::uint32_t hexId = 0;
  std::string callsign;
  std::string type;
  Kind kind = Kind::airborne;
  double centreLat = 0.0;
  double centreLon = 0.0;
  double radiusNm = 0.0;
  double phaseRadians = 0.0;
  double altitude = 0.0;     // feet; 0 on the ground
  double groundSpeed = 0.0;  // knots

  // The feed record of the flight at the time (seconds after the scene's start).
  hvl::LiveTrafficRecord recordAt(double seconds) const {
    hvl::LiveTrafficRecord record;
    record.hexId = hexId;
    record.timestamp = baseTimestamp + seconds;
    record.identity.callsign = callsign;
    record.identity.type = type;
    double lat = centreLat;
    double lon = centreLon;
    double track = 90.0;
    if (kind != Kind::atStand) {
      // Angular speed of the circle in radians per second.
      const double omega = groundSpeed / 3600.0 / radiusNm;
      const double angle = phaseRadians + omega * seconds;
      const double radiusDeg = radiusNm / 60.0;
      lat = centreLat + radiusDeg * std::cos(angle);
      lon = centreLon + radiusDeg * std::sin(angle) / std::cos(centreLat * hvl::degreesToRadians);
      // Moving anticlockwise seen from above: the track is the angle less a quarter turn.
      track = std::fmod(std::fmod(-angle * hvl::radiansToDegrees - 90.0, 360.0) + 720.0, 360.0);
    }
    record.point.lat = lat;
    record.point.lon = lon;
    record.point.altitude = altitude;
    record.point.airborne = altitude > 0.0;
    record.point.groundSpeed = groundSpeed;
    record.point.track = track;
    record.point.speed = groundSpeed;
    return record;
  }
};

// A stand of the scene's airport: a grid of 30 m cells east of the airport's reference point.
inline hvl::LatLon standPosition(int index) {
  const int row = index / 40;
  const int column = index % 40;
  return {airportLat + row * 30.0 / 1852.0 / 60.0,
          airportLon + column * 30.0 / 1852.0 / 60.0 / std::cos(airportLat * hvl::degreesToRadians)};
}

class Generator {
 public:
  Generator() : rng_(seed) {}

  // The next live flight: one in three of each kind, a stand of its own for the standing
  // ones (stands from standBase up).
  Flight nextFlight(int standBase) {
    Flight f;
    f.hexId = firstLiveHex + next_;
    f.callsign = "BNC" + std::to_string(next_);
    static const char* types[] = {"A320", "B738", "A320", "B738", "C172"};
    f.type = types[pick(0, 4)];
    switch (next_ % 3) {
      case 0: {
        f.kind = Kind::airborne;
        f.centreLat = airportLat + uniform(-0.3, 0.3);
        f.centreLon = airportLon + uniform(-0.5, 0.5);
        f.radiusNm = uniform(5.0, 25.0);
        f.altitude = std::round(uniform(3000.0, 37000.0) / 100.0) * 100.0;
        f.groundSpeed = uniform(220.0, 460.0);
        break;
      }
      case 1: {
        f.kind = Kind::taxi;
        f.centreLat = airportLat + uniform(-0.02, 0.02);
        f.centreLon = airportLon + uniform(-0.03, 0.03);
        f.radiusNm = uniform(0.3, 0.8);
        f.groundSpeed = uniform(8.0, 22.0);
        break;
      }
      default: {
        f.kind = Kind::atStand;
        const hvl::LatLon stand = standPosition(standBase + standsTaken_++);
        f.centreLat = stand.lat;
        f.centreLon = stand.lon;
        break;
      }
    }
    f.phaseRadians = uniform(0.0, 6.283185307179586);
    ++next_;
    return f;
  }

  std::vector<Flight> flights(int count, int standBase) {
    std::vector<Flight> out;
    for (int i = 0; i < count; ++i) out.push_back(nextFlight(standBase));
    return out;
  }

  double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng_); }
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

 private:
  std::mt19937 rng_;
  std::uint32_t next_ = 0;
  int standsTaken_ = 0;
};

}  // namespace bench_scenario
