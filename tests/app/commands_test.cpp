// Clicks on the main window's check boxes and push buttons, through the window layer's driver.
#include "app/commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/controls.h"
#include "app/parameter_controls.h"
#include "command_window_fixture.h"
#include "platform/simapi/ids.h"

using namespace hvl;
using command_tests::CommandWindow;

namespace {

// Shown before every click, so that a command that clears the status line can be told from one
// that leaves it alone.
const std::string marker = "marker notice";

// One click on one check box. The notice has three meanings: marker says the command leaves the
// status line alone, an empty text says it clears it, and other text is what it must show. The
// prepare step runs after the box has been given its from value, so it can set up further state,
// and check runs last. Both do nothing by default, so a short row tests only value, mark, file and
// notice.
struct BoxCase {
  const char* name;
  CheckBoxParameter* box;
  bool from;            // the value before the click
  std::string notice;   // the status line afterwards
  bool logged = false;  // the notice went to the log as well
  std::function<void()> prepare = [] {};
  std::function<void()> check = [] {};
};

// Expected only in rows that prepare with parkingLoaded, which fixes secondCount at 7. The reset
// leaves it at 0, so a row without that step can't count on the figure in this text.
const std::string renewal8 = "VNTR_P3D will respond in 8 seconds ...";

// Rows that use the helper lambdas inside their own capture them by copy. The table is returned
// and run after this function has ended, so a capture by reference would dangle.
std::vector<BoxCase> boxCases() {
  const auto parkingLoaded = [] {
    parkingActive = true;
    secondCount = 7;
  };
  const auto renewalRequested = [] {
    EXPECT_TRUE(apfChanged);
    EXPECT_TRUE(parkingUpdateRequested);
  };
  // For a click made while no park airport is loaded: the new value is kept, but neither the
  // parking data nor a renewal is asked for.
  const auto nothingRequested = [] {
    EXPECT_FALSE(apfChanged);
    EXPECT_FALSE(parkingUpdateRequested);
  };
  return {
      {"RT_PARKTRAFFIC_ONLY on", &RT_PARKTRAFFIC_ONLY, false, renewal8, false, parkingLoaded,
       [=] {
         // With a park airport loaded the click asks for the renewal and also takes the parking
         // fields out of use at once. Both are expected before the main loop has run.
         renewalRequested();
         EXPECT_TRUE(parkTrafficOnlyChanged);
         EXPECT_FALSE(ui::isWindowEnabled(gf_controlWindow(parking_percentage)));
         EXPECT_FALSE(ui::isWindowEnabled(gf_controlWindow(WEEK)));
         EXPECT_EQ(ui::windowText(gf_controlWindow(MAX_FIT_FL)), u"");
       }},
      {"RT_PARKTRAFFIC_ONLY off, no park airport", &RT_PARKTRAFFIC_ONLY, true, marker, false, [] {},
       [] {
         // Switching off without a park airport still marks the parking data as changed, but asks
         // for no renewal and doesn't report the switch to the engine. The parking fields come
         // back straight away.
         EXPECT_TRUE(apfChanged);
         EXPECT_FALSE(parkTrafficOnlyChanged);
         EXPECT_FALSE(parkingUpdateRequested);
         EXPECT_TRUE(ui::isWindowEnabled(gf_controlWindow(parking_percentage)));
       }},
      {"KEEP_SIM_TIME_PAR", &KEEP_SIM_TIME_PAR, false, marker},
      {"SIM_TIME on", &SIM_TIME, false, marker, false, [] { lastSimClock = 1234; },
       [] {
         // The prepare step puts 1234 here because the reset already leaves 0. Without it a click
         // that forgot to clear the clock would pass.
         EXPECT_EQ(lastSimClock.load(), 0) << "the next second takes the simulator clock";
         EXPECT_FALSE(ui::isWindowEnabled(gf_controlWindow(TIME_SHIFT_HOURS)));
       }},
      {"NAV_LIGHTS_WHILE_PARKED off, nothing present", &NAV_LIGHTS_WHILE_PARKED, true, marker, false, [] {},
       [] {
         // The click itself only raises the flag. The row then plays the main loop's part by hand,
         // and with both aircraft containers emptied by the reset the request is taken back
         // without any event being queued.
         EXPECT_TRUE(navLightsRequested);
         // The main loop serves it: with no aircraft there is nothing to send.
         lf_handleWindowRequests();
         EXPECT_FALSE(navLightsRequested);
         EXPECT_TRUE(eventQueue.empty());
       }},
      {"SCAN_LIVERIES off", &SCAN_LIVERIES, true, "", false, [] { simNotConnected = false; },
       [] { EXPECT_FALSE(exitRequested); }},
      {"SCAN_LIVERIES on, connected", &SCAN_LIVERIES, false,
       "Your liveries will be scanned at the next start of VNTR_P3D, recommended after you have add/removed AI "
       "aircraft models/liveries",
       false, [] { simNotConnected = false; }, [] { EXPECT_FALSE(exitRequested); }},
      {"SCAN_AIRPORTS off", &SCAN_AIRPORTS, true, "", false, [] { simNotConnected = false; },
       [] { EXPECT_FALSE(exitRequested); }},
      {"SCAN_AIRPORTS on, connected", &SCAN_AIRPORTS, false,
       "Your airports will be scanned at the next start of VNTR_P3D, recommended after you have add/removed airports",
       false, [] { simNotConnected = false; }, [] { EXPECT_FALSE(exitRequested); }},
      {"LIG_AUTOMATIC off", &LIG_AUTOMATIC, true, "The liveries defined by your lfolder parameters will be scanned"},
      {"LIG_AUTOMATIC on", &LIG_AUTOMATIC, false, ""},
      {"LIG_PRIORITIZE on", &LIG_PRIORITIZE, false,
       "Liveries in lower lfolders that are already available will be skipped"},
      {"LIG_PRIORITIZE off", &LIG_PRIORITIZE, true, ""},
      {"AFG_AUTOMATIC off", &AFG_AUTOMATIC, true, "The airports defined by your afolder parameters will be scanned"},
      {"AFG_AUTOMATIC on", &AFG_AUTOMATIC, false, ""},
      {"PARK_SOFT off", &PARK_SOFT, true, renewal8, false, parkingLoaded, renewalRequested},
      {"PARK_FAKE on, no park airport", &PARK_FAKE, false, marker, false, [] {}, nothingRequested},
      {"WEEK on, initial load only", &WEEK, false, "", false,
       [=] {
         // A loaded park airport would normally lead to a renewal. With initial load only also
         // set, the click may mark the data as changed but must not request the renewal, and the
         // status line is cleared where the renewal notice would otherwise stand.
         parkingLoaded();
         INITIAL_LOAD_ONLY.liveValue = true;
       },
       [] {
         EXPECT_TRUE(apfChanged);
         EXPECT_FALSE(parkingUpdateRequested);
       }},
      {"INITIAL_LOAD_ONLY on", &INITIAL_LOAD_ONLY, false,
       "Initial Load Only: static parked aircraft are generated once, no renewal every 20 minutes", false,
       parkingLoaded, [] { EXPECT_TRUE(apfChanged); }},
      {"INITIAL_LOAD_ONLY off, no park airport", &INITIAL_LOAD_ONLY, true, "", false, [] {},
       [] { EXPECT_FALSE(apfChanged); }},
      {"COLLISION_LIVE_PARKED_GND off", &COLLISION_LIVE_PARKED_GND, true,
       "Be aware, no collision avoidance with live aircraft vs parked static on the ground"},
      {"COLLISION_LIVE_PARKED_GND on", &COLLISION_LIVE_PARKED_GND, false, ""},
      {"COLLISION_USER_GND off", &COLLISION_USER_GND, true,
       "Be aware, no collision avoidance with user aircraft on the ground"},
      {"COLLISION_USER_AIR off", &COLLISION_USER_AIR, true,
       "Be aware, no collision avoidance with user aircraft in the air"},
      {"COLLISION_USER_AIR on", &COLLISION_USER_AIR, false, ""},
      {"SUPPRESS_STUB on", &SUPPRESS_STUB, false, "Exclude FSLTL-liveries titles ending with _STUB from scan"},
      {"SUPPRESS_STUB off", &SUPPRESS_STUB, true, ""},
      {"LOG", &LOG, true, marker},
      {"LIGHT_AIRCRAFT", &LIGHT_AIRCRAFT, true, marker},
      {"HELICOPTERS", &HELICOPTERS, true, marker},
      {"HIGH_PERF_AIRCRAFT", &HIGH_PERF_AIRCRAFT, true, marker},
      {"STRAIGHT_PBS_ONLY", &STRAIGHT_PBS_ONLY, false, marker},
      {"ALWAYS_ON_TOP on", &ALWAYS_ON_TOP, false, "VNTR_P3D's window will remain visible", false, [] {},
       [] { EXPECT_TRUE(ui::isTopmost(mainWindow.load())); }},
      {"LEARN_SOFT off", &LEARN_SOFT, true, marker, false, parkingLoaded, [] { EXPECT_TRUE(apfChanged); }},
      {"LEARN_SOFT on, no park airport", &LEARN_SOFT, false, marker, false, [] {}, [] { EXPECT_FALSE(apfChanged); }},
      {"GUID_CHANGES off", &GUID_CHANGES, true,
       "Be aware, no more livery updates: you miss correct data for Learn, LittleNavMap, etc.."},
      {"GUID_CHANGES on", &GUID_CHANGES, false, ""},
  };
}

// Adds the reset between table rows. The fixture's SetUp opens one window per test, so rows that
// share a test also share its controls.
class Commands : public CommandWindow {
 protected:
  // The program state goes first, because the marks and the parking controls are then brought in
  // line with the values just reset. Without these steps the next row would start with the marks
  // and disabled fields of the previous one. The topmost state is a property of the window and no
  // setting, so it is taken off separately after the row that switches it on.
  void resetCase() {
    command_tests::resetProgramState();
    for (CheckBoxParameter* box : command_tests::allCheckBoxes()) box->showCheck();
    gf_updateParkingControls();
    ui::setTopmost(window_, false);
  }
};

}  // namespace

