// The whole program against a live traffic service that misbehaves: whatever the service does,
// SIGTERM ends the program within a few seconds and leaves no temporary file behind; a login
// that opens no session starts no reader and tells the user why.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/support/whole_session.h"
#include "fake_live_service/fake_live_service.h"
#include "tools/program_runner.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using hvl::tools::FakeLiveService;
using hvl::tools::LiveEndpoint;
using hvl::tools::LiveFault;
using hvl::tools::LiveFaultKind;

using testing_support::startBound;
// Long enough that only the program's own bounds can end what the service holds up.
constexpr auto forever = std::chrono::milliseconds(10min);

using ServiceFaultRun = testing_support::WholeSessionRun;

// ---- SIGTERM while the service holds the program up ----

struct HangCase {
  const char* name;
  std::function<void(FakeLiveService&)> spoil;
  // The program is where the service holds it up.
  std::function<bool(const ServiceFaultRun&, const FakeLiveService&)> heldUp;
  bool sessionOpened;  // the login opened a session, which the exit then closes
};

void PrintTo(const HangCase& c, std::ostream* out) { *out << c.name; }

bool loginArrived(const ServiceFaultRun&, const FakeLiveService& live) {
  return live.requestCount(LiveEndpoint::auth) >= 1;
}

class ExitBound : public ServiceFaultRun, public ::testing::WithParamInterface<HangCase> {};

TEST_P(ExitBound, SigtermEndsTheProgramWithinSecondsWhateverTheServiceDoes) {
  const HangCase& c = GetParam();
  c.spoil(live);
  tools_testing::ProgramRunner program(VNTR_P3D_EXE, {}, runOptions());
  ASSERT_TRUE(waitUntil(program, [&] { return c.heldUp(*this, live); })) << logText();
  // Well inside the request or the pause.
  std::this_thread::sleep_for(500ms);

  expectPromptEnd(program);
  EXPECT_FALSE(logHas("Reader error")) << logText();
  EXPECT_FALSE(logHas("Exiting: SYSTEM ERROR"));
  EXPECT_EQ(live.requestCount(LiveEndpoint::deauth), c.sessionOpened ? 1u : 0u);
  if (!c.sessionOpened) {
    EXPECT_FALSE(logHas("Weather Reader connected")) << "readers without a session";
  }
}

const auto readersRunning = [](const ServiceFaultRun& run, const FakeLiveService&) {
  return run.logHas("Traffic Reader connected");
};

INSTANTIATE_TEST_SUITE_P(
    Hangs, ExitBound,
    ::testing::Values(
        HangCase{"LoginStalls",
                 [](FakeLiveService& s) { s.setFault(LiveEndpoint::auth, LiveFault::stallFor(forever)); }, loginArrived,
                 false},
        HangCase{"LoginDrips", [](FakeLiveService& s) { s.setFault(LiveEndpoint::auth, LiveFault::dripEvery(500ms)); },
                 loginArrived, false},
        HangCase{
            "HugeWrrlAtLogin",
            [](FakeLiveService& s) {
              s.setFault(LiveEndpoint::auth, LiveFault::askingPause(LiveFaultKind::wrrl, 120000));
            },
            [](const ServiceFaultRun& run, const FakeLiveService&) { return run.logHas("Authenticated at RT server"); },
            true},
        HangCase{"SecondSessionWait",
                 [](FakeLiveService& s) { s.setFault(LiveEndpoint::auth, LiveFault::withStatus(405)); },
                 [](const ServiceFaultRun& run, const FakeLiveService&) {
                   return run.logHas("More than one RealTraffic session is not possible");
                 },
                 false},
        HangCase{"HugeWrrlOfTheWeather",
                 [](FakeLiveService& s) {
                   s.setFault(LiveEndpoint::weather, LiveFault::askingPause(LiveFaultKind::wrrl, 120000));
                 },
                 readersRunning, true},
        HangCase{"HugeRrlOfTheTraffic",
                 [](FakeLiveService& s) {
                   s.setFault(LiveEndpoint::history, LiveFault::askingPause(LiveFaultKind::rrl, 120000));
                   s.setFault(LiveEndpoint::traffic, LiveFault::askingPause(LiveFaultKind::rrl, 120000));
                 },
                 readersRunning, true},
        HangCase{"TrafficStalls",
                 [](FakeLiveService& s) { s.setFault(LiveEndpoint::history, LiveFault::stallFor(forever)); },
                 [](const ServiceFaultRun&, const FakeLiveService& live) {
                   return live.requestCount(LiveEndpoint::history) >= 1;
                 },
                 true},
        HangCase{"LogoutStalls",
                 [](FakeLiveService& s) { s.setFault(LiveEndpoint::deauth, LiveFault::stallFor(forever)); },
                 readersRunning, true}),
    [](const ::testing::TestParamInfo<HangCase>& info) { return std::string(info.param.name); });

// ---- A login that opens no session ----

struct NoSessionCase {
  const char* name;
  LiveFault fault;
  const char* cause;  // part of the message the user sees
};

void PrintTo(const NoSessionCase& c, std::ostream* out) { *out << c.name; }

class LoginWithoutSession : public ServiceFaultRun, public ::testing::WithParamInterface<NoSessionCase> {};

TEST_P(LoginWithoutSession, StartsNoReaderAndNamesTheCause) {
  const NoSessionCase& c = GetParam();
  live.setFault(LiveEndpoint::auth, c.fault);
  tools_testing::ProgramRunner program(VNTR_P3D_EXE, {}, runOptions());
  const std::string shown = "Error No RealTraffic session, no live traffic: ";
  ASSERT_TRUE(waitUntil(program, [&] { return logHas(shown); })) << logText();
  std::string line;
  for (const std::string& l : logLines())
    if (l.rfind(shown, 0) == 0) line = l;
  EXPECT_NE(line.find(c.cause), std::string::npos) << line;

  // Readers would have started within the session's 3 s wait for the GUID, and the reader
  // error would have followed 3 s later: nothing of it comes.
  EXPECT_FALSE(waitUntil(
      program, [&] { return logHas("Reader connected") || logHas("Reader error") || logHas("Exiting:"); }, 8s))
      << logText();
  EXPECT_EQ(live.requestCount(LiveEndpoint::weather) + live.requestCount(LiveEndpoint::nearestMetar) +
                live.requestCount(LiveEndpoint::traffic) + live.requestCount(LiveEndpoint::history),
            0u);
  expectPromptEnd(program);
  EXPECT_FALSE(logHas("Exiting: SYSTEM ERROR"));
  EXPECT_EQ(live.requestCount(LiveEndpoint::deauth), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Logins, LoginWithoutSession,
    ::testing::Values(
        NoSessionCase{"SessionNotValid", LiveFault::withStatus(401), "the service refused the login with status 401"},
        NoSessionCase{"Malformed", LiveFault::of(LiveFaultKind::malformedJson), "the login reply could not be read"},
        NoSessionCase{"Empty", LiveFault::of(LiveFaultKind::emptyBody), "the login reply could not be read"},
        NoSessionCase{"Dropped", LiveFault::of(LiveFaultKind::dropped), "the login reply did not arrive"}),
    [](const ::testing::TestParamInfo<NoSessionCase>& info) { return std::string(info.param.name); });

}  // namespace
