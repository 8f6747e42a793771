#pragma once
// The nearest stand of an airport's parking file, for telling neighbouring airports apart.
#include <string>

#include "refdata/airport_record.h"
#include "shell/geometry.h"

namespace hvl {

// Great-circle distance (nm) from the position to the nearest stand of the airport's parking
// file, whose id goes to standId; 100 when there is no file, no stand nearer than 100 nm, or
// an error (logged). standId is left alone unless a stand nearer than 100 nm is found.
double gf_readDestApfForClosestStand(const AirportRecord& airport, const LatLon& position, std::string& standId);

// The airport parking data's own reader, which lies above and installs itself at start-up (the
// link files and the archive); unset, only the generated files of the local folders are read.
extern double (*closestStandReader)(const AirportRecord& airport, const LatLon& position, std::string& standId);

}  // namespace hvl