TEST_F(Commands, EveryCheckBoxTogglesSavesAndTellsWhatItMeans) {
  // All rows run against the same open window. The trace names the row in a failure, as the loop
  // would otherwise give every row the same place.
  for (const BoxCase& c : boxCases()) {
    SCOPED_TRACE(c.name);
    resetCase();
    // The value is written directly and then shown, so that mark and value agree before the click
    // without any command having run. The marker comes after prepare, so nothing done there can
    // replace it.
    c.box->liveValue = c.from;
    c.box->showCheck();
    c.prepare();
    gf_showNotice(marker, false);

    click(*c.box);

    EXPECT_EQ(c.box->value(), !c.from);
    EXPECT_EQ(ui::isDlgButtonChecked(window_, c.box->controlId), !c.from) << "the mark follows the value";
    // Read from the file on disk, so this proves that the click saved the value and did not just
    // change it in memory.
    EXPECT_EQ(stored(c.box->name), !c.from ? "true" : "false");
    EXPECT_EQ(notice(), c.notice);
    // An empty notice and the marker are no messages of the command, so the log says nothing about
    // them. For the others the log must not hold the text, as no row of the table sets logged.
    if (!c.notice.empty() && c.notice != marker) {
      EXPECT_EQ(logHas(c.notice), c.logged);
    }
    c.check();
  }
}

