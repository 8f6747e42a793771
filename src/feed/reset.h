#pragma once
#include "shell/reset.h"

namespace hvl {

// Both service clients back to their session start.
void gf_resetFeedState(ResetScope scope);

}  // namespace hvl
