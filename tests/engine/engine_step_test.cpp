// The engine step driven tick by tick on the manual clock, with records built as the feed
// builds them and handed over as the feed hands them over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "engine/admission.h"
#include "engine/engine_state.h"
#include "engine/engine_step.h"
#include "engine/feed_intake.h"
#include "engine/flow_test_support.h"
#include "feed/feed_handover.h"
#include "feed/service_client.h"
#include "shell/parameters.h"
#include "simlink/queues.h"
#include "simlink/user_aircraft.h"

using namespace hvl;
using testing_support::makeLive;
using testing_support::makeRecord;
using testing_support::makeRequest;
using testing_support::RecordSpec;

namespace {

// The helpers are static because they work on global engine state, which the base fixture empties
// around each test. FlowFixture starts engineTick at 1000, where the tick numbers of the tables
// below begin.
class EngineStep : public testing_support::FlowFixture {
 protected:
  EngineStep() {
    // Far from every aircraft of these tests, high above them.
    placeUser({40.0, 0.0}, false, 35000.0);
  }
  static std::vector<std::uint32_t> liveHexIds() {
    std::vector<std::uint32_t> ids;
    for (const LiveAct& act : liveActs) ids.push_back(act.hexId);
    return ids;
  }
  // Nothing in these tests drains createQueue, so the result is the whole run of hand-overs since
  // the test began, in order. The callsigns are copied under simMutex, and the lock is gone before
  // an assertion looks at them.
  static std::vector<std::string> sentCreations() {
    std::lock_guard lock(simMutex);
    std::vector<std::string> callsigns;
    for (const AiCreateRequest& request : createQueue) callsigns.push_back(request.callsign);
    return callsigns;
  }
  static std::vector<std::uint32_t> sentRemovals() {
    std::lock_guard lock(simMutex);
    return removeQueue;
  }
  // Two records of one aircraft, the first due at the tick, the second 20 s later (a standing
  // aircraft's records closer together are thinned out).
  static void feedAircraft(RecordSpec row, std::int32_t firstDue) {
    giveLivery(row.hexId);
    row.dueTick = firstDue;
    lf_takeFeedRecord(makeRecord(row));
    row.timestamp += 20.0;
    row.dueTick = firstDue + 2000;
    // A moving aircraft needs a second place: 0.001 degrees of longitude are about 70 m at
    // latitude 50. A standing one repeats its position.
    if (row.groundSpeed > 0.0) row.position.lon += 0.001;
    lf_takeFeedRecord(makeRecord(row));
  }
  // The client's record list is refilled for each reply, so one call hands over one batch. The
  // delay decides the buffer: in the tests below 24 and 18 put the records into historyBuffer, 30
  // into feedBuffer.
  static void scheduleReply(const std::vector<RecordSpec>& rows, int delay) {
    trafficClient.liveTraffic.clear();
    for (const RecordSpec& row : rows) trafficClient.liveTraffic.push_back(makeRecord(row));
    gf_scheduleTrafficReply(trafficClient, delay);
  }
};

}  // namespace

// Both queues are filled before the first step, so the marks alone decide what leaves. Removals go
// one by one at 1000, 1010 and so on, which makes six at 1050 and eight at 1070. Live creations go
// at 1000 and 1050, and the static request waits until 1100 although it was queued from the start.
TEST_F(EngineStep, RemovalsEveryTenTicksCreationsEveryFiftyLiveBeforeStatic) {
  for (std::uint32_t id = 1; id <= 8; ++id) pendingRemovals.push_back(100 + id);
  liveCreateQueue.push_back(makeRequest("LIVE1", 0x400001));
  liveCreateQueue.push_back(makeRequest("LIVE2", 0x400002));
  staticCreateQueue.push_back(makeRequest("STAT1*", 7));
  struct Case {
    std::int32_t tick;  // the step that runs at this tick
    std::size_t removals;
    std::vector<std::string> created;
  };
  // Counts are cumulative. The rows 1005, 1049 and 1099 lie between marks and repeat the row
  // before them; the row 1150 shows that a mark with empty queues sends nothing.
  const std::vector<Case> cases = {
      {1000, 1, {"LIVE1"}},
      {1005, 1, {"LIVE1"}},
      {1010, 2, {"LIVE1"}},
      {1020, 3, {"LIVE1"}},
      {1030, 4, {"LIVE1"}},
      {1040, 5, {"LIVE1"}},
      {1049, 5, {"LIVE1"}},
      {1050, 6, {"LIVE1", "LIVE2"}},
      {1070, 8, {"LIVE1", "LIVE2"}},
      {1099, 8, {"LIVE1", "LIVE2"}},
      // The live queue is empty at this mark: now the static request goes.
      {1100, 8, {"LIVE1", "LIVE2", "STAT1*"}},
      {1150, 8, {"LIVE1", "LIVE2", "STAT1*"}},
  };
  for (const Case& c : cases) {
    // stepTo stops with the given tick still to run, so one more is asked for: from 1000,
    // stepTo(1001) runs just the step of tick 1000.
    stepTo(c.tick + 1);
    EXPECT_EQ(sentRemovals().size(), c.removals) << "after the step of tick " << c.tick;
    EXPECT_EQ(sentCreations(), c.created) << "after the step of tick " << c.tick;
  }
  const std::vector<std::uint32_t> expectedOrder = {101, 102, 103, 104, 105, 106, 107, 108};
  EXPECT_EQ(sentRemovals(), expectedOrder) << "oldest first";
}

