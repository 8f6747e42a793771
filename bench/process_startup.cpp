// The whole program's start-up, measured from outside: each run launches VNTR_P3D as a child
// (fork and exec) against the fake update host, with 50,000 registrations in the reference
// database, the airports database of the data tables and a livery cache of about 20,000
// liveries, and a simulated simulator that never answers, so the session waits for it. It
// reports the time from the launch to the first frame of the window (the window layer's
// VNTR_UI_FIRST_FRAME stamp), to the session's wait for the simulator (its log line), the
// resident memory at the wait (VmRSS) and the peak of the whole process (wait4), each as the
// median of the runs with the min-max spread, against its goal; beside them the program's own
// readers and bare XML parses of the same files, timed in this process. The phases of the median
// run are the log's lines with the time each appeared.
//
//   process_startup [--runs N] [--keep]   (default 7 runs; --keep leaves the work folder)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "liveries/livery_cache.h"
#include "liveries/livery_data.h"
#include "liveries/livery_processing.h"
#include "refdata/airports_database.h"
#include "refdata/livery_indexes.h"
#include "refdata/reference_database.h"
#include "refdata_fixtures/reference_fixtures.h"
#include "shell/file_layout.h"
#include "shell/parameters.h"
#include "shell/text_files.h"
#include "sim_install_gen/sim_install_gen.h"

#ifndef VNTR_PROGRAM_PATH
#error "VNTR_PROGRAM_PATH must name the program"
#endif
#ifndef VNTR_UPDATE_HOST_PATH
#error "VNTR_UPDATE_HOST_PATH must name the fake update host"
#endif

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double firstFrameGoalMs = 500;
constexpr double waitGoalMs = 2000;
constexpr double memoryGoalMb = 200;
constexpr std::size_t registrationCount = 50000;
constexpr const char* waitLine = "Waiting for Prepar3Dv5 ...";
// A scenario whose simulator breaks every connection from its first call on: open always fails.
constexpr const char* silentSimulator = R"({"events": [{"at": 0, "kind": "lost"}]})";

long long monotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double msSince(long long startNs) { return static_cast<double>(monotonicNs() - startNs) / 1e6; }

struct Folders {
  fs::path root, host, work, appdata, dataFolder, sim, drives, run, bare;
  fs::path registry, scenario, parameters;
  int hostPort = 0;
};

struct Inputs {
  std::size_t airports = 0;
  std::size_t registrations = 0;
  std::size_t liveries = 0;  // in the cache the program wrote
};

std::string readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeWhole(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void writeParameters(const Folders& f, bool scanLiveries) {
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\"?>\n<parameters>\n"
      << "  <parameter name=\"P3D_VERSION\" value=\"5\" />\n"
      << "  <parameter name=\"SIM_INSTALL_PATH\" value=\"" << f.sim.string() << "\" />\n"
      << "  <parameter name=\"UPDATE_HOST\" value=\"http://127.0.0.1:" << f.hostPort << "/downloads/\" />\n"
      << "  <parameter name=\"SERVICE_HOST\" value=\"http://127.0.0.1:1/\" />\n"
      << "  <parameter name=\"SCAN_LIVERIES\" value=\"" << (scanLiveries ? 1 : 0) << "\" />\n"
      << "  <parameter name=\"SCAN_AIRPORTS\" value=\"0\" />\n"
      << "</parameters>\n";
  // Written afresh before each run: no earlier run's LAST_EPOCH_TIME makes the next one hold.
  writeWhole(f.parameters, xml.str());
}

// A child whose output goes to a file; the environment is ours with the given values set and
// the display and every other VNTR_ variable taken out.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& cwd,
            const std::vector<std::pair<std::string, std::string>>& env, const fs::path& output) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("VNTR_", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0) continue;
    const std::string name = entry.substr(0, entry.find('='));
    if (std::any_of(env.begin(), env.end(), [&](const auto& v) { return v.first == name; })) continue;
    environment.push_back(entry);
  }
  for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string dir = cwd.string();
  const std::string out = output.string();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// Kills and reaps a child left running when the bench ends early.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ~ChildGuard() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  pid_t pid() const { return pid_; }
  void release() { pid_ = -1; }

 private:
  pid_t pid_;
};

std::optional<long long> stampIn(const fs::path& file) {
  const std::string text = readWhole(file);
  if (text.size() < 2 || text.back() != '\n') return std::nullopt;
  return std::stoll(text);
}

