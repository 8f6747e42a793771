/*
 * Formats an aircraft's identity as aligned text and examines its callsign. The text methods build
 * on each other: callsign, route and airline with type are padded on their own, and the longer
 * lines join those pieces, so a width changed in one piece moves the columns of each line that
 * uses it. Nothing is cached; each call formats the current fields.
 */
#include "refdata/aircraft_identity.h"

#include <map>

#include "platform/format.h"
#include "refdata/reference_database.h"

namespace hvl {
namespace {

// The "C" locale's tests, so that bytes outside ASCII never count as letters or digits.
constexpr bool isUpperAscii(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isDigitAscii(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string Route::routeText() const {
  // Eight blanks equal two three-letter codes around the arrow ("AMS->BCN"). Two four-letter codes
  // take ten characters, so whatever follows the route moves right by two.
  if (origin.empty() && destination.empty()) return std::string(8, ' ');
  return hvl::format("{:3}->{:3}", origin, destination);
}

std::string AircraftIdentity::airlineTypeText() const { return hvl::format("{:3} {:4}", airline, type); }

std::string AircraftIdentity::callsignText() const { return hvl::format("{:8}", callsign); }

std::string AircraftIdentity::identityText() const {
  return hvl::format("{} {:8} {} {}", callsignText(), registration, route.routeText(), airlineTypeText());
}

std::string AircraftIdentity::briefText() const {
  // Unlike identityText, the registration is not padded here, so the airline's column depends on
  // its length.
  return hvl::format("{} {} {}", callsignText(), registration, airlineTypeText());
}

std::string AircraftIdentity::typeRegistrationText() const {
  return hvl::format("{} {}", airlineTypeText(), registration);
}

bool AircraftIdentity::hasCallsign() const {
  return !callsign.empty() && callsign != "@@@@@@@@" && callsign.size() <= 8;
}

bool AircraftIdentity::airlineFromCallsign() {
  // Must come first, because the next test reads index 3. "KLM" stops here, "KLM1" goes on and
  // gives "KLM", and "KLMA1" fails on its fourth character.
  if (callsign.size() <= 3) return false;
  if (!isUpperAscii(callsign[0]) || !isUpperAscii(callsign[1]) || !isUpperAscii(callsign[2]) ||
      !isDigitAscii(callsign[3]))
    return false;
  airline = callsign.substr(0, 3);
  return true;
}

std::string_view gf_categoryName(AircraftCategory category) {
  // A function-local static: built once, safely, by whichever thread comes first.
  static const std::map<AircraftCategory, std::string_view> names = {
      {AircraftCategory::Light, "Light"},       {AircraftCategory::Buzjets, "Buzjets"},
      {AircraftCategory::Large, "Large"},       {AircraftCategory::Heavy, "Heavy"},
      {AircraftCategory::HighPerf, "HighPerf"}, {AircraftCategory::Rotorcraft, "Rotorcraft"},
  };
  return names.at(category);
}

}  // namespace hvl
