// Livery matching over an installation of 50,000 liveries: a million matches of a realistic
// mix (registration hits, airline and model hits, substitutes, generic liveries, misses) and
// each kind alone, with the heap allocations per match counted by the replaced operator new.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "liveries/livery_matching.h"
#include "liveries/livery_services.h"
#include "refdata/aircraft_profile.h"
#include "refdata/livery_indexes.h"
#include "refdata/reference_database.h"
#include "refdata/reference_lookups.h"
#include "shell/parameters.h"

namespace {

// Counts the calls of the replaced scalar operator new in the whole process. runMatches takes the
// difference of two readings, so the allocations made while the installation is built do not enter
// its figures.
std::atomic<std::uint64_t> heapAllocations{0};

}  // namespace

// Kept out of line: inlined into the containers' code, malloc and free would look mismatched
// to the compiler's new/delete check.
[[gnu::noinline]] void* operator new(std::size_t size) {
  heapAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc may return null for a size of 0, while operator new has to return a usable pointer, so
  // one byte is requested instead.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Both forms of delete are replaced along with new, because memory obtained from malloc has to go
// back through free.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using hvl::AircraftProfile;

constexpr std::size_t installedLiveries = 50000;
constexpr std::size_t airlineCount = 520;
constexpr std::size_t profileCount = 20000;
constexpr std::int64_t matchesPerRun = 1000000;

// The values index World::profiles and the table of shares in world(), and they are the argument
// of MatchKind. A new kind goes before count and needs its share at the same position.
enum class Kind { registration, airlineModel, substitute, generic, database, miss, count };

const std::vector<std::string> largeModels = {"A319", "A320", "A321", "A20N", "A21N", "B737",
                                              "B738", "B739", "B38M", "E190", "E195", "CRJ9"};
const std::vector<std::string> heavyModels = {"A332", "A333", "A359", "B744", "B772", "B77W", "B788", "B789"};
const std::vector<std::string> lightTypes = {"C172", "C152", "PA28", "SR22", "DA40"};
// Types without any livery of their own: a similar type, or any installed light type, stands in.
const std::vector<std::string> uninstalledLight = {"C150", "PA18"};
// Types whose liveries carry airline codes only, no generic code.
const std::vector<std::string> withoutGeneric = {"DA40", "R44", "LJ45"};
const std::vector<std::string> bizjetTypes = {"C560", "C680", "GLF5", "CL60", "LJ45"};
const std::vector<std::string> rotorTypes = {"EC35", "EC45", "AS50", "R44"};
// Heavy types nobody has a livery of: the misses.
const std::vector<std::string> uninstalledHeavy = {"B748", "A388", "B764"};

// What world() hands to the benchmarks: the profiles to match, and the names they were drawn from.
// airlines and airlineModels run in parallel, so index a means the same airline in both.
struct World {
  std::vector<std::string> airlines;
  // For each airline the models it has liveries of.
  std::vector<std::vector<std::string>> airlineModels;
  std::vector<std::string> registeredLiveries;  // registrations of regcodeMap, unhyphenated
  std::vector<AircraftProfile> profiles[static_cast<int>(Kind::count)];
  std::vector<AircraftProfile> mix;
};

std::string code(std::mt19937& random, std::size_t letters) {
  std::string text;
  for (std::size_t i = 0; i < letters; ++i) text += static_cast<char>('A' + random() % 26);
  return text;
}

// The running number n makes each title unique, since the callers raise it with every livery.
// Missing airline and model entries are created on the way.
void addLivery(const std::string& airline, const std::string& model, std::size_t n, bool cargo) {
  hvl::airlineIndex[airline][model].push_back({airline + " " + model + " livery " + std::to_string(n) +
                                                   (cargo ? " Freighter" : " Passenger version with winglets"),
                                               cargo});
}

// The views as the index processing makes them, into the titles of the airline index.
void buildViews() {
  // Has to run after the last addLivery: the views refer to the title strings inside the index and
  // hold only while those strings stay in place.
  for (auto& [airline, models] : hvl::airlineIndex)
    for (auto& [model, liveries] : models)
      for (const hvl::IndexedLivery& livery : liveries) {
        hvl::matchingMaps[livery.cargo ? 1 : 0][airline][model].push_back(livery.title);
        // This map is keyed by model alone and gathers the liveries of all airlines, not just
        // those under the generic code. A model is therefore a key here as soon as any airline has
        // a livery of it.
        hvl::genericMaps[livery.cargo ? 1 : 0][model].push_back(livery.title);
      }
}

AircraftProfile profileOf(const std::string& airline, const std::string& type, const std::string& registration,
                          hvl::AircraftCategory category, bool cargo = false) {
  AircraftProfile profile;
  profile.identity.airline = airline;
  profile.identity.type = type;
  profile.identity.registration = registration;
  profile.identity.callsign = airline + "123";
  profile.category = static_cast<std::int32_t>(category);
  profile.cargo = cargo;
  return profile;
}

// Fills the global reference tables and the profiles at the first call; later calls return the
// same object. The seed is fixed and all draws come from one generator, so an added or removed
// draw changes everything made after it. The result is not const because matching writes the
// livery title into the profiles.
World& world() {
  static World w = [] {
    World w;
    std::mt19937 random(20240611);
    hvl::LOG.liveValue = false;
    hvl::MATCHING_DEPTH.liveValue = 4;
    hvl::largeTypes = {largeModels.begin(), largeModels.end()};
    hvl::heavyTypes = {heavyModels.begin(), heavyModels.end()};
    // These types count as heavy but are in none of the model lists that liveries are made from,
    // which is what makes them misses.
    hvl::heavyTypes.insert(uninstalledHeavy.begin(), uninstalledHeavy.end());
    hvl::buzjetTypes = {bizjetTypes.begin(), bizjetTypes.end()};
    hvl::rotorcraftTypes = {rotorTypes.begin(), rotorTypes.end()};
    hvl::similarTypes = {{"A19N", "A20N", "A21N", "A319", "A320", "A321"},
                         {"B737", "B738", "B739", "B38M"},
                         {"A332", "A333", "A359"},
                         {"B772", "B77W"},
                         {"B788", "B789"},
                         {"C150", "C152", "C172", "PA28"},
                         {"C560", "C680"}};

    // Airlines with a handful of the large and heavy models each, several liveries per model.
    std::vector<std::string> models = largeModels;
    models.insert(models.end(), heavyModels.begin(), heavyModels.end());
    std::size_t n = 0;
    while (w.airlines.size() < airlineCount) {
      const std::string airline = code(random, 3);
      // A code drawn twice would merge two airlines into one index entry, and the generic code is
      // kept for the generic liveries made further down.
      if (airline == hvl::genericAirline || hvl::airlineIndex.contains(airline)) continue;
      w.airlines.push_back(airline);
      std::vector<std::string> own;
      std::shuffle(models.begin(), models.end(), random);
      // The first 4 to 9 of the 20 shuffled models, so an airline never gets the same model twice.
      own.assign(models.begin(), models.begin() + 4 + random() % 6);
      for (const std::string& model : own) {
        const std::size_t liveries = 4 + random() % 20;
        // The limit stops the airlines at 48,800 liveries, which leaves at least 1,200 for the
        // light, business and rotorcraft types below.
        for (std::size_t i = 0; i < liveries && n < installedLiveries - 1200; ++i, ++n)
          addLivery(airline, model, n, random() % 10 == 0);
      }
      w.airlineModels.push_back(std::move(own));
    }
    // Generic liveries of the light, business and rotorcraft types and some airliners.
    std::vector<std::string> generic = lightTypes;
    generic.insert(generic.end(), bizjetTypes.begin(), bizjetTypes.end());
    generic.insert(generic.end(), rotorTypes.begin(), rotorTypes.end());
    generic.insert(generic.end(), {"A320", "B738", "B772"});
    while (n < installedLiveries) {
      const std::string& model = generic[random() % generic.size()];
      // About two thirds of these liveries get the generic code. The rest, and all liveries of the
      // types in withoutGeneric, get a random airline code. This flag hides the vector of the same
      // name from here on; model still refers into the vector.
      const bool generic =
          random() % 3 != 0 && std::find(withoutGeneric.begin(), withoutGeneric.end(), model) == withoutGeneric.end();
      addLivery(generic ? hvl::genericAirline : code(random, 3), model, n++, random() % 8 == 0);
    }
    buildViews();
    // Only models with at least one passenger livery are keys of this map, so C150 and PA18 do not
    // reach lightModels.
    for (const auto& [model, titles] : hvl::genericMaps[0]) {
      const hvl::AircraftCategory category = hvl::gf_aircraftCategory(model);
      if (category == hvl::AircraftCategory::Light) hvl::lightModels.push_back(model);
      if (category == hvl::AircraftCategory::Buzjets) hvl::bizjetModels.push_back(model);
      if (category == hvl::AircraftCategory::Rotorcraft) hvl::rotorcraftModels.push_back(model);
    }
    // The lists were filled in the iteration order of the map; sorting makes them independent of
    // it.
    std::sort(hvl::lightModels.begin(), hvl::lightModels.end());
    std::sort(hvl::bizjetModels.begin(), hvl::bizjetModels.end());
    std::sort(hvl::rotorcraftModels.begin(), hvl::rotorcraftModels.end());
    hvl::gf_buildSimilarModels();

    // 20,000 registrations with their liveries, a tenth of them special; 100,000 records in the
    // registration table.
    std::vector<std::string_view> allTitles;
    for (const auto& [model, titles] : hvl::genericMaps[0])
      allTitles.insert(allTitles.end(), titles.begin(), titles.end());
    for (std::size_t i = 0; i < 20000; ++i) {
      // The table key carries the hyphen and the profile does not: "DABCD" in registeredLiveries
      // belongs to the key "D-ABCD".
      const std::string registration = "D" + code(random, 4);
      const std::string_view title = allTitles[random() % allTitles.size()];
      hvl::regcodeMap.emplace("D-" + registration.substr(1), title);
      w.registeredLiveries.push_back(registration);
      if (i % 10 == 0) hvl::specialLiveries.push_back(title);
    }
    for (std::size_t i = 0; i < 100000; ++i) {
      const std::size_t a = random() % w.airlines.size();
      // The record names an airline together with a model from that airline's own list.
      hvl::dbaseRecords.emplace("G-" + code(random, 4), hvl::DbaseRecord{w.airlines[a], w.airlineModels[a].front(),
                                                                         w.airlines[a], random() % 10 == 0});
    }
    std::vector<std::string> databaseRegistrations;
    for (const auto& [registration, record] : hvl::dbaseRecords) {
      // Drops the hyphen as for the registrations above: "G-ABCD" becomes "GABCD".
      databaseRegistrations.push_back(registration.substr(0, 1) + registration.substr(2));
      if (databaseRegistrations.size() == 5000) break;
    }

    auto& p = w.profiles;
    // Each of the 3,333 passes adds one profile to every kind, except that the substitute kind may
    // get none.
    for (std::size_t i = 0; i < profileCount / 6; ++i) {
      const std::size_t a = random() % w.airlines.size();
      const std::string& airline = w.airlines[a];
      const std::vector<std::string>& own = w.airlineModels[a];
      // Registrations in the livery table begin with D and those in the database with G, so one
      // beginning with F is found in neither.
      const std::string unknownRegistration = "F" + code(random, 4);
      p[static_cast<int>(Kind::registration)].push_back(profileOf(
          airline, own[0], w.registeredLiveries[random() % w.registeredLiveries.size()], hvl::AircraftCategory::Large));
      p[static_cast<int>(Kind::airlineModel)].push_back(profileOf(
          airline, own[random() % own.size()], unknownRegistration, hvl::AircraftCategory::Large, random() % 10 == 0));
      // A model of a similar group that the airline lacks while it has another of the group.
      std::string substitute;
      // The last candidate found wins. If B77W and B772 are listed as similar, an airline with
      // B77W but without B772 yields B772. The string stays empty when no model has a similar one
      // or the airline has them all.
      for (const std::string& model : own) {
        const auto similar = hvl::similarModels.find(model);
        if (similar == hvl::similarModels.end()) continue;
        for (const std::string& other : similar->second)
          if (!hvl::gf_hasAirlineModelLivery(airline, other)) substitute = other;
      }
      if (!substitute.empty())
        p[static_cast<int>(Kind::substitute)].push_back(
            profileOf(airline, substitute, unknownRegistration, hvl::gf_aircraftCategory(substitute)));
      const std::vector<std::string>* genericKinds[] = {&lightTypes, &bizjetTypes, &rotorTypes, &uninstalledLight};
      const std::vector<std::string>& kindTypes = *genericKinds[random() % 4];
      const std::string& genericType = kindTypes[random() % kindTypes.size()];
      // Half of these ask for "PVT" and half for a real airline, with a type from one of the four
      // lists, each list equally likely.
      p[static_cast<int>(Kind::generic)].push_back(profileOf(random() % 2 == 0 ? "PVT" : airline, genericType,
                                                             unknownRegistration,
                                                             hvl::gf_aircraftCategory(genericType)));
      // The airline code is random and says little, so the useful airline and model are those in
      // the database record of the registration.
      p[static_cast<int>(Kind::database)].push_back(
          profileOf(code(random, 3), "A320", databaseRegistrations[random() % databaseRegistrations.size()],
                    hvl::AircraftCategory::Large));
      p[static_cast<int>(Kind::miss)].push_back(profileOf(airline, uninstalledHeavy[random() % uninstalledHeavy.size()],
                                                          unknownRegistration, hvl::AircraftCategory::Heavy));
    }
    // The mix: registrations 25 %, airline and model 35 %, substitutes 10 %, generic 15 %,
    // database airline 5 %, misses 10 %.
    const int shares[] = {25, 35, 10, 15, 5, 10};
    for (std::size_t i = 0; i < profileCount; ++i) {
      // Walks down the shares until the rest fits. A pick of 63 leaves 38 after the first share
      // and 3 after the second, and 3 is below 10, so kind 2, the substitutes, is taken. The
      // shares add up to 100, so even 99 stops at the last kind.
      int pick = static_cast<int>(random() % 100);
      int kind = 0;
      while (pick >= shares[kind]) pick -= shares[kind++];
      // An empty list would mean a division by zero in the draw below. The airline and model list
      // gets a profile in every pass and can always stand in.
      const auto& list = p[kind].empty() ? p[static_cast<int>(Kind::airlineModel)] : p[kind];
      w.mix.push_back(list[random() % list.size()]);
    }
    // The lookup set of the special liveries is built once, at the first match of the process.
    benchmark::DoNotOptimize(hvl::gf_isSpecialLivery(""));
    return w;
  }();
  return w;
}

// Matches the profiles in turn and reports averages per match. The list must not be empty, as its
// first profile is read without a test.
void runMatches(benchmark::State& state, std::vector<AircraftProfile>& profiles) {
  // The step counters are global and would otherwise still hold the matches of the previous
  // benchmark.
  hvl::matchCounts.fill(0);
  std::size_t next = 0;
  std::int64_t matched = 0;
  const std::uint64_t allocationsBefore = heapAllocations.load();
  for (auto _ : state) {
    AircraftProfile& aircraft = profiles[next];
    next = next + 1 == profiles.size() ? 0 : next + 1;
    // The list is run through many times, 50 times for the mix, so the title from the previous
    // round is cleared. Otherwise a miss could be counted as matched.
    aircraft.liveryTitle = {};
    hvl::gf_matchLiveLivery(aircraft);
    benchmark::DoNotOptimize(aircraft.liveryTitle);
    matched += aircraft.liveryTitle.empty() ? 0 : 1;
  }
  const double matches = static_cast<double>(state.iterations());
  // The right side is evaluated before the counter entry is created, so the allocations of this
  // reporting are not included.
  state.counters["allocs_per_match"] = static_cast<double>(heapAllocations.load() - allocationsBefore) / matches;
  state.counters["matched_pct"] = 100.0 * static_cast<double>(matched) / matches;
  for (std::size_t step = 0; step < hvl::matchStepCount; ++step)
    state.counters["step" + std::to_string(step + 1) + "_pct"] = 100.0 * hvl::matchCounts[step] / matches;
}

void MatchMix(benchmark::State& state) {
  // Fetched before the timed loop, so that building the installation is not measured by whichever
  // benchmark comes first.
  World& w = world();
  state.counters["liveries"] = static_cast<double>(installedLiveries);
  runMatches(state, w.mix);
}
BENCHMARK(MatchMix)->Iterations(matchesPerRun)->Unit(benchmark::kNanosecond);

void MatchKind(benchmark::State& state) {
  World& w = world();
  runMatches(state, w.profiles[state.range(0)]);
}
// DenseRange includes its upper end, hence count - 1: six runs, one for each kind, of 200,000
// matches each.
BENCHMARK(MatchKind)
    ->ArgName("kind")
    ->DenseRange(0, static_cast<int>(Kind::count) - 1)
    ->Iterations(matchesPerRun / 5)
    ->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
