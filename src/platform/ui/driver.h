#pragma once
// Drives windows as a user would, for tests: clicks, typing, Enter, the close button, and
// running the message loop until nothing is left to do. Call from the UI thread.
#include <filesystem>
#include <string_view>

#include "platform/ui/window.h"

namespace hvl::ui::driver {

// A click in the middle of the control (or of a top-level window's client area).
void click(HWND window);
// Clicks the field to give it the focus, then types the text.
void type(HWND edit, std::u16string_view text);
void pressEnter(HWND edit);
void pressBackspace(HWND edit, int count = 1);
// The window manager's close button of a top-level window.
void pressClose(HWND topLevel);
// Dispatches messages, painting included, until none is left; returns how many ran.
// Stops early after maxMessages to catch a loop that never settles.
int pumpUntilIdle(int maxMessages = 100000);
// A pixel of a top-level window's client area.
COLORREF pixel(HWND topLevel, int x, int y);
bool savePng(HWND topLevel, const std::filesystem::path& path);

}  // namespace hvl::ui::driver