TEST_F(Commands, SwitchingAutoRangeOffRestoresTheManualRadiusOfWhenItWasSwitchedOn) {
  // Auto range is switched off by value and not by a click, so that no request is pending at the
  // start. The radius of 25 is set, saved and made the injection radius, which gives setting, file
  // and engine the same figure.
  AUTO_RANGE.liveValue = false;
  AUTO_RANGE.showCheck();
  LATERAL_RANGE.liveValue = 25;
  LATERAL_RANGE.save();
  gf_setInjectionRadius(25);
  userOnGround = true;

  click(AUTO_RANGE);
  EXPECT_TRUE(AUTO_RANGE.value());
  // The reset leaves 40 here, so 25 can only have been taken over by the click.
  EXPECT_EQ(manualLateralRange.load(), 25);
  // The manual radius and the height belong to opposite modes: one of the two fields is enabled
  // while the other is not. The second click below swaps them back.
  EXPECT_FALSE(ui::isWindowEnabled(gf_controlWindow(LATERAL_RANGE)));
  EXPECT_TRUE(ui::isWindowEnabled(gf_controlWindow(AUTO_RANGE_ABOVE_HEIGHT)));
  EXPECT_TRUE(apfChanged);
  // The main loop computes the automatic radius: the user is on the ground.
  EXPECT_TRUE(autoRangeRequested);
  lf_handleWindowRequests();
  // The user is on the ground, which gives the short radius of 10 nm. It replaces the engine's
  // radius only, and the manual 25 stays remembered for the way back.
  EXPECT_EQ(injectionRadiusNm.load(), 10.0);
  EXPECT_TRUE(autoRangeShort);
  gf_showNotice(marker, false);

  click(AUTO_RANGE);
  EXPECT_FALSE(AUTO_RANGE.value());
  EXPECT_EQ(stored("AUTO_RANGE"), "false");
  EXPECT_EQ(notice(), "");
  EXPECT_TRUE(ui::isWindowEnabled(gf_controlWindow(LATERAL_RANGE)));
  EXPECT_FALSE(ui::isWindowEnabled(gf_controlWindow(AUTO_RANGE_ABOVE_HEIGHT)));
  EXPECT_TRUE(autoRangeRequested);
  // The click only raised the request. The manual radius returns here, in the main loop, which is
  // why setting and radius are checked after this call and not before it.
  lf_handleWindowRequests();
  EXPECT_FALSE(autoRangeShort);
  EXPECT_EQ(LATERAL_RANGE.value(), 25);
  EXPECT_EQ(injectionRadiusNm.load(), 25.0);
  // The distance in metres follows the radius: 25 nm times 1852 is 46300, and the added 10000
  // makes 56300.
  EXPECT_EQ(injectionRadiusMeters.load(), 25 * 1852 + 10000);
  ui::driver::pumpUntilIdle();
  EXPECT_EQ(fieldText(LATERAL_RANGE), "25");
  // The automatic radius was never saved, nor is the restored one.
  EXPECT_EQ(stored("LATERAL_RANGE"), "25");
  // The common reset does not cover this flag, so the test puts it back itself. Left on, it would
  // reach later tests in the same process.
  userOnGround = false;
}

