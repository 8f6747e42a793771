/*
 * Opens the log in a temporary folder for a test's lifetime and returns its lines without the
 * header.
 */
#include "shell_test_support.h"

#include "shell/log.h"

namespace testing_support {

// dir_ is declared before cwd_, so the folder exists when it is entered.
LogFixture::LogFixture() : cwd_(dir_.path()) { hvl::gf_startLog(); }

LogFixture::~LogFixture() { hvl::gf_closeLog(); }

std::vector<std::string> LogFixture::lines() const {
  auto all = readCrlfLines(dir_.path() / "Log.txt");
  if (!all.empty()) all.erase(all.begin());
  return all;
}

}  // namespace testing_support
