#pragma once
// The program's main window for the application's tests, and its controls by kind.
#include <vector>

#include "platform/ui/window.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"

namespace testing_support {

// Registers the main window's class as the program's entry does, once per process; true when
// it is registered.
bool registerMainWindowClass();

// Creates the program's main window (headless when VNTR_UI says so) and runs its first
// messages; null when it could not be made.
hvl::ui::HWND openMainWindow();
// Destroys it, takes the quit it posts (so that a later test's loop is not stopped by it) and
// forgets every control's window.
void closeMainWindow(hvl::ui::HWND window);

// The window's controls, by kind.
std::vector<hvl::CheckBoxParameter*> allCheckBoxes();
std::vector<hvl::IntEditParameter*> allIntFields();
std::vector<hvl::ParameterControl*> allControls();

}  // namespace testing_support
