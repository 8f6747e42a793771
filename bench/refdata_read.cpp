// Reading the reference database and the airports database, against a bare parse of the same
// files, and the lookups the other subsystems make per aircraft.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "refdata/airports_database.h"
#include "refdata/reference_database.h"
#include "refdata/reference_lookups.h"
#include "refdata_fixtures/reference_fixtures.h"
#include "shell/geometry.h"
#include "shell/log.h"
#include "shell/text_files.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Paths into one temporary folder plus the generated data set that the files were written from, so
// the benchmarks can take lookup keys and counts from the set without parsing anything.
struct Files {
  fs::path folder;
  fs::path reference;      // what the program reads and removes
  fs::path referenceCopy;  // kept, copied before each read
  fs::path airports;
  hvl::fixtures::ReferenceSet set;
};

// Builds the fixtures on the first call and hands every later caller the same instance. That first
// call comes before the caller's timed loop, so generating and writing the files is not measured.
const Files& files() {
  static const Files instance = [] {
    Files f;
    // The process id in the name gives two runs at the same time separate folders, so one cannot
    // consume or overwrite the other's files.
    f.folder = fs::temp_directory_path() / ("vntr_bench_" + std::to_string(::getpid()));
    fs::create_directories(f.folder);
    f.set = hvl::fixtures::buildReferenceSet({});
    f.reference = f.folder / "temp2.xml";
    f.referenceCopy = f.folder / "temp2.keep.xml";
    // loadOnce makes this folder the working directory before a read that takes no path, so the
    // airports file has to sit in this subfolder under this name.
    fs::create_directories(f.folder / "input");
    f.airports = f.folder / "input" / "airports_p3d.xml";
    // Only the kept copy is written here. The file the program reads does not exist until a
    // benchmark copies it into place.
    hvl::gf_writeTextFile(hvl::fixtures::temp2Xml(f.set), f.referenceCopy, false);
    hvl::gf_writeTextFile(hvl::fixtures::airportsXml(f.set), f.airports, false);
    return f;
  }();
  return instance;
}

double bareParseSeconds(const fs::path& file) {
  const auto start = Clock::now();
  pugi::xml_document document;
  benchmark::DoNotOptimize(document.load_file(file.c_str()));
  // The elapsed time is worked out before the document is destroyed, so freeing the tree is not
  // counted.
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The program's whole read of both files, with a bare parse of the same files timed beside it.
void ProgramReadVsBareParse(benchmark::State& state) {
  const Files& f = files();
  // Starts again at zero each time the library calls this function to settle the iteration count,
  // so it matches the iterations of that call alone.
  double bare = 0;
  for (auto _ : state) {
    state.PauseTiming();
    hvl::lf_clearDbase();
    // The read removes its input, so the file must be put back before each iteration; this stays
    // in the paused part.
    fs::copy_file(f.referenceCopy, f.reference, fs::copy_options::overwrite_existing);
    bare += bareParseSeconds(f.referenceCopy) + bareParseSeconds(f.airports);
    state.ResumeTiming();
    hvl::lf_readDbaseFile(f.reference);
    std::vector<hvl::AirportRecord> list;
    hvl::lf_loadAirportList(f.airports, list);
    benchmark::DoNotOptimize(list.data());
  }
  const double iterations = static_cast<double>(state.iterations());
  // Seconds summed over the run become milliseconds per iteration: 0.5 s over 100 iterations gives
  // 5.
  state.counters["bare_parse_ms"] = bare / iterations * 1e3;
  state.counters["registrations"] = static_cast<double>(hvl::dbaseRecords.size());
  state.counters["airports"] = static_cast<double>(f.set.airports.size());
}
BENCHMARK(ProgramReadVsBareParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ReferenceReadOnly(benchmark::State& state) {
  const Files& f = files();
  for (auto _ : state) {
    state.PauseTiming();
    hvl::lf_clearDbase();
    fs::copy_file(f.referenceCopy, f.reference, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    hvl::lf_readDbaseFile(f.reference);
  }
}
BENCHMARK(ReferenceReadOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void AirportsReadOnly(benchmark::State& state) {
  const Files& f = files();
  for (auto _ : state) {
    std::vector<hvl::AirportRecord> list;
    hvl::lf_loadAirportList(f.airports, list);
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(AirportsReadOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BareParse(benchmark::State& state) {
  const Files& f = files();
  for (auto _ : state) {
    // Both documents are destroyed inside the loop, so this figure includes freeing the trees,
    // unlike the bare_parse_ms counter.
    pugi::xml_document reference;
    benchmark::DoNotOptimize(reference.load_file(f.referenceCopy.c_str()));
    pugi::xml_document airports;
    benchmark::DoNotOptimize(airports.load_file(f.airports.c_str()));
  }
}
BENCHMARK(BareParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The program's own once-per-process reads, which also build the lookup indexes.
void loadOnce() {
  // The result is kept, so a failed airport read makes every later call throw as well, without
  // trying again.
  static const bool loaded = [] {
    const Files& f = files();
    hvl::lf_clearDbase();
    fs::copy_file(f.referenceCopy, f.reference, fs::copy_options::overwrite_existing);
    hvl::lf_readDbaseFile(f.reference);
    // The working directory belongs to the whole process, so it is put back after the read.
    const fs::path previous = fs::current_path();
    fs::current_path(f.folder);
    const bool read = hvl::gf_readAirports();
    fs::current_path(previous);
    return read;
  }();
  if (!loaded) throw std::runtime_error("airports not read");
}

// Registrations as the feed reports them: without the hyphen, so the variants are tried.
void RegistrationLookup(benchmark::State& state) {
  loadOnce();
  std::vector<std::string> registrations;
  for (const auto& row : files().set.registrations) {
    std::string plain = row.registration;
    std::erase(plain, '-');
    registrations.push_back(plain);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hvl::gf_dbaseAirline(registrations[i]));
    // Strides through the list so that successive lookups are not neighbours. The list must not be
    // empty, and a size that is a multiple of 7919 would repeat one entry.
    i = (i + 7919) % registrations.size();
  }
}
BENCHMARK(RegistrationLookup)->Unit(benchmark::kMicrosecond);

void AirportByCode(benchmark::State& state) {
  loadOnce();
  const auto& airports = files().set.airports;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hvl::gf_findAirport(airports[i].icao));
    // With 5000 airports the index runs 0, 977 and so on to 4885, then wraps to 862.
    i = (i + 977) % airports.size();
  }
}
BENCHMARK(AirportByCode)->Unit(benchmark::kMicrosecond);

// Positions a mile or two from real airports, where the user's aircraft stands.
void ClosestAirport(benchmark::State& state) {
  loadOnce();
  // The fixed seed gives the same positions on each run with the same standard library, so results
  // can be compared.
  std::mt19937 random(7);
  std::vector<hvl::LatLon> positions;
  for (const auto& airport : files().set.airports) {
    std::uniform_real_distribution<double> bearing(0, 6.283185307179586);
    positions.push_back(hvl::gf_destinationPoint({airport.lat, airport.lon}, bearing(random), 6000.0));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hvl::gf_closestAirport(positions[i]));
    i = (i + 977) % positions.size();
  }
}
BENCHMARK(ClosestAirport)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
