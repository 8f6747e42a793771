#pragma once
// What the edit fields do with a value the user entered.
#include <atomic>

namespace hvl {

// Asks the main loop to remove the live and static traffic (a new time shift): the engine's
// containers are the start-up thread's own.
extern std::atomic<bool> trafficRenewalRequested;

void lf_applyTimeShift(int minutes, bool quiet);
void lf_setTimeShiftParameters(int minutes);

}  // namespace hvl
