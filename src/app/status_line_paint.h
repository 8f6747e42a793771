#pragma once
#include "platform/ui/window.h"

namespace hvl {

// Draws the status line's band on the paint handler's device context, under statusMutex: red
// with the error text, else lime with the notice text, if any. UI thread only.
void gf_paintStatusLine(ui::HDC dc);

}  // namespace hvl
