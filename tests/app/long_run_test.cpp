// The long run: a busy session of simulated hours through the main loop's step, the link and the
// simulated simulator (see tools/long_run), its containers' sizes taken every simulated 10
// minutes. It lives here, above the engine, because the static parking's renewals hang on the
// main loop's 30-second work and its parked traffic comes from the fake live service. The
// scene is the benchmark's (bench/long_run.cpp) at a fifth of its size, so that the suite's
// ThreadSanitizer build runs it well inside its time; the benchmark runs the full scene for
// hours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "long_run/long_run.h"

namespace {

using hvl::tools::ContainerSizes;
using hvl::tools::LongRun;
using hvl::tools::LongRunOptions;

constexpr double sampleSeconds = 600.0;
constexpr double warmUpSeconds = 3600.0;
// Past the first hour by two renewals of the parking and one and a half repeats of the scene.
constexpr double runSeconds = 6000.0;

LongRunOptions smallScene() {
  LongRunOptions o;
#if defined(__SANITIZE_THREAD__)
  // The thread sanitizer runs the step about fifteen times slower: a sixth of the scene keeps
  // the test well within the suite's time limit and still has every kind of traffic.
  o.flights = 16;
  o.parked = 6;
  o.sharedStands = 2;
  o.stands = 18;
#else
  o.flights = 96;
  o.parked = 30;
  o.sharedStands = 6;
  o.stands = 90;
#endif
  return o;
}

// A container's bound and why it holds, from the scene's counts.
struct Bound {
  const char* container;
  std::function<std::size_t(const LongRunOptions&)> most;
};

// F flights (each one hex id, callsign and registration, all the time), P parked aircraft of
// the service, S stands. At most F + S objects can be in the simulator at once (one live
// aircraft per flight, one static one per stand).
std::size_t flights(const LongRunOptions& o) { return static_cast<std::size_t>(o.flights); }
std::size_t stands(const LongRunOptions& o) { return static_cast<std::size_t>(o.stands); }
std::size_t aircraft(const LongRunOptions& o) { return flights(o) + static_cast<std::size_t>(o.parked); }
std::size_t objects(const LongRunOptions& o) { return flights(o) + stands(o); }

const std::vector<Bound>& bounds() {
  static const std::vector<Bound> list = {
      // The engine: one record per flight or stand; each queue holds an aircraft at most once.
      {"liveActs", flights},
      {"parkedActs", stands},
      {"liveCreateQueue", flights},
      {"staticCreateQueue", stands},
      {"pendingRemovals", objects},
      {"pendingCreateHexIds", objects},
      {"parkedCheckHexIds", stands},
      {"newObjects", objects},
      // Keyed by an aircraft of the scene: its hex id, its callsign.
      {"liveryByHexId", aircraft},
      {"blockedCallsigns", aircraft},
      // Every type of the scene has its livery: no model is ever refused.
      {"refusedModels", [](const LongRunOptions&) -> std::size_t { return 0; }},
      // The link: the ids of the objects there now; the queues are sent at every frame (30 a
      // second, so at most four steps' worth), the position records one per live aircraft.
      {"addedObjectIds", [](const LongRunOptions& o) { return objects(o) + 1; }},
      {"createQueue", objects},
      {"removeQueue", objects},
      {"pendingCreates", objects},
      // Creations of the last minute that no answer named yet.
      {"assignedCreations", objects},
      {"eventQueue", [](const LongRunOptions& o) { return 4 * 8 * objects(o); }},
      {"engineLeversQueue", [](const LongRunOptions& o) { return 4 * flights(o); }},
      {"positionRecords", [](const LongRunOptions& o) { return 4 * flights(o); }},
      {"simNotices", [](const LongRunOptions& o) { return 4 * objects(o); }},
      // The feed: one live reply is one record per flight; no history is asked for here.
      {"feedBuffer", flights},
      {"historyBuffer", [](const LongRunOptions& o) { return 5 * flights(o); }},
      // A track keeps the points still to fly: replies every 2 s come 30 s late, so about 15;
      // a minute of them is far above and far below a track that is never cut.
      {"trackPointsOfOne", [](const LongRunOptions&) -> std::size_t { return 30; }},
      {"trackPoints", [](const LongRunOptions& o) { return 30 * flights(o); }},
      // The plan and its lists: one entry per stand at most.
      {"staticPlan", stands},
      {"liveStandList", stands},
      {"stayerList", stands},
      {"parkedRemovals", stands},
      {"parkingPositions", stands},
      // What was learned and seen at the stands: one entry per aircraft of the scene (and per
      // stand it stood on: the scene gives each flight one stand, each parked aircraft one).
      {"softLearnSlots", aircraft},
      {"realSeen", aircraft},
      {"softSeen", aircraft},
      {"standOptions", aircraft},
  };
  return list;
}

std::string describe(const ContainerSizes& c) {
  std::string text = "at " + std::to_string(static_cast<int>(c.simSeconds)) + " s:";
  for (const auto& [name, size] : c.sizes) text += " " + name + "=" + std::to_string(size);
  return text;
}

TEST(LongRun, NoContainerGrowsAndEveryObjectIsRemovedAtTheEnd) {
  LongRun run(smallScene());
  const LongRunOptions& o = run.options();
  run.start();
  std::vector<ContainerSizes> samples;
  std::size_t mostLive = 0, mostStatic = 0;
  while (run.simSeconds() < runSeconds) {
    run.runSeconds(sampleSeconds);
    samples.push_back(run.sizes());
    mostStatic = std::max(mostStatic, run.livingStaticObjects());
    mostLive = std::max(mostLive, run.livingObjects() - run.livingStaticObjects());
  }

  // Every container the run measures has its bound, and every bound its container.
  for (const Bound& b : bounds()) EXPECT_TRUE(samples.back().sizes.contains(b.container)) << b.container;
  for (const auto& [name, size] : samples.back().sizes)
    EXPECT_TRUE(std::any_of(bounds().begin(), bounds().end(), [&](const Bound& b) { return name == b.container; }))
        << name << " has no bound";

  // After the first hour every container stays within its bound.
  for (const ContainerSizes& s : samples) {
    if (s.simSeconds < warmUpSeconds - 1.0) continue;
    SCOPED_TRACE(describe(s));
    for (const Bound& b : bounds()) {
      const auto size = s.sizes.find(b.container);
      if (size != s.sizes.end()) {
        EXPECT_LE(size->second, b.most(o)) << b.container;
      }
    }
  }

  // The scene was busy: live and static aircraft at once, the flights created again after
  // their removal, the parking renewed every 20 minutes, no creation refused.
  EXPECT_GE(mostLive, flights(o) / 2);
  EXPECT_GE(mostStatic, static_cast<std::size_t>(o.parked - o.sharedStands));
  EXPECT_GE(run.createdObjects(), 2 * flights(o));
  EXPECT_GE(run.loggedWith("Parking adjustments: ").size(), static_cast<std::size_t>(runSeconds / 1200) - 1);
  EXPECT_EQ(run.refusedCreations(), 0u);

  // At the end the session's traffic goes as at the exit: nothing of the program is left.
  run.removeSessionTraffic();
  const std::vector<std::string> left = run.livingObjectsDescribed();
  EXPECT_TRUE(left.empty()) << left.size() << " left, the first " << (left.empty() ? "" : left.front());
  for (const std::string& l : left) ADD_FAILURE() << l;
}

}  // namespace
