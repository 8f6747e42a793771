/*
 * Drives hvl::lf_flushSimQueues against a simulated simulator and checks which calls reach it, in
 * what order and with what data. A test queues work as the engine would, then steps a manual clock
 * by one frame; the dispatch callback runs the flush, and the simulator's call log shows what was
 * sent. The queues, position buffers, user id and error state are globals in hvl, so Link puts
 * them into a known state before a test uses them. Where the connection is lost, the flush is
 * called directly because no frame would arrive to run it. The last test runs the engine's side
 * and the flush on two threads at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <latch>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fakesim/fake_simulator.h"
#include "platform/os/clock.h"
#include "platform/simapi/ids.h"
#include "platform/simapi/simapi.h"
#include "shell/exit_request.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"
#include "shell/step_timing.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/requests.h"
#include "simlink/user_aircraft.h"

namespace os = hvl::os;

namespace sa = hvl::simapi;
namespace fs = hvl::fakesim;
using namespace std::chrono_literals;

namespace {

// 25 frames per second: one frame in every 40 ms step of the clock.
constexpr auto framePeriod = 40ms;

fs::FakeSimSettings frameSettings() {
  fs::FakeSimSettings s;
  s.frameRate = 25.0;
  return s;
}

// The dispatch as far as the flush is concerned: every "Frame" runs it.
void onFrame(const sa::Recv* message, std::uint32_t, void* context) {
  if (message->id != sa::RecvId::eventFrame) return;
  hvl::lf_flushSimQueues();
  // The context must point at an int. The count lets Link::frame insist on exactly one flush per
  // step.
  ++*static_cast<int*>(context);
}

// The engine's side of the position buffers: fill the back buffer without the lock, then hand
// it to the link.
void engineTick(const std::vector<hvl::AiPositionUpdate>& set) {
  auto& buffers = hvl::positionBuffers;
  // Appends without clearing, and so relies on the swap to hand the engine an empty back buffer.
  // Otherwise positions of an older tick would go out again after newer ones.
  buffers.back->insert(buffers.back->end(), set.begin(), set.end());
  hvl::gf_swapPositionBuffers();
}

// The fixed values differ from one another, so two fields exchanged on the way to the simulator
// show up in the pose. In order they are latitude, longitude, pitch, bank, heading, altitude,
// vertical speed and true airspeed.
hvl::AiPositionUpdate positionOf(std::uint32_t objectId, double lat) {
  return {lat, 4.76, 0.01, -0.02, 1.5, 120.0, -2.5, 140.0, objectId};
}

std::vector<std::string> names(const std::vector<fs::CallRecord>& calls) {
  std::vector<std::string> r;
  for (const auto& c : calls) r.push_back(c.name);
  return r;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The link connected to a simulated simulator with its registrations made, its queues empty
// and the simulator's user id as userObjectId.
class Link {
 public:
  explicit Link(fs::FakeSimulator& sim) : sim_(sim), scope_(sim) {
    sim.installTitle("Livery A", "B738");
    sim.installTitle("Livery B", "A320");
    sa::Handle h = sa::nullHandle;
    // A constructor cannot use the fatal ASSERT macros, which return from the function, so a
    // failed open is recorded and construction goes on.
    EXPECT_TRUE(sa::succeeded(sa::open(h, "VNTR_P3D")));
    // Stored before the definitions are made: lf_defineSimConnectData takes no argument and has to
    // find the handle in the global.
    hvl::simConnectHandle = h;
    hvl::lf_defineSimConnectData();
    hvl::gf_resetSimQueues();
    hvl::simConnectError = false;
    // The third request error gives the link up, so a count left by an earlier test would make
    // that happen too soon.
    hvl::simRequestErrors = 0;
    hvl::simFrameRate = 25.0F;
    hvl::userObjectId = sim.settings().userObjectId;
    // Uses up messages already waiting from the opening, so that they do not mix with a test's
    // first counted frame.
    drain();
  }
  // The queues and the handle outlive this object as globals. Clearing them here keeps the next
  // test from sending old entries or using the handle of a simulator that is gone.
  ~Link() {
    hvl::gf_resetSimQueues();
    hvl::simConnectHandle = sa::nullHandle;
    hvl::userObjectId = hvl::initialUserObjectId;
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // AI objects made directly through the interface, as earlier sessions' creations.
  std::vector<sa::ObjectId> spawn(int n) {
    // Goes past createQueue, so spawning leaves no entry in pendingCreates and no creation for a
    // later flush to send.
    for (int i = 0; i < n; ++i) {
      sa::InitPosition p;
      p.latitude = 52.3;
      p.longitude = 4.76;
      sa::aiCreateNonATCAircraft(handle(), "Livery A", "SPAWN" + std::to_string(i), p, sa::REQ_AI_CREATE);
    }
    drain();
    std::vector<sa::ObjectId> ids;
    // Takes what the simulator lists, not just the objects made by this call, so a second spawn on
    // the same simulator would return the first batch too.
    for (const auto& o : sim_.aiObjects()) ids.push_back(o.id);
    return ids;
  }

  // One step of the clock with exactly one frame in it.
  void frame(os::ManualClock& clock) {
    // The step has to come before the dispatch, since it is the passing of 40 ms at 25 frames per
    // second that produces the frame. A failed ASSERT below leaves this function only; the calling
    // test carries on.
    sim_.step(clock, framePeriod);
    int frames = 0;
    ASSERT_TRUE(sa::succeeded(sa::callDispatch(handle(), onFrame, &frames)));
    ASSERT_EQ(frames, 1);
  }

  // A mark is an index into the call log. Taken after the setup, it keeps the calls made by the
  // constructor and by spawn out of the comparison.
  std::size_t mark() const { return sim_.callLog().size(); }
  std::vector<fs::CallRecord> callsSince(std::size_t mark) const {
    auto all = sim_.callLog();
    return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
  }
  static sa::Handle handle() { return hvl::simConnectHandle.load(); }

 private:
  void drain() {
    int frames = 0;
    sa::callDispatch(handle(), onFrame, &frames);
  }
  fs::FakeSimulator& sim_;
  sa::ScopedSimulator scope_;
};

class FrameFlush : public ::testing::Test {
 protected:
  os::ManualClock clock;
  os::ScopedClock clockScope{clock};
  testing_support::LogFixture log;
  fs::FakeSimulator sim{frameSettings()};
  // The order of these members matters: the manual clock is in force before the simulator is
  // built, and the link comes last because it needs the simulator. Destruction runs the other way,
  // so the link lets go first.
  Link link{sim};
};

hvl::AiCreateRequest creation(std::string callsign, std::string_view title, std::int32_t aircraftId) {
  hvl::AiCreateRequest r;
  r.position.latitude = 52.31;
  r.position.longitude = 4.77;
  r.position.heading = 270.0;
  r.position.onGround = 1;
  r.callsign = std::move(callsign);
  r.title = title;
  r.aircraftId = aircraftId;
  return r;
}

}  // namespace

TEST_F(FrameFlush, EveryFrameFlushIsTimed) {
  const auto ids = link.spawn(1);
  // Constructing the link and spawning also dispatch messages, and a frame among them would have
  // been timed. The reset makes the count cover the two frames below.
  hvl::frameFlushTiming.reset();
  link.frame(clock);
  engineTick({positionOf(ids[0], 52.4)});
  link.frame(clock);
  const hvl::StepTimer::Figures f = hvl::frameFlushTiming.take();
  // The first frame had nothing queued and the second had one position; both flushes count.
  EXPECT_EQ(f.count, 2u);
  EXPECT_EQ(f.overBudget, 0u);
}

TEST_F(FrameFlush, BusyLockSendsNothingAndKeepsEveryQueueForTheNextFrame) {
  const auto ids = link.spawn(2);
  engineTick({positionOf(ids[0], 52.4), positionOf(ids[1], 52.5)});
  hvl::gf_queueNavLights(ids[0], 1);
  hvl::gf_queueCreateAi(creation("KLM1234", "Livery B", 0x484506));
  hvl::gf_queueRemoveAi(ids[1]);
  hvl::gf_queueEngineLevers(ids[0], 100.0, 100.0, 100.0);
  const auto before = link.mark();

  std::latch held(1);
  std::latch release(1);
  // Another thread has to hold the lock, because trying a non-recursive mutex that the same thread
  // already owns is undefined. The first latch tells this thread that the lock is taken, the
  // second keeps it taken throughout the frame.
  std::thread engine([&] {
    std::lock_guard lock(hvl::simMutex);
    held.count_down();
    release.wait();
  });
  held.wait();
  link.frame(clock);
  // Deliberately not an ASSERT: leaving the test here would destroy a thread that is still
  // joinable, which ends the program.
  EXPECT_TRUE(link.callsSince(before).empty());
  release.count_down();
  engine.join();

  EXPECT_EQ(hvl::positionBuffers.front->size(), 2u);
  EXPECT_EQ(hvl::eventQueue.size(), 1u);
  EXPECT_EQ(hvl::createQueue.size(), 1u);
  EXPECT_EQ(hvl::removeQueue.size(), 1u);
  EXPECT_EQ(hvl::engineLeversQueue.size(), 1u);

  link.frame(clock);
  // In order these are two positions, the navigation light, the lever block, the creation and the
  // removal. Positions and levers go through the same call, so setDataOnSimObject appears three
  // times.
  EXPECT_EQ(names(link.callsSince(before)),
            (std::vector<std::string>{"setDataOnSimObject", "setDataOnSimObject", "transmitClientEvent",
                                      "setDataOnSimObject", "aiCreateNonATCAircraft", "aiRemoveObject"}));
  EXPECT_TRUE(hvl::positionBuffers.front->empty());
  EXPECT_TRUE(hvl::eventQueue.empty());
  EXPECT_TRUE(hvl::engineLeversQueue.empty());
  EXPECT_TRUE(hvl::createQueue.empty());
  EXPECT_TRUE(hvl::removeQueue.empty());
}

TEST_F(FrameFlush, PositionsGoOnlyToObjectsAboveTheUserAndCarryTheWholeBlock) {
  const auto ids = link.spawn(2);  // 100 and 101 above the simulator's user id 1
  struct Case {
    std::uint32_t userId;
    std::vector<std::uint32_t> queued;
    std::vector<std::uint32_t> sent;
  };
  // An id must be strictly greater than the user's to be sent. With 2 as the user, ids 1 and 2 are
  // dropped and 101 goes. With 100 as the user, 100 itself is dropped and 101 goes. With 101 as
  // the user, nothing is left to send.
  const Case cases[] = {
      {1, {0, 1, ids[0], ids[1]}, {ids[0], ids[1]}},
      {2, {1, 2, ids[1]}, {ids[1]}},
      {ids[0], {0, 1, ids[0], ids[1]}, {ids[1]}},
      {ids[1], {ids[0], ids[1]}, {}},
  };
  // Rises with each case, because the same object is sent to in several of them and an older pose
  // must not pass for the new one.
  double lat = 50.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userId);
    hvl::userObjectId = c.userId;
    std::vector<hvl::AiPositionUpdate> set;
    for (auto id : c.queued) set.push_back(positionOf(id, lat));
    engineTick(set);
    const auto before = link.mark();
    link.frame(clock);

    std::vector<std::uint32_t> sent;
    for (const auto& call : link.callsSince(before)) {
      ASSERT_EQ(call.name, "setDataOnSimObject");
      EXPECT_EQ(call.detail.substr(0, 4), "402 ");
      // For object 101 the detail reads "402 101 0 0 64". After the first four characters the id
      // runs up to the next space, and the tail ends in the block's size: eight doubles of 8 bytes
      // make 64.
      const auto rest = call.detail.substr(4);
      const auto space = rest.find(' ');
      sent.push_back(static_cast<std::uint32_t>(std::stoul(rest.substr(0, space))));
      EXPECT_EQ(rest.substr(space), " 0 0 64");
    }
    EXPECT_EQ(sent, c.sent);
    for (auto id : c.sent) {
      const auto history = sim.positionHistory(id);
      ASSERT_FALSE(history.empty());
      const fs::Pose& pose = history.back().pose;
      // Exact comparison of doubles is right here, since the values are handed through and not
      // calculated.
      EXPECT_EQ(pose.lat, lat);
      EXPECT_EQ(pose.lon, 4.76);
      EXPECT_EQ(pose.pitch, 0.01);
      EXPECT_EQ(pose.bank, -0.02);
      EXPECT_EQ(pose.heading, 1.5);
      EXPECT_EQ(pose.altitude, 120.0);
      EXPECT_EQ(pose.verticalSpeed, -2.5);
      EXPECT_EQ(pose.trueAirspeed, 140.0);
    }
    // Positions that were held back are dropped along with the sent ones, not kept for a later
    // frame in which the user id might differ.
    EXPECT_TRUE(hvl::positionBuffers.front->empty());
    lat += 0.1;
  }
  EXPECT_TRUE(sim.positionHistory(sim.settings().userObjectId).empty());
}

TEST_F(FrameFlush, OnlyTheNewestTickBetweenTwoFramesIsSent) {
  const auto ids = link.spawn(2);
  engineTick({positionOf(ids[0], 52.1), positionOf(ids[1], 52.1)});
  // Displaces the 52.1 positions, which no frame has taken yet. The history of length one below
  // shows that they were discarded, not sent ahead of 52.2.
  engineTick({positionOf(ids[0], 52.2), positionOf(ids[1], 52.2)});
  link.frame(clock);
  // A frame with no new tick sends nothing again.
  link.frame(clock);
  for (auto id : ids) {
    const auto history = sim.positionHistory(id);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].pose.lat, 52.2);
  }
}

TEST_F(FrameFlush, FlapsAreSetBetweenTwoReleasesAndAFailedOneFollowsOneReleaseOnly) {
  struct Case {
    const char* name;
    bool connectionLost;
    // The calls in log order, with the event number where there is one. 218 is the flaps event,
    // queued between 208 and 220. When it cannot be sent, the release that would follow it is left
    // out, but 220 is still tried.
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"taken",
       false,
       {"transmitClientEvent 208", "aiReleaseControl", "transmitClientEvent 218", "aiReleaseControl",
        "transmitClientEvent 220"}},
      {"failed",
       true,
       {"transmitClientEvent 208", "aiReleaseControl", "transmitClientEvent 218", "transmitClientEvent 220"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::FakeSimulator own(frameSettings());
    // Takes the hvl globals over from the fixture's link, and its destructor leaves the handle
    // null. The fixture's link is therefore unusable after the first pass of this loop.
    Link ownLink(own);
    const auto object = ownLink.spawn(1).at(0);
    hvl::gf_queueNavLights(object, 1);
    // Pushed straight into the queue without taking the lock, which is possible because no second
    // thread is running in this test.
    hvl::eventQueue.push_back({object, sa::EV_FLAPS_SET, 5});
    hvl::eventQueue.push_back({object, sa::EV_GEAR_SET, 1});
    const auto before = ownLink.mark();
    if (c.connectionLost) own.loseConnection();
    // A lost connection delivers no more frames; the flush runs as for one already received.
    hvl::lf_flushSimQueues();

    std::vector<std::string> calls;
    for (const auto& call : ownLink.callsSince(before)) {
      if (call.name == "aiReleaseControl") {
        EXPECT_EQ(call.detail, std::to_string(object) + " 103");
        calls.push_back(call.name);
      } else {
        EXPECT_EQ(call.detail.substr(call.detail.size() - 6), " 301 0");
        // The detail starts with the object id, a space and a three-digit event number. For object
        // 100 the number therefore starts at offset 4, and "208" is cut out.
        calls.push_back(call.name + " " + call.detail.substr(std::to_string(object).size() + 1, 3));
      }
      EXPECT_EQ(sa::failed(call.result), c.connectionLost);
    }
    EXPECT_EQ(calls, c.calls);
    EXPECT_TRUE(hvl::eventQueue.empty());
    const auto notice = hvl::gf_statusLineSnapshot().noticeText;
    if (c.connectionLost) {
      // The status line shows the latest notice, so the failure of 220 has displaced the one of
      // 218, which can still be read in the log.
      EXPECT_EQ(notice, "SimConnect TransmitClientEvent: 220 fails");
      EXPECT_TRUE(contains(log.lines(), "SimConnect TransmitClientEvent: 218 fails"));
    } else {
      ASSERT_EQ(own.eventsReceived().size(), 3u);
      EXPECT_EQ(own.eventsReceived()[1].name, "FLAPS_SET");
      EXPECT_EQ(own.eventsReceived()[1].data, 5u);
    }
    // Failed events are shown, not counted.
    EXPECT_EQ(hvl::simRequestErrors, 0);
  }
}

TEST_F(FrameFlush, LightsArriveAsTheirSevenEventsWithTheirValues) {
  const auto object = link.spawn(1).at(0);
  // The values alternate so that two neighbouring lights exchanged by mistake would show up in the
  // list below.
  hvl::gf_queueLights(object, {1, 0, 1, 0, 1, 0, 1});
  // Queues a second cabin light event behind the one from gf_queueLights. Both must arrive in this
  // order, 1 and then 0, so the object ends with the later value.
  hvl::gf_queueCabinLights(object, 0);
  link.frame(clock);
  std::vector<std::pair<std::string, std::uint32_t>> got;
  for (const auto& e : sim.eventsReceived()) {
    EXPECT_EQ(e.objectId, object);
    EXPECT_EQ(e.groupId, 301u);
    got.emplace_back(e.name, e.data);
  }
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint32_t>>{{"NAV_LIGHTS_SET", 1},
                                                                     {"BEACON_LIGHTS_SET", 0},
                                                                     {"LANDING_LIGHTS_SET", 1},
                                                                     {"TAXI_LIGHTS_SET", 0},
                                                                     {"STROBES_SET", 1},
                                                                     {"LOGO_LIGHTS_SET", 0},
                                                                     {"CABIN_LIGHTS_SET", 1},
                                                                     {"CABIN_LIGHTS_SET", 0}}));
}

TEST_F(FrameFlush, OneFlushSendsPositionsThenEventsThenCreationsThenRemovals) {
  const auto ids = link.spawn(2);
  // Queued in the opposite order; removal and events of the same object in one frame.
  hvl::gf_queueRemoveAi(ids[0]);
  hvl::gf_queueCreateAi(creation("KLM1234", "Livery B", 0x484506));
  hvl::gf_queueNavLights(ids[0], 1);
  engineTick({positionOf(ids[0], 52.4), positionOf(ids[1], 52.5)});
  const auto before = link.mark();
  link.frame(clock);
  EXPECT_EQ(names(link.callsSince(before)),
            (std::vector<std::string>{"setDataOnSimObject", "setDataOnSimObject", "transmitClientEvent",
                                      "aiCreateNonATCAircraft", "aiRemoveObject"}));
  // The simulator still answers for a removed object and keeps what it received. One event and one
  // position on it prove that both came before the removal.
  const auto removed = sim.object(ids[0]);
  ASSERT_TRUE(removed.has_value());
  EXPECT_TRUE(removed->removedAt.has_value());
  EXPECT_EQ(removed->events.size(), 1u);
  EXPECT_EQ(removed->positions.size(), 1u);
}

namespace {

struct Levers {
  double spoilers;
  double lever1;
  double lever2;
  // The comparison is exact, and NaN equals nothing, so a lever that was not set cannot match an
  // expected value by accident.
  bool operator==(const Levers&) const = default;
};

// The three lever values the simulator holds for the object; NaN where none was set.
Levers leversOn(const fs::FakeSimulator& sim, std::uint32_t objectId) {
  const auto object = sim.object(objectId);
  const auto value = [&](const char* name) {
    if (!object) return std::nan("");
    const auto it = object->values.find(name);
    return it == object->values.end() ? std::nan("") : it->second;
  };
  return {value("spoilers handle position"), value("general eng throttle lever position:1"),
          value("general eng throttle lever position:2")};
}

}  // namespace

TEST_F(FrameFlush, LeversArriveAsOneBlockOnTheirObjectAfterTheEventsAndBeforeARemoval) {
  const auto ids = link.spawn(2);
  // Queued first although it is sent last. The object's levers must still reach it, since the
  // removal queue is handled after the lever queue.
  hvl::gf_queueRemoveAi(ids[1]);
  // Three different values show that each lands in its own variable.
  hvl::gf_queueEngineLevers(ids[1], 12.5, 50.0, -75.0);
  hvl::gf_queueEngineLevers(ids[0], 100.0, -100.0, -100.0);
  hvl::gf_queueNavLights(ids[0], 1);
  engineTick({positionOf(ids[0], 52.4)});
  const auto before = link.mark();
  link.frame(clock);

  const auto calls = link.callsSince(before);
  EXPECT_EQ(names(calls), (std::vector<std::string>{"setDataOnSimObject", "transmitClientEvent", "setDataOnSimObject",
                                                    "setDataOnSimObject", "aiRemoveObject"}));
  ASSERT_EQ(calls.size(), 5u);
  // Lever blocks keep the order in which they were queued, so the one for ids[1] comes first. Its
  // size is three doubles of 8 bytes, 24 in total.
  EXPECT_EQ(calls[2].detail, "401 " + std::to_string(ids[1]) + " 0 0 24");
  EXPECT_EQ(calls[3].detail, "401 " + std::to_string(ids[0]) + " 0 0 24");
  EXPECT_EQ(leversOn(sim, ids[1]), (Levers{12.5, 50.0, -75.0}));
  EXPECT_EQ(leversOn(sim, ids[0]), (Levers{100.0, -100.0, -100.0}));
  EXPECT_TRUE(hvl::engineLeversQueue.empty());

  // Sent once: the next frame has nothing to set.
  const auto second = link.mark();
  link.frame(clock);
  EXPECT_TRUE(link.callsSince(second).empty());
}

// The user id is checked when levers are queued, not in the flush. The queue is therefore
// inspected before the frame runs, and the rule is the same as for positions: strictly greater
// than the user's id.
TEST_F(FrameFlush, LeversForTheUserOrLowerIdsAreNeverQueued) {
  const auto ids = link.spawn(2);
  struct Case {
    std::uint32_t userId;
    std::vector<std::uint32_t> asked;
    std::vector<std::uint32_t> queued;
  };
  const Case cases[] = {
      {1, {0, 1, ids[0], ids[1]}, {ids[0], ids[1]}},
      {ids[0], {0, 1, ids[0], ids[1]}, {ids[1]}},
      {ids[1], {ids[0], ids[1]}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userId);
    hvl::userObjectId = c.userId;
    for (auto id : c.asked) hvl::gf_queueEngineLevers(id, 100.0, 100.0, 100.0);
    std::vector<std::uint32_t> queued;
    for (const auto& e : hvl::engineLeversQueue) queued.push_back(e.objectId);
    EXPECT_EQ(queued, c.queued);
    // Empties the queue so that the next case starts with nothing left over.
    link.frame(clock);
    EXPECT_TRUE(hvl::engineLeversQueue.empty());
  }
  EXPECT_TRUE(std::isnan(leversOn(sim, sim.settings().userObjectId).spoilers));
}

TEST_F(FrameFlush, RemovalsAtOrBelowTheUserAreOnlyLogged) {
  hvl::userObjectId = 2;
  // These ids are accepted into the queue, and the flush then refuses them. Two lie below the
  // user's id and one equals it, so the limit itself is covered.
  for (std::uint32_t id : {0u, 1u, 2u}) hvl::gf_queueRemoveAi(id);
  const auto before = link.mark();
  link.frame(clock);
  EXPECT_TRUE(link.callsSince(before).empty());
  // The manual clock stands at 22:13:20 UTC.
  const auto lines = log.lines();
  for (std::uint32_t id : {0u, 1u, 2u})
    EXPECT_TRUE(contains(lines, "22:13:20!Simconnect call to remove AI ac with objectId " + std::to_string(id))) << id;
  EXPECT_EQ(hvl::simRequestErrors, 0);
  EXPECT_TRUE(hvl::removeQueue.empty());
}

TEST_F(FrameFlush, AFailedRemovalIsLoggedAndCounted) {
  const auto object = link.spawn(1).at(0);
  hvl::gf_queueRemoveAi(object);
  sim.loseConnection();
  // The removal is attempted once: after the failure it leaves the queue and raises the error
  // count by one.
  hvl::lf_flushSimQueues();
  EXPECT_TRUE(contains(log.lines(),
                       "22:13:20!Simconnect call to remove AI ac from sim failed, id " + std::to_string(object) + "?"));
  EXPECT_EQ(hvl::simRequestErrors, 1);
  EXPECT_TRUE(hvl::removeQueue.empty());
}

TEST_F(FrameFlush, WithTheLinkGivenUpEverythingQueuedIsDiscarded) {
  const auto ids = link.spawn(2);
  engineTick({positionOf(ids[0], 52.4)});
  hvl::gf_queueLights(ids[0], {});
  hvl::gf_queueCreateAi(creation("KLM1234", "Livery B", 0x484506));
  hvl::gf_queueRemoveAi(ids[1]);
  hvl::gf_queueEngineLevers(ids[0], 100.0, -100.0, -100.0);
  // Set after the queuing, so the queues are already filled and it is the flush that has to
  // discard their contents.
  hvl::simConnectError = true;
  const auto before = link.mark();
  link.frame(clock);
  EXPECT_TRUE(link.callsSince(before).empty());
  EXPECT_TRUE(hvl::positionBuffers.front->empty());
  EXPECT_TRUE(hvl::eventQueue.empty());
  EXPECT_TRUE(hvl::engineLeversQueue.empty());
  EXPECT_TRUE(hvl::createQueue.empty());
  EXPECT_TRUE(hvl::removeQueue.empty());
  EXPECT_TRUE(hvl::pendingCreates.empty());
  // The two spawned objects are still there and no third has appeared: neither the removal nor the
  // creation got through.
  EXPECT_EQ(sim.aiObjects().size(), 2u);
}

TEST_F(FrameFlush, ACreationIsRememberedWithThePacketIdTheSimulatorGaveIt) {
  // A title that is a piece of a longer text with no terminator of its own: only the piece
  // may reach the simulator, or the installed title is not found.
  const std::string catalogue = "Livery BLivery A";
  // "Livery B" is eight characters long, and the text runs on behind it. Reading from its start up
  // to the terminator would give "Livery BLivery A", which is not installed.
  const std::string_view livB = std::string_view(catalogue).substr(0, 8);
  const std::string_view livA = std::string_view(catalogue).substr(8);
  hvl::gf_queueCreateAi(creation("KLM1234", livB, 0x484506));
  hvl::gf_queueCreateAi(creation("PH-ABC*", livA, 7));
  // The call for this title succeeds like the others, because the simulator refuses it afterwards.
  // That is why three creations are remembered while two objects exist.
  hvl::gf_queueCreateAi(creation("DLH4", "Not Installed", 0x3c6444));
  link.frame(clock);

  ASSERT_EQ(hvl::pendingCreates.size(), 3u);
  const auto created = sim.aiObjects();
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0].state.title, "Livery B");
  EXPECT_EQ(created[0].state.atcId, "KLM1234");
  EXPECT_EQ(created[1].state.title, "Livery A");

  const hvl::PendingCreate& first = hvl::pendingCreates[0];
  EXPECT_EQ(first.aircraftId, 0x484506);
  EXPECT_EQ(first.callsign, "KLM1234");
  EXPECT_NE(first.packetId, 0);
  // The packet id is remembered as a signed number and the simulator reports it unsigned, hence
  // the casts. Matching the two is what ties a later answer to its request.
  EXPECT_EQ(static_cast<std::uint32_t>(first.packetId), created[0].createPacketId);
  EXPECT_EQ(hvl::pendingCreates[1].aircraftId, 7);
  EXPECT_EQ(static_cast<std::uint32_t>(hvl::pendingCreates[1].packetId), created[1].createPacketId);
  // A refusal comes later as an exception naming the same packet.
  ASSERT_EQ(sim.refusals().size(), 1u);
  EXPECT_EQ(hvl::pendingCreates[2].callsign, "DLH4");
  EXPECT_EQ(static_cast<std::uint32_t>(hvl::pendingCreates[2].packetId), sim.refusals()[0].packetId);
  // A refusal is not a failed call, so the flush does not count it. The test's dispatch ignores
  // messages other than frames, which leaves the third entry in place.
  EXPECT_EQ(hvl::simRequestErrors, 0);
}

TEST_F(FrameFlush, FailedCreationsAreLoggedCountedAndTheThirdGivesTheLinkUp) {
  const std::string catalogue = "Livery BLivery A";
  hvl::gf_queueCreateAi(creation("KLM1234", std::string_view(catalogue).substr(0, 8), 0x484506));
  hvl::gf_queueCreateAi(creation("KLM5", "Livery A", 0x484507));
  sim.loseConnection();
  hvl::lf_flushSimQueues();
  // A creation whose call failed has no packet to wait for, so it is not remembered. Two failures
  // stay one short of giving the link up.
  EXPECT_TRUE(hvl::pendingCreates.empty());
  EXPECT_EQ(hvl::simRequestErrors, 2);
  EXPECT_FALSE(hvl::simConnectError);
  // The id is logged in decimal despite the word "hexid" in the text: 0x484506 is 4736262. The
  // title appears as "Livery B" alone, so the log respects the length of the view too.
  const auto lines = log.lines();
  EXPECT_TRUE(
      contains(lines, "! Simcon call to create ac in sim failed, hexid:4736262, liv: \"Livery B\", callsign: KLM1234"));
  EXPECT_TRUE(
      contains(lines, "! Simcon call to create ac in sim failed, hexid:4736263, liv: \"Livery A\", callsign: KLM5"));

  // An exit already pending: the restart the third failure asks for starts no exit thread here.
  hvl::exitRequested = true;
  hvl::gf_queueCreateAi(creation("KLM6", "Livery A", 0x484508));
  hvl::lf_flushSimQueues();
  EXPECT_EQ(hvl::simRequestErrors, 3);
  EXPECT_TRUE(hvl::simConnectError);
  EXPECT_EQ(hvl::gf_statusLineSnapshot().noticeText, "SimConnect request error 3, see Log.txt");
  const auto before = link.mark();
  hvl::gf_queueCreateAi(creation("KLM7", "Livery A", 0x484509));
  // The third failure has set simConnectError, so this flush empties the queue without making a
  // call, and the error count stays at 3.
  hvl::lf_flushSimQueues();
  EXPECT_TRUE(link.callsSince(before).empty());
  EXPECT_TRUE(hvl::createQueue.empty());
  EXPECT_EQ(hvl::simRequestErrors, 3);
}

namespace {

// A simulator that takes every call but cannot say which packet it sent last.
class NoPacketIds : public fs::FakeSimulator {
 public:
  using fs::FakeSimulator::FakeSimulator;
  sa::Result getLastSentPacketId(sa::Handle, std::uint32_t& packetId) override {
    // A number is filled in although the call fails, so the test can tell that the result is
    // checked: the entry must hold 0 and not this value.
    packetId = 4711;
    return sa::Result::fail;
  }
};

}  // namespace

TEST(FrameFlushPacketId, AnUnreadablePacketIdIsRememberedAsZeroWithAWarning) {
  os::ManualClock clock;
  os::ScopedClock clockScope(clock);
  testing_support::LogFixture log;
  NoPacketIds sim(frameSettings());
  Link link(sim);
  hvl::gf_queueCreateAi(creation("KLM1234", "Livery A", 0x484506));
  link.frame(clock);
  ASSERT_EQ(hvl::pendingCreates.size(), 1u);
  // The creation itself went through, so it is still remembered with its aircraft id and callsign.
  // Zero marks that its packet id is not known.
  EXPECT_EQ(hvl::pendingCreates[0].packetId, 0);
  EXPECT_EQ(hvl::pendingCreates[0].aircraftId, 0x484506);
  EXPECT_EQ(hvl::pendingCreates[0].callsign, "KLM1234");
  EXPECT_TRUE(contains(log.lines(), "===> GetLastSentPacketID"));
  EXPECT_EQ(sim.aiObjects().size(), 1u);
}

TEST_F(FrameFlush, EngineAndFramesOnTwoThreadsLoseNoEventAndSendOnlyNewerPositions) {
  const auto ids = link.spawn(3);
  hvl::simFrameRate = 60.0F;  // the engine waits for a busy lock instead of dropping its tick
  constexpr int ticks = 300;
  std::atomic<bool> engineDone{false};
  std::thread engine([&] {
    for (int t = 1; t <= ticks; ++t) {
      std::vector<hvl::AiPositionUpdate> set;
      // The tick number serves as latitude, which lets the checks below read from a pose which
      // tick it came from.
      for (auto id : ids) set.push_back(positionOf(id, t));
      engineTick(set);
      // The objects take turns, and the event's value is the tick number, so a lost or reordered
      // event can be seen from the data alone.
      hvl::gf_queueNavLights(ids[static_cast<std::size_t>(t) % ids.size()], static_cast<std::uint32_t>(t));
      hvl::gf_queueEngineLevers(ids[0], t, t, -t);
    }
    engineDone = true;
  });
  std::thread simClient([&] {
    while (!engineDone) hvl::lf_flushSimQueues();
  });
  engine.join();
  simClient.join();
  // The flushing thread may see engineDone before it has sent the last tick. This call, made after
  // both threads have ended, sends whatever is left.
  hvl::lf_flushSimQueues();

  const auto events = sim.eventsReceived();
  ASSERT_EQ(events.size(), static_cast<std::size_t>(ticks));
  for (int t = 1; t <= ticks; ++t)
    EXPECT_EQ(events[static_cast<std::size_t>(t - 1)].data, static_cast<std::uint32_t>(t));
  for (auto id : ids) {
    const auto history = sim.positionHistory(id);
    ASSERT_FALSE(history.empty());
    // Ticks may be skipped when the engine is faster than the flush, but a repeated or older one
    // would break the strict rise.
    for (std::size_t i = 1; i < history.size(); ++i) EXPECT_LT(history[i - 1].pose.lat, history[i].pose.lat);
    EXPECT_EQ(history.back().pose.lat, static_cast<double>(ticks));
  }
  // Every lever block queued on the engine's thread was set, the last one last.
  std::size_t leverCalls = 0;
  // Positions use the same call with "402 " in front, so the leading number picks out the lever
  // blocks. Unlike positions they are not replaced by newer ones: 300 ticks must give 300 calls.
  for (const auto& call : sim.callLog())
    leverCalls += call.name == "setDataOnSimObject" && call.detail.rfind("401 ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(leverCalls, static_cast<std::size_t>(ticks));
  EXPECT_EQ(leversOn(sim, ids[0]), (Levers{ticks, ticks, -ticks}));
}
