// Values typed into the main window's edit fields and confirmed with Enter, through the window
// layer's driver.
#include "app/edit_fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "app/parameter_controls.h"
#include "command_window_fixture.h"
#include "feed/service_client.h"
#include "refdata/airports_database.h"

using namespace hvl;
using command_tests::CommandWindow;

namespace {

// Shown before each int case, so the empty notice expected for the overflowing number proves that
// the field cleared the old text; without it, a notice left untouched could look the same.
const std::string marker = "marker notice";

// Replaces the global airport list with two known airports for the length of a test, so that a
// destination can be known (EHAM, EDDF) or unknown (ZZZZ) whatever list the program holds.
class EditFields : public CommandWindow {
 protected:
  // The base set-up runs first; the exchange then installs the two airports and keeps the previous
  // list in one step.
  void SetUp() override {
    CommandWindow::SetUp();
    savedAirports_ =
        std::exchange(airportList, {{"EDDF", "FRA", 50.033, 8.570, 364.0}, {"EHAM", "AMS", 52.308, 4.764, -11.0}});
  }
  // Undoes SetUp in reverse order: the list goes back before the base class tears down. The list
  // is global, so leaving this out would hand the two airports to later tests.
  void TearDown() override {
    airportList = std::move(savedAirports_);
    CommandWindow::TearDown();
  }

