#pragma once
#include "shell/reset.h"

namespace hvl {

// The add-on airport count of the start-up scan and the parking file's flags. The stands
// themselves go with the engine's traffic reset, which a restart runs.
void gf_resetAirportsState(ResetScope scope);

}  // namespace hvl
