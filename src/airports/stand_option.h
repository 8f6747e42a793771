#pragma once
// One learned occupancy of a stand ("option") and the operations on a stand's option list.
#include <cstdint>
#include <string>
#include <vector>

#include "airports/half_hours.h"
#include "refdata/aircraft_identity.h"
#include "shell/time_slots.h"

namespace hvl {

struct StandOption {
  std::string airline;  // ICAO operator
  std::string type;     // ICAO type designator
  std::string registration;
  std::string callsign;         // the first callsign seen, without a trailing '_'
  std::string coupledCallsign;  // a second, different callsign seen; empty when none
  HalfHourSet halfHours;        // the half-hours of day in which the aircraft was seen
  // 1..n in the stand's list; 0 marks an option the static plan dropped, which every search
  // and the file writer skip.
  std::int32_t sequence = 0;
  std::int32_t day = 0;    // weekday 1..7, Monday = 1
  bool isLearned = false;  // only these gain half-hours at run time and are saved as learned
  bool soft = false;       // an assumed stand rather than one the aircraft was seen on

  StandOption() = default;
  StandOption(std::string airline, std::string type, std::string registration, std::string callsign,
              HalfHourSet halfHours, std::int32_t sequence, std::int32_t day, bool isLearned, bool soft);
  // The form the airport-file reader uses.
  StandOption(std::string airline, std::string type, std::string registration, std::string callsign,
              std::string coupledCallsign, HalfHourSet halfHours, std::int32_t sequence, std::int32_t day,
              bool isLearned, bool soft);
};

// The last remembered sighting of one aircraft on a stand.
struct StandSighting {
  DaySlot daySlot = 0;
  std::int32_t sequence = 0;  // the option it was recorded in
};

// Equal airline and equal type, case-sensitive; for any two records that carry both.
template <typename A, typename B>
bool sameAirlineType(const A& a, const B& b) {
  return a.airline == b.airline && a.type == b.type;
}

// Does the option hold a half-hour from start back to start - offset of its day? When the
// window reaches before half-hour 0 and nothing was found, remainder tells how far it reaches
// into the previous day (at most 46); otherwise it is -1. A half-hour above 47 on the way is
// logged and answers false.
bool testRange(const StandOption& option, std::int32_t start, std::int32_t offset, std::int32_t& remainder);

// Some kept real option has the callsign as its callsign or coupled callsign, or the identity's
// airline and type. An empty callsign gives false.
bool hasOptionFor(const std::vector<StandOption>& options, const std::string& callsign,
                  const AircraftIdentity& identity);

// No kept option of the slot's weekday, soft ones included, holds the slot's half-hour. A
// half-hour above 47 throws std::out_of_range.
bool isFreeAt(const std::vector<StandOption>& options, DaySlot slot);

// Appends a learned option for the slot and returns its sequence. Dropped options at the end
// of the list go first. A known registration gives airline and type from the reference
// database (the operator, when it has one, as airline); else they come from the identity. A
// half-hour above 47 throws std::out_of_range and changes nothing.
std::int32_t addOption(std::vector<StandOption>& options, const AircraftIdentity& identity, bool soft, DaySlot slot,
                       const std::string& callsign, const std::string& registration);

// Records the slot's half-hour, and the callsign, on the kept option with that sequence; its
// day is not compared. False when there is none, or (logged) when the half-hour is above 47.
bool markOption(std::vector<StandOption>& options, DaySlot slot, std::int32_t sequence, const std::string& callsign);

// The first kept real option of that day and registration whose set holds h, h - 1 or h + 1,
// wrapping within the day (before 0 is 47, after 47 is 0); end() when none. A half-hour above
// 47 throws std::out_of_range.
std::vector<StandOption>::iterator findOptionNear(std::vector<StandOption>& options, std::int32_t day,
                                                  std::int32_t halfHour, const std::string& registration);

}  // namespace hvl
