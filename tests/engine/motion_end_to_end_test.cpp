// The motion end to end: flights of the scenario the fake live service replays, sent as live
// replies through the feed's parser every 2 s, flown by the engine step, sent over the link and
// received by the simulated simulator with a flat ground at Schiphol's elevation. Each test
// replays one part of the scenario and then compares what the simulator received with the
// scenario's tracks, phase by phase, with the tolerances stated where they are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "engine/engine_state.h"
#include "engine/engine_step.h"
#include "engine/feed_intake.h"
#include "fake_live_service/scenario.h"
#include "feed/feed_handover.h"
#include "feed/reply_json.h"
#include "feed/service_client.h"
#include "refdata/reference_database.h"
#include "shell/geometry.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "simlink/link_fixture.h"

namespace {

namespace tl = hvl::tools;
using namespace std::chrono_literals;

constexpr double fieldFt = -11.0;  // Schiphol: the scenario's field and the simulator's ground
constexpr hvl::LatLon schiphol{52.3086, 4.7639};
constexpr std::int32_t startTick = 100'000;
constexpr std::int32_t replyTicks = 200;  // the service's pause between live replies
constexpr std::int32_t delayTicks = hvl::liveReplyDelaySeconds * 100;
constexpr double metresPerDegree = 111132.95;
constexpr double knotsToMetresPerSecond = 1852.0 / 3600.0;

struct FlightSpec {
  const char* callsign;
  const char* title;
  const char* model;
  double halfSpanMetres;
};

// The scenario's flights used here; their livery titles are installed in the simulator.
constexpr FlightSpec departure{"KLM1001", "Boeing 737-800 KLM Motion", "B738", 17.9};
constexpr FlightSpec arrival{"TRA6262", "Boeing 737-800 Transavia Motion", "B738", 17.9};
constexpr FlightSpec overflight{"RYR4GJ", "Boeing 737 MAX 8 Ryanair Motion", "B38M", 17.9};
constexpr FlightSpec helicopter{"LIFE01", "Eurocopter EC135 Lifeliner Motion", "EC35", 5.1};

const tl::ScenarioAircraft& scenarioFlight(const tl::Scenario& s, const char* callsign) {
  for (const auto& a : s.aircraft)
    if (a.callsign == callsign && a.source.find("mlat") == std::string::npos) return a;
  throw std::runtime_error(std::string("no flight ") + callsign);
}

std::uint32_t hexOf(const tl::ScenarioAircraft& a) {
  return static_cast<std::uint32_t>(std::stoul(a.hex, nullptr, 16));
}

double metresBetween(double lat0, double lon0, double lat1, double lon1) {
  return hvl::gf_distanceNm({lat0, lon0}, {lat1, lon1}) * 1852.0;
}

// What the engine said of an aircraft after one step.
struct EngineView {
  bool present = false;
  hvl::FlightPhase phase = hvl::FlightPhase::initial;
  bool onGround = false;
  std::int32_t flareStage = 0;
  std::int32_t takeOffCountdown = 1;
  double altitude = 0.0;
};

// A position the simulator received, with the step that computed it.
struct Received {
  std::int32_t tick = 0;
  hvl::fakesim::Pose pose;
};

// The nearest point of the scenario track to a position, among the legs flown around a time.
struct TrackFit {
  double lateralMetres = std::numeric_limits<double>::infinity();
  double feedAltitude = 0.0;
  double feedSpeedKnots = 0.0;  // the fastest of the legs looked at
};

TrackFit fitToTrack(const tl::ScenarioAircraft& a, double lat, double lon, double from, double to) {
  TrackFit fit;
  const auto& w = a.waypoints;
  const double east = std::cos(lat * hvl::degreesToRadians) * metresPerDegree;
  for (std::size_t i = 0; i + 1 < w.size(); ++i) {
    if (w[i + 1].t < from || w[i].t > to) continue;
    fit.feedSpeedKnots = std::max({fit.feedSpeedKnots, w[i].gsKt, w[i + 1].gsKt});
    const double ax = (w[i].lon - lon) * east, ay = (w[i].lat - lat) * metresPerDegree;
    const double bx = (w[i + 1].lon - lon) * east, by = (w[i + 1].lat - lat) * metresPerDegree;
    const double dx = bx - ax, dy = by - ay, length = dx * dx + dy * dy;
    const double f = length > 0.0 ? std::clamp(-(ax * dx + ay * dy) / length, 0.0, 1.0) : 0.0;
    const double d = std::hypot(ax + f * dx, ay + f * dy);
    if (d < fit.lateralMetres) {
      fit.lateralMetres = d;
      fit.feedAltitude = w[i].altFt + f * (w[i + 1].altFt - w[i].altFt);
    }
  }
  return fit;
}

// The feed's scenario time that the engine flies at a tick: a reply sent at scenario time s is
// due 30 s later and holds the state of ageSeconds before s.
double feedTimeAt(const tl::ScenarioAircraft& feed, std::int32_t tick, double from) {
  return from + (tick - startTick - delayTicks) / 100.0 - feed.ageSeconds;
}

// One flight as it was replayed: the engine's view per step, what the simulator received.
struct Flown {
  const tl::ScenarioAircraft* feed = nullptr;
  FlightSpec spec{};
  std::uint32_t hexId = 0;
  std::vector<EngineView> steps;  // by tick - startTick
  std::optional<hvl::fakesim::FakeObject> object;
  std::vector<Received> received;
  double staticCg = 0.0;
  std::int32_t category = 0;
  double pushBackSpeed = 0.0;
  std::int32_t rotationTicks = 0;

