// Whole sessions of the program under one fault each: the live traffic service, the update host,
// the simulator or the disk misbehaves. Every row names the message that tells what happened and
// whether the program goes on (and then ends on SIGTERM) or ends by itself; every row checks
// that the program ends in time, that no file it keeps (settings, livery cache, learned and
// generated files) is lost or half-written, that no object of the program is left in the
// simulator and that the licence shows in no output.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "app/support/whole_session.h"
#include "fake_live_service/fake_live_service.h"
#include "fake_update_host/fake_update_host.h"
#include "tools/program_runner.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using hvl::tools::HostFault;
using hvl::tools::LiveEndpoint;
using hvl::tools::LiveFault;
using hvl::tools::LiveFaultKind;
using testing_support::exitBound;
using testing_support::startBound;

// The folder that lies on a small disk of its own in a row of the disk.
enum class DiskFolder { none, data, output, learned };
enum class DiskState {
  readOnly,       // mounted read-only from the start
  fullFromStart,  // nothing more fits from the start
  fillsUp,        // fills up once the row's message has been shown
};

enum class End {
  onSigterm,    // the program goes on; SIGTERM ends it
  systemError,  // the session ends with "Exiting: SYSTEM ERROR"; the window stays until SIGTERM
  byItself,     // the program ends by itself, in time, with an exit line in the log
};

class FaultMatrix;

struct MatrixRow {
  std::string name;
  // Before the start: spoils a peer, the scenario or the installation.
  std::function<void(FaultMatrix&)> spoil = {};
  // Part of the log line that tells what happened; the row waits for it.
  std::string shown;
  End end = End::onSigterm;
  // byItself: from the message to the end; onSigterm: how long the program goes on first.
  std::chrono::milliseconds within = 0ms;
  DiskFolder diskFolder = DiskFolder::none;
  DiskState diskState = DiskState::readOnly;
  // Kept files (relative to the test's root) that the row may replace, each only by a whole
  // file; every other kept file stays byte-equal.
  std::vector<std::string> mayRewrite{};
  // The simulator went away: what the program created can no longer be removed, but nothing is
  // created after that.
  bool simulatorGone = false;
  // A clean session runs first, so that the row starts with every kept file there.
  bool primed = false;
  // Part of a log line the end must bring.
  std::string atExit{};
};

void PrintTo(const MatrixRow& row, std::ostream* out) { *out << row.name; }

using Files = std::map<std::string, std::string>;

class FaultMatrix : public testing_support::WholeSessionRun, public ::testing::WithParamInterface<MatrixRow> {
 public:
  FaultMatrix() {
    // The simulator has the package's liveries installed, so the live aircraft are created.
    for (const auto& entry : fs::recursive_directory_iterator(appData() / "AI package"))
      if (entry.path().filename() == "aircraft.cfg") {
        std::istringstream lines(testing_support::readFile(entry.path()));
        for (std::string line; std::getline(lines, line);) {
          if (!line.empty() && line.back() == '\r') line.pop_back();
          if (line.rfind("title=", 0) == 0) scenario["installedTitles"].push_back(line.substr(6));
        }
      }
    scenario["groundElevation"] = -11;
    fs::create_directories(root() / "drives" / "c:");
  }

  fs::path tracePath() const { return root() / "trace.jsonl"; }
  fs::path scenarioPath() const { return root() / "sim-scenario.json"; }
  fs::path parametersPath() const { return dataFolder() / "parameters.xml"; }
  fs::path learnedFile() const { return work() / "airports" / "learned" / "stock" / "EHAM.xml"; }
  std::string relative(const fs::path& p) const { return fs::relative(p, root()).generic_string(); }

  void setParameter(const std::string& name, const std::string& value) {
    std::string text = testing_support::readFile(parametersPath());
    const std::string entry = "  <parameter name=\"" + name + "\" value=\"" + value + "\" />\r\n";
    const auto at = text.find("<parameter name=\"" + name + "\"");
    if (at != std::string::npos) {
      const auto lineStart = text.rfind('\n', at) + 1;
      text.replace(lineStart, text.find('\n', at) + 1 - lineStart, entry);
    } else {
      text.insert(text.find("</parameters>"), entry);
    }
    testing_support::writeFile(parametersPath(), text);
  }

  nlohmann::json scenario = nlohmann::json::object();
  // Where a row put a livery the installation did not have.
  std::optional<fs::path> addedLivery;

 protected:
  tools_testing::RunOptions sessionOptions() const {
    auto options = runOptions();
    options.environment["VNTR_SIM_SCENARIO"] = scenarioPath().string();
    options.environment["VNTR_SIM_TRACE"] = tracePath().string();
    // Drives of its own: nothing of this machine's Windows folders is read.
    options.environment["VNTR_DRIVES"] = (root() / "drives").string();
    return options;
  }

