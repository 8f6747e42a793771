// One frame flush of 500 position updates, 50 client events and one creation, against the
// simulated simulator and against a back end that only says yes. The second shows the link's
// own cost; the difference is the simulated simulator's bookkeeping (call log, position
// history, per-call text). Both report the flush's share of a 16.7 ms frame (60 fps).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "null_simulator.h"
#include "platform/fakesim/fake_simulator.h"
#include "platform/simapi/ids.h"
#include "platform/simapi/simapi.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/requests.h"
#include "simlink/user_aircraft.h"

namespace {

namespace sa = hvl::simapi;
using bench_support::NullSimulator;

constexpr std::uint32_t positionsPerFlush = 500;
constexpr double frameSeconds = 1.0 / 60.0;
// The simulated simulator keeps everything; a fresh one every so many flushes keeps its
// history, its object count and its unread messages small.
constexpr int flushesPerSimulator = 100;

void ignore(const sa::Recv*, std::uint32_t, void*) {}

// A connected link with its registrations made, and the ids of the AI objects to move.
class Session {
 public:
  explicit Session(sa::Simulator& sim, bool spawnObjects) : scope_(sim) {
    sa::Handle h = sa::nullHandle;
    sa::open(h, "VNTR_P3D");
    hvl::simConnectHandle = h;
    hvl::lf_defineSimConnectData();
    hvl::gf_resetSimQueues();
    hvl::simConnectError = false;
    hvl::userObjectId = 1;
    for (std::uint32_t i = 0; i < positionsPerFlush; ++i) {
      if (spawnObjects) {
        sa::InitPosition p;
        p.latitude = 52.3;
        p.longitude = 4.76;
        sa::aiCreateNonATCAircraft(h, "Livery A", "OBJ" + std::to_string(i), p, sa::REQ_AI_CREATE);
      }
      objects_.push_back(100 + i);  // the fake's first AI id and up
    }
    sa::callDispatch(h, ignore);
  }
  ~Session() {
    hvl::gf_resetSimQueues();
    hvl::simConnectHandle = sa::nullHandle;
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // What one frame finds queued: one engine tick's positions, 50 client events, one creation.
  void fill(double lat) {
    std::vector<hvl::AiPositionUpdate>& front = *hvl::positionBuffers.front;
    for (std::uint32_t id : objects_) front.push_back({lat, 4.76, 0.0, 0.0, 1.2, 10.0, 0.0, 15.0, id});
    for (std::size_t i = 0; i < 7; ++i) hvl::gf_queueLights(objects_[i], {1, 1, 0, 1, 0, 1, 1});
    hvl::gf_queueNavLights(objects_[7], 1);
    hvl::gf_queueCreateAi({{}, "KLM1234", "Livery A", 0x484506});
  }

 private:
  sa::ScopedSimulator scope_;
  std::vector<std::uint32_t> objects_;
};

void report(benchmark::State& state) {
  // An inverted rate: (seconds per flush) / frameSeconds x 100, the percentage of one frame.
  // The console shows it with the suffix "s" that it gives every inverted rate.
  state.counters["frame_pct"] = benchmark::Counter(
      frameSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["calls"] = static_cast<double>(positionsPerFlush + 50 + 2);
}

void BM_FlushAgainstFakeSim(benchmark::State& state) {
  std::unique_ptr<hvl::fakesim::FakeSimulator> sim;
  std::unique_ptr<Session> session;
  int used = flushesPerSimulator;
  double lat = 52.0;
  for (auto _ : state) {
    state.PauseTiming();
    if (used == flushesPerSimulator) {
      session.reset();
      sim = std::make_unique<hvl::fakesim::FakeSimulator>();
      sim->installTitle("Livery A", "B738");
      session = std::make_unique<Session>(*sim, true);
      used = 0;
    }
    ++used;
    lat += 1e-6;
    session->fill(lat);
    state.ResumeTiming();
    hvl::lf_flushSimQueues();
  }
  report(state);
  hvl::pendingCreates.clear();
}
BENCHMARK(BM_FlushAgainstFakeSim)->Unit(benchmark::kMicrosecond);

void BM_FlushLinkOnly(benchmark::State& state) {
  NullSimulator sim;
  Session session(sim, false);
  double lat = 52.0;
  for (auto _ : state) {
    state.PauseTiming();
    lat += 1e-6;
    session.fill(lat);
    hvl::pendingCreates.clear();
    state.ResumeTiming();
    hvl::lf_flushSimQueues();
  }
  report(state);
  hvl::pendingCreates.clear();
}
BENCHMARK(BM_FlushLinkOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
