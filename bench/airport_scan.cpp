// The add-on airport scan of a generated scenery set (4,000 .BGL files in nested folders, 300 of
// them with an airport of 40 stands) beside a bare parallel read of the same files with the
// same worker limit, in one run. Goal: the scan within 2x of the bare read; the header probes
// per second are reported.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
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

#include "airports/addon_scan.h"
#include "bench_work_folder.h"
#include "bgl_writer/scenery_set.h"
#include "shell/file_layout.h"
#include "shell/folder_helpers.h"
#include "shell/parameters.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t sceneryFiles = 4000;
constexpr std::size_t airportFiles = 300;

struct Scenery {
  fs::path root;
  fs::path folder;
  std::size_t bglFiles = 0;
};

const Scenery& scenery() {
  static const Scenery instance = [] {
    Scenery s;
    s.root = fs::temp_directory_path() / ("vntr_bench_bgl_" + std::to_string(::getpid()));
    s.folder = s.root / "scenery";
    hvl::bglfix::ScenerySet set;
    set.files = sceneryFiles;
    set.airportFiles = airportFiles;
    set.standsPerAirport = 40;
    set.filesPerFolder = 50;
    set.seed = 7;
    hvl::bglfix::writeScenerySet(s.folder, set);
    for (const auto& entry : fs::recursive_directory_iterator(s.folder))
      if (entry.is_regular_file() && entry.path().extension() == ".bgl") ++s.bglFiles;
    const fs::path work = s.root / "work";
    fs::create_directories(work / "output" / "info");
    fs::current_path(work);
    // No installation: no folder is stock scenery.
    hvl::SIM_INSTALL_PATH.setLive("");
    hvl::workerLimit = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    hvl::workerCount = 0;
    return s;
  }();
  return instance;
}

// What any scan must do at least: list every entry and read every .BGL file whole, on as many
// workers as the program may use, collected oldest first.
std::size_t bareParallelRead(const fs::path& folder) {
  std::vector<std::future<std::size_t>> pending;
  std::atomic<int> running{0};
  std::size_t bytes = 0;
  const auto collectOldest = [&] {
    bytes += pending.front().get();
    pending.erase(pending.begin());
  };
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".bgl") continue;
    while (running.load() >= hvl::workerLimit) std::this_thread::sleep_for(std::chrono::microseconds(10));
    ++running;
    pending.push_back(std::async(std::launch::async, [path = it->path(), &running] {
      std::ifstream in(path, std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      --running;
      return bytes.size();
    }));
    if (pending.size() > static_cast<std::size_t>(hvl::workerLimit)) collectOldest();
  }
  while (!pending.empty()) collectOldest();
  return bytes;
}

void ScanVsBareRead(benchmark::State& state) {
  const Scenery& s = scenery();
  double bare = 0;
  double scan = 0;
  std::size_t generated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto start = Clock::now();
    benchmark::DoNotOptimize(bareParallelRead(s.folder));
    bare += std::chrono::duration<double>(Clock::now() - start).count();
    state.ResumeTiming();
    start = Clock::now();
    benchmark::DoNotOptimize(hvl::gf_scanAddonAirports(false, {s.folder.string()}));
    scan += std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    generated = hvl::gf_listXmlFiles(hvl::myThirdpartyFolder).size() + hvl::gf_listXmlFiles(hvl::myOrbxFolder).size();
    state.ResumeTiming();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["bare_read_ms"] = bare / iterations * 1e3;
  state.counters["scan_ms"] = scan / iterations * 1e3;
  state.counters["scan_over_bare"] = bare > 0 ? scan / bare : 0.0;
  state.counters["goal_within_2x"] = bare > 0 && scan / bare <= 2.0 ? 1.0 : 0.0;
  state.counters["header_probes_per_s"] = scan > 0 ? static_cast<double>(s.bglFiles) * iterations / scan : 0.0;
  state.counters["bgl_files"] = static_cast<double>(s.bglFiles);
  state.counters["airport_files_generated"] = static_cast<double>(generated);
  state.counters["workers"] = static_cast<double>(hvl::workerLimit.load());
}
BENCHMARK(ScanVsBareRead)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::runThenRemove(argc, argv, [] { return scenery().root; });
}
