// The per-tick motion of live aircraft: leg timing, the vertical profile, pitch and bank
// limits by class, lights and configuration by height, the integration step with its turns
// and curves, the antimeridian, and the hand-over of the positions to the simulator link.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "airports/park_airport.h"
#include "engine/air_movement.h"
#include "engine/engine_state.h"
#include "engine/engine_test_support.h"
#include "engine/feed_intake.h"
#include "engine/motion_support.h"
#include "feed/feed_handover.h"
#include "feed/weather_reader.h"
#include "refdata/reference_database.h"
#include "shell/geometry.h"
#include "shell/parameters.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/user_aircraft.h"

using namespace hvl;

namespace {

// Multiply degrees by this to get the radians that the aircraft state holds, and divide by it to
// get back. The case tables below give angles in degrees, so nearly every comparison of a heading,
// pitch or bank passes through it.
constexpr double deg = degreesToRadians;
// A tick is 10 ms, so a second has 100 ticks and a minute 6000. The start lies far above zero, so
// a due tick mistaken for a duration, or the reverse, gives a plainly different number.
constexpr std::int32_t now0 = 100000;
constexpr std::uint32_t hex = 0x4B0001;
// Multiplying metres by this gives the nautical miles that ahead() takes, and dividing a distance
// in nautical miles by it gives metres.
constexpr double metre = 1.0 / 1852.0;  // nm

// The altitude alone decides whether the point counts as airborne: 0 or less makes a ground point,
// anything above an airborne one. The one speed given fills both speed fields. Fields not set here
// keep the defaults of TrackPoint, so a test that needs a reported heading, a roll or the
// stationary flag sets it afterwards.
TrackPoint pointAt(LatLon p, double altitude, double knots, double verticalRate, std::int32_t due) {
  TrackPoint point;
  point.lat = p.lat;
  point.lon = p.lon;
  point.altitude = altitude;
  point.airborne = altitude > 0.0;
  point.groundSpeed = knots;
  point.speed = knots;
  point.verticalRate = verticalRate;
  point.dueTick = due;
  return point;
}

// Takes degrees and nautical miles and converts them to the radians and feet that the geometry
// function wants. Bearings outside 0 to 360, such as 350 + 30 = 380, occur in the turn cases
// below.
LatLon ahead(LatLon from, double bearingDegrees, double nm) {
  return gf_destinationPoint(from, bearingDegrees * deg, nm * feetPerNm);
}

// Ticks of a leg of that length at 60 kt: one nautical mile takes a minute.
std::int32_t ticksAt60(double nm) { return static_cast<std::int32_t>(std::lround(nm * 6000.0)); }

// Brings the angle into the normal range of degrees. Results are still compared through
// gf_angleDiffDegrees, because 359.9 and 0.1 are close as headings but far apart as numbers.
double headingDegrees(double radians) { return gf_normalizeDegrees(radians / deg); }

// Tests either call tick() and look at what reached the link, or call startLeg and stepAlongLeg
// directly on one record to look at single steps. The engine state is global, so a test that loops
// over cases calls startOver() before building the next aircraft.
class AirMovement : public testing_support::EngineFixture {
 protected:
  AirMovement() { engineTick = now0; }

  // An active aircraft in the air at the first point of its track, heading north.
  static LiveAct& flying(AircraftCategory category, const std::vector<TrackPoint>& track, double agl = 5000.0) {
    // The limits for climb and turn are derived from the category here, as plain values in the
    // record. A test that wants another limit overwrites it after this call and before startLeg,
    // which is where the steps of the leg are worked out.
    LiveAct act = testing_support::makeLive(hex, "TST1", ActState::active, lf_pointAt(track.front()));
    act.category = static_cast<std::int32_t>(category);
    act.maxClimbStep = gf_maxClimbStepOf(act.category);
    act.baseTurnRate = gf_turnRateOf(act.category);
    act.turnRate = act.baseTurnRate;
    act.phase = FlightPhase::airborne;
    act.agl = agl;
    act.simState.altitude = track.front().altitude;
    act.points.assign(track.begin(), track.end());
    // The reference points at the stored record, not at the local one that was moved away. It must
    // not be used after startOver() or after a pass that removes the record.
    return gf_appendLiveAct(std::move(act));
  }
  // The order matters: the engine is cleared first, then the clock is set back, and last the event
  // queue is drained so that a case sees only the events it caused itself.
  static void startOver() {
    EngineFixture::clearEngine();
    engineTick = now0;
    takeEvents();
  }
  // Copies and empties the queue under the same lock, so an event is returned once and a later
  // call yields only what was queued since. Tests rely on this to tell the events of one leg from
  // those of the leg before.
  static std::vector<ClientEventRecord> takeEvents() {
    std::lock_guard lock(simMutex);
    std::vector<ClientEventRecord> events = eventQueue;
    eventQueue.clear();
    return events;
  }
  // An empty result means the event was not sent at all, while a result with one element also
  // proves that it was sent just once. The order of sending is kept.
  static std::vector<std::uint32_t> dataOf(const std::vector<ClientEventRecord>& events, std::uint32_t eventId) {
    std::vector<std::uint32_t> values;
    for (const ClientEventRecord& e : events)
      if (e.eventId == eventId) values.push_back(e.data);
    return values;
  }
  // One pass of the motion, then the next tick.
  static void tick() {
    // The pass runs with the old tick and the clock advances afterwards. A leg started at tick
    // 100000 with 25 ticks is therefore complete after the pass at 100024, when the clock already
    // shows its due tick 100025.
    lf_moveLiveActs();
    engineTick.store(engineTick.load() + 1);
  }
  // What the link received for the object at the last hand-over.
  static std::optional<AiPositionUpdate> sentFor(std::uint32_t objectId) {
    // Reads the front buffer, the one the link consumes. An empty optional means that the object
    // was not part of the last hand-over, which the removal and busy-link tests use as their
    // proof.
    std::lock_guard lock(simMutex);
    for (const AiPositionUpdate& u : *positionBuffers.front)
      if (u.objectId == objectId) return u;
    return std::nullopt;
  }
};

}  // namespace

