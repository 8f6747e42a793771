// The motion pass, lf_moveLiveActs, one 10 ms tick at a time for 512 live aircraft in a mix of
// phases: straight air legs, turns, taxi legs with a curve at every corner, push backs from
// stands and flares over the runway. Every round builds the scene afresh (untimed) with tracks
// of 2 s points reaching beyond the round and times its ticks; between two ticks the link's
// part is done untimed: its queues are taken and the flaring aircraft learn their height above
// the ground, as the in-range answers would tell them.
//
// The goal: the median tick under 2 % of the 10 ms tick (200 us). The position records go to
// the link by swapping the two buffers: the counters show that their storage stays the same two
// blocks, that their capacity stays, and how many allocations a tick makes at all.
//
// VNTR_MOTION_BENCH_ROUNDS sets the number of rounds of 1000 ticks (20 by default).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "engine/air_movement.h"
#include "engine/engine_state.h"
#include "engine/motion_support.h"
#include "engine_reset.h"
#include "feed/feed_handover.h"
#include "refdata/reference_database.h"
#include "shell/geometry.h"
#include "shell/parameters.h"
#include "simlink/queues.h"

// Every allocation of the process counts while counting is on: the timed ticks only.
namespace {
std::atomic<bool> countingAllocations{false};
std::atomic<std::int64_t> allocations{0};
}  // namespace

// malloc and free behind operator new and delete, which the compiler cannot pair by name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (countingAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using Clock = std::chrono::steady_clock;

constexpr double airportLat = 52.31;
constexpr double airportLon = 4.76;
constexpr double fieldFt = -11.0;
constexpr int liveCount = 512;
constexpr int roundTicks = 1000;
constexpr std::int32_t pointTicks = 200;  // a feed point every 2 s
constexpr int pointsAhead = roundTicks / pointTicks + 3;
constexpr std::uint32_t firstHex = 0x400000;
constexpr double nmPerDegree = 60.0;

int roundsFromEnvironment() {
  const char* text = std::getenv("VNTR_MOTION_BENCH_ROUNDS");
  const int rounds = text != nullptr ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : 20;
}

enum class Kind { straight, turn, taxi, pushBack, flare };
constexpr Kind kinds[] = {Kind::straight, Kind::turn, Kind::taxi, Kind::pushBack, Kind::flare};

hvl::LatLon offset(hvl::LatLon from, double bearingDegrees, double nm) {
  const double b = bearingDegrees * hvl::degreesToRadians;
  return {from.lat + std::cos(b) * nm / nmPerDegree,
          from.lon + std::sin(b) * nm / nmPerDegree / std::cos(from.lat * hvl::degreesToRadians)};
}

hvl::TrackPoint point(hvl::LatLon at, double altitude, double groundSpeed, double track, std::int32_t due) {
  hvl::TrackPoint p;
  p.lat = at.lat;
  p.lon = at.lon;
  p.altitude = altitude;
  p.airborne = altitude > 0.0;
  p.groundSpeed = groundSpeed;
  p.speed = groundSpeed;
  p.track = track;
  p.dueTick = due;
  return p;
}

// The scene of one round.
class Scene {
 public:
  explicit Scene(std::uint32_t seed) : rng_(seed) {
    resetAll();
    for (const char* type : {"A320", "B738"}) hvl::validModels.insert(type);
    hvl::largeTypes.insert({"A320", "B738"});
    hvl::halfSpans["A320"] = 17.9 / 1852.0;
    hvl::halfSpans["B738"] = 17.9 / 1852.0;
    hvl::LOG.liveValue = false;
    hvl::parkAirport.set({"EHAM", "AMS", airportLat, airportLon, fieldFt});
    hvl::engineTick = 100'000;
    hvl::liveActs.reserve(liveCount);
    for (int i = 0; i < liveCount; ++i) add(kinds[i % 5], i);
  }
  ~Scene() { resetAll(); }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // One timed tick, then the link's part and the in-range heights of the flares.
  double tick() {
    countingAllocations = true;
    const auto start = Clock::now();
    hvl::lf_moveLiveActs();
    const auto end = Clock::now();
    countingAllocations = false;
    hvl::engineTick = hvl::engineTick.load() + 1;
    {
      std::lock_guard lock(hvl::simMutex);
      hvl::eventQueue.clear();
      hvl::engineLeversQueue.clear();
      hvl::createQueue.clear();
      hvl::removeQueue.clear();
    }
    for (hvl::LiveAct& act : hvl::liveActs)
      if (act.onApproach) act.agl = act.simState.altitude - fieldFt;
    return std::chrono::duration<double, std::micro>(end - start).count();
  }

