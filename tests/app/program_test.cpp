// The whole program: the built executable started in a private working folder with a private
// data folder and lock folder, driven by signals, watched through its Log.txt.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_live_service/fake_live_service.h"
#include "shell/shell_test_support.h"
#include "shell/support/reference_host.h"
#include "shell/version.h"
#include "support/test_support.h"

using testing_support::hasShape;

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The current UTC time as the log writes it, "Mon Dec 21 22:33:53 2026".
constexpr std::string_view utcTimeShape = "Aaa Aaa _9 99:99:99 9999";

constexpr auto bound = 60s;  // only reached when something is wrong

// One run of the program. Whatever the test does, the child is killed and reaped at the end.
class Program {
 public:
  // With an error file, the program's stderr goes there.
  Program(const fs::path& workingFolder, const std::map<std::string, std::string>& overrides,
          const fs::path& errorFile = {}) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const auto eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : overrides) env[name] = value;
    std::vector<std::string> entries;
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string exe = VNTR_P3D_EXE;
    char* argv[] = {exe.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    if (!errorFile.empty())
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int error = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      pid_ = -1;
      ADD_FAILURE() << "cannot start " << exe << ": " << std::strerror(error);
    }
  }
  ~Program() {
    if (running()) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return pid_ > 0; }
  bool running() const { return pid_ > 0 && !status_; }
  void signal(int number) const {
    if (running()) ::kill(pid_, number);
  }
  // The wait status once the process has ended; nullopt when it still runs after the bound.
  std::optional<int> waitForEnd() {
    const auto limit = std::chrono::steady_clock::now() + bound;
    while (running()) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        status_ = status;
        break;
      }
      if (std::chrono::steady_clock::now() > limit) return std::nullopt;
      std::this_thread::sleep_for(5ms);
    }
    return status_;
  }
  // Reaps the process if it has ended, without waiting.
  bool ended() {
    if (!running()) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return !running();
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A private installation: the working folder, %APPDATA% and the folder of the instance lock.
class ProgramRun : public ::testing::Test {
 protected:
  ProgramRun() {
    fs::create_directories(work());
    fs::create_directories(appData());
    fs::create_directories(runtime());
  }
  fs::path root() const { return root_.path(); }
  fs::path work() const { return root_ / "work"; }
  fs::path appData() const { return root_ / "appdata"; }
  fs::path runtime() const { return root_ / "run"; }
  fs::path logFile() const { return work() / "Log.txt"; }
  fs::path parametersFile() const { return appData() / "VNTR_P3D" / "parameters.xml"; }
  std::map<std::string, std::string> environment() const {
    return {{"VNTR_UI", "headless"}, {"APPDATA", appData().string()}, {"XDG_RUNTIME_DIR", runtime().string()}};
  }

  std::vector<std::string> logLines() const {
    std::error_code ec;
    if (!fs::exists(logFile(), ec)) return {};
    return testing_support::readCrlfLines(logFile());
  }
  bool logHas(const std::function<bool(const std::string&)>& match) const {
    for (const std::string& line : logLines())
      if (match(line)) return true;
    return false;
  }
  // Polls the log until a line matches, the program ends or the bound passes.
  bool waitForLine(Program& program, const std::function<bool(const std::string&)>& match) const {
    const auto limit = std::chrono::steady_clock::now() + bound;
    while (!logHas(match)) {
      if (program.ended() || std::chrono::steady_clock::now() > limit) return logHas(match);
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  static std::function<bool(const std::string&)> is(const std::string& text) {
    return [text](const std::string& line) { return line == text; };
  }

  // Ends the program with the signal and checks that it left through the exit path.
  void endWith(Program& program, int signalNumber) const {
    program.signal(signalNumber);
    const std::optional<int> status = program.waitForEnd();
    ASSERT_TRUE(status.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Exiting: USER CLOSED SIM"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "User closed VNTR_P3D"), 1);
    EXPECT_TRUE(hasShape(lines.back(), utcTimeShape)) << lines.back();
    EXPECT_TRUE(fs::is_regular_file(parametersFile()));
  }

  static const std::string error41;

 private:
  testing_support::TempDir root_;
};

const std::string ProgramRun::error41 = "Error 41: VNTR_P3D must be run from the VNTR_P3D folder!";

TEST_F(ProgramRun, WithoutDocsShowsError41AndEndsOnEitherSignal) {
  for (const int signalNumber : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signalNumber));
    fs::remove(logFile());
    Program program(work(), environment());
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitForLine(program, is(error41))) << testing_support::readFile(logFile());
    const auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    const std::string& header = lines.front();
    ASSERT_GT(header.size(), utcTimeShape.size()) << header;
    EXPECT_TRUE(hasShape(header.substr(0, utcTimeShape.size()), utcTimeShape)) << header;
    EXPECT_EQ(header.substr(utcTimeShape.size()),
              " (utc) VNTR_P3D version " + hvl::programVersion.toString() + " for Prepar3D v5/v6");
    // No session, but the program stays until it is closed.
    EXPECT_FALSE(program.ended());
    endWith(program, signalNumber);
  }
}

TEST_F(ProgramRun, SecondInstanceEndsAtOnceAndLeavesTheFirstAlone) {
  Program first(work(), environment());
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(waitForLine(first, is(error41)));
  const std::string logBefore = testing_support::readFile(logFile());

  Program second(work(), environment());
  ASSERT_TRUE(second.started());
  const std::optional<int> status = second.waitForEnd();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 255);
  EXPECT_EQ(testing_support::readFile(logFile()), logBefore);
  EXPECT_FALSE(fs::exists(work() / "Log0.txt")) << "the second one did not rotate the log";

  EXPECT_FALSE(first.ended());
  endWith(first, SIGTERM);
}