TEST_F(EngineStep, HistoryBatchesAreTakenByTheStepInArrivalOrderBeforeTheLiveRecords) {
  {
    // The lock lives in its own block: the calls below work on the same buffers, and a std::mutex
    // must not be locked twice by one thread.
    std::lock_guard lock(feedBufferMutex);
    feedBufferOpen = true;
  }
  for (std::uint32_t hex : {0x500001u, 0x500002u, 0x600001u, 0x600002u, 0x600003u}) giveLivery(hex);
  RecordSpec a = RecordSpec().withHex(0x500001).withCallsign("AAA1");
  RecordSpec b = RecordSpec().withHex(0x500002).withCallsign("BBB2");
  // The later record moves and is in another place, because a standing aircraft's record just 6 s
  // on would be thinned out and the track would stay at one point.
  RecordSpec aLater = a;
  aLater.timestamp += 6.0;
  aLater.position.lon += 0.01;
  aLater.groundSpeed = 20.0;
  scheduleReply({a, b}, 24);
  scheduleReply({aLater}, 18);
  scheduleReply(
      {RecordSpec().withHex(0x600001).withCallsign("LIV1"), RecordSpec().withHex(0x600002).withCallsign("LIV2"),
       RecordSpec().withHex(0x600003).withCallsign("LIV3")},
      30);
  EXPECT_TRUE(liveActs.empty()) << "the reader's thread never builds an aircraft";
  {
    std::lock_guard lock(feedBufferMutex);
    ASSERT_EQ(historyBuffer.size(), 3u);
    ASSERT_EQ(feedBuffer.size(), 3u);
  }

  gf_trafficStep();
  // The whole history first, then two live records from the back of the reply.
  const std::vector<std::uint32_t> order = {0x500001, 0x500002, 0x600003, 0x600002};
  EXPECT_EQ(liveHexIds(), order);
  ASSERT_NE(gf_findLiveAct(0x500001), nullptr);
  EXPECT_EQ(gf_findLiveAct(0x500001)->points.size(), 2u) << "the later batch's record joined its track";
  std::lock_guard lock(feedBufferMutex);
  EXPECT_TRUE(historyBuffer.empty());
  ASSERT_EQ(feedBuffer.size(), 1u);
  EXPECT_EQ(feedBuffer.front().hexId, 0x600001u);
}

// The first step takes 0x700003 and 0x700002 and leaves 0x700001 waiting, so the reply with
// 0x710001 and 0x710002 is refused as a whole. The second step takes the waiting record. The
// buffer is then empty and the third reply goes in, to be read from its back: 0x720002 before
// 0x720001.
TEST_F(EngineStep, ALiveReplyIsDroppedWholeWhileThePreviousOneWaits) {
  {
    std::lock_guard lock(feedBufferMutex);
    feedBufferOpen = true;
  }
  const auto reply = [](std::uint32_t first, int count) {
    std::vector<RecordSpec> rows;
    for (int i = 0; i < count; ++i) {
      const auto hex = first + static_cast<std::uint32_t>(i);
      giveLivery(hex);
      rows.push_back(RecordSpec().withHex(hex).withCallsign("C" + std::to_string(hex)));
    }
    return rows;
  };
  scheduleReply(reply(0x700001, 3), 30);
  gf_trafficStep();
  scheduleReply(reply(0x710001, 2), 30);  // one record of the first still waits
  gf_trafficStep();
  scheduleReply(reply(0x720001, 2), 30);  // taken whole
  gf_trafficStep();
  const std::vector<std::uint32_t> order = {0x700003, 0x700002, 0x700001, 0x720002, 0x720001};
  EXPECT_EQ(liveHexIds(), order);
  EXPECT_EQ(gf_findLiveAct(0x710001), nullptr);
  EXPECT_EQ(gf_findLiveAct(0x710002), nullptr);
}

