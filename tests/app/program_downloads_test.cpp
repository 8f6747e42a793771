// The whole program against an update host that keeps its start-up downloads from ending, and
// the leftovers of a run that was killed: the built executable in a private installation.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_live_service/fake_live_service.h"
#include "fake_update_host/fake_update_host.h"
#include "shell/support/reference_host.h"
#include "support/test_support.h"
#include "tools/program_runner.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using hvl::tools::HostFault;
using tools_testing::ProgramRunner;

constexpr auto bound = 60s;  // only reached when something is wrong
// From the signal to the end of the process; generous for sanitizer builds, far below the
// minute a stalled download used to hold the program.
constexpr auto exitBound = 6s;

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = bound) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The pid of a process that has ended: what a killed run leaves in its temporary names.
pid_t endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// An installation with its simulator, the update host and the live traffic service: the working
// folder with docs and the airports database, the data folder with parameters.xml, the folder of
// the instance lock.
class Installation {
 public:
  Installation() {
    for (const fs::path& folder : {work() / "docs", work() / "input", appData() / "VNTR_P3D", runtime()})
      fs::create_directories(folder);
    fs::create_directories(sim() / "Scenery");
    reference.installAirports(work());
    testing_support::writeFile(
        dataFolder() / "parameters.xml",
        "<?xml version=\"1.0\"?>\r\n<parameters>\r\n  <parameter name=\"SIM_INSTALL_PATH\" value=\"" + sim().string() +
            "\" />\r\n  <parameter name=\"UPDATE_HOST\" value=\"" + reference.baseUrl() +
            "\" />\r\n  <parameter name=\"SERVICE_HOST\" value=\"" + live.baseUrl() + "\" />\r\n</parameters>\r\n");
  }

  fs::path work() const { return root_ / "work"; }
  fs::path appData() const { return root_ / "appdata"; }
  fs::path dataFolder() const { return appData() / "VNTR_P3D"; }
  fs::path runtime() const { return root_ / "run"; }
  fs::path sim() const { return appData() / "Prepar3D v5"; }
  std::map<std::string, std::string> environment() const {
    return {{"VNTR_UI", "headless"},
            {"APPDATA", appData().string()},
            {"XDG_RUNTIME_DIR", runtime().string()},
            {"VNTR_SERVICE_KEY", "TEST-LICENCE-0001"}};
  }

  std::unique_ptr<ProgramRunner> start() const {
    return std::make_unique<ProgramRunner>(VNTR_P3D_EXE, std::vector<std::string>{}, work(), environment());
  }

  std::vector<std::string> logLines() const {
    std::error_code ec;
    if (!fs::exists(work() / "Log.txt", ec)) return {};
    return testing_support::readCrlfLines(work() / "Log.txt");
  }
  std::string logText() const {
    std::string text;
    for (const std::string& line : logLines()) text += line + "\n";
    return text;
  }
  std::size_t logCount(const std::string& line) const {
    const auto lines = logLines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }
  // Every file of the installation whose name starts with the prefix, in any folder.
  std::vector<fs::path> filesStartingWith(const std::string& prefix) const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_.path(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->path().filename().string().rfind(prefix, 0) == 0) found.push_back(it->path());
    return found;
  }
  // The temporary files of the program's downloads and saves, wherever they are.
  std::vector<fs::path> temporaryFiles() const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_.path(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->path().filename().string().find(".vntr-tmp-") != std::string::npos) found.push_back(it->path());
    return found;
  }

  testing_support::ReferenceHost reference{200};
  hvl::tools::FakeLiveService live;

 private:
  testing_support::TempDir root_;
};