long statusKb(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  return -1;
}

struct LogLine {
  double ms = 0;  // since the launch, when this process first saw it
  std::string text;
};

struct Run {
  double firstFrameMs = -1;
  double waitMs = -1;
  long vmRssKb = -1;  // at the wait
  long vmHwmKb = -1;  // the peak so far, at the wait
  long peakKb = -1;   // ru_maxrss of the whole process
  int status = -1;
  std::vector<LogLine> lines;
  std::string problem;
};

// Reads what the log gained since the last call, stamping each whole line with its time.
class LogTail {
 public:
  explicit LogTail(fs::path file) : file_(std::move(file)) {}
  void poll(long long startNs, std::vector<LogLine>& lines) {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return;
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    offset_ += chunk.size();
    pending_ += chunk;
    const double ms = msSince(startNs);
    for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      std::string text = pending_.substr(0, end);
      if (!text.empty() && text.back() == '\r') text.pop_back();
      lines.push_back({ms, std::move(text)});
      pending_.erase(0, end + 1);
    }
  }

 private:
  fs::path file_;
  std::size_t offset_ = 0;
  std::string pending_;
};

// One launch: until the wait line and the first frame are both seen, then SIGTERM, as the
// window's close button ends the program.
Run launchOnce(const Folders& f, int index, std::chrono::seconds bound) {
  Run run;
  const fs::path log = f.work / "Log.txt";
  const fs::path frame = f.run / ("first_frame_" + std::to_string(index) + ".txt");
  std::error_code ec;
  fs::remove(log, ec);
  fs::remove(frame, ec);
  const std::vector<std::pair<std::string, std::string>> env = {
      {"APPDATA", f.appdata.string()},
      {"VNTR_REGISTRY", f.registry.string()},
      {"VNTR_DRIVES", f.drives.string()},
      {"XDG_RUNTIME_DIR", f.run.string()},
      {"VNTR_UI", "headless"},
      {"VNTR_SERVICE_KEY", "BENCH-LICENCE-0001"},
      {"VNTR_SIM_SCENARIO", f.scenario.string()},
      {"VNTR_UI_FIRST_FRAME", frame.string()},
  };
  const long long start = monotonicNs();
  ChildGuard child(spawn({VNTR_PROGRAM_PATH}, f.work, env, f.run / ("program_" + std::to_string(index) + ".out")));
  LogTail tail(log);
  bool ended = false;
  int status = 0;
  rusage usage{};
  while (!ended) {
    tail.poll(start, run.lines);
    if (run.waitMs < 0) {
      for (const LogLine& line : run.lines)
        if (line.text == waitLine) {
          run.waitMs = line.ms;
          run.vmRssKb = statusKb(child.pid(), "VmRSS");
          run.vmHwmKb = statusKb(child.pid(), "VmHWM");
          break;
        }
    }
    if (run.firstFrameMs < 0 && fs::exists(frame, ec))
      if (const auto stamp = stampIn(frame)) run.firstFrameMs = static_cast<double>(*stamp - start) / 1e6;
    if (run.waitMs >= 0 && run.firstFrameMs >= 0) break;
    if (::wait4(child.pid(), &status, WNOHANG, &usage) == child.pid()) {
      ended = true;
      child.release();
      run.problem = "the program ended before the wait (status " + std::to_string(status) + ")";
      break;
    }
    if (msSince(start) > std::chrono::duration<double, std::milli>(bound).count()) {
      run.problem = "no wait for the simulator within " + std::to_string(bound.count()) + " s";
      break;
    }
    ::usleep(1000);
  }
  if (!ended) {
    ::kill(child.pid(), SIGTERM);
    const long long asked = monotonicNs();
    while (::wait4(child.pid(), &status, WNOHANG, &usage) != child.pid()) {
      if (msSince(asked) > 20000) {
        ::kill(child.pid(), SIGKILL);
        ::wait4(child.pid(), &status, 0, &usage);
        run.problem += run.problem.empty() ? "" : "; ";
        run.problem += "SIGTERM did not end it within 20 s";
        break;
      }
      ::usleep(2000);
    }
    child.release();
  }
  run.status = status;
  run.peakKb = usage.ru_maxrss;
  tail.poll(start, run.lines);
  for (const LogLine& line : run.lines)
    if (line.text.rfind("Holding for ", 0) == 0) run.problem = "the program held before its session: " + line.text;
  return run;
}

