#include "shell/commands.h"

namespace hvl {

// No command is wired up yet: every WM_COMMAND goes on to the default procedure.
bool lf_handleCommand(ui::HWND /*hwnd*/, ui::WPARAM /*wParam*/) { return false; }

}  // namespace hvl