  // A clean session first, so that the files a session keeps are there before the row's.
  void prime() {
    testing_support::writeFile(scenarioPath(), scenario.dump(1));
    tools_testing::ProgramRunner program(VNTR_P3D_EXE, {}, sessionOptions());
    ASSERT_TRUE(waitUntil(program, [&] { return logHas("Traffic Reader connected"); })) << logText();
    ASSERT_TRUE(waitUntil(
        program, [&] { return logHas("*  parked "); }, 30s))
        << logText();
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitFor(startBound).has_value()) << logText();
    fs::remove(tracePath());
    fs::rename(work() / "Log.txt", root() / "prime-Log.txt");
  }

  // The files a session keeps for later: below the data folder and the working folder, its log
  // aside.
  Files keptFiles() const {
    Files files;
    for (const fs::path& folder : {dataFolder(), work()}) {
      std::error_code ec;
      if (!fs::is_directory(folder, ec)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        if (entry.path() == work() / "Log.txt") continue;
        files[relative(entry.path())] = testing_support::readFile(entry.path());
      }
    }
    return files;
  }

  fs::path diskPath(DiskFolder folder) const {
    switch (folder) {
      case DiskFolder::data:
        return dataFolder();
      case DiskFolder::output:
        return work() / "output";
      case DiskFolder::learned:
        return work() / "airports" / "learned";
      case DiskFolder::none:
        break;
    }
    return {};
  }
};

// ---- A disk of its own for one folder ----

// The program runs in a mount namespace of its own where the folder is a small tmpfs filled
// with the folder's files; at the end the wrapper copies what is left there to `after`.
const char* const diskWrapper = R"(#!/bin/sh
set -u
mount -t tmpfs -o size="$VNTR_MATRIX_SIZE" vntr-matrix "$VNTR_MATRIX_DISK" || exit 90
cp -a "$VNTR_MATRIX_SEED/." "$VNTR_MATRIX_DISK/" || exit 91
case "$VNTR_MATRIX_STATE" in
  ro) mount -o remount,ro "$VNTR_MATRIX_DISK" || exit 92 ;;
  full) cat /dev/zero >"$VNTR_MATRIX_DISK/.filler" 2>/dev/null ;;
esac
setpriv --pdeathsig KILL -- "$@" &
pid=$!
trap 'kill -TERM $pid 2>/dev/null' TERM INT
while :; do
  wait $pid
  status=$?
  kill -0 $pid 2>/dev/null || break
done
rm -f "$VNTR_MATRIX_DISK/.filler"
mkdir -p "$VNTR_MATRIX_AFTER" && cp -a "$VNTR_MATRIX_DISK/." "$VNTR_MATRIX_AFTER/" || exit 93
exit $status
)";

std::vector<std::string> unshareArguments() {
  if (::geteuid() == 0) return {"--mount", "--propagation", "private"};
  return {"--mount", "--map-root-user", "--propagation", "private"};
}

// Whether this machine lets a test mount a tmpfs in a namespace of its own; the reason if not.
std::optional<std::string> diskUnavailable(const fs::path& scratch) {
  std::error_code ec;
  if (!fs::exists("/usr/bin/unshare", ec) || !fs::exists("/usr/bin/setpriv", ec))
    return "unshare or setpriv is not installed";
  fs::create_directories(scratch / "probe");
  auto arguments = unshareArguments();
  for (const std::string a : {"/bin/sh", "-c", "mount -t tmpfs -o size=64k vntr-probe \"$0\"", ""})
    arguments.push_back(a);
  arguments.back() = (scratch / "probe").string();
  tools_testing::ProgramRunner probe("/usr/bin/unshare", arguments);
  if (probe.wait() != 0) return "no tmpfs can be mounted in a mount namespace here: " + probe.errorText();
  return std::nullopt;
}

// ---- The checks ----

std::vector<nlohmann::json> traceEntries(const fs::path& trace) {
  std::vector<nlohmann::json> entries;
  std::error_code ec;
  if (!fs::exists(trace, ec)) return entries;
  std::istringstream lines(testing_support::readFile(trace));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) entries.push_back(nlohmann::json::parse(line));
  return entries;
}

// A file the program keeps in XML is whole when every element it opens is closed; the files
// hold more than one top element (the meta block, then the data).
bool wholeXml(const std::string& text) {
  pugi::xml_document document;
  return document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_fragment) &&
         document.first_child();
}

