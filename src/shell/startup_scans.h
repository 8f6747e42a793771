#pragma once

namespace hvl {

// The liveries stage of the start-up: scan the installed liveries, or read the livery cache.
void lf_prepareLiveries(bool scan);
// The add-on airports stage of the start-up.
void lf_runAirportsScan();

}  // namespace hvl
