/*
 * Checks text against simple patterns and gives tests an isolated log and a record of started
 * exits. The log fixture switches the working folder before it starts the log, so Log.txt lands in
 * its temporary folder. Exits reach a global list through a hook, and the recorder joins the exit
 * threads before it reads that list.
 */
#include "shell/shell_test_support.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "shell/log.h"

namespace testing_support {

// Since 9, A, a and _ are classes, a shape cannot ask for these characters literally: "99:99"
// accepts "07:45" but not "7:45".
bool hasShape(const std::string& text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool ok = shape[i] == '9'   ? std::isdigit(c) != 0
                    : shape[i] == 'A' ? std::isupper(c) != 0
                    : shape[i] == 'a' ? std::islower(c) != 0
                    : shape[i] == '_' ? (std::isdigit(c) != 0 || c == ' ')
                                      : text[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

LogFixture::LogFixture() : cwd_(dir_.path()) { hvl::gf_startLog(); }

LogFixture::~LogFixture() { hvl::gf_closeLog(); }

std::vector<std::string> LogFixture::lines() const {
  auto all = readCrlfLines(dir_.path() / "Log.txt");
  // Drops the first line of the log, so tests compare only what follows it.
  if (!all.empty()) all.erase(all.begin());
  return all;
}

namespace {

std::mutex startedExitsMutex;
std::vector<StartedExit> startedExits;

void lf_recordExit(int delaySeconds) {
  std::lock_guard lock(startedExitsMutex);
  startedExits.push_back({hvl::exitReason.load(), delaySeconds});
}

}  // namespace

ExitRecorder::ExitRecorder() {
  {
    std::lock_guard lock(startedExitsMutex);
    startedExits.clear();
  }
  hvl::finalExitHook = &lf_recordExit;
}

ExitRecorder::~ExitRecorder() {
  // Joins before clearing the hook, so an exit thread still running is recorded.
  hvl::gf_joinExitThreads();
  hvl::finalExitHook = nullptr;
}

std::vector<StartedExit> ExitRecorder::exits() const {
  // Joins without holding the mutex: lf_recordExit needs it, and holding it here would deadlock.
  hvl::gf_joinExitThreads();
  std::lock_guard lock(startedExitsMutex);
  return startedExits;
}

std::size_t ExitRecorder::count(hvl::ExitReason reason) const {
  const auto all = exits();
  return static_cast<std::size_t>(
      std::count_if(all.begin(), all.end(), [&](const StartedExit& e) { return e.reason == reason; }));
}

std::size_t ExitRecorder::count(hvl::ExitReason reason, int delaySeconds) const {
  const auto all = exits();
  return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const StartedExit& e) {
    return e.reason == reason && e.delaySeconds == delaySeconds;
  }));
}

}  // namespace testing_support