// An aircraft moving on the ground is admitted 300 ticks before its first point is due, a standing
// or airborne one 100. The first row is fed at tick 1000 with a point due at 2000: after the step
// of 1699 it is still toCreate, and the step of 1700 builds its request.
TEST_F(EngineStep, AdmissionLeadsTheFirstPointByOneOrThreeSeconds) {
  struct Case {
    const char* name;
    double altitude;
    double groundSpeed;
    std::int32_t lead;
  };
  const std::vector<Case> cases = {
      {"moving on the ground", 0.0, 12.0, 300},
      {"standing on the ground", 0.0, 0.0, 100},
      {"airborne", 12000.0, 250.0, 100},
  };
  std::uint32_t hex = 0x410000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++hex;
    // The cases share one engine whose tick runs on, so the due tick is taken from the current one
    // and each case has its own hex id.
    const std::int32_t due = engineTick.load() + 1000;
    feedAircraft(RecordSpec()
                     .withHex(hex)
                     .withCallsign("T" + std::to_string(hex))
                     .withAltitude(c.altitude)
                     .withGroundSpeed(c.groundSpeed),
                 due);
    ASSERT_NE(gf_findLiveAct(hex), nullptr);
    ASSERT_EQ(gf_findLiveAct(hex)->points.size(), 2u);
    stepTo(due - c.lead);  // the step of tick due - lead has not run yet
    ASSERT_NE(gf_findLiveAct(hex), nullptr);
    EXPECT_EQ(gf_findLiveAct(hex)->state, ActState::toCreate);
    gf_trafficStep();
    ASSERT_NE(gf_findLiveAct(hex), nullptr);
    EXPECT_EQ(gf_findLiveAct(hex)->state, ActState::createRequested);
  }
}

// The step hands over queued requests before it builds a new one: tick 1000 is a mark, yet Q3,
// built in that step, is still queued after it and leaves at 1050. Q2 follows at 1100, Q1 at 1150,
// and the static request at 1200, when no live one is left.
TEST_F(EngineStep, OneCreationRequestPerStepAndOneHandedOverPerFiftyTickMark) {
  const std::int32_t due = 1100;
  for (std::uint32_t i = 1; i <= 3; ++i)
    feedAircraft(RecordSpec()
                     .withHex(0x420000 + i)
                     .withCallsign("Q" + std::to_string(i))
                     .withAltitude(15000.0)
                     .withGroundSpeed(300.0),
                 due);
  // The fixture already stands at tick 1000, so no step runs here; the next one is the step of
  // tick 1000, 100 ticks ahead of the first points.
  stepTo(due - 100);
  EXPECT_TRUE(pendingCreateHexIds.empty());
  gf_trafficStep();  // all three admitted; one request built in the same step
  EXPECT_EQ(pendingCreateHexIds.size(), 2u);
  EXPECT_EQ(liveCreateQueue.size(), 1u);
  gf_trafficStep();
  gf_trafficStep();
  EXPECT_TRUE(pendingCreateHexIds.empty());
  ASSERT_EQ(liveCreateQueue.size(), 3u);
  // The requests are built from the back of the pending list.
  EXPECT_EQ(liveCreateQueue[0].callsign, "Q3");
  EXPECT_EQ(liveCreateQueue[0].title, testing_support::testTitle);
  EXPECT_EQ(liveCreateQueue[0].aircraftId, 0x420003);
  EXPECT_EQ(liveCreateQueue[0].position.onGround, 0u);
  EXPECT_NEAR(liveCreateQueue[0].position.latitude, 50.0, 1e-9);
  staticCreateQueue.push_back(makeRequest("STAT*", 9));

  std::vector<std::size_t> sentAt;
  for (std::int32_t t = engineTick.load(); t < 1300; ++t) {
    const std::size_t before = sentCreations().size();
    gf_trafficStep();
    if (sentCreations().size() != before) {
      EXPECT_EQ(sentCreations().size(), before + 1) << "one per mark";
      EXPECT_EQ(t % 50, 0) << "tick " << t;
      sentAt.push_back(static_cast<std::size_t>(t));
    }
  }
  const std::vector<std::size_t> marks = {1050, 1100, 1150, 1200};
  EXPECT_EQ(sentAt, marks);
  const std::vector<std::string> order = {"Q3", "Q2", "Q1", "STAT*"};
  EXPECT_EQ(sentCreations(), order) << "live before static";
}