  const EngineView& at(std::int32_t tick) const {
    static const EngineView none;
    const auto i = static_cast<std::size_t>(tick - startTick);
    return i < steps.size() ? steps[i] : none;
  }
  // The first step (from a tick on) at which the test holds; -1 when none.
  template <class Test>
  std::int32_t firstTick(Test test, std::int32_t from = startTick) const {
    for (std::size_t i = static_cast<std::size_t>(std::max(0, from - startTick)); i < steps.size(); ++i)
      if (test(steps[i])) return startTick + static_cast<std::int32_t>(i);
    return -1;
  }
};

class MotionEndToEnd : public link_testing::LinkFixture {
 protected:
  MotionEndToEnd() : LinkFixture(groundSettings()) {
    hvl::gf_setEngineHooks();
    hvl::LOG.liveValue = true;
    hvl::WEEK.liveValue = false;
    hvl::MAX_LIVE.liveValue = -1;
    hvl::HELICOPTERS.liveValue = true;
    for (const char* type : {"B738", "B38M", "EC35"}) hvl::validModels.insert(type);
    hvl::largeTypes.insert({"B738", "B38M"});
    hvl::rotorcraftTypes.insert("EC35");
    for (const FlightSpec& f : {departure, arrival, overflight, helicopter})
      hvl::halfSpans[f.model] = f.halfSpanMetres / 1852.0;
    hvl::parkAirport.set(hvl::AirportRecord{"EHAM", "AMS", schiphol.lat, schiphol.lon, fieldFt});
    // The departure's stand faces away from its push back; the arrival's faces the way it taxies in.
    const auto& d = scenarioFlight(scenario, departure.callsign).waypoints;
    const auto& a = scenarioFlight(scenario, arrival.callsign).waypoints;
    addStand("F7", d[0], hvl::gf_initialBearing({d[1].lat, d[1].lon}, {d[0].lat, d[0].lon}), 40.0);
    const auto& in = a[a.size() - 3];
    addStand("E20", a.back(), hvl::gf_initialBearing({in.lat, in.lon}, {a.back().lat, a.back().lon}), 30.0);

    hvl::trafficClient.setReferencePosition(schiphol);
    hvl::trafficClient.qnh = 1013;
    hvl::trafficClient.parkElevation = fieldFt;
    hvl::trafficClient.parkElevationSet = true;
    hvl::injectionRadiusNm = 50.0;
    hvl::injectionRadiusMeters = 50 * 1852;
    {
      std::lock_guard lock(hvl::feedBufferMutex);
      hvl::feedBufferOpen = true;
    }
  }
  ~MotionEndToEnd() override {
    hvl::trafficClient.liveTraffic.clear();
    hvl::liveActs.clear();
    hvl::parkedActs.clear();
    hvl::parkingPositions.clear();
    hvl::gf_resetLiveIndex();
  }

