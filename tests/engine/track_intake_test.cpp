// Which records become track points, the cleaning of the track, the departure from a stand,
// the timing of a leg and what keeps a silent track alive, as tables of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "engine/admission.h"
#include "engine/engine_state.h"
#include "engine/feed_intake.h"
#include "engine/flow_test_support.h"
#include "engine/track_intake.h"
#include "feed/feed_handover.h"
#include "refdata/reference_database.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"

using namespace hvl;

namespace {

constexpr double pi = std::numbers::pi;
// One metre in nautical miles, the unit of the lengths here; divided by 60 it becomes degrees of
// latitude. A half span of 17 metres is about 0.0092.
constexpr double metre = 1.0 / 1852.0;
constexpr double baseStamp = 1'700'000'000.0;

// Altitude alone decides whether the point is airborne, so an altitude of 0 makes it a ground
// point. Due ticks run at 100 per second: 2000 and 2500 are 5 s apart.
TrackPoint at(LatLon p, double altitude, double groundSpeed, double track, std::int32_t due) {
  TrackPoint point;
  point.lat = p.lat;
  point.lon = p.lon;
  point.altitude = altitude;
  point.airborne = altitude > 0.0;
  point.groundSpeed = groundSpeed;
  point.track = track;
  point.dueTick = due;
  return point;
}

// Both helpers use the same hex id, callsign and time base, so a record belongs to the aircraft
// and its age against the last one taken is simply secondsLater. Tests read the effect through the
// returned reference.
class TrackIntake : public testing_support::FlowFixture {
 protected:
  // An active aircraft with one track point, taken from a record at baseStamp.
  static LiveAct& activeAircraft(FlightPhase phase, const TrackPoint& last) {
    LiveAct act = testing_support::makeLive(0x4A0001, "DLH1", ActState::active);
    act.phase = phase;
    act.onGround = !last.airborne;
    act.points.push_back(last);
    act.feedTimestamp = baseStamp;
    act.halfSpan = 17.0 * metre;
    act.simState.lat = last.lat;
    act.simState.lon = last.lon;
    act.simState.heading = last.track * pi / 180.0;
    act.category = static_cast<std::int32_t>(AircraftCategory::Large);
    return gf_appendLiveAct(std::move(act));
  }
  static LiveTrafficRecord record(double secondsLater, const TrackPoint& point) {
    LiveTrafficRecord r;
    r.hexId = 0x4A0001;
    r.identity.callsign = "DLH1";
    r.timestamp = baseStamp + secondsLater;
    r.point = point;
    return r;
  }
};

}  // namespace