  std::vector<AirportRecord> savedAirports_;
};

// One row of the int table: the value before, the text typed, and what must hold after Enter. The
// two functions default to doing nothing, so a row names them only when it needs extra state or
// extra checks.
struct IntCase {
  const char* name;
  IntEditParameter* field;
  // Written straight to liveValue, not saved, so anything found in parameters.xml afterwards came
  // from the Enter under test.
  std::int32_t before;
  std::u16string typed;
  // Expected both as the value and as the field's text, after clamping: 7 typed into
  // MATCHING_DEPTH gives 4, and -5 typed into AUTO_RANGE_ABOVE_HEIGHT gives 18000.
  std::int32_t after;
  std::string notice;
  std::optional<std::string> stored;  // in parameters.xml afterwards; none: not there
  // Runs after the reset and after the starting value is set, just before Enter; state set any
  // earlier would be lost to the reset.
  std::function<void()> prepare = [] {};
  std::function<void()> check = [] {};
};

// The rows point at global controls and their lambdas read global flags, so they are independent
// only because the test resets the program state before each one.
std::vector<IntCase> intCases() {
  return {
      {"empty MAX_LIVE takes its default", &MAX_LIVE, 50, u"", -1, "The new MAX_LIVE is -1", "-1"},
      {"empty parking_percentage is 0, not saved", &parking_percentage, 30, u"", 0, "The new parking_percentage is 0",
       std::nullopt},
      {"digits before letters count", &AIRPORT_RANGE, 20, u"12abc", 12, "The new AIRPORT_RANGE is 12", "12"},
      {"leading blanks and a sign", &AUTO_RANGE_ABOVE_HEIGHT, 46000, u"  -5", 18000,
       "The new AUTO_RANGE_ABOVE_HEIGHT is 18000", "18000"},
      {"no number", &AIRPORT_RANGE, 20, u"abc", 20, "invalid input: abc", std::nullopt},
      {"nan", &AIRPORT_RANGE, 20, u"nan", 20, "invalid input: nan", std::nullopt},
      {"inf", &AIRPORT_HEIGHT, 18000, u"inf", 18000, "invalid input: inf", std::nullopt},
      {"beyond the int range", &AIRPORT_RANGE, 20, u"99999999999", 20, "", std::nullopt, [] {}, [] {}},
      {"same value", &AIRPORT_HEIGHT, 18000, u"18000", 18000, "Same AIRPORT_HEIGHT value 18000, no changes made",
       std::nullopt},
      {"same value once clamped", &MATCHING_DEPTH, 4, u"7", 4, "Same MATCHING_DEPTH value 4, no changes made",
       std::nullopt, [] {}, [] { EXPECT_FALSE(clearRefusedRequested); }},
      {"raised MATCHING_DEPTH clears the refused models", &MATCHING_DEPTH, 2, u"7", 4, "The new MATCHING_DEPTH is 4",
       "4", [] {}, [] { EXPECT_TRUE(clearRefusedRequested); }},
      {"lowered MATCHING_DEPTH keeps them", &MATCHING_DEPTH, 4, u"3", 3, "The new MATCHING_DEPTH is 3", "3", [] {},
       [] { EXPECT_FALSE(clearRefusedRequested); }},
      {"LATERAL_RANGE is the new radius", &LATERAL_RANGE, 40, u"60", 60, "The new LATERAL_RANGE is 60", "60", [] {},
       [] {
         EXPECT_EQ(injectionRadiusNm.load(), 60.0);
         // The radius in metres is the nautical miles converted plus a margin of 10000: 60 * 1852
         // + 10000 = 121120.
         EXPECT_EQ(injectionRadiusMeters.load(), 60 * 1852 + 10000);
         EXPECT_TRUE(apfChanged);
       }},
      {"MAX_LIVE outside a park airport", &MAX_LIVE, -1, u"5", 5, "The new MAX_LIVE is 5", "5", [] {},
       [] {
         // With no park airport active the typed limit is also kept in maxLiveSaved and apfChanged
         // stays false; the next row shows the opposite for both.
         EXPECT_EQ(maxLiveSaved.load(), 5);
         EXPECT_FALSE(apfChanged);
         EXPECT_TRUE(trimLiveRequested);
       }},
      {"MAX_LIVE at a park airport", &MAX_LIVE, -1, u"7", 7, "The new MAX_LIVE is 7", "7", [] { parkingActive = true; },
       [] {
         // At a park airport the saved limit keeps its -1, so the 7 counts as the value in effect
         // there and does not replace the saved one.
         EXPECT_EQ(maxLiveSaved.load(), -1);
         EXPECT_TRUE(apfChanged);
         EXPECT_TRUE(trimLiveRequested);
       }},
      {"CUSTOM_MAX_PARK announces the renewal", &CUSTOM_MAX_PARK, -1, u"100", 100,
       "VNTR_P3D will respond in 1 second ...", "100",
       [] {
         parkingActive = true;
         // The announced wait depends on this count: 29 gives 1 second here and 3 gives 12 seconds
         // in MaxFitAnnouncesTheRenewal, so both waits end on a multiple of 15 (30 and 15).
         secondCount = 29;
       },
       [] {
         EXPECT_TRUE(apfChanged);
         EXPECT_TRUE(parkingUpdateRequested);
       }},
      {"a time-shift field shifts the traffic", &TIME_SHIFT_DAYS, 0, u"1", 1, "Time shifted 1440 minutes", "1", [] {},
       [] {
         EXPECT_TRUE(trafficRenewalRequested);
         // The offset is kept in minutes: 1 day is 24 * 60 = 1440.
         EXPECT_EQ(trafficClient.toffset.load(), 1440);
       }},
      {"parking_percentage without a park airport", &parking_percentage, 30, u"45", 45,
       "The new parking_percentage is 45", std::nullopt, [] {}, [] { EXPECT_FALSE(parkingUpdateRequested); }},
  };
}

}  // namespace

// Runs each row from a clean state through Enter, then compares the value, the field's text, the
// notice and the stored entry before the row's own check.
TEST_F(EditFields, EnterInAnIntFieldChecksClampsStoresAndShows) {
  for (const IntCase& c : intCases()) {
    SCOPED_TRACE(c.name);
    command_tests::resetProgramState();
    // Without the removal an entry from an earlier row would remain: "12abc" stores 12 for
    // AIRPORT_RANGE, and the "abc" row after it expects nothing stored.
    std::filesystem::remove(gf_parametersXmlPath());
    c.field->liveValue = c.before;
    c.prepare();
    gf_showNotice(marker, false);

    enter(*c.field, c.typed);

    EXPECT_EQ(c.field->value(), c.after);
    EXPECT_EQ(fieldText(*c.field), std::to_string(c.after)) << "the field shows what is in effect";
    EXPECT_EQ(notice(), c.notice);
    EXPECT_EQ(stored(c.field->name), c.stored);
    c.check();
  }
}