  static hvl::fakesim::FakeSimSettings groundSettings() {
    hvl::fakesim::FakeSimSettings s;
    s.groundElevationFeet = fieldFt;
    return s;
  }

  static void addStand(const char* id, const tl::Waypoint& at, double heading, double radiusMetres) {
    hvl::ParkingPosition stand =
        hvl::ParkingPosition::make(id, {}, at.lat, at.lon, heading, radiusMetres, false, false, false);
    stand.index = static_cast<std::int32_t>(hvl::parkingPositions.size()) + 1;
    hvl::parkingPositions.push_back(std::move(stand));
  }

  // Replays the flights from scenario time `from` to `to` (the service's clock; each reply holds
  // the state of `ageSeconds` before) and steps until the engine has flown the last reply.
  std::vector<Flown> replay(const std::vector<FlightSpec>& specs, double from, double to) {
    std::vector<Flown> flights;
    for (const FlightSpec& spec : specs) {
      Flown f;
      f.feed = &scenarioFlight(scenario, spec.callsign);
      f.spec = spec;
      f.hexId = hexOf(*f.feed);
      sim.installTitle(spec.title, spec.model);
      hvl::liveryByHexId[f.hexId] = spec.title;
      flights.push_back(std::move(f));
    }
    connectAndRegister();
    hvl::engineTick = startTick;
    const double epochAtFrom = 1'700'000'000.0 + seconds(clock) - from;
    startSeconds_ = seconds(clock);
    const std::int32_t endTick = startTick + static_cast<std::int32_t>((to - from) * 100) + delayTicks + 200;
    for (std::int32_t tick = startTick; tick < endTick; ++tick) {
      const double now = from + (tick - startTick) / 100.0;
      if ((tick - startTick) % replyTicks == 0 && now <= to) {
        for (const Flown& f : flights) {
          const double at = now - f.feed->ageSeconds;
          const auto state = f.feed->stateAt(at);
          if (!state) continue;
          hvl::trafficClient.jsonValues->jsonSlot = tl::liveArray(*f.feed, *state, epochAtFrom + at);
          hvl::trafficClient.processLine();
        }
        hvl::gf_scheduleTrafficReply(hvl::trafficClient, hvl::liveReplyDelaySeconds);
      }
      hvl::gf_trafficStep();
      clock.advance(10ms);
      dispatch();
      for (Flown& f : flights) {
        EngineView v;
        if (const hvl::LiveAct* act = hvl::gf_findLiveAct(f.hexId)) {
          v.present = true;
          v.phase = act->phase;
          v.onGround = act->onGround;
          v.flareStage = act->flareStage;
          v.takeOffCountdown = act->takeOffCountdown;
          v.altitude = act->simState.altitude;
          f.staticCg = act->staticCg;
          f.category = act->category;
          f.pushBackSpeed = act->pushBackSpeed;
          f.rotationTicks = act->rotationTicks;
        }
        f.steps.push_back(v);
      }
    }
    for (Flown& f : flights) {
      for (const auto& o : sim.objects())
        if (o.createdByClient && o.state.atcId == f.spec.callsign) f.object = o;
      if (!f.object) continue;
      for (const auto& p : f.object->positions) f.received.push_back({tickAt(p.t), p.pose});
    }
    return flights;
  }

