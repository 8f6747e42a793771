// The engine step, one 10 ms tick at a time, in a scene around one airport: live aircraft in
// the air, taxiing and on stands, static parked aircraft, a live reply every 10 s, the in-range
// answers once a second. The link only records: nothing runs on its thread; between two steps
// the benchmark takes what the step queued for the simulator, answers creations with creation
// notices and removals with removal notices, and posts the in-range answers. Only the step is
// timed. Each case reports its figures as counters in microseconds.
//
// VNTR_ENGINE_BENCH_STEPS sets the steps of the steady cases (100000 by default) and scales the
// hour run (360000 steps by default) by the same factor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "engine/engine_state.h"
#include "engine/engine_step.h"
#include "engine/feed_intake.h"
#include "engine/removal.h"
#include "engine_reset.h"
#include "engine_scenario.h"
#include "feed/feed_handover.h"
#include "feed/service_client.h"
#include "null_simulator.h"
#include "platform/simapi/ids.h"
#include "platform/simapi/simapi.h"
#include "refdata/reference_database.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/sim_notice_queue.h"
#include "simlink/user_aircraft.h"

namespace {

namespace sa = hvl::simapi;
namespace sc = bench_scenario;
using Clock = std::chrono::steady_clock;

// The requests the step makes directly (in range, user state, static attitude) cost the
// link's side only.
using bench_support::NullSimulator;

int stepsFromEnvironment() {
  const char* text = std::getenv("VNTR_ENGINE_BENCH_STEPS");
  if (text == nullptr) return 100'000;
  const int steps = std::atoi(text);
  return steps > 0 ? steps : 100'000;
}

const int steadySteps = stepsFromEnvironment();
const int hourSteps = static_cast<int>(360'000LL * steadySteps / 100'000);

constexpr int standCount = 600;
constexpr int parkedStandBase = 0;
constexpr int liveStandBase = 256;  // standing live aircraft take the stands after the parked
constexpr int replyTicks = 1000;    // a live reply every 10 s
constexpr std::uint32_t firstObjectId = 100;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

double worst(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

// The scene, the engine's inputs and the recording link.
class Scene {
 public:
  Scene(int live, int parked) : simulator_(simulator) {
    resetAll();
    for (const char* type : {"A320", "B738", "C172"}) hvl::validModels.insert(type);
    hvl::largeTypes.insert({"A320", "B738"});
    hvl::halfSpans["A320"] = 17.9 / 1852.0;
    hvl::halfSpans["B738"] = 17.9 / 1852.0;
    hvl::halfSpans["C172"] = 5.5 / 1852.0;
    hvl::LOG.liveValue = true;
    hvl::WEEK.liveValue = false;
    hvl::MAX_LIVE.liveValue = -1;
    hvl::COLLISION_USER_AIR.liveValue = true;
    hvl::COLLISION_USER_GND.liveValue = true;
    hvl::injectionRadiusMeters = 100'000;
    hvl::parkAirport.set({"EHAM", "AMS", sc::airportLat, sc::airportLon, -11.0});
    for (int i = 0; i < standCount; ++i) {
      hvl::ParkingPosition stand = hvl::ParkingPosition::make("S" + std::to_string(i + 1), {}, sc::standPosition(i).lat,
                                                              sc::standPosition(i).lon, 0.0, 20.0, false, false, false);
      stand.index = i + 1;
      hvl::parkingPositions.push_back(std::move(stand));
    }
    // The user stands at the airport, away from the stands of the scene.
    hvl::UserAircraftState user;
    user.lat = sc::airportLat - 0.02;
    user.lon = sc::airportLon - 0.02;
    hvl::gf_setUserState(user);
    hvl::engineUserState = user;
    hvl::userOnGround = true;
    hvl::userObjectId = 1;
    sa::Handle h = sa::nullHandle;
    sa::open(h, "VNTR_P3D");
    hvl::simConnectHandle = h;
    hvl::simConnectError = false;
    hvl::engineTick = 1000;
    {
      std::lock_guard lock(hvl::feedBufferMutex);
      hvl::feedBufferOpen = true;
    }
    addParked(parked);
    flights_ = generator_.flights(live, liveStandBase);
    for (const sc::Flight& f : flights_) giveLivery(f.hexId);
  }
  ~Scene() {
    resetAll();
    hvl::simConnectHandle = sa::nullHandle;
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  static void giveLivery(std::uint32_t hexId) { hvl::liveryByHexId[hexId] = sc::liveryTitle; }

  // Static parked aircraft, active on their stands from the start.
  void addParked(int count) {
    for (int i = 0; i < count; ++i) {
      hvl::Act act;
      act.hexId = static_cast<std::uint32_t>(i + 1);
      act.objectId = nextObjectId_++;
      act.identity.callsign = "PRK" + std::to_string(i) + "*";
      act.identity.type = i % 2 == 0 ? "A320" : "B738";
      act.state = hvl::ActState::active;
      act.standIndex = parkedStandBase + i + 1;
      act.standPosition = sc::standPosition(parkedStandBase + i);
      act.parkedSince = 1;
      hvl::parkingPositions[static_cast<std::size_t>(parkedStandBase + i)].occupied = true;
      hvl::parkedActs.push_back(act);
    }
  }

  // A live reply of every flight of the scene (and the extra ones) at the current tick.
  void sendLiveReply(const std::vector<sc::Flight>& extra = {}) {
    const double seconds = (hvl::engineTick.load() - 1000) / 100.0;
    hvl::trafficClient.liveTraffic.clear();
    for (const sc::Flight& f : flights_) hvl::trafficClient.liveTraffic.push_back(f.recordAt(seconds));
    for (const sc::Flight& f : extra) hvl::trafficClient.liveTraffic.push_back(f.recordAt(seconds));
    hvl::gf_scheduleTrafficReply(hvl::trafficClient, hvl::liveReplyDelaySeconds);
  }

  // Five history batches of the flights, oldest first: 30 s before now up to 6 s before.
  void sendHistory() {
    const double seconds = (hvl::engineTick.load() - 1000) / 100.0;
    for (int batch = 0; batch < 5; ++batch) {
      hvl::trafficClient.liveTraffic.clear();
      for (const sc::Flight& f : flights_)
        hvl::trafficClient.liveTraffic.push_back(f.recordAt(seconds - 30.0 + 6.0 * batch));
      hvl::gf_scheduleTrafficReply(hvl::trafficClient, 6 * batch);
    }
  }

  // One timed step, then the link's part.
  double step() {
    const auto start = Clock::now();
    hvl::gf_trafficStep();
    const double us = micros(Clock::now() - start);
    answer(hvl::engineTick.load() - 1);
    return us;
  }

  // Runs untimed steps with a live reply every 10 s until every flight is active.
  void warmUp() {
    const int target = static_cast<int>(flights_.size());
    for (int guard = 0; guard < 200'000; ++guard) {
      if (hvl::engineTick.load() % replyTicks == 0) sendLiveReply();
      step();
      if (activeLive() >= target && hvl::engineTick.load() % replyTicks == 1) return;
    }
  }

  // The steady scene: timed steps with replies every 10 s.
  std::vector<double> run(int steps, const std::vector<sc::Flight>& (*churn)(Scene&) = nullptr) {
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(steps));
    for (int i = 0; i < steps; ++i) {
      if (hvl::engineTick.load() % replyTicks == 0) sendLiveReply(churn != nullptr ? churn(*this) : noFlights());
      times.push_back(step());
    }
    return times;
  }

  static int activeLive() {
    return static_cast<int>(std::count_if(hvl::liveActs.begin(), hvl::liveActs.end(),
                                          [](const hvl::LiveAct& a) { return a.state == hvl::ActState::active; }));
  }

  // Every in-range answer of one second for the objects there are, posted for the next step.
  static void postInRange() {
    for (const hvl::LiveAct& act : hvl::liveActs)
      if (act.objectId != 0) hvl::gf_postSimNotice(inRangeNotice(act.objectId, act.onGround));
    for (const hvl::Act& act : hvl::parkedActs)
      if (act.objectId != 0) hvl::gf_postSimNotice(inRangeNotice(act.objectId, true));
  }

  sc::Generator& generator() { return generator_; }
  std::vector<sc::Flight>& flights() { return flights_; }
  // Hex ids the link removes this many ticks after it answered their creation; 0 removes one as
  // soon as its request reaches the link, before the creation notice.
  std::vector<std::pair<std::uint32_t, std::int32_t>>& removeAfterCreation() { return removeAfter_; }

  std::int64_t createdObjects = 0;
  std::int64_t removedObjects = 0;

 private:
  static const std::vector<sc::Flight>& noFlights() {
    static const std::vector<sc::Flight> none;
    return none;
  }

  static hvl::SimNotice inRangeNotice(std::uint32_t objectId, bool onGround) {
    return {objectId, onGround ? 1 : 0, 0, hvl::SimNoticeKind::InRange, -11.0, onGround ? 0.0 : 3000.0};
  }

  static void resetAll() {
    bench_support::resetEngineSubsystems();
    std::lock_guard lock(hvl::simNoticeMutex);
    hvl::simNotices.clear();
  }

  // The link's frame and the simulator's answers, after the step of tick t.
  void answer(std::int32_t t) {
    std::vector<hvl::AiCreateRequest> creations;
    std::vector<std::uint32_t> removals;
    {
      std::lock_guard lock(hvl::simMutex);
      creations.swap(hvl::createQueue);
      removals.swap(hvl::removeQueue);
      hvl::eventQueue.clear();
    }
    hvl::gf_clearPositionBuffers();
    for (const hvl::AiCreateRequest& request : creations) {
      const auto aircraftId = static_cast<std::uint32_t>(request.aircraftId);
      const bool isStatic = aircraftId <= hvl::maxParkedHexId;
      const std::uint32_t id = nextObjectId_++;
      ++createdObjects;
      for (auto& [hex, delay] : removeAfter_)
        if (hex == aircraftId && delay == 0) {
          if (hvl::LiveAct* act = hvl::gf_findLiveAct(hex)) hvl::gf_removeAct(*act);
          hex = 0;
        } else if (hex == aircraftId) {
          removeAt_.push_back({hex, t + delay});
          hex = 0;
        }
      hvl::gf_postSimNotice({id, request.aircraftId, 0,
                             isStatic ? hvl::SimNoticeKind::StaticCreated : hvl::SimNoticeKind::LiveCreated, 0.0,
                             request.position.onGround != 0 ? 0.0 : 3000.0});
    }
    std::erase_if(removeAfter_, [](const auto& e) { return e.first == 0; });
    for (auto& [hex, at] : removeAt_)
      if (at <= t) {
        if (hvl::LiveAct* act = hvl::gf_findLiveAct(hex)) hvl::gf_removeAct(*act);
        hex = 0;
      }
    std::erase_if(removeAt_, [](const auto& e) { return e.first == 0; });
    for (std::uint32_t id : removals) {
      ++removedObjects;
      hvl::gf_postSimNotice({id, 0, 0, hvl::SimNoticeKind::ObjectRemoved, 0.0, 0.0});
    }
    if (t % 100 == 0) postInRange();
  }

  static inline NullSimulator simulator;
  sa::ScopedSimulator simulator_;
  sc::Generator generator_;
  std::vector<sc::Flight> flights_;
  std::vector<std::pair<std::uint32_t, std::int32_t>> removeAfter_;
  std::vector<std::pair<std::uint32_t, std::int32_t>> removeAt_;
  std::uint32_t nextObjectId_ = firstObjectId;
};

void reportTimes(benchmark::State& state, const std::vector<double>& times) {
  state.counters["median_us"] = median(times);
  state.counters["worst_us"] = worst(times);
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  state.counters["p999_us"] = sorted.empty() ? 0.0 : sorted[sorted.size() * 999 / 1000];
  state.counters["steps"] = static_cast<double>(times.size());
}

// Steady steps with live and parked aircraft in their phases.
void SteadyStep(benchmark::State& state) {
  const int live = static_cast<int>(state.range(0));
  const int parked = static_cast<int>(state.range(1));
  for (auto _ : state) {
    Scene scene(live, parked);
    scene.warmUp();
    const std::vector<double> times = scene.run(steadySteps);
    reportTimes(state, times);
    state.counters["live_active"] = Scene::activeLive();
    state.counters["parked"] = static_cast<double>(hvl::parkedActs.size());
    if (live == 512 && parked == 256)
      state.counters["goal_met"] = median(times) < 500.0 && worst(times) < 2000.0 ? 1.0 : 0.0;
  }
}
BENCHMARK(SteadyStep)
    ->ArgsProduct({{0, 150, 300, 512}, {0, 256}})
    ->ArgNames({"live", "parked"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Five history batches of 300 records taken by one step, then the admission of the 300
// aircraft they make; 256 parked aircraft stand.
void HistoryIntakeAndAdmission(benchmark::State& state) {
  for (auto _ : state) {
    Scene scene(300, 256);
    for (int i = 0; i < 20; ++i) scene.step();
    scene.sendHistory();
    state.counters["intake_us"] = scene.step();
    state.counters["live_after_intake"] = static_cast<double>(hvl::liveActs.size());
    // The oldest batch is due at once: the next steps place its aircraft.
    std::vector<double> after;
    for (int i = 0; i < 400; ++i) after.push_back(scene.step());
    state.counters["admission_worst_us"] = worst(after);
    state.counters["admission_median_us"] = median(after);
    state.counters["placed"] =
        static_cast<double>(std::count_if(hvl::liveActs.begin(), hvl::liveActs.end(),
                                          [](const hvl::LiveAct& a) { return a.state != hvl::ActState::toCreate; }));
  }
}
BENCHMARK(HistoryIntakeAndAdmission)->Iterations(1)->Unit(benchmark::kMillisecond);

// A live reply of 384 new aircraft: two records a step until it is taken, then their admission
// as their first points come due.
void LiveReply384(benchmark::State& state) {
  for (auto _ : state) {
    Scene scene(384, 256);
    for (int i = 0; i < 20; ++i) scene.step();
    scene.sendLiveReply();
    std::vector<double> intake;
    for (int i = 0; i < 192; ++i) intake.push_back(scene.step());
    state.counters["intake_worst_us"] = worst(intake);
    state.counters["intake_median_us"] = median(intake);
    state.counters["live_after_intake"] = static_cast<double>(hvl::liveActs.size());
    std::vector<double> admission;
    for (int i = 0; i < 3200; ++i) admission.push_back(scene.step());
    state.counters["admission_worst_us"] = worst(admission);
  }
}
BENCHMARK(LiveReply384)->Iterations(1)->Unit(benchmark::kMillisecond);

// 512 in-range answers (of 512 active live aircraft) drained by one step, many times.
void InRangeDrain512(benchmark::State& state) {
  for (auto _ : state) {
    Scene scene(512, 0);
    scene.warmUp();
    std::vector<double> times;
    for (int i = 0; i < 1000; ++i) {
      // Only steps off the in-range marks, so each drain holds exactly the notices posted here.
      while (hvl::engineTick.load() % 100 == 0 || hvl::engineTick.load() % 100 == 1) scene.step();
      Scene::postInRange();
      times.push_back(scene.step());
    }
    reportTimes(state, times);
  }
}
BENCHMARK(InRangeDrain512)->Iterations(1)->Unit(benchmark::kMillisecond);

// An hour of steps with 512 live and 256 parked aircraft while new aircraft come and go: eight
// new ones in every reply (each in two replies, so that it has a track), each removed inside
// its activation window (half before their creation notice arrives, half 100 ticks after it).
const std::vector<sc::Flight>& churnFlights(Scene& scene) {
  static std::vector<sc::Flight> current;
  static std::vector<sc::Flight> newest;
  current = newest;
  newest.clear();
  for (int i = 0; i < 8; ++i) {
    sc::Flight f = scene.generator().nextFlight(liveStandBase + 200);
    if (f.kind == sc::Kind::atStand) f.kind = sc::Kind::taxi, f.radiusNm = 0.5, f.groundSpeed = 12.0;
    Scene::giveLivery(f.hexId);
    scene.removeAfterCreation().push_back({f.hexId, i % 2 == 0 ? 0 : 100});
    newest.push_back(f);
  }
  current.insert(current.end(), newest.begin(), newest.end());
  return current;
}

void HourWithRemovalsInActivationWindow(benchmark::State& state) {
  for (auto _ : state) {
    Scene scene(512, 256);
    scene.warmUp();
    const std::int64_t createdBefore = scene.createdObjects;
    const std::vector<double> times = scene.run(hourSteps, churnFlights);
    const auto tenth = static_cast<std::ptrdiff_t>(times.size() / 10);
    state.counters["first10_median_us"] = median({times.begin(), times.begin() + tenth});
    state.counters["last10_median_us"] = median({times.end() - tenth, times.end()});
    state.counters["worst_us"] = worst(times);
    state.counters["steps"] = static_cast<double>(times.size());
    state.counters["created"] = static_cast<double>(scene.createdObjects - createdBefore);
    state.counters["live_end"] = static_cast<double>(hvl::liveActs.size());
    state.counters["new_objects_end"] = static_cast<double>(hvl::newObjects.size());
  }
}
BENCHMARK(HourWithRemovalsInActivationWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
