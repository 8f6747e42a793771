// A start-up without a scan: the livery cache read, the indexes built and the user's
// registration codes applied, against a bare parse of the same files.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <pugixml.hpp>

#include "bench_work_folder.h"
#include "liveries/livery_cache.h"
#include "liveries/livery_data.h"
#include "liveries/livery_processing.h"
#include "refdata/livery_indexes.h"
#include "refdata/reference_database.h"
#include "shell/file_layout.h"
#include "shell/parameters.h"
#include "shell/text_files.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int airlineCount = 200;
constexpr int typeCount = 25;
constexpr int liveriesPerPair = 10;  // 50,000 liveries
// Each airline has 25 * 10 = 250 liveries, so the codes cover the airline indexes 0 to 119 and
// leave the other liveries without a line.
constexpr int regcodeCount = 30000;

// Writes the livery cache and the registration codes once, on the first call, and points the whole
// process at their folder. It leaves scannedLiveries empty, so a start-up has to read the liveries
// back from disk.
const fs::path& workFolder() {
  static const fs::path folder = [] {
    const fs::path f = fs::temp_directory_path() / ("vntr_bench_liveries_" + std::to_string(::getpid()));
    fs::create_directories(f / "output");
    fs::create_directories(f / "input" / "my_regcodes");
    fs::create_directories(f / "appdata" / "VNTR_P3D");
    ::setenv("APPDATA", (f / "appdata").c_str(), 1);
    // Must come before the registration code file is opened below, as the program's folder names
    // are used relative to the current directory.
    fs::current_path(f);
    hvl::UPDATE_HOST.setLive("http://127.0.0.1:1/");  // the AIG download fails at once
    // These eight names match types generated below, which run from T000 to T024.
    hvl::largeTypes = {"T000", "T001", "T002", "T003", "T004"};
    hvl::heavyTypes = {"T005", "T006"};
    hvl::rotorcraftTypes = {"T007"};
    hvl::scannedLiveries.clear();
    // Closed, and so flushed, when the lambda returns, before anything reads the file.
    std::ofstream regcodes(hvl::myRegcodesFolder / "bench.txt");
    int n = 0;
    for (int a = 0; a < airlineCount; ++a)
      for (int t = 0; t < typeCount; ++t)
        for (int l = 0; l < liveriesPerPair; ++l, ++n) {
          // The reference holds only until the next emplace_back, which may move the list.
          hvl::LiveryData& livery = hvl::scannedLiveries.emplace_back();
          livery.airl = a == 0 ? "ZZZ" : "A" + std::to_string(100 + a).substr(1);
          // Dropping the first digit of 1000 + t pads the number with zeros: t = 7 gives T007.
          livery.type = "T" + std::to_string(1000 + t).substr(1);
          // The running number makes every title different. The ampersand has to be escaped in an
          // XML file but stands as it is in the registration code file.
          livery.title = "Livery " + std::to_string(n) + " of " + livery.airl + " " + livery.type + " & co";
          if (n % 3 == 0) livery.atcid = "IN" + std::to_string(n);
          livery.cargo = l == 0;
          // Every seventh livery gets two codes: number 14 ends in ";R14,S14", number 15 in
          // ";R15".
          if (n < regcodeCount)
            regcodes << livery.title << ";R" << n << (n % 7 == 0 ? ",S" + std::to_string(n) : "") << "\r\n";
        }
    hvl::lf_sortAndUniqueLiveries(hvl::scannedLiveries);
    hvl::lf_writeLiveriesScanned();
    hvl::scannedLiveries.clear();
    return f;
  }();
  return folder;
}

// Seconds for one XML parse of the cache and one pass over the lines of the code file, on the
// calling thread. workFolder() must have run before, since it writes both files and sets the
// current directory.
double bareSeconds() {
  const auto start = Clock::now();
  pugi::xml_document document;
  benchmark::DoNotOptimize(document.load_file(hvl::liveriesScannedFile.c_str()));
  std::ifstream in(hvl::myRegcodesFolder / "bench.txt");
  std::string line;
  std::size_t lines = 0;
  while (std::getline(in, line)) ++lines;
  benchmark::DoNotOptimize(lines);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void StartUpWithoutScanVsBareParse(benchmark::State& state) {
  // Called for its effects, so that the files are built before the timed loop.
  workFolder();
  double bare = 0;
  for (auto _ : state) {
    state.PauseTiming();
    hvl::liveriesProcessed = false;
    hvl::HELICOPTERS.liveValue = false;  // nothing to save
    hvl::HIGH_PERF_AIRCRAFT.liveValue = false;
    bare += bareSeconds();
    state.ResumeTiming();
    hvl::lf_readLiveriesScanned();
    hvl::lf_processScannedLiveries();
    // Counted in the measured time; it also hands the next iteration an empty list.
    hvl::scannedLiveries.clear();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["bare_parse_ms"] = bare / iterations * 1e3;
  state.counters["regcodes"] = static_cast<double>(hvl::regcodeMap.size());
  state.counters["titles"] = static_cast<double>(hvl::liveryTitleStore.size());
}
// The framework picks the number of iterations to fill two seconds and may call the function more
// than once; the static folder keeps the inputs from being built again.
BENCHMARK(StartUpWithoutScanVsBareParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::runThenRemove(argc, argv, [] { return workFolder(); });
}