TEST_P(FaultMatrix, KeepsWorkingOrEndsCleanlyAndLosesNothing) {
  const MatrixRow& row = GetParam();
  std::optional<fs::path> disk;
  if (row.diskFolder != DiskFolder::none) {
    if (const auto why = diskUnavailable(root() / "scratch")) GTEST_SKIP() << *why;
    disk = diskPath(row.diskFolder);
  }
  if (row.primed) {
    ASSERT_NO_FATAL_FAILURE(prime());
  }
  if (row.spoil) row.spoil(*this);
  testing_support::writeFile(scenarioPath(), scenario.dump(1));
  const Files before = keptFiles();

  std::string executable = VNTR_P3D_EXE;
  std::vector<std::string> arguments;
  auto options = sessionOptions();
  if (disk) {
    fs::create_directories(*disk);
    const fs::path seed = root() / "disk-seed";
    fs::copy(*disk, seed, fs::copy_options::recursive);
    testing_support::writeFile(root() / "disk.sh", diskWrapper);
    options.environment["VNTR_MATRIX_DISK"] = disk->string();
    options.environment["VNTR_MATRIX_SEED"] = seed.string();
    options.environment["VNTR_MATRIX_AFTER"] = (root() / "disk-after").string();
    // Room for what is there and a little more, so that a full disk is reached soon.
    std::uintmax_t size = 0;
    for (const auto& entry : fs::recursive_directory_iterator(seed))
      if (entry.is_regular_file()) size += entry.file_size();
    options.environment["VNTR_MATRIX_SIZE"] = std::to_string(size + (1u << 20));
    options.environment["VNTR_MATRIX_STATE"] = row.diskState == DiskState::readOnly        ? "ro"
                                               : row.diskState == DiskState::fullFromStart ? "full"
                                                                                           : "rw";
    arguments = unshareArguments();
    arguments.push_back("/bin/sh");
    arguments.push_back((root() / "disk.sh").string());
    arguments.push_back(executable);
    executable = "/usr/bin/unshare";
  }

  tools_testing::ProgramRunner program(executable, arguments, options);
  ASSERT_TRUE(waitUntil(program, [&] { return logHas(row.shown); })) << logText();
  if (disk && row.diskState == DiskState::fillsUp) {
    // Through the program's own view of the mount.
    std::ofstream filler(fs::path("/proc") / std::to_string(program.pid()) / "root" / disk->relative_path() / ".filler",
                         std::ios::binary);
    const std::string block(64 * 1024, '\0');
    ASSERT_TRUE(filler.is_open()) << "the program's disk cannot be reached";
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {}
  }
  if (row.end == End::byItself) {
    const std::optional<int> status = program.waitFor(row.within + exitBound);
    ASSERT_TRUE(status.has_value()) << "still running\n" << logText();
    ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0) << logText();
    EXPECT_TRUE(logHas("Exiting: ")) << logText();
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
  } else if (row.end == End::systemError) {
    ASSERT_TRUE(waitUntil(
        program, [&] { return logHas("Exiting: SYSTEM ERROR"); }, exitBound))
        << logText();
    // The exit's steps, and the pause that leaves the error in sight.
    std::this_thread::sleep_for(row.within);
    ASSERT_TRUE(program.running()) << logText();
    program.signal(SIGTERM);
    const std::optional<int> status = program.waitFor(startBound);
    ASSERT_TRUE(status.has_value()) << "still running a minute after SIGTERM\n" << logText();
    EXPECT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
  } else {
    std::this_thread::sleep_for(row.within);
    expectPromptEnd(program);
  }
  const std::string output = program.outputText() + program.errorText();
  if (!row.atExit.empty()) {
    EXPECT_TRUE(logHas(row.atExit)) << row.atExit;
  }

  if (disk) {
    // What the program left on its disk replaces what it could not see.
    fs::remove_all(*disk);
    fs::rename(root() / "disk-after", *disk);
  }

  // Kept files: none lost; each unchanged, or replaced whole where the row allows it.
  const Files after = keptFiles();
  for (const auto& [name, content] : before) {
    SCOPED_TRACE(name);
    const auto now = after.find(name);
    // The flight plans are removed at every exit; the reports of a start-up are replaced or
    // removed by the next.
    const bool plan = name.starts_with("appdata/VNTR_P3D/orig_dest/");
    const bool report = name.starts_with("work/output/info/") || name.starts_with("work/output/errors/");
    if (now == after.end()) {
      EXPECT_TRUE(plan || report) << "lost";
      continue;
    }
    if (now->second == content) continue;
    const bool allowed =
        report || std::find(row.mayRewrite.begin(), row.mayRewrite.end(), name) != row.mayRewrite.end();
    EXPECT_TRUE(allowed) << "changed";
    if (name.ends_with(".xml")) {
      EXPECT_TRUE(wholeXml(now->second)) << now->second;
    }
  }
  for (const auto& [name, content] : after) {
    if (name.ends_with(".xml")) {
      EXPECT_TRUE(wholeXml(content)) << name << "\n"
                                     << content.substr(0, 300) << "\n...\n"
                                     << content.substr(content.size() - std::min<std::size_t>(content.size(), 300));
    }
  }

  // The simulator: every object the program created was removed, unless the simulator went.
  // Only a start-up that ended before it reached the simulator leaves no trace.
  const bool traced = fs::exists(tracePath());
  if (!traced) {
    EXPECT_FALSE(logHas("Waiting for Prepar3D")) << logText();
  }
  const auto trace = traceEntries(tracePath());
  std::map<long long, bool> removed;
  std::optional<double> gone;
  for (const auto& e : trace) {
    const std::string kind = e.value("kind", "");
    if (kind == "created" && e.value("byClient", false)) removed.emplace(e["id"].get<long long>(), false);
    if (kind == "removed") removed[e["id"].get<long long>()] = true;
    if (kind == "scheduled" && !gone) gone = e["t"].get<double>();
  }
  for (const auto& e : trace) {
    if (gone && e.value("kind", "") == "created") {
      EXPECT_LT(e["t"].get<double>(), *gone) << e.dump();
    }
  }
  if (!row.simulatorGone) {
    for (const auto& [id, wasRemoved] : removed) EXPECT_TRUE(wasRemoved) << "object " << id << " left";
  }

  // The licence: in no output of the program.
  std::vector<std::pair<std::string, std::string>> outputs{{"stdout and stderr", output}, {"Log.txt", logText()}};
  if (traced) outputs.emplace_back("trace", testing_support::readFile(tracePath()));
  for (const auto& [name, content] : after) outputs.emplace_back(name, content);
  for (const auto& [name, content] : outputs) {
    EXPECT_EQ(content.find(licence), std::string::npos) << "the licence in " << name;
  }
  if (HasFailure()) std::cerr << "---- Log.txt of the row ----\n" << logText();
}

