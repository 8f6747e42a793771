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
#include <stdexcept>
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
#include "platform/format.h"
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

struct FlightSetup {
  const char* callsign;
  const char* title;
  const char* model;
  double halfSpanMetres;
};

// The scenario's flights used here; their livery titles are installed in the simulator.
constexpr FlightSetup departure{"KLM1001", "Boeing 737-800 KLM Motion", "B738", 17.9};
constexpr FlightSetup arrival{"TRA6262", "Boeing 737-800 Transavia Motion", "B738", 17.9};
constexpr FlightSetup overflight{"RYR4GJ", "Boeing 737 MAX 8 Ryanair Motion", "B38M", 17.9};
constexpr FlightSetup helicopter{"LIFE01", "Eurocopter EC135 Lifeliner Motion", "EC35", 5.1};

const tl::ScenarioAircraft& scenarioFlight(const tl::Scenario& s, const char* callsign) {
  for (const auto& a : s.aircraft)
    if (a.callsign == callsign && a.key == a.hex) return a;  // not a second key of the same aircraft
  throw std::runtime_error(std::string("no flight ") + callsign);
}

std::uint32_t hexOf(const tl::ScenarioAircraft& a) {
  return static_cast<std::uint32_t>(std::stoul(a.hex, nullptr, 16));
}

// What the engine said of an aircraft after one step.
struct EngineView {
  bool present = false;
  hvl::FlightPhase phase = hvl::FlightPhase::initial;
  bool onGround = false;
  std::int32_t flareStage = 0;
  std::int32_t takeOffCountdown = 1;
  bool rollingOut = false;
  double altitude = 0.0;
  double heading = 0.0;           // radians
  double touchdownHeading = 0.0;  // radians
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
  double feedSpeedKnots = 0.0;  // the fastest of the legs looked at: reported, or as they move
};

