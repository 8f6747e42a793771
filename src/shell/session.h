#pragma once
// One session: from the simulator connection and the service login to the end of the main loop.
#include <atomic>

namespace hvl {

// The automatic radius came out at 10 nm.
extern std::atomic<bool> autoRangeShort;

void lf_runSession();
void gf_computeAutoRange();

}  // namespace hvl