// ---- The rows ----

const std::string parameters = "appdata/VNTR_P3D/parameters.xml";

MatrixRow liveRow(std::string name, LiveEndpoint endpoint, LiveFault fault, std::string shown, End end = End::onSigterm,
                  std::chrono::milliseconds within = 1s) {
  return MatrixRow{.name = std::move(name),
                   .spoil = [endpoint, fault](FaultMatrix& m) { m.live.setFault(endpoint, fault); },
                   .shown = std::move(shown),
                   .end = end,
                   .within = within,
                   .mayRewrite = {parameters}};
}

MatrixRow withAtExit(MatrixRow row, std::string atExit) {
  row.atExit = std::move(atExit);
  return row;
}

// Every reply of one reader spoilt: what it logs, and whether the program goes on.
std::vector<MatrixRow> readerRows() {
  const LiveFault oversized{LiveFaultKind::oversized, 200, 2s, 40u << 20};
  struct Row {
    const char* name;
    LiveEndpoint endpoint;
    LiveFault fault;
    const char* shown;
    End end = End::onSigterm;
  };
  const Row rows[] = {
      {"TrafficStatus400", LiveEndpoint::traffic, LiveFault::withStatus(400), "Traffic RT API: parameter fault"},
      {"TrafficStatus401", LiveEndpoint::traffic, LiveFault::withStatus(401), "re-authentication to RT API is needed"},
      {"TrafficStatus403", LiveEndpoint::traffic, LiveFault::withStatus(403),
       "the RealTraffic service refused the traffic request for this licence"},
      {"TrafficStatus406", LiveEndpoint::traffic, LiveFault::withStatus(406), "curl traffic msg fault 406 injected"},
      {"TrafficStatus500", LiveEndpoint::traffic, LiveFault::withStatus(500), "Traffic RT API error: 500"},
      {"TrafficMalformed", LiveEndpoint::traffic, LiveFault::of(LiveFaultKind::malformedJson),
       "traffic exception: [json.exception.parse_error"},
      {"TrafficEmpty", LiveEndpoint::traffic, LiveFault::of(LiveFaultKind::emptyBody),
       "traffic receive: empty content"},
      {"TrafficOversized", LiveEndpoint::traffic, oversized, "curl traffic code_t: Maximum file size exceeded"},
      {"TrafficStatusAsText", LiveEndpoint::traffic, LiveFault::of(LiveFaultKind::statusAsText),
       "Traffic RT API error: "},
      {"TrafficDataAsText", LiveEndpoint::traffic, LiveFault::of(LiveFaultKind::dataAsText), "traffic exception: "},
      {"TrafficDataAsArray", LiveEndpoint::traffic, LiveFault::of(LiveFaultKind::dataAsArray), "traffic exception: "},
      {"TrafficDropped", LiveEndpoint::traffic, LiveFault::of(LiveFaultKind::dropped),
       "curl traffic code_t: Transferred a partial file"},
      {"TrafficStalls", LiveEndpoint::traffic, LiveFault::stallFor(10min), "curl traffic code_t: Timeout was reached"},
      {"HistoryStatus400", LiveEndpoint::history, LiveFault::withStatus(400), "buffer failed 400"},
      {"HistoryStatus401", LiveEndpoint::history, LiveFault::withStatus(401), "buffer failed 401"},
      {"HistoryStatus403", LiveEndpoint::history, LiveFault::withStatus(403), "buffer failed 403"},
      {"HistoryStatus406", LiveEndpoint::history, LiveFault::withStatus(406), "buffer traffic msg fault 406 injected"},
      {"HistoryStatus500", LiveEndpoint::history, LiveFault::withStatus(500), "buffer failed 500"},
      {"HistoryMalformed", LiveEndpoint::history, LiveFault::of(LiveFaultKind::malformedJson),
       "buffer traffic exception: [json.exception.parse_error"},
      {"HistoryEmpty", LiveEndpoint::history, LiveFault::of(LiveFaultKind::emptyBody), "buffer traffic: empty content"},
      {"HistoryOversized", LiveEndpoint::history, oversized, "buffer traffic code_t: Maximum file size exceeded"},
      {"HistoryStatusAsText", LiveEndpoint::history, LiveFault::of(LiveFaultKind::statusAsText), "buffer failed "},
      {"HistoryDataAsText", LiveEndpoint::history, LiveFault::of(LiveFaultKind::dataAsText),
       "buffer traffic exception: the history \"data\" is not an object"},
      {"HistoryDataAsArray", LiveEndpoint::history, LiveFault::of(LiveFaultKind::dataAsArray),
       "buffer traffic exception: the history \"data\" is not an object"},
      {"HistoryDropped", LiveEndpoint::history, LiveFault::of(LiveFaultKind::dropped),
       "buffer traffic code_t: Transferred a partial file"},
      {"HistoryStalls", LiveEndpoint::history, LiveFault::stallFor(10min),
       "buffer traffic code_t: Timeout was reached"},
      // A parameter fault of the parked traffic request is a system error of the main loop.
      {"ParkedStatus400", LiveEndpoint::parked, LiveFault::withStatus(400), "sys error 400: RT API parameter fault",
       End::systemError},
      {"ParkedStatus401", LiveEndpoint::parked, LiveFault::withStatus(401),
       "RT Parked traffic: re-authentication to RT API is needed"},
      {"ParkedStatus403", LiveEndpoint::parked, LiveFault::withStatus(403),
       "the RealTraffic service refused the parked traffic request for this licence"},
      {"ParkedStatus406", LiveEndpoint::parked, LiveFault::withStatus(406), "RT parkedtraffic error status: 406"},
      {"ParkedStatus500", LiveEndpoint::parked, LiveFault::withStatus(500), "RT parkedtraffic error status: 500"},
      {"ParkedMalformed", LiveEndpoint::parked, LiveFault::of(LiveFaultKind::malformedJson),
       "parkedtraffic exception: [json.exception.parse_error"},
      {"ParkedEmpty", LiveEndpoint::parked, LiveFault::of(LiveFaultKind::emptyBody),
       "parkedtraffic exception: [json.exception.parse_error"},
      {"ParkedOversized", LiveEndpoint::parked, oversized, "curl parkedtraffic code_pt: Maximum file size exceeded"},
      {"ParkedStatusAsText", LiveEndpoint::parked, LiveFault::of(LiveFaultKind::statusAsText),
       "RT parkedtraffic error status: "},
      {"ParkedDataAsText", LiveEndpoint::parked, LiveFault::of(LiveFaultKind::dataAsText), "parkedtraffic exception: "},
      {"ParkedDataAsArray", LiveEndpoint::parked, LiveFault::of(LiveFaultKind::dataAsArray),
       "parkedtraffic exception: "},
      {"ParkedDropped", LiveEndpoint::parked, LiveFault::of(LiveFaultKind::dropped),
       "curl parkedtraffic code_pt: Transferred a partial file"},
      {"ParkedStalls", LiveEndpoint::parked, LiveFault::stallFor(10min), "RT parkedtraffic error status: 0"},
      // A weather reply the reader cannot use at all stops it, and the session ends with a
      // reader error; 401 restarts the program for a new login, again and again.
      {"WeatherStatus400", LiveEndpoint::weather, LiveFault::withStatus(400), "Weather RT API: parameter fault",
       End::systemError},
      {"WeatherStatus401", LiveEndpoint::weather, LiveFault::withStatus(401), "Exiting: RESTART"},
      {"WeatherStatus403", LiveEndpoint::weather, LiveFault::withStatus(403), "Weather RT API error: 403",
       End::systemError},
      {"WeatherStatus406", LiveEndpoint::weather, LiveFault::withStatus(406), "406 json weather fault 406 injected"},
      {"WeatherStatus500", LiveEndpoint::weather, LiveFault::withStatus(500), "500 json weather fault 500 injected"},
      {"WeatherMalformed", LiveEndpoint::weather, LiveFault::of(LiveFaultKind::malformedJson),
       "weather exception: [json.exception.parse_error"},
      {"WeatherEmpty", LiveEndpoint::weather, LiveFault::of(LiveFaultKind::emptyBody),
       "Empty content?, no QNH to be found"},
      {"WeatherOversized", LiveEndpoint::weather, oversized, "weather code_w: Maximum file size exceeded"},
      {"WeatherStatusAsText", LiveEndpoint::weather, LiveFault::of(LiveFaultKind::statusAsText),
       "Weather RT API error: ", End::systemError},
      {"WeatherDataAsText", LiveEndpoint::weather, LiveFault::of(LiveFaultKind::dataAsText), "weather exception: "},
      {"WeatherDataAsArray", LiveEndpoint::weather, LiveFault::of(LiveFaultKind::dataAsArray), "weather exception: "},
      {"WeatherDropped", LiveEndpoint::weather, LiveFault::of(LiveFaultKind::dropped),
       "weather code_w: Transferred a partial file"},
      {"WeatherStalls", LiveEndpoint::weather, LiveFault::stallFor(10min), "weather code_w: Timeout was reached"},
      {"NearestStationStatus400", LiveEndpoint::nearestMetar, LiveFault::withStatus(400),
       "Weather RT API: parameter fault", End::systemError},
      {"NearestStationStatus401", LiveEndpoint::nearestMetar, LiveFault::withStatus(401), "Exiting: RESTART"},
      // Logged, and asked again with the next cycle: the weather goes on.
      {"NearestStationStatus403", LiveEndpoint::nearestMetar, LiveFault::withStatus(403),
       "403 json nearestmetar fault 403 injected"},
      {"NearestStationStatus406", LiveEndpoint::nearestMetar, LiveFault::withStatus(406),
       "406 json nearestmetar fault 406 injected"},
      {"NearestStationStatus500", LiveEndpoint::nearestMetar, LiveFault::withStatus(500),
       "500 json nearestmetar fault 500 injected"},
      {"NearestStationMalformed", LiveEndpoint::nearestMetar, LiveFault::of(LiveFaultKind::malformedJson),
       "nearestmetar exception: [json.exception.parse_error"},
      {"NearestStationEmpty", LiveEndpoint::nearestMetar, LiveFault::of(LiveFaultKind::emptyBody),
       "nearest metar: empty content"},
      {"NearestStationOversized", LiveEndpoint::nearestMetar, oversized,
       "nearestmetar code_w: Maximum file size exceeded"},
      {"NearestStationStatusAsText", LiveEndpoint::nearestMetar, LiveFault::of(LiveFaultKind::statusAsText),
       "nearest metar: reply without a status number"},
      {"NearestStationDataAsText", LiveEndpoint::nearestMetar, LiveFault::of(LiveFaultKind::dataAsText),
       "nearestmetar exception: "},
      {"NearestStationDataAsArray", LiveEndpoint::nearestMetar, LiveFault::of(LiveFaultKind::dataAsArray),
       "nearestmetar exception: "},
      {"NearestStationDropped", LiveEndpoint::nearestMetar, LiveFault::of(LiveFaultKind::dropped),
       "nearestmetar code_w: Transferred a partial file"},
      {"NearestStationStalls", LiveEndpoint::nearestMetar, LiveFault::stallFor(10min),
       "nearestmetar code_w: Timeout was reached"},
  };
  std::vector<MatrixRow> out;
  for (const Row& r : rows) out.push_back(liveRow(r.name, r.endpoint, r.fault, r.shown, r.end));
  return out;
}

