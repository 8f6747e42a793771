#pragma once
// Who an aircraft is: the identity part that the feed's records and the engine's aircraft
// records carry, its fixed text forms for the log and the reports, and the two callsign
// operations. An empty string stands for a missing value.
#include <cstdint>
#include <string>
#include <string_view>

namespace hvl {

enum class AircraftCategory : std::int32_t;

struct Route {
  std::string origin;       // ICAO (or IATA) code as the service gives it
  std::string destination;  // ICAO (or IATA) code as the service gives it

  // Eight blanks when both ends are missing, else "EHAM->LEBL" (each end padded to 3).
  std::string routeText() const;
};

struct AircraftIdentity {
  std::string airline;  // ICAO operator; "PVT" = private
  std::string type;     // ICAO type designator
  Route route;
  std::string callsign;
  std::string earlierCallsign;  // the callsign the engine keeps from the record it took over
  std::string coupledCallsign;  // a second callsign coupled with this one at the park airport
  std::string registration;
  bool coupledSearchDone = false;

  // The text forms pad to their widths and never cut a longer value.
  // "{:3} {:4}" of airline and type.
  std::string airlineTypeText() const;
  // "{:8}" of the callsign.
  std::string callsignText() const;
  // Callsign, registration, route, airline and type: the aircraft's one-line description in
  // the log.
  std::string identityText() const;
  // Callsign, registration, airline and type.
  std::string briefText() const;
  // Airline and type, then the registration.
  std::string typeRegistrationText() const;

  // 1 to 8 characters and not the placeholder "@@@@@@@@".
  bool hasCallsign() const;
  // From a callsign of three upper-case letters and a digit ("ABC123"): sets airline to the
  // letters and returns true; otherwise changes nothing.
  bool airlineFromCallsign();
};

// "Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft"; throws std::out_of_range for
// any other value.
std::string_view gf_categoryName(AircraftCategory category);

}  // namespace hvl
