/*
 * Checks how messages from the simulator change the link's state and which notices, log lines and
 * exits come out. A creation goes into pendingCreates with its packet id, the object it yields
 * goes into addedObjectIds, and an in-range answer joins the two by callsign and posts a notice.
 * Some tests let the fake simulator send the messages, others build one message and hand it
 * straight to the dispatch function. The link's state is global, so tables call resetLink before a
 * row that must not see the one before.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link_fixture.h"
#include "platform/simapi/ids.h"
#include "shell/errors.h"
#include "shell/parameters.h"
#include "simlink/flight_plans.h"
#include "simlink/requests.h"
#include "simlink/sim_client.h"
#include "simlink/sim_notice_queue.h"
#include "simlink/unclaimed_objects.h"

namespace sa = hvl::simapi;
namespace fs = hvl::fakesim;
using namespace std::chrono_literals;
using hvl::SimNotice;
using hvl::SimNoticeKind;
using link_testing::contains;
using link_testing::count;
using link_testing::takeNotices;

namespace {

constexpr const char* livery = link_testing::installedLivery;

// Writes the fields in the order height, ground altitude, on-ground flag, ATC id. The data is a
// plain run of values, so this order has to match what the handler reads.
sa::RecvSimObjectDataByType inRange(std::uint32_t objectId, double heightAboveGround, double groundAltitude,
                                    std::int64_t onGround, const std::string& atc) {
  sa::RecvSimObjectDataByType m;
  m.requestId = sa::REQ_AIRCRAFT_IN_RANGE;
  m.defineId = sa::DEF_IN_RANGE;
  m.objectId = objectId;
  sa::DataWriter w;
  w.float64(heightAboveGround);
  w.float64(groundAltitude);
  w.int64(onGround);
  w.string32(atc);
  m.data = w.take();
  return m;
}

// The event carries the object id in its data field. The type defaults to aircraft, and the tests
// pass another one to show that such objects are ignored.
sa::RecvEventObjectAddRemove objectEvent(std::uint32_t eventId, std::uint32_t objectId,
                                         sa::SimObjectType type = sa::SimObjectType::aircraft) {
  sa::RecvEventObjectAddRemove m;
  m.eventId = eventId;
  m.data = objectId;
  m.objectType = type;
  return m;
}

// The send id names the request that failed and is compared with the packet ids in pendingCreates;
// the index shows up in the version mismatch text.
sa::RecvException simException(std::uint32_t code, std::uint32_t sendId = 0, std::uint32_t index = 0) {
  sa::RecvException m;
  m.exception = code;
  m.sendId = sendId;
  m.index = index;
  return m;
}

// Takes all waiting notices out of the queue and keeps those for one object, so notices about
// other objects are lost to later calls.
std::vector<SimNotice> noticesFor(std::uint32_t objectId) {
  std::vector<SimNotice> r;
  for (const auto& n : takeNotices())
    if (n.objectId == objectId) r.push_back(n);
  return r;
}

// Calls the handler directly, without the fake simulator, so its effects are complete on return
// and an exception it throws reaches the test.
void deliver(const sa::Recv& m) { hvl::lf_onSimConnectDispatch(&m, 0, nullptr); }

class Dispatch : public link_testing::LinkFixture {
 protected:
  // Without the installed title the simulator would refuse the creations, as the refusal test
  // shows with another livery.
  Dispatch() {
    sim.installTitle(livery, "A320");
    hvl::SIM_INSTALL_PATH.setLive("C:\\Lockheed Martin\\Prepar3D v5");
  }
};

}  // namespace

TEST_F(Dispatch, ACreationBecomesAnIdentifiedReleasedAndFrozenObjectWithItsNotice) {
  struct Case {
    const char* callsign;
    std::int32_t aircraftId;
    SimNoticeKind kind;
  };
  // The two aircraft ids differ in kind: the large one yields a live notice and the small one, 17,
  // a static one.
  for (const Case& c :
       {Case{"KLM1234", 0x484506, SimNoticeKind::LiveCreated}, Case{"PARK17", 17, SimNoticeKind::StaticCreated}}) {
    SCOPED_TRACE(c.callsign);
    link_testing::resetLink();
    connectAndRegister();
    const auto id = createOne(c.callsign, c.aircraftId);
    ASSERT_TRUE(id);
    ASSERT_EQ(hvl::pendingCreates.size(), 1u);
    EXPECT_EQ(hvl::pendingCreates[0].callsign, c.callsign);
    // The packet id is what a later refusal is matched by, so it must be the one under which the
    // simulator received the request.
    EXPECT_EQ(hvl::pendingCreates[0].packetId, static_cast<std::int32_t>(sim.object(*id)->createPacketId));
    EXPECT_EQ(hvl::addedObjectIds, std::vector<std::uint32_t>{*id});
    // The new object's id alone is not enough for a notice; the link first needs an answer that
    // gives its callsign.
    EXPECT_TRUE(takeNotices().empty());

    askInRange();
    // The objects of earlier cases are in range too.
    const auto notices = noticesFor(*id);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, c.kind);
    EXPECT_EQ(notices[0].objectId, *id);
    // The aircraft id travels in aux and tells the receiver which aircraft now owns the object.
    EXPECT_EQ(notices[0].aux, c.aircraftId);
    EXPECT_EQ(notices[0].counter, 0);
    // Once identified, the creation leaves both lists, so a later answer cannot claim it again.
    EXPECT_TRUE(hvl::pendingCreates.empty());
    EXPECT_TRUE(hvl::addedObjectIds.empty());
    EXPECT_TRUE(sim.object(*id)->aiReleased);

    // The freezing events go out with the next frame.
    run(100ms);
    std::vector<std::uint32_t> frozen;
    // Data 1 switches a freeze on, so events that switch one off are left out of the comparison.
    for (const auto& e : sim.eventsReceived())
      if (e.objectId == *id && e.data == 1) frozen.push_back(e.eventId);
    EXPECT_EQ(frozen, (std::vector<std::uint32_t>{sa::EV_FREEZE_LATITUDE_LONGITUDE_SET, sa::EV_FREEZE_ALTITUDE_SET,
                                                  sa::EV_FREEZE_ATTITUDE_SET}));

    // Later answers about the object are in-range notices for the engine.
    askInRange();
    const auto later = noticesFor(*id);
    // The object is no longer pending, so the same question now yields an ordinary in-range notice
    // instead of a second creation notice.
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].kind, SimNoticeKind::InRange);
    EXPECT_EQ(later[0].objectId, *id);
    EXPECT_EQ(later[0].aux, 1);
  }
}

TEST_F(Dispatch, ARefusedCreationPostsTheFailureNotice) {
  connectAndRegister();
  EXPECT_FALSE(createOne("KLM77", 0x484577, "Livery Not Installed"));
  const auto refusals = sim.refusals();
  ASSERT_EQ(refusals.size(), 1u);
  const auto notices = takeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, SimNoticeKind::CreateFailed);
  // No object exists, so the id is 0 and aux is what tells which aircraft failed.
  EXPECT_EQ(notices[0].objectId, 0u);
  EXPECT_EQ(notices[0].aux, 0x484577);
  EXPECT_TRUE(hvl::pendingCreates.empty());

  // A refusal that names no pending creation posts nothing.
  hvl::pendingCreates.push_back({41, 0x484578, "KLM78"});
  deliver(simException(sa::EXCEPTION_CREATE_OBJECT_FAILED, 42));
  EXPECT_TRUE(takeNotices().empty());
  EXPECT_EQ(hvl::pendingCreates.size(), 1u);
  // A pending creation without an aircraft id goes quietly.
  hvl::pendingCreates.push_back({43, 0, "KLM79"});
  deliver(simException(sa::EXCEPTION_CREATE_OBJECT_FAILED, 43));
  EXPECT_TRUE(takeNotices().empty());
  // The entry left is the one with packet 41. The one with packet 43 was dropped, though without a
  // notice, because its aircraft id was 0.
  EXPECT_EQ(hvl::pendingCreates.size(), 1u);
}

TEST_F(Dispatch, AnswersAboutAircraftInRange) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    sa::RecvSimObjectDataByType answer;
    // Empty when the answer must post nothing.
    std::optional<SimNotice> notice;
    std::vector<std::uint32_t> addedAfter;
    std::size_t pendingAfter;
    std::string warning;  // logged, without the warning prefix
  };
  // Two creations share one callsign, so the callsign alone cannot tell them apart and the earlier
  // entry has to win: the notice carries 0x400001, and the other entry remains.
  const auto pendingTwice = [] {
    hvl::pendingCreates = {{5, 0x400001, "KLM1"}, {6, 0x400002, "KLM1"}};
    hvl::addedObjectIds = {120};
  };
  const auto added = [] {
    hvl::pendingCreates = {{5, 0x400001, "KLM1"}};
    hvl::addedObjectIds = {120};
  };
  // An id in addedObjectIds is treated as new and looked up by callsign; without a match it leaves
  // the list with a warning, and the pending creation stays. Other objects give an in-range notice
  // up to and including 2500 ft above ground, with ground altitude in a and height in b. The last
  // two rows use the user's own id, 1, which is ignored even when its callsign matches a pending
  // creation.
  const std::vector<Case> cases = {
      {"the first of two pending creations with one callsign",
       pendingTwice,
       inRange(120, 1234.5, -11, 0, "KLM1"),
       SimNotice{120, 0x400001, 0, SimNoticeKind::LiveCreated, 0.0, 1234.5},
       {},
       1,
       ""},
      {"a new object without an ATC id",
       added,
       inRange(120, 0, -11, 1, ""),
       std::nullopt,
       {},
       1,
       "just created, but not by VNTR_P3D, oid: 120, callsign \"\" unknown"},
      {"a new object with an unknown callsign",
       added,
       inRange(120, 0, -11, 1, "DLH9"),
       std::nullopt,
       {},
       1,
       "just created, but not by VNTR_P3D, oid: 120, callsign \"DLH9\" unknown"},
      {"exactly 2500 ft above ground",
       {},
       inRange(130, 2500.0, 12.5, 0, "DLH9"),
       SimNotice{130, 0, 0, SimNoticeKind::InRange, 12.5, 2500.0},
       {},
       0,
       ""},
      {"above 2500 ft", {}, inRange(130, 2500.5, 12.5, 0, "DLH9"), std::nullopt, {}, 0, ""},
      {"ATC id ending in a star", {}, inRange(130, 10, 12.5, 1, "DLH9*"), std::nullopt, {}, 0, ""},
      {"no ATC id", {}, inRange(130, 10, 12.5, 1, ""), std::nullopt, {}, 0, ""},
      {"the user aircraft", {}, inRange(1, 0, -11, 1, "PH-USR"), std::nullopt, {}, 0, ""},
      {"an object below the user's id", added, inRange(1, 0, -11, 1, "KLM1"), std::nullopt, {120}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link_testing::resetLink();
    hvl::userObjectId = 1;
    // Rows without a setup hold an empty function, and calling that would throw.
    if (c.setup) c.setup();
    // The log keeps growing across the rows, so each row compares just the lines written after
    // this point.
    const auto before = log.lines().size();
    deliver(c.answer);
    const auto notices = takeNotices();
    if (c.notice) {
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_EQ(notices[0].kind, c.notice->kind);
      EXPECT_EQ(notices[0].objectId, c.notice->objectId);
      EXPECT_EQ(notices[0].aux, c.notice->aux);
      EXPECT_EQ(notices[0].a, c.notice->a);
      EXPECT_EQ(notices[0].b, c.notice->b);
    } else {
      EXPECT_TRUE(notices.empty());
    }
    EXPECT_EQ(hvl::addedObjectIds, c.addedAfter);
    EXPECT_EQ(hvl::pendingCreates.size(), c.pendingAfter);
    const auto lines = log.lines();
    const std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    if (c.warning.empty()) EXPECT_TRUE(fresh.empty());
    else EXPECT_EQ(fresh, std::vector<std::string>{"===> " + c.warning});
  }
}

TEST_F(Dispatch, TheSimulatorsExceptions) {
  struct Case {
    const char* name;
    std::uint32_t code;
    bool userPositionSet;
    std::string logged;  // the one line it writes, empty for none
    std::string notice;
    std::string thrown;
  };
  // Code 3 is passed over while the user position is unknown and becomes a warning afterwards.
  // Code 5 is the one that throws, and its text ends with the index 7 sent below. Code 11 appears
  // both in the log and in the status line.
  const std::vector<Case> cases = {
      {"unrecognized id before the user position", 3, false, "", "", ""},
      {"unrecognized id", 3, true, "===> SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID", "", ""},
      {"version mismatch", 5, true, "", "", "95: Simconnect Version Mismatch, dwindex: 7 "},
      {"too many objects", 11, true, "SimConnect: too many objects (max 1000)",
       "SimConnect: too many objects (max 1000)", ""},
      {"invalid data size", 19, true, "SIMCON EXCEP 19", "", ""},
      {"flight plan", 23, true, "===> Simconnect Exception: load flight plan failed", "", ""},
      {"invalid for the object type", 24, true, "SIMCON EXCEP 24", "", ""},
      {"another code", 31, true, "===> SIMCON EXCEP 31", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link_testing::resetLink();
    hvl::UserAircraftState user;
    if (c.userPositionSet) {
      user.lat = 52.3;
      user.lon = 4.76;
    } else {
      // Both values are close to zero but not equal to it, so "not set" has to mean near 0/0 and
      // not exactly there.
      user.lat = 0.0009;
      user.lon = 0.05;
    }
    // Must come before the delivery, since the handler consults the user position for code 3.
    hvl::gf_setUserState(user);
    const auto before = log.lines().size();
    std::string thrown;
    try {
      deliver(simException(c.code, 0, 7));
    } catch (const hvl::UserErrorException& e) {
      thrown = e.what();
    }
    // For the rows that must not throw, both texts are empty, so an unexpected user error fails
    // here with its message.
    EXPECT_EQ(thrown, c.thrown);
    EXPECT_EQ(hvl::gf_statusLineSnapshot().noticeText, c.notice);
    const auto lines = log.lines();
    const std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    if (c.logged.empty()) EXPECT_TRUE(fresh.empty());
    else EXPECT_EQ(fresh, std::vector<std::string>{c.logged});
  }
}

TEST_F(Dispatch, SystemEventsObjectsAndFrames) {
  hvl::userObjectId = 1;
  // This local message hides the fixture's simulator of the same name for the rest of the test.
  sa::RecvEvent sim;
  sim.eventId = sa::EVENT_SIM;
  sim.data = 1;
  deliver(sim);
  EXPECT_TRUE(hvl::simRunning);
  EXPECT_TRUE(hvl::mainWindowState.simRunningShown);
  sim.data = 0;
  deliver(sim);
  EXPECT_FALSE(hvl::simRunning);
  EXPECT_FALSE(hvl::mainWindowState.simRunningShown);

  deliver(objectEvent(sa::EVENT_OBJECT_ADDED, 150));
  deliver(objectEvent(sa::EVENT_OBJECT_ADDED, 1));
  // Of the three added objects 150 alone is kept: 1 is the user's aircraft and 151 is not reported
  // as an aircraft.
  deliver(objectEvent(sa::EVENT_OBJECT_ADDED, 151, sa::SimObjectType::all));
  EXPECT_EQ(hvl::addedObjectIds, std::vector<std::uint32_t>{150});
  // A removal is posted whatever the id.
  deliver(objectEvent(sa::EVENT_OBJECT_REMOVED, 1));
  // The type filter applies to removals too, so this one leaves a single notice in the queue.
  deliver(objectEvent(sa::EVENT_OBJECT_REMOVED, 152, sa::SimObjectType::all));
  const auto notices = takeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, SimNoticeKind::ObjectRemoved);
  EXPECT_EQ(notices[0].objectId, 1u);

  // The assigned object id of a creation changes nothing.
  sa::RecvAssignedObjectId assigned;
  assigned.objectId = 160;
  deliver(assigned);
  EXPECT_EQ(hvl::addedObjectIds, std::vector<std::uint32_t>{150});

  // The frame rate is sampled on every 30th frame.
  sa::RecvEventFrame frame;
  frame.eventId = sa::EVENT_FRAME;
  frame.frameRate = 42.5F;
  // The frame count has to start at zero here: 29 frames leave the rate at 0, and the next one
  // stores it.
  for (int i = 0; i < 29; ++i) deliver(frame);
  EXPECT_EQ(hvl::simFrameRate.load(), 0.0F);
  deliver(frame);
  EXPECT_EQ(hvl::simFrameRate.load(), 42.5F);

  // An id the handler does not know must be logged and otherwise passed over, not treated as an
  // error.
  struct Unknown : sa::Recv {
    Unknown() : sa::Recv(static_cast<sa::RecvId>(99)) {}
  };
  deliver(Unknown{});
  EXPECT_TRUE(contains(log.lines(), "! Unknown Dispatch dwID 99"));

  // The simulator's quit: no flight, and the link ends through its failure path.
  hvl::simRunning = true;
  deliver(sa::RecvQuit{});
  EXPECT_FALSE(hvl::simRunning);
  // The exchange checks the flag and clears it in one step, so it does not stay set after this
  // test.
  EXPECT_TRUE(hvl::simQuitReceived.exchange(false));
}

TEST_F(Dispatch, ARelocatedOrReloadedFlightRestartsTheSessionIn30Seconds) {
  struct Case {
    const char* name;
    std::function<void()> send;
    std::string warning;
  };
  // The last two rows share one event id but differ in message type, which takes them through
  // different handlers with different warnings.
  const std::vector<Case> cases = {
      {"position changed",
       [] {
         sa::RecvEvent m;
         m.eventId = sa::EVENT_POSITION_CHANGED;
         deliver(m);
       },
       "===> User ac position changed"},
      {"flight loaded",
       [] {
         sa::RecvEvent m;
         m.eventId = sa::EVENT_FLIGHT_LOADED;
         deliver(m);
       },
       "===> Flight loaded"},
      {"flight file loaded",
       [] {
         sa::RecvEventFilename m;
         m.eventId = sa::EVENT_FLIGHT_LOADED;
         m.fileName = "C:\\Users\\pilot\\Documents\\Prepar3D v5 Files\\EHAM.fxml";
         deliver(m);
       },
       "===> New file loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link_testing::resetLink();
    // Records exit requests so that the test can inspect them. A new one per row keeps the counts
    // at one.
    const testing_support::ExitRecorder exits;
    const auto before = log.lines().size();
    c.send();
    const auto lines = log.lines();
    const std::vector<std::string> fresh(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    ASSERT_GE(fresh.size(), 1u);
    // Just the first new line is compared, because the restart may log more after it.
    EXPECT_EQ(fresh[0], c.warning);
    EXPECT_EQ(exits.count(hvl::ExitReason::RESTART, 30), 1u);
    // Together with the line above this rules out a second exit with another reason or delay.
    EXPECT_EQ(exits.exits().size(), 1u);
  }
}

TEST_F(Dispatch, TheOpenAcknowledgementAcceptsOnlyTheExpectedPrepar3D) {
  struct Case {
    const char* name;
    std::string application;
    std::string installPath;
    int major;
    std::string thrown;  // empty: accepted
    std::string simulatorText;
  };
  // A v5 simulator is accepted if the install path names v5 or V5, or if the expected major
  // version is 5; with path v6 and version 6 it is refused. The number in brackets comes from the
  // four version fields, not from the name, which is why the v6 row shows 5.4.9.28482 as well. The
  // registered sign is removed before names are compared, so the last row is recognized despite
  // it.
  const std::vector<Case> cases = {
      {"v5 with the registered signs", "Lockheed Martin\xC2\xAE Prepar3D\xC2\xAE v5", "D:\\P3D v5", 5, "",
       "Lockheed Martin Prepar3D v5 (5.4.9.28482)"},
      {"v5 found by the path's capital V", "Prepar3D v5", "D:\\Prepar3D V5", 6, "", "Prepar3D v5 (5.4.9.28482)"},
      {"v5 by the expected version alone", "Prepar3D v5", "D:\\Sim", 5, "", "Prepar3D v5 (5.4.9.28482)"},
      {"v5 where neither points to 5", "Prepar3D v5", "D:\\Prepar3D v6", 6,
       "78: wrong P3D version \"Prepar3D v5 (5.4.9.28482)\" connects ... ?", "Prepar3D v5 (5.4.9.28482)"},
      {"v6", "Prepar3D v6", "D:\\Sim", 6, "", "Prepar3D v6 (5.4.9.28482)"},
      {"only the lower-case v counts", "Prepar3D V5", "D:\\P3D v5", 5,
       "78: wrong P3D version \"Prepar3D V5 (5.4.9.28482)\" connects ... ?", "Prepar3D V5 (5.4.9.28482)"},
      {"KittyHawk", "KittyHawk", "D:\\P3D v5", 5, "78: KittyHawk, (MSFS) not being P3D connects ... ?", ""},
      {"SunRise", "Sun\xC2\xAERise", "D:\\P3D v5", 5, "78: SunRise, (MSFS) not being P3D connects ... ?", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link_testing::resetLink();
    // A notice is put up first so that its disappearance can be observed: acceptance clears it,
    // while a refusal leaves a text in place.
    hvl::gf_showNotice("Waiting for Prepar3Dv5 ...", false);
    hvl::SIM_INSTALL_PATH.setLive(c.installPath);
    hvl::p3dMajorVersion = c.major;
    sa::RecvOpen open;
    open.applicationName = c.application;
    open.applicationVersionMajor = 5;
    open.applicationVersionMinor = 4;
    open.applicationBuildMajor = 9;
    open.applicationBuildMinor = 28482;
    std::string thrown;
    try {
      deliver(open);
    } catch (const hvl::UserErrorException& e) {
      thrown = e.what();
    }
    EXPECT_EQ(thrown, c.thrown);
    // Holds for refused simulators too, since the connection itself exists before the name is
    // judged.
    EXPECT_TRUE(hvl::mainWindowState.simConnected);
    EXPECT_EQ(hvl::mainWindowState.simulatorText.get(), c.simulatorText);
    EXPECT_EQ(hvl::gf_statusLineSnapshot().noticeText.empty(), c.thrown.empty());
    // A wrong version still logs its connected line before the error. The last two rows fail
    // before a simulator text is set and log none.
    if (!c.simulatorText.empty()) {
      EXPECT_TRUE(contains(log.lines(), c.simulatorText + " connected "));
    }
  }

  link_testing::resetLink();
  // A message without an application name counts as no connection at all, and it is logged rather
  // than thrown.
  deliver(sa::RecvOpen{});
  EXPECT_FALSE(hvl::mainWindowState.simConnected);
  EXPECT_TRUE(contains(log.lines(), "! Simulator name empty?"));
}

// The engine learns an object's id only from an in-range answer; what no answer names is
// removed by the link itself, once no aircraft can wait for it any more.
TEST_F(Dispatch, OurObjectsThatNoAnswerNamesAreRemovedByTheLink) {
  // Selects what happens between the creation of the object and the wait.
  enum class Then { nothing, named, exitAsks, callsignUnknown };
  struct Case {
    const char* name;
    Then then;
    std::chrono::milliseconds wait;
    bool removed;
  };
  // 59 and 61 seconds bracket the limit of one minute. The two rows of 200 ms show removals that
  // must not wait for it.
  const Case cases[] = {
      {"unnamed before the minute", Then::nothing, 59s, false},
      {"unnamed after the minute", Then::nothing, 61s, true},
      {"named by an answer", Then::named, 61s, false},
      {"the exit asks", Then::exitAsks, 200ms, true},
      {"named, but its callsign matches no creation", Then::callsignUnknown, 200ms, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link_testing::resetLink();
    connectAndRegister();
    // A callsign of its own: the objects of earlier cases are still in the simulator.
    const std::string callsign = "KLM" + std::to_string(1000 + (&c - std::data(cases)));
    const auto id = createOne(callsign, 0x484506);
    ASSERT_TRUE(id);
    ASSERT_EQ(hvl::assignedCreations.size(), 1u);
    // Taken after the creation, so that its own log lines do not count.
    const auto logged = log.lines().size();
    switch (c.then) {
      case Then::nothing:
        break;
      case Then::named:
        askInRange();
        break;
      case Then::exitAsks:
        hvl::gf_requestUnclaimedRemoval();
        break;
      case Then::callsignUnknown:
        // With the pending entry gone, the answer's callsign matches nothing. The link still knows
        // from assignedCreations that the object is its own, so it removes it instead of leaving
        // it as a stranger's.
        hvl::pendingCreates.clear();
        askInRange();
        break;
    }
    run(c.wait);
    EXPECT_EQ(sim.object(*id)->removedAt.has_value(), c.removed);
    // Must hold for the other rows too: a request still open here would mean that the exit waits
    // for nothing.
    EXPECT_FALSE(hvl::gf_unclaimedRemovalPending());
    const auto all = log.lines();
    const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(logged), all.end());
    const std::string removedLine =
        "===> object " + std::to_string(*id) + " created for us was never named by the simulator, removed";
    // The warning belongs to objects that were never named. In the row with the unknown callsign
    // the simulator did name the object, so it is removed without this line.
    EXPECT_EQ(count(lines, removedLine), c.removed && c.then != Then::callsignUnknown ? 1u : 0u);
    if (c.removed) {
      EXPECT_TRUE(hvl::addedObjectIds.empty());
      EXPECT_TRUE(hvl::assignedCreations.empty());
    }
    if (c.wait >= 60s) {
      // After the minute no creation may still be waiting, whether its object was named or
      // removed.
      EXPECT_TRUE(hvl::pendingCreates.empty());
    }
  }
}

TEST_F(Dispatch, ObjectsNotOursOrGoneAreNeverRemovedByTheLink) {
  connectAndRegister();
  fs::AircraftState foreign = fs::FakeSimulator::defaultUser();
  foreign.atcId = "N12345";
  const auto other = sim.addForeignAircraft(foreign);
  const auto ours = createOne("KLM1234", 0x484506);
  ASSERT_TRUE(ours);
  // Gives the simulator time to report both new objects, so that the list holds the foreign one as
  // well.
  run(10ms);
  EXPECT_EQ(hvl::addedObjectIds.size(), 2u);
  // The simulator removes our object itself: its id leaves the unnamed list.
  deliver(objectEvent(sa::EVENT_OBJECT_REMOVED, *ours));
  EXPECT_EQ(hvl::addedObjectIds, std::vector<std::uint32_t>{other});
  // This is a position in the call log, not a number of removals: the loop below starts there and
  // counts just the calls made during the wait.
  const auto removalsBefore = sim.callLog().size();
  // Longer than the minute after which unnamed objects of our own are removed; the foreign one is
  // still unnamed then and must survive.
  run(61s);
  std::size_t removals = 0;
  const auto calls = sim.callLog();
  for (std::size_t i = removalsBefore; i < calls.size(); ++i)
    if (calls[i].name == "aiRemoveObject") ++removals;
  EXPECT_EQ(removals, 0u);
  EXPECT_FALSE(sim.object(other)->removedAt.has_value());
  // The removal event must also end the link's claim, or the timeout would ask for an object that
  // is gone.
  EXPECT_TRUE(hvl::assignedCreations.empty());
}