// Text without a number and a number too large for an int (the limit is 2147483647) both leave the
// value at 20, but they are logged differently; the table above shows that only the first also
// gives a notice.
TEST_F(EditFields, ParseFailuresAreReportedAsTheirKind) {
  enter(AIRPORT_RANGE, u"abc");
  EXPECT_TRUE(logHas("invalid input: abc"));
  enter(AIRPORT_RANGE, u"99999999999");
  EXPECT_TRUE(logHas("===> procesTbInt exception stoi, h=99999999999 "));
  EXPECT_EQ(AIRPORT_RANGE.value(), 20);
}

TEST_F(EditFields, OnlyEnterActs) {
  // This test drives the window itself instead of calling enter(), because it has to look at the
  // field between the key presses.
  ui::enableWindow(gf_controlWindow(MAX_LIVE), true);
  ui::setWindowText(gf_controlWindow(MAX_LIVE), u"");
  ui::driver::type(gf_controlWindow(MAX_LIVE), u"12");
  ui::driver::pressBackspace(gf_controlWindow(MAX_LIVE));
  ui::driver::pumpUntilIdle();
  EXPECT_EQ(ui::windowText(gf_controlWindow(MAX_LIVE)), u"1") << "typing behaves as in any edit";
  // The text already reads "1" while the value is still -1, so typing alone commits nothing.
  EXPECT_EQ(MAX_LIVE.value(), -1);
  ui::driver::pressEnter(gf_controlWindow(MAX_LIVE));
  EXPECT_EQ(MAX_LIVE.value(), 1);
  EXPECT_EQ(ui::windowText(gf_controlWindow(MAX_LIVE)), u"1") << "the Enter character is not passed on";
}

// The live aircraft are the start-up thread's: the field only asks, the main loop trims.
TEST_F(EditFields, MaxLiveTrimsTheLiveAircraftInTheMainLoop) {
  // Longitudes 0.5, 1.0 and 1.5 put the aircraft at growing distances, so with a limit of 1 the
  // first must stay and the other two must go.
  for (int i = 1; i <= 3; ++i) {
    LiveAct act;
    act.state = ActState::active;
    act.objectId = 600 + i;
    act.simState.lon = i * 0.5;
    liveActs.push_back(act);
  }
  enter(MAX_LIVE, u"1");
  // The limit is already 1 here, yet all three are still active: Enter only sets
  // trimLiveRequested.
  for (const LiveAct& act : liveActs) EXPECT_EQ(act.state, ActState::active);

  simRunning = true;
  lf_mainLoopStep();
  // The step clears the request as it serves it, so one Enter leads to one trim.
  EXPECT_FALSE(trimLiveRequested);
  EXPECT_EQ(liveActs[0].state, ActState::active) << "the nearest stays";
  EXPECT_EQ(liveActs[1].state, ActState::removing);
  EXPECT_EQ(liveActs[2].state, ActState::removing);
}

