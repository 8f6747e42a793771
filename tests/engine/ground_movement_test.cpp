// Motion on the ground: leaving the stand, taxi corners and the turn of a leg, the landing roll,
// the way into a stand and the arrival there, cargo stands and the re-creation after a change
// of callsign, as tables of cases and two runs tick by tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "engine/admission.h"
#include "engine/air_movement.h"
#include "engine/engine_state.h"
#include "engine/feed_intake.h"
#include "engine/flow_test_support.h"
#include "engine/ground_movement.h"
#include "engine/motion_support.h"
#include "engine/track_intake.h"
#include "feed/feed_handover.h"
#include "refdata/reference_database.h"
#include "shell/parameters.h"
#include "shell/time_slots.h"
#include "shell/window_state.h"
#include "simlink/queues.h"

using namespace hvl;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double deg = pi / 180.0;
constexpr double metre = 1.0 / 1852.0;  // nm
constexpr std::int32_t now = 10000;
constexpr std::uint32_t hex = 0x4B0001;
constexpr double halfSpanMetres = 17.0;
const LatLon standAt{50.0, 8.5};

LatLon offset(const LatLon& from, double bearingDegrees, double metres) {
  return gf_destinationPoint(from, bearingDegrees * deg, metres * metre * feetPerNm);
}

double metresBetween(const LatLon& a, const LatLon& b) { return gf_distanceNm(a, b) / metre; }

double bearingDegrees(const LatLon& from, const LatLon& to) { return gf_initialBearing(from, to) / deg; }

// Degrees from one direction to another, the short way.
double offDegrees(double from, double to) { return std::abs(gf_angleDiffDegrees(from, to)); }

// The rest of the point keeps the defaults of TrackPoint. A speed of 0 does not make it a standing
// point; a test that wants one sets stationary itself.
TrackPoint groundPoint(const LatLon& at, double groundSpeed, std::int32_t due) {
  TrackPoint point;
  point.lat = at.lat;
  point.lon = at.lon;
  point.groundSpeed = groundSpeed;
  point.dueTick = due;
  return point;
}

// Gives the data of one event in the order it was queued. The queue grows until it is cleared, so
// comparing with a list of one value also proves that the event went out once.
std::vector<std::uint32_t> sent(std::uint32_t eventId) {
  std::vector<std::uint32_t> values;
  for (const ClientEventRecord& event : eventQueue)
    if (event.eventId == eventId) values.push_back(event.data);
  return values;
}

// reset() does not empty the log, so a count taken after a table of cases covers the whole table.
std::size_t linesWith(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// These tests call the motion functions on a hand-built aircraft instead of running the whole
// engine step, so each case starts from an exact phase, track and tick. The tick stands still
// during a call; a test moves it itself or uses moveUntil.
class GroundMovement : public testing_support::FlowFixture {
 protected:
  GroundMovement() { reset(); }
  // The base fixtures leave the simulator queues, the park airport and STRAIGHT_PBS_ONLY as they
  // are, so they are put back here for the next test.
  ~GroundMovement() override {
    gf_resetSimQueues();
    parkAirport.set(AirportRecord{});
    STRAIGHT_PBS_ONLY.liveValue = false;
  }

  // A fresh start for every case of a table.
  static void reset() {
    // clearEngine covers the engine's containers; events, the parked check list, the tick and the
    // counter would otherwise carry over from the case before and spoil the counts. References to
    // aircraft and stands of that case are dead from here on.
    EngineFixture::clearEngine();
    gf_resetSimQueues();
    parkedCheckHexIds.clear();
    engineTick = now;
    STRAIGHT_PBS_ONLY.liveValue = false;
    LOG.liveValue = true;
    mainWindowState.learnUpdateCount = 0;
  }

  // An active aircraft on the ground, facing the heading (degrees), with its class's figures.
  static LiveAct& aircraft(const LatLon& at, double headingDegrees, FlightPhase phase,
                           AircraftCategory category = AircraftCategory::Large) {
    // The class's figures come from the engine's own functions, so a Large aircraft has its push
    // back speed of 4 kt here too. The returned reference belongs to the element in liveActs and
    // ends with the next reset().
    LiveAct act = testing_support::makeLive(hex, "DLH1", ActState::active, at);
    const auto c = static_cast<std::int32_t>(category);
    act.category = c;
    act.halfSpan = halfSpanMetres * metre;
    act.pushBackSpeed = gf_pushBackSpeedOf(c);
    act.baseTurnRate = gf_turnRateOf(c);
    act.turnRate = act.baseTurnRate;
    act.maxClimbStep = gf_maxClimbStepOf(c);
    act.staticPitch = 0.01;
    act.rotationTicks = 200;
    act.rotationPitch = -6.0 * deg;
    act.onGround = true;
    act.phase = phase;
    act.previousPhase = FlightPhase::taxi;
    act.simState.heading = gf_normalizeRadians(headingDegrees * deg);
    act.legBearing = act.simState.heading;
    return gf_appendLiveAct(std::move(act));
  }

  // Stand "B4", index 1.
  static ParkingPosition& stand(const LatLon& at, double headingDegrees, double radiusMetres = 20.0) {
    // Heading and radius are stored in radians and nautical miles: 20 m become 0.0108 nm. The
    // returned reference is to the stored stand, so a test sees what the engine writes to it.
    ParkingPosition s;
    s.id = "B4";
    s.index = 1;
    s.position = at;
    s.heading = gf_normalizeRadians(headingDegrees * deg);
    s.radius = radiusMetres * metre;
    parkingPositions.push_back(s);
    return parkingPositions.back();
  }

  // Copies the stand into the aircraft but does not mark it as occupied; a test that needs this
  // sets it on the stand.
  static void standOn(LiveAct& act, const ParkingPosition& s) {
    act.standIndex = s.index;
    act.standPosition = s.position;
    act.standHeading = s.heading;
  }

  // Ticks until the tick, one motion pass each.
  static void moveUntil(std::int32_t tick) {
    // The motion runs for the current tick before the tick moves on, so the given tick itself is
    // still to come on return. Feed, admission and removals take no part.
    while (engineTick.load() < tick) {
      lf_moveLiveActs();
      engineTick = engineTick.load() + 1;
    }
  }
};

}  // namespace