TrackFit fitToTrack(const tl::ScenarioAircraft& a, double lat, double lon, double from, double to) {
  TrackFit fit;
  const auto& w = a.waypoints;
  const double east = std::cos(lat * hvl::degreesToRadians) * metresPerDegree;
  for (std::size_t i = 0; i + 1 < w.size(); ++i) {
    if (w[i + 1].t < from || w[i].t > to) continue;
    const double moved = w[i + 1].t > w[i].t ? hvl::gf_distanceNm({w[i].lat, w[i].lon}, {w[i + 1].lat, w[i + 1].lon}) *
                                                   3600.0 / (w[i + 1].t - w[i].t)
                                             : 0.0;
    fit.feedSpeedKnots = std::max({fit.feedSpeedKnots, w[i].gsKt, w[i + 1].gsKt, moved});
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
  FlightSetup setup{};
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
    for (const FlightSetup& f : {departure, arrival, overflight, helicopter})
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
  std::vector<Flown> replay(const std::vector<FlightSetup>& setups, double from, double to) {
    std::vector<Flown> flights;
    for (const FlightSetup& setup : setups) {
      Flown f;
      f.feed = &scenarioFlight(scenario, setup.callsign);
      f.setup = setup;
      f.hexId = hexOf(*f.feed);
      sim.installTitle(setup.title, setup.model);
      hvl::liveryByHexId[f.hexId] = setup.title;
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
          v.rollingOut = act->rollingOut;
          v.heading = act->simState.heading;
          v.touchdownHeading = act->touchdownHeading;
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
        if (o.createdByClient && o.state.atcId == f.setup.callsign) f.object = o;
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

  // The values of a variable set on the flight's object (levers, handles), with their ticks.
  std::vector<std::pair<std::int32_t, double>> values(const Flown& f, const std::string& name) const {
    std::vector<std::pair<std::int32_t, double>> r;
    if (!f.object) return r;
    for (const auto& v : f.object->valueHistory)
      if (v.name == name) r.emplace_back(tickAt(v.t), v.value);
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
  const Tolerance* tolerance = nullptr;
  double lateral = 0.0, below = -1e9, above = -1e9;
  std::int32_t lateralTick = 0, belowTick = 0, aboveTick = 0;
  std::size_t samples = 0;
};

// Checks every received position of the flight against its track; `part` sorts a sample into
// one of the tolerances by what the engine did at its tick. One expectation per part and
// measure, at its worst position.
template <class Part>
std::map<std::string, Worst> checkTrack(const Flown& f, double from, const std::vector<Tolerance>& tolerances,
                                        Part part) {
  std::map<std::string, Worst> worst;
  for (const Received& r : f.received) {
    const Tolerance* t = part(f.at(r.tick), tolerances);
    if (t == nullptr) continue;
    // The intake re-times a leg by its length and speed within its windows (at most 50 s): the
    // legs flown around that time are the candidates.
    const double u = feedTimeAt(*f.feed, r.tick, from);
    const TrackFit fit = fitToTrack(*f.feed, r.pose.lat, r.pose.lon, u - 60.0, u + 60.0);
    Worst& w = worst[t->part];
    w.tolerance = t;
    ++w.samples;
    const auto keep = [&](double value, double& at, std::int32_t& tick) {
      if (value > at) at = value, tick = r.tick;
    };
    keep(fit.lateralMetres, w.lateral, w.lateralTick);
    keep(fit.feedAltitude - r.pose.altitude, w.below, w.belowTick);
    keep(r.pose.altitude - fit.feedAltitude, w.above, w.aboveTick);
  }
  for (const auto& [name, w] : worst) {
    EXPECT_LE(w.lateral, w.tolerance->lateralMetres) << name << ": off the track at tick " << w.lateralTick;
    EXPECT_LE(w.below, w.tolerance->belowFeet) << name << ": below the feed at tick " << w.belowTick;
    EXPECT_LE(w.above, w.tolerance->aboveFeet) << name << ": above the feed at tick " << w.aboveTick;
    // The figures measured, for a person reading the test's XML report.
    ::testing::Test::RecordProperty(std::string(f.setup.callsign) + " " + name,
                                    hvl::format("{} positions, lateral {:.1f} m, below {:.1f} ft, above {:.1f} ft",
                                                w.samples, w.lateral, w.below, w.above));
  }
  return worst;
}

// Never below the ground: the centre of gravity of an aircraft on the ground stands at its
// static height above it; no received altitude lies below the ground itself.
void expectNeverBelowTheGround(const Flown& f) {
  double lowest = std::numeric_limits<double>::infinity();
  for (const Received& r : f.received) lowest = std::min(lowest, r.pose.altitude - fieldFt);
  EXPECT_GE(lowest, 0.0) << f.setup.callsign << " went below the ground";
}

// No jump between two frames beyond what the speed allows. A leg is flown in the time the feed
// gives it or, re-timed by its length and speed, within the intake's windows: as fast as the
// fastest feed point around it (its reported speed, or the speed its positions move at; the
// push back speed while pushing back) and at most half as fast again when a re-timed point pulls
// it along, plus a metre for the frame boundaries.
void expectNoJumps(const Flown& f, double from) {
  double worstExcess = -1e9, worstRatio = 0.0;
  std::int32_t worstTick = 0;
  for (std::size_t i = 1; i < f.received.size(); ++i) {
    const Received& a = f.received[i - 1];
    const Received& b = f.received[i];
    const double d = hvl::gf_distanceNm({a.pose.lat, a.pose.lon}, {b.pose.lat, b.pose.lon}) * 1852.0;
    const double u = feedTimeAt(*f.feed, b.tick, from);
    const double knots =
        std::max(fitToTrack(*f.feed, b.pose.lat, b.pose.lon, u - 60.0, u + 60.0).feedSpeedKnots, f.pushBackSpeed);
    const double feedMetres = knots * knotsToMetresPerSecond * (b.tick - a.tick) / 100.0;
    if (d - (1.5 * feedMetres + 1.0) > worstExcess) worstExcess = d - (1.5 * feedMetres + 1.0), worstTick = b.tick;
    if (d > 0.5 && feedMetres > 0.0) worstRatio = std::max(worstRatio, d / feedMetres);
  }
  EXPECT_LE(worstExcess, 0.0) << f.setup.callsign << " jumped at tick " << worstTick;
  ::testing::Test::RecordProperty(std::string(f.setup.callsign) + " fastest frame",
                                  hvl::format("{:.2f} times the feed's speed", worstRatio));
}

// The object gets a flaps or throttle event only when the step changes. (Flaps steps 0 and 4
// share their value, but the motion never asks for 4; a recreated aircraft is a new object.)
void expectNoRepeatedSteps(const Flown& f) {
  if (!f.object) return;
  for (const std::string name : {"FLAPS_SET", "THROTTLE_SET"}) {
    std::optional<std::uint32_t> last;
    std::size_t repeats = 0;
    for (const auto& e : f.object->events) {
      if (e.name != name) continue;
      if (last == e.data) ++repeats;
      last = e.data;
    }
    EXPECT_EQ(repeats, 0u) << f.setup.callsign << " got " << name << " again with the same value";
  }
}

}  // namespace

TEST_F(MotionEndToEnd, DepartureFromItsStandPushesBackTaxiesTakesOffAndClimbsAlongItsTrack) {
  constexpr double from = 0.0, to = 620.0;
  const auto flights = replay({departure}, from, to);
  const Flown& f = flights[0];
  ASSERT_TRUE(f.object) << "the departure was never created";
  ASSERT_FALSE(f.received.empty());
  ASSERT_DOUBLE_EQ(f.staticCg, sim.settings().staticCgToGroundFeet);
  const double cg = f.staticCg;
  const double maxClimbStep = hvl::gf_maxClimbStepOf(f.category);
  const std::vector<Tolerance> tolerances = {
      // The push back is the engine's own: 2.5 stand radii straight back, then a turn that ends
      // one half span to the side of the push's line; it waits there for the feed to move on.
      {"stand and push back", f.setup.halfSpanMetres + 5.0, 0.0, cg + 0.1},
      // Taxi legs are chords between feed points, thinned to 20 m apart on straight stretches and
      // at most one 2 s reply more (39 m at 18 kt); a corner becomes a Bezier curve with the corner
      // as its control point, which cuts a right angle between such legs by 2 x 39 m x cos 45 / 4 =
      // 14 m. On the ground the aircraft stands at its static CG height above the field; the
      // scenario's lift-off point lies 11 ft above the field, so at the end of the roll the feed
      // climbs away from the runway while the aircraft still rolls on it (11 - 6.5 ft).
      {"taxi and take-off roll", 15.0, -fieldFt - cg + 0.1, cg + 0.1},
      // The rotation holds the altitude and the climb-out takes 1/10, 1/5 and 1/2 of the climb step
      // for 100 ticks each: it falls behind by up to 2.2 x 100 ticks x the largest climb step.
      {"rotation and climb-out", 15.0, 220.0 * maxClimbStep + 10.0, 10.0},
      // Straight air legs between points at least 450 m apart (the intake's thinning above 120 kt):
      // a chord across the 17 degree corner at 6 nm, 450 m before it and 2 s at 200 kt after it,
      // misses it by 450 x 206 x sin 17 / 650 = 42 m. The altitude changes linearly to each point's
      // and is reached at its due tick; the nearest point of the feed's line lies at most half a
      // second away along the track, 21 ft of a 2500 ft/min climb.
      {"climb", 50.0, 25.0, 25.0},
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
  expectNeverBelowTheGround(f);
  expectNoJumps(f, from);
  expectNoRepeatedSteps(f);

  // It went through every phase of a departure, in order.
  const std::int32_t pushed = f.firstTick([](const EngineView& v) { return v.phase == hvl::FlightPhase::pushBack; });
  const std::int32_t taxied =
      f.firstTick([](const EngineView& v) { return v.phase == hvl::FlightPhase::taxi; }, pushed);
  const std::int32_t rolled =
      f.firstTick([](const EngineView& v) { return v.phase == hvl::FlightPhase::takeOff; }, taxied);
  const std::int32_t flying =
      f.firstTick([](const EngineView& v) { return v.phase == hvl::FlightPhase::airborne; }, rolled);
  EXPECT_GT(pushed, 0);
  EXPECT_GT(taxied, pushed);
  EXPECT_GT(rolled, taxied);
  EXPECT_GT(flying, rolled);

  // The gear goes up 300 ticks after the rotation ended, at the next frame (30 per second).
  const std::int32_t rotated = f.firstTick(
      [](const EngineView& v) { return v.phase == hvl::FlightPhase::takeOff && v.takeOffCountdown <= 0; }, rolled);
  ASSERT_GT(rotated, 0);
  // The tick of the take-off is the rotation's first: it ends rotationTicks - 1 ticks later.
  EXPECT_EQ(rotated - rolled + 1, f.rotationTicks);
  std::optional<std::int32_t> gearUp;
  for (const auto& [tick, data] : events(f, "GEAR_SET"))
    if (data == 0 && tick >= rolled && !gearUp) gearUp = tick;
  ASSERT_TRUE(gearUp) << "no gear up after the rotation";
  EXPECT_GE(*gearUp - rotated, 300);
  EXPECT_LE(*gearUp - rotated, 304);
  // Off the ground only once it rotated: the altitude is held through the rotation.
  double highestBefore = -1e9;
  for (const Received& r : f.received)
    if (r.tick < rotated) highestBefore = std::max(highestBefore, r.pose.altitude - fieldFt);
  EXPECT_LE(highestBefore, cg + 0.1) << "left the ground before the rotation ended";
}

TEST_F(MotionEndToEnd, ArrivalOnAThreeDegreePathFlaresTouchesDownRollsOutAndParksOnItsStand) {
  constexpr double from = 150.0, to = 680.0;
  const auto flights = replay({arrival}, from, to);
  const Flown& f = flights[0];
  ASSERT_TRUE(f.object) << "the arrival was never created";
  ASSERT_FALSE(f.received.empty());
  ASSERT_DOUBLE_EQ(f.staticCg, sim.settings().staticCgToGroundFeet);
  const double cg = f.staticCg;
  const std::vector<Tolerance> tolerances = {
      // A straight final: chords between feed points on one line. Each point's whole-foot altitude
      // is reached at its due tick, linearly between; one 2 s leg of the 3 degree path at 150 kt
      // descends 16 ft, the largest step between the feed's line and the chord flown from where the
      // aircraft is.
      {"final", 15.0, 16.0, 16.0},
      // From cg + 30 ft the flare sinks at its own rates: the first stage at 0.1 ft a tick (600
      // ft/min) against the feed's 460 ft/min, 0.023 ft a tick for its 100 ticks (2.3 ft) below;
      // then slower, floating at most its start height (cg + 30 ft) above the feed's path.
      {"flare", 15.0, 5.0, cg + 30.0},
      // The roll-out runs straight down the runway between feed points.
      {"roll-out", 15.0, 0.1, cg + 0.1},
      // While rolling out, the intake drops the last point when a new one's bearing from it differs
      // from the heading by 90 degrees or more (the reversal rule). The scenario moves the roll-out
      // evenly at 63 kt while its speeds fall from 135 to 30 kt, by which the engine times the legs:
      // the aircraft rolls behind the feed and is still 220 m short of the corner when the feed turns
      // off (by 105 degrees). The corner's points are dropped and the curve runs from there to the
      // first point beyond the turn, 118 m inside the corner; the tolerance takes that cut, no more.
      {"turn-off", 130.0, 0.1, cg + 0.1},
      // Taxi legs as for the departure (15 m); the path into the stand runs from the last feed point
      // to the stand, which the feed ends on.
      {"taxi and stand", 15.0, 0.1, cg + 0.1},
  };
  checkTrack(f, from, tolerances, [](const EngineView& v, const std::vector<Tolerance>& t) -> const Tolerance* {
    if (!v.present) return nullptr;
    if (!v.onGround) return v.flareStage > 0 ? &t[1] : &t[0];
    if (v.rollingOut) {
      const double off = std::abs(
          hvl::gf_angleDiffDegrees(v.heading * hvl::radiansToDegrees, v.touchdownHeading * hvl::radiansToDegrees));
      return off <= 2.0 ? &t[2] : &t[3];
    }
    return &t[4];
  });
  expectNeverBelowTheGround(f);
  expectNoJumps(f, from);
  expectNoRepeatedSteps(f);

  // The flare stages start at their heights above the parked height of the centre of gravity.
  // The first compares the exact height over the park airport's elevation (one tick of the final
  // descends less than 0.2 ft); the others the simulator's height from the in-range answers, which
  // come every 20 ticks during the flare and are at most 21 ticks old, sinking at most 0.1 ft a
  // tick: at most 2.1 ft below the stage's height.
  struct Stage {
    std::int32_t stage;
    double height;  // above the static CG
    double lateFeet;
  };
  std::int32_t stageTicks[5] = {};
  for (const Stage& st : {Stage{1, 30.0, 0.2}, Stage{2, 20.0, 2.1}, Stage{3, 10.0, 2.1}, Stage{4, 3.0, 2.1}}) {
    SCOPED_TRACE(st.stage);
    const std::int32_t tick = f.firstTick([&](const EngineView& v) { return v.flareStage == st.stage && !v.onGround; });
    ASSERT_GT(tick, 0) << "the flare never reached this stage";
    stageTicks[st.stage] = tick;
    const double height = f.at(tick).altitude - fieldFt;
    EXPECT_LE(height, cg + st.height);
    EXPECT_GE(height, cg + st.height - st.lateFeet);
  }
  EXPECT_LT(stageTicks[1], stageTicks[2]);
  EXPECT_LT(stageTicks[2], stageTicks[3]);
  EXPECT_LT(stageTicks[3], stageTicks[4]);
  // The throttle goes to idle as the third stage starts, at the next frame.
  bool idle = false;
  for (const auto& [tick, data] : events(f, "THROTTLE_SET"))
    idle = idle || (data == 0 && tick >= stageTicks[3] && tick <= stageTicks[3] + 4);
  EXPECT_TRUE(idle) << "no idle throttle at the third flare stage";

  // Touch-down: the simulator reports it on the ground (within half a foot of the static CG
  // height) in its next in-range answer, at most 21 ticks later, sinking 0.025 ft a tick.
  const std::int32_t touchdown = f.firstTick([](const EngineView& v) { return v.onGround; }, stageTicks[4]);
  ASSERT_GT(touchdown, 0) << "it never touched down";
  const double touchHeight = f.at(touchdown - 1).altitude - fieldFt;
  EXPECT_LE(touchHeight, cg + 0.5);
  EXPECT_GE(touchHeight, cg + 0.5 - 21 * 0.025 - 0.01);
  // Spoilers out, and the spoiler handle and both throttle levers at 100 percent (no FSLTL
  // livery: no reverse), at the next frame.
  const auto spoilers = events(f, "SPOILERS_SET");
  EXPECT_TRUE(std::any_of(spoilers.begin(), spoilers.end(), [&](const auto& e) {
    return e.second == 16383 && e.first >= touchdown - 1 && e.first <= touchdown + 4;
  })) << "no spoilers at touch-down";
  for (const char* lever :
       {"spoilers handle position", "general eng throttle lever position:1", "general eng throttle lever position:2"}) {
    SCOPED_TRACE(lever);
    const auto set = values(f, lever);
    EXPECT_TRUE(std::any_of(set.begin(), set.end(), [&](const auto& v) {
      return v.second == 100.0 && v.first >= touchdown - 1 && v.first <= touchdown + 4;
    }));
    // Back to 0 percent once the roll-out slowed to 90 kt or turned off.
    EXPECT_TRUE(
        std::any_of(set.begin(), set.end(), [&](const auto& v) { return v.second == 0.0 && v.first > touchdown; }));
  }
  EXPECT_TRUE(std::any_of(spoilers.begin(), spoilers.end(), [&](const auto& e) {
    return e.second == 0 && e.first > touchdown;
  })) << "the spoilers never retracted";

  // Parked on its stand: within 2 m of it, engines off.
  const EngineView& last = f.steps.back();
  EXPECT_EQ(last.phase, hvl::FlightPhase::atStand);
  const hvl::ParkingPosition* stand = hvl::gf_findStandByIndex(2);
  ASSERT_NE(stand, nullptr);
  ASSERT_EQ(stand->id, "E20");
  const Received& parked = f.received.back();
  EXPECT_LE(hvl::gf_distanceNm({parked.pose.lat, parked.pose.lon}, stand->position) * 1852.0, 2.0);
  const auto shutdowns = events(f, "ENGINE_AUTO_SHUTDOWN");
  ASSERT_FALSE(shutdowns.empty()) << "engines still running";
  for (const auto& [tick, data] : events(f, "ENGINE_AUTO_START")) EXPECT_LT(tick, shutdowns.back().first);
  EXPECT_GT(shutdowns.back().first, touchdown);
}

TEST_F(MotionEndToEnd, OverflightAndHelicopterFollowTheirTracks) {
  constexpr double from = 150.0, to = 420.0;
  const auto flights = replay({overflight, helicopter}, from, to);
  for (const Flown& f : flights) {
    SCOPED_TRACE(f.setup.callsign);
    ASSERT_TRUE(f.object);
    ASSERT_GT(f.received.size(), 1000u);
    // Straight legs (the helicopter's one corner turns by a degree): the chords between feed
    // points lie on the feed's line. Level at FL370, and 1000 ft climbing to 1200 ft over 240 s:
    // each point's whole-foot altitude is reached at its due tick, linearly between.
    const std::vector<Tolerance> tolerances = {{"air", 15.0, 10.0, 10.0}};
    const auto worst =
        checkTrack(f, from, tolerances, [](const EngineView& v, const std::vector<Tolerance>& t) -> const Tolerance* {
          return v.present && v.phase == hvl::FlightPhase::airborne ? &t[0] : nullptr;
        });
    EXPECT_EQ(worst.at("air").samples, f.received.size()) << "every position was flown in the air";
    expectNeverBelowTheGround(f);
    expectNoJumps(f, from);
    expectNoRepeatedSteps(f);
  }
  // The helicopter is a helicopter: no gear, no spoilers, no flaps.
  EXPECT_TRUE(events(flights[1], "GEAR_SET").empty());
  EXPECT_TRUE(events(flights[1], "SPOILERS_SET").empty());
  EXPECT_TRUE(events(flights[1], "FLAPS_SET").empty());
}