TEST_F(Commands, AlwaysOnTopOnAndOffAgainLeavesTheWindowNotTopmostAndTheStatusLineEmpty) {
  click(ALWAYS_ON_TOP);
  EXPECT_TRUE(ui::isTopmost(window_));
  click(ALWAYS_ON_TOP);
  EXPECT_FALSE(ui::isTopmost(window_));
  EXPECT_EQ(notice(), "");
  EXPECT_EQ(stored("ALWAYS_ON_TOP"), "false");
}

// Before the simulator connection is open the scan can still run in this process: the session
// restarts after 2 s and keeps the check box on.
TEST_F(Commands, ScanCheckBoxesBeforeTheConnectionRestartTheSession) {
  // One scan box with the notice it logs. The last member tells whether the click must also drop
  // the liveries already processed, which holds for the livery scan and not for the airport scan.
  struct Case {
    CheckBoxParameter* box;
    std::string notice;
    bool rebuildsIndexes;
  };
  const Case cases[] = {{&SCAN_LIVERIES, "Your liveries will be scanned", true},
                        {&SCAN_AIRPORTS, "Your airports will be scanned", false}};
  // The restart would start the next session through the window: it runs without one.
  mainWindow = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box->name);
    c.box->liveValue = false;
    c.box->showCheck();
    simNotConnected = true;
    liveriesProcessed = true;

    click(*c.box);
    // The exit thread runs on the stepped clock: what it did is read from the log once it ended.
    gf_joinExitThreads();
    // Set to true before the click, so false afterwards shows that the livery scan asked for new
    // indexes. The airport scan must leave it true.
    EXPECT_EQ(liveriesProcessed.load(), !c.rebuildsIndexes);
    const auto lines = log_.lines();
    const auto noticeAt = std::find(lines.begin(), lines.end(), c.notice);
    // The search starts at the notice, which checks the order and also keeps the second pass from
    // finding the exit line of the first. When the notice is missing both positions are the end,
    // and both checks fail without reading past it.
    const auto exitAt = std::find(noticeAt, lines.end(), "Exiting: RESTART_IPP");
    EXPECT_NE(noticeAt, lines.end());
    EXPECT_NE(exitAt, lines.end());
    EXPECT_NE(std::find(exitAt, lines.end(), "Restarting after 2 seconds"), lines.end());
    EXPECT_TRUE(c.box->value()) << "the restart keeps the scan settings";
    EXPECT_EQ(stored(c.box->name), "true");
  }
}