// A lock file that cannot be used is no running instance: the program says so and ends.
TEST_F(ProgramRun, UnusableLockFileIsAClearErrorNotASecondInstance) {
  const fs::path lockFile = runtime() / "Local_$Vantrel_P3D$.lock";
  fs::create_directory(lockFile);
  const fs::path errors = root() / "stderr.txt";
  Program program(work(), environment(), errors);
  ASSERT_TRUE(program.started());
  const std::optional<int> status = program.waitForEnd();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_EQ(testing_support::readFile(errors),
            "VNTR_P3D cannot open the lock file " + lockFile.string() + ": it is a folder\n");
  EXPECT_FALSE(fs::exists(logFile()));
}

// A whole session against the simulated simulator, the update host and the live traffic
// service: the start-up runs into the session, which connects, logs in, shows a QNH and takes
// traffic; the signal ends it through the exit, which logs out and tidies up.
// An installation with its simulator, the update host and the live traffic service: the
// environment of a whole session.
class SessionRun : public ProgramRun {
 protected:
  SessionRun() {
    fs::create_directories(work() / "docs");
    fs::create_directories(work() / "input");
    const fs::path sim = appData() / "Prepar3D v5";
    fs::create_directories(sim / "Scenery");
    fs::create_directories(parametersFile().parent_path());
    reference.installAirports(work());
    reference.installAiPackage(appData());
    testing_support::writeFile(
        parametersFile(), "<?xml version=\"1.0\"?>\r\n<parameters>\r\n  <parameter name=\"SIM_INSTALL_PATH\" value=\"" +
                              sim.string() + "\" />\r\n  <parameter name=\"UPDATE_HOST\" value=\"" +
                              reference.baseUrl() + "\" />\r\n  <parameter name=\"SERVICE_HOST\" value=\"" +
                              live.baseUrl() + "\" />\r\n</parameters>\r\n");
  }
  std::map<std::string, std::string> sessionEnvironment() const {
    auto env = environment();
    env["VNTR_SERVICE_KEY"] = "TEST-LICENCE-0001";
    env["VNTR_SIM_TRACE"] = trace().string();
    return env;
  }
  fs::path trace() const { return root() / "trace.jsonl"; }
  static std::function<bool(const std::string&)> endsWith(std::string end) {
    return [end](const std::string& line) {
      return line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
    };
  }

  const testing_support::ReferenceHost reference;
  hvl::tools::FakeLiveService live;
};

