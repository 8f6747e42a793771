#pragma once
#include "shell/reset.h"

namespace hvl {

// The reference database and the airports database are read once per process: a restart keeps
// them, a whole reset empties them so that the next read reads the files again.
void gf_resetRefdataState(ResetScope scope);

}  // namespace hvl
