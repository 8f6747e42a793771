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

// With LOG on, lists the models for which no livery was found.
void gf_logRefusedModels();
// The boxed summary of the livery matching.
void gf_logLiveryMatchingSummary();

}  // namespace hvl
