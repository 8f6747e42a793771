/*
 * Checks how exceptions become messages and how lf_reportCurrentException turns the one in flight
 * into a status line, a log line and, for system failures, an exit request. A manual clock, a
 * temporary APPDATA folder and an ExitRecorder surround the exit path, so exits are recorded and
 * the test process lives on. The exit threads must be joined before the log and the recorder are
 * read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <new>

#include "platform/format.h"
#include "platform/os/clock.h"
#include "shell/errors.h"
#include "shell/exit_request.h"
#include "shell/log.h"
#include "shell/reset.h"
#include "shell/status_line.h"
#include "shell_test_support.h"

using namespace hvl;

TEST(Exceptions, MessagesCarryTheCode) {
  // Code 99 is left out of the text, while another user code such as 41 is put in front of it.
  EXPECT_STREQ(UserErrorException(99, "abc").what(), "abc");
  EXPECT_STREQ(UserErrorException(41, "abc").what(), "41: abc");
  EXPECT_STREQ(SysErrorException(40, "x").what(), "sys error 40: x");
}

TEST(Exceptions, ReporterShowsEachKindAndRequestsExitForSystemFailures) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::string shown;
    bool exits;
  };
  // Each text is only the expected beginning, since the rest of a format or file-system message
  // depends on the library. User errors, format errors and thrown non-exceptions leave the program
  // running; the others request an exit.
  const std::vector<Case> cases = {
      {"user", [] { throw UserErrorException(41, "VNTR_P3D must be run from the VNTR_P3D folder!"); },
       "41: VNTR_P3D must be run from the VNTR_P3D folder!", false},
      {"format", [] { (void)hvl::format(hvl::runtime("{:d}"), "text"); }, "std::format error: ", false},
      {"alloc", [] { throw std::bad_alloc(); }, "mainLoop: std::bad_alloc", true},
      {"range", [] { throw std::out_of_range("index 7"); }, "mainLoop: index 7", true},
      {"system", [] { throw SysErrorException(500, "No RT database connection"); },
       "mainLoop: sys error 500: No RT database connection", true},
      {"filesystem",
       [] { throw std::filesystem::filesystem_error("remove", std::make_error_code(std::errc::permission_denied)); },
       "mainLoop: ", true},
      {"logic", [] { throw std::logic_error("bad"); }, "mainLoop: bad", true},
      {"unknown", [] { throw 42; }, "Unknown exception", false},
  };
  // A system failure starts the exit thread: let it run on a stepped clock in a private data folder.
  os::ManualClock clock;
  os::ScopedClock scopedClock(clock);
  testing_support::TempDir appData;
  testing_support::ScopedEnv appDataEnv("APPDATA", appData.path().string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::LogFixture log;
    const testing_support::ExitRecorder exits;
    // Clears the exit reason left by the case before. A request still pending would make the next
    // one be ignored.
    gf_resetShellState(ResetScope::whole);
    try {
      c.raise();
      FAIL() << "nothing thrown";
    } catch (...) {
      // Has to be called inside the handler, because the exception is current only there.
      lf_reportCurrentException("mainLoop");
    }
    // The exit thread runs on the stepped clock; once it has ended its lines are all there.
    gf_joinExitThreads();
    const auto shown = gf_statusLineSnapshot().errorText;
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(shown.rfind(c.shown, 0), 0u) << shown;
    EXPECT_EQ(exitReason.load(), c.exits ? ExitReason::SYSTEM_ERROR : ExitReason::NOT_YET_SET);
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Error " + shown);
    EXPECT_EQ(exits.count(ExitReason::SYSTEM_ERROR, 0), c.exits ? 1u : 0u);
    EXPECT_EQ(exits.exits().size(), c.exits ? 1u : 0u);
  }
}

TEST(Exceptions, SecondExitRequestIsIgnored) {
  os::ManualClock clock;
  os::ScopedClock scopedClock(clock);
  testing_support::TempDir appData;
  testing_support::ScopedEnv appDataEnv("APPDATA", appData.path().string());
  testing_support::LogFixture log;
  const testing_support::ExitRecorder exits;
  // The recorded exit leaves the request pending, so the second comes while the first is.
  gf_requestExit(ExitReason::RESTART, 30);
  gf_requestExit(ExitReason::SYSTEM_ERROR, 0);
  // The first request wins: the later one changes neither the reason nor the code 30, and causes
  // no second exit.
  EXPECT_EQ(exitReason.load(), ExitReason::RESTART);
  EXPECT_EQ(exits.count(ExitReason::RESTART, 30), 1u);
  EXPECT_EQ(exits.exits().size(), 1u);
  EXPECT_EQ(gf_exitReasonName(ExitReason::USER_CLOSED_SIM), "USER CLOSED SIM");
}