// Follows one shift from the field to the clients' offsets and the request flag, then to the
// removal of traffic once the window requests are handled. One live and one parked aircraft are
// present because both kinds must go.
TEST_F(EditFields, TimeShiftFieldsShiftTheTrafficThroughTheMainLoop) {
  LiveAct live;
  live.state = ActState::active;
  live.objectId = 77;
  liveActs.push_back(live);
  Act parked;
  parked.state = ActState::active;
  parked.objectId = 501;
  parkedActs.push_back(parked);

  enter(TIME_SHIFT_HOURS, u"2");
  EXPECT_EQ(TIME_SHIFT_HOURS.value(), 2);
  EXPECT_EQ(stored("TIME_SHIFT_HOURS"), "2");
  EXPECT_EQ(trafficClient.toffset.load(), 120);
  EXPECT_EQ(weatherClient.toffset.load(), 120);
  EXPECT_TRUE(timeShiftActive);
  EXPECT_EQ(notice(), "Time shifted 120 minutes");
  EXPECT_TRUE(logHas("Time shifted 120 minutes"));
  EXPECT_TRUE(trafficRenewalRequested);
  EXPECT_EQ(liveActs.front().state, ActState::active) << "not touched on the UI thread";
  EXPECT_EQ(parkedActs.front().state, ActState::active);

  // Calls just the request handling; until this point both aircraft were untouched, and now the
  // renewal marks them for removal and asks for a parking update.
  lf_handleWindowRequests();
  EXPECT_EQ(liveActs.front().state, ActState::removing);
  EXPECT_EQ(parkedActs.front().state, ActState::removing);
  EXPECT_TRUE(parkingUpdateRequested);

  // The hours go back to 0 first, so that the next offset is the single minute alone, which also
  // brings out the singular wording of the notice.
  enter(TIME_SHIFT_HOURS, u"0");
  enter(TIME_SHIFT_MINS, u"1");
  EXPECT_EQ(notice(), "Time shifted 1 minute");
  EXPECT_EQ(trafficClient.toffset.load(), 1);

  enter(TIME_SHIFT_MINS, u"0");
  EXPECT_EQ(notice(), "Time shift = 0");
  EXPECT_FALSE(timeShiftActive);
  // A zero shift shows as an empty field although "0" is what gets stored, unlike the int table,
  // where the text equals the value.
  EXPECT_EQ(ui::windowText(gf_controlWindow(TIME_SHIFT_MINS)), u"");
  EXPECT_EQ(stored("TIME_SHIFT_MINS"), "0");
}

// MAX_FIT holds half-hour steps starting at 0.5 hours, so hours = MAX_FIT * 0.5 + 0.5: step 0 is
// 0.5 hours, 5 is 3 hours and 47 is 24 hours.
TEST_F(EditFields, MaxFitIsTypedInHoursAndStoredInHalfHours) {
  struct Case {
    std::u16string typed;
    bool changed;
    std::int32_t maxFit;
    std::u16string shown;
    std::string notice;
  };
  // The order matters, as nothing is reset between rows: the second 3.2 counts as unchanged only
  // because the first set step 5. Input goes to the nearest half hour (3.2 and 2.9 both give 3),
  // is held between 0.5 and 24, and empty text gives 24.
  const Case cases[] = {
      {u"3.2", true, 5, u"3", "The new MAX_FIT_FL is 3.0"},
      {u"3.2", false, 5, u"3", "Same MAX_FIT_FL value 3, no changes made"},
      {u"2.9", false, 5, u"3", "Same MAX_FIT_FL value 3, no changes made"},
      {u"0.3", true, 0, u"0.5", "The new MAX_FIT_FL is 0.5"},
      {u"30", true, 47, u"24", "The new MAX_FIT_FL is 24.0"},
      {u"7.5h", true, 14, u"7.5", "The new MAX_FIT_FL is 7.5"},
      {u"", true, 47, u"24", "The new MAX_FIT_FL is 24.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(os::utf16ToUtf8(c.typed));
    ui::setWindowText(gf_controlWindow(MAX_FIT_FL), c.typed);
    // Called directly to get its return value, which tells whether the value changed. Enter would
    // not do here: without an active park airport it leaves MAX_FIT alone, as
    // MaxFitWithoutAParkingFileChangesNothing shows.
    EXPECT_EQ(procesTbFloat(MAX_FIT_FL), c.changed);
    EXPECT_EQ(MAX_FIT.value(), c.maxFit);
    EXPECT_EQ(stored("MAX_FIT"), std::to_string(c.maxFit));
    // Exact comparison of floats works because multiples of 0.5 in this range have no rounding
    // error in binary.
    EXPECT_EQ(MAX_FIT_FL.value(), c.maxFit * 0.5F + 0.5F);
    EXPECT_EQ(ui::windowText(gf_controlWindow(MAX_FIT_FL)), c.shown);
    EXPECT_EQ(notice(), c.notice);
  }
}

TEST_F(EditFields, MaxFitRefusesWhatNamesNoNumberOfHours) {
  // Needed for Enter to reach the parsing at all; without it every check below would pass or fail
  // for the wrong reason.
  parkingActive = true;
  enter(MAX_FIT_FL, u"3.2");
  // An assertion that stops the test, since "unchanged" below means still 5, a value that differs
  // from the default of 47.
  ASSERT_EQ(MAX_FIT.value(), 5);
  // "nan" and the infinities are texts a float parser accepts, so they need a refusal of their
  // own; 1e50 is a number, but beyond the range of a float.
  for (const std::u16string text : {u"nan", u"inf", u"-inf", u"abc", u"1e50"}) {
    SCOPED_TRACE(os::utf16ToUtf8(text));
    enter(MAX_FIT_FL, text);
    EXPECT_EQ(MAX_FIT.value(), 5);
    EXPECT_EQ(MAX_FIT_FL.value(), 3.0F);
    EXPECT_EQ(stored("MAX_FIT"), "5");
    EXPECT_EQ(ui::windowText(gf_controlWindow(MAX_FIT_FL)), u"3");
    const std::string typed = os::utf16ToUtf8(text);
    const auto lines = log_.lines();
    // Only the start of the line and the typed text at its end are compared, not what lies
    // between. The typed text differs in each round, so a line logged by an earlier round cannot
    // satisfy a later one.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind("procesTbFloat exception ", 0) == 0 && line.ends_with(", h=" + typed + " ");
    }));
  }
}

