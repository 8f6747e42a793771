#pragma once
// One session: from the simulator connection and the service login to the end of the main loop.
#include "shell/parameters_file.h"

namespace hvl {

void lf_runSession();
// Waits for a running flight and the user's position; false when an exit was requested.
bool lf_waitForFlightAndPosition();
// Sets the traffic radius from the user's situation (AUTO_RANGE).
void gf_computeAutoRange();

}  // namespace hvl
