#pragma once
#include "shell/reset.h"

namespace hvl {

// The park airport and its list; a restart empties them through the engine's traffic reset.
void gf_resetParkingState(ResetScope scope);

}  // namespace hvl