// Differs from a refused text: there the field falls back to the value in effect, here it keeps
// "3.2" while the value stays at 24 hours and nothing is stored.
TEST_F(EditFields, MaxFitWithoutAParkingFileChangesNothing) {
  enter(MAX_FIT_FL, u"3.2");
  EXPECT_EQ(MAX_FIT.value(), 47);
  EXPECT_EQ(MAX_FIT_FL.value(), 24.0F);
  EXPECT_EQ(ui::windowText(gf_controlWindow(MAX_FIT_FL)), u"3.2") << "the typed text stays";
  EXPECT_EQ(stored("MAX_FIT"), std::nullopt);
}

TEST_F(EditFields, MaxFitAnnouncesTheRenewal) {
  parkingActive = true;
  secondCount = 3;
  enter(MAX_FIT_FL, u"12");
  EXPECT_EQ(notice(), "VNTR_P3D will respond in 12 seconds ...");
  EXPECT_TRUE(parkingUpdateRequested);
  EXPECT_TRUE(apfChanged);
}

// Each row saves a callsign, types another and checks that value, stored entry, field text,
// notice, removal request and unblock button agree.
TEST_F(EditFields, BlockCallsign) {
  struct Case {
    const char* name;
    std::string before;
    std::u16string typed;
    std::string after;
    std::string notice;
    bool requested;
  };
  const Case cases[] = {
      {"lower case is stored upper", "", u"klm123", "KLM123", "live aircraft with callsign \"KLM123\" will be blocked",
       true},
      {"blanks around go", "KLM123", u"  afr12\t", "AFR12", "live aircraft with callsign \"AFR12\" will be blocked",
       true},
      {"three characters", "KLM123", u"KLM", "KLM123", "callsign \"KLM\" is not valid", false},
      {"nine characters", "KLM123", u"KLM123456", "KLM123", "callsign \"KLM123456\" is not valid", false},
      // Counted in characters: four bytes of UTF-8 are three characters here.
      {"three characters, four bytes", "KLM123", u"\u00C4BC", "KLM123", "callsign \"\u00C4BC\" is not valid", false},
      {"already set", "KLM123", u"klm123", "KLM123", "callsign \"KLM123\" was already set ...", false},
      {"cleared", "KLM123", u"", "", "no more blocking of live aircraft \"KLM123\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share the program state, so the flag is lowered by hand; otherwise the request of
    // an accepted callsign would still be up in the rows that expect none.
    removeBlockedRequested = false;
    BLOCK_CALLSIGN.setAndSave(c.before);
    // The button starts in the state that fits the old callsign, so a refused text must leave it
    // enabled and clearing must disable it.
    ui::enableWindow(gf_controlWindow(UNBLOCK_BUTTON), !c.before.empty());
    enter(BLOCK_CALLSIGN, c.typed);
    EXPECT_EQ(BLOCK_CALLSIGN.value(), c.after);
    // A cleared callsign is stored as an empty entry, not removed from the file.
    EXPECT_EQ(stored("BLOCK_CALLSIGN"), c.after);
    EXPECT_EQ(fieldText(BLOCK_CALLSIGN), c.after);
    EXPECT_EQ(notice(), c.notice);
    EXPECT_TRUE(logHas(c.notice));
    EXPECT_EQ(removeBlockedRequested.load(), c.requested);
    EXPECT_EQ(ui::isWindowEnabled(gf_controlWindow(UNBLOCK_BUTTON)), !c.after.empty());
  }
}

// The typed code is raised to upper case, then must have four characters, differ from the current
// one and be in the airport list; a refusal puts the old code back into the field.
TEST_F(EditFields, Destination) {
  struct Case {
    const char* name;
    std::string before;
    std::u16string typed;
    std::string after;
    std::string notice;
    bool rereadEnabled;  // afterwards, the button disabled before
  };
  const Case cases[] = {
      {"known airport", "", u"eham", "EHAM", "New destination: EHAM", false},
      {"not four characters", "EDDF", u"EHA", "EDDF", "destination \"EHA\" is not valid", false},
      {"already set", "EDDF", u"eddf", "EDDF", "destination \"EDDF\" was already set ...", false},
      {"unknown airport", "EDDF", u"ZZZZ", "EDDF", "destination \"ZZZZ\" is unknown ...", false},
      // Saved as cleared: the next start must not bring it back.
      {"cleared", "EDDF", u"", "", "destination set to empty", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DESTINATION.setAndSave(c.before);
    // Disabled first, so that a case that enables it shows.
    ui::enableWindow(gf_controlWindow(REREAD_BUTTON), false);
    enter(DESTINATION, c.typed);
    EXPECT_EQ(DESTINATION.value(), c.after);
    EXPECT_EQ(stored("DESTINATION"), c.after);
    EXPECT_EQ(fieldText(DESTINATION), c.after);
    EXPECT_EQ(notice(), c.notice);
    EXPECT_TRUE(logHas(c.notice));
    // Among these rows only clearing enables the button; setting a new destination does not.
    EXPECT_EQ(ui::isWindowEnabled(gf_controlWindow(REREAD_BUTTON)), c.rereadEnabled);
  }
}

TEST_F(EditFields, InstallPathThatIsNoFolderIsRefused) {
  const std::filesystem::path file = appData_.path() / "Prepar3D.exe";
  testing_support::writeFile(file, "not a folder");
  struct Case {
    const char* name;
    std::filesystem::path typed;
  };
  // The first path is never created and the second exists but is a regular file; both get the same
  // refusal, so existing is not enough.
  const Case cases[] = {{"missing", appData_.path() / "missing"}, {"a regular file", file}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SIM_INSTALL_PATH.setAndSave("/old/path");
    // The path is typed into ALL_INSTALL_PATH, but the value and the stored entry checked below
    // belong to SIM_INSTALL_PATH.
    enter(ALL_INSTALL_PATH, os::utf8ToUtf16(c.typed.string()));
    const std::string refusal = "This install path does not exist: " + c.typed.string();
    EXPECT_EQ(notice(), refusal);
    EXPECT_TRUE(logHas(refusal));
    EXPECT_EQ(SIM_INSTALL_PATH.value(), "/old/path");
    EXPECT_EQ(stored("SIM_INSTALL_PATH"), "/old/path");
    EXPECT_FALSE(exitRequested);
  }
}

TEST_F(EditFields, InstallPathThatExistsIsTakenAndRestarts) {
  const std::filesystem::path folder = appData_.path() / "Prepar3D v5";
  // The folder has to exist before Enter, as the check on the path decides between refusal and
  // restart.
  std::filesystem::create_directories(folder);
  // The restart would start the next session through the window: it runs without one.
  mainWindow = nullptr;
  enter(ALL_INSTALL_PATH, os::utf8ToUtf16(folder.string()));
  // The exit thread runs on the stepped clock: what it did is read from the log once it ended.
  gf_joinExitThreads();
  EXPECT_EQ(SIM_INSTALL_PATH.value(), folder.string());
  EXPECT_EQ(stored("SIM_INSTALL_PATH"), folder.string());
  EXPECT_TRUE(logHas("Install path exists, VNTR_P3D will restart"));
  EXPECT_TRUE(logHas("Exiting: RESTART_IPP"));
  EXPECT_TRUE(logHas("Restarting after 3 seconds"));
}

// Empty text skips the refusal that a missing folder gets: the old path is replaced by an empty
// stored entry and no exit is requested.
TEST_F(EditFields, EmptyInstallPathEmptiesItWithoutARestart) {
  SIM_INSTALL_PATH.setAndSave("/old/path");
  enter(ALL_INSTALL_PATH, u"");
  EXPECT_EQ(SIM_INSTALL_PATH.value(), "");
  EXPECT_EQ(stored("SIM_INSTALL_PATH"), "");
  EXPECT_FALSE(exitRequested);
}

// A text that cannot be read is no text the user typed: it empties nothing.
TEST_F(EditFields, UnreadableTextChangesNothing) {
  SIM_INSTALL_PATH.setAndSave("/old/path");
  BLOCK_CALLSIGN.setAndSave("KLM123");
  DESTINATION.setAndSave("EDDF");
  for (ParameterControl* field : std::vector<ParameterControl*>{&ALL_INSTALL_PATH, &BLOCK_CALLSIGN, &DESTINATION}) {
    ui::enableWindow(gf_controlWindow(*field), true);
    // A lone high surrogate is not valid UTF-16 and has no UTF-8 form. If the failed conversion
    // were taken as empty text, each of these three fields would be cleared.
    ui::setWindowText(gf_controlWindow(*field), std::u16string(1, char16_t(0xD800)));
    ui::driver::pressEnter(gf_controlWindow(*field));
    ui::driver::pumpUntilIdle();
  }
  // The stored entries are compared because a wrongly cleared field would have saved an empty one.
  EXPECT_EQ(stored("SIM_INSTALL_PATH"), "/old/path");
  EXPECT_EQ(stored("BLOCK_CALLSIGN"), "KLM123");
  EXPECT_EQ(stored("DESTINATION"), "EDDF");
  EXPECT_FALSE(removeBlockedRequested);
  EXPECT_FALSE(exitRequested);
}

// The file system cannot say whether the path exists: told so, nothing changes, nothing ends.
TEST_F(EditFields, InstallPathThatCannotBeCheckedIsReported) {
  SIM_INSTALL_PATH.setAndSave("/old/path");
  // A single name of 300 characters is over the 255 that common file systems allow, so the query
  // ends in an error instead of a plain "does not exist".
  const std::string tooLong = (appData_.path() / std::string(300, 'a')).string();
  enter(ALL_INSTALL_PATH, os::utf8ToUtf16(tooLong));
  // Only the beginning is compared, since the reason in the parentheses is worded by the system.
  EXPECT_EQ(notice().rfind("This install path cannot be checked: " + tooLong + " (", 0), 0u) << notice();
  EXPECT_EQ(stored("SIM_INSTALL_PATH"), "/old/path");
  EXPECT_FALSE(exitRequested);
}