TEST_F(Commands, ScanWhileAnExitIsPendingOnlyShowsTheNotice) {
  simNotConnected = true;
  SCAN_AIRPORTS.liveValue = false;
  SCAN_AIRPORTS.showCheck();
  // Only the flag is set and no exit thread runs. The click must see it and start no second exit,
  // so the log is read after the join, when a wrongly started one would have written its line.
  exitRequested = true;  // another exit is on its way
  click(SCAN_AIRPORTS);
  EXPECT_EQ(notice(), "Your airports will be scanned");
  gf_joinExitThreads();
  EXPECT_FALSE(logHas("Exiting: RESTART_IPP"));
}

// The lights are the engine's business: the window only asks, the main loop sets them, with
// the value the box shows when it gets there.
TEST_F(Commands, NavLightsWhileParkedGoThroughTheMainLoop) {
  Act parked;
  parked.state = ActState::active;
  parked.objectId = 501;
  Act parkedComing;
  parkedComing.state = ActState::createRequested;
  parkedComing.objectId = 502;
  parkedActs = {parked, parkedComing};
  LiveAct atStand;
  atStand.state = ActState::active;
  atStand.phase = FlightPhase::atStand;
  atStand.objectId = 601;
  // A copy of the parked one that differs in phase and object id only, so the phase alone decides
  // that it gets no event. It stands first in the list, to show that the aircraft is picked by
  // state and not by position.
  LiveAct taxiing = atStand;
  taxiing.phase = FlightPhase::taxi;
  taxiing.objectId = 602;
  liveActs = {taxiing, atStand};

  click(NAV_LIGHTS_WHILE_PARKED);
  EXPECT_FALSE(NAV_LIGHTS_WHILE_PARKED.value());
  EXPECT_TRUE(navLightsRequested);
  EXPECT_TRUE(eventQueue.empty()) << "nothing is queued on the UI thread";

  lf_handleWindowRequests();
  EXPECT_FALSE(navLightsRequested);
  // Of four aircraft two qualify: the active parked one and the active live one at its stand. The
  // one still being created and the taxiing one are passed over, and parked aircraft come before
  // live ones.
  ASSERT_EQ(eventQueue.size(), 2u);
  EXPECT_EQ(eventQueue[0].objectId, 501u);
  EXPECT_EQ(eventQueue[1].objectId, 601u);
  for (const ClientEventRecord& event : eventQueue) {
    EXPECT_EQ(event.eventId, simapi::EV_NAV_LIGHTS_SET);
    EXPECT_EQ(event.data, 0u);
  }

  // While the simulator is paused the loop serves it about once a second.
  eventQueue.clear();
  // The box is off here, so three clicks take it on, off and on again. The request is a single
  // flag and carries no value, so the one pass that follows sends the final state, 1.
  click(NAV_LIGHTS_WHILE_PARKED);
  click(NAV_LIGHTS_WHILE_PARKED);
  click(NAV_LIGHTS_WHILE_PARKED);
  simRunning = false;
  for (int step = 0; step < 100; ++step) lf_flightNotRunningTick();
  EXPECT_FALSE(navLightsRequested);
  ASSERT_EQ(eventQueue.size(), 2u) << "three clicks before the loop came by: one pass";
  EXPECT_EQ(eventQueue[0].data, 1u);
  EXPECT_EQ(eventQueue[1].data, 1u);
}

TEST_F(Commands, UnblockWithoutABlockedCallsignChangesNothing) {
  // The helper enables the button first, so the command runs although there is nothing to unblock.
  // The key must still be missing from the file afterwards, which shows that nothing was saved.
  click(UNBLOCK_BUTTON);
  EXPECT_EQ(notice(), "Nothing to block or unblock...");
  EXPECT_FALSE(removeBlockedRequested);
  EXPECT_EQ(stored("BLOCK_CALLSIGN"), std::nullopt);
}

