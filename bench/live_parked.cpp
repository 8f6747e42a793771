// The once-a-second live/parked test on the ground, gf_liveParkedCollisionPass, at a busy park
// airport: 300 live aircraft, every one active, taxiing and moved since its last test (so each
// is tested), each with a track of 120 points still to run, and 256 active parked aircraft on a
// grid of 16 x 16 stands. The live aircraft taxi on the lanes between the rows of stands, 30 m
// from one row and between two of its stands, near enough to need a close look at a whole row
// but never touching a wing, so that none is removed and the scene stays the same. Between two
// passes every live aircraft moves a little (untimed).
//
// The goal: the median pass under 1 % of the 10 ms tick (100 us).
//
// VNTR_LIVE_PARKED_BENCH_PASSES sets the number of timed passes (2000 by default).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/stand_conflicts.h"
#include "engine_reset.h"
#include "shell/parameters.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int liveCount = 300;
constexpr int parkedCount = 256;
constexpr int trackPoints = 120;
constexpr double metre = 1.0 / 1852.0;              // nm
constexpr double degreePerMetre = 1.0 / 111'120.0;  // of latitude
constexpr double halfSpan = 17.9 * metre;

int passesFromEnvironment() {
  if (const char* text = std::getenv("VNTR_LIVE_PARKED_BENCH_PASSES")) {
    const int passes = std::atoi(text);
    if (passes > 0) return passes;
  }
  return 2000;
}

// Stand rows 80 m apart, stands about 79 m apart in a row.
void buildScene() {
  bench_support::resetEngineSubsystems();
  hvl::COLLISION_LIVE_PARKED_GND.liveValue = true;
  const double lat0 = 50.0;
  const double lon0 = 8.5;
  hvl::parkedActs.reserve(parkedCount);
  for (int i = 0; i < parkedCount; ++i) {
    hvl::Act parked;
    parked.hexId = static_cast<std::uint32_t>(i + 1);
    parked.objectId = static_cast<std::uint32_t>(5000 + i);
    parked.identity.callsign = "PRK" + std::to_string(i) + "*";
    parked.state = hvl::ActState::active;
    parked.standIndex = i + 1;
    parked.standPosition = {lat0 + (i / 16) * 80.0 * degreePerMetre, lon0 + (i % 16) * 0.0011};
    parked.halfSpan = halfSpan;
    hvl::parkedActs.push_back(parked);
  }
  hvl::liveActs.reserve(liveCount);
  for (int i = 0; i < liveCount; ++i) {
    hvl::LiveAct live;
    live.hexId = static_cast<std::uint32_t>(0x400000 + i);
    live.objectId = static_cast<std::uint32_t>(20000 + i);
    live.identity.callsign = "LIV" + std::to_string(i);
    live.identity.registration = "D-A" + std::to_string(i);
    live.state = hvl::ActState::active;
    live.phase = i % 5 == 0 ? hvl::FlightPhase::enteringStand : hvl::FlightPhase::taxi;
    live.onGround = true;
    live.halfSpan = halfSpan;
    live.simState.lat = lat0 + ((i % 15) * 80.0 + 30.0) * degreePerMetre;
    live.simState.lon = lon0 + ((i / 15) % 15 + 0.5) * 0.0011;
    for (int p = 0; p < trackPoints; ++p) {
      hvl::TrackPoint point;
      point.lat = live.simState.lat;
      point.lon = live.simState.lon + p * 0.0001;
      point.groundSpeed = 15.0;
      point.dueTick = p * 200;
      live.points.push_back(point);
    }
    hvl::liveActs.push_back(std::move(live));
  }
}

void LiveParkedPass300x256(benchmark::State& state) {
  const int passes = passesFromEnvironment();
  for (auto _ : state) {
    buildScene();
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(passes));
    std::int64_t tested = 0;
    for (int pass = 0; pass < passes; ++pass) {
      // Every aircraft has moved since its last test, back and forth by 1 cm.
      const double step = pass % 2 == 0 ? 1.5e-7 : -1.5e-7;
      for (hvl::LiveAct& live : hvl::liveActs) live.simState.lon += step;
      const auto start = Clock::now();
      hvl::gf_liveParkedCollisionPass();
      const auto end = Clock::now();
      times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
      for (const hvl::LiveAct& live : hvl::liveActs)
        if (live.lastCollisionCheckPosition.lon == live.simState.lon) ++tested;
    }
    std::sort(times.begin(), times.end());
    const double med = times[times.size() / 2];
    state.counters["median_us"] = med;
    state.counters["p99_us"] = times[times.size() * 99 / 100];
    state.counters["worst_us"] = times.back();
    state.counters["goal_us"] = 100.0;
    state.counters["goal_met"] = med < 100.0 ? 1.0 : 0.0;
    state.counters["passes"] = static_cast<double>(times.size());
    // Every live aircraft tested in every pass, and no parked aircraft removed: the same scene.
    state.counters["live_tested_per_pass"] = static_cast<double>(tested) / passes;
    state.counters["removed"] = static_cast<double>(hvl::pendingRemovals.size());
    state.counters["parked"] = static_cast<double>(hvl::parkedActs.size());
  }
  bench_support::resetEngineSubsystems();
}
BENCHMARK(LiveParkedPass300x256)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
