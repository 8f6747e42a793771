/*
 * Defines the shared park airport and reserved stand, and builds the airport's display label from
 * its codes.
 */
#include "airports/park_airport.h"

namespace hvl {

SharedAirport parkAirport;
SharedText reservedStand;

std::string displayLabel(const AirportRecord& airport) {
  std::string label = airport.code.empty() ? "?" : airport.code;
  if (!airport.iata.empty()) label += " (" + airport.iata + ")";
  return label;
}

}  // namespace hvl
