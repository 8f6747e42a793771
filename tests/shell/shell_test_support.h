#pragma once
// A private working folder with Log.txt open in it, for tests that read what was logged.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/window.h"
#include "shell/parameters.h"
#include "support/test_support.h"

namespace testing_support {

// The text has the shape: '9' a digit, 'A' an upper-case and 'a' a lower-case letter, '_' a
// digit or a blank; any other character stands for itself.
bool hasShape(const std::string& text, std::string_view shape);

class LogFixture {
 public:
  LogFixture();
  ~LogFixture();
  const TempDir& dir() const { return dir_; }
  // The lines of Log.txt after the header line.
  std::vector<std::string> lines() const;

 private:
  TempDir dir_;
  ScopedCwd cwd_;
};

}  // namespace testing_support

namespace testing_support {

// Registers the main window's class as the program's entry does, once per process; true when
// it is registered.
bool registerMainWindowClass();

// Creates the program's main window (headless when VNTR_UI says so) and runs its first
// messages; null when it could not be made.
ui::HWND openMainWindow();
// Destroys it, takes the quit it posts (so that a later test's loop is not stopped by it) and
// forgets every control's window.
void closeMainWindow(ui::HWND window);

// The window's controls, by kind.
std::vector<hvl::CheckBoxParameter*> allCheckBoxes();
std::vector<hvl::IntEditParameter*> allIntFields();
std::vector<hvl::ParameterControl*> allControls();

}  // namespace testing_support
