// A rescan of a generated installation (about 1,000 aircraft.cfg, 20,000 liveries, 200,000
// file-system entries) against a bare parallel walk and read of the same files with the same
// worker limit.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench_work_folder.h"
#include "liveries/livery_data.h"
#include "liveries/scan_driver.h"
#include "platform/os/clock.h"
#include "refdata/livery_indexes.h"
#include "refdata/reference_database.h"
#include "refdata_fixtures/reference_fixtures.h"
#include "shell/folder_helpers.h"
#include "shell/parameters.h"
#include "shell/text_files.h"
#include "shell/window_state.h"
#include "sim_install_gen/sim_install_gen.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// What the generator left behind: root is the one folder to remove at the end, manifest supplies
// the entry and file counts reported as counters, and folders feeds the bare walk and the
// program's scan alike.
struct Installation {
  fs::path root;
  hvl::siminstall::Manifest manifest;
  std::vector<std::string> folders;  // the livery folders as the program's list holds them
};

// Generates the installation on the first call and returns the same instance afterwards. It also
// changes state of the whole process: environment variables, the current directory, the update
// host, the worker limit and the reference database.
const Installation& installation() {
  static const Installation instance = [] {
    Installation i;
    // The process id keeps two benches running at once out of each other's folder.
    i.root = fs::temp_directory_path() / ("vntr_bench_scan_" + std::to_string(::getpid()));
    fs::create_directories(i.root);
    const hvl::fixtures::ReferenceSet set = hvl::fixtures::buildReferenceSet({});
    hvl::siminstall::InstallOptions options = hvl::siminstall::optionsBelow(i.root, 7);
    // 1,000 files with 20 liveries each make the 20,000 liveries.
    options.aircraftFiles = 1000;
    options.liveriesPerFile = 20;
    options.textureFiles = 8;
    options.brokenFiles = false;
    i.manifest = hvl::siminstall::generateInstallation(options, set);
    for (const auto& folder : i.manifest.folders) i.folders.push_back(folder.local.string());
    const fs::path work = options.workDir;
    fs::create_directories(work / "output" / "info");
    fs::create_directories(work / "input" / "my_regcodes");
    fs::create_directories(i.root / "appdata" / "VNTR_P3D");
    ::setenv("APPDATA", (i.root / "appdata").c_str(), 1);
    ::setenv("VNTR_DRIVES", options.driveRoot.c_str(), 1);
    // Relative paths used from here on, in this function or in the program's code, resolve below
    // work.
    fs::current_path(work);
    hvl::gf_writeTextFile(hvl::fixtures::temp2Xml(set), work / "input" / "temp2.xml", false);
    hvl::lf_readDbaseFile(work / "input" / "temp2.xml");
    hvl::UPDATE_HOST.setLive("http://127.0.0.1:1/");  // the AIG download fails at once
    // hardware_concurrency may return 0 when the count is unknown. A limit of 0 would leave
    // bareWalkAndRead waiting for ever, as running is never below it.
    hvl::workerLimit = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return i;
  }();
  return instance;
}

// What any scan must do at least: list every entry and read every configuration file whole,
// on as many workers as the program may use.
std::size_t bareWalkAndRead(const std::vector<std::string>& folders) {
  // The workers hold a reference to running, so the last loop collects every future before the
  // function returns.
  std::vector<std::future<std::size_t>> pending;
  std::atomic<int> running{0};
  std::size_t bytes = 0;
  // Blocks until the oldest read is done, even when a later one has finished already.
  const auto collectOldest = [&] {
    bytes += pending.front().get();
    pending.erase(pending.begin());
  };
  for (const std::string& folder : folders) {
    std::error_code ec;
    // With the error code, a folder that can't be opened or read further ends its own walk without
    // an exception, and the next folder follows.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name != "aircraft.cfg" && name != "sim.cfg" && name != "Aircraft.cfg") continue;
      while (running.load() >= hvl::workerLimit) std::this_thread::sleep_for(std::chrono::microseconds(10));
      // Counted here and not in the worker: otherwise the walk could start several more reads
      // before the first thread got to count itself.
      ++running;
      // The path is copied into the task because the iterator moves on while the worker reads.
      pending.push_back(std::async(std::launch::async, [path = it->path(), &running] {
        std::ifstream in(path, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        --running;
        return text.size();
      }));
      // Bounds the list of futures: with a limit of 8, the ninth one makes the walk collect the
      // oldest.
      if (pending.size() > static_cast<std::size_t>(hvl::workerLimit)) collectOldest();
    }
  }
  while (!pending.empty()) collectOldest();
  return bytes;
}

// Times the program's scan and measures the bare walk with the benchmark's timer paused. The bare
// walk goes first, so the configuration files have already been read once when the scan starts.
void RescanVsBareWalk(benchmark::State& state) {
  const Installation& i = installation();
  double bare = 0;
  std::size_t liveries = 0;
  for (auto _ : state) {
    state.PauseTiming();
    hvl::liveriesProcessed = false;
    const auto start = Clock::now();
    benchmark::DoNotOptimize(bareWalkAndRead(i.folders));
    bare += std::chrono::duration<double>(Clock::now() - start).count();
    // Each scan gets its own list, copied outside the timed part, so i.folders stays as built.
    std::vector<std::string> folders = i.folders;
    state.ResumeTiming();
    hvl::gf_scanLiveries(true, false, false, folders);
    state.PauseTiming();
    liveries = static_cast<std::size_t>(hvl::mainWindowState.liveryCountShown.load());
    state.ResumeTiming();
  }
  const double iterations = static_cast<double>(state.iterations());
  // Mean per iteration in milliseconds: 0.9 s summed over 3 iterations gives 300.
  state.counters["bare_walk_ms"] = bare / iterations * 1e3;
  state.counters["liveries"] = static_cast<double>(liveries);
  state.counters["entries"] = static_cast<double>(i.manifest.entries);
  state.counters["config_files"] = static_cast<double>(i.manifest.configFiles);
}
BENCHMARK(RescanVsBareWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::runThenRemove(argc, argv, [] { return installation().root; });
}
