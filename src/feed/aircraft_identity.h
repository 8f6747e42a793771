#pragma once
// Who an aircraft is: the identity part that the feed's records and the engine's aircraft
// records carry. An empty string stands for a missing value.
#include <string>

namespace hvl {

struct Route {
  std::string origin;       // ICAO code as the service gives it
  std::string destination;  // ICAO code as the service gives it

  // Eight blanks when both ends are missing, else "EHAM->LEBL" (each end padded to 3).
  std::string routeText() const;
};

struct AircraftIdentity {
  std::string airline;  // ICAO operator; "PVT" = private
  std::string type;     // ICAO type designator
  Route route;
  std::string callsign;
  std::string earlierCallsign;  // the callsign the occupancy learning knows the aircraft by
  std::string coupledCallsign;  // a second callsign coupled with this one at the park airport
  std::string registration;
  bool coupledSearchDone = false;

  // "{:3} {:4}" of airline and type.
  std::string airlineTypeText() const;
  // "{:8}" of the callsign.
  std::string callsignText() const;
  // Callsign, registration, route, airline and type: the aircraft's one-line description in
  // the log.
  std::string identityText() const;
};

}  // namespace hvl