  std::int64_t inPhase(hvl::FlightPhase phase) const {
    return std::count_if(hvl::liveActs.begin(), hvl::liveActs.end(),
                         [&](const hvl::LiveAct& a) { return a.phase == phase; });
  }
  std::int64_t flaring() const {
    return std::count_if(hvl::liveActs.begin(), hvl::liveActs.end(),
                         [](const hvl::LiveAct& a) { return a.flareStage > 0; });
  }
  std::int64_t curving() const {
    return std::count_if(hvl::liveActs.begin(), hvl::liveActs.end(),
                         [](const hvl::LiveAct& a) { return hvl::lf_hasCurve(a); });
  }

 private:
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

  static void resetAll() { bench_support::resetEngineSubsystems(); }

  void add(Kind kind, int i) {
    const std::int32_t now = hvl::engineTick.load();
    hvl::AircraftIdentity identity;
    identity.callsign = "MOV" + std::to_string(i);
    identity.type = i % 2 == 0 ? "A320" : "B738";
    hvl::AircraftProfile profile(identity);
    profile.category = 2;
    profile.hexId = firstHex + static_cast<std::uint32_t>(i);
    profile.baseTurnRate = hvl::gf_turnRateOf(2);
    profile.turnRate = profile.baseTurnRate;
    profile.maxClimbStep = hvl::gf_maxClimbStepOf(2);
    profile.pushBackSpeed = hvl::gf_pushBackSpeedOf(2);
    profile.staticCg = 6.5;
    profile.staticPitch = 0.0;

    std::vector<hvl::TrackPoint> feed;
    const hvl::LatLon start = offset({airportLat, airportLon}, uniform(0, 360), uniform(0.5, 20));
    const double bearing = uniform(0, 360);
    hvl::FlightPhase phase = hvl::FlightPhase::airborne;
    switch (kind) {
      case Kind::straight: {
        const double knots = uniform(250, 460), altitude = std::round(uniform(5000, 37000));
        for (int k = 0; k <= pointsAhead; ++k)
          feed.push_back(
              point(offset(start, bearing, knots * k * 2 / 3600.0), altitude, knots, bearing, now + k * pointTicks));
        break;
      }
      case Kind::turn: {
        // 3 degrees a second, a standard rate turn, left or right.
        const double knots = uniform(180, 280), altitude = std::round(uniform(3000, 12000));
        const double turn = i % 4 < 2 ? 6.0 : -6.0;
        hvl::LatLon at = start;
        for (int k = 0; k <= pointsAhead; ++k) {
          const double heading = bearing + turn * k;
          feed.push_back(point(at, altitude, knots, std::fmod(heading + 720.0, 360.0), now + k * pointTicks));
          at = offset(at, heading + turn / 2, knots * 2 / 3600.0);
        }
        break;
      }
      case Kind::taxi: {
        // Legs of 2 s at 15 kt with a corner of 25 degrees at every point: S-bends of six corners
        // to the left, six to the right (each corner is curved when its leg starts).
        phase = hvl::FlightPhase::taxi;
        const hvl::LatLon near = offset({airportLat, airportLon}, uniform(0, 360), uniform(0.2, 1.0));
        hvl::LatLon at = near;
        double heading = bearing;
        for (int k = 0; k <= pointsAhead; ++k) {
          feed.push_back(point(at, 0.0, 15.0, std::fmod(heading + 720.0, 360.0), now + k * pointTicks));
          heading += (k / 6) % 2 == 0 ? 25.0 : -25.0;
          at = offset(at, heading, 15.0 * 2 / 3600.0);
        }
        break;
      }
      case Kind::pushBack: {
        // At its own stand, its track leading away behind it: the next leg pushes it back.
        phase = hvl::FlightPhase::atStand;
        const hvl::LatLon stand = offset({airportLat, airportLon}, 90.0, 0.02 * (i / 5 + 1));
        hvl::ParkingPosition p = hvl::ParkingPosition::make("S" + std::to_string(i), {}, stand.lat, stand.lon, 0.0,
                                                            40.0, false, false, false);
        p.index = static_cast<std::int32_t>(hvl::parkingPositions.size()) + 1;
        p.occupied = true;
        hvl::parkingPositions.push_back(std::move(p));
        feed.push_back(point(stand, 0.0, 0.0, 0.0, now));
        for (int k = 1; k <= pointsAhead; ++k)
          feed.push_back(point(offset(stand, 180.0, 0.01 * k), 0.0, 4.0, 180.0, now + k * pointTicks));
        break;
      }
      case Kind::flare: {
        // On a 3 degree path at 140 kt, 80 ft above the runway and sinking: the flare begins
        // within the first seconds.
        const double knots = 140.0;
        const double sink = std::tan(3.0 * hvl::degreesToRadians) * knots * 2 / 3600.0 * 6076.11549;
        for (int k = 0; k <= pointsAhead; ++k) {
          const double height = std::max(0.0, 80.0 - sink * k);
          feed.push_back(point(offset(start, bearing, knots * k * 2 / 3600.0), height > 0.0 ? fieldFt + height : 0.0,
                               knots, bearing, now + k * pointTicks));
        }
        break;
      }
    }

    hvl::LiveAct act(feed.front(), std::move(profile), 1'700'000'000.0);
    for (std::size_t k = 1; k < feed.size(); ++k) act.points.push_back(feed[k]);
    act.state = hvl::ActState::active;
    act.objectId = 1000 + static_cast<std::uint32_t>(i);
    act.phase = phase;
    act.previousPhase = phase;
    act.onGround = !feed.front().airborne;
    act.throttleIndex = 0;
    act.flapsIndex = 0;
    act.lookBackTicks = 3000;
    act.lookAheadTicks = 3000;
    act.simState.lat = feed.front().lat;
    act.simState.lon = feed.front().lon;
    act.simState.altitude = act.onGround ? fieldFt + 6.5 : feed.front().altitude;
    act.simState.heading = feed.front().track * hvl::degreesToRadians;
    act.agl = act.simState.altitude - fieldFt;
    if (kind == Kind::pushBack) {
      const hvl::ParkingPosition& stand = hvl::parkingPositions.back();
      act.standIndex = stand.index;
      act.standPosition = stand.position;
      act.standHeading = stand.heading;
      act.departing = true;
      act.simState.heading = 0.0;
    }
    if (kind == Kind::flare) {
      act.onApproach = true;
      act.lightsBelow10000 = true;
    }
    hvl::liveActs.push_back(std::move(act));
  }

  std::mt19937 rng_;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

void MoveLiveActs512(benchmark::State& state) {
  const int rounds = roundsFromEnvironment();
  for (auto _ : state) {
    std::vector<double> times;
    std::vector<double> allocationsPerTick;
    std::size_t blocksPerRound = 0;
    std::size_t smallestCapacity = SIZE_MAX;
    std::int64_t pushBacks = 0, flares = 0, curves = 0, airborne = 0;
    for (int round = 0; round < rounds; ++round) {
      Scene scene(20240611u + static_cast<std::uint32_t>(round));
      std::set<const void*> storage;
      // The first tick starts every leg; the buffers reach their size there.
      scene.tick();
      for (int t = 1; t < roundTicks; ++t) {
        const std::int64_t before = allocations.load();
        times.push_back(scene.tick());
        allocationsPerTick.push_back(static_cast<double>(allocations.load() - before));
        {
          std::lock_guard lock(hvl::simMutex);
          for (const auto& buffer : hvl::positionBuffers.buffers) {
            storage.insert(buffer.data());
            smallestCapacity = std::min(smallestCapacity, buffer.capacity());
          }
        }
        if (t == roundTicks / 2) {
          pushBacks += scene.inPhase(hvl::FlightPhase::pushBack) + scene.inPhase(hvl::FlightPhase::pushedBack);
          flares += scene.flaring();
          curves += scene.curving();
          airborne += scene.inPhase(hvl::FlightPhase::airborne);
        }
      }
      blocksPerRound = std::max(blocksPerRound, storage.size());
      // The records of the last tick went to the link: the front buffer holds one per aircraft.
      std::lock_guard lock(hvl::simMutex);
      state.counters["records_handed_over"] = static_cast<double>(hvl::positionBuffers.front->size());
    }
    const double med = median(times);
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    state.counters["median_us"] = med;
    state.counters["p99_us"] = sorted[sorted.size() * 99 / 100];
    state.counters["worst_us"] = sorted.back();
    state.counters["goal_us"] = 200.0;
    state.counters["goal_met"] = med < 200.0 ? 1.0 : 0.0;
    state.counters["ticks"] = static_cast<double>(times.size());
    state.counters["allocations_median_per_tick"] = median(allocationsPerTick);
    state.counters["allocations_max_per_tick"] =
        *std::max_element(allocationsPerTick.begin(), allocationsPerTick.end());
    // Two blocks in a round: the buffers are swapped, never copied or grown.
    state.counters["buffer_blocks_per_round"] = static_cast<double>(blocksPerRound);
    state.counters["buffer_capacity_min"] = static_cast<double>(smallestCapacity);
    // Mid-round, per round: how many aircraft were in each of the harder phases.
    state.counters["mid_pushing_back"] = static_cast<double>(pushBacks) / rounds;
    state.counters["mid_flaring"] = static_cast<double>(flares) / rounds;
    state.counters["mid_on_a_curve"] = static_cast<double>(curves) / rounds;
    state.counters["mid_airborne"] = static_cast<double>(airborne) / rounds;
  }
}
BENCHMARK(MoveLiveActs512)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
