#include "shell/session.h"

#include "platform/ui/window.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/parameters.h"

namespace hvl {

std::atomic<bool> autoRangeShort{false};

// The simulator connection, the service login and the readers join the session as their
// subsystems are built; until then a session is its main loop.
void lf_runSession() {
  ui::setTopmost(mainWindow.load(), ALWAYS_ON_TOP.value());
  mainLoop();
}

// The automatic radius needs the user's situation from the simulator link; until that exists
// the manual radius stays in force.
void gf_computeAutoRange() {}

}  // namespace hvl
