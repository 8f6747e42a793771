/*
 * Steps the engine's handling of newly created simulator objects tick by tick, from the creation
 * notice to activation and removal. Notices reach the engine through one shared queue, filled by
 * the link talking to the simulated simulator or directly by a test, and each drain takes them and
 * moves the waiting new objects one count on. What the engine sends back is checked in the
 * outgoing event queue, or on the simulated object once the link has run. The engine's state is
 * global, so it is cleared before and after each test, and the two queues are touched only under
 * their own mutexes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/removal.h"
#include "engine/sim_notices.h"
#include "feed/feed_handover.h"
#include "liveries/matching_reports.h"
#include "platform/simapi/ids.h"
#include "shell/geometry.h"
#include "shell/parameters.h"
#include "simlink/link_fixture.h"
#include "simlink/queues.h"
#include "simlink/sim_notice_queue.h"

// Creation notices, activation and the clean-up of creations, stepped through the link and the
// simulated simulator on the manual clock.
namespace sa = hvl::simapi;
using namespace std::chrono_literals;
using hvl::ActState;
using hvl::FlightPhase;
using hvl::SimNotice;
using hvl::SimNoticeKind;
using link_testing::takeNotices;

namespace {

// Serves as the aircraft's hex id and, cast to a signed number, as the aircraft id in creation
// requests and notices; that shared value is what ties a notice to its aircraft.
constexpr std::uint32_t hex = 0x484506;

// Builds a record with a single track point whose altitude, airborne flag and phase agree with
// each other. The object id stays at its default, so a test that needs an object already attached
// sets it afterwards.
hvl::LiveAct liveAircraft(std::uint32_t hexId, const std::string& callsign, ActState state, bool airborne = false) {
  hvl::LiveAct act;
  act.hexId = hexId;
  act.identity.callsign = callsign;
  act.identity.airline = "KLM";
  act.identity.type = "A320";
  act.state = state;
  act.liveryTitle = link_testing::installedLivery;
  hvl::TrackPoint point;
  point.airborne = airborne;
  point.altitude = airborne ? 6000.0 : 0.0;
  act.points.push_back(point);
  act.phase = airborne ? FlightPhase::airborne : FlightPhase::taxi;
  return act;
}

// Puts notices straight on the queue the engine drains, bypassing the simulated simulator. Object
// ids such as 400 therefore need no real object behind them.
void post(const std::vector<SimNotice>& notices) {
  std::lock_guard lock(hvl::simNoticeMutex);
  hvl::simNotices.insert(hvl::simNotices.end(), notices.begin(), notices.end());
}

// Returns a copy, so the lock is released before the caller searches or asserts on it.
std::vector<hvl::ClientEventRecord> queuedEvents() {
  std::lock_guard lock(hvl::simMutex);
  return hvl::eventQueue;
}

// Counts what is still queued for one object. The counts add up over several drains as long as the
// link isn't run in between, which the light toggle checks rely on.
std::size_t eventsFor(std::uint32_t objectId, std::uint32_t eventId) {
  const auto events = queuedEvents();
  return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const hvl::ClientEventRecord& e) {
    return e.objectId == objectId && e.eventId == eventId;
  }));
}

class Activation : public link_testing::LinkFixture {
 protected:
  // Clears the engine's globals on entry as well as on exit, so a test doesn't depend on what ran
  // before it in the same process.
  Activation() {
    sim.installTitle(link_testing::installedLivery, "A320");
    hvl::SIM_INSTALL_PATH.setLive("C:\\Lockheed Martin\\Prepar3D v5");
    hvl::LOG.liveValue = true;
    clearEngine();
  }
  ~Activation() override { clearEngine(); }
  // Resets the engine's lists, notice state and tick, but does not itself clear the event queue.
  // Tests that count events over several cases empty that queue themselves, under simMutex.
  static void clearEngine() {
    hvl::liveActs.clear();
    hvl::parkedActs.clear();
    hvl::liveCreateQueue.clear();
    hvl::staticCreateQueue.clear();
    hvl::pendingRemovals.clear();
    hvl::gf_resetNoticeState();
    hvl::engineTick = 0;
  }
  // The engine's side of one step: the notices, with the tick counted on.
  void drain(int steps = 1) {
    // The tick goes up after the drain, so the first step after a clear runs at tick 0 and
    // drain(n) starting at tick t covers t to t + n - 1.
    for (int i = 0; i < steps; ++i) {
      hvl::gf_drainSimNotices();
      ++hvl::engineTick;
    }
  }
  // Creates the aircraft's object through the link and has the simulator name it.
  std::uint32_t createAndName(const std::string& callsign, std::int32_t aircraftId) {
    // A failed creation is reported here but goes on as id 0, so the caller has to assert that the
    // object exists before using it.
    const auto id = createOne(callsign, aircraftId);
    EXPECT_TRUE(id);
    askInRange();
    return id.value_or(0);
  }
};

// Follows one aircraft through its whole life. Counted from the step that takes the notice, 48
// drains give no toggle, the 49th the first, the 99th the second; after 199 it still waits and the
// 200th activates it.
TEST_F(Activation, ACreatedLiveAircraftIsFrozenNamedAndActivated200TicksAfterItsNotice) {
  connectAndRegister();
  hvl::liveActs = {liveAircraft(hex, "KLM1234", ActState::createRequested)};
  const std::uint32_t id = createAndName("KLM1234", static_cast<std::int32_t>(hex));
  const auto object = sim.object(id);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->state.title, link_testing::installedLivery);
  EXPECT_EQ(object->state.atcId, "KLM1234");

  drain();  // the step that takes the creation notice
  ASSERT_EQ(hvl::liveActs.size(), 1u);
  EXPECT_EQ(hvl::liveActs[0].objectId, id);
  EXPECT_TRUE(hvl::liveActs[0].onGround);
  ASSERT_EQ(hvl::newObjects.size(), 1u);

  // Frozen by the link, and its static attitude asked for exactly once.
  run(100ms);
  // The events are read from the simulated object, not from the queue, so this also proves that
  // the link delivered them. Data 1 switches the freeze on.
  for (const std::uint32_t freeze :
       {sa::EV_FREEZE_LATITUDE_LONGITUDE_SET, sa::EV_FREEZE_ALTITUDE_SET, sa::EV_FREEZE_ATTITUDE_SET}) {
    const auto events = sim.object(id)->events;
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](const hvl::fakesim::ReceivedEvent& e) {
      return e.eventId == freeze && e.data == 1;
    })) << freeze;
  }
  const auto cg = takeNotices();
  EXPECT_EQ(std::count_if(cg.begin(), cg.end(), [](const SimNotice& n) { return n.kind == SimNoticeKind::StaticCg; }),
            1);
  // Goes back on the queue so that the next drain hands it to the engine; the staticCg compared
  // after activation comes from this notice.
  post(cg);

  // Lights toggle at ticks 49 and 99 after the notice; active at 200, not before.
  drain(48);
  EXPECT_EQ(eventsFor(id, sa::EV_ALL_LIGHTS_TOGGLE), 0u);
  drain();
  EXPECT_EQ(eventsFor(id, sa::EV_ALL_LIGHTS_TOGGLE), 1u);
  drain(50);
  EXPECT_EQ(eventsFor(id, sa::EV_ALL_LIGHTS_TOGGLE), 2u);
  drain(100);
  // 48 + 1 + 50 + 100 = 199 steps since the notice: one short of activation.
  EXPECT_EQ(hvl::liveActs[0].state, ActState::createRequested);
  drain();
  EXPECT_EQ(hvl::liveActs[0].state, ActState::active);
  EXPECT_TRUE(hvl::newObjects.empty());
  EXPECT_EQ(hvl::liveActs[0].staticCg, sim.settings().staticCgToGroundFeet);

  // Taxiing: engines started, taxi light on, flaps at step 1.
  run(100ms);
  // Activation only queues its events; the run before this line lets the link send them, so the
  // object's own list now shows what arrived.
  const auto received = sim.object(id)->events;
  const auto sent = [&](std::uint32_t eventId, std::uint32_t data) {
    return std::any_of(received.begin(), received.end(),
                       [&](const hvl::fakesim::ReceivedEvent& e) { return e.eventId == eventId && e.data == data; });
  };
  EXPECT_TRUE(sent(sa::EV_ENGINE_AUTO_START, 0));
  EXPECT_TRUE(sent(sa::EV_TAXI_LIGHTS_SET, 1));
  EXPECT_TRUE(sent(sa::EV_BEACON_LIGHTS_SET, 1));
  EXPECT_TRUE(sent(sa::EV_FLAPS_SET, 3072));
  EXPECT_FALSE(sent(sa::EV_ENGINE_AUTO_SHUTDOWN, 0));

  // Removed through the link; the record goes with the simulator's notice.
  hvl::gf_removeAct(hvl::liveActs[0]);
  // gf_removeAct only notes the object id. The test then does the hand-over to the link itself and
  // empties the list, so the same id isn't asked for twice.
  ASSERT_EQ(hvl::pendingRemovals.size(), 1u);
  hvl::gf_queueRemoveAi(hvl::pendingRemovals.front());
  hvl::pendingRemovals.clear();
  run(100ms);
  EXPECT_TRUE(sim.aiObjects().empty());
  // The object is gone from the simulator but its record stays until the removal notice is
  // drained; dropping it earlier would leave that notice without an aircraft.
  EXPECT_EQ(hvl::liveActs.size(), 1u);
  drain();
  EXPECT_TRUE(hvl::liveActs.empty());
}

// Calls activate directly, without a connection, so the events stay in the queue to be read. The
// two airborne cases differ only in height above ground: at 2500 the cabin lights are on, at 1500
// off.
TEST_F(Activation, ActivationSetsEnginesAndLightsForWhereTheAircraftIs) {
  struct Case {
    const char* name;
    bool airborne;
    FlightPhase phase;
    double agl;
    std::uint32_t engineEvent;
    std::vector<std::uint32_t> lights;  // nav, beacon, landing, taxi, strobes, logo, cabin
  };
  // With this parameter off the aircraft at its stand gets nav lights 0; the taxi case still
  // expects 1, so the parameter counts only for parked aircraft.
  hvl::NAV_LIGHTS_WHILE_PARKED.liveValue = false;
  const Case cases[] = {
      {"airborne low", true, FlightPhase::airborne, 2500.0, sa::EV_ENGINE_AUTO_START, {1, 1, 1, 0, 1, 1, 1}},
      {"airborne near ground", true, FlightPhase::airborne, 1500.0, sa::EV_ENGINE_AUTO_START, {1, 1, 1, 0, 1, 1, 0}},
      {"at stand", false, FlightPhase::atStand, 0.0, sa::EV_ENGINE_AUTO_SHUTDOWN, {0, 0, 0, 0, 0, 1, 1}},
      {"taxi", false, FlightPhase::taxi, 0.0, sa::EV_ENGINE_AUTO_START, {1, 1, 0, 1, 0, 1, 1}},
  };
  const std::uint32_t lightIds[] = {sa::EV_NAV_LIGHTS_SET,  sa::EV_BEACON_LIGHTS_SET, sa::EV_LANDING_LIGHTS_SET,
                                    sa::EV_TAXI_LIGHTS_SET, sa::EV_STROBES_SET,       sa::EV_LOGO_LIGHTS_SET,
                                    sa::EV_CABIN_LIGHTS_SET};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(hvl::simMutex);
      // The search below takes the first event with a matching id and doesn't look at the object,
      // so an event left from the previous case would be read in its place.
      hvl::eventQueue.clear();
    }
    hvl::LiveAct act = liveAircraft(hex, "KLM1", ActState::createRequested, c.airborne);
    act.objectId = 500;
    act.phase = c.phase;
    act.agl = c.agl;
    hvl::activate(act);
    EXPECT_EQ(act.state, ActState::active);
    EXPECT_EQ(eventsFor(500, c.engineEvent), 1u);
    const auto events = queuedEvents();
    for (std::size_t i = 0; i < 7; ++i) {
      const auto it = std::find_if(events.begin(), events.end(),
                                   [&](const hvl::ClientEventRecord& e) { return e.eventId == lightIds[i]; });
      // A light that is to be off must still be sent, with data 0; an absent event fails as well.
      ASSERT_NE(it, events.end()) << i;
      EXPECT_EQ(it->data, c.lights[i]) << i;
    }
  }
}

// Id 0 stands for an aircraft without an object, and the other id is the user's own aircraft. An
// event sent to either could act on the aircraft the user is flying, so each path that queues
// events has to hold back.
TEST_F(Activation, NoClientEventGoesToObjectZeroOrTheUsersObject) {
  connectAndRegister();
  for (const std::uint32_t id : {0u, hvl::userObjectId.load()}) {
    SCOPED_TRACE(id);
    {
      std::lock_guard lock(hvl::simMutex);
      hvl::eventQueue.clear();
    }
    hvl::LiveAct act = liveAircraft(hex, "KLM1", ActState::createRequested);
    act.objectId = id;
    hvl::activate(act);
    hvl::Act parked;
    parked.objectId = id;
    hvl::shutDownParkedAct(parked);
    // The entry starts at 49, the count of the first light toggle, so an ordinary object would be
    // due an event about now.
    SimNotice entry{id, static_cast<std::int32_t>(hex), 49, SimNoticeKind::LiveCreated, 0.0, 0.0};
    bool done = false;
    hvl::lf_stepNewObject(entry, done);
    EXPECT_TRUE(queuedEvents().empty());
  }
}

// An aircraft takes the notice only if it has requested a creation, has no object yet and isn't
// marked for removal once created. Otherwise nobody owns the new object, and it must be queued for
// removal or it would stay in the simulator.
TEST_F(Activation, ACreationNoticeIsTakenOnlyByTheAircraftWaitingForIt) {
  struct Case {
    const char* name;
    bool aircraftThere;
    ActState state;
    std::uint32_t objectIdBefore;
    bool removeWhenCreated;
    bool counted;  // goes into newObjects
    bool removed;  // the new object is queued for removal
  };
  // In the toCreate case the hex id matches, but this aircraft hasn't asked for an object yet, so
  // the notice answers an earlier request. In the last case object 300 is already attached and 400
  // is the surplus one.
  const Case cases[] = {
      {"waiting", true, ActState::createRequested, 0, false, true, false},
      {"no aircraft any more", false, ActState::createRequested, 0, false, false, true},
      {"removed before its notice", true, ActState::removing, 0, false, false, true},
      {"to be removed once created", true, ActState::createRequested, 0, true, false, true},
      {"a later aircraft of the hex id", true, ActState::toCreate, 0, false, false, true},
      {"has its object already", true, ActState::createRequested, 300, false, false, true},
  };
  connectAndRegister();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearEngine();
    if (c.aircraftThere) {
      hvl::liveActs = {liveAircraft(hex, "KLM1", c.state)};
      hvl::liveActs[0].objectId = c.objectIdBefore;
      hvl::liveActs[0].removeWhenCreated = c.removeWhenCreated;
    }
    post({{400, static_cast<std::int32_t>(hex), 0, SimNoticeKind::LiveCreated, 0.0, 10.0}});
    drain();
    EXPECT_EQ(hvl::newObjects.size(), c.counted ? 1u : 0u);
    EXPECT_EQ(hvl::pendingRemovals, c.removed ? std::deque<std::uint32_t>{400} : std::deque<std::uint32_t>{});
    if (c.aircraftThere) {
      // Being counted is not being activated: even the aircraft that takes the notice has its
      // waiting time ahead.
      EXPECT_NE(hvl::liveActs[0].state, ActState::active);
    }
  }
}

// The hex id alone can't identify an aircraft, because the same airframe can go and come back. An
// entry in newObjects has to match by object id too.
TEST_F(Activation, AnEntryWhoseAircraftWentIsDroppedAndNeverActivatesALaterOneOfTheHexId) {
  connectAndRegister();
  hvl::liveActs = {liveAircraft(hex, "KLM1", ActState::createRequested)};
  post({{400, static_cast<std::int32_t>(hex), 0, SimNoticeKind::LiveCreated, 0.0, 10.0}});
  // Ten steps keep the entry well inside its 200 tick window, so the removal meets an object that
  // is still waiting.
  drain(10);
  ASSERT_EQ(hvl::newObjects.size(), 1u);
  // Removed within its window: the record goes with the object.
  hvl::gf_removeAct(hvl::liveActs[0]);
  EXPECT_EQ(hvl::pendingRemovals, std::deque<std::uint32_t>{400});
  // The aircraft id is 0 here: a removal notice is matched by the object id.
  post({{400, 0, 0, SimNoticeKind::ObjectRemoved, 0.0, 0.0}});
  drain();
  EXPECT_TRUE(hvl::liveActs.empty());
  EXPECT_TRUE(hvl::newObjects.empty());

  // The same airframe again, its creation not yet answered, and an old entry of its hex id.
  hvl::liveActs = {liveAircraft(hex, "KLM1", ActState::createRequested)};
  // At count 150, the 60 drains below would carry this entry past 200. Object 401 doesn't belong
  // to the new record, whose object id is still 0, so the entry has to be dropped instead.
  hvl::newObjects = {{401, static_cast<std::int32_t>(hex), 150, SimNoticeKind::LiveCreated, 0.0, 0.0}};
  {
    std::lock_guard lock(hvl::simMutex);
    // Emptied here so that the final check sees only what the following steps queue.
    hvl::eventQueue.clear();
  }
  drain(60);
  EXPECT_TRUE(hvl::newObjects.empty());
  EXPECT_EQ(hvl::liveActs[0].state, ActState::createRequested);
  EXPECT_EQ(hvl::liveActs[0].objectId, 0u);
  EXPECT_TRUE(queuedEvents().empty());
}

// Without the timeout, a creation the simulator never answers would keep its record for good. The
// aircraft whose request is still in the engine's own queue shows that the time counts only once
// the request has left that queue.
TEST_F(Activation, AnUnansweredCreationTimesOutAndItsLateObjectIsRemoved) {
  connectAndRegister();
  hvl::engineTick = 10000;
  hvl::liveActs = {liveAircraft(hex, "KLM1", ActState::createRequested),
                   liveAircraft(hex + 1, "KLM2", ActState::createRequested)};
  // The second one's request still waits in the engine's queue: it is not waited for yet.
  hvl::liveCreateQueue.push_back(
      {link_testing::atEham(), "KLM2", link_testing::installedLivery, static_cast<std::int32_t>(hex + 1)});
  // Looked at once a second: the tick 30 s after the first look drops it.
  drain(hvl::creationTimeoutTicks);
  // These drains covered ticks 10000 to 10000 + creationTimeoutTicks - 1, so the first aircraft is
  // still there; the next one reaches the limit.
  EXPECT_EQ(hvl::liveActs.size(), 2u);
  drain(1);
  ASSERT_EQ(hvl::liveActs.size(), 1u);
  EXPECT_EQ(hvl::liveActs[0].hexId, hex + 1);
  const auto lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("not created by the simulator within 30 s, dropped") !=
                                       std::string::npos &&
                                   line.find("KLM1") != std::string::npos;
                          }),
            1);

  // Its object turns up at last: it goes, nothing is activated.
  post({{402, static_cast<std::int32_t>(hex), 0, SimNoticeKind::LiveCreated, 0.0, 10.0}});
  // The record has gone, so object 402 has no owner and takes the same way out as in the table of
  // creation notices.
  drain();
  EXPECT_EQ(hvl::pendingRemovals, std::deque<std::uint32_t>{402});
  EXPECT_TRUE(hvl::newObjects.empty());
}

// A centre of gravity height is kept from 1.0 to 35.0 and otherwise becomes 0.0 with a log line.
// The pitch is judged separately: -0.99 and 2.5 degrees are kept, -1.0 and 2.51 become 0.7. The
// last case shows that a replaced pitch alone logs nothing.
TEST_F(Activation, StaticCgAndPitchAreTakenWithinTheirBounds) {
  struct Case {
    double cg;
    double pitchDegrees;
    double expectedCg;
    double expectedPitchDegrees;
    bool warned;
  };
  const Case cases[] = {
      {0.5, 0.0, 0.0, 0.0, true},   {1.0, -0.99, 1.0, -0.99, false}, {35.0, 2.5, 35.0, 2.5, false},
      {35.5, -1.0, 0.0, 0.7, true}, {6.5, 2.51, 6.5, 0.7, false},
  };
  connectAndRegister();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cg);
    clearEngine();
    hvl::liveActs = {liveAircraft(hex, "KLM1", ActState::active)};
    hvl::liveActs[0].objectId = 400;
    // The log grows over the cases, so a warning is seen as growth since this point.
    const std::size_t linesBefore = log.lines().size();
    // The notice carries the pitch in radians, while the table is in degrees.
    post({{400, 0, 0, SimNoticeKind::StaticCg, c.cg, c.pitchDegrees * hvl::degreesToRadians}});
    drain();
    EXPECT_EQ(hvl::liveActs[0].staticCg, c.expectedCg);
    EXPECT_NEAR(hvl::liveActs[0].staticPitch, c.expectedPitchDegrees * hvl::degreesToRadians, 1e-8);
    EXPECT_EQ(log.lines().size() > linesBefore, c.warned);
  }
}

// A refused creation has no object, so the notice has object id 0 and the aircraft is found by its
// own id. The ids are neighbours, one parked and one live, and exactly one of the two records may
// go.
TEST_F(Activation, ARefusedCreationErasesTheLiveOrStaticAircraftByItsId) {
  connectAndRegister();
  for (const std::int32_t id : {10000, 10001}) {
    SCOPED_TRACE(id);
    clearEngine();
    hvl::notCreatedTitles.clear();
    hvl::liveActs = {liveAircraft(10001, "KLM1", ActState::createRequested)};
    hvl::Act parked;
    parked.hexId = 10000;
    parked.state = ActState::createRequested;
    parked.liveryTitle = "Parked title";
    hvl::parkedActs = {parked};
    post({{0, id, 0, SimNoticeKind::CreateFailed, 0.0, 0.0}});
    drain();
    EXPECT_EQ(hvl::liveActs.size(), id == 10001 ? 0u : 1u);
    EXPECT_EQ(hvl::parkedActs.size(), id == 10000 ? 0u : 1u);
    ASSERT_EQ(hvl::notCreatedTitles.size(), 1u);
    // The title of the erased aircraft is remembered as refused, so that later admissions don't
    // choose it again.
    EXPECT_EQ(hvl::notCreatedTitles[0], id == 10000 ? "Parked title" : link_testing::installedLivery);
  }
}

// Parked aircraft wait the same 200 ticks but get no light toggles on the way. The first of the
// 200 drains takes the notice, so 199 counted steps leave the aircraft waiting and one more
// activates it.
TEST_F(Activation, AStaticAircraftIsActivatedParked200TicksAfterItsNotice) {
  connectAndRegister();
  hvl::Act parked;
  parked.hexId = 7;
  parked.identity.callsign = "KLM9*";
  parked.state = ActState::createRequested;
  parked.cargoStand = true;
  hvl::parkedActs = {parked};
  // 7 is the hexId of the parked record: static creations are matched by the same id field as live
  // ones.
  post({{400, 7, 0, SimNoticeKind::StaticCreated, 0.0, 0.0}});
  drain(200);
  EXPECT_EQ(hvl::parkedActs[0].state, ActState::createRequested);
  drain();
  EXPECT_EQ(hvl::parkedActs[0].state, ActState::active);
  EXPECT_EQ(hvl::parkedActs[0].objectId, 400u);
  EXPECT_EQ(eventsFor(400, sa::EV_ENGINE_AUTO_SHUTDOWN), 1u);
  EXPECT_EQ(eventsFor(400, sa::EV_ALL_LIGHTS_TOGGLE), 0u);
  const auto events = queuedEvents();
  const auto cabin = std::find_if(events.begin(), events.end(),
                                  [](const hvl::ClientEventRecord& e) { return e.eventId == sa::EV_CABIN_LIGHTS_SET; });
  ASSERT_NE(cabin, events.end());
  EXPECT_EQ(cabin->data, 0u);  // never at a cargo stand
}

}  // namespace