struct Spread {
  double median = 0, min = 0, max = 0;
};

Spread spreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

std::string shown(const Spread& s, int decimals) {
  char text[128];
  std::snprintf(text, sizeof text, "%.*f (min %.*f, max %.*f)", decimals, s.median, decimals, s.min, decimals, s.max);
  return text;
}

bool report(const char* what, const Spread& s, const char* unit, double goal, int decimals) {
  const bool met = s.median < goal;
  std::printf("%-38s %s %s   goal < %.0f %s: %s\n", what, shown(s, decimals).c_str(), unit, goal, unit,
              met ? "met" : "MISSED");
  return met;
}

void waitForFile(const fs::path& file, std::chrono::seconds bound) {
  const long long start = monotonicNs();
  std::error_code ec;
  while (!(fs::exists(file, ec) && fs::file_size(file, ec) > 0)) {
    if (msSince(start) > std::chrono::duration<double, std::milli>(bound).count())
      throw std::runtime_error("no " + file.string() + " within " + std::to_string(bound.count()) + " s");
    ::usleep(10000);
  }
}

Inputs prepare(Folders& f) {
  for (const fs::path& p : {f.host, f.work / "docs", f.work / "input", f.dataFolder, f.run, f.bare})
    fs::create_directories(p);
  hvl::fixtures::ReferenceOptions reference;
  reference.registrations = registrationCount;
  const hvl::fixtures::ReferenceSet set = hvl::fixtures::buildReferenceSet(reference);
  hvl::fixtures::writeUpdateHostTree(f.host, set);
  hvl::gf_writeTextFile(hvl::fixtures::airportsXml(set), f.work / "input" / "airports_p3d.xml", false);
  hvl::gf_writeTextFile(hvl::fixtures::temp2Xml(set), f.bare / "temp2.xml", false);
  hvl::gf_writeTextFile(hvl::fixtures::aigRegcodesXml(set, hvl::fixtures::defaultAigTitles(set)),
                        f.bare / "AIG-regcodes.xml", false);

  hvl::siminstall::InstallOptions options;
  options.seed = 20;
  options.driveRoot = f.drives;
  options.appData = f.appdata;
  options.simInstall = f.sim;
  options.workDir = f.work;
  options.aircraftFiles = 1000;
  options.liveriesPerFile = 24;
  options.textureFiles = 1;
  options.brokenFiles = false;
  hvl::siminstall::generateInstallation(options, set);
  fs::create_directories(f.sim / "Scenery");
  writeWhole(f.registry,
             "HKEY_LOCAL_MACHINE\\SOFTWARE\\Lockheed Martin\\Prepar3D v5\\SetupPath = " + f.sim.string() + "\n");
  writeWhole(f.scenario, silentSimulator);
  return {set.airports.size(), set.registrations.size(), 0};
}

// The host's pid goes to pid before its port is waited for, so a host that never tells its port
// is still ended.
void startUpdateHost(Folders& f, pid_t& pid) {
  const fs::path portFile = f.run / "update_host.port";
  pid = spawn({VNTR_UPDATE_HOST_PATH, "--root", f.host.string(), "--port", "0", "--port-file", portFile.string(),
               "--lifetime", "3600"},
              f.root, {}, f.run / "update_host.out");
  waitForFile(portFile, std::chrono::seconds(20));
  f.hostPort = std::stoi(readWhole(portFile));
}

template <typename F>
Spread timed(int repeats, F body) {
  std::vector<double> ms;
  for (int i = 0; i < repeats; ++i) {
    const long long start = monotonicNs();
    body();
    ms.push_back(msSince(start));
  }
  return spreadOf(ms);
}

