/*
 * Checks how aircraft profiles, traffic records and simulator events are built: what a profile
 * takes from the type tables, what a new record starts with, and which client events reach the
 * queue. A type name selects a category, the category selects constants, and the profile holding
 * them is moved into a parked or live record. The lever tests then drive such records through the
 * setters and read back the shared event queue. Type sets, spans, queues and the user's object id
 * are globals that outlive a test, so each test first installs or resets what it depends on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_records.h"
#include "engine/engine_state.h"
#include "feed/service_client.h"
#include "refdata/reference_database.h"
#include "simlink/queues.h"
#include "simlink/user_aircraft.h"

namespace {

using namespace hvl;

// Radians per degree. The tables below are in degrees and the records store radians, so multiply
// to get an expected value and divide to read a stored one.
constexpr double deg = 3.14159265358979323846 / 180.0;

// Everything but the type is fixed. The three callsigns differ from each other, so a copy that
// mixed up two of these fields would fail the comparison.
AircraftIdentity identityOf(std::string type) {
  AircraftIdentity identity;
  identity.airline = "KLM";
  identity.type = std::move(type);
  identity.route = {"EHAM", "KJFK"};
  identity.callsign = "KLM641";
  identity.earlierCallsign = "KLM640";
  identity.coupledCallsign = "KLM642";
  identity.registration = "PH-BFT";
  identity.coupledSearchDone = true;
  return identity;
}

// One type of each category, as the reference data would sort them.
void installTypes() {
  // C172 is deliberately in none of these sets: the rows below expect category 0 for it, which is
  // what a type found in no set gets. The sets are global and keep these names for later tests.
  largeTypes.insert("A320");
  heavyTypes.insert("B744");
  buzjetTypes.insert("C56X");
  rotorcraftTypes.insert("EC35");
  highPerfTypes.insert("F16");
}

// The move constants every profile copies, in category order 0..5 (Light ... Rotorcraft).
struct CategoryRow {
  const char* type;
  std::int32_t category;
  std::int32_t flare, touchdown, rotation, climbPitchTicks;
  // The base pitches before the random spread, negative as the profile stores them.
  double rotationPitchDegrees, climbPitchDegrees;
};

// Columns follow the struct: type, category, the four tick counts, then rotation and climb pitch
// in degrees. The numbers are written out here and not read from the engine's tables, so a changed
// table shows up as a failure.
const std::vector<CategoryRow> categoryRows = {
    {"C172", 0, 250, 250, 100, 200, -9, -15},   {"C56X", 1, 300, 300, 200, 250, -8, -18},
    {"A320", 2, 400, 350, 200, 300, -6, -16.5}, {"B744", 3, 450, 450, 250, 400, -5, -12.5},
    {"F16", 4, 150, 150, 100, 200, -6, -20},    {"EC35", 5, 100, 100, 100, 100, -20, -30},
};

// Tells whether a value in radians lies the given percent off a base in degrees, on either side.
// For base -5 and 2.5 percent the delta is 0.125, so -5.125 and -4.875 degrees pass and -5 itself
// does not. The last argument is always written: true for the side further from zero, false for
// the other side or no match.
bool spreadBy(double value, double base, double percent, bool& plus) {
  const double delta = std::abs(base) * percent / 100.0;
  // The delta takes the sign of the base, so that "up" means a larger magnitude for negative
  // pitches too: -5 goes to -5.125, not to -4.875.
  const double up = (base + (base < 0 ? -delta : delta)) * deg;
  const double down = (base - (base < 0 ? -delta : delta)) * deg;
  // The tolerance is in radians and only absorbs rounding; the two candidates are far wider apart
  // than that for every row used here.
  plus = std::abs(value - up) < 1e-12;
  return plus || std::abs(value - down) < 1e-12;
}

}  // namespace

TEST(AircraftProfile, HeavyPitchesAreExactlyThePercentAboveOrBelowAndBothSignsOccur) {
  installTypes();
  std::set<std::pair<double, double>> seen;
  // The signs are random, so one profile proves nothing about the pairs. With even, independent
  // draws, the chance that 400 profiles miss one of the four pairs is below 1e-49.
  for (int i = 0; i < 400; ++i) {
    const AircraftProfile profile(identityOf("B744"));
    const double rotation = profile.rotationPitch / deg;
    const double climb = profile.climbPitch / deg;
    // -5 degrees with 2.5 percent gives -5.125 or -4.875; the climb pitch of -12.5 with 5 percent
    // moves by 0.625 to -13.125 or -11.875. The unchanged base would fail as well.
    ASSERT_TRUE(std::abs(rotation + 5.125) < 1e-9 || std::abs(rotation + 4.875) < 1e-9) << rotation;
    ASSERT_TRUE(std::abs(climb + 13.125) < 1e-9 || std::abs(climb + 11.875) < 1e-9) << climb;
    // Rounded to thousandths of a degree, because the trip through radians can leave tiny
    // differences that would make one pitch count as several set entries.
    seen.insert({std::round(rotation * 1000), std::round(climb * 1000)});
  }
  // Each pitch draws its own sign: all four pairs turn up.
  EXPECT_EQ(seen.size(), 4u);
}

TEST(AircraftProfile, EachCategoryTakesItsRowOfTheTables) {
  installTypes();
  for (const CategoryRow& row : categoryRows) {
    SCOPED_TRACE(row.type);
    // Asserted before the profile is built: a type sorted into the wrong category would otherwise
    // fail on every constant below and hide the cause.
    ASSERT_EQ(static_cast<std::int32_t>(gf_aircraftCategory(row.type)), row.category);
    const AircraftProfile profile(identityOf(row.type));
    EXPECT_EQ(profile.flareTicks, row.flare);
    EXPECT_EQ(profile.touchdownTicks, row.touchdown);
    EXPECT_EQ(profile.rotationTicks, row.rotation);
    EXPECT_EQ(profile.climbPitchTicks, row.climbPitchTicks);
    // Needed as an output argument but not checked, since either sign is right for a single
    // profile.
    bool plus = false;
    EXPECT_TRUE(spreadBy(profile.rotationPitch, row.rotationPitchDegrees, 2.5, plus)) << profile.rotationPitch / deg;
    EXPECT_TRUE(spreadBy(profile.climbPitch, row.climbPitchDegrees, 5.0, plus)) << profile.climbPitch / deg;
    // The creator sets the category, the rest stays as built.
    EXPECT_EQ(profile.category, 2);
  }
}

TEST(AircraftProfile, CopiesTheIdentityAndLeavesTheCreatorsFieldsUnset) {
  installTypes();
  halfSpans["B744"] = 0.0172;
  // Set to a value unlike the B744's own span, so that 0.0172 below proves the type's entry wins
  // over the average.
  averageHalfSpans[static_cast<std::size_t>(AircraftCategory::Heavy)] = 0.03;
  const AircraftIdentity identity = identityOf("B744");
  const AircraftProfile profile(identity);
  EXPECT_EQ(profile.identity.airline, "KLM");
  EXPECT_EQ(profile.identity.type, "B744");
  EXPECT_EQ(profile.identity.route.origin, "EHAM");
  EXPECT_EQ(profile.identity.route.destination, "KJFK");
  EXPECT_EQ(profile.identity.callsign, "KLM641");
  EXPECT_EQ(profile.identity.earlierCallsign, "KLM640");
  EXPECT_EQ(profile.identity.coupledCallsign, "KLM642");
  EXPECT_EQ(profile.identity.registration, "PH-BFT");
  EXPECT_TRUE(profile.identity.coupledSearchDone);
  EXPECT_DOUBLE_EQ(profile.halfSpan, 0.0172);
  EXPECT_FALSE(profile.cargo);
  EXPECT_FALSE(profile.fsltlTitle);
  EXPECT_EQ(profile.hexId, 0u);
  EXPECT_EQ(profile.staticCg, 0.0);
  EXPECT_EQ(profile.staticPitch, 0.0);
  EXPECT_EQ(profile.baseTurnRate, 0.0);
  EXPECT_EQ(profile.turnRate, 0.0);
  EXPECT_EQ(profile.maxClimbStep, 0.0);
  EXPECT_EQ(profile.pushBackSpeed, 0.0);
  EXPECT_TRUE(profile.liveryTitle.empty());

  // A type without a span of its own gets its category's average.
  heavyTypes.insert("A388");
  // A388 is now a heavy type but was given no span here, so the lookup falls back to the 0.03 set
  // for Heavy above.
  EXPECT_DOUBLE_EQ(AircraftProfile(identityOf("A388")).halfSpan, 0.03);
}

TEST(EngineRecords, MotionTablesHoldEveryCategoryInTheirUnits) {
  struct Row {
    const char* name;
    // Holds lookups with one common signature, so that a single loop can test all the tables.
    std::function<double(std::int32_t)> lookUp;
    std::vector<double> values;  // as the tables give them
    double unit;                 // what the engine stores per table unit
  };
  // The angular tables are given in degrees and stored in radians, the others are stored as they
  // are. The turn rate of category 0, for example, is 0.15 times deg, about 0.002618.
  const std::vector<Row> rows = {
      {"turn rate", gf_turnRateOf, {0.15, 0.1, 0.07, 0.05, 0.1, 0.2}, deg},
      {"max climb step", gf_maxClimbStepOf, {0.5, 0.75, 0.6, 0.5, 1.0, 0.75}, 1.0},
      {"push-back speed", gf_pushBackSpeedOf, {5, 4.5, 4, 3, 4.5, 5}, 1.0},
      {"rotation speed", gf_rotationSpeedOf, {90, 110, 140, 150, 220, 0}, 1.0},
      {"max bank", gf_maxBankOf, {40, 35, 30, 20, 90, 75}, deg},
      {"roll rate", gf_rollRateOf, {0.035, 0.0275, 0.02, 0.015, 0.1, 0.06}, deg},
      {"max pitch rate", gf_maxPitchRateOf, {0.01, 0.0085, 0.0075, 0.005, 0.03, 0.03}, deg},
  };
  for (const Row& row : rows) {
    for (std::int32_t category = 0; category < 6; ++category) {
      SCOPED_TRACE(std::string(row.name) + " of category " + std::to_string(category));
      // Doubles near 220 lie about 2.8e-14 apart, so for the larger speeds this tolerance demands
      // an exact match.
      EXPECT_NEAR(row.lookUp(category), row.values[static_cast<std::size_t>(category)] * row.unit, 1e-15);
    }
    // Rotorcraft, 5, is the last category. The first number past it must throw, not read beyond
    // the table.
    EXPECT_THROW(row.lookUp(6), std::out_of_range) << row.name;
  }
}

TEST(EngineRecords, ANewActWaitsForCreationOnItsStand) {
  installTypes();
  AircraftProfile profile(identityOf("A320"));
  profile.hexId = 42;
  // The profile is moved in, so it must not be read afterwards; its fields are then reached
  // directly on the record.
  const Act act(std::move(profile), 17, {52.31, 4.76}, 1.5, true);
  EXPECT_EQ(act.identity.callsign, "KLM641");
  EXPECT_EQ(act.hexId, 42u);
  EXPECT_EQ(act.standIndex, 17);
  EXPECT_DOUBLE_EQ(act.standPosition.lat, 52.31);
  EXPECT_DOUBLE_EQ(act.standPosition.lon, 4.76);
  EXPECT_DOUBLE_EQ(act.standHeading, 1.5);
  EXPECT_TRUE(act.cargoStand);
  EXPECT_EQ(act.state, ActState::toCreate);
  EXPECT_EQ(act.parkedSince, 0u);
  EXPECT_EQ(act.objectId, 0u);
  EXPECT_EQ(act.ptHexId, 0u);
  // These starting steps matter to the setters, which send only changes: asking a new record for
  // flaps 4 sends nothing, while any throttle step from 0 to 4 counts as a change.
  EXPECT_EQ(act.throttleIndex, 5);
  EXPECT_EQ(act.flapsIndex, 4);
  EXPECT_FALSE(act.fromParkedTraffic);
  EXPECT_FALSE(act.removeWhenCreated);
  EXPECT_FALSE(act.removalFlag);
}

TEST(EngineRecords, ANewLiveActStartsWithItsFirstPointAndTheInitialMotion) {
  installTypes();
  TrackPoint first;
  first.lat = 52.2;
  first.lon = 4.9;
  first.altitude = 3200;
  first.dueTick = 1234;
  first.airborne = true;
  AircraftProfile profile(identityOf("B744"));
  profile.hexId = 0x484A5B;
  const LiveAct act(first, std::move(profile), 1700000000.5);

  EXPECT_EQ(act.identity.registration, "PH-BFT");
  EXPECT_EQ(act.hexId, 0x484A5Bu);
  // Asserted, because calling front() on an empty vector below would be undefined behaviour.
  ASSERT_EQ(act.points.size(), 1u);
  EXPECT_DOUBLE_EQ(act.points.front().lat, 52.2);
  EXPECT_DOUBLE_EQ(act.points.front().lon, 4.9);
  EXPECT_EQ(act.points.front().dueTick, 1234);
  EXPECT_TRUE(act.points.front().airborne);
  EXPECT_DOUBLE_EQ(act.feedTimestamp, 1700000000.5);

  // The Act part, as a new Act without a stand.
  EXPECT_EQ(act.state, ActState::toCreate);
  EXPECT_EQ(act.standIndex, 0);
  EXPECT_EQ(act.standPosition.lat, 0.0);
  EXPECT_EQ(act.standHeading, 0.0);
  EXPECT_FALSE(act.cargoStand);
  EXPECT_EQ(act.objectId, 0u);
  EXPECT_EQ(act.throttleIndex, 5);
  EXPECT_EQ(act.flapsIndex, 4);

  EXPECT_EQ(act.phase, FlightPhase::initial);
  EXPECT_EQ(act.previousPhase, FlightPhase::initial);
  // A fixed start value, not the altitude of the first point, which is 3200 here.
  EXPECT_EQ(act.agl, 2500.0);
  EXPECT_EQ(act.lookBackTicks, 1000);
  EXPECT_EQ(act.lookAheadTicks, 1000);
  EXPECT_EQ(act.takeOffCountdown, 1);
  // NaN compares unequal even to itself, so an equality check could never pass. With no control
  // point there is no curve, and pointOnCurve returns false.
  EXPECT_TRUE(std::isnan(act.curve.controlEast));
  EXPECT_TRUE(std::isnan(act.curve.controlNorth));
  LatLon where;
  double heading = 0.0;
  EXPECT_FALSE(act.curve.pointOnCurve(0.0, where, heading));  // a straight leg
  EXPECT_FALSE(act.recreateHeading.has_value());
  EXPECT_FALSE(act.parkAirportElevation.has_value());
  EXPECT_EQ(act.simState.lat, 0.0);
  EXPECT_EQ(act.simState.heading, 0.0);
  EXPECT_EQ(act.simState.trueAirspeed, 0.0);
  EXPECT_EQ(act.standArrivalTicks, 0);
  EXPECT_EQ(act.holdState, 0);
  EXPECT_EQ(act.flareStage, 0);
  EXPECT_EQ(act.pushBackEndPoint.lat, 0.0);
  EXPECT_FALSE(act.pushBackEndPoint.airborne);
  EXPECT_FALSE(act.pushBackEndPoint.roll.has_value());
  // The loop checks copies of the flags, so a failure does not say which one was set.
  for (bool flag : {act.standPointSeen, act.onGround, act.flightPlanWritten, act.heldBack, act.recreated, act.holding,
                    act.pushBackTurnSide, act.pushBackTurnKnown, act.onApproach, act.landedHere, act.towed,
                    act.cleanConfigSet, act.tookOffSeen, act.lightsAbove10000, act.lightsBelow10000,
                    act.touchdownSettling, act.rollingOut, act.departing, act.turnToBearing})
    EXPECT_FALSE(flag);

  // A copy keeps the whole track.
  LiveAct copy = act;
  // Growing the copy must leave the original at one point; shared storage would show up as two.
  copy.points.push_back(first);
  EXPECT_EQ(act.points.size(), 1u);
  EXPECT_EQ(copy.points.size(), 2u);
}

namespace {

// Built anew for each test, so each one starts with empty queues. The user's object gets id 5,
// which makes the 77 used below an id that may receive events.
class EngineEvents : public ::testing::Test {
 protected:
  EngineEvents() {
    gf_resetSimQueues();
    userObjectId = 5;
  }
};

}  // namespace

TEST_F(EngineEvents, FlapsAndThrottleStepsSendTheirValues) {
  struct Row {
    std::int32_t step;
    std::uint32_t flaps;
    std::uint32_t throttle;
  };
  // Step 4 sends flaps 0 just as step 0 does, so the data alone does not identify the step; the
  // stored index is checked too.
  const std::vector<Row> rows = {{0, 0, 0}, {1, 3072, 4914}, {2, 10240, 8191}, {3, 16383, 11468}, {4, 0, 16383}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    // The fixture resets only once per test, so each row must empty the queue itself before
    // entries are counted and indexed.
    gf_resetSimQueues();
    Act act;
    act.objectId = 77;
    // Start from another step, so that the asked step is due.
    act.flapsIndex = (row.step + 1) % flapsStepCount;
    act.throttleIndex = (row.step + 1) % flapsStepCount;
    setFlaps(act, row.step);
    setThrottle(act, row.step);
    // Exactly two entries must exist before they are indexed. They stand in call order, flaps
    // first.
    ASSERT_EQ(eventQueue.size(), 2u);
    EXPECT_EQ(eventQueue[0].objectId, 77u);
    EXPECT_EQ(eventQueue[0].eventId, 218u);
    EXPECT_EQ(eventQueue[0].data, row.flaps);
    EXPECT_EQ(eventQueue[1].objectId, 77u);
    EXPECT_EQ(eventQueue[1].eventId, 223u);
    EXPECT_EQ(eventQueue[1].data, row.throttle);
    EXPECT_EQ(act.flapsIndex, row.step);
    EXPECT_EQ(act.throttleIndex, row.step);
  }
}

TEST_F(EngineEvents, OnlyAChangedStepIsSentAndAHelicopterGetsNoFlaps) {
  enum class Lever { flaps, throttle };
  struct Call {
    Lever lever;
    std::int32_t step;
  };
  struct Case {
    const char* name;
    AircraftCategory category;
    std::vector<Call> calls;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> events;  // event id, data
    // A lever that was never asked for keeps its starting step, 4 for flaps and 5 for throttle.
    std::int32_t flapsAfter, throttleAfter;
  };
  using C = AircraftCategory;
  using L = Lever;
  constexpr std::uint32_t flaps = ClientEventId::EV_FLAPS_SET;
  constexpr std::uint32_t throttle = ClientEventId::EV_THROTTLE_SET;
  // Throttle 2, 5, 2 shows why the stored step matters: 2 is sent, 5 is stored without an event,
  // and the second 2 then differs from the stored 5 and is sent again, giving 8191 twice. For a
  // helicopter the flaps calls leave the index at 4 as well, so they are neither sent nor
  // remembered.
  const std::vector<Case> cases = {
      {"flaps 2 twice", C::Large, {{L::flaps, 2}, {L::flaps, 2}}, {{flaps, 10240}}, 2, 5},
      {"flaps 4 on a new aircraft", C::Large, {{L::flaps, 4}}, {}, 4, 5},
      {"flaps 2, 3, back to 2",
       C::Heavy,
       {{L::flaps, 2}, {L::flaps, 3}, {L::flaps, 2}},
       {{flaps, 10240}, {flaps, 16383}, {flaps, 10240}},
       2,
       5},
      {"throttle 3 twice", C::Large, {{L::throttle, 3}, {L::throttle, 3}}, {{throttle, 11468}}, 4, 3},
      {"throttle 5 on a new aircraft", C::Large, {{L::throttle, 5}}, {}, 4, 5},
      {"throttle 5 is remembered, not sent", C::Light, {{L::throttle, 2}, {L::throttle, 5}}, {{throttle, 8191}}, 4, 5},
      {"the same step after 5 is sent again",
       C::Light,
       {{L::throttle, 2}, {L::throttle, 5}, {L::throttle, 2}},
       {{throttle, 8191}, {throttle, 8191}},
       4,
       2},
      {"a helicopter gets no flaps", C::Rotorcraft, {{L::flaps, 1}, {L::flaps, 0}}, {}, 4, 5},
      {"a helicopter still gets its throttle",
       C::Rotorcraft,
       {{L::flaps, 2}, {L::throttle, 4}, {L::throttle, 4}},
       {{throttle, 16383}},
       4,
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gf_resetSimQueues();
    Act act;
    act.objectId = 77;
    // The record keeps its category as a plain integer, hence the cast from the enum.
    act.category = static_cast<std::int32_t>(c.category);
    for (const Call& call : c.calls) {
      if (call.lever == L::flaps) setFlaps(act, call.step);
      else setThrottle(act, call.step);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sent;
    for (const ClientEventRecord& e : eventQueue) {
      EXPECT_EQ(e.objectId, 77u);
      sent.emplace_back(e.eventId, e.data);
    }
    // Comparing the whole ordered list catches an extra, missing or swapped event, which a count
    // alone would not.
    EXPECT_EQ(sent, c.events);
    EXPECT_EQ(act.flapsIndex, c.flapsAfter);
    EXPECT_EQ(act.throttleIndex, c.throttleAfter);
  }
}

TEST_F(EngineEvents, ThrottleStepFiveIsOnlyRemembered) {
  Act act;
  act.objectId = 77;
  setThrottle(act, 2);
  // Drops the event of step 2, so that anything found afterwards can only come from step 5.
  eventQueue.clear();
  setThrottle(act, 5);
  EXPECT_TRUE(eventQueue.empty());
  EXPECT_EQ(act.throttleIndex, 5);
}

TEST_F(EngineEvents, NoClientEventGoesToObjectZeroOrTheUsersObject) {
  struct Sender {
    const char* name;
    std::function<void(std::uint32_t)> send;
    // Lights queue one event for each of their seven values; the other senders queue one.
    std::size_t events;  // queued for an AI object
  };
  const std::vector<Sender> senders = {
      {"client event", [](std::uint32_t id) { gf_queueClientEvent(id, 216, 1); }, 1},
      {"lights",
       [](std::uint32_t id) {
         gf_queueLights(id, {1, 1, 1, 1, 1, 1, 1});
       },
       7},
      {"nav lights", [](std::uint32_t id) { gf_queueNavLights(id, 1); }, 1},
      {"cabin lights", [](std::uint32_t id) { gf_queueCabinLights(id, 1); }, 1},
      {"flaps",
       [](std::uint32_t id) {
         Act act;
         act.objectId = id;
         // The step must differ from the starting 4. Asking for 4 would queue nothing for any
         // object, and the check for our own objects would fail.
         setFlaps(act, 2);
       },
       1},
      {"throttle",
       [](std::uint32_t id) {
         Act act;
         act.objectId = id;
         setThrottle(act, 1);
       },
       1},
  };
  struct Target {
    std::uint32_t objectId;
    bool ours;
  };
  // The user's object is 5; ids up to it are not ours.
  const std::vector<Target> targets = {{0, false}, {5, false}, {1, false}, {6, true}, {900000, true}};
  for (const Sender& sender : senders) {
    for (const Target& target : targets) {
      SCOPED_TRACE(std::string(sender.name) + " to object " + std::to_string(target.objectId));
      gf_resetSimQueues();
      sender.send(target.objectId);
      // Lights to object 6 must give 7 events, for example, and the same call to object 5 none.
      EXPECT_EQ(eventQueue.size(), target.ours ? sender.events : 0u);
      for (const ClientEventRecord& e : eventQueue) EXPECT_EQ(e.objectId, target.objectId);
    }
  }
}

TEST(EngineContainers, ReservedAtSessionStartAndEmptiedByTheReset) {
  gf_reserveTrafficContainers();
  // Capacities are lower bounds, since a vector may reserve more than it was asked for.
  EXPECT_GE(liveActs.capacity(), 512u);
  EXPECT_GE(parkedActs.capacity(), 256u);
  EXPECT_GE(pendingCreateHexIds.capacity(), 64u);
  EXPECT_GE(newObjects.capacity(), 128u);
  EXPECT_GE(blockedCallsigns.capacity(), 64u);
  EXPECT_GE(simNotices.capacity(), 256u);

  // Each container gets an entry and the flag is raised first, because an empty check after the
  // reset means nothing for something that was empty before.
  liveActs.emplace_back();
  parkedActs.emplace_back();
  liveCreateQueue.emplace_back();
  staticCreateQueue.emplace_back();
  pendingRemovals.push_back(7);
  pendingCreateHexIds.push_back(0x4000);
  newObjects.push_back({});
  blockedCallsigns.push_back("KLM1");
  liveryByHexId[0x4000] = "title";
  parkedCheckHexIds.push_back(0x4000);
  softLearnSlots.push_back({0x4000, 12});
  seenCallsigns.insert("KLM1");
  seenHexIds.insert(0x4000);
  fastRangeRequests = true;

  gf_resetTraffic();

  EXPECT_TRUE(liveActs.empty());
  EXPECT_TRUE(parkedActs.empty());
  EXPECT_TRUE(liveCreateQueue.empty());
  EXPECT_TRUE(staticCreateQueue.empty());
  EXPECT_TRUE(pendingRemovals.empty());
  EXPECT_TRUE(pendingCreateHexIds.empty());
  EXPECT_TRUE(newObjects.empty());
  EXPECT_TRUE(blockedCallsigns.empty());
  EXPECT_TRUE(parkedCheckHexIds.empty());
  EXPECT_TRUE(softLearnSlots.empty());
  EXPECT_TRUE(seenCallsigns.empty());
  EXPECT_TRUE(seenHexIds.empty());
  EXPECT_FALSE(fastRangeRequests);
  // The livery memory outlives a restart; only the whole reset forgets it.
  EXPECT_EQ(liveryByHexId.size(), 1u);
}
