#pragma once
// A private working folder with Log.txt open in it, for tests that read what was logged.
#include <string>
#include <vector>

#include "support/test_support.h"

namespace testing_support {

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