TEST_F(Commands, UnblockClearsTheBlockedCallsign) {
  BLOCK_CALLSIGN.setAndSave("KLM123");
  BLOCK_CALLSIGN.showValue();
  click(UNBLOCK_BUTTON);
  EXPECT_EQ(BLOCK_CALLSIGN.value(), "");
  // The key stays in the file with an empty value, unlike in the test above where it is never
  // written.
  EXPECT_EQ(stored("BLOCK_CALLSIGN"), "");
  EXPECT_EQ(fieldText(BLOCK_CALLSIGN), "");
  // The click helper had enabled the button, so finding it disabled means the command itself did
  // it.
  EXPECT_FALSE(ui::isWindowEnabled(gf_controlWindow(UNBLOCK_BUTTON)));
  EXPECT_EQ(notice(), "no more blocking of live aircraft \"KLM123\"");
  EXPECT_TRUE(logHas("no more blocking of live aircraft \"KLM123\""));
  EXPECT_TRUE(removeBlockedRequested);
}

TEST_F(Commands, ReReadStaysDisabledUntilTheMainLoopHasServedIt) {
  click(REREAD_BUTTON);
  EXPECT_TRUE(rereadRequested);
  EXPECT_FALSE(ui::isWindowEnabled(gf_controlWindow(REREAD_BUTTON)));
  EXPECT_FALSE(ui::isWindowEnabled(gf_controlWindow(DESTINATION)));

  lf_handleRereadRequest();
  EXPECT_FALSE(rereadRequested);
  EXPECT_TRUE(ui::isWindowEnabled(gf_controlWindow(REREAD_BUTTON)));
  EXPECT_TRUE(ui::isWindowEnabled(gf_controlWindow(DESTINATION)));
}

TEST_F(Commands, FlushStaticRemovesTheParkedAircraftInTheMainLoop) {
  Act parked;
  parked.state = ActState::active;
  parked.objectId = 501;
  parkedActs = {parked};

  click(FLUSH_STATIC_BUTTON);
  EXPECT_EQ(notice(), "All static parked aircraft will be removed ...");
  EXPECT_TRUE(flushStaticRequested);
  EXPECT_FALSE(ui::isWindowEnabled(gf_controlWindow(FLUSH_STATIC_BUTTON)));
  EXPECT_EQ(parkedActs.front().state, ActState::active) << "not touched on the UI thread";

  // The once-a-second step of the main loop serves the request. The aircraft stays in the list and
  // is only marked as removing, and initial load only goes on with it.
  lf_everySecond();
  EXPECT_FALSE(flushStaticRequested);
  EXPECT_EQ(parkedActs.front().state, ActState::removing);
  EXPECT_TRUE(INITIAL_LOAD_ONLY.value());
  EXPECT_TRUE(ui::isDlgButtonChecked(window_, INITIAL_LOAD_ONLY.controlId));
  // Compared as not equal because the key may be missing altogether: no value also differs from
  // "true".
  EXPECT_NE(stored("INITIAL_LOAD_ONLY"), "true") << "switched on for the session only";
}

TEST_F(Commands, OnlyTheLowWordNamesTheCommand) {
  const bool before = LOG.value();
  // Called directly and not through a message, so that the return value can be seen. The high word
  // 0x1234 must be ignored, and true means that the command was handled.
  EXPECT_TRUE(lf_handleCommand(window_, ui::makeWParam(LOG.controlId, 0x1234)));
  EXPECT_EQ(LOG.value(), !before);
  // An edit field's notification: no command of the window, for the default procedure.
  EXPECT_FALSE(lf_handleCommand(window_, ui::makeWParam(MATCHING_DEPTH.controlId, 0x0300)));
  // An id that belongs to no control is refused too, and the refused calls leave the settings as
  // they were.
  EXPECT_FALSE(lf_handleCommand(window_, ui::makeWParam(12345, 0)));
  EXPECT_EQ(MATCHING_DEPTH.value(), MATCHING_DEPTH.defaultValue);
}
