#pragma once
#include "shell/reset.h"

namespace hvl {

// The connection state, the queues, the position buffers and the user aircraft.
void gf_resetSimlinkState(ResetScope scope);

}  // namespace hvl
