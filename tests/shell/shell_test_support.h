#pragma once
// A private working folder with Log.txt open in it, for tests that read what was logged.
#include <string>
#include <string_view>
#include <vector>

#include "shell/exit_request.h"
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

// Stands in for the application's exit in the suites below it: while it lives, every exit that
// a request starts is recorded with the reason it met and its delay; the flags stay as the
// request left them (the exit is pending until the test resets them).
struct StartedExit {
  hvl::ExitReason reason;
  int delaySeconds;
};
class ExitRecorder {
 public:
  ExitRecorder();
  ~ExitRecorder();
  ExitRecorder(const ExitRecorder&) = delete;
  ExitRecorder& operator=(const ExitRecorder&) = delete;
  // Exits started so far, after their threads have ended.
  std::vector<StartedExit> exits() const;
  std::size_t count(hvl::ExitReason reason) const;
  std::size_t count(hvl::ExitReason reason, int delaySeconds) const;
};

}  // namespace testing_support
