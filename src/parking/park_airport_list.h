#pragma once
// The user's park airports: airports\my_park_airports.txt (one ICAO code per line, optionally a
// comma and the stand reserved for the user's aircraft) plus the airports that have a file in
// airports\my_thirdparty.
#include <cstddef>
#include <list>
#include <mutex>
#include <string>

#include "shell/geometry.h"

namespace hvl {

struct ParkAirportEntry {
  std::string icao;           // as the airports database spells it
  std::string reservedStand;  // empty when none
  LatLon position;
  double distanceNm = 0.0;  // from the user; filled by the park airport choice
};

// Elements keep their place while others are inserted or removed. Guarded by
// parkAirportsMutex: the simulator link's thread rewrites the file from the first entry.
extern std::list<ParkAirportEntry> parkAirports;
// A leaf lock: only the log's lock is taken while it is held.
extern std::mutex parkAirportsMutex;

// Above this many entries the user is warned.
inline constexpr std::size_t parkAirportWarningCount = 3000;

// Rebuilds parkAirports from the file and the my_thirdparty folder; false when a line names an
// airport that the airports database does not know (true also for a missing file). Errors of
// listing the folder propagate. Takes parkAirportsMutex itself.
bool gf_readParkAirports();

// Rewrites the file, atomically, so that the first entry's line carries its reserved stand;
// the lines come out sorted and without repeats. Does nothing when the list is empty. Takes
// parkAirportsMutex itself.
void gf_writeParkAirports();

// Makes the stand the reserved stand of the first entry when that entry is the park airport,
// and rewrites the file when that changed it. Any thread; takes parkAirportsMutex itself.
void gf_keepReservedStand(const std::string& stand);

// An entry has exactly this code. The caller holds parkAirportsMutex.
bool lf_isParkAirportListed(const std::string& icao);

}  // namespace hvl
