// The take-off configuration, the rotation and climb ramp, the flare stages and the touch-down,
// and the fast in-range request around them, as tables of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "airports/park_airport.h"
#include "engine/air_movement.h"
#include "engine/engine_state.h"
#include "engine/engine_test_support.h"
#include "engine/feed_intake.h"
#include "engine/removal.h"
#include "engine/takeoff_landing.h"
#include "engine/track_intake.h"
#include "feed/feed_handover.h"
#include "platform/format.h"
#include "platform/os/clock.h"
#include "platform/simapi/ids.h"
#include "refdata/aircraft_profile.h"
#include "refdata/reference_database.h"
#include "shell/geometry.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/time_slots.h"
#include "simlink/queues.h"
#include "simlink/sim_notice_queue.h"

using namespace hvl;

namespace {

constexpr double deg = degreesToRadians;
// The data expected in the spoiler event at touch-down; the take-off configuration sends 0
// instead.
constexpr std::uint32_t spoilersOut = 16383;

// The defaulted comparison lets whole vectors be compared, so a test checks ids, data and order at
// once and also notices an extra event.
struct Event {
  std::uint32_t id;
  std::uint32_t data;
  bool operator==(const Event&) const = default;
};

// The test framework prints through this operator when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Event& e) { return os << "{" << e.id << ", " << e.data << "}"; }

// The events queued for the object since the last call, in order; the queue is emptied.
std::vector<Event> takeEvents(std::uint32_t objectId) {
  // The queue is shared with the simulator link, so it is read and emptied under one lock.
  std::lock_guard lock(simMutex);
  std::vector<Event> events;
  for (const ClientEventRecord& e : eventQueue)
    if (e.objectId == objectId) events.push_back({e.eventId, e.data});
  // Events of other objects are dropped as well, so a test with several aircraft cannot fetch them
  // one after the other.
  eventQueue.clear();
  return events;
}

std::size_t countOf(const std::vector<Event>& events, std::uint32_t id) {
  return static_cast<std::size_t>(
      std::count_if(events.begin(), events.end(), [id](const Event& e) { return e.id == id; }));
}

struct Levers {
  std::uint32_t objectId;
  double spoilers;
  double lever1;
  double lever2;
  bool operator==(const Levers&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Levers& l) {
  return os << "{" << l.objectId << ", " << l.spoilers << ", " << l.lever1 << ", " << l.lever2 << "}";
}

// Unlike takeEvents this returns the records of every object, which is why the object id is part
// of the comparison.
std::vector<Levers> takeLevers() {
  std::lock_guard lock(simMutex);
  std::vector<Levers> levers;
  for (const EngineLeversRecord& e : engineLeversQueue) levers.push_back({e.objectId, e.spoilers, e.lever1, e.lever2});
  engineLeversQueue.clear();
  return levers;
}

// The seven light events of one set, in the order the link sends them.
std::vector<Event> lightEvents(const LightSet& l) {
  using namespace simapi;
  // The light states are signed while event data is unsigned.
  const auto v = [](std::int32_t s) { return static_cast<std::uint32_t>(s); };
  return {{EV_NAV_LIGHTS_SET, v(l.nav)},    {EV_BEACON_LIGHTS_SET, v(l.beacon)}, {EV_LANDING_LIGHTS_SET, v(l.landing)},
          {EV_TAXI_LIGHTS_SET, v(l.taxi)},  {EV_STROBES_SET, v(l.strobes)},      {EV_LOGO_LIGHTS_SET, v(l.logo)},
          {EV_CABIN_LIGHTS_SET, v(l.cabin)}};
}

// The one event when it is expected, else none.
std::vector<Event> onlyIf(bool expected, Event e) { return expected ? std::vector<Event>{e} : std::vector<Event>{}; }

// The left side is taken by value and extended, so the shared light list can be appended to
// several expectations without changing.
std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An altitude of 0 means on the ground; anything above it marks the point airborne. Due times are
// in ticks of a hundredth of a second.
TrackPoint pointAt(LatLon p, double altitude, double groundSpeed, std::int32_t due) {
  TrackPoint point;
  point.lat = p.lat;
  point.lon = p.lon;
  point.altitude = altitude;
  point.airborne = altitude > 0.0;
  point.groundSpeed = groundSpeed;
  point.speed = groundSpeed;
  point.dueTick = due;
  return point;
}

// The elevation is below zero, so a height above this airport is 11 ft more than the altitude: 300
// ft above it is an altitude of 289 ft.
const AirportRecord schiphol{"EHAM", "AMS", 52.3086, 4.7639, -11.0};

class TakeOffLanding : public testing_support::EngineFixture {
 protected:
  TakeOffLanding() { parkAirport.set(schiphol); }
  ~TakeOffLanding() override { parkAirport.set({}); }

  // An active aircraft of the category with its class's take-off and landing figures (the
  // pitch angles without their random spread).
  static LiveAct aircraft(AircraftCategory category, std::uint32_t hexId = 0x4840D6) {
    LiveAct act = testing_support::makeLive(hexId, "KLM1234", ActState::active, {52.30, 4.76});
    const auto c = static_cast<std::int32_t>(category);
    // The category number indexes all the tables below, and at() throws if a category has no
    // entry.
    act.category = c;
    act.identity.airline = "KLM";
    act.rotationTicks = rotationTicksByCategory.at(c);
    act.climbPitchTicks = climbPitchTicksByCategory.at(c);
    act.flareTicks = flareTicksByCategory.at(c);
    act.touchdownTicks = touchdownTicksByCategory.at(c);
    // The tables hold degrees while the aircraft's state holds radians.
    act.rotationPitch = rotationPitchByCategory.at(c) * deg;
    act.climbPitch = climbPitchByCategory.at(c) * deg;
    act.maxClimbStep = gf_maxClimbStepOf(c);
    // The parked height of 12 ft shifts every flare threshold: a stage meant for 30 ft starts at
    // 42 ft.
    act.staticCg = 12.0;
    act.staticPitch = 0.7 * deg;
    act.points.push_back(pointAt({52.30, 4.76}, 0.0, 150.0, 0));
    return act;
  }

