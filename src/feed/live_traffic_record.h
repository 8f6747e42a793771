#pragma once
// One aircraft of a live traffic reply, as the feed hands it to the engine. The parser that
// fills it is TrafficClient::processLine and its steps (declared with the client).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "refdata/aircraft_identity.h"
#include "shell/geometry.h"

namespace hvl {

inline constexpr double twoPi = 6.283185307179586;

// Position and motion of an aircraft at one moment; the engine's track is a list of these.
struct TrackPoint {
  double lat = 0.0;            // degrees
  double lon = 0.0;            // degrees
  std::optional<double> roll;  // radians; only for an airborne aircraft with a usable value
  double trueHeading = 0.0;    // radians; 2 pi stands for north
  bool headingValid = false;
  double altitude = 0.0;      // feet, QNH-corrected; exactly 0 on the ground
  double groundSpeed = 0.0;   // knots
  double track = 0.0;         // degrees
  double verticalRate = 0.0;  // feet per minute
  double speed = 0.0;         // knots
  std::int32_t dueTick = 0;   // set by the engine when it schedules the record
  bool airborne = false;
  bool stationary = false;
  bool headingFromAdsb = false;
};

struct LiveTrafficRecord {
  AircraftIdentity identity;
  TrackPoint point;
  double timestamp = 0.0;   // seconds since 1970: the time of the position
  std::uint32_t hexId = 0;  // the aircraft's address; above 10000 in a stored record
};

// Hex ids up to this are the engine's parked aircraft; the feed never stores one.
inline constexpr std::uint32_t maxParkedHexId = 10000;
// An aircraft address has 24 bits.
inline constexpr std::uint32_t maxHexAddress = 0xFFFFFF;
// A longer registration from the service is no registration.
inline constexpr std::size_t maxRegistrationLength = 12;

// Reads an aircraft address written in hexadecimal: leading white space skipped, the number
// ends at the first non-hex character, text without a leading digit reads as 0. False, with
// value untouched, for a sign or a number beyond 24 bits (no aircraft has such an address).
bool gf_readHexAddress(std::string_view text, std::uint32_t& value);

// The callsign whose blocking was last reported; kept for the life of the process. Traffic
// Reader thread only.
extern std::string lastBlockedCallsign;

}  // namespace hvl