// With the park airport at 2950 ft, reports 50 ft above and below it are kept out, while 121 ft
// above passes. An altitude of 0 passes as well, being a report from the ground, and without a
// park airport both altitudes tried are let in.
TEST_F(EngineStep, TheAltitudeGateKeepsReportsNearTheParkAirportsElevationOut) {
  struct Case {
    bool parkAirportSet;
    double altitude;
    bool created;
  };
  const std::vector<Case> cases = {
      {true, 3000.0, false}, {true, 2900.0, false}, {true, 3071.0, true},  {true, 3200.0, true},
      {true, 0.0, true},     {true, 10000.0, true}, {false, 3000.0, true}, {false, 0.0, true},
  };
  std::uint32_t hex = 0x430000;
  for (const Case& c : cases) {
    ++hex;
    AirportRecord park;
    if (c.parkAirportSet) {
      park.code = "EDDX";
      park.alt = 2950.0;
    }
    parkAirport.set(park);
    lf_takeFeedRecord(
        makeRecord(RecordSpec().withHex(hex).withCallsign("G" + std::to_string(hex)).withAltitude(c.altitude)));
    EXPECT_EQ(gf_findLiveAct(hex) != nullptr, c.created) << c.altitude << " ft, park airport " << c.parkAirportSet;
    EXPECT_EQ(lf_passesAltitudeGate(makeRecord(RecordSpec().withAltitude(c.altitude))), c.created);
  }
}

TEST_F(EngineStep, ASecondAddressOfAShownFlightIsIgnored) {
  struct Case {
    std::string callsign;
    std::string type;
    std::size_t aircraft;
  };
  const std::vector<Case> cases = {
      {"DLH4", "A320", 1},  // same callsign and type: the same flight
      {"DLH4", "B738", 2},  // another type: another aircraft
      {"DLH5", "A320", 2},
      {"", "A320", 2},  // no callsign compares with nothing
  };
  for (const Case& c : cases) {
    EngineFixture::clearEngine();
    lf_takeFeedRecord(makeRecord(RecordSpec().withHex(0x440001).withCallsign("DLH4").withType("A320")));
    lf_takeFeedRecord(makeRecord(RecordSpec().withHex(0x440002).withCallsign(c.callsign).withType(c.type)));
    EXPECT_EQ(liveActs.size(), c.aircraft) << c.callsign << " " << c.type;
  }
}

TEST_F(EngineStep, MaxLiveReplacesTheFarthestOnlyBeyondTheMargin) {
  struct Case {
    double farthestNm;
    double newcomerNm;
    bool replaced;
  };
  const std::vector<Case> cases = {
      {25.0, 20.0, true},
      {25.0, 30.0, false},
      {20.05, 20.0, false},  // within the 0.1 nm margin
      {20.2, 20.0, true},
  };
  const LatLon user{40.0, 0.0};
  const auto north = [&](double nm) { return LatLon{user.lat + nm / 60.0, user.lon}; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.farthestNm);
    // This clears engineUserState too, but not the state the simulator reported, from which the
    // step refreshes its copy; the user is back at 40 north when distances are measured.
    EngineFixture::clearEngine();
    MAX_LIVE.liveValue = 10;
    for (std::uint32_t i = 0; i < 10; ++i) {
      LiveAct act = makeLive(0x450000 + i, "ACT" + std::to_string(i), ActState::active);
      const LatLon p = north(i == 9 ? c.farthestNm : 10.0);
      act.simState.lat = p.lat;
      act.simState.lon = p.lon;
      liveActs.push_back(act);
    }
    feedAircraft(RecordSpec()
                     .withHex(0x451000)
                     .withCallsign("NEW1")
                     .withPosition(north(c.newcomerNm))
                     .withAltitude(15000.0)
                     .withGroundSpeed(300.0),
                 engineTick.load());
    gf_trafficStep();
    const LiveAct* farthest = gf_findLiveAct(0x450009);
    ASSERT_NE(farthest, nullptr);
    EXPECT_EQ(farthest->state, c.replaced ? ActState::removing : ActState::active);
    const LiveAct* newcomer = gf_findLiveAct(0x451000);
    if (c.replaced) {
      ASSERT_NE(newcomer, nullptr);
      EXPECT_EQ(newcomer->state, ActState::createRequested);
    } else {
      EXPECT_EQ(newcomer, nullptr) << "dropped at the end of the pass";
    }
    for (std::uint32_t i = 0; i < 9; ++i) EXPECT_EQ(gf_findLiveAct(0x450000 + i)->state, ActState::active);
  }
}