// SIGTERM while a start-up download stalls or drips: the download ends with the exit, the program
// leaves within the bound and takes its temporary file with it.
TEST(ProgramDownloads, ASlowUpdateHostDoesNotHoldTheProgramAtItsEnd) {
  struct Case {
    const char* name;
    const char* path;       // below the host's base
    const char* localName;  // the download's target in the working folder
    HostFault fault;
    std::chrono::milliseconds delay;
  };
  const std::vector<Case> cases = {
      {"version file stalls", "release/version_P3D.json", "version.json", HostFault::stall, 10min},
      {"version file drips", "release/version_P3D.json", "version.json", HostFault::drip, 500ms},
      {"reference database stalls", "dbase.zip", "dbase.zip", HostFault::stall, 10min},
      {"reference database drips", "dbase.zip", "dbase.zip", HostFault::drip, 500ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation installation;
    // Release notes after the version, so that the drip outlasts the test.
    testing_support::writeFile(installation.reference.root() / "release" / "version_P3D.json",
                               "1.0.0\r\n" + std::string(4000, '#') + "\r\n");
    installation.reference.host().setFault(c.path, c.fault, c.delay);
    const auto program = installation.start();

    // The download is under way once the host has its request and the temporary file is there.
    const std::string temporaryPrefix = std::string(c.localName) + ".vntr-tmp-";
    ASSERT_TRUE(waitUntil([&] {
      return installation.reference.host().requestCount(c.path) > 0 &&
             !installation.filesStartingWith(temporaryPrefix).empty();
    })) << installation.logText();

    const auto signalled = std::chrono::steady_clock::now();
    program->signal(SIGTERM);
    const std::optional<int> status = program->waitFor(exitBound);
    const auto elapsed = std::chrono::steady_clock::now() - signalled;
    ASSERT_TRUE(status.has_value()) << "still running " << exitBound.count() << " s after SIGTERM\n"
                                    << installation.logText();
    EXPECT_EQ(*status, 0);
    EXPECT_LT(elapsed, exitBound);

    EXPECT_EQ(installation.temporaryFiles(), std::vector<fs::path>{});
    EXPECT_EQ(installation.filesStartingWith(c.localName), std::vector<fs::path>{}) << "the target is not left either";
    EXPECT_EQ(installation.logCount("Exiting: USER CLOSED SIM"), 1u) << installation.logText();
    EXPECT_EQ(installation.logCount("User closed VNTR_P3D"), 1u);
    // The ended download is the exit's doing, not a fault to report.
    for (const std::string& line : installation.logLines()) EXPECT_NE(line.rfind("Error ", 0), 0u) << line;
  }
}

// What a killed run left in the folders the program writes to goes at the next start; files that
// only look like ours, a live process's and ours in a folder the program does not write to stay.
TEST(ProgramDownloads, TheNextStartRemovesTheTemporaryFilesOfAKilledRun) {
  Installation installation;
  const std::string dead = std::to_string(endedProcess());
  const std::string live = std::to_string(::getpid());
  const fs::path work = installation.work(), data = installation.dataFolder();
  fs::create_directories(work / "output");
  fs::create_directories(work / "airports");
  fs::create_directories(data / "orig_dest");
  const auto put = [](const fs::path& file) {
    testing_support::writeFile(file, "left over");
    return file;
  };
  // Relative to the working folder as the log names them, or absolute in the data folder.
  const std::vector<fs::path> stale = {
      "dbase.zip.vntr-tmp-" + dead + "-0",
      "version.json.vntr-tmp-" + dead + "-1",
      "install_new_version.exe.vntr-tmp-" + dead + "-2",
      fs::path("input") / ("temp2.xml.vntr-tmp-" + dead + "-3"),
      fs::path("output") / ("LiveriesScanned.xml.vntr-tmp-" + dead + "-4"),
      fs::path("airports") / ("my_park_airports.txt.vntr-tmp-" + dead + "-5"),
      data / ("parameters.xml.vntr-tmp-" + dead + "-6"),
      data / "orig_dest" / ("1001.pln.vntr-tmp-" + dead + "-7"),
  };
  const std::vector<fs::path> kept = {
      fs::path("docs") / ("manual.pdf.vntr-tmp-" + dead + "-0"),
      fs::path("airports") / ("my_park_airports.txt.vntr-tmp-" + live + "-0"),
      fs::path("airports") / ("my_park_airports.txt.tmp" + dead + "-0"),
      fs::path("input") / "airports.vntr-tmp-backup.xml",
      "notes.vntr-tmp-" + dead,
      data / ("parameters.xml.vntr-tmp-" + dead + "-6.bak"),
  };
  for (const fs::path& file : stale) put(work / file);
  for (const fs::path& file : kept) put(work / file);

  const auto program = installation.start();
  // The clean-up comes before the update check.
  ASSERT_TRUE(waitUntil([&] { return installation.reference.host().requestCount("release/version_P3D.json") > 0; }))
      << installation.logText();
  for (const fs::path& file : stale) {
    EXPECT_FALSE(fs::exists(work / file)) << file;
    EXPECT_EQ(installation.logCount("removed " + file.string() + ", left by an earlier run"), 1u)
        << file << "\n"
        << installation.logText();
  }
  for (const fs::path& file : kept) {
    ASSERT_TRUE(fs::exists(work / file)) << file;
    EXPECT_EQ(testing_support::readFile(work / file), "left over") << file;
  }

  program->signal(SIGTERM);
  ASSERT_TRUE(program->waitFor(bound).has_value());
  // The run itself leaves no temporary file of its own beside the ones it had to keep.
  std::vector<fs::path> expected;
  for (const fs::path& file : kept)
    if (file.filename().string().find(".vntr-tmp-") != std::string::npos) expected.push_back(work / file);
  std::vector<fs::path> left = installation.temporaryFiles();
  std::sort(expected.begin(), expected.end());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, expected);
}

// A run killed in the middle of a download cannot clean up; the next start does.
TEST(ProgramDownloads, TheTemporaryFileOfARunKilledInADownloadGoesAtTheNextStart) {
  Installation installation;
  installation.reference.host().setFault("dbase.zip", HostFault::stall, 10min);
  {
    const auto killed = installation.start();
    ASSERT_TRUE(waitUntil([&] {
      return installation.reference.host().requestCount("dbase.zip") > 0 &&
             !installation.filesStartingWith("dbase.zip.vntr-tmp-").empty();
    })) << installation.logText();
    killed->signal(SIGKILL);
    ASSERT_TRUE(killed->waitFor(bound).has_value());
  }
  const std::vector<fs::path> leftover = installation.filesStartingWith("dbase.zip.vntr-tmp-");
  ASSERT_EQ(leftover.size(), 1u);

  installation.reference.host().clearFaults();
  const auto program = installation.start();
  ASSERT_TRUE(waitUntil([&] { return installation.reference.host().requestCount("release/version_P3D.json") > 1; }))
      << installation.logText();
  EXPECT_FALSE(fs::exists(leftover.front()));
  EXPECT_EQ(installation.logCount("removed " + leftover.front().filename().string() + ", left by an earlier run"), 1u)
      << installation.logText();
  program->signal(SIGTERM);
  ASSERT_TRUE(program->waitFor(bound).has_value());
  EXPECT_EQ(installation.temporaryFiles(), std::vector<fs::path>{});
}

}  // namespace
