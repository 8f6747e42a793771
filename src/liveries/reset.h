#pragma once
#include "shell/reset.h"

namespace hvl {

// The livery indexes last for the process (a restart keeps them); a whole reset empties them.
void gf_resetLiveriesState(ResetScope scope);

}  // namespace hvl
