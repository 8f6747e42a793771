#pragma once
// One airport of the airports database; also the type of the park airport.
#include <string>

namespace hvl {

struct AirportRecord {
  std::string code;  // ICAO code; empty means no airport
  std::string iata;  // may be empty
  double lat = 0.0;  // degrees
  double lon = 0.0;  // degrees
  double alt = 0.0;  // elevation, feet

  bool operator==(const AirportRecord&) const = default;
};

}  // namespace hvl