  static double seconds(hvl::os::ManualClock& c) {
    return std::chrono::duration<double>(c.steadyNow().time_since_epoch()).count();
  }
  // The step whose positions or events the simulator received at its time t: the frame after
  // the step of tick k comes 10 ms after that step began, or a frame or two later.
  std::int32_t tickAt(double t) const {
    return startTick + static_cast<std::int32_t>(std::lround((t - startSeconds_) * 100.0)) - 1;
  }
  // The events of a name the flight's object received, with their ticks.
  std::vector<std::pair<std::int32_t, std::uint32_t>> events(const Flown& f, const std::string& name) const {
    std::vector<std::pair<std::int32_t, std::uint32_t>> r;
    if (!f.object) return r;
    for (const auto& e : f.object->events)
      if (e.name == name) r.emplace_back(tickAt(e.t), e.data);
    return r;
  }

  const tl::Scenario scenario = tl::Scenario::defaultScenario();
  double startSeconds_ = 0.0;
};

// Lateral and vertical distance from the feed's track, a tolerance of each per part of the flight.
struct Tolerance {
  const char* part;
  double lateralMetres;
  double belowFeet;  // how far the simulator may lie below the feed's altitude there
  double aboveFeet;
};

struct Worst {
  double lateral = 0.0, below = 0.0, above = 0.0;
  std::size_t samples = 0;
};

// Checks every received position of the flight against its track; `part` sorts a sample into
// one of the tolerances by what the engine did at its tick.
template <class Part>
std::map<std::string, Worst> checkTrack(const Flown& f, double from, const std::vector<Tolerance>& tolerances,
                                        Part part) {
  std::map<std::string, Worst> worst;
  for (const Received& r : f.received) {
    const EngineView& v = f.at(r.tick);
    const Tolerance* t = part(v, tolerances);
    if (t == nullptr) continue;
    // The intake re-times a leg by its length and speed within its windows (at most 50 s): the
    // legs flown around that time are the candidates.
    const double u = feedTimeAt(*f.feed, r.tick, from);
    const TrackFit fit = fitToTrack(*f.feed, r.pose.lat, r.pose.lon, u - 60.0, u + 60.0);
    Worst& w = worst[t->part];
    ++w.samples;
    w.lateral = std::max(w.lateral, fit.lateralMetres);
    w.below = std::max(w.below, fit.feedAltitude - r.pose.altitude);
    w.above = std::max(w.above, r.pose.altitude - fit.feedAltitude);
    EXPECT_LE(fit.lateralMetres, t->lateralMetres) << t->part << " at tick " << r.tick;
    EXPECT_LE(fit.feedAltitude - r.pose.altitude, t->belowFeet) << t->part << " at tick " << r.tick;
    EXPECT_LE(r.pose.altitude - fit.feedAltitude, t->aboveFeet) << t->part << " at tick " << r.tick;
  }
  for (const auto& [name, w] : worst)
    std::printf("    %-22s %6zu positions: lateral %.1f m, below %.1f ft, above %.1f ft\n", name.c_str(), w.samples,
                w.lateral, w.below, w.above);
  return worst;
}

}  // namespace

TEST_F(MotionEndToEnd, DepartureFromItsStandPushesBackTaxiesTakesOffAndClimbsAlongItsTrack) {
  constexpr double from = 0.0, to = 620.0;
  const auto flights = replay({departure}, from, to);
  const Flown& f = flights[0];
  ASSERT_TRUE(f.object) << "the departure was never created";
  ASSERT_FALSE(f.received.empty());
  std::printf("  %s: %zu positions, static CG %.1f ft\n", f.spec.callsign, f.received.size(), f.staticCg);
  const std::vector<Tolerance> tolerances = {
      {"stand and push back", 100, 10, 10},
      {"taxi", 100, 10, 10},
      {"take-off", 100, 500, 500},
      {"climb", 100, 500, 500},
  };
  checkTrack(f, from, tolerances, [](const EngineView& v, const std::vector<Tolerance>& t) -> const Tolerance* {
    switch (v.phase) {
      case hvl::FlightPhase::atStand:
      case hvl::FlightPhase::pushBack:
      case hvl::FlightPhase::pushedBack:
        return &t[0];
      case hvl::FlightPhase::taxi:
        return &t[1];
      case hvl::FlightPhase::takeOff:
        return &t[2];
      case hvl::FlightPhase::airborne:
        return &t[3];
      default:
        return nullptr;
    }
  });
}