std::vector<MatrixRow> loginRows() {
  const std::string noSession = "No RealTraffic session, no live traffic: ";
  return {
      liveRow("LoginStatus400", LiveEndpoint::auth, LiveFault::withStatus(400),
              noSession + "the service refused the login with status 400"),
      liveRow("LoginStatus401", LiveEndpoint::auth, LiveFault::withStatus(401),
              noSession + "the service refused the login with status 401"),
      liveRow("LoginStatus402", LiveEndpoint::auth, LiveFault::withStatus(402),
              "402: The RealTraffic licence has expired", End::systemError),
      liveRow("LoginStatus403", LiveEndpoint::auth, LiveFault::withStatus(403),
              "403: The RealTraffic licence type does not include the data asked for", End::systemError),
      liveRow("LoginStatus404", LiveEndpoint::auth, LiveFault::withStatus(404),
              "404: The RealTraffic licence is not found; check the licence key", End::systemError),
      liveRow("LoginStatus405", LiveEndpoint::auth, LiveFault::withStatus(405),
              "More than one RealTraffic session is not possible"),
      liveRow("LoginStatus406", LiveEndpoint::auth, LiveFault::withStatus(406),
              noSession + "the service refused the login with status 406"),
      liveRow("LoginStatus500", LiveEndpoint::auth, LiveFault::withStatus(500),
              "sys error 500: No RT database connection", End::systemError),
      liveRow("LoginMalformed", LiveEndpoint::auth, LiveFault::of(LiveFaultKind::malformedJson),
              noSession + "the login reply could not be read"),
      liveRow("LoginEmpty", LiveEndpoint::auth, LiveFault::of(LiveFaultKind::emptyBody),
              noSession + "the login reply could not be read"),
      liveRow("LoginOversized", LiveEndpoint::auth, LiveFault{LiveFaultKind::oversized, 200, 2s, 40u << 20},
              noSession + "the login reply did not arrive (Maximum file size exceeded"),
      liveRow("LoginStatusAsText", LiveEndpoint::auth, LiveFault::of(LiveFaultKind::statusAsText),
              noSession + "the login reply has no status"),
      // The login reads no "data".
      liveRow("LoginDataAsText", LiveEndpoint::auth, LiveFault::of(LiveFaultKind::dataAsText),
              "Traffic Reader connected"),
      liveRow("LoginDataAsArray", LiveEndpoint::auth, LiveFault::of(LiveFaultKind::dataAsArray),
              "Traffic Reader connected"),
      liveRow("LoginDropped", LiveEndpoint::auth, LiveFault::of(LiveFaultKind::dropped),
              noSession + "the login reply did not arrive"),
      liveRow("LoginStalls", LiveEndpoint::auth, LiveFault::stallFor(10min),
              noSession + "the login reply did not arrive (Timeout was reached)"),
      // The logout comes at the exit: the row waits for the session, SIGTERM brings the fault.
      withAtExit(
          liveRow("LogoutStatus500", LiveEndpoint::deauth, LiveFault::withStatus(500), "Traffic Reader connected"),
          "Deauthentication failed, status: 500"),
      withAtExit(liveRow("LogoutDropped", LiveEndpoint::deauth, LiveFault::of(LiveFaultKind::dropped),
                         "Traffic Reader connected"),
                 "Deauthentication code: Transferred a partial file"),
  };
}

