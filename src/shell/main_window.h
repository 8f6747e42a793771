#pragma once
#include "platform/ui/window.h"

namespace hvl {

// The program's one top-level window; null until it is created.
extern ui::HWND mainWindow;

}  // namespace hvl