// One push is built from the stand and checked point by point. The turn at its end can go either
// way: points[3] is one candidate and pushBackEndPoint the other, and the choice waits until the
// aircraft is halfway, when the feed may have shown a direction.
TEST_F(GroundMovement, APushBackEndsTwoAndAHalfStandRadiiBehindItsStand) {
  struct Case {
    const char* name;
    AircraftCategory category;
    double standHeading;
    double radiusMetres;
    double halfSpanMetres;
    double pushMetres;
    std::int32_t pushTicks;
    std::int32_t turnEndTicks;
  };
  // The push: 2.5 x 20 m = 50 m at 4 kt take 50 / 1852 / 4 x 360000 = 2429.8 -> 2430 ticks;
  // 2.5 x 30 m = 75 m at 3 kt take 4859.6 -> 4860.
  // The ends of the turn, a half span beside the end of the push, timed from its middle:
  // sqrt(25^2 + 17^2) = 30.23 m at 4 kt, 1469.2 -> 1469 ticks after half the push (1215);
  // sqrt(37.5^2 + 30^2) = 48.02 m at 3 kt, 3111.6 -> 3112 ticks after 2430.
  const std::vector<Case> cases = {
      {"Large on a 20 m stand facing north", AircraftCategory::Large, 0.0, 20.0, 17.0, 50.0, 2430, 1215 + 1469},
      {"Heavy on a 30 m stand facing 300", AircraftCategory::Heavy, 300.0, 30.0, 30.0, 75.0, 4860, 2430 + 3112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    const ParkingPosition& s = stand(standAt, c.standHeading, c.radiusMetres);
    LiveAct& act = aircraft(standAt, c.standHeading, FlightPhase::atStand, c.category);
    standOn(act, s);
    act.halfSpan = c.halfSpanMetres * metre;
    act.holdState = 1;
    act.points = {groundPoint(standAt, 0.0, now),
                  groundPoint(offset(standAt, c.standHeading + 180.0, 90.0), 3.0, now + 900)};
    pushBack(act);
    ASSERT_EQ(act.points.size(), 4u) << "the stand point, the middle and the end of the push, one end of the turn";
    const double speed = act.pushBackSpeed;
    const LatLon middle = lf_pointAt(act.points[1]);
    const LatLon end = lf_pointAt(act.points[2]);
    const LatLon appended = lf_pointAt(act.points[3]);
    const LatLon kept = lf_pointAt(act.pushBackEndPoint);
    EXPECT_NEAR(metresBetween(standAt, end), c.pushMetres, 0.01);
    EXPECT_NEAR(offDegrees(c.standHeading + 180.0, bearingDegrees(standAt, end)), 0.0, 0.01);
    EXPECT_EQ(act.points[2].dueTick, now + c.pushTicks);
    EXPECT_NEAR(metresBetween(standAt, middle), c.pushMetres / 2.0, 0.01);
    EXPECT_EQ(act.points[1].dueTick, now + c.pushTicks / 2);
    // Seen along the stand's heading, the appended end lies to the right, the kept one to the left.
    EXPECT_NEAR(metresBetween(end, appended), c.halfSpanMetres, 0.01);
    EXPECT_NEAR(metresBetween(end, kept), c.halfSpanMetres, 0.01);
    EXPECT_NEAR(offDegrees(c.standHeading + 90.0, bearingDegrees(end, appended)), 0.0, 0.01);
    EXPECT_NEAR(offDegrees(c.standHeading - 90.0, bearingDegrees(end, kept)), 0.0, 0.01);
    // The turn ends are timed from the middle of the push, so in the first row they come 254 ticks
    // after its straight end: 1215 + 1469 = 2684 against 2430. One tick is allowed for rounding.
    EXPECT_NEAR(act.points[3].dueTick, now + c.turnEndTicks, 1);
    EXPECT_NEAR(act.pushBackEndPoint.dueTick, now + c.turnEndTicks, 1);
    for (const TrackPoint* p : {&act.points[0], &act.points[2], &act.points[3], &act.pushBackEndPoint})
      EXPECT_EQ(p->groundSpeed, speed);
    for (const TrackPoint* p : {&act.points[2], &act.points[3], &act.pushBackEndPoint}) {
      EXPECT_FALSE(p->airborne);
      EXPECT_FALSE(p->stationary);
      EXPECT_EQ(p->altitude, 0.0);
    }
    EXPECT_EQ(act.phase, FlightPhase::pushBack);
    EXPECT_EQ(act.previousPhase, FlightPhase::atStand);
    // Two stands for the legs to the middle and to the end; it is 1 once the second leg has begun.
    EXPECT_EQ(act.pushBackCountdown, 2);
    EXPECT_EQ(act.holdState, 0);
    // The aircraft moves backwards, so the leg's bearing stays with the nose and not with the
    // direction of travel.
    EXPECT_EQ(act.legBearing, act.simState.heading);
    EXPECT_EQ(sent(ClientEventId::EV_TAXI_LIGHTS_SET), std::vector<std::uint32_t>{1});
    EXPECT_EQ(sent(ClientEventId::EV_BEACON_LIGHTS_SET), std::vector<std::uint32_t>{1});
    EXPECT_EQ(sent(ClientEventId::EV_LANDING_LIGHTS_SET), std::vector<std::uint32_t>{0});
    EXPECT_EQ(sent(ClientEventId::EV_CABIN_LIGHTS_SET), std::vector<std::uint32_t>{0});
    EXPECT_TRUE(sent(ClientEventId::EV_ENGINE_AUTO_START).empty()) << "the engines start when the push ends";
  }
  EXPECT_EQ(linesWith(log.lines(), "B4      : DLH1     push back "), 2u);

  // Without its stand no push back is built.
  reset();
  // No stand was added after the reset, so index 7 finds none; track, phase and lights have to
  // stay untouched.
  LiveAct& lost = aircraft(standAt, 0.0, FlightPhase::atStand);
  lost.standIndex = 7;
  lost.points = {groundPoint(standAt, 0.0, now), groundPoint(offset(standAt, 180.0, 90.0), 3.0, now + 900)};
  pushBack(lost);
  EXPECT_EQ(lost.points.size(), 2u);
  EXPECT_EQ(lost.phase, FlightPhase::atStand);
  EXPECT_TRUE(eventQueue.empty());
}

// Walks one push back through its start, its middle and its end. The test puts the aircraft on the
// next target and sets the tick to its due tick by hand, so a stage begins without the ticks
// between. The feed's direction tells which way the nose will turn: with the stand facing north, a
// track of 30 degrees turns it east and so sends the tail to the west.
TEST_F(GroundMovement, ThePullAwayTurnFollowsTheFeedAndThePushEndsWithTheEnginesStarting) {
  enum class End { west, east, straight };
  struct Case {
    const char* name;
    double feedDirection;  // degrees
    bool headingValid;
    bool straightOnly;
    double radiusMetres;
    End end;
  };
  const std::vector<Case> cases = {
      {"the feed's track east of north: the tail swings west", 30.0, false, false, 20.0, End::west},
      {"the feed's true heading west of north: the tail swings east", 330.0, true, false, 20.0, End::east},
      {"no direction in the feed point", 0.0, false, false, 20.0, End::straight},
      {"straight push backs only", 30.0, false, true, 20.0, End::straight},
      // 125 m pushed in two legs of 62.5 m and 30 s: a taxi leg that long would be split.
      {"a long push from a big stand is not split", 30.0, false, false, 50.0, End::west},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    STRAIGHT_PBS_ONLY.liveValue = c.straightOnly;
    standOn(aircraft(standAt, 0.0, FlightPhase::atStand), stand(standAt, 0.0, c.radiusMetres));
    LiveAct& act = liveActs.front();
    act.departing = true;
    act.points = {groundPoint(standAt, 0.0, now), groundPoint(offset(standAt, 180.0, 160.0), 3.0, now + 1000)};
    startLeg(act);
    ASSERT_EQ(act.phase, FlightPhase::pushBack);
    // pushBack builds four points and the start of the leg drops the first, which leaves the
    // middle, the end and one end of the turn.
    ASSERT_EQ(act.points.size(), 3u);
    const LatLon pushEnd = lf_pointAt(act.points[1]);

    TrackPoint feed = groundPoint(offset(standAt, 180.0, 170.0), 5.0, now + 1500);
    // A feed point carries its direction either as track in degrees or as a valid true heading in
    // radians; the row decides which one counts. With track 0 and no valid heading there is none.
    feed.track = c.headingValid ? 0.0 : c.feedDirection;
    feed.headingValid = c.headingValid;
    feed.trueHeading = c.feedDirection * deg;
    addFeedPoint(act, feed);
    EXPECT_EQ(act.points.size(), 3u) << "points are dropped while pushing back";

    // Halfway: the turn is set up or dropped.
    act.simState.lat = act.points[0].lat;
    act.simState.lon = act.points[0].lon;
    engineTick = act.points[0].dueTick;
    startLeg(act);
    // One target is left in either case: one of the turn's ends with a curve to it, or the
    // straight end of the push.
    ASSERT_EQ(act.points.size(), 1u);
    const LatLon target = lf_pointAt(act.points[0]);
    EXPECT_EQ(act.pushBackCountdown, 1);
    if (c.end == End::straight) {
      EXPECT_FALSE(lf_hasCurve(act));
      EXPECT_NEAR(metresBetween(target, pushEnd), 0.0, 1e-6);
      EXPECT_FALSE(act.turnToBearing) << "pushed straight, the nose keeps its heading";
    } else {
      EXPECT_TRUE(lf_hasCurve(act));
      EXPECT_EQ(act.curveTurnAngle, 90.0);
      EXPECT_NEAR(metresBetween(target, pushEnd), halfSpanMetres, 0.01);
      EXPECT_EQ(target.lon < pushEnd.lon, c.end == End::west);
      EXPECT_DOUBLE_EQ(act.curveStep, 1.0 / static_cast<double>(act.points[0].dueTick - engineTick.load()));
    }

    // At its end the push back is over.
    act.simState.lat = target.lat;
    act.simState.lon = target.lon;
    engineTick = act.points[0].dueTick;
    // Without the events of the start, the single engine start counted below belongs to the end of
    // the push.
    eventQueue.clear();
    advanceTrack(act);
    EXPECT_EQ(act.phase, FlightPhase::pushedBack);
    EXPECT_EQ(sent(ClientEventId::EV_ENGINE_AUTO_START).size(), 1u);
    EXPECT_EQ(act.throttleIndex, 0);
    EXPECT_EQ(act.flapsIndex, 1);
    EXPECT_EQ(act.pushBackCountdown, 1);
    EXPECT_EQ(act.lastPushedBackDistance, 900.0);
    EXPECT_EQ(act.holdState, 0);
    EXPECT_FALSE(act.departing);
    EXPECT_EQ(act.legBearing, act.simState.heading);
  }
}

// A departure is ahead when its bearing lies less than about 89.5 degrees off the stand's heading,
// on either side: 271 against 0 is 89 to the left and pulls out, 60 against 340 is 80, and 280
// against 20 is 100 to the left and pushes back. 89.4 and 89.6 close in on the limit.
TEST_F(GroundMovement, ADepartureAheadOfTheStandPullsOutAndOneBesideOrBehindPushesBack) {
  struct Case {
    double standHeading;
    double bearing;  // from the stand to the last track point
    bool pullsOut;
  };
  const std::vector<Case> cases = {
      {0.0, 0.0, true},    {0.0, 89.0, true},  {0.0, 89.4, true},   {0.0, 89.6, false},   {0.0, 90.0, false},
      {0.0, 180.0, false}, {0.0, 271.0, true}, {340.0, 60.0, true}, {20.0, 280.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stand " << c.standHeading << ", track towards " << c.bearing);
    reset();
    LiveAct& act = aircraft(standAt, c.standHeading, FlightPhase::atStand);
    standOn(act, stand(standAt, c.standHeading));
    act.departing = true;
    act.holdState = 1;
    act.points = {groundPoint(standAt, 0.0, now), groundPoint(offset(standAt, c.bearing, 150.0), 5.0, now + 3000)};
    groundPhase(act);
    EXPECT_EQ(act.lookBackTicks, 3000);
    EXPECT_EQ(act.holdState, 0);
    EXPECT_EQ(act.phase, c.pullsOut ? FlightPhase::taxi : FlightPhase::pushBack);
    EXPECT_EQ(sent(ClientEventId::EV_ENGINE_AUTO_START).size(), c.pullsOut ? 1u : 0u);
    if (!c.pullsOut) continue;
    // One wingspan ahead of the stand, at the push back speed: 34 / 1852 / 4 x 360000 = 1652.3.
    ASSERT_EQ(act.points.size(), 2u);
    const TrackPoint& end = act.points[1];
    EXPECT_NEAR(metresBetween(standAt, lf_pointAt(end)), 2.0 * halfSpanMetres, 0.01);
    EXPECT_NEAR(offDegrees(c.standHeading, bearingDegrees(standAt, lf_pointAt(end))), 0.0, 0.01);
    EXPECT_EQ(end.groundSpeed, 4.0);
    EXPECT_EQ(act.points[0].groundSpeed, 4.0);
    EXPECT_EQ(end.dueTick, now + 1652);
    EXPECT_FALSE(act.departing);
    EXPECT_FALSE(act.turnToBearing);
    EXPECT_EQ(act.previousPhase, FlightPhase::atStand);
    EXPECT_EQ(act.throttleIndex, 0);
    EXPECT_EQ(act.flapsIndex, 1);
    EXPECT_EQ(sent(ClientEventId::EV_TAXI_LIGHTS_SET), std::vector<std::uint32_t>{1});
    EXPECT_EQ(sent(ClientEventId::EV_STROBES_SET), std::vector<std::uint32_t>{0});
  }
  EXPECT_EQ(linesWith(log.lines(), "B4      : DLH1     pull out "), 5u);
}

// Each row lays a leg to a corner and a point 80 m beyond it, and the outcome shows in the number
// of points: 2 when a curve replaces the corner, 4 when a midpoint is put into the leg, 3 when the
// track stays as it was.
TEST_F(GroundMovement, TaxiCornersBecomeCurvesOrAreSplit) {
  enum class Shape { curve, midpoint, none };
  struct Case {
    const char* name;
    double legHeading;
    double legMetres;
    double p0Speed;
    double p1Speed;
    std::int32_t legTicks;
    double corner;  // degrees, to the right
    bool p2Stationary;
    Shape shape;
  };
  // The rows at 60 degrees change one figure at a time around a split: 100 m, 20 kt and 6 s still
  // give a midpoint, while 5 s, 40 m or 45 kt give a curve. At 170 degrees, slowing from 15 to 5
  // kt brings the split and a steady 10 kt leaves the track alone.
  const std::vector<Case> cases = {
      {"a 30 degree corner", 0.0, 100.0, 15.0, 15.0, 1300, 30.0, false, Shape::curve},
      {"a 30 degree corner across north", 350.0, 100.0, 15.0, 15.0, 1300, 30.0, false, Shape::curve},
      {"a left corner of 40 degrees", 90.0, 100.0, 15.0, 15.0, 1300, -40.0, false, Shape::curve},
      {"170 degrees with a speed change: split", 0.0, 150.0, 15.0, 5.0, 500, 170.0, false, Shape::midpoint},
      {"170 degrees at a steady speed", 0.0, 150.0, 10.0, 10.0, 500, 170.0, false, Shape::none},
      {"60 degrees after 100 m at 20 kt in 10 s: a midpoint first", 0.0, 100.0, 20.0, 20.0, 1000, 60.0, false,
       Shape::midpoint},
      {"60 degrees after a 6 s leg", 0.0, 100.0, 20.0, 20.0, 600, 60.0, false, Shape::midpoint},
      {"60 degrees after a 5 s leg", 0.0, 100.0, 20.0, 20.0, 500, 60.0, false, Shape::curve},
      {"60 degrees after a 40 m leg", 0.0, 40.0, 20.0, 20.0, 1000, 60.0, false, Shape::curve},
      {"60 degrees at 45 kt", 0.0, 100.0, 45.0, 45.0, 1000, 60.0, false, Shape::curve},
      {"a 2 degree bend with a speed change: split", 0.0, 150.0, 20.0, 5.0, 2000, 2.0, false, Shape::midpoint},
      {"a corner before a stop", 0.0, 100.0, 15.0, 15.0, 1300, 30.0, true, Shape::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    LiveAct& act = aircraft(standAt, c.legHeading, FlightPhase::taxi);
    const LatLon corner = offset(standAt, c.legHeading, c.legMetres);
    const LatLon after = offset(corner, c.legHeading + c.corner, 80.0);
    TrackPoint last = groundPoint(after, c.p2Stationary ? 0.0 : 15.0, now + c.legTicks + 1000);
    // A standing last point is what keeps the corner from being curved; the same corner without it
    // is the first row.
    last.stationary = c.p2Stationary;
    act.points = {groundPoint(standAt, c.p0Speed, now), groundPoint(corner, c.p1Speed, now + c.legTicks), last};
    groundPhase(act);
    EXPECT_EQ(lf_hasCurve(act), c.shape == Shape::curve);
    switch (c.shape) {
      case Shape::curve:
        ASSERT_EQ(act.points.size(), 2u) << "the corner point gives way to the curve";
        EXPECT_NEAR(metresBetween(lf_pointAt(act.points[1]), after), 0.0, 1e-6);
        EXPECT_NEAR(act.curveTurnAngle, std::abs(c.corner), 1e-6);
        EXPECT_FALSE(act.turnToBearing);
        break;
      case Shape::midpoint:
        ASSERT_EQ(act.points.size(), 4u);
        EXPECT_NEAR(metresBetween(standAt, lf_pointAt(act.points[1])), c.legMetres / 2.0, 0.01);
        break;
      case Shape::none:
        EXPECT_EQ(act.points.size(), 3u);
        break;
    }
  }
}

// The angle is taken the short way round, across north if need be: 355 to 5 is 10 degrees and
// turns, 1 to 359 is 2 and does not. 2.9 degrees stay below the limit, so the nose is left where
// it is.
TEST_F(GroundMovement, AStraightLegTurnsTowardsItsBearingBeyondThreeDegreesAndInTime) {
  struct Case {
    double heading;
    double bearing;
    double angle;
    bool turns;
  };
  const std::vector<Case> cases = {
      {0.0, 10.0, 10.0, true},  {0.0, 2.9, 2.9, false},    {355.0, 5.0, 10.0, true},
      {1.0, 359.0, 2.0, false}, {350.0, 10.0, 20.0, true}, {90.0, 60.0, 30.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.heading << " towards " << c.bearing);
    reset();
    LiveAct& act = aircraft(standAt, c.heading, FlightPhase::taxi);
    act.legBearing = c.bearing * deg;
    act.points = {groundPoint(standAt, 10.0, now), groundPoint(offset(standAt, c.bearing, 30.0), 10.0, now + 600)};
    groundPhase(act);
    EXPECT_NEAR(act.straightTurnAngle, c.angle, 1e-9);
    EXPECT_EQ(act.turnToBearing, c.turns);
    if (c.turns) {
      // Due tick and rate are both read after the call. For 10 degrees over 600 ticks the rate has
      // to be at least 0.1745 / 600 = 0.00029 radians a tick; the tiny factor absorbs rounding.
      const double ticks = act.points[1].dueTick - engineTick.load();
      EXPECT_GE(act.turnRate * ticks, c.angle * deg * (1.0 - 1e-12)) << "the turn is made within the leg";
    }
  }
}

// The call times the leg at the given speed and fits the turn rate to it. The fit slows a turn
// down when the leg has time for it; a rate that would leave the turn unfinished is raised to the
// angle divided by the ticks, as in the third and fourth rows.
TEST_F(GroundMovement, TheTurnRateIsFittedToTheLegAndAlwaysMakesTheTurn) {
  struct Case {
    const char* name;
    double turnDegrees;
    bool curve;
    double baseRate;  // radians per tick
    std::int32_t legTicks;
    double rate;
  };
  // Legs at 10 kt, so a leg of n ticks is n x 10 / 360000 nm long; the angle is taken in
  // degrees, the rate in radians per tick, every division as real numbers.
  // 1) 20 degrees straight over 1100 ticks: g = round(20 / 0.001 / 100) = 200, r = 1100 / 200 = 5.5,
  //    m = min(5.5 x 10 / 20, 5.5 x 30 / (1852 x 0.0305556), 5.5) = min(2.75, 2.916, 5.5) = 2.75:
  //    0.001 / 2.75 = 0.000363636 (whole numbers would give r = 5, m = 2, 0.0005; the angle
  //    in radians would give g = 3, r = 366.7, m = 366.7 x 10 / 0.349 ...).
  // 2) A 30 degree curve over 600 ticks: g = 300, r = 2, m = min(0.6667, 60 / 30.87 = 1.944, 2):
  //    0.001 / 0.6667 = 0.0015.
  // 3) 90 degrees straight over 100 ticks: g = 900, r = 0.1111, rate x min(0.1111, 90 / 30) =
  //    0.000111 would turn 0.6 degrees in the leg; it is raised to (pi / 2) / 100 = 0.0157080.
  // 4) No base rate at all: 20 degrees over 1100 ticks need 0.349066 / 1100 = 0.000317333.
  const std::vector<Case> cases = {
      {"20 degrees, a long leg", 20.0, false, 0.001, 1100, 0.001 / 2.75},
      {"a 30 degree curve", 30.0, true, 0.001, 600, 0.0015},
      {"90 degrees on a short leg", 90.0, false, 0.001, 100, pi / 2.0 / 100.0},
      {"no base rate", 20.0, false, 0.0, 1100, 20.0 * deg / 1100.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    LiveAct& act = aircraft(standAt, 0.0, FlightPhase::taxi);
    act.baseTurnRate = c.baseRate;
    // An hour has 360000 ticks, so at 10 kt 1100 ticks cover 0.0305556 nm, laid due north at a
    // sixtieth of a degree per mile.
    const double nm = c.legTicks * 10.0 / 360000.0;
    act.points = {groundPoint(standAt, 10.0, now),
                  groundPoint({standAt.lat + nm / 60.0, standAt.lon}, 10.0, now + c.legTicks)};
    // The turn is put either on the straight leg or on the curve, with the other angle at 0, so
    // that one angle alone reaches the fit.
    act.turnToBearing = !c.curve;
    act.straightTurnAngle = c.curve ? 0.0 : c.turnDegrees;
    act.curveTurnAngle = c.curve ? c.turnDegrees : 0.0;
    if (c.curve) {
      act.curve.controlEast = 0.0;
      act.curve.controlNorth = 0.0;
    }
    setNextDueTickStationary(act, 10.0);
    EXPECT_EQ(act.points[1].dueTick, now + c.legTicks);
    EXPECT_NEAR(act.turnRate, c.rate, 1e-9);
    EXPECT_GE(act.turnRate * c.legTicks, c.turnDegrees * deg * (1.0 - 1e-12));
    // The 90 degree turn also has to leave both look windows at 2000 ticks or more.
    if (c.turnDegrees >= 90.0) {
      EXPECT_GE(act.lookBackTicks, 2000);
      EXPECT_GE(act.lookAheadTicks, 2000);
    }
  }
}

// Two things are decided: whether the aircraft still runs along the touch-down heading, and
// whether it is slow enough for the spoilers to go in. 14 degrees off still counts as rolling, 20
// does not. 120 kt keep the spoilers out, 85 bring them in with flaps 1, and the end of the roll
// sets flaps 0.
TEST_F(GroundMovement, TheLandingRollRetractsTheSpoilersAndEndsOffTheRunwayHeading) {
  struct Case {
    const char* name;
    AircraftCategory category;
    double touchdown;  // degrees
    double heading;
    double speed;
    bool rolling;
    std::size_t spoilerEvents;
    std::size_t leverRecords;
    std::int32_t flaps;  // -1: none sent, the landing flaps stay set
  };
  constexpr std::int32_t landingFlaps = 3;  // as the approach leaves them
  // The first two runway 36 rows put touch-down and heading on different sides of north: 0.5 and
  // 359.5 are 1 degree apart, not 359, so the roll must go on. Spoilers travel two ways, as an
  // event and in a lever record: the Light row has the event alone, the helicopter row the record
  // alone.
  const std::vector<Case> cases = {
      {"at 120 kt the spoilers stay out", AircraftCategory::Large, 90.0, 92.0, 120.0, true, 0, 0, -1},
      {"at 85 kt spoilers in, flaps 1", AircraftCategory::Large, 90.0, 92.0, 85.0, true, 1, 1, 1},
      {"14 degrees off it still rolls", AircraftCategory::Large, 90.0, 104.0, 120.0, true, 0, 0, -1},
      {"20 degrees off the roll ends", AircraftCategory::Large, 90.0, 110.0, 60.0, false, 1, 1, 0},
      {"runway 36, touch-down right of north", AircraftCategory::Large, 0.5, 359.5, 120.0, true, 0, 0, -1},
      {"runway 36, touch-down left of north", AircraftCategory::Large, 359.5, 0.5, 85.0, true, 1, 1, 1},
      {"runway 36, turned 20 degrees off", AircraftCategory::Large, 359.0, 19.0, 30.0, false, 1, 1, 0},
      {"a light aircraft has no spoiler handle", AircraftCategory::Light, 90.0, 92.0, 60.0, true, 1, 0, 1},
      {"a helicopter has no spoilers nor flaps", AircraftCategory::Rotorcraft, 90.0, 110.0, 30.0, false, 0, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    LiveAct& act = aircraft(standAt, c.heading, FlightPhase::taxi, c.category);
    act.rollingOut = true;
    act.touchdownHeading = c.touchdown * deg;
    // A value unlike 0 and 1 shows whether the flaps were touched at all.
    act.flapsIndex = landingFlaps;
    act.points = {groundPoint(standAt, c.speed, now),
                  groundPoint(offset(standAt, c.heading, 300.0), c.speed, now + 500)};
    groundThrottleAndTurn(act);
    EXPECT_EQ(act.rollingOut, c.rolling);
    const std::vector<std::uint32_t> spoilers = sent(ClientEventId::EV_SPOILERS_SET);
    EXPECT_EQ(spoilers.size(), c.spoilerEvents);
    EXPECT_TRUE(std::all_of(spoilers.begin(), spoilers.end(), [](std::uint32_t v) { return v == 0; }));
    ASSERT_EQ(engineLeversQueue.size(), c.leverRecords);
    for (const EngineLeversRecord& levers : engineLeversQueue) {
      EXPECT_EQ(levers.spoilers, 0.0);
      EXPECT_EQ(levers.lever1, 0.0);
      EXPECT_EQ(levers.lever2, 0.0);
    }
    EXPECT_EQ(sent(ClientEventId::EV_FLAPS_SET).size(), c.flaps < 0 ? 0u : 1u);
    EXPECT_EQ(act.flapsIndex, c.flaps < 0 ? landingFlaps : c.flaps);
    // Leaving the runway heading ends the roll: the touch-down heading is cleared and the lights
    // change from landing to taxi.
    if (!c.rolling) {
      EXPECT_EQ(act.touchdownHeading, 0.0);
      EXPECT_EQ(act.throttleIndex, c.category == AircraftCategory::Rotorcraft ? 4 : 0);
      EXPECT_EQ(sent(ClientEventId::EV_TAXI_LIGHTS_SET), std::vector<std::uint32_t>{1});
      EXPECT_EQ(sent(ClientEventId::EV_LANDING_LIGHTS_SET), std::vector<std::uint32_t>{0});
      EXPECT_EQ(sent(ClientEventId::EV_CABIN_LIGHTS_SET), std::vector<std::uint32_t>{1});
    } else {
      EXPECT_TRUE(sent(ClientEventId::EV_TAXI_LIGHTS_SET).empty());
    }
  }

  // The ground leg runs the roll while the aircraft rolls out.
  reset();
  // The same 85 kt and 2 degrees as in the second row, but entered through groundLeg, which has to
  // reach the roll by itself.
  LiveAct& act = aircraft(standAt, 92.0, FlightPhase::taxi);
  act.rollingOut = true;
  act.touchdownHeading = 90.0 * deg;
  act.points = {groundPoint(standAt, 85.0, now), groundPoint(offset(standAt, 92.0, 300.0), 60.0, now + 500)};
  groundLeg(act);
  EXPECT_EQ(sent(ClientEventId::EV_SPOILERS_SET).size(), 1u);
  EXPECT_EQ(act.flapsIndex, 1);
}

// Either speed can raise the throttle step, the next point's needing 5 kt more than the current
// one's: 25 or 30 kt give step 4, 20 or 25 step 2, 15 or 20 step 1. 14 and 19 together stay below
// both and give 0. Before the take-off events even 30 kt give 0, and a helicopter has step 4 in
// both of its rows.
TEST_F(GroundMovement, TheThrottleOfATaxiFollowsItsSpeedOnlyAfterTheTakeOffEvents) {
  struct Case {
    const char* name;
    AircraftCategory category;
    bool tookOffSeen;
    double p0Speed;
    double p1Speed;
    std::int32_t step;
  };
  const std::vector<Case> cases = {
      {"taxiing out", AircraftCategory::Large, false, 30.0, 30.0, 0},
      {"a helicopter taxiing out", AircraftCategory::Rotorcraft, false, 15.0, 15.0, 4},
      {"rolling at 25 kt", AircraftCategory::Large, true, 25.0, 0.0, 4},
      {"next point at 30 kt", AircraftCategory::Large, true, 0.0, 30.0, 4},
      {"rolling at 20 kt", AircraftCategory::Large, true, 20.0, 0.0, 2},
      {"next point at 25 kt", AircraftCategory::Large, true, 0.0, 25.0, 2},
      {"rolling at 15 kt", AircraftCategory::Large, true, 15.0, 0.0, 1},
      {"next point at 20 kt", AircraftCategory::Large, true, 0.0, 20.0, 1},
      {"slower", AircraftCategory::Large, true, 14.0, 19.0, 0},
      {"a helicopter after them", AircraftCategory::Rotorcraft, true, 0.0, 0.0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    LiveAct& act = aircraft(standAt, 0.0, FlightPhase::taxi, c.category);
    act.tookOffSeen = c.tookOffSeen;
    act.points = {groundPoint(standAt, c.p0Speed, now), groundPoint(offset(standAt, 0.0, 100.0), c.p1Speed, now + 800)};
    groundLeg(act);
    EXPECT_EQ(act.throttleIndex, c.step);
    EXPECT_EQ(sent(ClientEventId::EV_THROTTLE_SET), std::vector<std::uint32_t>{gf_throttleValue(c.step)});
  }
}

// Each row starts with a wrong pitch, a bank and running steps for both, and the leg has to put
// the aircraft level at once: pitch to the static 0.01 of aircraft(), the others to 0. The windows
// shrink by 100, from 3000 to 2900, unless the take-off events were seen.
TEST_F(GroundMovement, AMovingGroundLegSitsLevelAndRunsItsCurveInTheLegsTime) {
  struct Case {
    const char* name;
    FlightPhase phase;
    bool tookOffSeen;
    bool curve;
    FlightPhase phaseAfter;
    double legSpeed;
    std::int32_t windows;
    bool throttleSent;
  };
  // The leg's speed is that of the point ahead, 12 kt, and is negative in a push back, where the
  // aircraft travels tail first. The row that comes from the air turns to taxi and sends no
  // throttle on that leg.
  const std::vector<Case> cases = {
      {"taxiing", FlightPhase::taxi, false, false, FlightPhase::taxi, 12.0, 2900, true},
      {"taxiing through a curve", FlightPhase::taxi, false, true, FlightPhase::taxi, 12.0, 2900, true},
      {"pushing back: backwards", FlightPhase::pushBack, false, false, FlightPhase::pushBack, -12.0, 2900, true},
      {"after the take-off events the windows stay", FlightPhase::taxi, true, false, FlightPhase::taxi, 12.0, 3000,
       true},
      {"on the ground after the air", FlightPhase::airborne, false, false, FlightPhase::taxi, 12.0, 2900, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    LiveAct& act = aircraft(standAt, 0.0, c.phase);
    act.tookOffSeen = c.tookOffSeen;
    act.lookBackTicks = 3000;
    act.lookAheadTicks = 3000;
    act.simState.pitch = -0.05;
    act.simState.bank = 0.1;
    act.pitchStep = 0.001;
    act.bankStep = 0.001;
    if (c.curve) {
      act.curve.controlEast = 10.0;
      act.curve.controlNorth = 10.0;
    }
    act.points = {groundPoint(standAt, 10.0, now), groundPoint(offset(standAt, 0.0, 100.0), 12.0, now + 800)};
    groundLeg(act);
    EXPECT_EQ(act.phase, c.phaseAfter);
    EXPECT_EQ(act.currentLegSpeed, c.legSpeed);
    EXPECT_EQ(act.lookBackTicks, c.windows);
    EXPECT_EQ(act.lookAheadTicks, c.windows);
    EXPECT_EQ(act.simState.pitch, 0.01);
    EXPECT_EQ(act.simState.bank, 0.0);
    EXPECT_EQ(act.pitchStep, 0.0);
    EXPECT_EQ(act.bankStep, 0.0);
    EXPECT_EQ(sent(ClientEventId::EV_THROTTLE_SET).empty(), !c.throttleSent);
    if (c.curve) {
      EXPECT_DOUBLE_EQ(act.curveStep, 1.0 / 800.0);
    }
  }

  // In the flare the attitude is left to it.
  reset();
  LiveAct& flaring = aircraft(standAt, 0.0, FlightPhase::taxi);
  // With a flare stage set, levelling the aircraft would undo the attitude the flare is flying, so
  // the pitch has to stay.
  flaring.flareStage = 2;
  flaring.simState.pitch = -0.05;
  flaring.points = {groundPoint(standAt, 10.0, now), groundPoint(offset(standAt, 0.0, 100.0), 12.0, now + 800)};
  groundLeg(flaring);
  EXPECT_EQ(flaring.simState.pitch, -0.05);
}

// The take-off needs its events seen, a taxi phase and enough speed at the current point: 50 kt
// do, 40 do not. With 150 kt ahead, two climbing points start it even when the first is still on
// the ground. Level points need the next one to be airborne, and at 130 kt even that does not
// start it.
TEST_F(GroundMovement, AFastGroundLegAfterTheTakeOffEventsTakesOff) {
  struct Case {
    const char* name;
    bool tookOffSeen;
    FlightPhase phase;
    double p0Speed;
    double nextSpeed;
    bool p1Airborne;
    double p1Climb;
    double p2Climb;
    bool takesOff;
    double altitudeStep;
  };
  // P1 at 200 ft when airborne, due in 500 ticks: taking off at once climbs 200 / 500 = 0.4 ft
  // a tick; otherwise at the Large class's 0.6.
  const std::vector<Case> cases = {
      {"climbing away", true, FlightPhase::taxi, 50.0, 150.0, true, 1500.0, 1500.0, true, 0.4},
      {"climbing, a ground point first", true, FlightPhase::taxi, 50.0, 150.0, false, 600.0, 1500.0, true, 0.6},
      {"level, at rotation speed", true, FlightPhase::taxi, 50.0, 150.0, true, 0.0, 0.0, true, 0.6},
      {"one point level, one climbing", true, FlightPhase::taxi, 50.0, 150.0, true, 256.0, 1500.0, true, 0.6},
      {"level, below rotation speed", true, FlightPhase::taxi, 50.0, 130.0, true, 0.0, 0.0, false, 0.0},
      {"level, a ground point first", true, FlightPhase::taxi, 50.0, 150.0, false, 0.0, 0.0, false, 0.0},
      {"slower than 43 kt", true, FlightPhase::taxi, 40.0, 150.0, true, 1500.0, 1500.0, false, 0.0},
      {"before the take-off events", false, FlightPhase::taxi, 50.0, 150.0, true, 1500.0, 1500.0, false, 0.0},
      {"already taking off", true, FlightPhase::takeOff, 50.0, 150.0, true, 1500.0, 1500.0, false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    LiveAct& act = aircraft(standAt, 0.0, c.phase);
    act.tookOffSeen = c.tookOffSeen;
    TrackPoint p1 = groundPoint(offset(standAt, 0.0, 300.0), c.nextSpeed, now + 500);
    p1.airborne = c.p1Airborne;
    p1.altitude = c.p1Airborne ? 200.0 : 0.0;
    p1.verticalRate = c.p1Climb;
    TrackPoint p2 = groundPoint(offset(standAt, 0.0, 900.0), c.nextSpeed, now + 1000);
    p2.airborne = true;
    p2.altitude = 400.0;
    p2.verticalRate = c.p2Climb;
    act.points = {groundPoint(standAt, c.p0Speed, now), p1, p2};
    groundLeg(act);
    EXPECT_EQ(act.phase, c.takesOff ? FlightPhase::takeOff : c.phase);
    // aircraft() gives rotationTicks 200, and a take-off loads the countdown with it; 1 is what
    // stays there otherwise.
    EXPECT_EQ(act.takeOffCountdown, c.takesOff ? 200 : 1);
    EXPECT_NEAR(act.altitudeStep, c.altitudeStep, 1e-12);
  }
}

// The path gets two points on the stand: one to arrive at, with the stand's heading as its track,
// and one to rest on 50 ticks later. The arrival is timed from the current tick, at 4 kt over the
// distance from the last track point, and not from that point's own due tick of now + 700.
TEST_F(GroundMovement, ThePathIntoAStandEndsStandingOnItFacingItsHeading) {
  struct Case {
    const char* name;
    double lastMetres;  // from the stand
    std::int32_t ticks;
    bool atTheStand;
    std::int32_t holdState;
    bool tookOffSeen;
    std::int32_t lookAhead;
  };
  // 30 m at 4 kt: 30 / 1852 / 4 x 360000 = 1457.8 -> 1458 ticks; half a metre would take 24.
  const std::vector<Case> cases = {
      {"30 m from the stand", 30.0, 1458, false, 0, false, 1000},
      {"half a metre short: at least a second", 0.5, 100, false, 1, false, 3000},
      {"already on it", 0.0, 100, true, 2, true, 5000},
  };
  const double standHeading = 60.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    LiveAct& act = aircraft(offset(standAt, 240.0, 50.0), 60.0, FlightPhase::enteringStand);
    act.holdState = c.holdState;
    act.tookOffSeen = c.tookOffSeen;
    act.simState.bank = 0.02;
    act.simState.altitude = 12.0;
    TrackPoint front = groundPoint(act.simPosition(), 6.0, now);
    // The mark of where the heading came from is set on the front point, and the arrival point has
    // to inherit it.
    front.headingFromAdsb = true;
    const LatLon lastAt = c.lastMetres == 0.0 ? standAt : offset(standAt, 240.0, c.lastMetres);
    act.points = {front, groundPoint(lastAt, 8.0, now + 700)};
    approachStandPath(act, standAt, standHeading * deg);
    ASSERT_EQ(act.points.size(), 4u);
    EXPECT_EQ(act.points[1].groundSpeed, 4.0) << "the last point slows to the push back speed";
    const TrackPoint& into = act.points[2];
    const TrackPoint& rest = act.points[3];
    EXPECT_EQ(into.lat, standAt.lat);
    EXPECT_EQ(into.lon, standAt.lon);
    // Bank and altitude come from the aircraft as it is now, 0.02 and 12, not from the points of
    // the track.
    ASSERT_TRUE(into.roll.has_value());
    EXPECT_EQ(*into.roll, 0.02);
    EXPECT_FALSE(into.headingValid);
    EXPECT_EQ(into.altitude, 12.0);
    EXPECT_EQ(into.groundSpeed, 4.0);
    EXPECT_EQ(into.speed, 4.0);
    EXPECT_NEAR(into.track, standHeading, 1e-9);
    EXPECT_EQ(into.verticalRate, 0.0);
    EXPECT_FALSE(into.airborne);
    // Already on the stand, there is no way to travel, so the arrival point is a standing one too.
    EXPECT_EQ(into.stationary, c.atTheStand);
    EXPECT_TRUE(into.headingFromAdsb);
    EXPECT_EQ(into.dueTick, now + c.ticks);
    EXPECT_EQ(rest.lat, standAt.lat);
    EXPECT_EQ(rest.lon, standAt.lon);
    EXPECT_EQ(rest.groundSpeed, 0.0);
    EXPECT_EQ(rest.speed, 0.0);
    EXPECT_TRUE(rest.stationary);
    EXPECT_EQ(rest.dueTick, now + c.ticks + 50);
    EXPECT_NEAR(act.legBearing, standHeading * deg, 1e-12);
    EXPECT_EQ(act.holdState, 0);
    EXPECT_EQ(act.lookAheadTicks, c.lookAhead);
  }
}

// The stand is taken when the aircraft is nearly at rest near its stop: 3 kt and 10 m do, 6 kt or
// 40 m do not. An aircraft that is holding passes at 8 kt and 60 m, but then the width of the
// search counts: a stand 40 m from the stop is found after a landing here and missed otherwise.
TEST_F(GroundMovement, AtTheEndOfItsTaxiASlowAircraftTakesTheStandNearItsStop) {
  struct Case {
    const char* name;
    double speed;
    double aircraftToStopMetres;
    FlightPhase previous;
    bool towed;
    std::int32_t holdState;
    bool landedHere;
    double standFromStopMetres;  // below 0: no stands
    bool takes;
  };
  const std::vector<Case> cases = {
      {"slow and near its stop", 3.0, 10.0, FlightPhase::taxi, false, 0, false, 10.0, true},
      {"still faster than 5 kt", 6.0, 10.0, FlightPhase::taxi, false, 0, false, 10.0, false},
      {"40 m from its stop", 3.0, 40.0, FlightPhase::taxi, false, 0, false, 10.0, false},
      {"just pushed back", 3.0, 10.0, FlightPhase::pushedBack, false, 0, false, 10.0, false},
      {"just left its stand", 3.0, 10.0, FlightPhase::atStand, false, 0, false, 10.0, false},
      {"towed off its stand", 3.0, 10.0, FlightPhase::atStand, true, 0, false, 10.0, true},
      {"holding after landing: the wide search", 8.0, 60.0, FlightPhase::taxi, false, 1, true, 40.0, true},
      {"holding, not landed here: the narrow search", 8.0, 60.0, FlightPhase::taxi, false, 1, false, 40.0, false},
      {"no stands loaded", 3.0, 10.0, FlightPhase::taxi, false, 0, false, -1.0, false},
  };
  const LatLon stop{50.0, 8.5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    if (c.standFromStopMetres >= 0.0) stand(offset(stop, 90.0, c.standFromStopMetres), 120.0, 30.0);
    LiveAct& act = aircraft(offset(stop, 270.0, c.aircraftToStopMetres), 90.0, FlightPhase::taxi);
    // An aircraft fresh from a stand or a push back could otherwise fall straight back onto it;
    // being towed lifts this for the one from the stand.
    act.previousPhase = c.previous;
    act.towed = c.towed;
    act.holdState = c.holdState;
    act.landedHere = c.landedHere;
    TrackPoint stopped = groundPoint(stop, 0.0, now + 3000);
    stopped.stationary = true;
    act.points = {groundPoint(act.simPosition(), c.speed, now), groundPoint(stop, c.speed, now + 2000), stopped};
    groundPhase(act);
    EXPECT_EQ(act.phase, c.takes ? FlightPhase::enteringStand : FlightPhase::taxi);
    // Three points either way: the untouched track, or the aircraft's point followed by the
    // arrival and the rest on the stand.
    ASSERT_EQ(act.points.size(), 3u);
    if (!c.takes) continue;
    EXPECT_EQ(act.standIndex, 1);
    EXPECT_NEAR(metresBetween(lf_pointAt(act.points[1]), offset(stop, 90.0, c.standFromStopMetres)), 0.0, 1e-6);
    EXPECT_TRUE(act.points[2].stationary);
    EXPECT_EQ(act.holdState, 0);
    EXPECT_NEAR(act.legBearing, 120.0 * deg, 1e-12);
    EXPECT_FALSE(lf_hasCurve(act));
    // The way in is aimed at the stand's heading, 30 degrees off the aircraft's.
    EXPECT_TRUE(act.turnToBearing);
    EXPECT_NEAR(act.straightTurnAngle, 30.0, 1e-9);
  }
}

// The entry ends with the track run dry, and the distance to the stand decides. At 1.5 m the
// aircraft parks, shuts its engines down and gets a point a week ahead: 7 x 24 x 3600 x 100 =
// 60480000 ticks. At 3 m it has stopped short and goes back to taxi with its stop extended.
TEST_F(GroundMovement, AnEntryEndingNearItsStandParksThereAndOneStoppingShortTaxisOn) {
  struct Case {
    const char* name;
    double metresOff;
    bool towed;
    bool parks;
  };
  const std::vector<Case> cases = {
      {"1.5 m from the stand", 1.5, false, true},
      {"3 m from the stand", 3.0, false, false},
      {"a towed aircraft 1 m from it", 1.0, true, true},
  };
  const DaySlot slot = gf_makeDaySlot(3, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    hh_now = slot;
    ParkingPosition& s = stand(standAt, 90.0);
    LiveAct& act = aircraft(offset(standAt, 200.0, c.metresOff), 90.0, FlightPhase::enteringStand);
    standOn(act, s);
    act.towed = c.towed;
    // Left over from the way in; both have to be cleared on arrival, or the next entry would start
    // with them.
    act.lastStandDistance = 0.01;
    act.standDistanceSteps = 2;
    act.points = {groundPoint(standAt, 0.0, now)};
    ASSERT_TRUE(trackRanDry(act));
    EXPECT_EQ(act.phase, c.parks ? FlightPhase::atStand : FlightPhase::taxi);
    EXPECT_EQ(act.previousPhase, FlightPhase::enteringStand);
    EXPECT_EQ(sent(ClientEventId::EV_ENGINE_AUTO_SHUTDOWN).size(), c.parks ? 1u : 0u);
    ASSERT_EQ(act.points.size(), 2u);
    EXPECT_TRUE(act.points[1].stationary);
    if (!c.parks) {
      // The intake's extrapolation: a standing point 3 s on, with a budget of ten.
      EXPECT_EQ(act.points[1].dueTick, now + 300);
      EXPECT_EQ(act.holdState, 10);
      EXPECT_EQ(act.parkedSince, 0u);
      continue;
    }
    EXPECT_TRUE(act.points[0].stationary);
    EXPECT_EQ(act.parkedSince, slot);
    // The manual clock stands still, so reading it again gives the very time of the arrival.
    EXPECT_EQ(act.standArrivalTicks, gf_standClockTicks());
    EXPECT_EQ(act.lastStandDistance, 0.0);
    EXPECT_EQ(act.standDistanceSteps, 0);
    EXPECT_EQ(act.throttleIndex, 0);
    EXPECT_EQ(act.flapsIndex, 0);
    ASSERT_FALSE(parkedCheckHexIds.empty());
    EXPECT_EQ(parkedCheckHexIds.back(), hex);
    // At the stand one point a week ahead.
    EXPECT_EQ(act.points[1].dueTick, now + 300 + 60480000);
    EXPECT_EQ(act.holdState, 1);
  }
  const std::vector<std::string> lines = log.lines();
  EXPECT_EQ(linesWith(lines, "B4      : DLH1     arrived at stand "), 2u);
  EXPECT_EQ(linesWith(lines, "          towed aircraft DLH1"), 1u);
}

// The stand learns from the aircraft parked on it. A change is written and counted when the stand
// was not yet a cargo stand; in the third row the stand already is one, and just the aircraft's
// own cargoStand flag catches up.
TEST_F(GroundMovement, ACargoAircraftMarksItsStandAsACargoStandWhateverTheLogSetting) {
  struct Case {
    const char* name;
    bool cargoAircraft;
    bool standCargo;
    bool knownCargoStand;
    bool marks;
  };
  const std::vector<Case> cases = {
      {"a cargo aircraft on a passenger stand", true, false, false, true},
      {"a cargo aircraft on a cargo stand", true, true, true, false},
      {"a cargo aircraft on a stand flagged since it took it", true, true, false, false},
      {"a passenger aircraft", false, false, false, false},
  };
  AirportRecord park;
  park.code = "EDDX";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    LOG.liveValue = false;
    parkAirport.set(park);
    ParkingPosition& s = stand(standAt, 90.0);
    s.cargo = c.standCargo;
    LiveAct& act = aircraft(standAt, 90.0, FlightPhase::enteringStand);
    standOn(act, s);
    act.cargo = c.cargoAircraft;
    act.cargoStand = c.knownCargoStand;
    act.points = {groundPoint(standAt, 0.0, now)};
    // The log keeps the lines of earlier rows, so what comes after this count belongs to the
    // arrival.
    const std::size_t linesBefore = log.lines().size();
    arrivedAtStand(act);
    ASSERT_EQ(act.phase, FlightPhase::atStand);
    EXPECT_EQ(s.cargo, c.cargoAircraft);
    EXPECT_EQ(s.cargoChanged, c.marks);
    EXPECT_EQ(act.cargoStand, c.cargoAircraft);
    EXPECT_EQ(mainWindowState.learnUpdateCount.load(), c.marks ? 1 : 0);
    const std::vector<std::string> lines = log.lines();
    const std::string warning =
        "EDDX stand: B4, cargo attribute set to true, " + act.identity.identityText() + " parked here";
    const std::vector<std::string> added(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end());
    EXPECT_EQ(linesWith(added, warning), c.marks ? 1u : 0u);
    EXPECT_EQ(added.size(), c.marks ? 1u : 0u) << "with LOG off nothing else is written";
    EXPECT_TRUE(s.occupied);
    if (c.cargoAircraft) {
      EXPECT_EQ(sent(ClientEventId::EV_CABIN_LIGHTS_SET), std::vector<std::uint32_t>{0}) << "no cabin lit at cargo";
    }
  }
}

// The same marking for an aircraft that appears on the stand without an entry: placeOnStandOrTrack
// has to lead to the same flags as arrivedAtStand.
TEST_F(GroundMovement, ACargoAircraftPlacedOnAPassengerStandMarksIt) {
  AirportRecord park;
  park.code = "EDDX";
  park.lat = standAt.lat;
  park.lon = standAt.lon;
  parkAirport.set(park);
  LOG.liveValue = false;
  COLLISION_USER_GND.liveValue = false;
  ParkingPosition& s = stand(standAt, 90.0, 30.0);
  AircraftProfile profile;
  profile.identity.callsign = "BOX7";
  profile.identity.airline = "BOX";
  profile.identity.type = "A320";
  profile.hexId = 0x4B0777;
  profile.cargo = true;
  TrackPoint first = groundPoint(standAt, 0.0, now);
  first.stationary = true;
  LiveAct act(first, std::move(profile), 1.0);
  // The second point is the first again 500 ticks later, so the aircraft stands still and is
  // placed on the stand.
  act.points.push_back(first);
  act.points.back().dueTick = now + 500;
  giveLivery(0x4B0777);
  LiveAct& placed = gf_appendLiveAct(std::move(act));
  placeOnStandOrTrack(placed);
  ASSERT_EQ(placed.phase, FlightPhase::atStand);
  EXPECT_TRUE(s.cargo);
  EXPECT_TRUE(s.cargoChanged);
  EXPECT_TRUE(placed.cargoStand);
  EXPECT_EQ(linesWith(log.lines(), "EDDX stand: B4, cargo attribute set to true, " + placed.identity.identityText()),
            1u);
}

// The object is created anew, so the track has to start where the aircraft is now: a point due at
// the next tick is put in front. At the stand the track ends up with two points whatever its
// length; in a taxi the old points stay behind the new one, which makes 2 points into 3.
TEST_F(GroundMovement, ALiveryChangeStartsTheTrackAgainFromWhereTheAircraftIs) {
  struct Case {
    const char* name;
    FlightPhase phase;
    std::size_t points;
    bool onItsTarget;
    bool logged;
  };
  const std::vector<Case> cases = {
      {"at the stand with three points", FlightPhase::atStand, 3, true, true},
      {"at the stand with one point", FlightPhase::atStand, 1, true, false},
      {"taxiing towards its target", FlightPhase::taxi, 2, false, false},
      {"taxiing, standing on its target", FlightPhase::taxi, 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    LOG.liveValue = false;
    const ParkingPosition& s = stand(standAt, 45.0);
    LiveAct& act = aircraft(standAt, 45.0, c.phase);
    standOn(act, s);
    act.simState.bank = 0.03;
    act.simState.altitude = 5.0;
    const LatLon target = c.onItsTarget ? standAt : offset(standAt, 45.0, 30.0);
    act.points.clear();
    for (std::size_t i = 0; i < c.points; ++i)
      act.points.push_back(groundPoint(i == 0 ? target : offset(target, 45.0, 40.0 * static_cast<double>(i)), 5.0,
                                       now + 100 + 500 * static_cast<std::int32_t>(i)));
    const TrackPoint oldFront = act.points.front();
    const std::size_t linesBefore = log.lines().size();
    liveryChange(act);
    EXPECT_EQ(act.state, ActState::recreate);
    const bool atStand = c.phase == FlightPhase::atStand;
    ASSERT_EQ(act.points.size(), atStand ? 2u : c.points + 1);
    const TrackPoint& fresh = act.points[0];
    const TrackPoint& front = act.points[1];
    EXPECT_EQ(fresh.dueTick, now + 1);
    EXPECT_EQ(front.dueTick, oldFront.dueTick);
    // With the aircraft already on its target the old front becomes a standing point, as there is
    // no way left to it.
    EXPECT_EQ(front.stationary, c.onItsTarget);
    if (atStand) {
      EXPECT_NEAR(front.track, 45.0, 1e-9);
      EXPECT_TRUE(fresh.stationary);
      EXPECT_EQ(fresh.lat, oldFront.lat);
      EXPECT_NEAR(fresh.track, 45.0, 1e-9);
    } else {
      EXPECT_EQ(fresh.lat, act.simState.lat);
      EXPECT_EQ(fresh.lon, act.simState.lon);
      ASSERT_TRUE(fresh.roll.has_value());
      EXPECT_EQ(*fresh.roll, 0.03);
      EXPECT_EQ(fresh.altitude, 5.0);
      EXPECT_EQ(fresh.groundSpeed, oldFront.groundSpeed);
    }
    const std::vector<std::string> lines = log.lines();
    const std::vector<std::string> added(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end());
    ASSERT_EQ(added.size(), c.logged ? 1u : 0u) << "written with LOG off";
    if (c.logged) {
      EXPECT_NE(added[0].find("B4      : DLH1 "), std::string::npos);
      EXPECT_NE(added[0].find(" livery change stream.size: 3 !"), std::string::npos);
    }
  }

  // A new callsign from the feed goes the same way.
  reset();
  GUID_CHANGES.liveValue = true;
  LiveAct& act = aircraft(standAt, 45.0, FlightPhase::taxi);
  act.points = {groundPoint(offset(standAt, 45.0, 30.0), 5.0, now + 100)};
  // The record says DLH2 for the aircraft shown as DLH1: the object under the old callsign is
  // queued for removal, and the aircraft waits for its new one.
  LiveTrafficRecord record = testing_support::makeRecord(testing_support::RecordSpec().withCallsign("DLH2"));
  EXPECT_FALSE(mergeFeedIdentity(act, record));
  EXPECT_EQ(act.state, ActState::recreate);
  ASSERT_EQ(act.points.size(), 2u);
  EXPECT_EQ(act.points[0].dueTick, now + 1);
  EXPECT_EQ(act.points[0].lat, standAt.lat);
  ASSERT_FALSE(pendingRemovals.empty());
  EXPECT_EQ(pendingRemovals.back(), act.objectId);
}

// Nothing is placed by hand after the start: the aircraft taxis towards its stop 15 m away, takes
// the stand 15 m beyond it, turns from 90 to the stand's 60 degrees and parks. The step lengths
// are watched on the way, so a jump between two legs fails the test even if the end is right.
TEST_F(GroundMovement, TickByTickAnAircraftTaxisIntoItsStandAndParksFacingItsHeading) {
  const ParkingPosition& s = stand(standAt, 60.0, 30.0);
  const LatLon stop = offset(standAt, 270.0, 15.0);
  const LatLon start = offset(standAt, 270.0, 30.0);
  LiveAct& act = aircraft(start, 90.0, FlightPhase::taxi);
  TrackPoint stopped = groundPoint(stop, 0.0, now + 2000);
  stopped.stationary = true;
  // 15 m at 3 kt: 972 ticks.
  act.points = {groundPoint(start, 3.0, now), groundPoint(stop, 3.0, now + 972), stopped};
  LatLon before = start;
  double longestStep = 0.0;
  bool entered = false;
  // The loop sets the tick itself, with one motion pass for each. The whole 30 m at 3 kt would
  // take 1944 ticks, so 2500 leave time to spare.
  for (std::int32_t t = now; t < now + 2500; ++t) {
    engineTick = t;
    lf_moveLiveActs();
    const LiveAct& moving = liveActs.front();
    // The entry is over by the end of the loop, so its phase is caught while it lasts.
    entered = entered || moving.phase == FlightPhase::enteringStand;
    longestStep = std::max(longestStep, metresBetween(before, moving.simPosition()));
    before = moving.simPosition();
  }
  const LiveAct& parked = liveActs.front();
  EXPECT_TRUE(entered);
  EXPECT_EQ(parked.phase, FlightPhase::atStand);
  EXPECT_EQ(parked.standIndex, s.index);
  EXPECT_LT(metresBetween(parked.simPosition(), standAt), 0.01);
  EXPECT_LE(offDegrees(parked.simState.heading / deg, 60.0), 0.5 + 1e-9);
  // 4 kt is 0.0206 m a tick.
  EXPECT_LT(longestStep, 0.025);
  EXPECT_EQ(sent(ClientEventId::EV_ENGINE_AUTO_SHUTDOWN).size(), 1u);
  EXPECT_EQ(linesWith(log.lines(), "B4      : DLH1     arrived at stand "), 1u);
}

// Runs from the parked state to the end of the push, with feed and motion working together: three
// sightings farther and farther behind the stand start the departure, a later one gives the
// direction of the turn, and the rest is left to the ticks. The push ends 50 m south of the stand,
// plus a half span of 17 m to one side when it turns.
TEST_F(GroundMovement, TickByTickAParkedAircraftSeenLeavingPushesBackAndStartsItsEngines) {
  enum class End { straight, tailWest, tailEast };
  struct Case {
    const char* name;
    double feedTrack;  // 0: no direction
    End end;
  };
  const std::vector<Case> cases = {
      {"no direction seen: a straight push", 0.0, End::straight},
      {"the nose swings east", 30.0, End::tailWest},
      {"the nose swings west", 330.0, End::tailEast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    ParkingPosition& s = stand(standAt, 0.0, 20.0);
    s.occupied = true;
    LiveAct& parked = aircraft(standAt, 0.0, FlightPhase::atStand);
    standOn(parked, s);
    parked.previousPhase = FlightPhase::initial;
    parked.holdState = 1;
    // This is the kind of point an arrival leaves behind: due a week ahead, it holds the aircraft
    // until the feed shows a departure.
    TrackPoint week = groundPoint(standAt, 0.0, now + 60480000);
    week.stationary = true;
    parked.points = {week};
    // Seen farther and farther behind the stand: the third point is a departure.
    for (const double metres : {4.0, 10.0, 25.0})
      addFeedPoint(parked, groundPoint(offset(standAt, 180.0, metres), 3.0, now + 500));
    ASSERT_EQ(parked.points.size(), 2u);
    EXPECT_TRUE(parked.departing);
    EXPECT_FALSE(s.occupied);
    EXPECT_EQ(parked.points.front().dueTick, now + 1) << "the week-long stand point ends";

    // A hundred ticks are enough to leave the stand and too few to reach the middle of the push,
    // some 1215 ticks in, where the direction is asked for, so the sighting below still counts.
    moveUntil(now + 100);
    ASSERT_EQ(liveActs.front().phase, FlightPhase::pushBack);
    if (c.feedTrack != 0.0) {
      TrackPoint seen = groundPoint(offset(standAt, 180.0, 30.0), 3.0, now + 900);
      seen.track = c.feedTrack;
      addFeedPoint(liveActs.front(), seen);
    }
    // The longer way, with the turn, ends about 2684 ticks after the push began: 1215 to the
    // middle and 1469 on.
    moveUntil(now + 4000);
    const LiveAct& act = liveActs.front();
    EXPECT_EQ(act.phase, FlightPhase::pushedBack);
    EXPECT_EQ(sent(ClientEventId::EV_ENGINE_AUTO_START).size(), 1u);
    const LatLon pushEnd = offset(standAt, 180.0, 50.0);
    switch (c.end) {
      case End::straight:
        EXPECT_LT(metresBetween(act.simPosition(), pushEnd), 0.05);
        EXPECT_LE(offDegrees(act.simState.heading / deg, 0.0), 1e-6) << "pushed straight, it keeps its heading";
        break;
      case End::tailWest:
        EXPECT_LT(metresBetween(act.simPosition(), offset(pushEnd, 270.0, halfSpanMetres)), 0.05);
        // Tail west means nose east: the heading has come round from 0 to about 90 degrees, and
        // the last few degrees may be missing.
        EXPECT_LT(offDegrees(act.simState.heading / deg, 90.0), 5.0);
        break;
      case End::tailEast:
        EXPECT_LT(metresBetween(act.simPosition(), offset(pushEnd, 90.0, halfSpanMetres)), 0.05);
        EXPECT_LT(offDegrees(act.simState.heading / deg, 270.0), 5.0);
        break;
    }
  }
}