  // An aircraft on approach in the air, 300 ft above the park airport.
  static LiveAct onApproach(AircraftCategory category = AircraftCategory::Large, std::uint32_t hexId = 0x4840D6) {
    LiveAct act = aircraft(category, hexId);
    act.phase = FlightPhase::airborne;
    act.onApproach = true;
    act.onGround = false;
    act.agl = 300.0;
    act.simState.altitude = schiphol.alt + 300.0;
    // Negative pitch is nose up throughout: rotation and climb-out move towards lower values.
    act.simState.pitch = -3.0 * deg;
    act.simState.bank = 2.0 * deg;
    act.simState.heading = 3.0;
    // The factory leaves one point on the ground, so it is turned into a descending airborne one
    // here.
    act.points.front().verticalRate = -700.0;
    act.points.front().airborne = true;
    return act;
  }

  // An aircraft rolling on the runway, its take-off started.
  static LiveAct rolling(AircraftCategory category) {
    LiveAct act = aircraft(category);
    act.phase = FlightPhase::taxi;
    act.onGround = true;
    act.simState.pitch = 0.0;
    act.agl = 0.0;
    // This sets the phase, the countdown and the pitch step. Its events are then discarded, so
    // that a test sees just what the ramp itself sends.
    tookOff(act);
    takeEvents(act.objectId);
    return act;
  }

