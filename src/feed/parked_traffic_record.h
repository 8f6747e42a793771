#pragma once
// One parked aircraft of the parked traffic reply, and the list operations the parked request
// applies after it. The parser that fills it is TrafficClient::processLine(key) (declared with
// the client).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "refdata/aircraft_identity.h"

namespace hvl {

struct ParkedTrafficRecord {
  AircraftIdentity identity;
  double lat = 0.0;         // degrees
  double lon = 0.0;         // degrees
  std::uint32_t hexId = 0;  // above 10000 in a stored record
  // As read: the UTC half hour of the day (0..47) at which the aircraft was seen; the parked
  // request turns it into the half hours since then.
  std::int32_t halfHour = 0;
  // The stand's name as the park airport's stands name it: without the "ICAO_" prefix the
  // service puts before it.
  std::string standName;
};

// Removes every record whose halfHour (half hours since seen) is greater than MAX_FIT; the
// others keep their order. Returns the number removed.
std::size_t lf_dropStaleParked(std::vector<ParkedTrafficRecord>& records);

// Appends the records of [first, last) to target in order, leaving out each one whose stand, or
// whose non-empty callsign, target already holds; sets changed when it left one out.
void lf_dedupeParked(std::vector<ParkedTrafficRecord>::const_iterator first,
                     std::vector<ParkedTrafficRecord>::const_iterator last, std::vector<ParkedTrafficRecord>& target,
                     bool& changed);

// The stand name with the given airport's "ICAO_" prefix removed; unchanged without it.
std::string gf_standNameWithoutAirport(const std::string& name, const std::string& airportCode);

}  // namespace hvl