TEST_F(SessionRun, AWholeSessionAgainstTheSimulatorAndBothServices) {
  const fs::path trace = this->trace();
  Program program(work(), sessionEnvironment());
  ASSERT_TRUE(program.started());

  // The stages in their order: the simulator, the user aircraft, the service, both readers.
  ASSERT_TRUE(waitForLine(program, is("Waiting for Prepar3Dv5 ..."))) << testing_support::readFile(logFile());
  ASSERT_TRUE(waitForLine(program, endsWith(") connected "))) << testing_support::readFile(logFile());
  ASSERT_TRUE(waitForLine(program, endsWith("SimConnect: User aircraft title: Fake Airliner VNTR")));
  ASSERT_TRUE(waitForLine(program, is("Authenticated at RT server \"fake-live-service-1\"")));
  ASSERT_TRUE(waitForLine(program, endsWith("Weather Reader connected"))) << testing_support::readFile(logFile());
  ASSERT_TRUE(waitForLine(program, endsWith("Traffic Reader connected"))) << testing_support::readFile(logFile());
  ASSERT_TRUE(live.waitForRequests(6, bound));
  const auto trafficAsked = [&] {
    for (const auto& r : live.requests())
      if (r.path == "/v4/traffic" && r.status == 200) return true;
    return false;
  };
  const auto limit = std::chrono::steady_clock::now() + bound;
  while (!trafficAsked() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(trafficAsked());
  EXPECT_FALSE(logHas(is("No traffic in this region?")));
  EXPECT_FALSE(logHas([](const std::string& line) { return line.rfind("Error ", 0) == 0; }))
      << testing_support::readFile(logFile());
  EXPECT_TRUE(fs::is_directory(appData() / "VNTR_P3D" / "orig_dest"));
  ASSERT_EQ(live.sessions().size(), 1u);

  endWith(program, SIGTERM);
  EXPECT_FALSE(logHas(is("===> the main loop did not end: the traffic is left to the simulator")));
  // Logged out, the flight plan folder gone, the window's place kept.
  EXPECT_TRUE(live.sessions().empty());
  EXPECT_EQ(live.requestCount(hvl::tools::LiveEndpoint::deauth), 1u);
  EXPECT_FALSE(fs::exists(appData() / "VNTR_P3D" / "orig_dest"));
  const std::string parameters = testing_support::readFile(parametersFile());
  EXPECT_NE(parameters.find("name=\"MAIN_WINDOW_X\""), std::string::npos);
  // The simulator saw the program connect and, at the end, close its connection.
  const std::string traced = testing_support::readFile(trace);
  EXPECT_NE(traced.find("\"kind\":\"connected\""), std::string::npos) << traced;
  EXPECT_NE(traced.find("\"kind\":\"disconnected\""), std::string::npos) << traced;
  // Every AI object the program created is gone again.
  std::vector<long long> created, removed;
  std::istringstream lines(traced);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json entry = nlohmann::json::parse(line);
    if (entry.value("kind", "") == "created" && entry.value("byClient", false)) created.push_back(entry["id"]);
    if (entry.value("kind", "") == "removed") removed.push_back(entry["id"]);
  }
  for (long long id : created) EXPECT_NE(std::find(removed.begin(), removed.end(), id), removed.end()) << id;
}

// A service that gives no QNH and no traffic: the session starts the Traffic Reader after its
// 3 s wait for the QNH and the main loop after its 15 s wait for traffic, and still ends cleanly.
TEST_F(SessionRun, WithoutQnhOrTrafficTheSessionGoesOnAfterItsBoundedWaits) {
  live.setQnh(nlohmann::json(nullptr));
  live.setFault(hvl::tools::LiveEndpoint::traffic, hvl::tools::LiveFault::withStatus(500));
  live.setFault(hvl::tools::LiveEndpoint::history, hvl::tools::LiveFault::withStatus(500));
  Program program(work(), sessionEnvironment());
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(waitForLine(program, endsWith("Weather Reader connected"))) << testing_support::readFile(logFile());
  ASSERT_TRUE(waitForLine(program, endsWith("Traffic Reader connected"))) << testing_support::readFile(logFile());
  ASSERT_TRUE(waitForLine(program, is("No traffic in this region?"))) << testing_support::readFile(logFile());
  const auto lines = logLines();
  const auto at = [&](const std::function<bool(const std::string&)>& match) {
    return std::find_if(lines.begin(), lines.end(), match) - lines.begin();
  };
  // No QNH came before the Traffic Reader started.
  EXPECT_LT(at([](const std::string& l) { return l.rfind("===> No QNH found in ", 0) == 0; }),
            at(endsWith("Traffic Reader connected")));
  endWith(program, SIGTERM);
  EXPECT_FALSE(logHas(is("===> the main loop did not end: the traffic is left to the simulator")));
  EXPECT_EQ(live.requestCount(hvl::tools::LiveEndpoint::deauth), 1u);
}

}  // namespace
