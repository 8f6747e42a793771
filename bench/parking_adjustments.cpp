// One 20-minute renewal of the static parking at a hub, its parked traffic already fetched: 500
// stands with 20 to 100 learned options each, 150 static aircraft parked (100 learned, 50 from
// the service's parked traffic, which reports the 50 again), 150 wanted. Both halves are timed
// (the first up to the request of the parked traffic, the second once it has come); the scene is
// built again, untimed, before every renewal.
//
// The goal: the median renewal under one 10 ms tick.
//
// VNTR_RENEWAL_BENCH_RUNS sets the number of timed renewals (50 by default).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "airports/stand_option.h"
#include "engine/engine_state.h"
#include "engine_reset.h"
#include "feed/service_client.h"
#include "parking/plan/parking_adjustments.h"
#include "parking/plan/reset.h"
#include "parking/plan/static_plan.h"
#include "parking/static_plan_data.h"
#include "refdata/reference_database.h"
#include "shell/parameters.h"
#include "shell/time_slots.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int standCount = 500;
constexpr int learnedParked = 100;
constexpr int trafficParked = 50;
constexpr std::uint32_t weekday = 3;
constexpr std::uint32_t halfHour = 20;
// Degrees of latitude per metre: a degree is 60 nautical miles of 1,852 m, or 111,120 m.
constexpr double degreePerMetre = 1.0 / 111'120.0;
const char* const airlines[] = {"DLH", "KLM", "AFR", "BAW", "UAE", "EZY"};
const char* const types[] = {"A320", "A321", "B738", "A333", "B77W"};

// Text without a leading number reads as 0, so it falls back to 50 just as zero and negative
// values do.
int runsFromEnvironment() {
  if (const char* text = std::getenv("VNTR_RENEWAL_BENCH_RUNS")) {
    const int runs = std::atoi(text);
    if (runs > 0) return runs;
  }
  return 50;
}

// Rows of 25 stands, 90 m apart, with about 93 m between the stands of a row at this latitude.
// Integer division picks the row: i = 26 is row 1, column 1, at 50.00081, 8.5013.
hvl::LatLon standPosition(int i) { return {50.0 + (i / 25) * 90.0 * degreePerMetre, 8.5 + (i % 25) * 0.0013}; }

std::string learnedCallsign(int i) { return "LRN" + std::to_string(i); }

