#pragma once
#include "shell/reset.h"

namespace hvl {

// A calculation or renewal waiting for the parked traffic is forgotten.
void gf_resetParkingPlanState(ResetScope scope);

}  // namespace hvl