std::vector<MatrixRow> hostRows() {
  struct Row {
    const char* name;
    const char* path;
    HostFault fault;
    const char* shown;
    End end = End::onSigterm;
    std::chrono::milliseconds delay = 0ms;
  };
  // The reference database is read at every start: without it the start-up ends. The stock
  // parking file is fetched within 2 s in all.
  const Row rows[] = {
      {"ReferenceDatabaseNotFound", "dbase.zip", HostFault::notFound, "data base could not be read from on-line?",
       End::systemError},
      {"ReferenceDatabaseServerError", "dbase.zip", HostFault::serverError, "data base could not be read from on-line?",
       End::systemError},
      {"ReferenceDatabaseTruncated", "dbase.zip", HostFault::truncated, "data base could not be read from on-line?",
       End::systemError},
      {"ReferenceDatabaseCorrupt", "dbase.zip", HostFault::corruptZip, "unzipping dbase failed?", End::systemError},
      {"ReferenceDatabaseSlow", "dbase.zip", HostFault::slow, "Traffic Reader connected", End::onSigterm, 3s},
      {"RegistrationCodesNotFound", "AIG-regcodes.zip", HostFault::notFound, "reading AIG-regcodes failed?"},
      {"RegistrationCodesServerError", "AIG-regcodes.zip", HostFault::serverError, "reading AIG-regcodes failed?"},
      {"RegistrationCodesTruncated", "AIG-regcodes.zip", HostFault::truncated, "reading AIG-regcodes failed?"},
      {"RegistrationCodesCorrupt", "AIG-regcodes.zip", HostFault::corruptZip, "unzipping AIG-regcodes failed?"},
      {"RegistrationCodesSlow", "AIG-regcodes.zip", HostFault::slow, "Traffic Reader connected", End::onSigterm, 3s},
      {"ParkingArchiveNotFound", "P3D/archive/stock/EHAM.xml", HostFault::notFound, "no airport file found"},
      {"ParkingArchiveServerError", "P3D/archive/stock/EHAM.xml", HostFault::serverError, "no airport file found"},
      {"ParkingArchiveTruncated", "P3D/archive/stock/EHAM.xml", HostFault::truncated, "no airport file found"},
      {"ParkingArchiveCorrupt", "P3D/archive/stock/EHAM.xml", HostFault::corruptZip,
       "archive/stock/EHAM.xml could not be loaded"},
      {"ParkingArchiveSlow", "P3D/archive/stock/EHAM.xml", HostFault::slow, "no airport file found", End::onSigterm,
       3s},
  };
  std::vector<MatrixRow> out;
  for (const Row& r : rows) {
    const std::string path = r.path;
    const HostFault fault = r.fault;
    const auto delay = r.delay;
    out.push_back(
        MatrixRow{.name = r.name,
                  .spoil = [path, fault, delay](FaultMatrix& m) { m.reference.host().setFault(path, fault, delay); },
                  .shown = r.shown,
                  .end = r.end,
                  .within = 1s,
                  // The download of the park airport's file is kept only until the next one.
                  .mayRewrite = {parameters, "work/airports/park_airport.xml"},
                  .primed = true});
  }
  return out;
}

