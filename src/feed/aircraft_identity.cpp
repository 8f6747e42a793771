/*
 * Pads the identity fields to fixed minimum widths for one-line log text; identityText is built
 * from the other three texts, so changing a width in one of them shifts its columns too.
 */
#include "feed/aircraft_identity.h"

#include "platform/format.h"

namespace hvl {

std::string Route::routeText() const {
  if (origin.empty() && destination.empty()) return std::string(8, ' ');
  return hvl::format("{:3}->{:3}", origin, destination);
}

std::string AircraftIdentity::airlineTypeText() const { return hvl::format("{:3} {:4}", airline, type); }

std::string AircraftIdentity::callsignText() const { return hvl::format("{:8}", callsign); }

std::string AircraftIdentity::identityText() const {
  return hvl::format("{} {:8} {} {}", callsignText(), registration, route.routeText(), airlineTypeText());
}

}  // namespace hvl