// The program's readers of the same files in this process: the reference database, the airports
// database, the livery cache with its indexes and the user's registration codes (the AIG file's
// download left out: it fails at once here), and a bare parse of each file.
void inProcess(const Folders& f, int repeats) {
  const fs::path previous = fs::current_path();
  fs::current_path(f.work);
  ::setenv("APPDATA", f.appdata.c_str(), 1);
  hvl::UPDATE_HOST.setLive("http://127.0.0.1:1/");
  const fs::path reference = f.bare / "temp2.read.xml";
  const fs::path airports = f.work / "input" / "airports_p3d.xml";
  const fs::path cache = f.work / hvl::liveriesScannedFile;
  std::vector<fs::path> regcodeFiles;
  for (const auto& entry : fs::directory_iterator(f.work / hvl::myRegcodesFolder))
    if (entry.is_regular_file()) regcodeFiles.push_back(entry.path());

  const Spread program = timed(repeats, [&] {
    hvl::lf_clearDbase();
    fs::copy_file(f.bare / "temp2.xml", reference, fs::copy_options::overwrite_existing);
    hvl::lf_readDbaseFile(reference);
    std::vector<hvl::AirportRecord> list;
    hvl::lf_loadAirportList(airports, list);
    hvl::liveriesProcessed = false;
    hvl::HELICOPTERS.liveValue = false;  // nothing to save
    hvl::HIGH_PERF_AIRCRAFT.liveValue = false;
    hvl::scannedLiveries.clear();
    hvl::lf_readLiveriesScanned();
    hvl::lf_processScannedLiveries();
  });
  const std::size_t titles = hvl::liveryTitleStore.size();
  const Spread bare = timed(repeats, [&] {
    for (const fs::path& file : {f.bare / "temp2.xml", airports, cache, f.bare / "AIG-regcodes.xml"}) {
      pugi::xml_document document;
      if (!document.load_file(file.c_str())) throw std::runtime_error("bare parse failed: " + file.string());
    }
    std::size_t lines = 0;
    for (const fs::path& file : regcodeFiles) {
      std::ifstream in(file);
      std::string line;
      while (std::getline(in, line)) ++lines;
    }
    if (lines == 0 && !regcodeFiles.empty()) throw std::runtime_error("no registration code lines");
  });
  fs::current_path(previous);
  std::printf("%-38s %s ms   (%zu livery titles indexed, %zu registrations)\n",
              "  in process, the program's readers:", shown(program, 1).c_str(), titles, hvl::dbaseRecords.size());
  std::printf("%-38s %s ms   (reference, airports, livery cache, AIG file, user codes)\n",
              "  in process, bare parses of the files:", shown(bare, 1).c_str());
}

void printPhases(const Run& run) {
  std::printf(
      "phases of the median run: ms since the launch when a log line appeared (polled each 1 ms), and the time\n"
      "since the line before; lines that came within 1 ms of the one before are left out\n");
  if (run.firstFrameMs >= 0) std::printf("  %8.1f              <first frame of the window>\n", run.firstFrameMs);
  double previous = 0;
  for (const LogLine& line : run.lines) {
    const bool last = line.text == waitLine;
    if (line.ms - previous >= 1.0 || last) {
      const std::string text = line.text.substr(0, 90);
      std::printf("  %8.1f  (+%7.1f)  %s\n", line.ms, line.ms - previous, text.c_str());
    }
    previous = line.ms;
    if (last) break;
  }
}

// Runs the body in a child process and waits for it; its output goes where ours goes.
void inChild(const char* what, const std::function<void()>& body) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int code = 0;
    try {
      body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "process_startup: %s: %s\n", what, e.what());
      code = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(std::string(what) + " failed");
}

long ownPeakKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The count of the log's "No scan done, N liveries read from ..." line.
std::size_t cachedLiveries(const Run& run) {
  constexpr std::string_view prefix = "No scan done, ";
  for (const LogLine& line : run.lines)
    if (line.text.rfind(prefix, 0) == 0) return std::strtoull(line.text.c_str() + prefix.size(), nullptr, 10);
  throw std::runtime_error("the run read no livery cache");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: process_startup [--runs N] [--keep]\n");
      return 2;
    }
  }
  Folders f;
  f.root = fs::temp_directory_path() / ("vntr_bench_process_" + std::to_string(::getpid()));
  f.host = f.root / "host";
  f.work = f.root / "work";
  f.appdata = f.root / "appdata";
  f.dataFolder = f.appdata / "VNTR_P3D";
  f.sim = f.root / "Prepar3D v5";
  f.drives = f.root / "drives";
  f.run = f.root / "run";
  f.bare = f.root / "bare";
  f.registry = f.dataFolder / "registry.txt";
  f.scenario = f.root / "sim-scenario.json";
  f.parameters = f.dataFolder / "parameters.xml";
  int result = 0;
  pid_t host = -1;
  try {
    std::printf("process_startup: preparing the inputs in %s ...\n", f.root.c_str());
    std::fflush(stdout);
    // The inputs are built, and the in-process readers timed, in children of this process: a
    // launched program's peak (ru_maxrss) takes in the peak of the process that forked it.
    inChild("preparing the inputs", [&] {
      const Inputs inputs = prepare(f);
      writeWhole(f.run / "inputs.txt", std::to_string(inputs.airports) + " " + std::to_string(inputs.registrations));
    });
    Inputs inputs;
    std::istringstream(readWhole(f.run / "inputs.txt")) >> inputs.airports >> inputs.registrations;
    startUpdateHost(f, host);
    // The first run scans the installation and writes the livery cache the timed runs read.
    writeParameters(f, true);
    const Run scan = launchOnce(f, 0, std::chrono::seconds(600));
    if (!scan.problem.empty()) throw std::runtime_error("the scanning run: " + scan.problem);
    // What a launch costs at least: a program that does nothing, forked and reaped the same way.
    const long floorKb = [&] {
      ChildGuard child(spawn({"/bin/true"}, f.root, {}, "/dev/null"));
      rusage usage{};
      ::wait4(child.pid(), nullptr, 0, &usage);
      child.release();
      return usage.ru_maxrss;
    }();

    std::vector<Run> timedRuns;
    for (int i = 1; i <= runs; ++i) {
      writeParameters(f, false);
      Run run = launchOnce(f, i, std::chrono::seconds(120));
      if (!run.problem.empty()) throw std::runtime_error("run " + std::to_string(i) + ": " + run.problem);
      timedRuns.push_back(std::move(run));
    }
    inputs.liveries = cachedLiveries(timedRuns.front());
    std::printf("inputs: %zu liveries read from the cache, %zu airports, %zu registrations; %d timed runs\n",
                inputs.liveries, inputs.airports, inputs.registrations, runs);
    const auto collect = [&](const std::function<double(const Run&)>& of) {
      std::vector<double> values;
      for (const Run& r : timedRuns) values.push_back(of(r));
      return spreadOf(values);
    };
    std::printf("\nwhole process, %d runs: median (min, max: the machine's noise)\n", runs);
    bool met = true;
    met &= report("launch to the first frame painted:", collect([](const Run& r) { return r.firstFrameMs; }), "ms",
                  firstFrameGoalMs, 1);
    met &= report("launch to the wait for the simulator:", collect([](const Run& r) { return r.waitMs; }), "ms",
                  waitGoalMs, 1);
    std::fflush(stdout);
    inChild("timing the readers in process", [&] { inProcess(f, runs); });
    met &= report("resident memory at the wait (VmRSS):",
                  collect([](const Run& r) { return static_cast<double>(r.vmRssKb) / 1024.0; }), "MB", memoryGoalMb, 1);
    // The kernel's high-water mark is updated lazily, so the two peaks may differ a little.
    met &= report("peak resident memory until the wait:",
                  collect([](const Run& r) { return static_cast<double>(r.vmHwmKb) / 1024.0; }), "MB", memoryGoalMb, 1);
    met &= report("peak resident memory (wait4):",
                  collect([](const Run& r) { return static_cast<double>(r.peakKb) / 1024.0; }), "MB", memoryGoalMb, 1);
    std::printf("%-38s %.1f MB (this bench's own peak: %.1f MB)\n",
                "  /bin/true launched the same way:", static_cast<double>(floorKb) / 1024.0,
                static_cast<double>(ownPeakKb()) / 1024.0);
    std::vector<const Run*> byWait;
    for (const Run& r : timedRuns) byWait.push_back(&r);
    std::sort(byWait.begin(), byWait.end(), [](const Run* a, const Run* b) { return a->waitMs < b->waitMs; });
    std::printf("\n");
    printPhases(*byWait[byWait.size() / 2]);
    std::printf("\nall goals %s\n", met ? "met" : "NOT met");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "process_startup: %s (see %s)\n", e.what(), (f.run).c_str());
    result = 1;
    keep = true;
  }
  if (host > 0) {
    ::kill(host, SIGTERM);
    ::waitpid(host, nullptr, 0);
  }
  if (!keep) {
    std::error_code ec;
    fs::remove_all(f.root, ec);
  } else {
    std::printf("work folder kept: %s\n", f.root.c_str());
  }
  return result;
}