TEST_F(TrackIntake, RecordsTooSoonJumpingOrAddingNothingAreIgnored) {
  struct Case {
    const char* name;
    bool airborne;
    double lastSpeed;
    double lastTrack;
    double seconds;
    double speed;
    double track;
    bool taken;
  };
  // Each row sets the gap since the last record against speed and turn. A 10 degree turn is taken
  // after 1.2 s, while straight cruise needs 3 s. The rows across north turn by only 0.8 and 2
  // degrees the short way; plain subtraction would give 359.2 and 358 and take them too early.
  const std::vector<Case> cases = {
      {"0.8 s newer", true, 300.0, 90.0, 0.8, 300.0, 100.0, false},
      {"1.2 s newer", true, 300.0, 90.0, 1.2, 300.0, 100.0, true},
      {"older", true, 300.0, 90.0, -5.0, 300.0, 100.0, false},
      {"cruise, 2.5 s", true, 300.0, 90.0, 2.5, 300.0, 90.0, false},
      {"cruise, 3 s", true, 300.0, 90.0, 3.0, 300.0, 90.0, true},
      {"cruise across north, 2.5 s", true, 300.0, 359.5, 2.5, 300.0, 0.3, false},
      {"cruise across north, 3 s", true, 300.0, 359.5, 3.0, 300.0, 0.3, true},
      {"taxi 10 kt 2 degrees off, 3 s", false, 10.0, 90.0, 3.0, 10.0, 92.0, false},
      {"taxi 10 kt 2 degrees off, 4 s", false, 10.0, 90.0, 4.0, 10.0, 92.0, true},
      {"taxi across north, 3 s", false, 10.0, 359.0, 3.0, 10.0, 1.0, false},
      {"taxi turning 5 degrees, 3 s", false, 10.0, 90.0, 3.0, 10.0, 95.0, true},
      {"standing, 14 s", false, 0.0, 90.0, 14.0, 0.0, 90.0, false},
      {"standing, 16 s", false, 0.0, 90.0, 16.0, 0.0, 90.0, true},
      {"200 kt after 15 kt", false, 15.0, 90.0, 10.0, 200.0, 90.0, false},
      {"15 kt after 200 kt", false, 200.0, 90.0, 10.0, 15.0, 90.0, false},
      {"70 kt after 4 kt", false, 4.0, 90.0, 10.0, 70.0, 90.0, true},
      {"80 kt after 4 kt", false, 4.0, 90.0, 10.0, 80.0, 90.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture::clearEngine();
    const double altitude = c.airborne ? 20000.0 : 0.0;
    const FlightPhase phase = c.airborne ? FlightPhase::airborne : FlightPhase::taxi;
    LiveAct& act = activeAircraft(phase, at({50.0, 8.5}, altitude, c.lastSpeed, c.lastTrack, 2000));
    const TrackPoint next = at({50.01, 8.51}, altitude, c.speed, c.track, 2500);
    // The call returns true even for a record that is ignored: true means that the record was
    // meant for this aircraft and is used up. The point count and feedTimestamp tell whether it
    // was taken.
    EXPECT_TRUE(lf_updateLiveAct(record(c.seconds, next), act));
    EXPECT_EQ(act.points.size(), c.taken ? 2u : 1u);
    // An ignored record must leave the timestamp alone, so that the next gap still counts from the
    // last record taken. Otherwise a feed with short gaps could be refused again and again.
    EXPECT_EQ(act.feedTimestamp, c.taken ? baseStamp + c.seconds : baseStamp);
  }
  // Another aircraft's record is not consumed; one of an aircraft that goes is.
  LiveAct& act = activeAircraft(FlightPhase::taxi, at({50.0, 8.5}, 0.0, 10.0, 90.0, 2000));
  LiveTrafficRecord other = record(10.0, at({50.0, 8.6}, 0.0, 10.0, 90.0, 3000));
  other.hexId = 0x4A0002;
  EXPECT_FALSE(lf_updateLiveAct(other, act));
  act.state = ActState::removing;
  EXPECT_TRUE(lf_updateLiveAct(record(10.0, at({50.0, 8.6}, 0.0, 10.0, 90.0, 3000)), act));
  EXPECT_EQ(act.points.size(), 1u);
}

TEST_F(TrackIntake, APointNextToTheLastOneBecomesAStationaryCopyDueOneTickLater) {
  struct Case {
    const char* name;
    LatLon last;
    LatLon next;
    bool copied;
  };
  // The longitudes 179.99995 and -179.99995 are 0.0001 degrees apart over the antimeridian, but
  // almost 360 by subtraction. A copy is expected at 0.0001 and none at 0.0002, so the limit lies
  // between them.
  const std::vector<Case> cases = {
      {"0.0001 degrees away", {50.0, 8.5}, {50.0001, 8.5001}, true},
      {"across the antimeridian", {50.0, 179.99995}, {50.0, -179.99995}, true},
      {"0.0002 degrees away", {50.0, 8.5}, {50.0002, 8.5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture::clearEngine();
    LiveAct& act = activeAircraft(FlightPhase::taxi, at(c.last, 0.0, 3.0, 90.0, 2000));
    // The new point is due at 1500, before the last one at 2000. Each row therefore expects 2001,
    // copied or not.
    addFeedPoint(act, at(c.next, 0.0, 4.0, 120.0, 1500));
    ASSERT_EQ(act.points.size(), 2u);
    const TrackPoint& added = act.points.back();
    EXPECT_EQ(added.stationary, c.copied);
    EXPECT_EQ(added.lat, c.copied ? c.last.lat : c.next.lat);
    EXPECT_EQ(added.lon, c.copied ? c.last.lon : c.next.lon);
    EXPECT_EQ(added.groundSpeed, c.copied ? 0.0 : 4.0);
    EXPECT_EQ(added.dueTick, 2001) << "due ticks always increase";
  }
}

TEST_F(TrackIntake, APushedBackAircraftTaxisOnceTheFeedShowsItMovingAway) {
  struct Case {
    const char* name;
    double halfSpans;
    double previousDistanceHalfSpans;
    bool taxis;
  };
  // Distances are in half spans of 17 m, so 6.5 is 110.5 m. That row taxis although the aircraft
  // came nearer than before; at 3 the distance must have grown since the last point, and at 2 even
  // growth is not enough.
  const std::vector<Case> cases = {
      {"2 half spans away", 2.0, 0.0, false},
      {"6.5 half spans away", 6.5, 10.0, true},
      {"3 half spans away, farther than before", 3.0, 2.0, true},
      {"3 half spans away, nearer than before", 3.0, 4.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture::clearEngine();
    LiveAct& act = activeAircraft(FlightPhase::pushedBack, at({50.0, 8.5}, 0.0, 0.0, 90.0, 2000));
    act.lastPushedBackDistance = c.previousDistanceHalfSpans * act.halfSpan;
    const double nm = c.halfSpans * act.halfSpan;
    addFeedPoint(act, at({50.0 + nm / 60.0, 8.5}, 0.0, 5.0, 0.0, 2500));
    EXPECT_EQ(act.phase, c.taxis ? FlightPhase::taxi : FlightPhase::pushedBack);
    // While the aircraft stays pushed back, the feed point is not queued: it holds, and the
    // distance is kept for comparison with the next point.
    EXPECT_EQ(act.points.size(), c.taxis ? 2u : 1u);
    EXPECT_EQ(act.holding, !c.taxis);
    if (!c.taxis) {
      EXPECT_NEAR(act.lastPushedBackDistance, nm, 1e-9);
    }
  }
}

TEST_F(TrackIntake, ASilentTaxiingAircraftHoldsThenGoes) {
  MAX_HOLDING_MINUTES.liveValue = 2;
  HOLDING_THRESHOLD_METERS.liveValue = 250;
  LiveAct& act = activeAircraft(FlightPhase::taxi, at({50.0, 8.5}, 0.0, 10.0, 90.0, 2000));
  // The first dry call starts the hold by adding a stationary point 300 ticks after the last one:
  // 2000 + 300 = 2300.
  ASSERT_TRUE(trackRanDry(act));
  ASSERT_EQ(act.points.size(), 2u);
  EXPECT_TRUE(act.points[1].stationary);
  EXPECT_EQ(act.points[1].dueTick, 2300);
  EXPECT_TRUE(act.holding);
  EXPECT_EQ(act.holdState, 1);
  const std::int32_t start = act.holdStartTick;

  struct Case {
    std::int32_t minutesLater;
    bool holds;
  };
  // A minute is 6000 ticks. With a limit of 2 minutes the hold still stands 12000 ticks after its
  // start and is over at 18000.
  for (const Case& c : std::vector<Case>{{1, true}, {2, true}, {3, false}}) {
    act.points.pop_front();
    engineTick = start + c.minutesLater * 6000;
    EXPECT_EQ(trackRanDry(act), c.holds) << c.minutesLater << " min";
  }

  // A point within the threshold ends the hold; one beyond it removes the aircraft.
  struct Point {
    double metres;
    bool removed;
  };
  // The 250 m threshold lies between the two distances. Even 100 m is about 0.0009 degrees, well
  // over the spacing at which a point becomes a stationary copy.
  for (const Point& p : std::vector<Point>{{100.0, false}, {400.0, true}}) {
    EngineFixture::clearEngine();
    LiveAct& held = activeAircraft(FlightPhase::taxi, at({50.0, 8.5}, 0.0, 10.0, 90.0, 2000));
    ASSERT_TRUE(trackRanDry(held));
    addFeedPoint(held, at({50.0 + p.metres * metre / 60.0, 8.5}, 0.0, 10.0, 0.0, 2600));
    EXPECT_EQ(held.state, p.removed ? ActState::removing : ActState::active) << p.metres;
    EXPECT_FALSE(held.holding);
    if (!p.removed) {
      EXPECT_EQ(held.holdState, 0);
      EXPECT_EQ(held.lookBackTicks, 3000);
    }
  }
}

TEST_F(TrackIntake, AnAirborneTrackIsExtendedOnlyWellInsideTheInjectionRadius) {
  injectionRadiusNm = 30.0;
  placeUser({50.0, 8.0}, false, 30000.0);
  struct Case {
    double insideNm;
    bool extended;
  };
  for (const Case& c : std::vector<Case>{{0.6, true}, {0.4, false}}) {
    SCOPED_TRACE(c.insideNm);
    EngineFixture::clearEngine();
    placeUser({50.0, 8.0}, false, 30000.0);
    // The point lies due north of the user: 0.6 inside a radius of 30 gives 29.4 nm, or 0.49
    // degrees of latitude. The margin needed for an extension lies between 0.4 and 0.6 nm.
    const LatLon p{50.0 + (30.0 - c.insideNm) / 60.0, 8.0};
    LiveAct& act = activeAircraft(FlightPhase::airborne, at(p, 20000.0, 300.0, 0.0, 2000));
    ASSERT_EQ(trackRanDry(act), c.extended);
    if (!c.extended) continue;
    EXPECT_EQ(act.holdState, 8);
    ASSERT_EQ(act.points.size(), 2u);
    const TrackPoint& next = act.points[1];
    EXPECT_EQ(next.dueTick, 2800) << "8 s later";
    // Each added point has 95% of the speed before it: 300 gives 285, and the one after that
    // 270.75.
    EXPECT_DOUBLE_EQ(next.groundSpeed, 285.0);
    // 8 s at 285 kt along a heading of north.
    EXPECT_NEAR(gf_distanceNm(p, {next.lat, next.lon}), 285.0 * 8.0 / 3600.0, 1e-6);
    EXPECT_GT(next.lat, p.lat);
    // The budget counts down with every further point, each slower again.
    act.points.pop_front();
    // The point now in front lies about 30.03 nm from the user, 29.4 plus 0.63, just beyond the
    // radius, and one more extension is still expected.
    ASSERT_TRUE(trackRanDry(act));
    EXPECT_EQ(act.holdState, 7);
    EXPECT_DOUBLE_EQ(act.points.back().groundSpeed, 285.0 * 0.95);
  }
}

TEST_F(TrackIntake, AtItsStandASilentAircraftGetsOnePointAWeekAhead) {
  ParkingPosition stand;
  stand.id = "B4";
  stand.index = 1;
  stand.occupied = true;
  parkingPositions.push_back(stand);
  LiveAct& act = activeAircraft(FlightPhase::atStand, at({50.0, 8.5}, 0.0, 0.0, 90.0, 2000));
  // The aircraft refers to its stand by index 1, while that stand is element 0 of the list. The
  // dry track must free that element even though the aircraft gets a further point.
  act.standIndex = 1;
  act.standPointSeen = true;
  ASSERT_TRUE(trackRanDry(act));
  ASSERT_EQ(act.points.size(), 2u);
  // The 300 ticks of a dry track on the ground come first, then a week: 7 * 86400 s * 100 ticks =
  // 60480000.
  EXPECT_EQ(act.points[1].dueTick, 2000 + 300 + 60480000);
  EXPECT_TRUE(act.points[1].stationary);
  EXPECT_FALSE(parkingPositions[0].occupied);
  EXPECT_FALSE(act.standPointSeen);
  act.points.pop_front();
  EXPECT_FALSE(trackRanDry(act)) << "a second dry track removes it";
}

TEST_F(TrackIntake, LeavingTheStandAndTowing) {
  struct Case {
    const char* name;
    double metres;
    ActState stateAfter;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"150 m away: a departure", 150.0, ActState::active, true},
      {"250 m away: removed", 250.0, ActState::removing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture::clearEngine();
    LiveAct& act = activeAircraft(FlightPhase::atStand, at({50.0, 8.5}, 0.0, 0.0, 90.0, 2000));
    act.standPosition = {50.0, 8.5};
    act.previousPhase = FlightPhase::atStand;
    TrackPoint p = at({50.0 + c.metres * metre / 60.0, 8.5}, 0.0, 5.0, 0.0, 2500);
    // The limit for a departure lies between 150 and 250 m from standPosition. Beyond it the
    // aircraft is marked for removal and the point refused, so it never crosses the gap.
    EXPECT_EQ(detectStandDeparture(act, p), c.accepted);
    EXPECT_EQ(act.state, c.stateAfter);
    EXPECT_EQ(act.departing, c.accepted);
  }

  struct Tow {
    AircraftCategory category;
    bool towed;
  };
  // Both aircraft have landed here and stood equally long, so the category alone makes the
  // difference in towed. The other resets are expected for both.
  for (const Tow& t : std::vector<Tow>{{AircraftCategory::Large, true}, {AircraftCategory::Buzjets, false}}) {
    EngineFixture::clearEngine();
    engineTick = 500000;
    LiveAct& act = activeAircraft(FlightPhase::atStand, at({50.0, 8.5}, 0.0, 0.0, 90.0, 0));
    act.category = static_cast<std::int32_t>(t.category);
    act.landedHere = true;
    act.holdState = 1;
    // Its week-long point was set up 20 minutes ago.
    act.points.front().dueTick = engineTick.load() - 120000 + 60480000;
    resumeAfterHold(act);
    EXPECT_EQ(act.towed, t.towed);
    EXPECT_FALSE(act.landedHere);
    EXPECT_EQ(act.holdState, 0);
    // The long wait is cut to the very next tick, 500001; left alone, it would keep the aircraft
    // on its stand for the rest of the week.
    EXPECT_EQ(act.points.front().dueTick, engineTick.load() + 1);
  }
}

TEST_F(TrackIntake, LegTimingSaturatesAtSpeedsOfNothing) {
  struct Case {
    double legSpeed;
    std::int32_t holdState;
    std::int32_t due;  // of the second point afterwards
  };
  const std::int32_t now = 5000;
  const std::int32_t feedDue = 6000;
  // 1 nm at 360 kt: 10 s.
  const std::vector<Case> cases = {
      {360.0, 0, now + 1000},     {0.0, 0, feedDue + 1000},  // kept inside the window after the feed's due tick
      {0.001, 0, feedDue + 1000}, {0.0, 1, std::numeric_limits<std::int32_t>::max()},  // no window during a hold
      {1e9, 0, now + 25},  // every leg lasts at least 25 ticks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legSpeed);
    EngineFixture::clearEngine();
    engineTick = now;
    LiveAct& act = activeAircraft(FlightPhase::airborne, at({50.0, 8.5}, 20000.0, 360.0, 0.0, now));
    act.points.push_back(at({50.0 + 1.0 / 60.0, 8.5}, 20000.0, 360.0, 0.0, feedDue));
    act.holdState = c.holdState;
    setNextDueTickAir(act, c.legSpeed);
    EXPECT_NEAR(act.points[1].dueTick, c.due, 1);
  }
}

TEST_F(TrackIntake, ReversalsOnApproachAndWhileRollingOut) {
  struct Case {
    const char* name;
    bool onApproach;
    bool twoPoints;
    double nextBearingDegrees;  // from the last point, the aircraft heading north
    bool accepted;
    std::size_t pointsAfter;
  };
  // The heading is 0, so a bearing of 350 is only 10 degrees off. A point behind is refused on
  // approach but accepted while rolling out. In the last row the second point is dropped before
  // the new one is appended, which keeps the count at 2 instead of 3.
  const std::vector<Case> cases = {
      {"ahead on approach", true, false, 10.0, true, 2},
      {"behind on approach", true, false, 170.0, false, 1},
      {"across north ahead on approach", true, false, 350.0, true, 2},
      {"rolling out, 120 degrees off", false, false, 120.0, true, 2},
      {"rolling out, behind: the track starts again here", false, false, 170.0, true, 2},
      {"two points, the last one behind", true, true, 0.0, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture::clearEngine();
    LiveAct& act = activeAircraft(FlightPhase::taxi, at({50.0, 8.5}, 0.0, 60.0, 0.0, 2000));
    act.onApproach = c.onApproach;
    act.rollingOut = !c.onApproach;
    act.simState.heading = 0.0;
    if (c.twoPoints) act.points.push_back(at({50.01, 8.5}, 0.0, 60.0, 0.0, 2500));  // ahead of the next one
    const double b = c.nextBearingDegrees * pi / 180.0;
    // With two points the next one is laid out from the first, and so falls short of the second,
    // which is 0.01 degrees on.
    const LatLon from = c.twoPoints ? LatLon{50.0, 8.5} : LatLon{act.points.back().lat, act.points.back().lon};
    TrackPoint next = at(gf_destinationPoint(from, b, 300.0), 0.0, 80.0, c.nextBearingDegrees, 3000);
    // Despite the name, true means that the point may be kept. The call leaves appending to its
    // caller, but it may drop points already in the track and changes next in place, here lowering
    // its 80 kt to 60.
    const bool accepted = rejectReversal(act, next);
    EXPECT_EQ(accepted, c.accepted);
    if (accepted) act.points.push_back(next);
    EXPECT_EQ(act.points.size(), c.pointsAfter);
    if (accepted) {
      EXPECT_FALSE(next.stationary);
      EXPECT_EQ(next.groundSpeed, 60.0) << "no faster than the last point beyond 40 kt";
    }
  }
}

TEST_F(TrackIntake, TakingAStandAtTheEndOfTaxiing) {
  struct Case {
    const char* name;
    double metres;
    bool landed;
    std::string reserved;
    bool taken;
  };
  // A stand 30 m off is taken only by an aircraft that landed here, while 15 m is near enough
  // without that. A reserved stand is refused even at 15 m.
  const std::vector<Case> cases = {
      {"within 20 m", 15.0, false, "", true},
      {"30 m away, taxied out", 30.0, false, "", false},
      {"30 m away, landed here", 30.0, true, "", true},
      {"the reserved stand", 15.0, false, "C3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture::clearEngine();
    reservedStand.set(c.reserved);
    ParkingPosition stand;
    stand.id = "C3";
    stand.index = 1;
    // The stand is placed just north of the last track point at 50.0. The front point at 49.99 is
    // over a kilometre away, so the search has to start from the end of the track.
    stand.position = {50.0 + c.metres * metre / 60.0, 8.5};
    stand.radius = 30.0 * metre;
    stand.heading = 2.0;
    parkingPositions.push_back(stand);
    LiveAct& act = activeAircraft(FlightPhase::taxi, at({49.99, 8.5}, 0.0, 10.0, 0.0, 2000));
    act.points.push_back(at({50.0, 8.5}, 0.0, 5.0, 0.0, 2500));
    EXPECT_EQ(takeStand(act, c.landed), c.taken);
    EXPECT_EQ(act.phase, c.taken ? FlightPhase::enteringStand : FlightPhase::taxi);
    if (c.taken) {
      EXPECT_EQ(act.standIndex, 1);
      EXPECT_EQ(act.standHeading, 2.0);
      // The front point, then the way into the stand and the stop there.
      ASSERT_EQ(act.points.size(), 3u);
      // Three points in all means that the old last point at 50.0 is gone and the stand's position
      // has taken its place.
      EXPECT_EQ(act.points[1].lat, stand.position.lat);
      EXPECT_EQ(act.points[1].lon, stand.position.lon);
      EXPECT_TRUE(act.points[2].stationary);
      EXPECT_EQ(act.previousPhase, FlightPhase::taxi);
    } else {
      EXPECT_FALSE(takeStand(act, c.landed)) << "the same search position is not searched again";
    }
  }
  // The last case reserved C3. The setting is shared, so it is put back before other tests run.
  reservedStand.set("");
}

TEST_F(TrackIntake, HoldAndReversalTestsMeasureTheShortWayAroundNorth) {
  // Holding in the air, a point ends the hold unless it lies 100 degrees or more off the heading.
  struct Hold {
    double heading;
    double bearing;  // from the last point to the new one
    bool taken;
  };
  // Headings 5 and 266 are 261 apart by subtraction but 99 the short way, so the point is taken. 0
  // and 259 are 101 apart the short way, and the point is refused.
  const std::vector<Hold> holds = {
      {90.0, 100.0, true}, {90.0, 191.0, false}, {350.0, 20.0, true},
      {5.0, 266.0, true},  {10.0, 200.0, false}, {0.0, 259.0, false},
  };
  for (const Hold& h : holds) {
    SCOPED_TRACE(testing::Message() << "holding, heading " << h.heading << ", point towards " << h.bearing);
    EngineFixture::clearEngine();
    const LatLon p{50.0, 8.5};
    LiveAct& act = activeAircraft(FlightPhase::airborne, at(p, 20000.0, 300.0, h.heading, 2000));
    act.holdState = 5;
    addFeedPoint(act, at(gf_destinationPoint(p, h.bearing * pi / 180.0, 3000.0), 20000.0, 300.0, h.bearing, 2500));
    EXPECT_EQ(act.points.size(), h.taken ? 2u : 1u);
    EXPECT_EQ(act.holdState, h.taken ? 0 : 5);
  }

  // Rolling out, a point behind the aircraft starts the track again where it is.
  struct Roll {
    double heading;
    double bearing;
    bool twoPoints;
    std::size_t pointsAfter;
    bool restarted;
  };
  // A point 20 degrees off is simply appended. One behind a single point restarts the track at the
  // aircraft. One behind the second of two points removes only that second point, so the front
  // keeps its due tick of 2000.
  const std::vector<Roll> rolls = {
      {350.0, 10.0, false, 2, false},
      {5.0, 175.0, false, 2, true},
      {355.0, 15.0, true, 3, false},
      {10.0, 190.0, true, 2, false},
  };
  for (const Roll& r : rolls) {
    SCOPED_TRACE(testing::Message() << "rolling out, heading " << r.heading << ", point towards " << r.bearing
                                    << (r.twoPoints ? ", two points" : ""));
    EngineFixture::clearEngine();
    engineTick = 1500;
    LiveAct& act = activeAircraft(FlightPhase::taxi, at({50.0, 8.5}, 0.0, 60.0, r.heading, 2000));
    act.rollingOut = true;
    LatLon from{50.0, 8.5};
    if (r.twoPoints) {
      // The second point lies 600 ahead of the first. A next point 300 back from it falls between
      // the two, so the first can stay as the start of the track.
      from = gf_destinationPoint(from, r.heading * pi / 180.0, 600.0);
      act.points.push_back(at(from, 0.0, 60.0, r.heading, 2500));
    }
    TrackPoint next = at(gf_destinationPoint(from, r.bearing * pi / 180.0, 300.0), 0.0, 50.0, r.bearing, 3000);
    ASSERT_TRUE(rejectReversal(act, next));
    act.points.push_back(next);
    EXPECT_EQ(act.points.size(), r.pointsAfter);
    // A restarted track begins one tick after the engine's 1500.
    EXPECT_EQ(act.points.front().dueTick, r.restarted ? 1501 : 2000);
  }
}
