#pragma once
// What the log and the status line tell of the livery matching: the titles the simulator
// refused (the twentieth ends the traffic), the matching summary and the models that got no
// livery. Start-up thread, and the exit thread once the traffic has stopped.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "refdata/aircraft_profile.h"

namespace hvl {

// The number of refused titles that stops the traffic.
inline constexpr std::size_t notCreatedLimit = 20;

// The titles the simulator refused, in the order of the refusals (a title refused twice is
// held twice); views into the livery indexes. Kept for the process.
extern std::vector<std::string_view> notCreatedTitles;
// "type airline" of every refusal; sorted and made unique when the summary is made.
extern std::vector<std::string> notCreatedLines;
// "airline type registration" of every live model that got no livery; the engine fills it and
// empties it at each session reset.
extern std::set<std::string> refusedModels;

// True when the simulator has refused the title once (compared by text).
bool gf_isNotCreatedTitle(std::string_view title);

// The simulator could not create the aircraft with its livery: notice, the title is barred;
// throws UserErrorException 81 from the twentieth refusal on.
void gf_reportLiveryNotCreated(const AircraftProfile& aircraft);

// notCreatedLines sorted and made unique in place, returned indented.
std::vector<std::string> gf_notCreatedLines();
// The lines, each after two blanks, in their order.
std::vector<std::string> lf_indentLines(const std::vector<std::string>& lines);

// The boxed summary: the matches of every step and the refused type and airline pairs.
void gf_logLiveryMatchingSummary();
// With LOG on, lists the models for which no livery was found.
void gf_logRefusedModels();

}  // namespace hvl