  // The time stands still, so the time of day in a logged line equals the one the test computes
  // afterwards. The clock is declared before the scope that uses it and is therefore destroyed
  // after it.
  os::ManualClock clock{1'700'000'000};
  os::ScopedClock scopedClock{clock};
};

TEST_F(TakeOffLanding, EveryPointBehindTheFirstMustReachTheRotationSpeedOfItsCategory) {
  struct Row {
    AircraftCategory category;
    std::vector<double> speeds;  // P0 first
    bool reaches;
  };
  // P0 is exempt, which is why its speed of 0 does no harm. One slower point is enough to fail,
  // wherever it stands: 139.9 fails for Large in second or third place, and 149 fails for Heavy,
  // which needs 150.
  const Row rows[] = {
      {AircraftCategory::Large, {0.0, 140.0, 155.0}, true},
      {AircraftCategory::Large, {0.0, 139.9, 155.0}, false},
      {AircraftCategory::Large, {0.0, 155.0, 139.9}, false},
      {AircraftCategory::Large, {0.0}, true},  // one point: nothing to wait for
      {AircraftCategory::Heavy, {0.0, 149.0}, false},
      {AircraftCategory::Heavy, {0.0, 150.0}, true},
      {AircraftCategory::Light, {0.0, 90.0, 95.0}, true},
      {AircraftCategory::Rotorcraft, {0.0, 0.0, 0.0}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(row.category) << " " << row.speeds.size());
    LiveAct act = aircraft(row.category);
    // The factory's own point would otherwise become P0 and the row's first speed would be tested.
    act.points.clear();
    for (double s : row.speeds) act.points.push_back(pointAt({52.3, 4.76}, 0.0, s, 0));
    EXPECT_EQ(reachesRotationSpeed(act), row.reaches);
  }
}

TEST_F(TakeOffLanding, TheTakeOffEventsSetTheConfigurationTheLightsAndTheWindows) {
  using namespace simapi;
  struct Row {
    AircraftCategory category;
    bool towed;
    std::vector<Event> events;
    // The helicopter row expects 4 here instead of 1, because without a flap event the index is
    // not moved to the take-off setting.
    std::int32_t flapsAfter;
  };
  // In the order nav, beacon, landing, taxi, strobes, logo, cabin: everything on but the cabin
  // lights.
  const std::vector<Event> lights = lightEvents({1, 1, 1, 1, 1, 1, 0});
  const Row rows[] = {
      {AircraftCategory::Large, false,
       std::vector<Event>{{EV_THROTTLE_SET, 0}, {EV_SPOILERS_SET, 0}, {EV_FLAPS_SET, gf_flapsValue(1)}} + lights, 1},
      {AircraftCategory::Light, true,
       std::vector<Event>{{EV_THROTTLE_SET, 0}, {EV_SPOILERS_SET, 0}, {EV_FLAPS_SET, gf_flapsValue(1)}} + lights, 1},
      // A helicopter has neither spoilers nor flaps.
      {AircraftCategory::Rotorcraft, false, std::vector<Event>{{EV_THROTTLE_SET, 0}} + lights, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.category));
    LiveAct act = aircraft(row.category);
    act.towed = row.towed;
    // These three are left over from an earlier landing and must be cleared, or the departing
    // aircraft would still count as an arrival.
    act.onApproach = true;
    act.landedHere = true;
    act.cleanConfigSet = true;
    // The log grows from row to row, so a warning counts only if it came after this point.
    const std::size_t linesBefore = log.lines().size();

    takeOffEvents(act);

    EXPECT_EQ(takeEvents(act.objectId), row.events);
    EXPECT_TRUE(act.tookOffSeen);
    EXPECT_FALSE(act.onApproach);
    EXPECT_FALSE(act.landedHere);
    EXPECT_FALSE(act.cleanConfigSet);
    EXPECT_EQ(act.throttleIndex, 0);
    EXPECT_EQ(act.flapsIndex, row.flapsAfter);
    // The windows become 30 s back and 50 s ahead at 100 ticks per second.
    EXPECT_EQ(act.lookBackTicks, 3000);
    EXPECT_EQ(act.lookAheadTicks, 5000);
    const auto lines = log.lines();
    const bool warned = lines.size() > linesBefore && lines.back() == "===> towed aircraft takes-off?";
    EXPECT_EQ(warned, row.towed);
  }
}

TEST_F(TakeOffLanding, TheFeedShowingATaxiingAircraftFastOrAirborneRunsTheTakeOffEvents) {
  struct Row {
    const char* name;
    FlightPhase phase;
    double lastSpeed;
    double newSpeed;
    double newAltitude;
    bool rollingOut;
    bool runs;
  };
  // A new point in the air is enough by itself. On the ground both the last and the new point must
  // reach 43 kt, so a single fast value, 42.9 then 80, starts nothing.
  const Row rows[] = {
      {"airborne", FlightPhase::taxi, 20.0, 150.0, 200.0, false, true},
      {"both fast", FlightPhase::taxi, 43.0, 43.0, 0.0, false, true},
      {"the last one slow", FlightPhase::taxi, 42.9, 80.0, 0.0, false, false},
      {"the new one slow", FlightPhase::taxi, 80.0, 42.9, 0.0, false, false},
      {"down, not yet taxiing", FlightPhase::airborne, 50.0, 50.0, 0.0, false, false},
      // The landing roll is fast on the ground too; only a point in the air makes a new take-off.
      {"rolling out", FlightPhase::taxi, 80.0, 80.0, 0.0, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearEngine();
    LiveAct act = aircraft(AircraftCategory::Large);
    act.phase = row.phase;
    act.onGround = true;
    act.rollingOut = row.rollingOut;
    act.points.clear();
    act.points.push_back(pointAt({52.30, 4.76}, 0.0, row.lastSpeed, 100));
    // East, the direction from the last point to the new one, so that the new point lies ahead of
    // the aircraft.
    act.simState.heading = 90.0 * deg;
    LiveAct& live = gf_appendLiveAct(std::move(act));
    // Anything queued while the aircraft was added must not count as a take-off event.
    takeEvents(live.objectId);

    addFeedPoint(live, pointAt({52.30, 4.77}, row.newAltitude, row.newSpeed, 200));

    EXPECT_EQ(live.tookOffSeen, row.runs);
    // Each light set holds one taxi light event, so counting these counts how often the take-off
    // events ran.
    EXPECT_EQ(countOf(takeEvents(live.objectId), simapi::EV_TAXI_LIGHTS_SET), row.runs ? 1u : 0u);
  }
}

TEST_F(TakeOffLanding, StartingTheTakeOffRotatesFromTheRunwayAndLogsTheDeparture) {
  LiveAct act = aircraft(AircraftCategory::Large);
  act.phase = FlightPhase::taxi;
  act.onGround = true;
  // The runway pitch is not zero, which shows that the step is spread from the current pitch over
  // the rotation ticks and not from level.
  act.simState.pitch = 0.5 * deg;
  act.simState.bank = 1.0 * deg;
  act.bankStep = 0.01;
  act.headingStep = 0.02;
  // A turn is left half finished here; the take-off must drop it, or the aircraft would go on
  // curving off the runway heading.
  act.curve.controlEast = 10.0;
  act.curve.controlNorth = 20.0;
  act.curveT = 0.4;

  tookOff(act);

  EXPECT_EQ(act.phase, FlightPhase::takeOff);
  EXPECT_EQ(act.previousPhase, FlightPhase::taxi);
  // The countdown starts full; the ramp takes one off at each tick and goes on below zero for the
  // climb-out.
  EXPECT_EQ(act.takeOffCountdown, act.rotationTicks);
  EXPECT_DOUBLE_EQ(act.pitchStep, (act.rotationPitch - 0.5 * deg) / act.rotationTicks);
  EXPECT_EQ(act.simState.bank, 0.0);
  EXPECT_EQ(act.bankStep, 0.0);
  EXPECT_EQ(act.headingStep, 0.0);
  // A control point that is not a number marks that there is no curve.
  EXPECT_TRUE(std::isnan(act.curve.controlEast));
  EXPECT_EQ(act.curveT, 0.0);
  // The take-off events ran once, as they had not yet.
  EXPECT_TRUE(act.tookOffSeen);
  EXPECT_EQ(countOf(takeEvents(act.objectId), simapi::EV_TAXI_LIGHTS_SET), 1u);
  EXPECT_EQ(log.lines().back(), "          KLM1234  took-off " + gf_timeOfDay());
}

// A Large aircraft climbing at 1 ft per tick once airborne: 199 ticks of rotation on the runway,
// the rotation ends at 0, then the climb-out with its growing share of the climb.
TEST_F(TakeOffLanding, ALargeAircraftRotatesThenClimbsWithAGrowingShareAndRetractsItsGearAfter300Ticks) {
  LiveAct act = rolling(AircraftCategory::Large);
  // The bands below are written for these two lengths, so a changed table must stop the test here.
  ASSERT_EQ(act.rotationTicks, 200);
  ASSERT_EQ(act.climbPitchTicks, 300);
  // As the air legs of the take-off set them: altitude and bank, the pitch left to the ramp.
  act.altitudeStep = 1.0;
  act.bankStep = 0.001;
  // Negative, as the climb pitch is further nose up than the rotation pitch.
  const double climbRate = (act.climbPitch - act.rotationPitch) / act.climbPitchTicks;

  struct Band {
    std::int32_t from;
    std::int32_t to;
    double share;
  };
  // The first call already brings the countdown from 200 to 199. Before the full climb begins at
  // -300 the aircraft has gained 99 x 0.1 + 100 x 0.2 + 100 x 0.5 = 79.9 ft.
  const Band bands[] = {{199, 1, 0.0},     {0, 0, 0.0},       {-1, -99, 0.1},
                        {-100, -199, 0.2}, {-200, -299, 0.5}, {-300, -320, 1.0}};
  std::optional<std::int32_t> gearUpAt;
  std::optional<std::int32_t> climbPitchAt;
  for (const Band& band : bands) {
    for (std::int32_t n = band.from; n >= band.to; --n) {
      SCOPED_TRACE(n);
      const SimState before = act.simState;
      lf_stepTakeOffRamp(act);
      // The loop and the aircraft must stay in step, or every later comparison would look at the
      // wrong band.
      ASSERT_EQ(act.takeOffCountdown, n);
      EXPECT_EQ(act.phase, FlightPhase::takeOff);
      EXPECT_FALSE(act.onGround);
      EXPECT_NEAR(act.simState.altitude - before.altitude, band.share, 1e-9);
      // During the rotation the wings stay as they are and the pitch moves by exactly the step set
      // at take-off.
      if (n > 0) {
        EXPECT_EQ(act.simState.bank, before.bank);
        EXPECT_NEAR(act.simState.pitch - before.pitch, act.pitchStep, 1e-12);
      } else {
        // The bank already moves at tick 0, where the altitude still gains nothing.
        EXPECT_NEAR(act.simState.bank - before.bank, 0.001, 1e-12);
        // With nose up negative this means the pitch never passes the climb pitch. The next check
        // limits a tick to the climb rate, while the last one may be shorter because it is cut off
        // at the target.
        EXPECT_GE(act.simState.pitch, act.climbPitch);
        EXPECT_GE(act.simState.pitch - before.pitch, climbRate - 1e-12);
        // Given the check above, this is true only on exact arrival, and just the first such tick
        // is kept.
        if (!climbPitchAt && act.simState.pitch <= act.climbPitch) climbPitchAt = n;
      }
      const auto events = takeEvents(act.objectId);
      for (const Event& e : events) {
        if (e.id != simapi::EV_GEAR_SET) continue;
        EXPECT_EQ(e.data, 0u);
        // A second gear event would find the tick already set.
        EXPECT_FALSE(gearUpAt.has_value());
        gearUpAt = n;
      }
    }
    if (band.to == 1) {
      // The end of the rotation: within one step of the rotation pitch, never beyond it.
      EXPECT_GE(act.simState.pitch, act.rotationPitch);
      EXPECT_NEAR(act.simState.pitch, act.rotationPitch, std::abs(act.pitchStep) + 1e-12);
    }
  }
  // An empty optional differs from the number, so a gear event that never came fails here too.
  EXPECT_EQ(gearUpAt, -300);
  // 10.5 degrees at 10.5 / 300 per tick from about -6 degrees.
  ASSERT_TRUE(climbPitchAt.has_value());
  // Tick 0 already counts as a climb step, so 300 steps would end at -299. The rotation made only
  // 199 of its 200 steps, and that small remainder costs about one more; the range leaves room for
  // rounding.
  EXPECT_LE(*climbPitchAt, -290);
  EXPECT_GE(*climbPitchAt, -301);
  // Exact equality holds because the last step sets the target instead of adding to the pitch.
  EXPECT_EQ(act.simState.pitch, act.climbPitch);
  // Reached, but below 800 ft the phase goes on.
  EXPECT_EQ(act.pitchStep, 0.0);
  EXPECT_EQ(act.phase, FlightPhase::takeOff);
}

TEST_F(TakeOffLanding, TheTakeOffPhaseEndsAt800FtOnceTheClimbPitchIsReached) {
  struct Row {
    const char* name;
    AircraftCategory category;
    double aglEarly;           // feet above the ground during the climb-out
    std::int32_t aglRaisedAt;  // the tick (countdown) from which the aircraft is at 800 ft
    std::int32_t endsAt;
    std::int32_t throttle;
    bool gear;
  };
  // Two conditions must both hold, and the later one decides the end. In the first two rows the
  // pitch is ready and the height is missing; in the others the height is there from tick 0 and
  // the ramp has to finish.
  const Row rows[] = {
      // Climb pitch at -300, still at 600 ft: full climb until 800 ft.
      {"at 600 ft", AircraftCategory::Large, 600.0, -350, -350, 3, true},
      {"at 799 ft", AircraftCategory::Large, 799.9, -320, -320, 3, true},
      // Above 800 ft at once: the end waits for the ramp past the gear tick.
      {"high at once", AircraftCategory::Large, 900.0, 0, -301, 3, true},
      // 249 rotation steps to -4.98 degrees, then 7.52 degrees at 7.5 / 400 per tick: the
      // climb pitch only at -401.
      {"pitch still rising", AircraftCategory::Heavy, 900.0, 0, -401, 3, true},
      {"helicopter", AircraftCategory::Rotorcraft, 900.0, 0, -301, 4, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LiveAct act = rolling(row.category);
    act.altitudeStep = 0.5;
    std::optional<std::int32_t> endedAt;
    bool gearSent = false;
    std::vector<Event> atEnd;
    // The limit of 1000 ticks keeps a phase that never ends from hanging the test; the end tick
    // then stays empty and the comparison fails.
    for (std::int32_t tick = 0; tick < 1000 && !endedAt; ++tick) {
      // Worked out before the call, because ending the phase resets the countdown to 1.
      const std::int32_t n = act.takeOffCountdown - 1;
      // The height is supplied by hand, as the simulator would report it; exactly 800 ft already
      // counts, 799.9 ft does not.
      act.agl = n <= row.aglRaisedAt ? 800.0 : row.aglEarly;
      const double altitude = act.simState.altitude;
      lf_stepTakeOffRamp(act);
      const auto events = takeEvents(act.objectId);
      // The queue is emptied at each tick, so the gear event has to be remembered when it passes.
      gearSent = gearSent || countOf(events, simapi::EV_GEAR_SET) > 0;
      if (n < -300) {
        EXPECT_NEAR(act.simState.altitude - altitude, 0.5, 1e-9);
      }
      if (act.phase != FlightPhase::takeOff) {
        endedAt = n;
        atEnd = events;
      }
    }
    EXPECT_EQ(endedAt, row.endsAt);
    EXPECT_EQ(act.phase, FlightPhase::airborne);
    EXPECT_EQ(act.previousPhase, FlightPhase::takeOff);
    // A countdown of 1 is the resting value of an aircraft that is not taking off.
    EXPECT_EQ(act.takeOffCountdown, 1);
    EXPECT_EQ(act.simState.pitch, act.climbPitch);
    // The ending tick sends the throttle and nothing else. The gear went up before it: at -300,
    // when the earliest end is -301.
    EXPECT_EQ(atEnd, (std::vector<Event>{{simapi::EV_THROTTLE_SET, gf_throttleValue(row.throttle)}}));
    EXPECT_EQ(gearSent, row.gear);
  }
}

TEST_F(TakeOffLanding, TheFlareStartsWithinThirtyFeetOfTheParkedHeight) {
  struct Row {
    const char* name;
    std::optional<double> elevation;  // of the park airport; none without one
    double altitude;
    double agl;
    bool approach;
    bool starts;
  };
  // With a parked height of 12 ft the limit is 42 ft. Either height may meet it: in the third row
  // the aircraft is 100 ft above the airport but the simulator reports 42 ft, and the flare
  // starts. Above 400 ft over the ground neither is looked at.
  const Row rows[] = {
      {"40 ft above the airport", 400.0, 440.0, 50.0, true, true},
      {"43 ft above the airport", 400.0, 443.0, 50.0, true, false},
      {"the simulator's height decides", 400.0, 500.0, 42.0, true, true},
      {"no park airport, 42 ft", std::nullopt, 440.0, 42.0, true, true},
      {"no park airport, 43 ft", std::nullopt, 440.0, 43.0, true, false},
      {"over 400 ft above the ground", 400.0, 440.0, 401.0, true, false},
      {"not on approach", 400.0, 440.0, 30.0, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AirportRecord airport = schiphol;
    airport.alt = row.elevation.value_or(0.0);
    parkAirport.set(row.elevation ? airport : AirportRecord{});
    // Cleared for each row, so that finding it set proves that this flare start asked for it.
    fastRangeRequests = false;
    LiveAct act = onApproach();
    act.onApproach = row.approach;
    act.simState.altitude = row.altitude;
    act.agl = row.agl;
    // The flare's pitch step is worked out from the pitch before the call.
    const double pitch = act.simState.pitch;

    lf_advanceFlare(act);

    EXPECT_EQ(act.flareStage, row.starts ? 1 : 0);
    EXPECT_EQ(fastRangeRequests, row.starts);
    // Elevation and height are noted as soon as the approach is low enough, even when the flare
    // does not start yet, as in the row at 43 ft.
    if (row.approach && row.agl <= 400.0) {
      EXPECT_EQ(act.parkAirportElevation, row.elevation);
      // With a park airport the height is the altitude less its elevation, also in the row where
      // the simulator's height decided: 500 - 400 = 100 ft.
      EXPECT_DOUBLE_EQ(act.flareHeight, row.elevation ? row.altitude - *row.elevation : row.agl);
    }
    if (!row.starts) continue;
    // The flare aims at 4 degrees nose up. From the 3 degrees of the approach that is one degree
    // more, spread over the flare ticks.
    EXPECT_DOUBLE_EQ(act.pitchStep, (-4.0 * deg - pitch) / act.flareTicks);
    // At 6000 ticks a minute, 0.1 ft per tick is a descent of 600 ft per minute. The later stages
    // follow the same sum: 0.075 gives 450, 0.05 gives 300 and 0.025 gives 150.
    EXPECT_EQ(act.altitudeStep, -0.1);
    EXPECT_EQ(act.points.front().verticalRate, -601.0);
  }
}

TEST_F(TakeOffLanding, FlareStagesFollowAt20And10And3FeetAboveTheParkedHeight) {
  struct Row {
    double agl;
    std::int32_t stage;
    double altitudeStep;
    double verticalRate;
    bool elevationKept;
    bool throttleToIdle;
  };
  // staticCg 12 ft: the stages start at 42, 32, 22 and 15 ft.
  const Row rows[] = {
      {42.0, 1, -0.1, -601.0, true, false},    {32.5, 1, -0.1, -601.0, true, false},
      {32.0, 2, -0.075, -450.0, false, false}, {22.5, 2, -0.075, -450.0, false, false},
      {22.0, 3, -0.05, -300.0, false, true},   {15.5, 3, -0.05, -300.0, false, false},
      {15.0, 4, -0.025, -150.0, false, false}, {1.0, 4, -0.025, -150.0, false, false},
  };
  // One aircraft goes through all the rows, so they form a single descent and must stay in this
  // order. Each stage is entered from the one before it and held until the next threshold.
  LiveAct act = onApproach();
  act.simState.altitude = schiphol.alt + 42.0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.agl);
    act.agl = row.agl;
    lf_advanceFlare(act);
    EXPECT_EQ(act.flareStage, row.stage);
    EXPECT_EQ(act.altitudeStep, row.altitudeStep);
    EXPECT_EQ(act.points.front().verticalRate, row.verticalRate);
    // The noted airport elevation is given up on entering the second stage.
    EXPECT_EQ(act.parkAirportElevation.has_value(), row.elevationKept);
    const auto events = takeEvents(act.objectId);
    // The throttle goes to idle once, on entering the third stage at 22 ft. The row at 15.5 ft is
    // in the same stage and must send nothing.
    EXPECT_EQ(events, onlyIf(row.throttleToIdle, {simapi::EV_THROTTLE_SET, 0}));
  }
  EXPECT_EQ(act.throttleIndex, 0);
}

TEST_F(TakeOffLanding, TheTouchDownSettlesALandingAircraftAndOnlyGroundsAnyOther) {
  using namespace simapi;
  struct Row {
    const char* name;
    std::int32_t flareStage;
    bool approach;
    FlightPhase phase;
    ActState state;
    bool grounded;
    bool landing;
  };
  // An aircraft lands if it was flaring or on approach. Any other airborne one is merely put on
  // the ground, and one that is taking off or being removed is not touched at all, so a contact
  // report during the rotation cannot stop a departure.
  const Row rows[] = {
      {"in the flare", 4, false, FlightPhase::airborne, ActState::active, true, true},
      {"on approach before the flare", 0, true, FlightPhase::airborne, ActState::active, true, true},
      {"landing away from the park airport", 0, false, FlightPhase::airborne, ActState::active, true, false},
      {"taking off", 0, false, FlightPhase::takeOff, ActState::active, false, false},
      {"being removed", 4, false, FlightPhase::airborne, ActState::removing, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    parkedCheckHexIds.clear();
    // Set beforehand, so the landing rows show that the touch-down clears it and the others that
    // they leave it alone.
    fastRangeRequests = true;
    LiveAct act = onApproach();
    act.flareStage = row.flareStage;
    act.onApproach = row.approach;
    act.phase = row.phase;
    act.state = row.state;
    act.altitudeStep = -0.025;
    // Minus 20 lies in the climb-out part of the ramp; 1 is the resting value.
    act.takeOffCountdown = row.phase == FlightPhase::takeOff ? -20 : 1;
    act.pitchStep = 0.001;
    // The settling steps start from the attitude at contact, so it is kept from before the call.
    const SimState before = act.simState;
    const std::size_t linesBefore = log.lines().size();

    landed(act);

    EXPECT_EQ(act.onGround, row.grounded);
    // The descent must end with the contact, or the aircraft would sink through the runway at its
    // flare rate.
    EXPECT_EQ(act.altitudeStep, row.grounded ? 0.0 : -0.025);
    EXPECT_EQ(act.touchdownSettling, row.landing);
    EXPECT_EQ(act.rollingOut, row.landing);
    EXPECT_EQ(act.landedHere, row.landing);
    EXPECT_EQ(fastRangeRequests, !row.landing);
    EXPECT_EQ(log.lines().size(), linesBefore + (row.landing ? 1u : 0u));
    EXPECT_EQ(parkedCheckHexIds.size(), row.landing ? 1u : 0u);
    const auto events = takeEvents(act.objectId);
    EXPECT_EQ(events, onlyIf(row.landing, {EV_SPOILERS_SET, spoilersOut}));
    EXPECT_EQ(takeLevers().size(), row.landing ? 1u : 0u);
    if (row.grounded) {
      EXPECT_EQ(act.takeOffCountdown, 1);
    }
    if (!row.landing) {
      // Without a landing there is no settling, and the pitch step stays as it was set above.
      EXPECT_EQ(act.pitchStep, 0.001);
      continue;
    }
    EXPECT_FALSE(act.onApproach);
    EXPECT_EQ(act.touchdownHeading, before.heading);
    EXPECT_EQ(parkedCheckHexIds.front(), act.hexId);
    // Bank and pitch settle over the same ticks: the bank from 2 degrees to level, the pitch from
    // 3 degrees nose up to the static 0.7, a change of 3.7 degrees.
    EXPECT_DOUBLE_EQ(act.bankStep, -before.bank / act.touchdownTicks);
    EXPECT_DOUBLE_EQ(act.pitchStep, (act.staticPitch - before.pitch) / act.touchdownTicks);
  }
}

TEST_F(TakeOffLanding, AnInRangeAnswerOnTheGroundLandsOnlyAnAirborneAircraftNotTakingOff) {
  struct Row {
    const char* name;
    std::int32_t onGroundFlag;
    bool onGround;
    std::int32_t countdown;
    FlightPhase phase;
    bool lands;
  };
  // All conditions must hold together: the simulator reports ground contact, the aircraft was not
  // yet on the ground, and no take-off is running. A countdown of 2 is still a rotation, even
  // though the phase says airborne.
  const Row rows[] = {
      {"contact in the flare", 1, false, 1, FlightPhase::airborne, true},
      {"still in the air", 0, false, 1, FlightPhase::airborne, false},
      {"already on the ground", 1, true, 1, FlightPhase::airborne, false},
      {"a rotation still running", 1, false, 2, FlightPhase::airborne, false},
      {"in the climb ramp", 1, false, -50, FlightPhase::takeOff, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearEngine();
    LiveAct act = onApproach();
    act.flareStage = 4;
    act.onGround = row.onGround;
    act.takeOffCountdown = row.countdown;
    act.phase = row.phase;
    // Copied first, since the aircraft is moved into the list before the notice is written.
    const std::uint32_t objectId = act.objectId;
    gf_appendLiveAct(std::move(act));
    SimNotice notice;
    notice.kind = SimNoticeKind::InRange;
    notice.objectId = objectId;
    // This field carries the on-ground flag, and b the height above the ground that is checked at
    // the end.
    notice.aux = row.onGroundFlag;
    notice.a = -11.0;
    notice.b = 1.5;
    // Posting merely queues the answer; it takes effect when the engine drains the notices.
    gf_postSimNotice(notice);

    gf_drainSimNotices();

    const LiveAct& after = liveActs.at(0);
    // The roll-out flag tells a real landing from an aircraft that was on the ground already, for
    // which onGround proves nothing.
    EXPECT_EQ(after.rollingOut, row.lands);
    EXPECT_EQ(after.onGround, row.onGround || row.lands);
    // The height is taken over from every answer, also when it does not lead to a landing.
    EXPECT_EQ(after.agl, 1.5);
  }
}

TEST_F(TakeOffLanding, DeparturesAndLandingsNameTheOtherEndOfARouteFromOrToTheParkAirport) {
  struct Row {
    const char* name;
    const char* origin;
    const char* destination;
    bool parkAirportSet;
    bool landing;
    std::string suffix;
  };
  // The other end is named only if this end is the park airport, compared by its three-letter code
  // AMS, and the other code is not empty. Otherwise the line ends with the time alone.
  const Row rows[] = {
      {"landing from Heathrow", "LHR", "AMS", true, true, " from LHR"},
      {"departing to Kennedy", "AMS", "JFK", true, false, " to JFK"},
      {"landing elsewhere", "LHR", "CDG", true, true, ""},
      {"departing elsewhere", "LHR", "CDG", true, false, ""},
      {"landing here, no origin", "", "AMS", true, true, ""},
      {"departing here, no destination", "AMS", "", true, false, ""},
      {"landing without a park airport", "LHR", "AMS", false, true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    parkAirport.set(row.parkAirportSet ? schiphol : AirportRecord{});
    LiveAct act = row.landing ? onApproach() : aircraft(AircraftCategory::Large);
    act.identity.route = {row.origin, row.destination};
    if (row.landing) {
      // A started flare makes this a landing; the line would be missing for an aircraft that is
      // only grounded.
      act.flareStage = 3;
      landed(act);
    } else {
      act.phase = FlightPhase::taxi;
      tookOff(act);
    }
    const std::string verb = row.landing ? " landed" : " took-off";
    // The name field ends in a space and the verb starts with one, which gives the two spaces
    // between them.
    EXPECT_EQ(log.lines().back(), "          KLM1234 " + verb + row.suffix + " " + gf_timeOfDay());
  }
  // Without LOG neither line is written.
  LOG.liveValue = false;
  // Both a landing and a departure follow, and the count must not move for either.
  const std::size_t lines = log.lines().size();
  LiveAct landing = onApproach();
  landing.flareStage = 3;
  landed(landing);
  LiveAct departing = aircraft(AircraftCategory::Large);
  tookOff(departing);
  EXPECT_EQ(log.lines().size(), lines);
}

TEST_F(TakeOffLanding, AtTouchDownTheSpoilersComeOutAndTheLeversGoToFullOrReverse) {
  struct Row {
    const char* name;
    AircraftCategory category;
    bool fsltl;
    bool spoilers;
    std::optional<double> levers;
  };
  // Airliners get full levers, or full reverse with an fsltl title. The light aircraft has that
  // flag set too, which shows that its category rules the levers out first. The helicopter sends
  // no spoiler event but still gets a lever record.
  const Row rows[] = {
      {"airliner", AircraftCategory::Large, false, true, 100.0},
      {"airliner of the FSLTL_ family", AircraftCategory::Large, true, true, -100.0},
      {"light aircraft", AircraftCategory::Light, true, true, std::nullopt},
      {"helicopter", AircraftCategory::Rotorcraft, false, false, 100.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LiveAct act = onApproach(row.category);
    act.fsltlTitle = row.fsltl;
    act.flareStage = 4;
    landed(act);
    const auto events = takeEvents(act.objectId);
    EXPECT_EQ(events, onlyIf(row.spoilers, {simapi::EV_SPOILERS_SET, spoilersOut}));
    const auto levers = takeLevers();
    if (row.levers) {
      // Both levers move together, and the record carries 100 in its spoiler field for the
      // helicopter as well.
      EXPECT_EQ(levers, (std::vector<Levers>{{act.objectId, 100.0, *row.levers, *row.levers}}));
    } else {
      EXPECT_TRUE(levers.empty());
    }
  }
}

TEST_F(TakeOffLanding, ATouchAndGoWhileRollingOutTakesOffAgainWithTheGoAroundSettings) {
  using namespace simapi;
  // These are the go-around settings; throttle 4 replaces the idle of the take-off configuration.
  const std::vector<Event> goAgain{
      {EV_THROTTLE_SET, gf_throttleValue(4)}, {EV_SPOILERS_SET, spoilersOut}, {EV_FLAPS_SET, gf_flapsValue(1)}};
  const std::vector<Event> takeOff =
      std::vector<Event>{{EV_THROTTLE_SET, 0}, {EV_SPOILERS_SET, 0}, {EV_FLAPS_SET, gf_flapsValue(1)}} +
      lightEvents({1, 1, 1, 1, 1, 1, 0});
  struct Row {
    const char* name;
    bool tookOffSeen;  // the feed's touch-and-go already ran the take-off configuration
    std::vector<Event> events;
  };
  // The take-off configuration has already set flaps 1: the go-around does not send it again.
  const std::vector<Event> goAgainAfterTakeOff(goAgain.begin(), goAgain.end() - 1);
  // With the configuration already run, just the go-around settings are sent. Otherwise the whole
  // configuration goes first and the go-around settings follow it, so that the last throttle value
  // is the higher one.
  const Row rows[] = {
      {"after the feed's touch-and-go", true, goAgain},
      {"straight from the roll-out", false, takeOff + goAgainAfterTakeOff},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LiveAct act = onApproach();
    act.flareStage = 4;
    // A real touch-down sets the roll-out, which is what makes the following take-off a go-around.
    // Its own spoiler event is then thrown away.
    landed(act);
    takeEvents(act.objectId);
    ASSERT_TRUE(act.rollingOut);
    act.phase = FlightPhase::taxi;
    act.tookOffSeen = row.tookOffSeen;

    tookOff(act);

    EXPECT_EQ(takeEvents(act.objectId), row.events);
    EXPECT_EQ(act.phase, FlightPhase::takeOff);
    EXPECT_EQ(act.takeOffCountdown, act.rotationTicks);
    // If these flags stayed set, the climbing aircraft would still be treated as one that has
    // landed here.
    EXPECT_FALSE(act.rollingOut);
    EXPECT_FALSE(act.onApproach);
    EXPECT_FALSE(act.landedHere);
    // Index 4 in both rows shows that the go-around settings came after the throttle 0 of the
    // take-off configuration.
    EXPECT_EQ(act.throttleIndex, 4);
    EXPECT_EQ(act.flapsIndex, 1);
  }
}

TEST_F(TakeOffLanding, AFeedClimbingAwayFromTheRunwaySkipsToItsFirstAirbornePoint) {
  // Where the due tick of the new second point comes from: nothing skipped, the feed's own tick,
  // the feed's tick plus the window, or the time needed to fly there.
  enum class Due { unchanged, feed, windowEnd, flight };
  struct Row {
    const char* name;
    std::vector<double> altitudes;  // P0 first; 0 is on the ground
    // Counted from one, so 4 means the point at index 3; the points between P0 and it are dropped.
    std::int32_t n;
    std::int32_t window;  // both windows, ticks
    std::int32_t holdState;
    Due due;
  };
  const Row rows[] = {
      {"third point still rolling", {0, 0, 0, 400, 800, 1200}, 3, 1000, 0, Due::unchanged},
      {"fewer points than asked", {0, 0, 0, 400}, 5, 1000, 0, Due::unchanged},
      {"no window: the feed's due tick", {0, 0, 0, 400, 800, 1200}, 4, 0, 0, Due::feed},
      {"the flight time beyond the window", {0, 0, 0, 200}, 4, 1000, 0, Due::windowEnd},
      {"the flight time inside the window", {0, 0, 0, 400, 800}, 4, 5000, 0, Due::flight},
      {"holding: no window", {0, 0, 0, 400, 800}, 4, 0, 1, Due::flight},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LiveAct act = aircraft(AircraftCategory::Large);
    act.points.clear();
    // Points 0.01 degree of longitude apart, 2 s each in the feed, rolling at 150 kt.
    for (std::size_t i = 0; i < row.altitudes.size(); ++i)
      act.points.push_back(pointAt({52.30, 4.76 + 0.01 * static_cast<double>(i)}, row.altitudes[i], 150.0,
                                   static_cast<std::int32_t>(200 * i)));
    // Starting from the ground with no climb, the expected step depends only on the target's
    // altitude and the time left.
    act.simState.altitude = 0.0;
    act.altitudeStep = 0.0;
    act.lookBackTicks = row.window;
    act.lookAheadTicks = row.window;
    act.holdState = row.holdState;
    // A copy, as the call removes points from the aircraft's own track.
    const auto original = act.points;

    EXPECT_EQ(skipToAirbornePoint(act, row.n), row.due != Due::unchanged);

    if (row.due == Due::unchanged) {
      EXPECT_EQ(act.points.size(), original.size());
      EXPECT_EQ(act.points[1].dueTick, original[1].dueTick);
      EXPECT_EQ(act.altitudeStep, 0.0);
      continue;
    }
    const auto target = original[static_cast<std::size_t>(row.n - 1)];
    // Of six points with n = 4 the two in the middle go and four remain.
    ASSERT_EQ(act.points.size(), original.size() - static_cast<std::size_t>(row.n - 2));
    EXPECT_EQ(act.points[0].lon, original[0].lon);
    EXPECT_EQ(act.points[1].lon, target.lon);
    // 0.03 degree of longitude at 52.3 degrees north is 1.101 nm: 26.4 s at 150 kt.
    const double flight = gf_distanceNm({52.30, 4.76}, {52.30, 4.79}) * 360000.0 / 150.0;
    ASSERT_NEAR(flight, 2643.0, 3.0);
    // The feed has the target due at 600. Without a window that stands; with 1000 the limit is
    // 1600, below the 2643 of the flight; with 5000 it is 5600, so the flight time fits. While
    // holding, the flight time applies although the window is 0.
    switch (row.due) {
      case Due::feed:
        EXPECT_EQ(act.points[1].dueTick, target.dueTick);
        break;
      case Due::windowEnd:
        EXPECT_EQ(act.points[1].dueTick, target.dueTick + row.window);
        break;
      default:
        EXPECT_EQ(act.points[1].dueTick, std::lround(flight));
        break;
    }
    // The time left is never taken as less than 25 ticks, which keeps a point already due from
    // causing a division by zero or a jump. The climb limit caps the result: 200 ft over 1600
    // ticks asks for 0.125 ft per tick.
    const double ticks = std::max(25, act.points[1].dueTick - engineTick.load());
    EXPECT_DOUBLE_EQ(act.altitudeStep, std::min(target.altitude / ticks, act.maxClimbStep));
  }
}

TEST_F(TakeOffLanding, TheFastInRangeRequestRunsExactlyWhileAnActiveAircraftFlaresInTheAir) {
  struct Row {
    ActState state;
    std::int32_t flareStage;
    bool onGround;
    bool fast;
  };
  // All three must hold: active state, a flare stage above 0, and not on the ground. Each row that
  // expects no request breaks just one of them.
  const Row rows[] = {
      {ActState::active, 1, false, true},           {ActState::active, 4, false, true},
      {ActState::active, 0, false, false},          {ActState::active, 4, true, false},
      {ActState::removing, 2, false, false},        {ActState::recreate, 2, false, false},
      {ActState::createRequested, 2, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(row.state) << " stage " << row.flareStage << " ground "
                                    << row.onGround);
    clearEngine();
    LiveAct act = onApproach();
    act.state = row.state;
    act.flareStage = row.flareStage;
    act.onGround = row.onGround;
    gf_appendLiveAct(std::move(act));
    // Started from the opposite of the expected value, so the refresh has to write it in both
    // directions.
    fastRangeRequests = !row.fast;
    lf_refreshFastRangeRequests();
    EXPECT_EQ(fastRangeRequests, row.fast);
  }
}

TEST_F(TakeOffLanding, TheFastInRangeRequestEndsWithTheLastFlare) {
  struct Row {
    const char* name;
    // What ends the flare of the first aircraft while the second may still flare.
    void (*end)(LiveAct& first);
    bool secondFlares;
  };
  const Row rows[] = {
      {"touch-down, another still flaring", [](LiveAct& a) { landed(a); }, true},
      {"touch-down of the only one", [](LiveAct& a) { landed(a); }, false},
      // Climbing away near the park airport: the clean configuration ends the flare stage.
      {"go-around",
       [](LiveAct& a) {
         // The climb makes the configuration call treat the approach as broken off.
         a.points.front().verticalRate = 1500.0;
         setApproachConfiguration(a);
       },
       false},
      {"removed during the flare", [](LiveAct& a) { gf_removeAct(a); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    clearEngine();
    fastRangeRequests = false;
    LiveAct& first = gf_appendLiveAct(onApproach(AircraftCategory::Large, 0x4840D6));
    // The altitude still says 300 ft above the airport; the reported 40 ft alone starts the flare,
    // being within the limit of 42.
    first.agl = 40.0;
    lf_advanceFlare(first);
    ASSERT_EQ(first.flareStage, 1);
    ASSERT_TRUE(fastRangeRequests);
    LiveAct& second = gf_appendLiveAct(onApproach(AircraftCategory::Large, 0x4840D7));
    // At 300 ft the second aircraft is too high to flare, so the request then rests on the first
    // one alone.
    second.agl = row.secondFlares ? 40.0 : 300.0;
    lf_advanceFlare(second);
    lf_refreshFastRangeRequests();
    ASSERT_TRUE(fastRangeRequests);

    // Fetched from the list again, since appending the second aircraft may have moved the first.
    row.end(liveActs.at(0));
    lf_refreshFastRangeRequests();

    EXPECT_EQ(fastRangeRequests, row.secondFlares);
  }
}

// The motion pass refreshes the request: a touch-down keeps it for the other aircraft still
// flaring, the go-around of the last one ends it.
TEST_F(TakeOffLanding, TheMotionPassKeepsTheFastRequestWhileAnyAircraftStillFlares) {
  const auto flaring = [](std::uint32_t hexId) {
    LiveAct act = onApproach(AircraftCategory::Large, hexId);
    act.agl = 40.0;
    // The next point is due 1000 s ahead, so the few passes of this test do not reach it.
    // Replacing the whole point also loses the descent rate, which is set again below.
    act.points.front() = pointAt({52.31, 4.76}, 30.0, 130.0, 100000);
    act.points.front().verticalRate = -700.0;
    return act;
  };
  gf_appendLiveAct(flaring(0x4840D6));
  gf_appendLiveAct(flaring(0x4840D7));
  fastRangeRequests = false;
  // One pass starts both flares and then refreshes the request.
  lf_moveLiveActs();
  ASSERT_EQ(liveActs.at(0).flareStage, 1);
  ASSERT_EQ(liveActs.at(1).flareStage, 1);
  EXPECT_TRUE(fastRangeRequests);

  SimNotice contact;
  contact.kind = SimNoticeKind::InRange;
  contact.objectId = liveActs.at(0).objectId;
  // The contact flag is set for the first aircraft only; the second stays in its flare.
  contact.aux = 1;
  contact.a = schiphol.alt;
  gf_postSimNotice(contact);
  gf_drainSimNotices();
  ASSERT_TRUE(liveActs.at(0).onGround);
  EXPECT_FALSE(fastRangeRequests);  // the touch-down's own clear point
  // The next pass finds the second aircraft still flaring and sets the request again.
  lf_moveLiveActs();
  EXPECT_TRUE(fastRangeRequests);

  LiveAct& second = liveActs.at(1);
  second.points.front().verticalRate = 1500.0;
  setApproachConfiguration(second);
  // The second aircraft is still low, but climbing away it must not start a new flare in this
  // pass; with no flare left, the request ends.
  lf_moveLiveActs();
  EXPECT_EQ(second.flareStage, 0);
  EXPECT_FALSE(fastRangeRequests);
}

}  // namespace