std::vector<MatrixRow> simulatorRows() {
  const auto event = [](const char* kind, double at) {
    return [kind, at](FaultMatrix& m) { m.scenario["events"].push_back({{"at", at}, {"kind", kind}}); };
  };
  const std::string unconfirmed = "creations the simulator did not confirm may be left in the simulator";
  return {
      MatrixRow{.name = "NoFault", .shown = "*  parked ", .within = 1s, .mayRewrite = {parameters}, .primed = true},
      MatrixRow{.name = "SimulatorQuits",
                .spoil = event("quit", 10),
                .shown = "Prepar3D has closed the connection",
                .end = End::byItself,
                .mayRewrite = {parameters},
                .simulatorGone = true,
                .primed = true},
      MatrixRow{.name = "SimulatorConnectionLost",
                .spoil = event("lost", 10),
                .shown = "The connection to Prepar3D was lost",
                .end = End::byItself,
                .mayRewrite = {parameters},
                .simulatorGone = true,
                .primed = true},
      MatrixRow{.name = "CreationsRefusedTitlesNotInstalled",
                .spoil = [](FaultMatrix& m) { m.scenario["installedTitles"] = nlohmann::json::array(); },
                .shown = "could not be created by your Sim!",
                .within = 1s,
                .mayRewrite = {parameters},
                .primed = true},
      MatrixRow{.name = "CreationsRefusedTooManyObjects",
                .spoil = [](FaultMatrix& m) { m.scenario["maxAiObjects"] = 2; },
                .shown = "parking positions from PT",
                .within = 3s,
                .mayRewrite = {parameters},
                .primed = true,
                .atExit = unconfirmed},
      MatrixRow{.name = "CreationsNeverAnswered",
                .spoil = [](FaultMatrix& m) { m.scenario["answerCreations"] = false; },
                .shown = "parking positions from PT",
                .within = 3s,
                .mayRewrite = {parameters},
                .primed = true,
                .atExit = unconfirmed},
      // Without in-range answers no object is ever named: the link removes what the simulator
      // created for us by the ids it gave.
      MatrixRow{.name = "NoInRangeAnswers",
                .spoil = [](FaultMatrix& m) { m.scenario["answerRangeRequests"] = false; },
                .shown = "parking positions from PT",
                .within = 3s,
                .mayRewrite = {parameters},
                .primed = true,
                .atExit = unconfirmed},
  };
}

