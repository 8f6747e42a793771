/*
 * Drives the removal rules directly, with aircraft records, creation queues, stands and the user's
 * state put by hand into the engine's shared globals. A test fills those globals, calls one engine
 * function, and then reads the outcome from pendingRemovals, the records' states, the stands and
 * the log. The object ids in the expectations follow from the helpers: a live aircraft gets its
 * hex id plus 1000, a parked one its hex id plus 2000. Since the globals outlive a loop round,
 * tables whose cases queue removals clear pendingRemovals before each case, and some tests reset a
 * global at their end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "engine/admission.h"
#include "engine/engine_state.h"
#include "engine/engine_step.h"
#include "engine/engine_test_support.h"
#include "engine/feed_intake.h"
#include "engine/removal.h"
#include "shell/parameters.h"
#include "shell/window_state.h"
#include "simlink/user_aircraft.h"

using namespace hvl;
using testing_support::makeLive;
using testing_support::makeParked;
using testing_support::makeRequest;

namespace {

// Adds nothing to the engine fixture; the tests get their log from it and run under a suite name
// of their own.
class Removal : public testing_support::EngineFixture {};

// Copies the queue, so a test can compare its whole content and order in one step and leave it
// untouched for later calls.
std::vector<std::uint32_t> pending() { return {pendingRemovals.begin(), pendingRemovals.end()}; }

// Keeps list order on purpose: erasing a live aircraft moves the last one into its place, and the
// tests check exactly that.
std::vector<std::uint32_t> liveHexIds() {
  std::vector<std::uint32_t> ids;
  for (const LiveAct& act : liveActs) ids.push_back(act.hexId);
  return ids;
}

// Lists the requests from front to back, so a comparison also shows whether the requests left over
// kept their order.
std::vector<std::string> queuedCallsigns(const std::deque<AiCreateRequest>& queue) {
  std::vector<std::string> callsigns;
  for (const AiCreateRequest& request : queue) callsigns.push_back(request.callsign);
  return callsigns;
}

// Starts out occupied, so that a test can see a removal free it. The index is the stand's own
// number and need not match its place in parkingPositions.
ParkingPosition stand(std::string id, std::int32_t index, LatLon position = {}) {
  ParkingPosition p;
  p.id = std::move(id);
  p.index = index;
  p.position = position;
  p.occupied = true;
  return p;
}

}  // namespace

// One parked aircraft per state goes through gf_removeAct. In toCreate there is no simulator
// object yet, so it is only flagged. With an object (71 to 73) it turns to removing, its stand is
// freed and its id is queued once.
TEST_F(Removal, RemoveActByState) {
  struct Case {
    ActState state;
    std::uint32_t objectId;
    ActState stateAfter;
    // Set for the toCreate case alone; the states that have an object show the removal through
    // ActState::removing instead.
    bool flagged;
    bool standFreed;
    std::vector<std::uint32_t> queued;
  };
  const Case cases[] = {
      {ActState::toCreate, 0, ActState::toCreate, true, false, {}},
      {ActState::createRequested, 71, ActState::removing, false, true, {71}},
      {ActState::active, 72, ActState::removing, false, true, {72}},
      {ActState::recreate, 73, ActState::removing, false, true, {73}},
      // Its id is queued already; queuing it again would remove the next object with that id.
      {ActState::removing, 74, ActState::removing, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    pendingRemovals.clear();
    // Stand 5 sits at place 1 of a list of two, so the stand has to be found by its index field;
    // using 5 as a subscript would run past the end. A1 is there to show that no other stand is
    // freed.
    parkingPositions = {stand("A1", 1), stand("A5", 5)};
    Act act = makeParked(3, "ABC1", c.state, 5);
    act.objectId = c.objectId;
    gf_removeAct(act);
    EXPECT_EQ(act.state, c.stateAfter);
    EXPECT_EQ(act.removalFlag, c.flagged);
    EXPECT_EQ(parkingPositions[1].occupied, !c.standFreed);
    EXPECT_TRUE(parkingPositions[0].occupied);
    EXPECT_EQ(pending(), c.queued);
  }
}

// An object id of 0 names no object, so nothing may be queued for the simulator. The record still
// turns to removing, and the log line is the only other trace.
TEST_F(Removal, RemoveActWithoutObjectIdOnlyWarns) {
  LiveAct act = makeLive(4711, "DLH4AB", ActState::createRequested);
  act.objectId = 0;
  act.identity.registration = "D-AIAB";
  gf_removeAct(act);
  EXPECT_EQ(act.state, ActState::removing);
  EXPECT_TRUE(pendingRemovals.empty());
  // The identity part is taken from identityText(), so the test fixes the words around it and not
  // the format of the identity.
  const std::vector<std::string> expected = {"===> removing act " + act.identity.identityText() + " with objectId=0 ?"};
  EXPECT_EQ(log.lines(), expected);
}

// Two aircraft share the callsign XX1, and both their requests and both their records must go in a
// single call.
TEST_F(Removal, DropQueuedCreationsKeepsOtherRequestsInOrder) {
  liveActs = {makeLive(11, "XX1", ActState::createRequested), makeLive(12, "YY1", ActState::createRequested),
              makeLive(13, "XX1", ActState::createRequested), makeLive(14, "ZZ1", ActState::createRequested),
              makeLive(15, "WW1", ActState::createRequested)};
  // The requests stand in another order than the records in liveActs, so matching the two by
  // position would drop the wrong ones.
  liveCreateQueue = {makeRequest("YY1", 12), makeRequest("XX1", 11), makeRequest("ZZ1", 14), makeRequest("XX1", 13),
                     makeRequest("WW1", 15)};
  // The callsign passed in belongs to the first aircraft that is erased.
  EXPECT_TRUE(gf_dropQueuedCreations(liveActs[0].identity.callsign));
  // The queue closes up and keeps its order, since it decides who is created next; liveActs gives
  // no such promise, as the next check shows.
  EXPECT_EQ(queuedCallsigns(liveCreateQueue), (std::vector<std::string>{"YY1", "ZZ1", "WW1"}));
  // 11 goes and the last (15) takes its place; then 13 goes and the last (14) takes its place.
  EXPECT_EQ(liveHexIds(), (std::vector<std::uint32_t>{15, 12, 14}));

  // The first call took both XX1 requests, so a repeat finds none and answers false, just like a
  // callsign that was never there. Neither call may change the queue or the records.
  EXPECT_FALSE(gf_dropQueuedCreations("XX1"));
  EXPECT_FALSE(gf_dropQueuedCreations("NONE"));
  EXPECT_EQ(liveHexIds(), (std::vector<std::uint32_t>{15, 12, 14}));
  EXPECT_EQ(liveCreateQueue.size(), 3u);
}

// P1 is active and is queued. P2's request is dropped and its record erased, which brings P5 from
// the end into place 1, where it must be looked at before the walk goes on. P3 has no object yet
// and is marked for later. P4 is still toCreate and stays as it was.
TEST_F(Removal, RemoveAllParkedVisitsTheAircraftMovedIntoAPlace) {
  parkedActs = {makeParked(1, "P1*", ActState::active, 1), makeParked(2, "P2*", ActState::createRequested, 2),
                makeParked(3, "P3*", ActState::createRequested, 3), makeParked(4, "P4*", ActState::toCreate, 4),
                makeParked(5, "P5*", ActState::active, 5)};
  // P2's request is still queued; P3's went to the simulator already.
  staticCreateQueue = {makeRequest("Q9*", 9), makeRequest("P2*", 2)};
  gf_removeAllParked();
  // Five records less the erased P2. The subscripts below need all four, so the test stops here if
  // the count is wrong.
  ASSERT_EQ(parkedActs.size(), 4u);
  EXPECT_EQ(parkedActs[0].state, ActState::removing);
  EXPECT_EQ(parkedActs[1].hexId, 5u);  // moved into P2's place, and removed as well
  EXPECT_EQ(parkedActs[1].state, ActState::removing);
  EXPECT_EQ(parkedActs[2].hexId, 3u);
  // No object id is known before the simulator answers, so the wish to remove P3 is kept in the
  // record until then.
  EXPECT_TRUE(parkedActs[2].removeWhenCreated);
  EXPECT_EQ(parkedActs[2].state, ActState::createRequested);
  EXPECT_EQ(parkedActs[3].state, ActState::toCreate);
  EXPECT_FALSE(parkedActs[3].removeWhenCreated);
  // 2005 shows that P5 was not skipped: a loop that stepped on after erasing P2 would queue 2001
  // alone.
  EXPECT_EQ(pending(), (std::vector<std::uint32_t>{2001, 2005}));
  // Q9* belongs to none of the parked records, and its request has to survive the clearing.
  EXPECT_EQ(queuedCallsigns(staticCreateQueue), std::vector<std::string>{"Q9*"});
}

// Only active aircraft count against the limit. A to D are active at 1, 5, 3 and 2 nm, so a limit
// of 2 takes two of them, B at 5 nm and then C at 3 nm.
TEST_F(Removal, TrimToMaxLiveRemovesTheFarthestActiveAircraft) {
  struct Case {
    // A limit of -1 removes nothing, whereas 0 is a real limit and removes all four active
    // aircraft. With 4 the active ones just fit, although the list holds six records.
    int maxLive;
    std::vector<std::uint32_t> removed;  // hex ids, in the order they go
  };
  const Case cases[] = {
      {-1, {}},
      {4, {}},
      {2, {2, 3}},
      {0, {2, 3, 4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxLive);
    pendingRemovals.clear();
    engineUserState.lat = 50.0;
    engineUserState.lon = 8.0;
    // One minute of latitude is one nautical mile, so north(3) lies at 50.05 degrees.
    const auto north = [](double nm) { return LatLon{50.0 + nm / 60.0, 8.0}; };
    // E and F are the farthest of all, at 20 and 30 nm. If they were counted or sorted with the
    // rest, they would go before B and the expected order would break.
    liveActs = {
        makeLive(1, "A", ActState::active, north(1)),           makeLive(2, "B", ActState::active, north(5)),
        makeLive(3, "C", ActState::active, north(3)),           makeLive(4, "D", ActState::active, north(2)),
        makeLive(5, "E", ActState::createRequested, north(20)), makeLive(6, "F", ActState::removing, north(30))};
    MAX_LIVE.liveValue = c.maxLive;
    gf_trimToMaxLive();
    // Comparing the whole queue also checks the order, farthest first: with a limit of 0 it is 5,
    // 3, 2 and 1 nm.
    std::vector<std::uint32_t> expected;
    for (std::uint32_t hexId : c.removed) expected.push_back(hexId + 1000);
    EXPECT_EQ(pending(), expected);
    EXPECT_EQ(liveActs[4].state, ActState::createRequested);
  }
}

// When a live aircraft on the ground is active, its parked twin goes: the first active parked
// aircraft with the same registration, or with the live callsign plus a star. At most one is
// removed per call.
TEST_F(Removal, RemoveParkedTwin) {
  struct Case {
    const char* name;
    bool liveOnGround;
    ActState liveState;
    std::string liveRegistration;
    // In the first case 3 and 4 both carry ABC1*, yet only 2003 is expected. In the second, 2
    // matches by registration and stands before 3, so 2002 goes: list order decides, not the kind
    // of match.
    std::vector<std::uint32_t> removed;
  };
  const Case cases[] = {
      {"first active starred callsign", true, ActState::active, "", {2003}},
      {"registration first in order", true, ActState::active, "D-AAAA", {2002}},
      {"airborne live", false, ActState::active, "D-AAAA", {}},
      {"live not active", true, ActState::createRequested, "D-AAAA", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pendingRemovals.clear();
    parkedActs = {makeParked(1, "ABC1", ActState::active), makeParked(2, "XYZ9*", ActState::active),
                  makeParked(3, "ABC1*", ActState::active), makeParked(4, "ABC1*", ActState::active)};
    parkedActs[0].identity.registration = "";  // an empty registration never matches
    parkedActs[1].identity.registration = "D-AAAA";
    // Put in front with a matching callsign but already going. The search has to pass over it;
    // stopping here would leave the real twin standing.
    parkedActs.insert(parkedActs.begin(), makeParked(9, "ABC1*", ActState::removing));
    LiveAct live = makeLive(100, "ABC1", c.liveState);
    live.onGround = c.liveOnGround;
    live.identity.registration = c.liveRegistration;
    gf_removeParkedTwin(live);
    EXPECT_EQ(pending(), c.removed);
  }
}

// Decides whether a parked aircraft is the same one as a live aircraft, by hex id, by registration
// or by callsign. Each positive case has one matching value and each negative one takes away a
// condition, so a failing case points to the rule that broke.
TEST_F(Removal, SameAircraftAsLive) {
  struct Case {
    const char* name;
    std::string liveCallsign;
    std::string liveCoupled;
    std::string liveRegistration;
    // The callsign tests use this value and the coupled one. The parked aircraft's own callsign is
    // XXX1* in all the cases and matches no live one.
    std::string parkedEarlier;
    std::string parkedCoupled;
    std::string parkedRegistration;
    bool fromParkedTraffic;
    // Counts only together with fromParkedTraffic: 500 equals the live hex id in the first two
    // cases, but matches in the first alone.
    std::uint32_t ptHexId;
    ActState parkedState;
    bool same;
  };
  const Case cases[] = {
      {"same hex id", "DLH1", "", "", "XXX1", "", "", true, 500, ActState::active, true},
      {"hex id, not parked traffic", "DLH1", "", "", "XXX1", "", "", false, 500, ActState::active, false},
      {"same registration", "DLH1", "", "D-ABCD", "XXX1", "", "D-ABCD", false, 0, ActState::active, true},
      {"both registrations empty", "DLH1", "", "", "XXX1", "", "", false, 0, ActState::active, false},
      {"earlier callsign", "DLH1", "", "", "DLH1", "", "", false, 0, ActState::active, true},
      {"coupled callsign", "DLH1", "", "", "DLH9", "DLH1", "", false, 0, ActState::active, true},
      {"live coupled callsign", "DLH1", "DLH9", "", "DLH9", "", "", false, 0, ActState::active, true},
      {"ghost of earlier callsign", "DLH1_", "", "", "DLH1", "", "", false, 0, ActState::active, true},
      {"shortened form without ghost mark", "DLH12", "", "", "DLH1", "", "", false, 0, ActState::active, false},
      // Missing values are no callsign: an empty coupled callsign matches nothing.
      {"empty callsigns", "_", "", "", "", "", "", false, 0, ActState::active, false},
      {"parked not active", "DLH1", "", "", "DLH1", "", "", false, 0, ActState::removing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveAct live = makeLive(500, c.liveCallsign, ActState::active);
    live.identity.coupledCallsign = c.liveCoupled;
    live.identity.registration = c.liveRegistration;
    Act parked = makeParked(7, "XXX1*", c.parkedState);
    parked.identity.earlierCallsign = c.parkedEarlier;
    parked.identity.coupledCallsign = c.parkedCoupled;
    parked.identity.registration = c.parkedRegistration;
    parked.fromParkedTraffic = c.fromParkedTraffic;
    parked.ptHexId = c.ptHexId;
    // Drops the last character, which turns the ghost DLH1_ into DLH1. DLH12 is shortened to DLH1
    // as well but must not match, because it does not end in the ghost mark. From "_" an empty
    // string is left, which must not match an empty callsign.
    const std::string shortened = c.liveCallsign.substr(0, c.liveCallsign.size() - 1);
    EXPECT_EQ(gf_isSameAircraftAsLive(live, shortened, true, parked), c.same);
  }
}

// Three matches for three different reasons, each with another stand situation: stand 3 is in the
// list and gives G12, index 0 gives "sid==0?", and index 4 is not in the list and gives "unknown".
TEST_F(Removal, SameAircraftAsLiveLogsTheReason) {
  parkingPositions = {stand("G12", 3)};
  LiveAct live = makeLive(500, "DLH1", ActState::active);
  live.identity.registration = "D-ABCD";
  Act byHex = makeParked(7, "AAA1*", ActState::active, 3);
  byHex.fromParkedTraffic = true;
  byHex.ptHexId = 500;
  Act byRegistration = makeParked(8, "BBB1*", ActState::active, 0);
  byRegistration.identity.registration = "D-ABCD";
  Act byCallsign = makeParked(9, "CCC1*", ActState::active, 4);
  byCallsign.identity.earlierCallsign = "DLH1";
  byCallsign.identity.coupledCallsign = "DLH2";
  EXPECT_TRUE(gf_isSameAircraftAsLive(live, "DLH", true, byHex));
  // The third argument is false here, which changes the wording to "airborne"; the match by
  // registration holds all the same.
  EXPECT_TRUE(gf_isSameAircraftAsLive(live, "DLH", false, byRegistration));
  // Without a registration on the live aircraft, the callsign is the one thing left by which the
  // third parked aircraft can match.
  live.identity.registration.clear();
  EXPECT_TRUE(gf_isSameAircraftAsLive(live, "DLH", true, byCallsign));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "G12     : AAA1*    removed, new on ground DLH1 has same hexid");
  EXPECT_EQ(lines[1], "sid==0? : BBB1*    D-ABCD removed, new airborne DLH1 has same regcode D-ABCD");
  // rfind with position 0 looks at the start of the text only, so this is a prefix test and the
  // rest of the line stays open.
  EXPECT_EQ(lines[2].rfind("unknown : CCC1*    \"DLH1 DLH2\" removed, new on ground DLH1 \" \" has same callsign ", 0),
            0u)
      << lines[2];

  // Logging is a side effect: with LOG off the answer is still true, and the count stays at the
  // three lines already written.
  LOG.liveValue = false;
  EXPECT_TRUE(gf_isSameAircraftAsLive(live, "DLH", true, byHex));
  EXPECT_EQ(log.lines().size(), 3u);
}

// The reach is the sum of both half spans plus a tenth: (0.01 + 0.01) x 1.1 = 0.022 nm. The first
// two cases lie 0.001 nm on either side of it.
TEST_F(Removal, RemoveParkedIfColliding) {
  parkingPositions = {stand("B7", 7)};
  const LatLon standPosition{50.0, 8.0};
  // Half spans of 0.01 nm each: the limit is 0.022 nm.
  struct Case {
    double northNm;
    // The last case lies exactly on the stand but is not active, so its state alone keeps it from
    // being removed.
    ActState parkedState;
    bool removed;
  };
  const Case cases[] = {
      {0.021, ActState::active, true},
      {0.023, ActState::active, false},
      {0.0, ActState::createRequested, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.northNm);
    pendingRemovals.clear();
    LiveAct live = makeLive(300, "KLM7", ActState::active, {50.0 + c.northNm / 60.0, 8.0});
    live.halfSpan = 0.01;
    Act parked = makeParked(7, "AFR3*", c.parkedState, 7);
    // The distance is measured to standPosition in the record, so it has to be set here; the stand
    // in parkingPositions gives the log line its name.
    parked.standPosition = standPosition;
    parked.halfSpan = 0.01;
    EXPECT_EQ(removeParkedIfColliding(live, parked), c.removed);
    EXPECT_EQ(pendingRemovals.size(), c.removed ? 1u : 0u);
  }
  // Read after the loop, so a single line for three cases also shows that the two aircraft that
  // stay are not logged.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"B7      : AFR3*    removed for collision avoidance with live KLM7"});
}

// Two rules are tested, one for aircraft on the ground ahead of or behind a low user, one for
// airborne aircraft whose line passes close to the user. The cases sit in pairs just inside and
// just outside a limit.
TEST_F(Removal, UserCollision) {
  const LatLon user{50.0, 8.0};
  // A point reached from the user along a bearing, then sideways by some feet.
  const auto offset = [&](double bearing, double nm, double sideFeet) {
    return gf_destinationPoint(gf_destinationPoint(user, bearing, nm * feetPerNm), bearing + std::numbers::pi / 2,
                               sideFeet);
  };
  struct Case {
    const char* name;
    // Height above ground, which matters for aircraft on the ground: 499 ft still counts and 500
    // ft no longer does. The airborne cases use the altitude instead.
    double userHeight;
    bool onGround;
    LatLon position;
    double altitude;
    double heading;
    bool removed;
  };
  // With the aircraft 3 nm north of the user, about 18,228 ft, a heading turned by asin(690 /
  // 18,228), roughly 2.2 degrees, puts the user 690 ft off the aircraft's line. The same sum with
  // 710 ft lands beyond the limit, which therefore lies between the two.
  const double toward = std::asin(690.0 / (3.0 * feetPerNm));  // the user 690 ft from its line
  const double wide = std::asin(710.0 / (3.0 * feetPerNm));
  const Case cases[] = {
      {"on ground behind, user at 499 ft", 499, true, offset(std::numbers::pi, 0.9, 40), 0, 0, true},
      {"on ground behind, user at 500 ft", 500, true, offset(std::numbers::pi, 0.9, 40), 0, 0, false},
      {"on ground, 60 ft beside the line", 100, true, offset(0, 0.5, 60), 0, 0, false},
      {"on ground, 1.1 nm ahead", 100, true, offset(0, 1.1, 0), 0, 0, false},
      {"airborne, 999 ft apart", 3000, false, offset(0, 3, 0), 3999, toward, true},
      {"airborne, 1000 ft apart", 3000, false, offset(0, 3, 0), 4000, toward, false},
      {"airborne, 710 ft beside its line", 3000, false, offset(0, 3, 0), 3500, wide, false},
      {"airborne, 4.1 nm away", 3000, false, offset(0, 4.1, 0), 3000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pendingRemovals.clear();
    engineUserState.lat = user.lat;
    engineUserState.lon = user.lon;
    // A heading of 0 lays the user's own line north and south, so bearing pi is straight behind
    // and bearing 0 straight ahead.
    engineUserState.heading = 0.0;
    // Fixed at 3000 ft, so the altitudes in the table read as differences: 3999 is 999 ft apart
    // and still in the way, 4000 is not.
    engineUserState.altitude = 3000.0;
    engineUserState.heightAboveGround = c.userHeight;
    LiveAct act = makeLive(40, "SAS1", ActState::active, c.position);
    act.onGround = c.onGround;
    act.simState.altitude = c.altitude;
    act.simState.heading = c.heading;
    EXPECT_EQ(gf_userCollision(act), c.removed);
    // The function does more than answer: a true result means that the aircraft has been sent for
    // removal already.
    EXPECT_EQ(act.state, c.removed ? ActState::removing : ActState::active);
  }
  LiveAct notActive = makeLive(41, "SAS2", ActState::createRequested, user);
  notActive.onGround = true;
  EXPECT_FALSE(gf_userCollision(notActive));
  COLLISION_USER_AIR.liveValue = false;
  LiveAct close = makeLive(42, "SAS3", ActState::active, user);
  close.onGround = true;
  EXPECT_FALSE(gf_userCollision(close));
}

// Clears the stand named in reservedStand. An active parked aircraft on it is taken first, and a
// live one only when there is no such parked aircraft.
TEST_F(Removal, FreeReservedStand) {
  struct Case {
    const char* name;
    std::string reserved;
    std::vector<std::uint32_t> removed;
  };
  const Case cases[] = {
      {"the parked aircraft first", "C3", {2002}},
      {"else the live aircraft at the stand", "C4", {1011}},
      // No stand has the name: aircraft without a stand (index 0) stay.
      {"unknown stand", "Z99", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pendingRemovals.clear();
    parkingPositions = {stand("C3", 3), stand("C4", 4)};
    // P1 on stand 3 is going already and must be passed over in favour of P2. P3 has index 0,
    // which must never be taken for the result of a failed stand search.
    parkedActs = {makeParked(1, "P1*", ActState::removing, 3), makeParked(2, "P2*", ActState::active, 3),
                  makeParked(3, "P3*", ActState::active, 0)};
    liveActs = {makeLive(10, "L10", ActState::active), makeLive(11, "L11", ActState::active),
                makeLive(12, "L12", ActState::active)};
    // L10 has stand 4 as well and comes first in the list, but it is still taxiing. Only L11
    // really stands there, so 1011 is expected and not 1010.
    liveActs[0].phase = FlightPhase::taxi;
    liveActs[0].standIndex = 4;
    liveActs[1].phase = FlightPhase::atStand;
    liveActs[1].standIndex = 4;
    liveActs[2].phase = FlightPhase::atStand;
    liveActs[2].standIndex = 0;
    reservedStand.set(c.reserved);
    gf_freeReservedStand();
    EXPECT_EQ(pending(), c.removed);
  }
  // The reservation is global and would otherwise stay set after this test.
  reservedStand.set({});
}

// Counts the active live aircraft at stands and, if asked, works out their average time there in
// hours. Half-hours are summed, divided by twice the count, and 0.5 is added.
TEST_F(Removal, LiveParkedStatsAverage) {
  const DaySlot monday0 = gf_makeDaySlot(1, 0);
  hh_now = monday0;
  liveActs = {makeLive(1, "A", ActState::active), makeLive(2, "B", ActState::active),
              makeLive(3, "C", ActState::active), makeLive(4, "D", ActState::active),
              makeLive(5, "E", ActState::removing)};
  for (LiveAct& act : liveActs) act.phase = FlightPhase::atStand;
  liveActs[0].parkedSince = gf_makeDaySlot(7, 47);  // Sunday 23:30: one half-hour ago
  liveActs[1].parkedSince = gf_makeDaySlot(6, 10);  // Saturday counts, but adds nothing
  liveActs[2].parkedSince = monday0;                // parked now
  // D taxis and E is being removed, so three of the five records count.
  liveActs[3].phase = FlightPhase::taxi;
  // A marker no average could produce: the call with false must leave it alone, and the call with
  // true must overwrite it.
  mainWindowState.liveParkedAverageFit = -1.0f;
  EXPECT_EQ(gf_liveParkedStats(false), 3);
  EXPECT_FLOAT_EQ(mainWindowState.liveParkedAverageFit, -1.0f);
  EXPECT_EQ(gf_liveParkedStats(true), 3);
  // One half-hour from A, none from B and C: 1 / (2 x 3) hours plus 0.5. B and C add no time but
  // still belong to the divisor.
  EXPECT_FLOAT_EQ(mainWindowState.liveParkedAverageFit, 1.0f / 6.0f + 0.5f);

  hh_now = gf_makeDaySlot(1, 9);  // nine half-hours later
  liveActs[0].parkedSince = monday0;
  liveActs[1].parkedSince = monday0;
  liveActs[2].parkedSince = 0;  // never set: adds nothing
  EXPECT_EQ(gf_liveParkedStats(true), 3);
  // A and B have stood nine half-hours each and C adds none, so 18 / (2 x 3) = 3 hours, plus 0.5.
  EXPECT_FLOAT_EQ(mainWindowState.liveParkedAverageFit, 18.0f / 6.0f + 0.5f);

  // With nobody at a stand there is nothing to divide by; the average becomes plain 0, without the
  // added 0.5.
  liveActs.clear();
  EXPECT_EQ(gf_liveParkedStats(true), 0);
  EXPECT_FLOAT_EQ(mainWindowState.liveParkedAverageFit, 0.0f);
}

// Two equal notices are both kept, since the queue does not merge them, and a single engine step
// empties it.
TEST_F(Removal, PostAndDrainNotices) {
  SimNotice notice;
  notice.objectId = 9;
  notice.kind = SimNoticeKind::ObjectRemoved;
  gf_postSimNotice(notice);
  gf_postSimNotice(notice);
  {
    // The lock ends with this inner block. It must not be held across gf_trafficStep, which
    // empties the same queue.
    std::lock_guard lock(simNoticeMutex);
    EXPECT_EQ(simNotices.size(), 2u);
  }
  const std::int32_t tick = engineTick;
  gf_trafficStep();
  EXPECT_EQ(engineTick, tick + 1);
  std::lock_guard lock(simNoticeMutex);
  EXPECT_TRUE(simNotices.empty());
}

// The user on the ground clears aircraft within reach: first one live aircraft per call, and
// parked ones only when no live one is left. Live aircraft get a margin of 15 percent, parked ones
// 10.
TEST_F(Removal, UserGroundCollision) {
  const auto north = [](double nm) { return LatLon{50.0 + nm / 60.0, 8.0}; };
  engineUserState.lat = 50.0;
  engineUserState.lon = 8.0;
  userOnGround = true;
  userHalfSpan = 0.02;
  // Live: (0.02 + 0.01) x 1.15 = 0.0345 nm; parked: (0.02 + 0.01) x 1.1 = 0.033 nm.
  liveActs = {makeLive(1, "AIR", ActState::active, north(0.0)), makeLive(2, "FAR", ActState::active, north(0.036)),
              makeLive(3, "NEAR1", ActState::active, north(0.034)),
              makeLive(4, "NEAR2", ActState::active, north(0.01))};
  for (LiveAct& act : liveActs) {
    act.halfSpan = 0.01;
    act.onGround = true;
  }
  // AIR is at the user's very position and first in the list, so it would go at once if being
  // airborne did not exempt it.
  liveActs[0].onGround = false;
  parkedActs = {makeParked(7, "P7*", ActState::active), makeParked(8, "P8*", ActState::active)};
  // Chosen between the two limits: 0.034 nm would be in reach for a live aircraft, but is out of
  // reach for a parked one.
  parkedActs[0].standPosition = north(0.034);
  parkedActs[1].standPosition = north(0.032);
  for (Act& parked : parkedActs) parked.halfSpan = 0.01;

  gf_userGroundCollision();  // one live aircraft per call, the first in order
  // NEAR1 at 0.034 nm goes before NEAR2 at 0.01 nm, because the list order counts and not the
  // distance. FAR at 0.036 nm is just outside.
  EXPECT_EQ(pending(), std::vector<std::uint32_t>{1003});
  gf_userGroundCollision();
  EXPECT_EQ(pending(), (std::vector<std::uint32_t>{1003, 1004}));
  gf_userGroundCollision();  // no live aircraft left in reach: the parked ones
  EXPECT_EQ(pending(), (std::vector<std::uint32_t>{1003, 1004, 2008}));

  // The user has not moved: the parked test does not run again.
  parkedActs[0].standPosition = north(0.0);
  gf_userGroundCollision();
  EXPECT_EQ(pending().size(), 3u);
  // About 0.0006 nm, far less than any wingspan, yet enough to count as a move and start the
  // parked test again, which now takes P7 at the user's old position.
  engineUserState.lat += 0.00001;
  gf_userGroundCollision();
  EXPECT_EQ(pending().size(), 4u);

  // Two conditions are taken away one after the other, with NEAR3 in reach both times: first the
  // switch is off, then it is on again but the user is not on the ground. The count stays at four.
  COLLISION_USER_GND.liveValue = false;
  liveActs.push_back(makeLive(5, "NEAR3", ActState::active, north(0.0)));
  liveActs.back().onGround = true;
  gf_userGroundCollision();
  COLLISION_USER_GND.liveValue = true;
  userOnGround = false;
  gf_userGroundCollision();
  EXPECT_EQ(pending().size(), 4u);
  userHalfSpan = 0.0;
}