// Fills the program's global state with the same scene each time. The resets come first because
// the stands, parked aircraft and traffic records are appended: without them a second run would
// add another 500 stands.
void buildScene() {
  hvl::gf_resetParkingPlanState(hvl::ResetScope::whole);
  bench_support::resetEngineSubsystems();
  hvl::LOG.liveValue = false;
  hvl::WEEK.liveValue = false;
  hvl::RT_PARKTRAFFIC_ONLY.liveValue = false;
  hvl::INITIAL_LOAD_ONLY.liveValue = false;
  hvl::MAX_FIT.setClamped(47);
  hvl::CUSTOM_PARKING_PERCENTAGE.setClamped(-1);
  hvl::CUSTOM_MAX_PARK.setClamped(-1);
  hvl::parking_percentage.setClamped(30);  // 150 of 500
  hvl::hh_now = hvl::gf_makeDaySlot(weekday, halfHour);
  hvl::parkAirport.set(hvl::AirportRecord{"EDDF", "FRA", 50.0, 8.5, 364.0});
  // Seeded afresh for each scene, so every renewal meets the same options and the times can be
  // compared.
  std::mt19937 random(7);
  hvl::parkingPositions.reserve(standCount);
  for (int i = 0; i < standCount; ++i) {
    hvl::ParkingPosition stand;
    stand.id = "V" + std::to_string(i + 1);
    // Indexes count from 1 while the vector counts from 0; neighbours and standIndex hold indexes.
    stand.index = i + 1;
    stand.position = standPosition(i);
    stand.radius = 30.0 / 1852.0;
    // Gives 20 to 100 options: 20 for i = 0, 57 for i = 1, 94 for i = 2, 50 for i = 3. As 37 and
    // 81 share no factor, any 81 stands in a row take each count once.
    const int options = 20 + (i * 37) % 81;
    for (int k = 0; k < options; ++k) {
      hvl::HalfHourSet hours;
      const int from = static_cast<int>(random() % 44);
      // The bound is drawn anew on each pass. A span still has one to four half hours and ends at
      // 43 + 3 = 46 at the latest, within the day's 48.
      for (int h = from; h < from + 1 + static_cast<int>(random() % 4); ++h) hours.set(h);
      const auto day = static_cast<std::int32_t>(1 + random() % 7);
      // k stays below 100, so i * 100 + k gives each option a number of its own across all stands.
      hvl::StandOption option(airlines[random() % 6], types[random() % 5], "D-A" + std::to_string(i * 100 + k),
                              "OPT" + std::to_string(i * 100 + k), hours, k + 1, day, true, false);
      stand.options.push_back(std::move(option));
    }
    // Links a stand with the one before it in its row, both ways; the first stand of a row has
    // none before it. The value i is the previous stand's index, and back() is still that stand
    // because the new one is appended only below.
    if (i > 0 && i % 25 != 0) {
      stand.neighbours.push_back(i);
      hvl::parkingPositions.back().neighbours.push_back(i + 1);
    }
    hvl::parkingPositions.push_back(std::move(stand));
  }
  // The learned aircraft parked: their own options hold them through now.
  hvl::parkedActs.reserve(learnedParked + trafficParked);
  for (int i = 0; i < learnedParked + trafficParked; ++i) {
    // Every third stand is taken: indexes 1, 4, 7 and so on up to 448, so the 150 aircraft never
    // share a stand.
    const int standIndex = 1 + i * 3;
    hvl::Act act;
    act.hexId = static_cast<std::uint32_t>(i + 1);
    act.objectId = static_cast<std::uint32_t>(9000 + i);
    act.state = hvl::ActState::active;
    act.standIndex = standIndex;
    act.standPosition = standPosition(standIndex - 1);
    act.identity.airline = airlines[i % 6];
    act.identity.type = types[i % 5];
    act.halfSpan = 17.0 / 1852.0;
    // Parked since half hour 16, four before now.
    act.parkedSince = hvl::gf_makeDaySlot(weekday, halfHour - 4);
    if (i < learnedParked) {
      act.identity.earlierCallsign = learnedCallsign(i);
      act.identity.callsign = learnedCallsign(i) + "*";
      act.identity.coupledCallsign = "DEP" + std::to_string(i);
      act.identity.registration = "D-L" + std::to_string(i);
      hvl::HalfHourSet hours;
      // Half hours 16 to 22, with now (20) among them.
      for (int h = halfHour - 4; h <= static_cast<int>(halfHour) + 2; ++h) hours.set(h);
      hvl::StandOption own(act.identity.airline, act.identity.type, act.identity.registration, learnedCallsign(i),
                           act.identity.coupledCallsign, hours, 1, weekday, true, false);
      auto& options = hvl::gf_findStandByIndex(standIndex)->options;
      // Put in front of the random options, and matching the aircraft's airline, type,
      // registration and callsigns.
      options.insert(options.begin(), std::move(own));
    } else {
      act.fromParkedTraffic = true;
      // The same id goes into the service's record below, which describes this aircraft again with
      // its registration and stand, but with the callsign lacking the star.
      act.ptHexId = 0x400000u + static_cast<std::uint32_t>(i);
      act.identity.callsign = "PTF" + std::to_string(i) + "*";
      act.identity.registration = "D-P" + std::to_string(i);
      hvl::ParkedTrafficRecord record;
      record.identity.callsign = "PTF" + std::to_string(i);
      record.identity.registration = act.identity.registration;
      record.identity.airline = act.identity.airline;
      record.identity.type = act.identity.type;
      record.lat = act.standPosition.lat;
      record.lon = act.standPosition.lon;
      record.hexId = act.ptHexId;
      record.halfHour = 1;
      record.standName = "V" + std::to_string(standIndex);
      hvl::trafficClient.parkedTraffic.push_back(std::move(record));
    }
    hvl::parkedActs.push_back(std::move(act));
  }
}

// Does its own runs inside a single benchmark iteration, because the goal is set on the median.
// The framework's own time takes in the scene building too, so the counters carry the result.
void RenewalAtAHub(benchmark::State& state) {
  const int runs = runsFromEnvironment();
  for (auto _ : state) {
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(runs));
    std::size_t planned = 0;
    std::size_t removed = 0;
    for (int run = 0; run < runs; ++run) {
      buildScene();
      // Kept aside so that the second half finds exactly this list, whatever the first half and
      // the cancelling do to it.
      const std::vector<hvl::ParkedTrafficRecord> fetched = hvl::trafficClient.parkedTraffic;
      const auto firstStart = Clock::now();
      hvl::gf_parkingAdjustments(false);
      const auto firstEnd = Clock::now();
      // The request went to a worker; its answer is the one prepared above.
      hvl::gf_cancelStaticParking();
      // Put back between the two timed stretches, so the copying isn't counted.
      hvl::trafficClient.parkedTraffic = fetched;
      const auto secondStart = Clock::now();
      hvl::lf_finishParkingAdjustments(true);
      const auto secondEnd = Clock::now();
      times.push_back(
          std::chrono::duration<double, std::milli>((firstEnd - firstStart) + (secondEnd - secondStart)).count());
      // Overwritten by each run, so the counters show the last one.
      planned = hvl::staticPlan.size();
      removed = hvl::pendingRemovals.size();
    }
    std::sort(times.begin(), times.end());
    // The list is never empty, as runs is at least 1. For an even number this is the upper of the
    // two middle values: with 50 runs, the 26th smallest.
    const double median = times[times.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["worst_ms"] = times.back();
    state.counters["goal_ms"] = 10.0;
    state.counters["goal_met"] = median < 10.0 ? 1.0 : 0.0;
    state.counters["runs"] = static_cast<double>(times.size());
    state.counters["planned"] = static_cast<double>(planned);
    state.counters["removed"] = static_cast<double>(removed);
  }
  // Leaves no stands or aircraft of the last scene in the global state.
  hvl::gf_resetParkingPlanState(hvl::ResetScope::whole);
  bench_support::resetEngineSubsystems();
}
BENCHMARK(RenewalAtAHub)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
