#pragma once
#include "shell/reset.h"

namespace hvl {

// Every container of the engine and of static parking, and the engine's copy of the user
// aircraft.
void gf_resetEngineState(ResetScope scope);

}  // namespace hvl