std::vector<MatrixRow> diskRows() {
  return {
      MatrixRow{.name = "DataFolderReadOnly",
                .shown = "Read-only file system",
                .end = End::systemError,
                .diskFolder = DiskFolder::data,
                .diskState = DiskState::readOnly,
                .primed = true},
      // The settings the exit saves do not fit any more; the old ones stay.
      MatrixRow{.name = "DiskFullDuringSession",
                .shown = "*  parked ",
                .within = 2s,
                .diskFolder = DiskFolder::data,
                .diskState = DiskState::fillsUp,
                .primed = true,
                .atExit = "saving xml did not work?"},
      MatrixRow{.name = "DiskFullDuringLiveryRescan",
                .spoil = [](FaultMatrix& m) { m.setParameter("SCAN_LIVERIES", "true"); },
                .shown = "could not save to \"output/LiveriesScanned.xml\"",
                .within = 2s,
                .diskFolder = DiskFolder::output,
                .diskState = DiskState::fullFromStart,
                .mayRewrite = {parameters},
                .primed = true},
      // Without its learned file the airport is saved at the exit, into a full folder.
      MatrixRow{.name = "DiskFullDuringLearnedFileSave",
                .spoil = [](FaultMatrix& m) { fs::remove(m.learnedFile()); },
                .shown = "*  parked ",
                .within = 1s,
                .diskFolder = DiskFolder::learned,
                .diskState = DiskState::fillsUp,
                .mayRewrite = {parameters},
                .primed = true,
                .atExit = "EHAM.xml\" did not succeed"},
  };
}

std::vector<MatrixRow> allRows() {
  std::vector<MatrixRow> rows;
  for (auto part : {loginRows(), readerRows(), hostRows(), simulatorRows(), diskRows()})
    rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, ::testing::ValuesIn(allRows()),
                         [](const ::testing::TestParamInfo<MatrixRow>& info) { return info.param.name; });

}  // namespace
