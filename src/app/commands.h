#pragma once
// The window's commands: clicks on its buttons and check boxes.
#include "platform/ui/window.h"

namespace hvl {

// Carries out the WM_COMMAND with this wParam; false when it is no command of the window.
bool lf_handleCommand(ui::HWND hwnd, ui::WPARAM wParam);

}  // namespace hvl