TEST_F(AirMovement, AStraightLegReachesItsTargetExactlyAtItsDueTick) {
  struct Case {
    const char* name;
    double nm;
    double knots;
    std::int32_t feedTicks;  // the feed's due tick, from now
    std::int32_t ticks;      // the leg as flown
    double climb;            // feet over the leg
  };
  // At 360 kt one nautical mile takes 10 s, or 1000 ticks. In the second row 0.01 nm at 3600 kt
  // would take a single tick and the feed allows 10, yet the leg is stretched to the minimum of
  // 25.
  const std::vector<Case> cases = {
      {"1 nm in 10 s", 1.0, 360.0, 1000, 1000, 100.0},
      {"due in 100 ms: still 25 ticks", 0.01, 3600.0, 10, 25, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    const LatLon from{50.0, 8.0};
    const LatLon to = ahead(from, 45.0, c.nm);
    const std::uint32_t objectId =
        flying(AircraftCategory::Large, {pointAt(from, 5000.0, c.knots, 0.0, now0),
                                         pointAt(to, 5000.0 + c.climb, c.knots, 600.0, now0 + c.feedTicks)})
            .objectId;
    std::vector<AiPositionUpdate> sent;
    for (std::int32_t k = 0; k < c.ticks; ++k) {
      tick();
      const auto update = sentFor(objectId);
      ASSERT_TRUE(update.has_value()) << "tick " << k;
      sent.push_back(*update);
      // Only the first pass starts the leg. From then on the front of the track is the target,
      // because the point just reached has been dropped, and its due tick has been rewritten to
      // the length actually flown. In the short case that is 100025 instead of the feed's 100010.
      if (k == 0) {
        const LiveAct& act = liveActs.front();
        EXPECT_EQ(act.points.front().dueTick, now0 + c.ticks);
        EXPECT_DOUBLE_EQ(act.latStep, (to.lat - from.lat) / c.ticks);
        EXPECT_DOUBLE_EQ(act.lonStep, (to.lon - from.lon) / c.ticks);
      }
    }
    // The target is reached by adding the same step again and again, so the position is compared
    // with a small tolerance for accumulated rounding and not for equality.
    const AiPositionUpdate& last = sent.back();
    EXPECT_NEAR(last.lat, to.lat, 1e-9);
    EXPECT_NEAR(last.lon, to.lon, 1e-9);
    EXPECT_NEAR(last.altitude, 5000.0 + c.climb, 1e-6);
    // One tick earlier it was still a whole step short.
    const AiPositionUpdate& before = sent[sent.size() - 2];
    // A full step is nm / ticks, 0.001 nm in the first case. Asking for more than 0.9 of it
    // catches a leg that arrives a tick early and then stands still. The remaining tenth leaves
    // room for the distance formula.
    EXPECT_GT(gf_distanceNm({before.lat, before.lon}, to), 0.9 * c.nm / c.ticks);
    // The leg's vertical rate in feet per second and its airspeed go with every record.
    EXPECT_DOUBLE_EQ(last.verticalSpeed, 10.0);
    EXPECT_DOUBLE_EQ(last.trueAirspeed, c.knots);
    EXPECT_EQ(liveActs.front().points.front().dueTick, engineTick.load());
  }
}

TEST_F(AirMovement, ClimbStepsKeepToTheClassLimitAndClimbAtLeastAFifthOfAFootNearTheGround) {
  struct Case {
    const char* name;
    double p0Altitude;
    double p1Altitude;
    double altitude;  // where the aircraft is
    double agl;
    double maxClimbStep;
    double step;  // feet per tick over the 6000 ticks of the leg
  };
  // At 1000 ft or lower the step is raised to 0.2 ft, but the class limit still wins: with a limit
  // of 0.15 the step is 0.15. From a ground point the climb is measured from the aircraft's own
  // altitude, so 600 to 3600 ft over 6000 ticks gives 0.5. A target below the aircraft then gives
  // level flight and no descent.
  const std::vector<Case> cases = {
      {"600 ft in 60 s, 2000 ft above the ground", 3000.0, 3600.0, 3000.0, 2000.0, 0.6, 0.1},
      {"600 ft in 60 s, 1000 ft above the ground", 3000.0, 3600.0, 3000.0, 1000.0, 0.6, 0.2},
      {"near the ground, a low class limit", 3000.0, 3600.0, 3000.0, 800.0, 0.15, 0.15},
      {"steep climb high up: the class limit", 3000.0, 9000.0, 3000.0, 2000.0, 0.6, 0.6},
      {"descent high up", 3600.0, 3000.0, 3600.0, 2000.0, 0.6, -0.1},
      {"descent near the ground becomes the least climb", 3600.0, 3000.0, 3600.0, 900.0, 0.6, 0.2},
      {"from a ground point: its own step", 0.0, 3600.0, 600.0, 2000.0, 0.6, 0.5},
      {"from a ground point: the class limit", 0.0, 3600.0, 0.0, 2000.0, 0.5, 0.5},
      {"from a ground point to a lower point: level", 0.0, 300.0, 600.0, 2000.0, 0.6, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    const LatLon from{50.0, 8.0};
    LiveAct& act = flying(AircraftCategory::Large,
                          {pointAt(from, c.p0Altitude, 60.0, 0.0, now0),
                           pointAt(ahead(from, 0.0, 1.0), c.p1Altitude, 60.0, 0.0, now0 + ticksAt60(1.0))},
                          c.agl);
    // Both values replace what flying() derived from the category and the first point. They have
    // to be in place before startLeg, which reads them once and stores the resulting step.
    act.maxClimbStep = c.maxClimbStep;
    act.simState.altitude = c.altitude;
    startLeg(act);
    EXPECT_NEAR(act.altitudeStep, c.step, 1e-12);
    // The step is fixed for the whole leg: 100 calls must move the aircraft by exactly 100 steps,
    // without the height limit being applied again on the way.
    for (int k = 0; k < 100; ++k) stepAlongLeg(act);
    EXPECT_NEAR(act.simState.altitude, c.altitude + 100.0 * c.step, 1e-9);
  }
}

TEST_F(AirMovement, ThePitchAimsAtTheLegsVerticalRateAndMovesNoFasterThanItsClass) {
  struct Case {
    const char* name;
    AircraftCategory category;
    double verticalRate;  // ft/min of the target point
    double nm;            // leg length at 60 kt
    double targetDegrees;
    double limitDegrees;  // per tick
  };
  using C = AircraftCategory;
  // Negative pitch is nose up. Level flight aims at -3 degrees; 2400 ft/min up takes 8.8 degrees
  // off that, 3000 ft/min down adds 5.5, and 600 ft/min down adds 1.1. Climb and descent thus have
  // different slopes, and rates beyond those two ends count as the ends themselves.
  const std::vector<Case> cases = {
      {"level flight", C::Large, 0.0, 1.0, -3.0, 0.0075},
      {"2400 ft/min up", C::Large, 2400.0, 1.0, -11.8, 0.0075},
      {"3000 ft/min up counts as 2400", C::Large, 3000.0, 1.0, -11.8, 0.0075},
      {"600 ft/min down", C::Large, -600.0, 1.0, -1.9, 0.0075},
      {"3000 ft/min down", C::Large, -3000.0, 1.0, 2.5, 0.0075},
      {"6000 ft/min down counts as 3000", C::Large, -6000.0, 1.0, 2.5, 0.0075},
      {"short leg, Light", C::Light, 2400.0, 0.1, -11.8, 0.01},
      {"short leg, Buzjets", C::Buzjets, 2400.0, 0.1, -11.8, 0.0085},
      {"short leg, Large", C::Large, 2400.0, 0.1, -11.8, 0.0075},
      {"short leg, Heavy", C::Heavy, 2400.0, 0.1, -11.8, 0.005},
      {"short leg, HighPerf", C::HighPerf, 2400.0, 0.1, -11.8, 0.03},
      {"short leg, Rotorcraft", C::Rotorcraft, -3000.0, 0.1, 2.5, 0.03},
  };
  constexpr double startDegrees = -3.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    const LatLon from{50.0, 8.0};
    const std::int32_t ticks = ticksAt60(c.nm);
    // Both points lie at 5000 ft, so the pitch can come only from the vertical rate reported with
    // the target and not from a difference in altitude.
    LiveAct& act = flying(c.category, {pointAt(from, 5000.0, 60.0, 0.0, now0),
                                       pointAt(ahead(from, 0.0, c.nm), 5000.0, 60.0, c.verticalRate, now0 + ticks)});
    act.simState.pitch = startDegrees * deg;
    startLeg(act);
    // The change is spread evenly over the leg and then cut to the class limit. For Large on the
    // short leg, -8.8 degrees over 600 ticks would be -0.0147 per tick, which is cut to -0.0075.
    const double wanted = (c.targetDegrees - startDegrees) / ticks;
    const double expected = std::clamp(wanted, -c.limitDegrees, c.limitDegrees);
    EXPECT_NEAR(act.pitchStep / deg, expected, 1e-12);
    double pitch = act.simState.pitch;
    for (std::int32_t k = 0; k < ticks; ++k) {
      stepAlongLeg(act);
      ASSERT_LE(std::abs(act.simState.pitch - pitch), c.limitDegrees * deg * (1.0 + 1e-9)) << "tick " << k;
      pitch = act.simState.pitch;
    }
    // When the limit cuts the step, the target is not reached within the leg. Large gets from -3
    // to -7.5 degrees in 600 ticks, not to -11.8, while HighPerf with its limit of 0.03 arrives.
    const double reached = std::abs(wanted) <= c.limitDegrees ? c.targetDegrees : startDegrees + expected * ticks;
    EXPECT_NEAR(act.simState.pitch / deg, reached, 1e-9);
  }
}

TEST_F(AirMovement, ATurnBanksTowardsItsSideWithinTheClassLimitsAndEndsOnTheNextLegsHeading) {
  struct Case {
    const char* name;
    AircraftCategory category;
    double headingDegrees;
    double turnDegrees;  // positive to the right
    double nm;           // leg length at 60 kt
    double maxBankDegrees;
    double rollRateDegrees;
  };
  using C = AircraftCategory;
  // The long legs last 6000 ticks and the short ones 600. A long leg leaves the roll rate below
  // its limit, so the maximum bank decides; on a short one the roll rate usually does. The rows
  // across north would turn by 330 degrees the wrong way if headings were simply subtracted.
  const std::vector<Case> cases = {
      {"Heavy, 50 degrees right in 60 s", C::Heavy, 0.0, 50.0, 1.0, 20.0, 0.015},
      {"Heavy, 50 degrees right in 6 s", C::Heavy, 0.0, 50.0, 0.1, 20.0, 0.015},
      {"Heavy, 50 degrees left", C::Heavy, 0.0, -50.0, 1.0, 20.0, 0.015},
      {"Heavy, 30 degrees right across north", C::Heavy, 350.0, 30.0, 1.0, 20.0, 0.015},
      {"Heavy, 30 degrees left across north", C::Heavy, 10.0, -30.0, 1.0, 20.0, 0.015},
      {"Light", C::Light, 0.0, 50.0, 0.1, 40.0, 0.035},
      {"Buzjets", C::Buzjets, 90.0, 50.0, 0.1, 35.0, 0.0275},
      {"Large", C::Large, 180.0, 50.0, 0.1, 30.0, 0.02},
      {"HighPerf, within its limits", C::HighPerf, 270.0, 50.0, 1.0, 90.0, 0.1},
      {"Rotorcraft", C::Rotorcraft, 0.0, 50.0, 0.1, 75.0, 0.06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    const LatLon from{50.0, 8.0};
    // The aircraft flies to the corner on its present heading, and the turn is the angle between
    // that heading and the leg after the corner. The heading must therefore be set to the same
    // bearing before startLeg.
    const LatLon corner = ahead(from, c.headingDegrees, c.nm);
    const LatLon after = ahead(corner, c.headingDegrees + c.turnDegrees, 1.0);
    const std::int32_t ticks = ticksAt60(c.nm);
    LiveAct& act =
        flying(c.category, {pointAt(from, 5000.0, 60.0, 0.0, now0), pointAt(corner, 5000.0, 60.0, 0.0, now0 + ticks),
                            pointAt(after, 5000.0, 60.0, 0.0, now0 + 2 * ticks)});
    act.simState.heading = c.headingDegrees * deg;
    startLeg(act);
    // The bank aimed at equals the turn angle, up to the class maximum, with its sign reversed.
    // Heavy turning 50 degrees right aims at -20; over 6000 ticks that is -0.0033 per tick, over
    // 600 it would be -0.033 and is cut to -0.015, so the short leg ends at -9 degrees of bank.
    const double aim = -std::clamp(c.turnDegrees, -c.maxBankDegrees, c.maxBankDegrees);
    const double step = std::clamp(aim / ticks, -c.rollRateDegrees, c.rollRateDegrees);
    EXPECT_NEAR(act.bankStep / deg, step, 1e-9);
    double bank = act.simState.bank;
    for (std::int32_t k = 0; k < ticks; ++k) {
      stepAlongLeg(act);
      // Both limits are checked at every tick, since a final value alone would not show a jump in
      // between. The factor just above 1 absorbs rounding when the step sits exactly on its limit.
      ASSERT_LE(std::abs(act.simState.bank - bank), c.rollRateDegrees * deg * (1.0 + 1e-9)) << "tick " << k;
      ASSERT_LE(std::abs(act.simState.bank), c.maxBankDegrees * deg * (1.0 + 1e-9)) << "tick " << k;
      bank = act.simState.bank;
    }
    EXPECT_NEAR(act.simState.bank / deg, step * ticks, 1e-9);
    // Turning right banks right, which counts negative.
    EXPECT_EQ(act.simState.bank<0.0, c.turnDegrees> 0.0);
    // The heading has to complete the turn within the leg even where the roll rate keeps the bank
    // far below its aim, so the two are not derived from each other.
    EXPECT_NEAR(gf_angleDiffDegrees(headingDegrees(act.simState.heading), c.headingDegrees + c.turnDegrees), 0.0, 1e-6);
  }
}

TEST_F(AirMovement, AReportedHeadingAndRollSteerTheLegCloseToTheGround) {
  struct Case {
    const char* name;
    bool onApproach;
    double agl;
    double headingTurnDegrees;  // over the leg
  };
  // Heading 355; the feed reports 5 degrees and a left roll of 10 degrees; the leg after
  // this one goes east.
  const std::vector<Case> cases = {
      {"900 ft above the ground: the reported heading", false, 900.0, 10.0},
      {"1000 ft above the ground: the next leg's direction", false, 1000.0, 95.0},
      {"on approach at 1900 ft: the reported heading", true, 1900.0, 10.0},
      {"on approach at 2000 ft: the next leg's direction", true, 2000.0, 95.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    const LatLon from{50.0, 8.0};
    const LatLon corner = ahead(from, 0.0, 1.0);
    TrackPoint target = pointAt(corner, 5000.0, 60.0, 0.0, now0 + 6000);
    // The heading is marked as valid and as coming from the feed before it can be expected to
    // steer the leg. The leg after the corner remains in the track, so the rows can tell which of
    // the two sources was used.
    target.headingFromAdsb = true;
    target.headingValid = true;
    target.trueHeading = 5.0 * deg;
    target.roll = 10.0 * deg;
    LiveAct& act = flying(AircraftCategory::Large,
                          {pointAt(from, 5000.0, 60.0, 0.0, now0), target,
                           pointAt(ahead(corner, 90.0, 1.0), 5000.0, 60.0, 0.0, now0 + 12000)},
                          c.agl);
    act.onApproach = c.onApproach;
    act.simState.heading = 355.0 * deg;
    act.simState.bank = 2.0 * deg;
    startLeg(act);
    EXPECT_NEAR(act.headingStep / deg, c.headingTurnDegrees / 6000.0, 1e-9);
    // All rows expect the same bank step. The reported roll is followed at every height tried
    // here, even where the reported heading is not: from 2 to 10 degrees is 8 degrees over 6000
    // ticks.
    EXPECT_NEAR(act.bankStep / deg, 8.0 / 6000.0, 1e-12);
  }
}

TEST_F(AirMovement, NextTurnAngleAndLegSpeedTakeTheShortWayAndTheRightSpeed) {
  struct TurnCase {
    const char* name;
    double headingDegrees;
    double nextLegDegrees;  // direction of the leg after this one; NaN: none
    double turnDegrees;
  };
  // The turn is measured from the aircraft's heading to the leg beyond the next point, so it needs
  // three points and is 0 without the third. From 350 to 10 degrees is +20, not -340; positive is
  // to the right.
  const std::vector<TurnCase> turns = {
      {"no leg after this one", 80.0, std::nan(""), 0.0},
      {"right across north", 350.0, 10.0, 20.0},
      {"left across north", 10.0, 350.0, -20.0},
      {"plain right turn", 90.0, 135.0, 45.0},
  };
  for (const TurnCase& c : turns) {
    SCOPED_TRACE(c.name);
    startOver();
    const LatLon from{50.0, 8.0};
    const LatLon corner = ahead(from, c.headingDegrees, 1.0);
    std::vector<TrackPoint> track{pointAt(from, 5000.0, 60.0, 0.0, now0),
                                  pointAt(corner, 5000.0, 60.0, 0.0, now0 + 6000)};
    // A NaN compares unequal even to itself, so the marker for a missing leg has to be tested with
    // isnan.
    if (!std::isnan(c.nextLegDegrees))
      track.push_back(pointAt(ahead(corner, c.nextLegDegrees, 1.0), 5000.0, 60.0, 0.0, now0 + 12000));
    LiveAct& act = flying(AircraftCategory::Large, track);
    act.simState.heading = c.headingDegrees * deg;
    EXPECT_NEAR(nextTurnAngle(act) / deg, c.turnDegrees, 1e-6);
  }

  struct SpeedCase {
    const char* name;
    double knots0;
    double knots1;
    double nm;
    std::int32_t dueTicks;  // P1's due tick after P0's
    double knots;
  };
  // A single unknown speed still enters the mean as 0, so 0 and 20 give 10. Only when both are 0
  // do distance and time decide: 0.01 nm in 10 ticks would be 360 kt, but with the minimum of 25
  // ticks it is 144. The floor of 1 kt keeps the result above zero when the points coincide.
  const std::vector<SpeedCase> speeds = {
      {"the mean of the two ground speeds", 10.0, 20.0, 1.0, 6000, 15.0},
      {"one ground speed known", 0.0, 20.0, 1.0, 6000, 10.0},
      {"no ground speed: from distance and time", 0.0, 0.0, 1.0, 6000, 60.0},
      {"no ground speed, a short time counts as 25 ticks", 0.0, 0.0, 0.01, 10, 144.0},
      {"no ground speed, no distance: 1 kt", 0.0, 0.0, 0.0, 6000, 1.0},
  };
  for (const SpeedCase& c : speeds) {
    SCOPED_TRACE(c.name);
    startOver();
    const LatLon from{50.0, 8.0};
    LiveAct& act =
        flying(AircraftCategory::Large, {pointAt(from, 0.0, c.knots0, 0.0, now0),
                                         pointAt(ahead(from, 0.0, c.nm), 0.0, c.knots1, 0.0, now0 + c.dueTicks)});
    EXPECT_NEAR(legSpeed(act), c.knots, 1e-6);
  }
}

TEST_F(AirMovement, DescentRateIsNeverSlowerThan601FeetPerMinuteAndGrowsWithTheQnh) {
  struct Case {
    const char* name;
    int qnh;
    double agl;
    double rate0;
    double rate1;
    double expected;
  };
  // The mean of the two rates is shifted by -6 ft/min for each unit of QNH above 1013. At 1023 a
  // mean of -900 becomes -960, at 1003 it becomes -840, and -500 becomes -560, which is then
  // raised to the minimum of -601. A climbing mean ends at that minimum as well. At 80 ft the
  // expected rate is -600.
  const std::vector<Case> cases = {
      {"QNH 1023, mean -500", 1023, 3000.0, -400.0, -600.0, -601.0},
      {"QNH 1023, mean -900", 1023, 3000.0, -800.0, -1000.0, -960.0},
      {"QNH 1023, 80 ft above the ground", 1023, 80.0, -800.0, -1000.0, -600.0},
      {"QNH 1013, mean -700", 1013, 3000.0, -700.0, -700.0, -700.0},
      {"QNH 1003, mean -900", 1003, 3000.0, -900.0, -900.0, -840.0},
      {"QNH 1013, climbing", 1013, 3000.0, 500.0, 700.0, -601.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    engineQnh = c.qnh;
    const LatLon from{50.0, 8.0};
    const LiveAct& act = flying(AircraftCategory::Large,
                                {pointAt(from, 3000.0, 150.0, c.rate0, now0),
                                 pointAt(ahead(from, 0.0, 1.0), 2500.0, 150.0, c.rate1, now0 + 2400)},
                                c.agl);
    EXPECT_DOUBLE_EQ(descentRate(act), c.expected);
  }
}

TEST_F(AirMovement, TheLegToATouchDownDescendsToTheParkAirportOrAtTheDescentRateWithGearDown) {
  struct Case {
    const char* name;
    int qnh;
    bool parkAirportSet;
    double rate;  // ft/min when the leg descends at a rate; 0 when it aims at the elevation
  };
  // The park airport's elevation is the aim only up to a QNH of 1013. Above that the leg descends
  // at the rate of descentRate whether an airport is set or not: -700 - 6 * 7 = -742 at 1020.
  // Without an airport, 1013 gives -601 although the points report -700.
  const std::vector<Case> cases = {
      {"QNH 1013 with a park airport: towards its elevation", 1013, true, 0.0},
      {"QNH 1008 with a park airport: towards its elevation", 1008, true, 0.0},
      {"QNH 1020 with a park airport: the descent rate", 1020, true, -742.0},
      {"QNH 1013 without a park airport: 601 ft/min", 1013, false, -601.0},
      {"QNH 1020 without a park airport: the descent rate", 1020, false, -742.0},
  };
  const LatLon from{50.0, 8.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    engineQnh = c.qnh;
    // Far enough away that the approach configuration sends nothing of its own.
    parkAirport.set(c.parkAirportSet ? AirportRecord{"EDDX", "XXX", 51.0, 8.0, 400.0} : AirportRecord{});
    LiveAct& act = flying(
        AircraftCategory::Large,
        {pointAt(from, 1400.0, 60.0, -700.0, now0), pointAt(ahead(from, 0.0, 1.0), 0.0, 60.0, -700.0, now0 + 6000)},
        1000.0);
    startLeg(act);
    // The zero in the table is only a marker for the leg that aims at the elevation: from 1400 to
    // 400 ft over 6000 ticks. Otherwise the rate in ft/min divided by 6000 ticks per minute gives
    // the step, and the rate is also written to the aircraft and to its target point.
    if (c.rate == 0.0) {
      EXPECT_NEAR(act.altitudeStep, (400.0 - 1400.0) / 6000.0, 1e-12);
    } else {
      EXPECT_NEAR(act.altitudeStep, c.rate / 6000.0, 1e-12);
      EXPECT_DOUBLE_EQ(act.verticalSpeedFpm, c.rate);
      EXPECT_DOUBLE_EQ(act.points.front().verticalRate, c.rate);
    }
    // Comparing with a list of one element demands exactly one gear event and that it says down. A
    // second event, even with the same value, would fail.
    EXPECT_EQ(dataOf(takeEvents(), ClientEventId::EV_GEAR_SET), std::vector<std::uint32_t>{1u});
  }
}

TEST_F(AirMovement, AFlightLowOverItsGroundPointsClimbsAtLeast601FeetPerMinuteOrDescends) {
  struct Case {
    const char* name;
    bool onApproach;
    double rate0;
    double rate1;
    double rate;  // ft/min of the leg
  };
  // The last row separates three possible sources: P0 reports 900, the mean is 1050 and P1 reports
  // 1200, and 1200 is expected. In the second row P0 reports 0, so the flight counts as not
  // climbing although P1 reports a climb of 50.
  const std::vector<Case> cases = {
      {"on approach: the descent rate", true, -800.0, -800.0, -800.0},
      {"not climbing: 601 ft/min down", false, 0.0, 50.0, -601.0},
      {"climbing slowly: at least 601 ft/min up", false, 200.0, 300.0, 601.0},
      {"climbing fast: its own rate", false, 900.0, 1200.0, 1200.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    const LatLon from{50.0, 8.0};
    // Far from any park airport, so the configuration adds no gear event.
    LiveAct& act = flying(
        AircraftCategory::Large,
        {pointAt(from, 0.0, 140.0, c.rate0, now0), pointAt(ahead(from, 0.0, 0.5), 0.0, 140.0, c.rate1, now0 + 1300)},
        500.0);
    act.onApproach = c.onApproach;
    // A climbing aircraft that is already marked clean gets no gear, flaps or throttle event from
    // the approach configuration. The single gear event expected below then belongs to the leg
    // itself.
    act.cleanConfigSet = true;
    startLeg(act);
    EXPECT_DOUBLE_EQ(act.verticalSpeedFpm, c.rate);
    EXPECT_DOUBLE_EQ(act.points.front().verticalRate, c.rate);
    // The step follows from the rate alone. The leg is much shorter than a minute, but the divisor
    // stays 6000, the ticks in which a rate per minute is flown.
    EXPECT_NEAR(act.altitudeStep, c.rate / 6000.0, 1e-12);
    EXPECT_EQ(dataOf(takeEvents(), ClientEventId::EV_GEAR_SET), std::vector<std::uint32_t>{1u});
  }

  // Climbing over ground points, the leg jumps to an airborne point from the third point on,
  // never to the last one.
  struct SkipCase {
    const char* name;
    std::vector<bool> airborne;  // P0 first
    int target;                  // index of the point the leg flies to
  };
  // With four points of which only the last is airborne, the leg goes to the next point as usual.
  // One more airborne point behind it makes the fourth point eligible, and the two ground points
  // before it are dropped.
  const std::vector<SkipCase> skips = {
      {"airborne from the third point", {false, false, true, true}, 2},
      {"only the last point airborne", {false, false, false, true}, 1},
      {"airborne from the fourth point", {false, false, false, true, true}, 3},
  };
  for (const SkipCase& c : skips) {
    SCOPED_TRACE(c.name);
    startOver();
    const LatLon from{50.0, 8.0};
    std::vector<TrackPoint> track;
    // The points lie 0.2 nm apart on a line to the north, so each has its own latitude and the
    // target can be recognised by it. The expected size also shows that everything in front of the
    // target has been removed.
    for (std::size_t i = 0; i < c.airborne.size(); ++i)
      track.push_back(pointAt(ahead(from, 0.0, 0.2 * static_cast<double>(i)), c.airborne[i] ? 500.0 : 0.0, 140.0, 300.0,
                              now0 + 500 * static_cast<std::int32_t>(i)));
    LiveAct& act = flying(AircraftCategory::Large, track, 500.0);
    act.cleanConfigSet = true;
    startLeg(act);
    EXPECT_EQ(act.points.front().lat, track[static_cast<std::size_t>(c.target)].lat);
    EXPECT_EQ(act.points.size(), track.size() - static_cast<std::size_t>(c.target));
    EXPECT_EQ(dataOf(takeEvents(), ClientEventId::EV_GEAR_SET), std::vector<std::uint32_t>{1u});
  }
}

TEST_F(AirMovement, AStationaryPointIsSkippedInTheAirButAHelicopterStopsThere) {
  struct Case {
    const char* name;
    AircraftCategory category;
    bool stops;
  };
  const std::vector<Case> cases = {
      {"Large", AircraftCategory::Large, false},
      {"HighPerf", AircraftCategory::HighPerf, false},
      {"Rotorcraft", AircraftCategory::Rotorcraft, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    const LatLon from{50.0, 8.0};
    const LatLon stop = ahead(from, 0.0, 0.5);
    const LatLon beyond = ahead(from, 0.0, 1.0);
    // The standing point has speed 0 and the flag, and another point lies behind it. That third
    // point gives an aircraft that cannot stop in the air somewhere to fly to.
    TrackPoint standing = pointAt(stop, 800.0, 0.0, 0.0, now0 + 3000);
    standing.stationary = true;
    const std::uint32_t objectId = flying(c.category, {pointAt(from, 800.0, 60.0, 0.0, now0), standing,
                                                       pointAt(beyond, 800.0, 60.0, 0.0, now0 + 6000)})
                                       .objectId;
    for (int k = 0; k < 10; ++k) tick();
    const LiveAct& act = liveActs.front();
    const TrackPoint& front = act.points.front();
    const auto sent = sentFor(objectId);
    ASSERT_TRUE(sent.has_value());
    // For the helicopter the standing point stays at the front and the steps are 0, so it keeps
    // the very position it had, which allows the comparison for equality. The others take the
    // point beyond as their target and keep their 60 kt.
    if (c.stops) {
      EXPECT_TRUE(front.stationary);
      EXPECT_EQ(front.lat, stop.lat);
      EXPECT_EQ(act.latStep, 0.0);
      EXPECT_EQ(act.lonStep, 0.0);
      EXPECT_EQ(sent->lat, from.lat);
      EXPECT_EQ(sent->trueAirspeed, 0.0);
    } else {
      EXPECT_FALSE(front.stationary);
      EXPECT_EQ(front.lat, beyond.lat);
      EXPECT_GT(sent->lat, from.lat);
      EXPECT_EQ(sent->trueAirspeed, 60.0);
    }
  }
}

TEST_F(AirMovement, EachLightSetGoesOutOncePerCrossingOf10000Feet) {
  struct Leg {
    double altitude;  // of the point just reached
    std::vector<std::uint32_t> landingLights;
  };
  // Exactly 10000 ft belongs to the upper side. The first leg sends its lights because nothing has
  // been sent before; after that only a change of side does, so 11000 and 12000 after 10000 stay
  // silent, as does 9000 after 9500.
  const std::vector<Leg> legs = {
      {9000.0, {1}}, {10000.0, {0}}, {11000.0, {}},  {12000.0, {}},
      {9500.0, {1}}, {9000.0, {}},   {10500.0, {0}}, {10200.0, {}},
  };
  const LatLon from{50.0, 8.0};
  // One record is used for all legs on purpose: which side was last announced has to survive from
  // leg to leg, so startOver() must not be called inside the loop.
  LiveAct& act = flying(AircraftCategory::Large, {pointAt(from, 9000.0, 300.0, 0.0, now0)});
  for (std::size_t i = 0; i < legs.size(); ++i) {
    SCOPED_TRACE("leg " + std::to_string(i) + " from " + std::to_string(legs[i].altitude));
    act.simState.altitude = legs[i].altitude;
    // As an approach would leave it, so that the clean configuration above is due each time.
    act.throttleIndex = 1;
    act.flapsIndex = 3;
    act.points = {pointAt(from, legs[i].altitude, 300.0, 0.0, now0),
                  pointAt(ahead(from, 0.0, 1.0), legs[i].altitude, 300.0, 0.0, now0 + 1200)};
    startLeg(act);
    const std::vector<ClientEventRecord> events = takeEvents();
    EXPECT_EQ(dataOf(events, ClientEventId::EV_LANDING_LIGHTS_SET), legs[i].landingLights);
    if (legs[i].landingLights.empty()) continue;
    const auto nav = std::find_if(events.begin(), events.end(), [](const ClientEventRecord& e) {
      return e.eventId == ClientEventId::EV_NAV_LIGHTS_SET;
    });
    // The seven light events are read as a block starting with the navigation lights. The distance
    // covers two failures at once: it is 0 when that event was not found, and it keeps the
    // indexing below from running past the end.
    ASSERT_GE(events.end() - nav, 7);
    const bool above = legs[i].altitude >= 10000.0;
    const std::vector<std::uint32_t> seven = {nav[0].data, nav[1].data, nav[2].data, nav[3].data,
                                              nav[4].data, nav[5].data, nav[6].data};
    // The values follow the order in which the events are sent, so reordering the sends requires
    // the same change here. Below 10000 ft all seven are switched on.
    const std::vector<std::uint32_t> aloft{1, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(seven, above ? aloft : std::vector<std::uint32_t>(7, 1));
    if (above) {
      EXPECT_EQ(dataOf(events, ClientEventId::EV_THROTTLE_SET), std::vector<std::uint32_t>{gf_throttleValue(3)});
      EXPECT_EQ(dataOf(events, ClientEventId::EV_GEAR_SET), std::vector<std::uint32_t>{0u});
      EXPECT_EQ(dataOf(events, ClientEventId::EV_FLAPS_SET), std::vector<std::uint32_t>{gf_flapsValue(0)});
    }
  }
}

TEST_F(AirMovement, TheApproachConfigurationStartsWithin10NmAndAGoAroundCleansUpOnce) {
  struct Case {
    const char* name;
    double rate0;
    bool onApproach;
    bool cleanConfigSet;
    double parkNm;  // distance to the park airport; below 0: none
    // Expected afterwards:
    bool approach;
    bool clean;
    std::vector<std::uint32_t> throttle, flaps, gear;
  };
  // An approach starts only when the flight descends within range of a park airport, and its
  // configuration is sent once. Climbing ends it, as does level flight when no airport is set or
  // it is too far away, and the cleaning up is also sent once. Level flight 5 nm out keeps an
  // approach that is already running.
  const std::vector<Case> cases = {
      {"descending 5 nm out", -700.0, false, false, 5.0, true, false, {gf_throttleValue(1)}, {gf_flapsValue(3)}, {1}},
      {"descending 12 nm out", -700.0, false, false, 12.0, false, false, {}, {}, {}},
      {"descending, already on approach", -700.0, true, false, 5.0, true, false, {}, {}, {}},
      {"climbing 700 ft/min", 700.0, false, false, 5.0, false, true, {gf_throttleValue(4)}, {gf_flapsValue(0)}, {0}},
      {"climbing, already clean", 700.0, false, true, 5.0, false, true, {}, {}, {}},
      {"level on approach without a park airport",
       0.0,
       true,
       false,
       -1.0,
       false,
       true,
       {gf_throttleValue(4)},
       {gf_flapsValue(0)},
       {0}},
      {"level on approach 12 nm out",
       0.0,
       true,
       false,
       12.0,
       false,
       true,
       {gf_throttleValue(4)},
       {gf_flapsValue(0)},
       {0}},
      {"level on approach 5 nm out", 0.0, true, false, 5.0, true, false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    // The size of this list is compared with 0 or 1 below, so nothing from an earlier case may be
    // left in it.
    parkedCheckHexIds.clear();
    const LatLon from{50.0, 8.0};
    parkAirport.set(c.parkNm < 0.0 ? AirportRecord{}
                                   : AirportRecord{"EDDX", "XXX", ahead(from, 90.0, c.parkNm).lat,
                                                   ahead(from, 90.0, c.parkNm).lon, 300.0});
    LiveAct& act = flying(AircraftCategory::Large, {pointAt(from, 1500.0, 140.0, c.rate0, now0)}, 1200.0);
    act.onApproach = c.onApproach;
    act.cleanConfigSet = c.cleanConfigSet;
    // These start values differ from what either branch writes, so a reset and a value left alone
    // can be told apart.
    act.flareStage = 2;
    act.standIndex = 7;
    act.lookAheadTicks = 1500;
    act.lookBackTicks = 1500;
    setApproachConfiguration(act);
    const std::vector<ClientEventRecord> events = takeEvents();
    // Guards the access to front(). The cabin lights event comes first in every row, including
    // those in which nothing else is sent.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().eventId, ClientEventId::EV_CABIN_LIGHTS_SET);
    EXPECT_EQ(events.front().data, 0u);
    EXPECT_EQ(act.onApproach, c.approach);
    EXPECT_EQ(act.cleanConfigSet, c.clean);
    EXPECT_EQ(dataOf(events, ClientEventId::EV_THROTTLE_SET), c.throttle);
    EXPECT_EQ(dataOf(events, ClientEventId::EV_FLAPS_SET), c.flaps);
    EXPECT_EQ(dataOf(events, ClientEventId::EV_GEAR_SET), c.gear);
    // True only for the transition, not for an approach that continues. The entry for the parked
    // check, the reset of the stand and the longer look-ahead belong to the start alone.
    const bool approachStarted = c.approach && !c.onApproach;
    EXPECT_EQ(parkedCheckHexIds.size(), approachStarted ? 1u : 0u);
    EXPECT_EQ(act.standIndex, approachStarted ? 0 : 7);
    // There are three outcomes from 1500: the start of an approach sets 3000, cleaning up takes
    // off 100, and without a transition the value stays.
    EXPECT_EQ(act.lookAheadTicks, approachStarted ? 3000 : (c.clean && !c.cleanConfigSet ? 1400 : 1500));
    EXPECT_EQ(act.flareStage, c.clean && !c.cleanConfigSet ? 0 : 2);
  }
}

TEST_F(AirMovement, TheClimbConfigurationSetsThrottleByRateAndGearAndFlapsByHeight) {
  struct Case {
    const char* name;
    AircraftCategory category;
    double rate0;
    double agl;
    std::int32_t throttleBefore;
    std::int32_t flapsBefore;
    std::vector<std::uint32_t> throttle, flaps, gear;
  };
  using C = AircraftCategory;
  // Gear goes up and flaps are cleared at 2400 ft and above, but neither at 2100. Lower down in
  // level flight the flaps go out one step per call up to step 2, so starting from 0 takes two
  // calls: 0 to 1, then 1 to 2. An event is left out when throttle or flaps already have the
  // wanted step, whereas the gear event is sent even with the flaps already up.
  const std::vector<Case> cases = {
      {"2400 ft above the ground", C::Large, 0.0, 2400.0, 3, 2, {}, {gf_flapsValue(0)}, {0}},
      {"2400 ft above the ground, flaps already up", C::Large, 0.0, 2400.0, 3, 0, {}, {}, {0}},
      {"descending at step 3", C::Large, -300.0, 3000.0, 3, 1, {gf_throttleValue(2)}, {gf_flapsValue(0)}, {0}},
      {"helicopter descending at step 3", C::Rotorcraft, -300.0, 3000.0, 3, 1, {gf_throttleValue(4)}, {}, {}},
      {"climbing at step 4", C::Large, 500.0, 3000.0, 4, 3, {gf_throttleValue(3)}, {gf_flapsValue(0)}, {0}},
      {"climbing at step 3", C::Large, 500.0, 3000.0, 3, 2, {}, {gf_flapsValue(0)}, {0}},
      {"level at 2000 ft, flaps up", C::Large, 0.0, 2000.0, 3, 0, {}, {gf_flapsValue(1)}, {}},
      {"level at 2100 ft, flaps 2", C::Large, 0.0, 2100.0, 3, 2, {}, {}, {}},
      {"level at 1500 ft, flaps up", C::Large, 0.0, 1500.0, 3, 0, {}, {gf_flapsValue(1)}, {}},
      {"level at 1500 ft, flaps 1", C::Large, 0.0, 1500.0, 3, 1, {}, {gf_flapsValue(2)}, {}},
      {"level at 1500 ft, flaps 2", C::Large, 0.0, 1500.0, 3, 2, {}, {}, {}},
      {"climbing at 1500 ft", C::Large, 500.0, 1500.0, 3, 1, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    LiveAct& act = flying(c.category, {pointAt({50.0, 8.0}, 3000.0, 140.0, c.rate0, now0)}, c.agl);
    act.throttleIndex = c.throttleBefore;
    act.flapsIndex = c.flapsBefore;
    // Both flags are set beforehand so that clearing them can be observed. Every row expects them
    // cleared, whatever the height or rate.
    act.onApproach = true;
    act.tookOffSeen = true;
    act.lookAheadTicks = 3000;
    setClimbConfiguration(act);
    const std::vector<ClientEventRecord> events = takeEvents();
    EXPECT_EQ(dataOf(events, ClientEventId::EV_CABIN_LIGHTS_SET), std::vector<std::uint32_t>{1u});
    EXPECT_EQ(dataOf(events, ClientEventId::EV_THROTTLE_SET), c.throttle);
    EXPECT_EQ(dataOf(events, ClientEventId::EV_FLAPS_SET), c.flaps);
    EXPECT_EQ(dataOf(events, ClientEventId::EV_GEAR_SET), c.gear);
    EXPECT_FALSE(act.onApproach);
    EXPECT_FALSE(act.tookOffSeen);
    // One call shortens the look-ahead by 100 ticks, here from 3000.
    EXPECT_EQ(act.lookAheadTicks, 2900);
  }
}

TEST_F(AirMovement, TheHeadingTurnsTowardsItsTargetWithoutSwingingPastIt) {
  struct Case {
    const char* name;
    FlightPhase phase;
    bool curve;  // a curve whose tangent points north all along
    bool turnToBearing;
    double headingDegrees;
    double targetDegrees;  // legBearing; ignored with a curve
    double turnRateDegrees;
    double after1, after2, settled;
  };
  using P = FlightPhase;
  // When entering a stand, a remaining difference of 0.5 degrees or less is left as it is: from 1
  // towards 359 at 0.5 per step the heading stops at 359.5. Outside that band a step is cut to
  // what remains, so 0.8 degrees at a rate of 2 lands on the target. Taxiing and pushing back on a
  // straight leg need turnToBearing and go all the way: 90, 93, 96, 99, 100.
  const std::vector<Case> cases = {
      {"a large rate lands on the target", P::enteringStand, false, false, 0.0, 0.8, 2.0, 0.8, 0.8, 0.8},
      {"inside the dead band", P::enteringStand, false, false, 0.0, 0.4, 2.0, 0.0, 0.0, 0.0},
      {"left across north into the dead band", P::enteringStand, false, false, 1.0, 359.0, 0.5, 0.5, 0.0, 359.5},
      {"right across north into the dead band", P::enteringStand, false, false, 359.5, 1.0, 1.0, 0.5, 0.5, 0.5},
      {"taxi without a turn to make", P::taxi, false, false, 90.0, 100.0, 3.0, 90.0, 90.0, 90.0},
      {"taxi turning to its bearing", P::taxi, false, true, 90.0, 100.0, 3.0, 93.0, 96.0, 100.0},
      {"push back turning", P::pushBack, false, true, 10.0, 350.0, 7.0, 3.0, 356.0, 350.0},
      {"curve, a large rate lands on the tangent", P::taxi, true, false, 0.8, 0.0, 2.0, 0.0, 0.0, 0.0},
      {"curve, turning left across north", P::taxi, true, false, 10.0, 0.0, 2.0, 8.0, 6.0, 0.0},
      {"curve pushed back: the tail leads", P::pushBack, true, false, 175.0, 0.0, 2.0, 177.0, 179.0, 180.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    LiveAct& act = flying(AircraftCategory::Large, {pointAt({50.0, 8.0}, 0.0, 5.0, 0.0, now0)});
    act.onGround = true;
    act.phase = c.phase;
    act.turnToBearing = c.turnToBearing;
    act.turnRate = c.turnRateDegrees * deg;
    act.simState.heading = c.headingDegrees * deg;
    act.legBearing = c.targetDegrees * deg;
    if (c.curve) {
      // With so small a step the 42 calls advance the curve parameter by only 0.0042, so the end
      // of the curve plays no part here. Pushed back, the aircraft settles at 180 degrees while
      // the tangent points to 0.
      act.curve = {50.0, 8.0, 0.0, 1000.0, 0.0, 1.0, 0.0, 500.0};
      act.curveStep = 0.0001;
    }
    stepAlongLeg(act);
    EXPECT_NEAR(gf_angleDiffDegrees(headingDegrees(act.simState.heading), c.after1), 0.0, 1e-9);
    stepAlongLeg(act);
    EXPECT_NEAR(gf_angleDiffDegrees(headingDegrees(act.simState.heading), c.after2), 0.0, 1e-9);
    // Forty more steps are far more than any row needs to settle. A heading that swung around its
    // target would still be moving and miss the settled value; the range check catches a missing
    // wrap at north.
    for (int k = 0; k < 40; ++k) {
      stepAlongLeg(act);
      ASSERT_GE(act.simState.heading, 0.0);
      ASSERT_LE(act.simState.heading, twoPi);
    }
    EXPECT_NEAR(gf_angleDiffDegrees(headingDegrees(act.simState.heading), c.settled), 0.0, 1e-9);
  }
}

TEST_F(AirMovement, ACurveStopsJustShortOfItsEndAndAFailedEvaluationLeavesThePosition) {
  const LatLon from{50.0, 8.0};
  const LatLon corner = ahead(from, 0.0, 50.0 * metre);
  const LatLon end = ahead(corner, 90.0, 50.0 * metre);
  LiveAct& act = flying(AircraftCategory::Large,
                        {pointAt(from, 0.0, 10.0, 0.0, now0), pointAt(corner, 0.0, 10.0, 0.0, now0 + 1000),
                         pointAt(end, 0.0, 0.0, 0.0, now0 + 2000)});
  act.onGround = true;
  act.phase = FlightPhase::taxi;
  // Needs three points: where the aircraft is, the corner and the end. The corner becomes the
  // control point, given in metres north and east of the start, and leaves the track.
  setUpCurve(act);
  ASSERT_TRUE(lf_hasCurve(act));
  // The corner became the curve; the end point takes the mean speed of the corner's legs.
  ASSERT_EQ(act.points.size(), 2u);
  EXPECT_EQ(act.points[1].lat, end.lat);
  EXPECT_DOUBLE_EQ(act.points[1].groundSpeed, 10.0);
  EXPECT_NEAR(act.curve.controlNorth, 50.0, 0.01);
  EXPECT_NEAR(act.curve.controlEast, 0.0, 1e-6);
  EXPECT_NEAR(act.curve.endEast, 50.0, 0.01);
  // Two steps of 0.6 would bring the parameter to 1.2. It is held at 0.999999 instead, and further
  // steps neither move the aircraft nor push the parameter on.
  act.curveStep = 0.6;
  stepAlongLeg(act);
  EXPECT_DOUBLE_EQ(act.curveT, 0.6);
  stepAlongLeg(act);
  EXPECT_EQ(act.curveT, 0.999999);
  const LatLon last = act.simPosition();
  // In metres. The position must stay short of the end, but by less than a centimetre. The
  // trailing underscore is there because short is a keyword.
  const double short_ = gf_distanceNm(last, end) / metre;
  EXPECT_GT(short_, 0.0);
  EXPECT_LT(short_, 0.01);
  stepAlongLeg(act);
  EXPECT_EQ(act.curveT, 0.999999);
  EXPECT_EQ(act.simPosition().lat, last.lat);
  EXPECT_EQ(act.simPosition().lon, last.lon);

  // A curve that cannot be evaluated leaves the aircraft where it is and says so.
  act.curve.t1 = 0.5;
  act.curveT = 0.4;
  act.curveStep = 0.2;
  stepAlongLeg(act);
  EXPECT_EQ(act.simPosition().lat, last.lat);
  EXPECT_EQ(act.simPosition().lon, last.lon);
  const std::vector<std::string> lines = log.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("TST1 error in curve at index: 0.60") != std::string::npos;
  }));
}

TEST_F(AirMovement, LegsMidpointsAndCurvesAcrossTheAntimeridianTakeTheShortWay) {
  // A straight leg 0.1 degree east across the antimeridian.
  {
    SCOPED_TRACE("straight leg");
    const LatLon from{10.0, 179.95};
    const LatLon to{10.0, -179.95};
    const std::uint32_t objectId = flying(AircraftCategory::Large, {pointAt(from, 5000.0, 600.0, 0.0, now0),
                                                                    pointAt(to, 5000.0, 600.0, 0.0, now0 + 4000)})
                                       .objectId;
    tick();
    const LiveAct& act = liveActs.front();
    // The leg takes its length from distance and speed and not from the 4000 ticks of the feed, so
    // the number of passes is read from the rewritten due tick after the first pass. The loop
    // starts at 1 because that pass has been made.
    const std::int32_t ticks = act.points.front().dueTick - now0;
    EXPECT_GT(act.lonStep, 0.0);
    // Plain subtraction would give -359.9 degrees and send the aircraft westwards round the globe.
    // The short way is +0.1 degrees over the whole leg.
    EXPECT_NEAR(act.lonStep * ticks, 0.1, 1e-9);
    LatLon previous = act.simPosition();
    for (std::int32_t k = 1; k < ticks; ++k) {
      tick();
      const auto sent = sentFor(objectId);
      ASSERT_TRUE(sent.has_value());
      ASSERT_GE(sent->lon, -180.0);
      ASSERT_LE(sent->lon, 180.0);
      // An hour has 360000 ticks, so 600 kt is 0.0017 nm per tick. No single move may reach twice
      // that, which would expose a jump when the longitude changes sign.
      ASSERT_LT(gf_distanceNm(previous, {sent->lat, sent->lon}), 2.0 * 600.0 / 360000.0) << "tick " << k;
      previous = {sent->lat, sent->lon};
    }
    EXPECT_NEAR(previous.lon, to.lon, 1e-9);
    EXPECT_NEAR(previous.lat, to.lat, 1e-9);
  }
  // A step over the antimeridian keeps the longitude in range.
  {
    SCOPED_TRACE("longitude normalised");
    startOver();
    LiveAct& act = flying(AircraftCategory::Large, {pointAt({10.0, 179.99999}, 5000.0, 600.0, 0.0, now0)});
    // One step leads to 180.00001, which has to be stored as -179.99999. The step back crosses in
    // the other direction, so both ends of the range are covered.
    act.lonStep = 0.00002;
    stepAlongLeg(act);
    EXPECT_NEAR(act.simState.lon, -179.99999, 1e-9);
    act.lonStep = -0.00002;
    stepAlongLeg(act);
    EXPECT_NEAR(act.simState.lon, 179.99999, 1e-9);
  }
  // A midpoint between both sides of it.
  {
    SCOPED_TRACE("midpoint");
    startOver();
    LiveAct& act = flying(AircraftCategory::Large, {pointAt({10.0, 179.9}, 0.0, 10.0, 0.0, now0),
                                                    pointAt({10.2, -179.7}, 0.0, 20.0, 0.0, now0 + 1001)});
    insertMidpoint(act);
    ASSERT_EQ(act.points.size(), 3u);
    // Averaging the two longitudes as numbers would give 0.1, on the other side of the world. Half
    // of the short way of 0.4 degrees from 179.9 is 180.1, written as -179.9.
    EXPECT_NEAR(act.points[1].lon, -179.9, 1e-9);
    EXPECT_NEAR(act.points[1].lat, 10.1, 1e-9);
  }
  // A ground curve whose corner and end lie across it.
  {
    SCOPED_TRACE("curve");
    startOver();
    const LatLon from{0.0, 179.9995};
    LiveAct& act = flying(AircraftCategory::Large,
                          {pointAt(from, 0.0, 10.0, 0.0, now0), pointAt({0.0, -179.9995}, 0.0, 10.0, 0.0, now0 + 1000),
                           pointAt({0.001, -179.9995}, 0.0, 10.0, 0.0, now0 + 2000)});
    act.onGround = true;
    act.phase = FlightPhase::taxi;
    setUpCurve(act);
    // The factor is metres per degree. On the equator a degree of longitude is not shortened by
    // the latitude, so the same factor serves for east and north.
    EXPECT_NEAR(act.curve.controlEast, 0.001 * 111132.95, 1e-6);
    EXPECT_NEAR(act.curve.endEast, 0.001 * 111132.95, 1e-6);
    EXPECT_NEAR(act.curve.endNorth, 0.001 * 111132.95, 1e-6);
    act.curveStep = 0.05;
    // Steps of 0.05 reach the end of the curve after 20 calls, and the last five test that it
    // stays there. The end lies about 157 m from the start, so 200 m bounds the whole path.
    for (int k = 0; k < 25; ++k) {
      stepAlongLeg(act);
      ASSERT_GE(act.simState.lon, -180.0);
      ASSERT_LE(act.simState.lon, 180.0);
      ASSERT_LT(gf_distanceNm(from, act.simPosition()), 200.0 * metre) << "step " << k;
    }
  }
}

TEST_F(AirMovement, MidpointsAndSpeedSplitsHalveTheLeg) {
  struct MidCase {
    const char* name;
    double altitude0, altitude1;
    std::int32_t due0, due1;
    double altitude;
    bool airborne;
    std::int32_t due;
  };
  // Due ticks are halved as integers, so 1001 and 2000 give 1500. The altitude is averaged and
  // then kept from going below 0: -40 and 20 give -10 and thus a ground point. Whether the
  // midpoint is airborne follows from its own altitude, not from P0.
  const std::vector<MidCase> mids = {
      {"on the ground", 0.0, 0.0, 1001, 2000, 0.0, false, 1500},
      {"lifting off", 0.0, 300.0, 1000, 2001, 150.0, true, 1500},
      {"below the ground counts as the ground", -40.0, 20.0, 1000, 2000, 0.0, false, 1500},
  };
  for (const MidCase& c : mids) {
    SCOPED_TRACE(c.name);
    startOver();
    TrackPoint p0 = pointAt({50.0, 8.0}, c.altitude0, 10.0, 0.0, c.due0);
    // These two values show how the midpoint is made: it starts as a copy of P0, so the track is
    // carried over, but the stationary flag must be cleared, or a moving aircraft would meet a
    // stop halfway.
    p0.track = 77.0;
    p0.stationary = true;
    LiveAct& act = flying(AircraftCategory::Large, {p0, pointAt({50.002, 8.004}, c.altitude1, 20.0, 0.0, c.due1)});
    insertMidpoint(act);
    ASSERT_EQ(act.points.size(), 3u);
    const TrackPoint& mid = act.points[1];
    EXPECT_NEAR(mid.lat, 50.001, 1e-12);
    EXPECT_NEAR(mid.lon, 8.002, 1e-12);
    EXPECT_DOUBLE_EQ(mid.groundSpeed, 15.0);
    EXPECT_DOUBLE_EQ(mid.altitude, c.altitude);
    EXPECT_EQ(mid.airborne, c.airborne);
    EXPECT_EQ(mid.dueTick, c.due);
    EXPECT_FALSE(mid.stationary);
    EXPECT_EQ(mid.track, 77.0);  // the rest is P0's
  }

  struct SplitCase {
    const char* name;
    double knots0, knots1;
    double metres;
    bool split;
  };
  // A split needs both a change of more than 5 kt and enough length: 101 m is enough, 90 m is not.
  // The new point in the middle then takes the mean speed, which divides the change between two
  // halves.
  const std::vector<SplitCase> splits = {
      {"10 to 20 kt over 200 m", 10.0, 20.0, 200.0, true},          {"0 to 6 kt over 101 m", 0.0, 6.0, 101.0, true},
      {"10 to 15 kt: 5 kt is no change", 10.0, 15.0, 200.0, false}, {"10 to 15.5 kt", 10.0, 15.5, 200.0, true},
      {"10 to 20 kt over 90 m", 10.0, 20.0, 90.0, false},           {"standing", 0.0, 0.0, 200.0, false},
  };
  for (const SplitCase& c : splits) {
    SCOPED_TRACE(c.name);
    startOver();
    const LatLon from{50.0, 8.0};
    LiveAct& act =
        flying(AircraftCategory::Large, {pointAt(from, 0.0, c.knots0, 0.0, 1000),
                                         pointAt(ahead(from, 30.0, c.metres * metre), 0.0, c.knots1, 0.0, 2000)});
    splitSpeedChange(act);
    EXPECT_EQ(act.points.size(), c.split ? 3u : 2u);
  }
}

TEST_F(AirMovement, TheAttitudeStepFollowsTheFlareTheSettleAndTheGround) {
  struct Case {
    const char* name;
    bool settling;
    std::int32_t flareStage;
    bool onGround;
    double pitch, pitchStep;  // degrees
    // Expected afterwards:
    double pitchAfter, bankAfter, altitudeAfter;
    bool settlingAfter;
    std::int32_t flareStageAfter;
  };
  // Static pitch -0.5 degrees; bank 3 degrees with a step of -0.1; altitude 100 ft, -0.1 per tick.
  const std::vector<Case> cases = {
      {"in the air", false, 0, false, -3.0, -0.2, -3.2, 2.9, 99.9, false, 0},
      {"flare: at most 4 degrees nose up", false, 2, false, -3.95, -0.1, -4.0, 2.9, 99.9, false, 2},
      {"flare: below the limit", false, 1, false, -3.0, -0.1, -3.1, 2.9, 99.9, false, 1},
      {"on the ground: the parked attitude", false, 0, true, -5.0, -0.2, -0.5, 0.0, 100.0, false, 0},
      {"settling, not yet there", true, 0, true, -2.0, 0.5, -1.5, 2.9, 100.0, true, 0},
      {"settling reaches the parked pitch", true, 3, true, -1.0, 0.6, -0.5, 0.0, 100.0, false, 0},
      {"settling from below", true, 0, true, 0.0, -0.6, -0.5, 0.0, 100.0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    LiveAct& act = flying(AircraftCategory::Large, {pointAt({50.0, 8.0}, 100.0, 140.0, 0.0, now0)}, 3000.0);
    // The parked attitude has to lie between the start pitches of the last two rows, so that
    // settling is tried once from each side.
    act.staticPitch = -0.5 * deg;
    act.touchdownSettling = c.settling;
    act.flareStage = c.flareStage;
    act.onGround = c.onGround;
    act.simState.pitch = c.pitch * deg;
    act.pitchStep = c.pitchStep * deg;
    act.simState.bank = 3.0 * deg;
    act.bankStep = -0.1 * deg;
    act.altitudeStep = -0.1;
    stepAlongLeg(act);
    EXPECT_NEAR(act.simState.pitch / deg, c.pitchAfter, 1e-9);
    EXPECT_NEAR(act.simState.bank / deg, c.bankAfter, 1e-9);
    EXPECT_NEAR(act.simState.altitude, c.altitudeAfter, 1e-9);
    EXPECT_EQ(act.touchdownSettling, c.settlingAfter);
    EXPECT_EQ(act.flareStage, c.flareStageAfter);
  }
}

TEST_F(AirMovement, ATrackThatCannotBeRefilledRemovesTheAircraft) {
  struct Case {
    const char* name;
    FlightPhase phase;
    double altitude;
    bool lightAircraftShown;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"light aircraft switched off", FlightPhase::airborne, 3000.0, false, true},
      {"light aircraft shown: the track is extrapolated", FlightPhase::airborne, 3000.0, true, false},
      // The hold point of a taxiing aircraft is dropped again while the simulator has it off
      // the ground: the step ends all the same.
      {"a taxi hold while off the ground", FlightPhase::taxi, 0.0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    LIGHT_AIRCRAFT.liveValue = c.lightAircraftShown;
    // The track holds a single point, so the first pass already finds no leg to fly and has to
    // refill it.
    LiveAct& act = flying(AircraftCategory::Light, {pointAt({50.0, 8.0}, c.altitude, 100.0, 0.0, now0)});
    act.phase = c.phase;
    const std::uint32_t objectId = act.objectId;
    tick();
    // The record is still there after the pass. Removal here means a change of state and one entry
    // in the list of pending removals, and no position is sent for the aircraft any more.
    ASSERT_EQ(liveActs.size(), 1u);
    EXPECT_EQ(liveActs.front().state, c.removed ? ActState::removing : ActState::active);
    EXPECT_EQ(std::count(pendingRemovals.begin(), pendingRemovals.end(), objectId), c.removed ? 1 : 0);
    EXPECT_EQ(sentFor(objectId).has_value(), !c.removed);
  }
}

TEST_F(AirMovement, FlaggedRecordsLeaveAtTheEndOfThePassAndTheOthersKeepTheirOrder) {
  // Two flagged records stand between the others, so the ones behind them move to new places: the
  // third becomes the second and the fifth becomes the third.
  const std::vector<std::pair<std::uint32_t, bool>> records = {
      {0x100001, false}, {0x100002, true}, {0x100003, false}, {0x100004, true}, {0x100005, false}};
  for (const auto& [hexId, flagged] : records) {
    LiveAct act = testing_support::makeLive(hexId, "R" + std::to_string(hexId), ActState::createRequested);
    act.removalFlag = flagged;
    gf_appendLiveAct(std::move(act));
  }
  tick();
  std::vector<std::uint32_t> left;
  for (const LiveAct& act : liveActs) left.push_back(act.hexId);
  EXPECT_EQ(left, (std::vector<std::uint32_t>{0x100001, 0x100003, 0x100005}));
  for (const std::uint32_t hexId : left) {
    // A lookup that still used the old places would return a neighbour instead of nothing, so the
    // id of the found record is compared as well.
    const LiveAct* found = gf_findLiveAct(hexId);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->hexId, hexId);
  }
  EXPECT_EQ(gf_findLiveAct(0x100004), nullptr);
}

TEST_F(AirMovement, PositionsGoStraightIntoTheReservedBuffersEveryTick) {
  {
    // The block ends the lock before the first pass, which needs the same mutex for its hand-over.
    std::lock_guard lock(simMutex);
    for (auto& buffer : positionBuffers.buffers) buffer.reserve(8);
  }
  const LatLon from{50.0, 8.0};
  std::vector<std::uint32_t> objectIds;
  for (std::uint32_t i = 0; i < 3; ++i) {
    LiveAct act = testing_support::makeLive(hex + i, "P" + std::to_string(i), ActState::active, from);
    act.points = {pointAt(from, 5000.0, 300.0, 0.0, now0),
                  pointAt(ahead(from, 0.0, 1.0), 5000.0, 300.0, 0.0, now0 + 1200)};
    act.simState.altitude = 5000.0;
    objectIds.push_back(act.objectId);
    gf_appendLiveAct(std::move(act));
  }
  // The addresses are taken after reserving. If they are unchanged after 20 passes, neither buffer
  // has been reallocated: clearing a vector keeps its capacity, and front and back only change
  // places as pointers.
  const auto* first = positionBuffers.buffers[0].data();
  const auto* second = positionBuffers.buffers[1].data();
  for (int k = 0; k < 20; ++k) {
    tick();
    // Locked only after the pass has returned and released at the end of each round, since holding
    // it during tick() would keep the pass from handing over. The back buffer must be empty by
    // then, or old records would be sent again with the next tick.
    std::lock_guard lock(simMutex);
    ASSERT_EQ(positionBuffers.front->size(), 3u);
    ASSERT_TRUE(positionBuffers.back->empty());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ((*positionBuffers.front)[i].objectId, objectIds[i]);
  }
  EXPECT_EQ(positionBuffers.buffers[0].data(), first);
  EXPECT_EQ(positionBuffers.buffers[1].data(), second);
}

TEST_F(AirMovement, ABusyLinkDropsTheTickAt45FramesPerSecondAndIsWaitedForAt60) {
  struct Case {
    const char* name;
    float frameRate;
    bool arrives;
  };
  const std::vector<Case> cases = {
      {"45 frames per second", 45.0F, false},
      {"60 frames per second", 60.0F, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startOver();
    simFrameRate = c.frameRate;
    const LatLon from{50.0, 8.0};
    const std::uint32_t objectId =
        flying(AircraftCategory::Large, {pointAt(from, 5000.0, 300.0, 0.0, now0),
                                         pointAt(ahead(from, 0.0, 1.0), 5000.0, 300.0, 0.0, now0 + 1200)})
            .objectId;
    // The leg starts and queues its events while the link is idle; the next tick only moves.
    tick();
    // Removes what the first pass has sent, so that anything found later must come from the pass
    // made while the link was busy.
    gf_clearPositionBuffers();
    const double before = liveActs.front().simState.lat;
    // Two signals order the threads: held tells this side that the mutex is really taken, and
    // passDone tells the link that the pass has returned. Without the first, the pass might run
    // before the link has locked.
    std::promise<void> held;
    std::promise<void> passDone;
    std::future<void> passDoneFuture = passDone.get_future();
    // The link's side: holds the mutex until the pass is over (45) or for a moment (60).
    std::thread link([&] {
      std::unique_lock lock(simMutex);
      held.set_value();
      // At 60 frames the link lets go after 50 ms, and the pass has to wait for that. At 45 it
      // holds on until the pass is over, which works only if the pass does not wait. The limit of
      // 10 s turns a pass that does wait into a failed expectation instead of a deadlock.
      if (c.arrives) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      else passDoneFuture.wait_for(std::chrono::seconds(10));
    });
    held.get_future().wait();
    lf_moveLiveActs();
    // Read before the link is released. In the dropped case the records of this tick must already
    // be gone, so that they cannot be delivered late together with those of the next one.
    const bool emptiedBack = positionBuffers.back->empty();
    passDone.set_value();
    // The join comes before sentFor, which takes the mutex the link was holding, and before the
    // end of the scope, where destroying a thread that is still joinable would end the program.
    link.join();
    EXPECT_TRUE(emptiedBack);
    EXPECT_EQ(sentFor(objectId).has_value(), c.arrives);
    // The aircraft moved all the same.
    EXPECT_GT(liveActs.front().simState.lat, before);
  }
}
