#pragma once
// The liveries as the start-up calls them: the scan and the airline code of generic liveries.
#include <string>
#include <vector>

namespace hvl {

// The airline code of generic liveries: "ZZZ" for the life of the process.
extern std::string genericAirline;

// With rescan scans the installed AI liveries (with withAddOnPackages the simulator's add-on
// packages too, then the folders in order) and writes the livery cache; without, reads the
// cache. Builds the livery indexes either way. True in every normal case.
bool gf_scanLiveries(bool rescan, bool withAddOnPackages, bool skipOnPriority, const std::vector<std::string>& folders);

}  // namespace hvl
