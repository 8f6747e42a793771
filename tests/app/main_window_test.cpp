/*
 * Opens the main window, changes the shared state behind it and judges the result by painted
 * pixels, the parameters file and the log. The paint tests write to mainWindowState and the other
 * globals, invalidate the band concerned and pump messages; a pixel read before the pump would
 * still show the earlier frame. The exit tests send the window its message directly and then look
 * at what was stored and logged. Settings and log lie in a temporary folder that each test reaches
 * through APPDATA, so the folder has to be in force before a window is opened.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "airports/park_airport.h"
#include "airports/parking_file.h"
#include "app/app_test_support.h"
#include "app/exit_restart.h"
#include "app/main_window.h"
#include "platform/os/clock.h"
#include "platform/ui/driver.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"
#include "shell/version.h"

using namespace hvl;

namespace {

// The folder the test program was started in (its build folder), taken before any test
// changes the working directory: the pictures of the window are kept there.
const std::filesystem::path startDirectory = std::filesystem::current_path();

// Colour values hold blue in the high byte and red in the low one: 0x00FFCC99 is blue FF, green
// CC, red 99.
constexpr ui::COLORREF white = 0x00FFFFFF;
constexpr ui::COLORREF lightBlue = 0x00FFCC99;
constexpr ui::COLORREF none = 0xFFFFFFFF;  // "no text expected" in the tables

// Client coordinates, half open: {0, 0, 3, 28} covers columns 0 to 2 and rows 0 to 27, 84 pixels,
// and leaves out the white line at y 28.
struct Area {
  int left, top, right, bottom;  // right and bottom exclusive
};

// The area a text drawn at (x, y) can cover, cut at the right at x + width.
Area textArea(int x, int y, int width) { return {x, y, x + width, y + ui::fontLineHeight()}; }

// The members are built before the constructor body runs, so gf_dataFolder() is first asked for
// here once APPDATA names the temporary folder. The destructor body in turn runs before they go,
// while the log and the folder still exist.
class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() { std::filesystem::create_directories(gf_dataFolder()); }
  // A close request has started the exit thread: it ends before the folders go. The window
  // goes with the test, so that the next one finds none.
  ~MainWindowTest() override {
    // The join comes first: an exit thread still running could otherwise use the window or the
    // folder while they are taken down.
    gf_joinExitThreads();
    // The handle is passed on only while it still names a window; a test may have ended with none,
    // or with a failed open.
    testing_support::closeMainWindow(ui::isWindow(opened) ? opened : nullptr);
    opened = nullptr;
  }

  void SetUp() override { ASSERT_TRUE(testing_support::registerMainWindowClass()); }

  // Creates the window and pumps until idle, so that the first paint is done when a test reads
  // pixels. The handle is noted even when creation fails, and the result tells the caller which it
  // was.
  static bool open() {
    const bool created = initInstance(nullptr, u"VNTR_P3D");
    opened = mainWindow.load();
    ui::driver::pumpUntilIdle();
    return created;
  }

  // The window the test opened, also when the test has let go of mainWindow.
  static inline ui::HWND opened = nullptr;

  // Reads through mainWindow, not through opened, so it is of use only while the program itself
  // still holds the window.
  static ui::COLORREF pixel(int x, int y) { return ui::driver::pixel(mainWindow.load(), x, y); }

  // Tests mostly ask only whether the count is above zero: glyph shapes depend on the font, but a
  // text in the right colour leaves at least one such pixel.
  static int countColour(const Area& a, ui::COLORREF colour) {
    int count = 0;
    for (int y = a.top; y < a.bottom; ++y)
      for (int x = a.left; x < a.right; ++x) count += pixel(x, y) == colour ? 1 : 0;
    return count;
  }

  // Zero means that the whole area is plain background, which is how the tests prove that nothing
  // was drawn there. The edges must be in order, as the size is taken from their differences.
  static int countOther(const Area& a, ui::COLORREF background) {
    const int all = (a.right - a.left) * (a.bottom - a.top);
    return all - countColour(a, background);
  }

  // The path starts from startDirectory, so a later change of the working directory does not move
  // the picture.
  static void keepPicture(const std::string& name) {
    EXPECT_TRUE(ui::driver::savePng(mainWindow.load(), startDirectory / name)) << name;
  }

  testing_support::TempDir appData;
  testing_support::ScopedEnv appDataEnv{"APPDATA", appData.path().string()};
  testing_support::LogFixture log;
};

// Reads the file afresh on each call, so it reports what was really written and not the value in
// memory. A file that is absent or does not parse gives nullopt.
std::optional<std::int32_t> storedInt(const std::string& key) {
  pugi::xml_document document;
  if (!document.load_file(gf_parametersXmlPath().c_str())) return std::nullopt;
  return gf_getIntParameter(document, key);
}

void writeParameters(const std::string& body) {
  testing_support::writeFile(gf_parametersXmlPath(),
                             "<?xml version=\"1.0\"?>\n<parameters>\n" + body + "</parameters>\n");
}

// The LOG entry puts a setting unrelated to the position in the file, as a stored file would have.
std::string positionParameters(int x, int y) {
  return "  <parameter name=\"LOG\" value=\"true\" />\n"
         "  <parameter name=\"MAIN_WINDOW_X\" value=\"" +
         std::to_string(x) + "\" />\n  <parameter name=\"MAIN_WINDOW_Y\" value=\"" + std::to_string(y) + "\" />\n";
}

// Sets only the values in memory; the file stays as it is. Values outside the limits are clamped,
// as they are when the program sets them.
void setPosition(std::int32_t x, std::int32_t y) {
  MAIN_WINDOW_X.setClamped(x);
  MAIN_WINDOW_Y.setClamped(y);
}

}  // namespace

TEST_F(MainWindowTest, PaintsTheBandsLinesAndTitle) {
  ASSERT_TRUE(open());
  ASSERT_NE(mainWindow.load(), nullptr);
  keepPicture("main_window.png");

  // Probe points lie where no text or control covers the band, so one pixel is enough to name its
  // colour.
  struct Probe {
    const char* what;
    int x, y;
    ui::COLORREF colour;
  };
  const Probe probes[] = {
      {"title row", 600, 14, blackColour},
      {"status panel", 600, 50, blackColour},
      {"controls band, under the install path", 620, 137, lightBlue},
      {"controls band, right edge", 870, 240, lightBlue},
      {"statistics band", 600, 420, blackColour},
      {"status line", 600, 470, limeColour},
      {"white line y 28", 870, 28, white},
      {"white line y 113", 870, 113, white},
      {"white line y 392", 870, 392, white},
      // Drawn, then covered by the status line, which paints its whole band last.
      {"white line y 449 under the status line", 870, 449, limeColour},
      {"separator y 140", 870, 140, blackColour},
      {"separator y 168", 630, 168, blackColour},
      {"separator y 196", 630, 196, blackColour},
      {"separator y 224", 870, 224, blackColour},
      {"separator y 252", 630, 252, blackColour},
      {"separator y 280", 630, 280, blackColour},
      {"separator y 308", 870, 308, blackColour},
      {"short separator ends at the vertical", 660, 168, lightBlue},
      {"vertical x 642, top", 642, 150, blackColour},
      {"vertical x 642, bottom", 642, 300, blackColour},
      {"below the vertical", 642, 310, lightBlue},
  };
  for (const auto& p : probes) {
    EXPECT_EQ(pixel(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
  }

  const std::string version = programVersion.toString();
  // The version is widened character by character, which is right only for plain ASCII such as
  // digits and dots. The measured width gives the column where the text ends, counted from its
  // start at x 3.
  const int versionEnd = 3 + ui::textWidth(u"Version " + std::u16string(version.begin(), version.end()));
  const int nameEnd = 390 + ui::textWidth(u"VNTR_P3D");
  EXPECT_GT(countColour({3, 0, std::max(60, versionEnd), 28}, limeColour), 0);
  EXPECT_GT(countColour({390, 0, 450, 28}, limeColour), 0);
  // Nothing else in the title row: left of the version, between the texts, right of the name.
  EXPECT_EQ(countOther({0, 0, 3, 28}, blackColour), 0);
  // Two pixels are left free on either side of the gap: it starts at versionEnd + 2 and stops at
  // 388, two before the name at 390.
  EXPECT_EQ(countOther({versionEnd + 2, 0, 388, 28}, blackColour), 0);
  EXPECT_EQ(countOther({nameEnd + 2, 0, 880, 28}, blackColour), 0);
}

TEST_F(MainWindowTest, LightsFollowTheSimulatorAndServiceState) {
  ASSERT_TRUE(open());
  // One row of inputs with the colours they must give. The simulator light, the title colour and
  // the four service texts are listed apart because they follow different inputs.
  struct Case {
    const char* what;
    bool connected, running;
    const char* title;
    bool wingspanKnown, idle, authenticated;
    int weatherLight, trafficLight, qnh;
    ui::COLORREF simLight, serviceLight;
    ui::COLORREF titleText;  // at (5, 63); none when not drawn
    bool qnhText, liveText;
    ui::COLORREF weatherText, trafficText;
  };
  // A lime simulator light takes connection, running flight and title together; with any one
  // missing it is yellow, or red when unconnected. An unknown wingspan turns only the title
  // yellow. For the reader texts, 1 gives lime, 2 yellow and 3 no text. The QNH of 1013 is
  // therefore shown with weatherLight 1, but not with 3, and never without authentication.
  const Case cases[] = {
      {"nothing yet", false, false, "", true, true, false, 3, 3, 0, redColour, blackColour, none, false, false, none,
       none},
      {"connected, no title", true, true, "", true, true, false, 3, 3, 0, yellowColour, blackColour, none, false, false,
       none, none},
      {"connected, paused", true, false, "Boeing 737", true, true, false, 3, 3, 0, yellowColour, blackColour,
       yellowColour, false, false, none, none},
      {"flight running", true, true, "Boeing 737", true, true, false, 3, 3, 0, limeColour, blackColour, limeColour,
       false, false, none, none},
      {"wingspan unknown", true, true, "Boeing 737", false, true, false, 3, 3, 0, limeColour, blackColour, yellowColour,
       false, false, none, none},
      {"service authenticated", false, false, "", true, false, true, 1, 2, 1013, redColour, limeColour, none, true,
       true, limeColour, yellowColour},
      {"authenticated, qnh 0", false, false, "", true, false, true, 2, 3, 0, redColour, limeColour, none, false, false,
       yellowColour, none},
      {"authenticated, readers stopped", false, false, "", true, false, true, 3, 3, 1013, redColour, limeColour, none,
       false, false, none, none},
      {"not idle, not authenticated", false, false, "", true, false, false, 1, 1, 1013, redColour, redColour, none,
       false, false, none, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from the same state, so that a field left from the case before cannot
    // decide the result.
    mainWindowState.reset();
    mainWindowState.simConnected = c.connected;
    mainWindowState.simRunningShown = c.running;
    mainWindowState.userTitleText.set(c.title);
    mainWindowState.simulatorText.set("Prepar3D v5.4 connected ");
    mainWindowState.userWingspanKnown = c.wingspanKnown;
    mainWindowState.serviceIdle = c.idle;
    mainWindowState.serviceAuthenticated = c.authenticated;
    mainWindowState.weatherLight = c.weatherLight;
    mainWindowState.trafficLight = c.trafficLight;
    mainWindowState.qnhShown = c.qnh;
    // The live count stays at 7 in all cases, so whether its text appears depends on the
    // authentication and trafficLight alone.
    mainWindowState.liveCountShown = 7;
    gf_invalidateBand(statusPanelBand);
    ui::driver::pumpUntilIdle();

    EXPECT_EQ(pixel(410, 40), c.simLight);
    EXPECT_EQ(pixel(440, 40), c.serviceLight);
    EXPECT_EQ(pixel(425, 40), blackColour);                         // the line between the lights
    EXPECT_GT(countColour(textArea(398, 63, 26), blackColour), 0);  // "Sim"
    EXPECT_GT(countColour(textArea(430, 63, 22), blackColour), 0);  // "RT"

    // The simulator texts only while connected, in the light's colour.
    EXPECT_EQ(countColour(textArea(5, 35, 300), c.simLight) > 0, c.connected);
    // The title is looked for by colour where one is expected. Otherwise the area up to x 385 must
    // be all black; it stops short of the "Sim" label at x 398.
    if (c.titleText != none) {
      EXPECT_GT(countColour(textArea(5, 63, 200), c.titleText), 0);
    } else {
      EXPECT_EQ(countOther(textArea(5, 63, 380), blackColour), 0);
    }

    EXPECT_EQ(countColour(textArea(642, 63, 100), limeColour) > 0, c.qnhText);
    EXPECT_EQ(countColour(textArea(642, 91, 100), limeColour) > 0, c.liveText);
    if (c.weatherText != none) {
      EXPECT_GT(countColour(textArea(458, 63, 80), c.weatherText), 0);
    } else {
      EXPECT_EQ(countOther(textArea(458, 63, 80), blackColour), 0);
    }
    if (c.trafficText != none) {
      EXPECT_GT(countColour(textArea(458, 91, 80), c.trafficText), 0);
    } else {
      EXPECT_EQ(countOther(textArea(458, 91, 80), blackColour), 0);
    }
    // The empty check runs from x 642 to the window's right edge at 880, wider than the check for
    // the text, so a text drawn further right is caught too.
    if (!c.qnhText) {
      EXPECT_EQ(countOther(textArea(642, 63, 238), blackColour), 0);
    }
    if (!c.liveText) {
      EXPECT_EQ(countOther(textArea(642, 91, 238), blackColour), 0);
    }
  }
}

TEST_F(MainWindowTest, CountsTurnFromWaitingToKnown) {
  ASSERT_TRUE(open());
  struct Case {
    std::int64_t liveries;
    int simaddon;
    bool scanComplete;
    int thirdparty;
    ui::COLORREF liveriesColour, simaddonColour, thirdpartyColour;
  };
  // Both -1 and 0 liveries count as unknown and stay red. The simaddon count needs a finished scan
  // as well as airports: 5 found with the scan still running is yellow, while 2 thirdparty
  // airports are lime in the same row.
  const Case cases[] = {
      {-1, 0, true, 0, redColour, yellowColour, yellowColour},
      {0, 0, false, 0, redColour, yellowColour, yellowColour},
      {1234, 5, true, 2, limeColour, limeColour, limeColour},
      {1234, 5, false, 2, limeColour, yellowColour, limeColour},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.liveries);
    mainWindowState.liveryCountShown = c.liveries;
    mainWindowState.simaddonAirportCount = c.simaddon;
    mainWindowState.simaddonScanComplete = c.scanComplete;
    mainWindowState.thirdpartyAirportCount = c.thirdparty;
    gf_invalidateBand(statusPanelBand);
    ui::driver::pumpUntilIdle();
    EXPECT_GT(countColour(textArea(5, 91, 130), c.liveriesColour), 0);
    EXPECT_GT(countColour(textArea(141, 91, 130), c.simaddonColour), 0);
    EXPECT_GT(countColour(textArea(278, 91, 115), c.thirdpartyColour), 0);
  }
}

TEST_F(MainWindowTest, StatisticsNeedAParkAirport) {
  ASSERT_TRUE(open());
  // Each case names areas that must hold a colour and areas that must be plain black, so a text in
  // the wrong place fails as surely as a missing one.
  struct Case {
    const char* what;
    const char* code;
    bool loaded, parkTrafficOnly, week, standOk;
    const char* stand;
    int maxPark;
    // What must be drawn where, and where nothing may be.
    std::vector<std::pair<Area, ui::COLORREF>> drawn;
    std::vector<Area> empty;
  };
  // The second row lies 28 pixels below the first, at y 427. The two helpers build areas of one
  // text line's height in these rows from a left and a right edge.
  const int row1 = 399;
  const int row2 = row1 + 28;
  const auto r1 = [&](int x, int right) { return Area{x, row1, right, row1 + ui::fontLineHeight()}; };
  const auto r2 = [&](int x, int right) { return Area{x, row2, right, row2 + ui::fontLineHeight()}; };
  // The band between its neighbours: the white line at y 392 above it and the status line from y
  // 448 on are left out, since neither is black.
  const Area wholeBand{0, 393, 880, 448};
  // An empty airport code blanks the band, and failed stands leave only the yellow label. A
  // missing reserved stand is red, while an empty stand name draws nothing even with standOk true.
  // With maxPark 0 both static figures from x 430 to 708 go; with 12 they are drawn, but the week
  // setting still removes the average at x 571.
  const Case cases[] = {
      {"no park airport", "", true, false, false, true, "A12", 10, {}, {wholeBand}},
      {"stands failed to load",
       "EDDF",
       false,
       false,
       false,
       true,
       "A12",
       10,
       {{r1(5, 85), yellowColour}},
       {{85, 393, 880, 448}, {0, row2, 880, 448}}},
      {"loaded, reserved stand missing",
       "EDDF",
       true,
       false,
       false,
       false,
       "A12",
       0,
       {{r1(5, 85), limeColour},
        {r1(85, 370), limeColour},
        {r1(430, 571), limeColour},
        {r1(571, 748), redColour},
        {r1(748, 880), limeColour},
        {r2(5, 111), limeColour},
        {r2(111, 249), limeColour},
        {r2(708, 880), limeColour}},
       {r2(430, 708)}},
      {"park traffic only",
       "EDDF",
       true,
       true,
       false,
       true,
       "A12",
       0,
       {{r1(571, 748), limeColour}},
       {r1(430, 571), r2(430, 880)}},
      {"no reserved stand, max park set",
       "EDDF",
       true,
       false,
       false,
       true,
       "",
       12,
       {{r2(430, 571), limeColour}, {r2(571, 708), limeColour}, {r2(708, 880), limeColour}},
       {r1(571, 748)}},
      {"week: no static average",
       "EDDF",
       true,
       false,
       true,
       true,
       "",
       12,
       {{r2(430, 571), limeColour}},
       {r2(571, 708)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    parkAirport.set({c.code, "FRA", 50.03, 8.57, 364});
    reservedStand.set(c.stand);
    parkRtTrafficWeek = 3;
    // These settings are globals outside mainWindowState, so each case sets them itself, through
    // liveValue and without touching the parameters file.
    RT_PARKTRAFFIC_ONLY.liveValue = c.parkTrafficOnly;
    WEEK.liveValue = c.week;
    mainWindowState.parkAirportLoaded = c.loaded;
    mainWindowState.reservedStandOk = c.standOk;
    mainWindowState.parkAirportName.set("Frankfurt");
    mainWindowState.parkAirportPublisher.set("simaddon");
    mainWindowState.qualityText.set("80/20");
    mainWindowState.maxParkShown = c.maxPark;
    mainWindowState.maxParkPercentShown = 40;
    mainWindowState.staticAverageFit = 2.5f;
    mainWindowState.liveParkedAverageFit = -1.0f;
    gf_invalidateBand(statisticsBand);
    ui::driver::pumpUntilIdle();
    for (const auto& [area, colour] : c.drawn) {
      EXPECT_GT(countColour(area, colour), 0) << "at x " << area.left << " y " << area.top;
    }
    for (const auto& area : c.empty) {
      EXPECT_EQ(countOther(area, blackColour), 0) << "at x " << area.left << " y " << area.top;
    }
    // One case with nearly all the figures drawn is kept as a picture for looking at.
    if (std::string(c.what) == "loaded, reserved stand missing") keepPicture("main_window_statistics.png");
  }
}

TEST_F(MainWindowTest, StatusLineShowsNoticeAndError) {
  ASSERT_TRUE(open());
  // The notice and the error are drawn at the same place, so one area serves for both; the probe
  // at x 600 lies clear of the text and shows the band's background.
  const Area text = textArea(3, 455, 200);
  EXPECT_EQ(pixel(600, 470), limeColour);
  EXPECT_EQ(countColour(text, yellowColour), 0);

  gf_showNotice("Loading stands", false);
  ui::driver::pumpUntilIdle();
  EXPECT_EQ(pixel(600, 470), limeColour);
  EXPECT_GT(countColour(text, yellowColour), 0);

  gf_showError("simulator not found");
  ui::driver::pumpUntilIdle();
  EXPECT_EQ(pixel(600, 470), redColour);
  // Near the band's top edge, to show that the error colour fills the full height and covers the
  // white line at y 449 as well.
  EXPECT_EQ(pixel(870, 449), redColour);
  EXPECT_GT(countColour(text, yellowColour), 0);
  keepPicture("main_window_error.png");

  gf_clearError();
  ui::driver::pumpUntilIdle();
  EXPECT_EQ(pixel(600, 470), limeColour);
  // The whole band must be lime here, text included: the earlier notice does not come back when
  // the error is cleared.
  EXPECT_EQ(countOther({0, 448, 880, 476}, limeColour), 0);
}

TEST_F(MainWindowTest, StoredPositionAtALimitOpensAtTheDefault) {
  struct Case {
    const char* what;
    std::optional<std::string> file;  // parameters.xml as stored; nullopt: none
    int openX, openY;
    std::optional<std::int32_t> storedX, storedY;  // afterwards; nullopt: no file
    bool fileUnchanged;
  };
  // A value at a limit counts as unusable and is replaced by the default, each coordinate on its
  // own. A stored x of -40000 is clamped to -30000, which is the minimum, so the window opens at
  // 400 and 400 is written back, while y stays 45. Where nothing needs replacing, the file must
  // keep its exact bytes, and a missing file must not be created.
  const Case cases[] = {
      {"x at the minimum", positionParameters(-30000, 20), 400, 20, 400, 20, false},
      {"x at the maximum, y at the minimum", positionParameters(30000, -30000), 400, 20, 400, 20, false},
      {"y at the maximum", positionParameters(123, 30000), 123, 20, 123, 20, false},
      {"x beyond the minimum", positionParameters(-40000, 45), 400, 45, 400, 45, false},
      {"sound position", positionParameters(123, 45), 123, 45, 123, 45, true},
      {"no position stored", std::string("  <parameter name=\"LOG\" value=\"true\" />\n"), 400, 20, std::nullopt,
       std::nullopt, true},
      {"no file", std::nullopt, 400, 20, std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts as a fresh program does: defaults in force.
    setPosition(MAIN_WINDOW_X.defaultValue, MAIN_WINDOW_Y.defaultValue);
    // The file of the case before has to go, or the case without a file would read that one.
    std::filesystem::remove(gf_parametersXmlPath());
    if (c.file) writeParameters(*c.file);
    // Taken from the disk after writing, so the later comparison is between two reads of the same
    // kind.
    const std::string before = c.file ? testing_support::readFile(gf_parametersXmlPath()) : std::string();

    ASSERT_TRUE(open());
    ui::Rect rect;
    ASSERT_TRUE(ui::getWindowRect(mainWindow.load(), rect));
    EXPECT_EQ(rect.left, c.openX);
    EXPECT_EQ(rect.top, c.openY);
    EXPECT_EQ(rect.right - rect.left, 880);
    // The outer height: the client area's 476 rows and 40 more outside it.
    EXPECT_EQ(rect.bottom - rect.top, 516);
    EXPECT_EQ(storedInt("MAIN_WINDOW_X"), c.storedX);
    EXPECT_EQ(storedInt("MAIN_WINDOW_Y"), c.storedY);
    if (c.fileUnchanged && c.file) {
      EXPECT_EQ(testing_support::readFile(gf_parametersXmlPath()), before);
    }
    if (!c.file) {
      EXPECT_FALSE(std::filesystem::exists(gf_parametersXmlPath()));
    }
  }
}

TEST_F(MainWindowTest, UnreadableSettingsFileLeavesTheDefaultsAndTheFile) {
  // The text breaks off inside an attribute, so it is not well-formed XML and cannot be parsed.
  // The defaults must then apply without being saved, as saving would overwrite whatever the user
  // could still rescue from the file.
  testing_support::writeFile(gf_parametersXmlPath(), "<parameters><parameter name=\"MAIN_WINDOW_X\" value=");
  const std::string before = testing_support::readFile(gf_parametersXmlPath());
  ASSERT_TRUE(open());
  ui::Rect rect;
  ASSERT_TRUE(ui::getWindowRect(mainWindow.load(), rect));
  EXPECT_EQ(rect.left, 400);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(testing_support::readFile(gf_parametersXmlPath()), before);
}

TEST_F(MainWindowTest, WaitsForTheStateRecordThenGivesUp) {
  // The clock is declared before the guard that puts it in use, so it is destroyed after it and is
  // never in force when gone.
  os::ManualClock clock;
  os::ScopedClock useClock(clock);
  const auto start = clock.steadyNow();
  mainWindowState.ready = false;
  EXPECT_FALSE(initInstance(nullptr, u"VNTR_P3D"));
  // The wait is 18 steps of 50 ms, 900 ms in all, and passes on the manual clock, so the test can
  // demand the exact length.
  EXPECT_EQ(clock.steadyNow() - start, std::chrono::milliseconds(18 * 50));
  EXPECT_EQ(mainWindow.load(), nullptr);

  mainWindowState.ready = true;
  const auto second = clock.steadyNow();
  // A failed start leaves nothing behind that stops a second one: the same call succeeds once the
  // record is ready.
  EXPECT_TRUE(initInstance(nullptr, u"VNTR_P3D"));
  EXPECT_EQ(clock.steadyNow(), second);  // no wait once the record is ready
  EXPECT_NE(mainWindow.load(), nullptr);
}

TEST_F(MainWindowTest, FinalExitSavesThePositionAndClosesTheLog) {
  // These seconds since 1970 are the time in the last expected log line, which can therefore be
  // compared word for word.
  os::ManualClock clock(1'700'000'000);
  os::ScopedClock useClock(clock);
  ASSERT_TRUE(open());
  struct Case {
    const char* what;
    int previousX, previousY;  // the values in force before the exit
    int movedX, movedY;        // where the user left the window
    int savedX, savedY;
  };
  // The first case runs while the log is still open; the others after it was closed.
  const Case cases[] = {
      {"beyond the left limit", 250, 120, -40000, 120, 250, 120},
      {"moved", 400, 20, 250, 120, 250, 120},
      {"beyond the lower right limits", 300, 200, 31000, 40000, 300, 200},
      {"exactly at the upper limit", 300, 200, 30000, 500, 300, 500},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setPosition(c.previousX, c.previousY);
    ui::topLevelMoved(mainWindow.load(), c.movedX, c.movedY);
    // Sent and not posted, so the exit work is done when the call returns; nothing is pumped here,
    // which leaves the quit waiting for the check at the end.
    EXPECT_EQ(ui::sendMessage(mainWindow.load(), ui::WM_APP + 2, 0, 0), 0);
    EXPECT_EQ(storedInt("MAIN_WINDOW_X"), c.savedX);
    EXPECT_EQ(storedInt("MAIN_WINDOW_Y"), c.savedY);
    EXPECT_EQ(MAIN_WINDOW_X.value(), c.savedX);
    EXPECT_EQ(MAIN_WINDOW_Y.value(), c.savedY);
    if (first) {
      EXPECT_FALSE(logFile.is_open());
      const auto lines = log.lines();
      // Guards the step four back from the end, which would be invalid on a shorter log.
      ASSERT_GE(lines.size(), 4u);
      const std::vector<std::string> last(lines.end() - 4, lines.end());
      // The order shows the steps: both clamped coordinates are set first, then x is put back to
      // 250 because -30000 is the limit. The time comes last, before the log is closed.
      EXPECT_EQ(last, (std::vector<std::string>{"MAIN_WINDOW_X=-30000", "MAIN_WINDOW_Y=120", "MAIN_WINDOW_X=250",
                                                "Tue Nov 14 22:13:20 2023"}));
      first = false;
    }
  }
  // The message loop is told to quit: the quit comes before the pending repaint.
  ui::invalidateRect(mainWindow.load(), nullptr, true);
  // peekMessage returns false for the quit even though a repaint is waiting. The window itself
  // still exists, as the final exit does not destroy it.
  ui::Msg msg;
  EXPECT_FALSE(ui::peekMessage(msg));
  EXPECT_TRUE(ui::isWindow(mainWindow.load()));
}

TEST_F(MainWindowTest, FinalExitWithoutAWindowRectangleKeepsTheStoredPosition) {
  writeParameters(positionParameters(123, 45));
  ASSERT_TRUE(open());
  const ui::HWND window = mainWindow.load();
  // The handle is kept in a local for sending the message, and in opened, from which the
  // destructor still closes the window.
  mainWindow = nullptr;  // no rectangle to be had
  EXPECT_EQ(ui::sendMessage(window, ui::WM_APP + 2, 0, 0), 0);
  EXPECT_EQ(storedInt("MAIN_WINDOW_X"), 123);
  EXPECT_EQ(storedInt("MAIN_WINDOW_Y"), 45);
  EXPECT_FALSE(logFile.is_open());
  ASSERT_FALSE(log.lines().empty());
  // This test runs on the ordinary clock, so only the length of the closing time line, 24
  // characters, can be compared.
  EXPECT_EQ(log.lines().back().size(), std::string("Tue Nov 14 22:13:20 2023").size());
}

TEST_F(MainWindowTest, CloseButtonAsksForAnExitAndKeepsTheWindow) {
  ASSERT_TRUE(open());
  ui::driver::pressClose(mainWindow.load());
  ui::driver::pumpUntilIdle();
  // The close button only starts the exit: it sets the notice, the request and the reason, and the
  // window must outlive all three so that the notice can be seen.
  EXPECT_EQ(gf_statusLineSnapshot().noticeText, "Close window button clicked, closing VNTR_P3D ...");
  EXPECT_TRUE(exitRequested);
  EXPECT_EQ(exitReason.load(), ExitReason::USER_CLOSED_SIM);
  EXPECT_TRUE(ui::isWindow(mainWindow.load()));
  EXPECT_GT(countColour(textArea(3, 455, 300), yellowColour), 0);
  // The notice is for the status line alone and must not turn up in the log.
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("Close window"), std::string::npos) << line;
  // No quit is pending: the next message is the repaint, and the window still paints.
  ui::invalidateRect(mainWindow.load(), nullptr, true);
  // Here peekMessage has to return true; had the close button already asked for the quit, it would
  // return false as after a final exit.
  ui::Msg msg;
  ASSERT_TRUE(ui::peekMessage(msg));
  EXPECT_EQ(msg.message, ui::WM_PAINT);
  ui::dispatchMessage(msg);
  EXPECT_EQ(pixel(600, 470), limeColour);
}

TEST_F(MainWindowTest, EditFieldsGetTheBandColour) {
  ASSERT_TRUE(open());
  // Both messages must get the same answer. The device context travels as a pointer in the first
  // parameter, and the brush comes back as the result.
  for (const ui::UINT message : {ui::WM_CTLCOLOREDIT, ui::WM_CTLCOLORSTATIC}) {
    ui::Framebuffer framebuffer(10, 10);
    ui::DeviceContext dc(framebuffer, 0, 0, 10, 10);
    // Set to the opposite of what is expected, so that finding opaque afterwards proves the window
    // changed it.
    dc.setBkMode(ui::BkMode::transparent);
    const ui::LRESULT brush = ui::sendMessage(mainWindow.load(), message, reinterpret_cast<ui::WPARAM>(&dc), 0);
    EXPECT_EQ(brush, reinterpret_cast<ui::LRESULT>(ui::stockDcBrush()));
    EXPECT_EQ(dc.bkMode(), ui::BkMode::opaque);
    EXPECT_EQ(dc.bkColor(), lightBlue);
  }
  // A command the window does not know goes to the default procedure and changes nothing.
  EXPECT_EQ(ui::sendMessage(mainWindow.load(), ui::WM_COMMAND, ui::makeWParam(1, 0), 0), 0);
  EXPECT_TRUE(ui::isWindow(mainWindow.load()));
  EXPECT_FALSE(exitRequested);
}

// Needs no open window: the drawing functions take their target from mainWindowPaint.paintDc,
// which the test points at a small picture of its own.
TEST_F(MainWindowTest, DrawTextConvertsOrLogsAndDrawsNothing) {
  ui::Framebuffer framebuffer(300, 30, white);
  ui::DeviceContext dc(framebuffer, 0, 0, 300, 30);
  dc.setBkMode(ui::BkMode::transparent);
  // Counts over the whole picture, so earlier drawing stays in the figures; that is why grey is
  // checked for zero before the greyed label is drawn.
  const auto count = [&](ui::COLORREF colour) {
    return std::count(framebuffer.pixels().begin(), framebuffer.pixels().end(), colour);
  };

  lf_drawText(2, 2, "no device context", blackColour);  // outside a paint: nothing, no crash
  mainWindowPaint.paintDc = &dc;
  // C3 opens a two-byte UTF-8 sequence, but "(" cannot continue one, so the conversion fails. All
  // 9000 pixels must stay white: not even the readable part is drawn.
  lf_drawText(2, 2, "\xC3(broken", blackColour);
  EXPECT_EQ(count(white), 300 * 30);

  // The literal is split before the "e" because a hex escape takes in every hex digit that
  // follows, and "e" is one.
  lf_drawText(2, 2,
              "Gr\xC3\xBC\xC3\x9F"
              "e",
              limeColour);
  EXPECT_GT(count(limeColour), 0);
  lf_drawLabel(100, 2, "active", true);
  EXPECT_GT(count(blackColour), 0);
  EXPECT_EQ(count(greyColour), 0);
  lf_drawLabel(200, 2, "greyed", false);
  EXPECT_GT(count(greyColour), 0);
  // The device context is local to this test, so the global pointer must not keep it past the end.
  mainWindowPaint.paintDc = nullptr;

  const auto lines = log.lines();
  // Exactly one line: the call without a device context and the texts that convert leave no trace
  // in the log. The line starts with the bytes as given, and 1113 is the Windows error for
  // characters that cannot be converted to Unicode.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("\xC3(broken conversion exception ", 0), 0u) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(", error code: 1113")) << lines[0];
}