// The record gives a track of 90 degrees while the stand faces 1.0 radian; the aircraft must take
// the stand's heading and the time of its placement.
TEST_F(EngineStep, AnAircraftPlacedOnAStandStandsThereFromThePlacementOn) {
  const LatLon standAt{50.0, 8.5};
  AirportRecord park;
  park.code = "EDDX";
  park.lat = standAt.lat;
  park.lon = standAt.lon + 0.01;
  parkAirport.set(park);
  ParkingPosition stand;
  stand.id = "A12";
  stand.index = 1;
  stand.position = standAt;
  stand.heading = 1.0;
  stand.radius = 25.0 / 1852.0;
  parkingPositions.push_back(stand);
  // Moving the clock away from its start lets the arrival time show that it was read at the
  // placement.
  clock.advance(std::chrono::hours(5));
  // A standing aircraft is admitted 100 ticks ahead, so a first point due in 50 ticks brings it in
  // with the next step.
  feedAircraft(RecordSpec().withHex(0x460001).withCallsign("STD1").withPosition(standAt), engineTick.load() + 50);
  gf_trafficStep();
  const LiveAct* act = gf_findLiveAct(0x460001);
  ASSERT_NE(act, nullptr);
  ASSERT_EQ(act->phase, FlightPhase::atStand);
  EXPECT_EQ(act->standIndex, 1);
  EXPECT_TRUE(parkingPositions[0].occupied);
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(clock.systemNow().time_since_epoch()).count();
  EXPECT_EQ(act->standArrivalTicks, now / 100) << "not the clock's epoch";
  EXPECT_NEAR(act->simState.heading, 1.0, 1e-12);
}

// The lookup by hex id must give the same answer as a walk through liveActs, both after erasures
// made through gf_eraseLiveActAt and after ones made directly on the container.
TEST_F(EngineStep, TheHexIndexFollowsEveryErasure) {
  struct Case {
    const char* name;
    std::vector<std::size_t> erasedThroughTheIndex;
    std::vector<std::size_t> erasedBehindItsBack;
  };
  const std::vector<Case> cases = {
      {"last", {5}, {}},      {"first, twice", {0, 0}, {}}, {"middle then last", {2, 3}, {}},
      {"elsewhere", {}, {1}}, {"both", {0}, {2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture::clearEngine();
    for (std::uint32_t i = 0; i < 6; ++i) gf_appendLiveAct(makeLive(0x470000 + i, "X", ActState::active));
    for (std::size_t at : c.erasedThroughTheIndex) gf_eraseLiveActAt(at);
    for (std::size_t at : c.erasedBehindItsBack) {
      // The last aircraft moves into the gap and the index is not told; the lookup has to notice
      // by itself that places have changed.
      liveActs[at] = liveActs.back();
      liveActs.pop_back();
    }
    gf_appendLiveAct(makeLive(0x480000, "Y", ActState::active));
    for (std::uint32_t hex = 0x470000; hex < 0x470006; ++hex) {
      const auto walk =
          std::find_if(liveActs.begin(), liveActs.end(), [&](const LiveAct& a) { return a.hexId == hex; });
      const LiveAct* expected = walk == liveActs.end() ? nullptr : &*walk;
      EXPECT_EQ(gf_findLiveAct(hex), expected) << std::hex << hex;
    }
    ASSERT_NE(gf_findLiveAct(0x480000), nullptr);
    EXPECT_EQ(gf_findLiveAct(0x480000)->identity.callsign, "Y");
  }

  // Dropping a queued creation erases its aircraft; the moved last one is still found.
  EngineFixture::clearEngine();
  for (std::uint32_t i = 0; i < 4; ++i)
    gf_appendLiveAct(makeLive(0x490000 + i, "Z" + std::to_string(i), ActState::createRequested));
  // Of Z0 to Z3 the second is dropped, and Z3 moves from slot 3 into slot 1.
  liveCreateQueue.push_back(makeRequest("Z1", 0x490001));
  EXPECT_TRUE(gf_dropQueuedCreations("Z1"));
  EXPECT_EQ(gf_findLiveAct(0x490001), nullptr);
  ASSERT_NE(gf_findLiveAct(0x490003), nullptr);
  EXPECT_EQ(gf_findLiveAct(0x490003), &liveActs[1]);
}
