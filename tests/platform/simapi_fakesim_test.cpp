/*
 * Drives the fake simulator through the public simapi calls and checks what comes back, with time
 * moved only by hand on a manual clock wherever a test installs one. A typical test installs clock
 * and simulator, opens a connection, makes the link's registrations, then makes calls and pumps
 * the queue with callDispatch. The callback collect copies each delivered message into a Msg, and
 * only picks out one kind for the checks. Refusals mostly arrive later as exception messages,
 * matched to their call by packet id. Other tests read the simulator's own records, its trace and
 * the scenario parser directly. The last one checks the block reader alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/fakesim/fake_simulator.h"
#include "platform/fakesim/scenario.h"
#include "platform/os/clock.h"
#include "platform/simapi/ids.h"
#include "platform/simapi/simapi.h"
#include "support/test_support.h"

namespace os = hvl::os;

namespace sa = hvl::simapi;
namespace fs = hvl::fakesim;
using namespace std::chrono_literals;

namespace {

// A copy of what one received message said.
struct Msg {
  // Only the fields that belong to this kind of message are filled by collect; the rest keep their
  // zero defaults. A test may therefore read exception on any message and get 0 when it is of
  // another kind.
  sa::RecvId id{};
  std::uint32_t size = 0;
  // The meaning of data depends on the event: 1 or 0 for "Sim" as the flight runs or not, and the
  // object's id for an object added or removed.
  std::uint32_t eventId = 0, data = 0;
  // sendId is the packet id of the refused call, to be compared with what getLastSentPacketId gave
  // right after that call.
  std::uint32_t exception = 0, sendId = 0;
  // outOf is the number of answers that belong to one range request, so each of three answers
  // carries 3.
  std::uint32_t requestId = 0, objectId = 0, defineId = 0, entry = 0, outOf = 0;
  sa::SimObjectType objectType{};
  float frameRate = 0.0F;
  std::string name;
  // The raw values, packed in the order in which the definition's fields were added. They have no
  // names or types of their own, so a DataReader must read them in that same order.
  std::vector<std::byte> block;
};

// The context must point to a std::vector<Msg>, because the cast at the end is unchecked. Strings
// and blocks are copied out instead of keeping m, so a test can look at the messages after
// callDispatch has returned.
void collect(const sa::Recv* m, std::uint32_t size, void* context) {
  Msg r;
  r.id = m->id;
  r.size = size;
  // static_cast does not check the real type, so the id alone decides which struct m is read as. A
  // kind added to the wrong case would read fields that are not there.
  switch (m->id) {
    case sa::RecvId::open:
      r.name = static_cast<const sa::RecvOpen*>(m)->applicationName;
      break;
    case sa::RecvId::exception: {
      const auto* e = static_cast<const sa::RecvException*>(m);
      r.exception = e->exception;
      r.sendId = e->sendId;
      break;
    }
    // All four kinds are first read through RecvEvent for the shared id and data; the checks on
    // m->id below then take the one extra field that a more specific kind has.
    case sa::RecvId::event:
    case sa::RecvId::eventObjectAddRemove:
    case sa::RecvId::eventFrame:
    case sa::RecvId::eventFilename: {
      const auto* e = static_cast<const sa::RecvEvent*>(m);
      r.eventId = e->eventId;
      r.data = e->data;
      if (m->id == sa::RecvId::eventObjectAddRemove)
        r.objectType = static_cast<const sa::RecvEventObjectAddRemove*>(m)->objectType;
      if (m->id == sa::RecvId::eventFrame) r.frameRate = static_cast<const sa::RecvEventFrame*>(m)->frameRate;
      if (m->id == sa::RecvId::eventFilename) r.name = static_cast<const sa::RecvEventFilename*>(m)->fileName;
      break;
    }
    case sa::RecvId::simObjectData:
    case sa::RecvId::simObjectDataByType: {
      const auto* d = static_cast<const sa::RecvSimObjectData*>(m);
      r.requestId = d->requestId;
      r.objectId = d->objectId;
      r.defineId = d->defineId;
      r.entry = d->entryNumber;
      r.outOf = d->outOf;
      r.block = d->data;
      break;
    }
    case sa::RecvId::assignedObjectId: {
      const auto* a = static_cast<const sa::RecvAssignedObjectId*>(m);
      r.requestId = a->requestId;
      r.objectId = a->objectId;
      break;
    }
    // Kinds without a case, such as quit, still reach the push_back with their id and size, so
    // they count when a test checks how many messages came.
    default:
      break;
  }
  static_cast<std::vector<Msg>*>(context)->push_back(std::move(r));
}

// Keeps the order of arrival and returns copies, so the result stays usable after the source
// vector is cleared, as SimFixture::create does.
std::vector<Msg> only(const std::vector<Msg>& all, sa::RecvId id) {
  std::vector<Msg> r;
  for (const auto& m : all)
    if (m.id == id) r.push_back(m);
  return r;
}

// The registrations the link makes, in short: the six system events and the definitions.
void registerAll(sa::Handle h) {
  using sa::DataType;
  // ASSERT_TRUE returns from registerAll alone, not from the calling test: after a failed
  // subscription the definitions below are not made and the test goes on with a recorded failure.
  for (std::uint32_t id : {201u, 202u, 203u, 205u, 206u, 204u})
    ASSERT_TRUE(sa::succeeded(sa::subscribeToSystemEvent(h, id, sa::systemEventName(id))));
  // Each call with the same definition id appends one field, so the order of these calls fixes the
  // layout of every block sent or read under that id. Changing the order here means changing the
  // reads and the double arrays in the tests.
  sa::addToDataDefinition(h, sa::DEF_USER_TITLE, "TITLE", "", DataType::stringV);
  sa::addToDataDefinition(h, sa::DEF_USER_MODEL, "ATC MODEL", "", DataType::string32);
  sa::addToDataDefinition(h, sa::DEF_USER_ON_GROUND, "SIM ON GROUND", "Bool", DataType::int64);
  // Eight float64 fields, 64 bytes. The arrays named block in the tests follow this order:
  // latitude, longitude, pitch, bank, heading, altitude, vertical speed, true airspeed.
  for (const char* v : {"Plane Latitude", "Plane Longitude", "Plane Pitch degrees", "Plane Bank degrees",
                        "Plane Heading degrees true", "Plane Altitude", "Vertical Speed", "Airspeed True"})
    sa::addToDataDefinition(h, sa::DEF_AI_POSITION, v, "", DataType::float64);
  // The first six fields match the position definition, but the last two are height above ground
  // and ground speed. With the four int64 fields added after them the definition has 12 fields.
  for (const char* v : {"Plane Latitude", "Plane Longitude", "Plane Pitch degrees", "Plane Bank degrees",
                        "Plane Heading degrees true", "Plane Altitude", "Plane Alt Above Ground", "Ground Velocity"})
    sa::addToDataDefinition(h, sa::DEF_USER_STATE, v, "", DataType::float64);
  for (const char* v : {"ZULU TIME", "ZULU DAY OF YEAR", "ZULU YEAR", "LIGHT STATES"})
    sa::addToDataDefinition(h, sa::DEF_USER_STATE, v, "", DataType::int64);
  sa::addToDataDefinition(h, sa::DEF_STATIC_CG, "Static CG to Ground", "feet", DataType::float64);
  sa::addToDataDefinition(h, sa::DEF_STATIC_CG, "Static Pitch", "radians", DataType::float64);
  // Three 8-byte numbers and a 32-byte string make 56 bytes for each object in range.
  sa::addToDataDefinition(h, sa::DEF_IN_RANGE, "Plane Alt Above Ground", "feet", DataType::float64);
  sa::addToDataDefinition(h, sa::DEF_IN_RANGE, "Ground Altitude", "feet", DataType::float64);
  sa::addToDataDefinition(h, sa::DEF_IN_RANGE, "SIM ON GROUND", "Bool", DataType::int64);
  sa::addToDataDefinition(h, sa::DEF_IN_RANGE, "ATC ID", "", DataType::string32);
  // The simulator records a transmitted event under the name given here, so tests that look for
  // "NAV_LIGHTS_SET" in its records need this mapping made first.
  sa::mapClientEventToSimEvent(h, sa::EV_NAV_LIGHTS_SET, "NAV_LIGHTS_SET");
  sa::mapClientEventToSimEvent(h, sa::EV_FREEZE_ALTITUDE_SET, "FREEZE_ALTITUDE_SET");
}

// Sets the on-ground flag, so a test that wants an aircraft in the air has to reset onGround and
// give an altitude itself.
sa::InitPosition at(double lat, double lon) {
  sa::InitPosition p;
  p.latitude = lat;
  p.longitude = lon;
  p.onGround = 1;
  return p;
}

// A manual clock, a simulator installed as the back end, one open connection with the
// link's registrations, and the messages received.
class SimFixture {
 public:
  // The title is installed before any creation because the simulator refuses titles it does not
  // know. The closing dispatch and clear throw away the open message and the first "Sim" event, so
  // a test starts with no messages and counts only what it caused.
  explicit SimFixture(fs::FakeSimSettings settings = {}) : sim(std::move(settings)) {
    sim.installTitle("Livery A", "B738");
    EXPECT_TRUE(sa::succeeded(sa::open(h, "VNTR_P3D")));
    registerAll(h);
    dispatch();
    msgs.clear();
  }
  // Appends to msgs and does not clear it; a test that counts messages clears the vector first. A
  // failed assertion leaves only this method.
  void dispatch() { ASSERT_TRUE(sa::succeeded(sa::callDispatch(h, collect, &msgs))); }
  std::uint32_t lastPacket() {
    std::uint32_t p = 0;
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot stand
    // in a function that returns one. On failure the result is the initial 0.
    EXPECT_TRUE(sa::succeeded(sa::getLastSentPacketId(h, p)));
    return p;
  }
  // Returns 0 when no id was assigned, for example after a refusal. It drains the whole queue and
  // clears msgs, so messages that were waiting before the call, and the object-added event, are
  // lost to the test. Tests that check those call aiCreateNonATCAircraft directly.
  sa::ObjectId create(const std::string& title, const std::string& tail, sa::InitPosition p = at(52.31, 4.77)) {
    EXPECT_TRUE(sa::succeeded(sa::aiCreateNonATCAircraft(h, title, tail, p, sa::REQ_AI_CREATE)));
    dispatch();
    const auto a = only(msgs, sa::RecvId::assignedObjectId);
    msgs.clear();
    return a.empty() ? 0 : a.back().objectId;
  }

  // Members are built in this order and destroyed in reverse. The manual clock is in place before
  // the simulator is built, and each scoped guard goes away before the object it refers to. Moving
  // a guard above its object would break that.
  os::ManualClock clock{1'700'000'000};
  os::ScopedClock scopedClock{clock};
  fs::FakeSimulator sim;
  sa::ScopedSimulator scopedSim{sim};
  sa::Handle h = sa::nullHandle;
  std::vector<Msg> msgs;
};

}  // namespace

TEST(SimapiFakesim, OpenFailsWhileNotRunningThenWorks) {
  os::ManualClock clock;
  os::ScopedClock scopedClock(clock);
  fs::FakeSimulator sim;
  sa::ScopedSimulator scoped(sim);
  sim.setRunning(false);
  // A value other than null, to show that a failed open resets the handle instead of leaving the
  // old value in it.
  sa::Handle h = 77;
  EXPECT_TRUE(sa::failed(sa::open(h, "VNTR_P3D")));
  EXPECT_EQ(h, sa::nullHandle);
  EXPECT_EQ(sim.openConnections(), 0u);

  sim.setRunning(true);
  ASSERT_TRUE(sa::succeeded(sa::open(h, "VNTR_P3D")));
  EXPECT_NE(h, sa::nullHandle);
  std::vector<Msg> msgs;
  // With nothing subscribed, the acknowledgement of the open is the one message in the queue.
  // Dispatching it also empties this queue, which the check of 0 queued messages below relies on.
  ASSERT_TRUE(sa::succeeded(sa::callDispatch(h, collect, &msgs)));
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].id, sa::RecvId::open);
  EXPECT_NE(msgs[0].name.find("v5"), std::string::npos);
  // Each connection has its own queue: a second one gets its own acknowledgement only.
  sa::Handle h2 = sa::nullHandle;
  ASSERT_TRUE(sa::succeeded(sa::open(h2, "other")));
  EXPECT_NE(h2, h);
  EXPECT_EQ(sim.queuedMessages(h), 0u);
  EXPECT_EQ(sim.queuedMessages(h2), 1u);
  // The call log shows the failed and the successful opens.
  const auto log = sim.callLog();
  // Only the first two entries are pinned, the open made while not running and the one after it;
  // the log may hold more.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].name, "open");
  EXPECT_EQ(log[0].result, sa::Result::fail);
  EXPECT_EQ(log[1].result, sa::Result::ok);
  EXPECT_TRUE(sa::failed(sa::callDispatch(999, collect, &msgs)));
}

TEST(SimapiFakesim, SubscriptionsAndTheSimEvent) {
  // Both starting states are run, so the first "Sim" event is shown to carry the actual state and
  // not a constant.
  for (const bool flightRunning : {true, false}) {
    SCOPED_TRACE(flightRunning);
    os::ManualClock clock;
    os::ScopedClock scopedClock(clock);
    fs::FakeSimulator sim;
    sa::ScopedSimulator scoped(sim);
    sim.setFlightRunning(flightRunning);
    sa::Handle h = sa::nullHandle;
    ASSERT_TRUE(sa::succeeded(sa::open(h, "VNTR_P3D")));
    registerAll(h);
    EXPECT_TRUE(sa::failed(sa::subscribeToSystemEvent(h, 299, "NoSuchEvent")));
    const auto subs = sim.subscriptions(h);
    // Still six: the refused "NoSuchEvent" subscription left no entry. The names are kept in lower
    // case, whatever case the subscriber used.
    EXPECT_EQ(subs.size(), 6u);
    EXPECT_EQ(subs.at(sa::EVENT_OBJECT_ADDED), "objectadded");
    EXPECT_EQ(sim.definition(h, sa::DEF_USER_STATE).size(), 12u);
    std::vector<Msg> msgs;
    ASSERT_TRUE(sa::succeeded(sa::callDispatch(h, collect, &msgs)));
    auto events = only(msgs, sa::RecvId::event);
    // Subscribing is enough to get the current state once, though nothing has changed yet.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eventId, sa::EVENT_SIM);
    EXPECT_EQ(events[0].data, flightRunning ? 1u : 0u);

    // A change sends "Sim" again; no change sends nothing.
    sim.setFlightRunning(!flightRunning);
    // The same value a second time. Starting from true, the two calls set false twice, and one
    // event with data 0 must come out.
    sim.setFlightRunning(!flightRunning);
    msgs.clear();
    sa::callDispatch(h, collect, &msgs);
    events = only(msgs, sa::RecvId::event);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, flightRunning ? 0u : 1u);

    // Unsubscribed events stop.
    sa::unsubscribeFromSystemEvent(h, sa::EVENT_SIM);
    // Goes back to the starting value, so this is a real change that would send an event if the
    // subscription were still there.
    sim.setFlightRunning(flightRunning);
    msgs.clear();
    sa::callDispatch(h, collect, &msgs);
    EXPECT_TRUE(only(msgs, sa::RecvId::event).empty());
  }
}

TEST(SimapiFakesim, FramesFollowTheRateOnTheManualClock) {
  fs::FakeSimSettings settings;
  settings.frameRate = 30.0;
  SimFixture f(settings);
  // One second at 30 frames per second gives 30 frame events, all delivered by the single dispatch
  // that follows.
  f.sim.step(f.clock, 1s);
  f.dispatch();
  auto frames = only(f.msgs, sa::RecvId::eventFrame);
  EXPECT_EQ(frames.size(), 30u);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0].eventId, sa::EVENT_FRAME);
  EXPECT_FLOAT_EQ(frames[0].frameRate, 30.0F);

  // Paused and with no flight running, no frames come; they resume at the rate.
  struct Case {
    // The cases run on one simulator, one after the other, each setting both flags. Half a second
    // at 30 per second gives 15 frames in the last case; 45 would mean that the time spent paused
    // or stopped had been made up afterwards.
    bool paused, flight;
    std::size_t frames;
  } cases[] = {{true, true, 0}, {false, false, 0}, {false, true, 15}};
  for (const auto& c : cases) {
    f.sim.setPaused(c.paused);
    f.sim.setFlightRunning(c.flight);
    f.msgs.clear();
    f.clock.advance(500ms);
    f.dispatch();
    EXPECT_EQ(only(f.msgs, sa::RecvId::eventFrame).size(), c.frames) << c.paused << c.flight;
  }
  // A long gap does not flood the client.
  f.msgs.clear();
  // An hour at 30 per second would be 108,000 frames. One dispatch delivers at most
  // maxCatchUpFrames of them.
  f.clock.advance(std::chrono::hours(1));
  f.dispatch();
  EXPECT_EQ(only(f.msgs, sa::RecvId::eventFrame).size(), static_cast<std::size_t>(settings.maxCatchUpFrames));
}

TEST(SimapiFakesim, UserAircraftAnswersOnceAndEverySecond) {
  SimFixture f;
  fs::AircraftState user = fs::FakeSimulator::defaultUser();
  // 60 characters do not fit a 32-byte field, so this title comes back whole only because its
  // definition uses the variable-length string type.
  user.title = std::string(60, 'T');
  user.model = "B738";
  user.pose.lat = 47.5;
  user.pose.lon = 8.5;
  user.pose.altitude = 1400;
  user.groundSpeed = 3.5;
  user.lights = 5;
  f.sim.setUserAircraft(user);
  f.sim.setSimTime(1709208000);  // 29 February 2024, 12:00:00

  ASSERT_TRUE(sa::succeeded(sa::requestDataOnSimObject(f.h, sa::REQ_USER_ON_GROUND, sa::DEF_USER_ON_GROUND,
                                                       sa::OBJECT_ID_USER, sa::Period::second)));
  sa::requestDataOnSimObject(f.h, sa::REQ_USER_STATE, sa::DEF_USER_STATE, sa::OBJECT_ID_USER, sa::Period::once);
  sa::requestDataOnSimObject(f.h, sa::REQ_USER_TITLE, sa::DEF_USER_TITLE, sa::OBJECT_ID_USER, sa::Period::once);
  sa::requestDataOnSimObject(f.h, sa::REQ_USER_MODEL, sa::DEF_USER_MODEL, sa::OBJECT_ID_USER, sa::Period::once);
  // Moves the manual clock by 3 s. The per-second request then has its answer at once plus three
  // more, and each once request has a single answer.
  f.sim.step(f.clock, 3s);
  f.dispatch();
  // Answers to the four requests share one queue and are told apart by request id. A request
  // without answers gives an empty vector here, so its size check fails before any element is
  // touched.
  std::map<std::uint32_t, std::vector<Msg>> byRequest;
  for (const auto& m : only(f.msgs, sa::RecvId::simObjectData)) byRequest[m.requestId].push_back(m);
  // One answer at once and one per second after.
  ASSERT_EQ(byRequest[sa::REQ_USER_ON_GROUND].size(), 4u);
  for (const auto& m : byRequest[sa::REQ_USER_ON_GROUND]) {
    EXPECT_EQ(m.objectId, f.sim.settings().userObjectId);
    EXPECT_EQ(m.block.size(), 8u);
    EXPECT_EQ(sa::DataReader(m.block).int64(), 1);
  }
  ASSERT_EQ(byRequest[sa::REQ_USER_STATE].size(), 1u);
  // Each read moves the reader on by one field, so the reads below without a check are needed to
  // skip pitch, bank, heading and height above ground. Leaving one out would compare every later
  // value with the wrong field.
  sa::DataReader state(byRequest[sa::REQ_USER_STATE][0].block);
  EXPECT_DOUBLE_EQ(state.float64(), 47.5);
  EXPECT_DOUBLE_EQ(state.float64(), 8.5);
  state.float64();
  state.float64();
  state.float64();
  EXPECT_DOUBLE_EQ(state.float64(), 1400);
  state.float64();
  EXPECT_DOUBLE_EQ(state.float64(), 3.5);
  EXPECT_EQ(state.int64(), 12 * 3600);  // answered when asked, before the 3 s went by
  // 31 days of January and 29 of February: the leap day is day 60 of the year.
  EXPECT_EQ(state.int64(), 60);
  EXPECT_EQ(state.int64(), 2024);
  EXPECT_EQ(state.int64(), 5);
  // All 12 fields of 8 bytes have been read, 96 in all, so the answer holds nothing beyond its
  // definition.
  EXPECT_EQ(state.offset(), byRequest[sa::REQ_USER_STATE][0].block.size());
  ASSERT_EQ(byRequest[sa::REQ_USER_TITLE].size(), 1u);
  EXPECT_EQ(sa::DataReader(byRequest[sa::REQ_USER_TITLE][0].block).stringV(), user.title);
  ASSERT_EQ(byRequest[sa::REQ_USER_MODEL].size(), 1u);
  // The fixed string type takes its full 32 bytes even for a text of four characters.
  EXPECT_EQ(byRequest[sa::REQ_USER_MODEL][0].block.size(), 32u);
  EXPECT_EQ(sa::DataReader(byRequest[sa::REQ_USER_MODEL][0].block).string32(), "B738");

  // Paused, the per-second answers stop; the once answers still come.
  f.sim.setPaused(true);
  f.msgs.clear();
  // Three seconds that would have brought three on-ground answers if the simulator were not
  // paused. The single answer expected below is the one to the model request.
  f.sim.step(f.clock, 3s);
  sa::requestDataOnSimObject(f.h, sa::REQ_USER_MODEL, sa::DEF_USER_MODEL, sa::OBJECT_ID_USER, sa::Period::once);
  f.dispatch();
  const auto answers = only(f.msgs, sa::RecvId::simObjectData);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].requestId, sa::REQ_USER_MODEL);

  // Asking a definition that does not exist is an exception naming the call's packet.
  f.msgs.clear();
  sa::requestDataOnSimObject(f.h, sa::REQ_USER_STATE, 499, sa::OBJECT_ID_USER, sa::Period::once);
  // Read straight after the call it is meant for, because it names the latest packet sent on the
  // connection. Another request in between would make the comparison with sendId fail.
  const std::uint32_t packet = f.lastPacket();
  f.dispatch();
  ASSERT_EQ(f.msgs.size(), 1u);
  EXPECT_EQ(f.msgs[0].exception, sa::EXCEPTION_UNRECOGNIZED_ID);
  EXPECT_EQ(f.msgs[0].sendId, packet);
}

TEST(SimapiFakesim, CreationGivesAssignedIdThenObjectAddedInTheSetOrder) {
  for (const bool assignedFirst : {true, false}) {
    SCOPED_TRACE(assignedFirst);
    fs::FakeSimSettings settings;
    settings.assignedIdBeforeObjectAdded = assignedFirst;
    SimFixture f(settings);
    // Called directly because create would drain and clear the two messages whose order is checked
    // here.
    ASSERT_TRUE(sa::succeeded(sa::aiCreateNonATCAircraft(f.h, "Livery A", "KLM123", at(52.3, 4.7), sa::REQ_AI_CREATE)));
    const std::uint32_t packet = f.lastPacket();
    EXPECT_NE(packet, 0u);
    f.dispatch();
    ASSERT_EQ(f.msgs.size(), 2u);
    const Msg& assigned = assignedFirst ? f.msgs[0] : f.msgs[1];
    const Msg& added = assignedFirst ? f.msgs[1] : f.msgs[0];
    ASSERT_EQ(assigned.id, sa::RecvId::assignedObjectId);
    EXPECT_EQ(assigned.requestId, sa::REQ_AI_CREATE);
    // Ids for created objects start at firstAiObjectId, and a later creation gets a higher one.
    EXPECT_GE(assigned.objectId, settings.firstAiObjectId);
    ASSERT_EQ(added.id, sa::RecvId::eventObjectAddRemove);
    EXPECT_EQ(added.eventId, sa::EVENT_OBJECT_ADDED);
    EXPECT_EQ(added.data, assigned.objectId);
    EXPECT_EQ(added.objectType, sa::SimObjectType::aircraft);
    const auto o = f.sim.object(assigned.objectId);
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->state.atcId, "KLM123");
    // The model was not part of the creation call; it comes from the entry that installTitle made
    // for this title.
    EXPECT_EQ(o->state.model, "B738");
    EXPECT_EQ(o->createPacketId, packet);
    // A second creation gets a new id and a new packet.
    const auto second = f.create("Livery A", "KLM124");
    EXPECT_GT(second, assigned.objectId);
    EXPECT_GT(f.lastPacket(), packet);
  }
}

TEST(SimapiFakesim, RefusedCreationsCarryThePacketId) {
  fs::FakeSimSettings settings;
  settings.maxAiObjects = 1;
  SimFixture f(settings);
  // This one aircraft fills the limit of 1, so both refusals below happen while the simulator is
  // full. The first case therefore also shows that an unknown title is reported as such, and not
  // as the limit.
  ASSERT_NE(f.create("Livery A", "ONE"), 0u);
  struct Case {
    const char* title;
    std::uint32_t exception;
  } cases[] = {{"Livery Not Installed", sa::EXCEPTION_CREATE_OBJECT_FAILED}, {"Livery A", settings.capExceptionCode}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // The call itself is taken; the refusal comes later.
    ASSERT_TRUE(sa::succeeded(sa::aiCreateNonATCAircraft(f.h, c.title, "TWO", at(52.3, 4.7), sa::REQ_AI_CREATE)));
    // The call returned success, so the packet id is the only link between it and the exception
    // that arrives with the next dispatch.
    const std::uint32_t packet = f.lastPacket();
    f.msgs.clear();
    f.dispatch();
    ASSERT_EQ(f.msgs.size(), 1u);
    EXPECT_EQ(f.msgs[0].id, sa::RecvId::exception);
    EXPECT_EQ(f.msgs[0].exception, c.exception);
    EXPECT_EQ(f.msgs[0].sendId, packet);
  }
  EXPECT_EQ(f.sim.aiObjects().size(), 1u);
  // Each refusal is recorded by the simulator as well as sent, while the object count stays at the
  // one that was created.
  EXPECT_EQ(f.sim.refusals().size(), 2u);
  // Removing the one object makes room again.
  sa::aiRemoveObject(f.h, f.sim.aiObjects()[0].id, sa::REQ_AI_REMOVE);
  // The removal above queued an object-removed event; create drains it along with its own
  // messages.
  EXPECT_NE(f.create("Livery A", "THREE"), 0u);
}

// A simulator that takes calls and never answers them: each silence is its own setting, and the
// other kind of call is still answered.
TEST(SimapiFakesim, SilentCreationsAndSilentRangeRequestsAnswerNothing) {
  struct Case {
    const char* name;
    bool answerCreations;
    bool answerRangeRequests;
  };
  for (const Case c : {Case{"creations", false, true}, Case{"range requests", true, false}}) {
    SCOPED_TRACE(c.name);
    fs::FakeSimSettings settings;
    settings.answerCreations = c.answerCreations;
    settings.answerRangeRequests = c.answerRangeRequests;
    SimFixture f(settings);
    f.msgs.clear();
    ASSERT_TRUE(sa::succeeded(sa::aiCreateNonATCAircraft(f.h, "Livery A", "ONE", at(52.31, 4.77), sa::REQ_AI_CREATE)));
    // Not even a refusal for a title that is not installed.
    ASSERT_TRUE(
        sa::succeeded(sa::aiCreateNonATCAircraft(f.h, "Not Installed", "TWO", at(52.31, 4.77), sa::REQ_AI_CREATE)));
    f.dispatch();
    // When creations are answered, the installed title gives one assigned id and the other gives
    // one exception. When they are silent, neither call leaves a message, an object or a recorded
    // refusal.
    EXPECT_EQ(only(f.msgs, sa::RecvId::assignedObjectId).size(), c.answerCreations ? 1u : 0u);
    EXPECT_EQ(only(f.msgs, sa::RecvId::exception).size(), c.answerCreations ? 1u : 0u);
    EXPECT_EQ(f.sim.aiObjects().size(), c.answerCreations ? 1u : 0u);
    EXPECT_EQ(f.sim.refusals().size(), c.answerCreations ? 1u : 0u);
    f.msgs.clear();
    // The user is always in range, and one object when creations are answered.
    ASSERT_TRUE(sa::succeeded(sa::requestDataOnSimObjectType(f.h, sa::REQ_AIRCRAFT_IN_RANGE, sa::DEF_IN_RANGE, 10'000,
                                                             sa::SimObjectType::aircraft)));
    f.dispatch();
    // The 1 is the user aircraft alone: in the case where range requests are answered, the
    // creations were silent, so there is no created object to be found.
    EXPECT_EQ(only(f.msgs, sa::RecvId::simObjectDataByType).size(), c.answerRangeRequests ? 1u : 0u);
  }
  // The same two switches read from scenario text. Leaving them out must give a simulator that
  // answers.
  const fs::Scenario silent = fs::parseScenario(R"({"answerCreations": false, "answerRangeRequests": false})");
  EXPECT_FALSE(silent.settings.answerCreations);
  EXPECT_FALSE(silent.settings.answerRangeRequests);
  const fs::Scenario usual = fs::parseScenario("{}");
  EXPECT_TRUE(usual.settings.answerCreations);
  EXPECT_TRUE(usual.settings.answerRangeRequests);
}

TEST(SimapiFakesim, PositionsSetOnAnObjectAreStoredInOrder) {
  SimFixture f;
  const auto id = f.create("Livery A", "POS1");
  ASSERT_NE(id, 0u);
  for (int i = 0; i < 3; ++i) {
    // One value for each field of the position definition. Latitude, altitude and airspeed change
    // with i, so swapped or overwritten history entries would show.
    const double block[8] = {52.0 + i, 4.0 + i, 0.01 * i, 0.02, 1.5, 100.0 * i, 2.0, 140.0 + i};
    ASSERT_TRUE(sa::succeeded(sa::setDataOnSimObject(f.h, sa::DEF_AI_POSITION, id, 0, 0, sizeof block, block)));
    // Without this step the three entries would carry the same time and the strict comparisons at
    // the end would fail.
    f.clock.advance(100ms);
  }
  // A block of the wrong size is refused with exception 19 and stores nothing.
  const double shortBlock[7] = {};
  // 7 doubles are 56 bytes where the definition needs 64. The mismatch is reported by exception
  // message, and the history below still has 3 entries.
  sa::setDataOnSimObject(f.h, sa::DEF_AI_POSITION, id, 0, 0, sizeof shortBlock, shortBlock);
  const std::uint32_t packet = f.lastPacket();
  f.dispatch();
  const auto ex = only(f.msgs, sa::RecvId::exception);
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex[0].exception, sa::EXCEPTION_INVALID_DATA_SIZE);
  EXPECT_EQ(ex[0].sendId, packet);

  const auto history = f.sim.positionHistory(id);
  ASSERT_EQ(history.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(history[i].pose.lat, 52.0 + i);
    EXPECT_DOUBLE_EQ(history[i].pose.altitude, 100.0 * i);
    EXPECT_DOUBLE_EQ(history[i].pose.trueAirspeed, 140.0 + i);
  }
  EXPECT_LT(history[0].t, history[1].t);
  EXPECT_LT(history[1].t, history[2].t);
  // The object's current state is the last position set, 52 + 2, while the history keeps all
  // three.
  EXPECT_DOUBLE_EQ(f.sim.object(id)->state.pose.lat, 54.0);
}

TEST(SimapiFakesim, InRangeAnswersNameTheObjectsWithinTheRadius) {
  SimFixture f;
  const auto near = f.create("Livery A", "NEAR1", at(52.3186, 4.7639));  // about 1.1 km north
  const auto far = f.create("Livery A", "FAR1", at(52.8, 4.7639));       // about 55 km
  // This aircraft is added straight to the simulator and not through a connection. Its values are
  // unlike those of the created ones, so its answer cannot be mistaken for theirs.
  fs::AircraftState other;
  other.title = "Someone else";
  other.atcId = "OTHER*";
  other.pose.lat = 52.3;
  other.pose.lon = 4.77;
  other.onGround = false;
  other.heightAboveGround = 2500;
  other.groundAltitude = -10;
  const auto foreign = f.sim.addForeignAircraft(other);
  ASSERT_NE(near, 0u);
  ASSERT_NE(far, 0u);
  f.msgs.clear();
  ASSERT_TRUE(sa::succeeded(sa::requestDataOnSimObjectType(f.h, sa::REQ_AIRCRAFT_IN_RANGE, sa::DEF_IN_RANGE, 10'000,
                                                           sa::SimObjectType::aircraft)));
  f.dispatch();
  const auto answers = only(f.msgs, sa::RecvId::simObjectDataByType);
  // Keyed by object id, so the checks do not depend on the order of the answers. The count is
  // taken from answers and not from this map, since a repeated object would be merged here.
  std::map<sa::ObjectId, Msg> byObject;
  for (const auto& a : answers) byObject[a.objectId] = a;
  ASSERT_EQ(answers.size(), 3u);  // the user, the near one and the foreign one
  EXPECT_TRUE(byObject.contains(f.sim.settings().userObjectId));
  EXPECT_TRUE(byObject.contains(near));
  EXPECT_FALSE(byObject.contains(far));
  ASSERT_TRUE(byObject.contains(foreign));
  for (const auto& a : answers) {
    EXPECT_EQ(a.requestId, sa::REQ_AIRCRAFT_IN_RANGE);
    // Every answer carries the total, so a client can tell from any of them how many to expect.
    // The far aircraft is not counted.
    EXPECT_EQ(a.outOf, 3u);
    EXPECT_EQ(a.block.size(), 8u + 8u + 8u + 32u);
  }
  // Height above ground, ground altitude, on-ground flag and tail number, in the order of the
  // in-range definition.
  sa::DataReader r(byObject[foreign].block);
  EXPECT_DOUBLE_EQ(r.float64(), 2500);
  EXPECT_DOUBLE_EQ(r.float64(), -10);
  EXPECT_EQ(r.int64(), 0);
  EXPECT_EQ(r.string32(), "OTHER*");
  sa::DataReader n(byObject[near].block);
  n.float64();
  n.float64();
  EXPECT_EQ(n.int64(), 1);
  EXPECT_EQ(n.string32(), "NEAR1");
  // A wider radius takes the far one too.
  f.msgs.clear();
  sa::requestDataOnSimObjectType(f.h, sa::REQ_AIRCRAFT_IN_RANGE, sa::DEF_IN_RANGE, 100'000,
                                 sa::SimObjectType::aircraft);
  f.dispatch();
  // The user, the near, the far and the foreign aircraft: 55 km is inside a radius of 100,000 but
  // not of 10,000.
  EXPECT_EQ(only(f.msgs, sa::RecvId::simObjectDataByType).size(), 4u);
  // Static attitude of an AI object.
  f.msgs.clear();
  sa::requestDataOnSimObject(f.h, sa::REQ_STATIC_CG, sa::DEF_STATIC_CG, near, sa::Period::once);
  f.dispatch();
  ASSERT_EQ(f.msgs.size(), 1u);
  sa::DataReader cg(f.msgs[0].block);
  // These values come from the simulator's settings and not from anything given at the creation.
  EXPECT_DOUBLE_EQ(cg.float64(), f.sim.settings().staticCgToGroundFeet);
  EXPECT_DOUBLE_EQ(cg.float64(), f.sim.settings().staticPitchRadians);
}

namespace {

// What the in-range answer says of one object: height above the ground, ground altitude and
// the on-ground flag.
struct GroundAnswer {
  double height = 0, ground = 0;
  // -1 is neither of the two flag values, so a field that was not filled cannot pass for an
  // answer.
  std::int64_t onGround = -1;
};

// Asks for everything within 10,000 and returns the part about one object, or nullopt if that
// object is not among the answers. It clears the fixture's messages first, so whatever was
// collected before is gone. The tail number at the end of the block is left unread.
std::optional<GroundAnswer> inRangeAnswer(SimFixture& f, sa::ObjectId id) {
  f.msgs.clear();
  sa::requestDataOnSimObjectType(f.h, sa::REQ_AIRCRAFT_IN_RANGE, sa::DEF_IN_RANGE, 10'000, sa::SimObjectType::aircraft);
  f.dispatch();
  for (const auto& m : only(f.msgs, sa::RecvId::simObjectDataByType)) {
    if (m.objectId != id) continue;
    sa::DataReader r(m.block);
    GroundAnswer a;
    a.height = r.float64();
    a.ground = r.float64();
    a.onGround = r.int64();
    return a;
  }
  return std::nullopt;
}

// Keeps the place that create uses by default, so the object stays within the radius that
// inRangeAnswer asks for. Everything else but altitude and heading is zero.
void setAltitude(SimFixture& f, sa::ObjectId id, double altitude) {
  const double block[8] = {52.31, 4.77, 0, 0, 1.0, altitude, 0, 0};
  ASSERT_TRUE(sa::succeeded(sa::setDataOnSimObject(f.h, sa::DEF_AI_POSITION, id, 0, 0, sizeof block, block)));
}

// groundElevationFeet is optional and empty by default. Giving it a value, even 0, is what makes
// the simulator work out heights.
fs::FakeSimSettings withGround(double elevation) {
  fs::FakeSimSettings s;
  s.groundElevationFeet = elevation;
  return s;
}

}  // namespace

TEST(SimapiFakesimGround, ObjectsAnswerTheirHeightAboveAFlatGroundAfterEveryPositionSet) {
  // Ground at -11 ft, static centre of gravity 6.5 ft above it and half a foot of margin: on the
  // ground up to -11 + 6.5 + 0.5 = -4 ft.
  SimFixture f(withGround(-11.0));
  // The expected heights and flags below are worked out from these two defaults, so a changed
  // default stops the test here instead of failing case by case.
  ASSERT_DOUBLE_EQ(f.sim.settings().staticCgToGroundFeet, 6.5);
  ASSERT_DOUBLE_EQ(f.sim.settings().onGroundMarginFeet, 0.5);
  const auto id = f.create("Livery A", "GND1");
  ASSERT_NE(id, 0u);
  struct Case {
    // Expected height is altitude plus 11, as the ground lies at -11: 39 ft gives 50. The flag is
    // true up to and including an altitude of -4.
    double altitude, height;
    bool onGround;
  };
  const Case cases[] = {
      {-4.5, 6.5, true},                             // standing at its static height
      {-4.0, 7.0, true},                             // the margin's edge
      {-3.9, 7.1, false},                            // just above it
      {39.0, 50.0, false},                           // in a flare
      {2989.0, 3000.0, false}, {-20.0, -9.0, true},  // below the ground: still on it, the height says by how much
  };
  // One object takes all the positions in turn, so the flag has to go from true to false and back
  // to true, not just be right after the creation.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.altitude);
    setAltitude(f, id, c.altitude);
    const auto a = inRangeAnswer(f, id);
    ASSERT_TRUE(a);
    // Compared with a tolerance because a value such as -3.9 + 11 is not exact in binary floating
    // point.
    EXPECT_NEAR(a->height, c.height, 1e-9);
    EXPECT_DOUBLE_EQ(a->ground, -11.0);
    EXPECT_EQ(a->onGround, c.onGround ? 1 : 0);
    EXPECT_EQ(f.sim.object(id)->state.onGround, c.onGround);
  }
}

TEST(SimapiFakesimGround, ACreationOnTheGroundStandsAtItsStaticHeightAndOthersAreLeftAlone) {
  SimFixture f(withGround(100.0));
  sa::InitPosition onGround = at(52.31, 4.77);
  onGround.altitude = 0;  // below the ground; the simulator puts it on the ground
  const auto parked = f.create("Livery A", "GND2", onGround);
  sa::InitPosition flying = at(52.31, 4.78);
  // at() sets the flag, so it must be reset for the altitude below to count as flying height.
  flying.onGround = 0;
  flying.altitude = 2100;
  const auto airborne = f.create("Livery A", "AIR2", flying);
  fs::AircraftState other;
  other.title = "Someone else";
  other.pose.lat = 52.3;
  other.pose.lon = 4.77;
  other.onGround = false;
  other.heightAboveGround = 2500;
  // Differs from the 100 ft ground of this simulator, so an answer worked out from that ground
  // would be noticed.
  other.groundAltitude = -10;
  const auto foreign = f.sim.addForeignAircraft(other);

  // Ground at 100 plus the static height of 6.5, replacing the altitude of 0 that was asked for.
  EXPECT_DOUBLE_EQ(f.sim.object(parked)->initial.altitude, 106.5);
  const auto p = inRangeAnswer(f, parked);
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->height, 6.5);
  EXPECT_EQ(p->onGround, 1);
  const auto a = inRangeAnswer(f, airborne);
  ASSERT_TRUE(a);
  EXPECT_DOUBLE_EQ(f.sim.object(airborne)->initial.altitude, 2100.0);
  // 2100 minus the ground at 100. The altitude itself is kept as given.
  EXPECT_DOUBLE_EQ(a->height, 2000.0);
  EXPECT_EQ(a->onGround, 0);
  // Traffic the program did not create keeps what its scenario gave it.
  const auto o = inRangeAnswer(f, foreign);
  ASSERT_TRUE(o);
  EXPECT_DOUBLE_EQ(o->height, 2500.0);
  EXPECT_DOUBLE_EQ(o->ground, -10.0);
  EXPECT_EQ(o->onGround, 0);
}

TEST(SimapiFakesimGround, WithoutAGroundObjectsKeepWhatWasSetOnThem) {
  SimFixture f;
  ASSERT_FALSE(f.sim.settings().groundElevationFeet);
  const auto id = f.create("Livery A", "NOGND");  // created on the ground at altitude 0
  setAltitude(f, id, 3000.0);
  const auto a = inRangeAnswer(f, id);
  ASSERT_TRUE(a);
  // With no ground set, an altitude of 3000 changes neither height nor flag: both still describe
  // the creation on the ground.
  EXPECT_DOUBLE_EQ(a->height, 0.0);
  EXPECT_DOUBLE_EQ(a->ground, 0.0);
  EXPECT_EQ(a->onGround, 1);
}

TEST(SimapiFakesim, NumbersSetBesideThePositionKeepTheirHistory) {
  SimFixture f;
  const auto id = f.create("Livery A", "LEVERS");
  for (const char* v : {"SPOILERS HANDLE POSITION", "GENERAL ENG THROTTLE LEVER POSITION:1"})
    sa::addToDataDefinition(f.h, sa::DEF_AI_ENGINE, v, "percent", sa::DataType::float64);
  // One value for each field in the order added: spoilers first, then throttle. The second call
  // sets both back to 0.
  const double out[2] = {100.0, -100.0}, in[2] = {0.0, 0.0};
  sa::setDataOnSimObject(f.h, sa::DEF_AI_ENGINE, id, 0, 0, sizeof out, out);
  f.clock.advance(2s);
  sa::setDataOnSimObject(f.h, sa::DEF_AI_ENGINE, id, 0, 0, sizeof in, in);
  const auto o = f.sim.object(id);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->positions.empty()) << "no position was set";
  EXPECT_DOUBLE_EQ(o->values.at("spoilers handle position"), 0.0);
  // Two calls with two fields each. Entries 0 and 1 belong to the first call, 2 and 3 to the
  // second, with field names kept in lower case.
  ASSERT_EQ(o->valueHistory.size(), 4u);
  EXPECT_EQ(o->valueHistory[0].name, "spoilers handle position");
  EXPECT_DOUBLE_EQ(o->valueHistory[0].value, 100.0);
  EXPECT_EQ(o->valueHistory[1].name, "general eng throttle lever position:1");
  EXPECT_DOUBLE_EQ(o->valueHistory[1].value, -100.0);
  EXPECT_DOUBLE_EQ(o->valueHistory[3].value, 0.0);
  // Entries 0 and 2 are the same field, set 2 s apart on the manual clock.
  EXPECT_NEAR(o->valueHistory[2].t - o->valueHistory[0].t, 2.0, 1e-9);
}

TEST(SimapiFakesimGround, TheScenarioTurnsTheGroundOn) {
  EXPECT_FALSE(fs::parseScenario("{}").settings.groundElevationFeet);
  const auto s = fs::parseScenario(R"({"groundElevation": -11})");
  ASSERT_TRUE(s.settings.groundElevationFeet);
  EXPECT_DOUBLE_EQ(*s.settings.groundElevationFeet, -11.0);
  // The optional must still hold a value after the simulator has been built from the scenario, not
  // only in the parsed result.
  EXPECT_TRUE(fs::makeSimulator(s)->settings().groundElevationFeet);
}

TEST(SimapiFakesim, RemovalSendsObjectRemovedAndEndsTheObject) {
  SimFixture f;
  const auto id = f.create("Livery A", "GONE1");
  ASSERT_NE(id, 0u);
  sa::transmitClientEvent(f.h, id, sa::EV_NAV_LIGHTS_SET, 1, sa::GROUP_AI, 0);
  testing_support::TempDir dir;
  testing_support::writeFile(dir / "1.pln", "<plan/>");
  sa::aiSetAircraftFlightPlan(f.h, id, (dir / "1.pln").string(), sa::REQ_AI_FLIGHT_PLAN);
  sa::aiSetAircraftFlightPlan(f.h, id, (dir / "missing.pln").string(), sa::REQ_AI_FLIGHT_PLAN);
  // Belongs to the second flight plan call, the one with the missing file, and must be read before
  // the removal sends a packet of its own.
  const std::uint32_t planPacket = f.lastPacket();
  ASSERT_TRUE(sa::succeeded(sa::aiRemoveObject(f.h, id, sa::REQ_AI_REMOVE)));
  f.dispatch();
  // The light event and the first flight plan succeed without any message. What remains is the
  // failed plan, then the removal, in the order of the calls.
  ASSERT_EQ(f.msgs.size(), 2u);
  EXPECT_EQ(f.msgs[0].exception, sa::EXCEPTION_LOAD_FLIGHTPLAN_FAILED);
  EXPECT_EQ(f.msgs[0].sendId, planPacket);
  EXPECT_EQ(f.msgs[1].id, sa::RecvId::eventObjectAddRemove);
  EXPECT_EQ(f.msgs[1].eventId, sa::EVENT_OBJECT_REMOVED);
  EXPECT_EQ(f.msgs[1].data, id);
  const auto o = f.sim.object(id);
  ASSERT_TRUE(o.has_value());
  // With history kept, a removed object can still be looked up and only carries its removal time,
  // while aiObjects lists just the living ones.
  EXPECT_TRUE(o->removedAt.has_value());
  ASSERT_EQ(o->flightPlans.size(), 1u);
  // The text of the plan file is kept with the object, not just the path.
  EXPECT_EQ(o->flightPlans[0].content, "<plan/>");
  EXPECT_EQ(o->flightPlans[0].path, (dir / "1.pln").string());
  ASSERT_EQ(o->events.size(), 1u);
  EXPECT_EQ(o->events[0].name, "NAV_LIGHTS_SET");
  EXPECT_TRUE(f.sim.aiObjects().empty());

  // A removed object, and the user aircraft, cannot be removed (or moved).
  for (const sa::ObjectId target : {id, f.sim.settings().userObjectId}) {
    f.msgs.clear();
    sa::aiRemoveObject(f.h, target, sa::REQ_AI_REMOVE);
    const std::uint32_t packet = f.lastPacket();
    f.dispatch();
    ASSERT_EQ(f.msgs.size(), 1u);
    EXPECT_EQ(f.msgs[0].exception, sa::EXCEPTION_UNRECOGNIZED_ID);
    EXPECT_EQ(f.msgs[0].sendId, packet);
  }
}

// Without history a run of hours keeps only the living objects and the count of creations.
TEST(SimapiFakesim, WithoutHistoryARemovedObjectIsForgottenAndStillCounted) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "with history" : "without history");
    fs::FakeSimSettings settings;
    settings.keepHistory = keep;
    SimFixture f(settings);
    const auto gone = f.create("Livery A", "GONE1");
    const auto stays = f.create("Livery A", "STAY1");
    ASSERT_NE(gone, 0u);
    ASSERT_TRUE(sa::succeeded(sa::aiRemoveObject(f.h, gone, sa::REQ_AI_REMOVE)));
    f.dispatch();
    EXPECT_EQ(f.sim.object(gone).has_value(), keep);
    // The user, the removed and the remaining aircraft with history; without it the removed one is
    // no longer in the list.
    EXPECT_EQ(f.sim.objects().size(), keep ? 3u : 2u);  // with the user aircraft
    ASSERT_EQ(f.sim.aiObjects().size(), 1u);
    EXPECT_EQ(f.sim.aiObjects()[0].id, stays);
    // The count includes the removed aircraft in both modes, so it cannot be taken from the list
    // of objects.
    EXPECT_EQ(f.sim.clientCreations(), 2u);
    // Removed twice is still an unknown object.
    f.msgs.clear();
    sa::aiRemoveObject(f.h, gone, sa::REQ_AI_REMOVE);
    f.dispatch();
    ASSERT_EQ(f.msgs.size(), 1u);
    EXPECT_EQ(f.msgs[0].exception, sa::EXCEPTION_UNRECOGNIZED_ID);
  }
}

TEST(SimapiFakesim, QuitAndLostConnectionMakeCallsFail) {
  {
    SimFixture f;
    // Unlike a lost connection, a quit is announced: one more dispatch succeeds and delivers the
    // message. After it, the calls on this handle fail, except close.
    f.sim.quit();
    f.dispatch();  // still delivers what was queued: the quit message
    ASSERT_EQ(f.msgs.size(), 1u);
    EXPECT_EQ(f.msgs[0].id, sa::RecvId::quit);
    std::uint32_t packet = 0;
    EXPECT_TRUE(sa::failed(sa::getLastSentPacketId(f.h, packet)));
    EXPECT_TRUE(sa::failed(
        sa::requestDataOnSimObject(f.h, sa::REQ_USER_STATE, sa::DEF_USER_STATE, sa::OBJECT_ID_USER, sa::Period::once)));
    EXPECT_TRUE(sa::failed(sa::aiCreateNonATCAircraft(f.h, "Livery A", "X", at(1, 1), sa::REQ_AI_CREATE)));
    EXPECT_TRUE(sa::failed(sa::callDispatch(f.h, collect, &f.msgs)));
    sa::Handle again = sa::nullHandle;
    EXPECT_TRUE(sa::failed(sa::open(again, "VNTR_P3D")));
    EXPECT_TRUE(sa::succeeded(sa::close(f.h)));
    // Opening failed just above because the simulator had stopped running; once it runs again a
    // new connection can be made.
    f.sim.setRunning(true);
    EXPECT_TRUE(sa::succeeded(sa::open(again, "VNTR_P3D")));
  }
  {
    SimFixture f;
    // Leaves an answer waiting in the queue. After the loss it must not be delivered, and even
    // close fails, while the simulator counts no open connection.
    sa::requestDataOnSimObject(f.h, sa::REQ_USER_STATE, sa::DEF_USER_STATE, sa::OBJECT_ID_USER, sa::Period::once);
    f.sim.loseConnection();
    EXPECT_TRUE(sa::failed(sa::callDispatch(f.h, collect, &f.msgs)));
    EXPECT_TRUE(f.msgs.empty());
    EXPECT_TRUE(sa::failed(sa::subscribeToSystemEvent(f.h, sa::EVENT_SIM, "Sim")));
    EXPECT_TRUE(sa::failed(sa::transmitClientEvent(f.h, 1, sa::EV_NAV_LIGHTS_SET, 1, sa::GROUP_AI, 0)));
    EXPECT_TRUE(sa::failed(sa::close(f.h)));
    EXPECT_EQ(f.sim.openConnections(), 0u);
  }
}

namespace {

// Whatever callingBack needs has to travel in here, since the callback gets no handle. frames and
// answers are touched only by the thread that dispatches, so they need no lock.
struct CallbackContext {
  sa::Handle handle = sa::nullHandle;
  sa::ObjectId target = 0;
  int frames = 0;
  int answers = 0;
};

// Calls back into the simulator from inside the dispatch, as the link's frame flush does.
void callingBack(const sa::Recv* m, std::uint32_t, void* context) {
  auto* c = static_cast<CallbackContext*>(context);
  if (m->id == sa::RecvId::eventFrame) {
    ++c->frames;
    // The altitude grows by 10 with each frame, so every set writes a new position.
    const double block[8] = {52.0, 4.0, 0, 0, 0, 10.0 * c->frames, 0, 0};
    sa::setDataOnSimObject(c->handle, sa::DEF_AI_POSITION, c->target, 0, 0, sizeof block, block);
    sa::transmitClientEvent(c->handle, c->target, sa::EV_FREEZE_ALTITUDE_SET, 1, sa::GROUP_AI, 0);
    // The answer to this request is queued and not delivered inside the running callback; it comes
    // back through the other branch in a later dispatch.
    sa::requestDataOnSimObject(c->handle, sa::REQ_USER_STATE, sa::DEF_USER_STATE, sa::OBJECT_ID_USER, sa::Period::once);
  } else if (m->id == sa::RecvId::simObjectData) {
    ++c->answers;
  }
}

}  // namespace

TEST(SimapiFakesim, CallbacksMayCallBackWhileOtherThreadsCall) {
  SimFixture f;
  const auto id = f.create("Livery A", "CB1");
  ASSERT_NE(id, 0u);
  CallbackContext ctx{f.h, id};
  // Atomic because the main thread writes it while the other one reads it.
  std::atomic<bool> stop{false};
  // Another thread makes requests at the same time, as the engine does.
  std::thread other([&] {
    // The upper limit ends the thread even if stop is set late. Its requests are answered as
    // simObjectDataByType, which callingBack ignores, so they do not disturb the counts below.
    for (int i = 0; i < 200 && !stop; ++i)
      sa::requestDataOnSimObjectType(f.h, sa::REQ_AIRCRAFT_IN_RANGE, sa::DEF_IN_RANGE, 5000,
                                     sa::SimObjectType::aircraft);
  });
  for (int i = 0; i < 10; ++i) {
    // 100 ms at 30 frames per second gives 3 frames for each dispatch, 30 over the ten rounds. If
    // the dispatch held a plain lock that the calls also need, the first callback would hang here.
    f.clock.advance(100ms);
    ASSERT_TRUE(sa::succeeded(sa::callDispatch(f.h, callingBack, &ctx)));
  }
  stop = true;
  // The thread uses f by reference, so it must have ended before f is destroyed.
  other.join();
  // The answers to requests made inside a dispatch come with the next one.
  sa::callDispatch(f.h, callingBack, &ctx);
  EXPECT_EQ(ctx.frames, 30);
  // One answer for each frame. The clock did not move before the last dispatch, so that one
  // brought the waiting answers and no new frames.
  EXPECT_EQ(ctx.answers, 30);
  EXPECT_EQ(f.sim.positionHistory(id).size(), 30u);
  const auto events = f.sim.eventsReceived();
  ASSERT_EQ(events.size(), 30u);
  EXPECT_EQ(events[0].name, "FREEZE_ALTITUDE_SET");
  EXPECT_EQ(events[0].objectId, id);
}

TEST(SimapiFakesim, ScenarioFileIsReadAndTraceWritten) {
  os::ManualClock clock;
  os::ScopedClock scopedClock(clock);
  testing_support::TempDir dir;
  testing_support::writeFile(dir / "scenario.json", R"({
    "frameRate": 20,
    "startTime": "2024-02-29T12:00:00Z",
    "user": {"title": "Scenario Jet", "model": "E190", "lat": 47.46, "lon": 8.55, "onGround": true},
    "installedTitles": ["Plain Livery", {"title": "Modelled Livery", "model": "A321"}],
    "traffic": [{"title": "Other", "atcId": "HB-ABC", "lat": 47.47, "lon": 8.55}]
  })");
  const fs::Scenario scenario = fs::loadScenario(dir / "scenario.json");
  // The date text in the file, as seconds since 1970.
  EXPECT_EQ(scenario.startTime, 1709208000);
  auto sim = fs::makeSimulator(scenario);
  sa::ScopedSimulator scoped(*sim);
  EXPECT_DOUBLE_EQ(sim->settings().frameRate, 20.0);
  EXPECT_EQ(sim->object(sim->settings().userObjectId)->state.title, "Scenario Jet");
  sa::Handle h = sa::nullHandle;
  ASSERT_TRUE(sa::succeeded(sa::open(h, "VNTR_P3D")));
  registerAll(h);
  sa::aiCreateNonATCAircraft(h, "Modelled Livery", "SWR1", at(47.45, 8.56), sa::REQ_AI_CREATE);
  // Not among the installed titles, so this creation leaves no object and later shows up in the
  // trace as "refused".
  sa::aiCreateNonATCAircraft(h, "Not There", "SWR2", at(47.45, 8.56), sa::REQ_AI_CREATE);
  std::vector<Msg> msgs;
  sa::callDispatch(h, collect, &msgs);
  const auto assigned = only(msgs, sa::RecvId::assignedObjectId);
  ASSERT_EQ(assigned.size(), 1u);
  const auto id = assigned[0].objectId;
  EXPECT_EQ(sim->object(id)->state.model, "A321");
  // The steps of one second give the position, the event and the removal different times.
  clock.advance(1s);
  const double block[8] = {47.451, 8.561, 0, 0, 0, 1400, 0, 0};
  sa::setDataOnSimObject(h, sa::DEF_AI_POSITION, id, 0, 0, sizeof block, block);
  clock.advance(1s);
  sa::transmitClientEvent(h, id, sa::EV_NAV_LIGHTS_SET, 1, sa::GROUP_AI, 0);
  clock.advance(1s);
  sa::aiRemoveObject(h, id, sa::REQ_AI_REMOVE);

  ASSERT_TRUE(sim->writeTrace(dir / "trace.jsonl"));
  std::istringstream lines(testing_support::readFile(dir / "trace.jsonl"));
  std::vector<std::string> kinds;
  std::string line;
  while (std::getline(lines, line)) {
    const auto j = nlohmann::json::parse(line);
    // value gives 0 for lines without an id, such as the connection's. The filter keeps the lines
    // about the created aircraft and those about refusals, which are needed although no object
    // exists for them.
    if (j.value("id", 0u) == id || j.at("kind") == "refused") kinds.push_back(j.at("kind"));
    if (j.at("kind") == "position") {
      EXPECT_DOUBLE_EQ(j.at("altitude").get<double>(), 1400);
    }
    if (j.at("kind") == "refused") {
      EXPECT_EQ(j.at("title"), "Not There");
    }
  }
  // "refused" comes before "position" because both creations were made before the first position
  // was set.
  EXPECT_EQ(kinds, (std::vector<std::string>{"created", "refused", "position", "event", "removed"}));
  // The connection is there too.
  EXPECT_NE(testing_support::readFile(dir / "trace.jsonl").find("{\"client\":\"VNTR_P3D\",\"kind\":\"connected\""),
            std::string::npos);

  // A broken scenario names its file.
  testing_support::writeFile(dir / "bad.json", R"({"frameRate": 0})");
  try {
    fs::loadScenario(dir / "bad.json");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("bad.json"), std::string::npos);
  }
  EXPECT_THROW(fs::parseScenario("{\"startTime\": \"yesterday\"}"), std::runtime_error);
  EXPECT_THROW(fs::parseScenario("{\"frameRate\": 1e300}"), std::runtime_error);
  // Here and in the next line only std::exception is asked for, which also covers the JSON
  // library's own errors; those do not derive from std::runtime_error.
  EXPECT_THROW(fs::parseScenario("{\"user\": {\"lat\": \"north\"}}"), std::exception);
  EXPECT_THROW(fs::parseScenario("[1, 2"), std::exception);
}

TEST(SimapiFakesim, DefaultSimulatorReadsTheScenarioNamedByTheEnvironment) {
  testing_support::TempDir dir;
  testing_support::writeFile(dir / "s.json", R"({"user": {"title": "From The Environment"}, "flightRunning": false})");
  // No simulator is installed in this test, so the calls reach the default one. The variable has
  // to be set before the first of them.
  testing_support::ScopedEnv env("VNTR_SIM_SCENARIO", (dir / "s.json").string());
  sa::Handle h = sa::nullHandle;
  ASSERT_TRUE(sa::succeeded(sa::open(h, "VNTR_P3D")));
  registerAll(h);
  sa::requestDataOnSimObject(h, sa::REQ_USER_TITLE, sa::DEF_USER_TITLE, sa::OBJECT_ID_USER, sa::Period::once);
  std::vector<Msg> msgs;
  ASSERT_TRUE(sa::succeeded(sa::callDispatch(h, collect, &msgs)));
  const auto data = only(msgs, sa::RecvId::simObjectData);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(sa::DataReader(data[0].block).stringV(), "From The Environment");
  const auto events = only(msgs, sa::RecvId::event);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].data, 0u);
  sa::close(h);
}

TEST(SimapiFakesim, DefaultSimulatorWritesItsTraceAtExit) {
  // The child runs in a fresh process of its own; it finds the trace path in the environment
  // that this process set up.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Both are optional because only the parent process creates them. The child takes over the
  // parent's directory and variable.
  std::optional<testing_support::TempDir> dir;
  std::optional<testing_support::ScopedEnv> env;
  std::filesystem::path trace;
  // In the threadsafe style the child starts the test program anew and runs this test from its
  // beginning. If it made a directory of its own here, its trace would go there and the parent
  // would find nothing to read.
  if (const char* inherited = std::getenv("VNTR_SIM_TRACE")) {
    trace = inherited;
  } else {
    dir.emplace();
    trace = *dir / "trace.jsonl";
    env.emplace("VNTR_SIM_TRACE", trace.string());
  }
  // Removes the variable for the length of the test, so that a scenario set by the surroundings
  // cannot add lines to the trace.
  testing_support::ScopedEnv noScenario("VNTR_SIM_SCENARIO", std::nullopt);
  // The block runs in the child alone. It ends with std::exit, which runs static destructors and
  // exit handlers, so the trace can be written; leaving by _exit or abort would skip them.
  EXPECT_EXIT(
      {
        sa::Handle h = sa::nullHandle;
        sa::open(h, "VNTR_P3D");
        registerAll(h);
        if (auto* sim = dynamic_cast<fs::FakeSimulator*>(&sa::defaultSimulator())) sim->installTitle("Exit Livery");
        sa::aiCreateNonATCAircraft(h, "Exit Livery", "EXIT1", at(52.31, 4.77), sa::REQ_AI_CREATE);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  const std::string text = testing_support::readFile(trace);
  ASSERT_FALSE(text.empty());
  // The connection comes first, then the object it created.
  std::istringstream traced(text);
  std::string line;
  std::vector<nlohmann::json> entries;
  while (std::getline(traced, line)) entries.push_back(nlohmann::json::parse(line));
  // The subscriptions and definitions made by registerAll leave no lines in the trace.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].at("kind"), "connected");
  EXPECT_EQ(entries[0].at("client"), "VNTR_P3D");
  EXPECT_EQ(entries[1].at("kind"), "created");
  EXPECT_EQ(entries[1].at("atcId"), "EXIT1");
  // No temporary file is left beside it.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(trace.parent_path())) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(SimapiFakesim, ScenarioEventsChangeTheSimulatorAtTheirTimes) {
  os::ManualClock clock;
  os::ScopedClock scopedClock(clock);
  // Written out of order: they happen by time.
  const fs::Scenario scenario = fs::parseScenario(R"({"frameRate": 10, "events": [
      {"at": 2, "kind": "resume"}, {"at": 1, "kind": "pause"}, {"at": 3, "kind": "stop"},
      {"at": 4, "kind": "start"}, {"at": 5, "kind": "quit"}]})");
  ASSERT_EQ(scenario.events.size(), 5u);
  auto sim = fs::makeSimulator(scenario);
  sa::ScopedSimulator scoped(*sim);
  sa::Handle h = sa::nullHandle;
  ASSERT_TRUE(sa::succeeded(sa::open(h, "VNTR_P3D")));
  registerAll(h);
  std::vector<Msg> msgs;
  ASSERT_TRUE(sa::succeeded(sa::callDispatch(h, collect, &msgs)));

  // Each half second: the frames, the "Sim" events and whether the quit message came. A change
  // comes after the frames due up to its time.
  struct Window {
    double end;
    // At 10 frames per second a running half second has 5 frames.
    std::size_t frames;
    std::vector<std::uint32_t> simEvents;
    bool quit;
  };
  const Window windows[] = {
      {0.5, 5, {}, false},  {1.0, 5, {}, false}, {1.5, 0, {}, false},  {2.0, 0, {}, false}, {2.5, 5, {}, false},
      {3.0, 5, {0}, false}, {3.5, 0, {}, false}, {4.0, 0, {1}, false}, {4.5, 5, {}, false}, {5.0, 5, {}, true},
  };
  // The pause at 1 s leaves the window ending at 1.0 its full 5 frames and empties the next two.
  // The stop at 3 s sends "Sim" with 0 after that window's 5 frames, and the start at 4 s sends 1
  // with no frames before it.
  for (const Window& w : windows) {
    SCOPED_TRACE(w.end);
    clock.advance(500ms);
    msgs.clear();
    ASSERT_TRUE(sa::succeeded(sa::callDispatch(h, collect, &msgs)));
    EXPECT_EQ(only(msgs, sa::RecvId::eventFrame).size(), w.frames);
    std::vector<std::uint32_t> simEvents;
    for (const Msg& m : only(msgs, sa::RecvId::event))
      if (m.eventId == sa::EVENT_SIM) simEvents.push_back(m.data);
    EXPECT_EQ(simEvents, w.simEvents);
    EXPECT_EQ(only(msgs, sa::RecvId::quit).size(), w.quit ? 1u : 0u);
    if (!w.simEvents.empty()) {
      // The change follows the frames that were due before it.
      EXPECT_EQ(msgs.back().id, sa::RecvId::event);
    }
  }
  // After the quit every call and a new connection fail.
  EXPECT_TRUE(sa::failed(sa::callDispatch(h, collect, &msgs)));
  sa::Handle again = sa::nullHandle;
  EXPECT_TRUE(sa::failed(sa::open(again, "VNTR_P3D")));

  std::vector<std::pair<double, std::string>> traced;
  std::istringstream lines(sim->traceJsonLines());
  for (std::string line; std::getline(lines, line);) {
    const auto j = nlohmann::json::parse(line);
    // The trace gives t in the scenario's own seconds, so it can be compared with the "at" values
    // directly. They come out sorted, although the text listed the resume first.
    if (j.at("kind") == "scheduled") traced.emplace_back(j.at("t").get<double>(), j.at("change").get<std::string>());
  }
  EXPECT_EQ(traced, (std::vector<std::pair<double, std::string>>{
                        {1, "pause"}, {2, "resume"}, {3, "stop"}, {4, "start"}, {5, "quit"}}));
}

TEST(SimapiFakesim, ScenarioLostConnectionBreaksEveryCallAtItsTime) {
  os::ManualClock clock;
  os::ScopedClock scopedClock(clock);
  auto sim = fs::makeSimulator(fs::parseScenario(R"({"events": [{"at": 2.5, "kind": "lost"}]})"));
  sa::ScopedSimulator scoped(*sim);
  sa::Handle h = sa::nullHandle;
  ASSERT_TRUE(sa::succeeded(sa::open(h, "VNTR_P3D")));
  registerAll(h);
  clock.advance(2s);
  std::vector<Msg> msgs;
  ASSERT_TRUE(sa::succeeded(sa::callDispatch(h, collect, &msgs)));
  EXPECT_FALSE(only(msgs, sa::RecvId::eventFrame).empty());
  // A request made before the loss: its answer is lost with the connection.
  ASSERT_TRUE(sa::succeeded(
      sa::requestDataOnSimObject(h, sa::REQ_USER_STATE, sa::DEF_USER_STATE, sa::OBJECT_ID_USER, sa::Period::once)));
  // Brings the clock to 2.5 s exactly. A change is due when its time is reached, not only once it
  // has passed.
  clock.advance(500ms);
  // The first call after the time fails, whichever it is.
  EXPECT_TRUE(sa::failed(sa::transmitClientEvent(h, 1, sa::EV_NAV_LIGHTS_SET, 1, sa::GROUP_AI, 0)));
  msgs.clear();
  // Nothing is handed over before the failure, so neither the waiting answer nor the frames due in
  // the last half second arrive.
  EXPECT_TRUE(sa::failed(sa::callDispatch(h, collect, &msgs)));
  EXPECT_TRUE(msgs.empty());
  sa::Handle again = sa::nullHandle;
  EXPECT_TRUE(sa::failed(sa::open(again, "VNTR_P3D")));
  EXPECT_NE(sim->traceJsonLines().find(R"({"change":"lost","kind":"scheduled","t":2.5})"), std::string::npos);
}

TEST(SimapiFakesim, ScenarioValuesOutOfTheirRangeAreRefusedByName) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Some values are picked for what a careless conversion would do: 4294967297 is 2^32 + 1 and
  // would become 1 if cut to 32 bits, and 18446744073709551615 would become -1 as a signed 64-bit
  // number.
  const Case cases[] = {
      // A start time near the integer limit would overflow the simulator's clock.
      {R"({"startTime": 9223372036854775807})", "startTime must be a whole number from 0 to 253402300799"},
      {R"({"startTime": 18446744073709551615})", "startTime must be a whole number from 0 to 253402300799"},
      {R"({"startTime": -1})", "startTime must be a whole number from 0 to 253402300799"},
      {R"({"startTime": 1709208000.5})", "startTime must be a whole number from 0 to 253402300799"},
      {R"({"startTime": "1969-12-31T23:59:59Z"})", "startTime \"1969-12-31T23:59:59Z\" is before 1970"},
      {R"({"startTime": true})", "startTime must be seconds since 1970 or YYYY-MM-DDTHH:MM:SSZ"},
      {R"({"maxAiObjects": 4294967297})", "maxAiObjects must be a whole number from 0 to 1000000"},
      {R"({"flightRunning": 1})", "flightRunning must be true or false"},
      {R"({"user": {"lat": 90.5}})", "user.lat must be a number from -90 to 90"},
      {R"({"user": {"lights": 9223372036854775808}})", "user.lights must be a whole number from 0 to 4294967295"},
      {R"({"user": {"altitude": 1e300}})", "user.altitude must be a number from -1000000 to 1000000"},
      {R"({"user": []})", "user must be an object"},
      {R"({"traffic": [{}, {"groundSpeed": -1}]})", "traffic[1].groundSpeed must be a number from 0 to 10000"},
      {R"({"events": {"at": 1}})", "events must be a list"},
      {R"({"events": [{"at": 1}]})", "events[0] needs \"at\" and \"kind\""},
      {R"({"events": [{"at": 1, "kind": "quit"}, {"at": 1, "kind": "explode"}]})",
       "events[1].kind \"explode\" is none of quit, lost, stop, start, pause, resume"},
      {R"({"events": [{"at": -1, "kind": "quit"}]})", "events[0].at must be a number from 0 to 1000000000"},
      {R"({"events": [{"at": 1e12, "kind": "pause"}]})", "events[0].at must be a number from 0 to 1000000000"},
      {R"({"events": [{"at": "soon", "kind": "pause"}]})", "events[0].at must be a number from 0 to 1000000000"},
      {R"({"groundElevation": "low"})", "groundElevation must be a number from -100000 to 100000"},
      {R"({"groundElevation": 2e5})", "groundElevation must be a number from -100000 to 100000"},
      {R"({"answerCreations": 0})", "answerCreations must be true or false"},
      {R"({"answerRangeRequests": "no"})", "answerRangeRequests must be true or false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      fs::parseScenario(c.json);
      // Reached only if the parser took the value. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      // The whole text is compared, including the path to the value. List positions count from 0,
      // so traffic[1] is the second entry.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // The edges themselves are values.
  const fs::Scenario edges = fs::parseScenario(R"({"startTime": 253402300799, "maxAiObjects": 0,
      "user": {"lat": -90, "lon": 180, "lights": 4294967295}, "events": [{"at": 0, "kind": "stop"}]})");
  EXPECT_EQ(edges.startTime, 253402300799);
  EXPECT_EQ(edges.user.lights, 4294967295);
  // The date form reaches the same upper bound as the number.
  EXPECT_EQ(fs::parseScenario(R"({"startTime": "9999-12-31T23:59:59Z"})").startTime, 253402300799);
  // The same bound for changes scheduled directly.
  fs::FakeSimulator sim;
  // Changes added in code are checked too, but throw std::invalid_argument, which is not a
  // std::runtime_error. 2e9 lies above the limit of 1e9.
  EXPECT_THROW(sim.schedule({-0.5, fs::ScheduledChange::Kind::quit}), std::invalid_argument);
  EXPECT_THROW(sim.schedule({2e9, fs::ScheduledChange::Kind::quit}), std::invalid_argument);
}

// A short block fails at the field that runs past its end, naming where and how much.
TEST(SimapiDataReader, AShortBlockNamesTheOffsetAndTheBytesWanted) {
  sa::DataWriter w;
  w.float64(52.3);
  w.int64(7);
  w.stringV("KLM");
  // The text takes 4 bytes because a terminating zero follows its three characters. Reading all
  // three fields therefore ends at offset 20.
  const std::vector<std::byte> block = w.take();  // 8 + 8 + 4 bytes
  struct Case {
    const char* name;
    std::function<void(sa::DataReader&)> read;
    std::string error;
  };
  // The offset in each message is where the failing field starts. In the second case 8 bytes from
  // 16 would end at 24, and in the third 32 bytes from 8 would end at 40, both past 20.
  const Case cases[] = {
      {"a number past the end", [](sa::DataReader& r) { r.float64(), r.int64(), r.stringV(), r.int64(); },
       "simulator answer shorter than its definition: 8 bytes wanted at offset 20 of 20"},
      {"a number over the end", [](sa::DataReader& r) { r.float64(), r.int64(), r.float64(); },
       "simulator answer shorter than its definition: 8 bytes wanted at offset 16 of 20"},
      {"a fixed string over the end", [](sa::DataReader& r) { r.float64(), r.string32(); },
       "simulator answer shorter than its definition: 32 bytes wanted at offset 8 of 20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new reader for each case, since the offset moves on with every read and has to start from
    // 0.
    sa::DataReader r(block);
    try {
      c.read(r);
      ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
  sa::DataWriter unterminated;
  unterminated.float64(1.0);
  unterminated.stringV("");
  std::vector<std::byte> open = unterminated.take();
  // The block now has 8 bytes of number, the terminator of the empty string at offset 8 and this
  // letter at offset 9, with no zero after it.
  open.push_back(std::byte{'A'});
  sa::DataReader r(open);
  r.float64();
  // Reading the empty string still uses up its terminator and moves to offset 9, where the next
  // read finds the letter and then the end of the block.
  EXPECT_EQ(r.stringV(), "");
  try {
    r.stringV();
    ADD_FAILURE() << "no error";
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(std::string(e.what()), "simulator answer: unterminated string at offset 9 of 10");
  }
}
