#pragma once
// The liveries as the rest of the program calls them: the scan, the reports in the log and
// the airline code of generic liveries.
#include <set>
#include <string>
#include <vector>

namespace hvl {

// The airline code of generic liveries: "ZZZ" for the life of the process.
extern std::string genericAirline;
// Models for which no livery was found; the livery matching adds them. Start-up thread.
extern std::set<std::string> refusedModels;

// With rescan scans the installed AI liveries (with withAddOnPackages the simulator's add-on
// packages too, then the folders in order) and writes the livery cache; without, reads the
// cache. Builds the livery indexes either way. True in every normal case.
bool gf_scanLiveries(bool rescan, bool withAddOnPackages, bool skipOnPriority, const std::vector<std::string>& folders);

// With LOG on, lists the models for which no livery was found.
void gf_logRefusedModels();
// The boxed summary of the livery matching.
void gf_logLiveryMatchingSummary();

}  // namespace hvl
