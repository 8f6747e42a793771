#pragma once
// The stands of the park airport.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "airports/stand_option.h"
#include "shell/geometry.h"

namespace hvl {

inline constexpr double nmPerMetre = 0.0005399568034557236;  // 1 / 1852
inline constexpr double metresPerNm = 1852.0;

// An aggregate, so that a stand can be written down by its first fields; the stands of a file
// are built with make(), which fills the rest the way the files need.
struct ParkingPosition {
  std::string id;        // the stand's identifier in the parking file, unique within it
  LatLon position;       // stand centre, degrees
  double heading = 0.0;  // true heading, radians
  // 1..n in file order once the file is read; an aircraft's stand index and the neighbour
  // lists refer to it.
  std::int32_t index = 0;
  bool occupied = false;  // a live or static aircraft stands on it
  bool cargo = false;     // a cargo stand: aircraft parked there get cargo liveries

  std::vector<StandOption> options{};  // the learned occupancies of this stand
  // The last sighting per hex id, real and soft, for the gap filling of learning.
  std::unordered_map<std::uint32_t, StandSighting> realSeen{};
  std::unordered_map<std::uint32_t, StandSighting> softSeen{};
  std::vector<std::int32_t> neighbours{};  // indexes of the stands that overlap this one
  double radius = 0.0;                     // nautical miles
  bool manual = false;                     // made by hand in a learned file
  bool radiusChanged = false;              // differs from the airport file's radius
  bool cargoChanged = false;               // differs from the airport file's cargo flag
  bool duplicateMark = false;              // the scenery scan gave its id a suffix
  bool chosen = false;                     // the static plan put an aircraft here
  bool blocked = false;                    // reserved or under the user's aircraft; never planned
  bool taken = false;                      // a neighbour of a chosen stand; not planned
  bool ramp = false;                       // general-aviation ramp
  bool heli = false;                       // helipad

  // A stand as the files give it: the radius in metres is held in nautical miles, index and
  // every state flag start cleared, the seen-maps and the neighbour list empty (with room
  // for 8 neighbours).
  static ParkingPosition make(std::string id, std::vector<StandOption> options, double latitude, double longitude,
                              double headingRadians, double radiusMetres, bool cargo, bool ramp, bool heli);

  // The radius as every file and text carries it.
  double radiusMetres() const noexcept { return radius * metresPerNm; }
};

// The stands of the park airport, in file order. Start-up thread only.
extern std::vector<ParkingPosition> parkingPositions;

// The stand with that index; null when there is none (index 0 names no stand).
ParkingPosition* gf_findStandByIndex(std::int32_t index);

// The stand's id for log lines: "sid==0?" for index 0, "unknown" when no stand has it.
std::string gf_standNameText(std::int32_t index);

}  // namespace hvl
