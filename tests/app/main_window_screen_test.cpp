// The program's main window on a real X server (Xvfb), as a user sees it: the screen shows
// exactly what the window painted, at the window's default place, with every band in its
// colour. No window manager runs, so the client area lies exactly where the back end put it.
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "airports/park_airport.h"
#include "airports/parking_file.h"
#include "app/app_test_support.h"
#include "app/main_window.h"
#include "platform/ui/backend.h"
#include "platform/ui/driver.h"
#include "platform/ui/window.h"
#include "shell/file_layout.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"
#include "support/xvfb.h"

namespace ui = hvl::ui;

using namespace hvl;
using testing_support::ScopedEnv;
using testing_support::XvfbServer;

namespace {

// The outer rectangle opens at MAIN_WINDOW_X, MAIN_WINDOW_Y (400, 20); the client area lies
// the caption's height below its top.
constexpr int clientLeft = 400;
constexpr int clientTop = 20 + ui::captionHeight;
constexpr int clientWidth = 880;
constexpr int clientHeight = 476;
constexpr ui::COLORREF lightBlue = 0x00FFCC99;
const std::string notice = "Reading the airports database ...";

class MainWindowScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbServer::available()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs the xvfb package)";
    server_.emplace();
    display_.emplace("DISPLAY", server_->display());
    choice_.emplace("VNTR_UI", "x11");
    auto x11 = ui::makeX11Backend();
    ASSERT_NE(x11, nullptr) << "the back end cannot open " << server_->display();
    ui::setBackend(std::move(x11));

    std::filesystem::create_directories(gf_dataFolder());
    ASSERT_TRUE(testing_support::registerMainWindowClass());
  }

  void TearDown() override {
    // The back end may be replaced only while no top-level window exists.
    if (const ui::HWND window = mainWindow.exchange(nullptr); window != nullptr && ui::isWindow(window))
      ui::destroyWindow(window);
    ui::setBackend(ui::makeHeadlessBackend());
  }

  const std::string& display() const { return server_->display(); }

  // The client area as the screen shows it.
  ui::Framebuffer shownClientArea() const {
    return testing_support::captureScreen(display(), clientLeft, clientTop, clientWidth, clientHeight);
  }

  // Runs the message loop and waits for the back end's connection until done() holds; false
  // when it does not within a few seconds.
  template <class Done>
  static bool pumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      ui::driver::pumpUntilIdle();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      pollfd input{ui::backend().eventFd(), POLLIN, 0};
      ::poll(&input, 1, 20);
    }
  }

  testing_support::TempDir appData;
  ScopedEnv appDataEnv{"APPDATA", appData.path().string()};
  testing_support::LogFixture log;
  std::optional<XvfbServer> server_;
  std::optional<ScopedEnv> display_;
  std::optional<ScopedEnv> choice_;
};

struct Area {
  int left, top, right, bottom;  // client coordinates; right and bottom exclusive
};

int countColour(const ui::Framebuffer& screen, const Area& a, ui::COLORREF colour) {
  int count = 0;
  for (int y = a.top; y < a.bottom; ++y)
    for (int x = a.left; x < a.right; ++x) count += screen.pixel(clientLeft + x, clientTop + y) == colour ? 1 : 0;
  return count;
}

// Figures in every band, as the subsystems leave them while a session runs.
void showSessionFigures() {
  gf_showNotice(notice, false);
  mainWindowState.simConnected = true;
  mainWindowState.simRunningShown = true;
  mainWindowState.simulatorText.set("Lockheed Martin Prepar3D v5 (5.4.9.28482)");
  mainWindowState.userStandText.set("V155");
  mainWindowState.userTitleText.set("Boeing 737-800 Lufthansa");
  mainWindowState.serviceIdle = false;
  mainWindowState.serviceAuthenticated = true;
  mainWindowState.weatherLight = 1;
  mainWindowState.trafficLight = 2;
  mainWindowState.qnhShown = 1013;
  mainWindowState.liveCountShown = 17;
  mainWindowState.liveryCountShown = 1234;
  mainWindowState.simaddonAirportCount = 56;
  mainWindowState.thirdpartyAirportCount = 3;
  gf_invalidateBand(statusPanelBand);

  parkAirport.set({"EDDF", "FRA", 50.03, 8.57, 364});
  reservedStand.set("A12");
  parkRtTrafficWeek = 3;
  mainWindowState.parkAirportLoaded = true;
  mainWindowState.reservedStandOk = true;
  mainWindowState.parkAirportName.set("Frankfurt Main");
  mainWindowState.parkAirportPublisher.set("simaddon");
  mainWindowState.qualityText.set("80/20");
  mainWindowState.learnUpdateCount = 42;
  mainWindowState.standCount = 312;
  mainWindowState.parkedLiveCount = 14;
  mainWindowState.liveParkedAverageFit = 1.5f;
  mainWindowState.parkedStaticCount = 180;
  mainWindowState.maxParkShown = 200;
  mainWindowState.maxParkPercentShown = 64;
  mainWindowState.staticAverageFit = 2.5f;
  gf_invalidateBand(statisticsBand);
}

}  // namespace

TEST_F(MainWindowScreen, ShowsWhatTheWindowPaintedAtItsDefaultPlace) {
  ASSERT_TRUE(initInstance(nullptr, u"VNTR_P3D"));
  const ui::HWND window = mainWindow.load();
  ASSERT_NE(window, nullptr);
  ui::Rect outer;
  ASSERT_TRUE(ui::getWindowRect(window, outer));
  ASSERT_EQ(outer.left, clientLeft);
  ASSERT_EQ(outer.top, clientTop - ui::captionHeight);
  showSessionFigures();

  // Mapped and painted with the figures above once the screen holds the latest frame.
  const ui::Framebuffer* client = nullptr;
  const bool shown = pumpUntil([&] {
    client = ui::clientFramebuffer(window);
    return client != nullptr && client->width() == clientWidth && client->height() == clientHeight &&
           shownClientArea().pixels() == client->pixels();
  });
  ASSERT_NE(client, nullptr);
  ASSERT_EQ(client->width(), clientWidth);
  ASSERT_EQ(client->height(), clientHeight);

  const ui::Framebuffer screen = testing_support::captureScreen(display());
  const auto shot = std::filesystem::path(VNTR_TEST_OUTPUT_DIR) / "main_window_x11.png";
  EXPECT_TRUE(ui::writePng(screen, shot)) << shot;

  // Every client pixel as painted, channels in their places.
  int wrong = 0;
  std::optional<ui::Point> firstWrong;
  for (int y = 0; y < clientHeight; ++y) {
    for (int x = 0; x < clientWidth; ++x) {
      if (screen.pixel(clientLeft + x, clientTop + y) == client->pixel(x, y)) continue;
      ++wrong;
      if (!firstWrong) firstWrong = ui::Point{x, y};
    }
  }
  EXPECT_TRUE(shown) << "the screen never showed the window's latest frame";
  EXPECT_EQ(wrong, 0) << "client pixels that differ on the screen, the first at (" << firstWrong.value_or(ui::Point{}).x
                      << ", " << firstWrong.value_or(ui::Point{}).y << ")";

  // Each band in its colour, at points no text or control covers.
  struct Probe {
    const char* what;
    int x, y;
    ui::COLORREF colour;
  };
  const Probe probes[] = {
      {"title row", 600, 14, blackColour},
      {"status panel", 600, 50, blackColour},
      {"status panel, right edge", 870, 100, blackColour},
      {"simulator light: connected, flight running", 410, 40, limeColour},
      {"service light: authenticated", 440, 40, limeColour},
      {"controls band, under the install path", 620, 137, lightBlue},
      {"controls band, right edge", 870, 240, lightBlue},
      {"controls band, left edge", 0, 200, lightBlue},
      {"statistics band, above the first row", 870, 395, blackColour},
      {"status line, right of the notice", 870, 470, limeColour},
      {"status line, bottom row", 600, 475, limeColour},
  };
  for (const auto& p : probes) {
    EXPECT_EQ(screen.pixel(clientLeft + p.x, clientTop + p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
  }

  // The figures reached the screen: the notice in yellow, the known livery count in lime
  // (red while unknown), the simulator text in the light's colour.
  const int line = ui::fontLineHeight();
  EXPECT_GT(countColour(screen, {3, 455, 3 + ui::textWidth(u"Reading the airports"), 455 + line}, yellowColour), 0);
  EXPECT_GT(countColour(screen, {5, 91, 135, 91 + line}, limeColour), 0);
  EXPECT_EQ(countColour(screen, {5, 91, 135, 91 + line}, redColour), 0);
  EXPECT_GT(countColour(screen, {5, 35, 200, 35 + line}, limeColour), 0);
  EXPECT_GT(countColour(screen, {5, 399, 85, 399 + line}, limeColour), 0);  // the park airport's label

  // The window ends where its client area ends: the desktop lies left of it and below it.
  // (Its right edge is the screen's: 400 + 880 = 1280.)
  const ui::COLORREF desktop = screen.pixel(5, 5);
  EXPECT_NE(desktop, lightBlue);
  EXPECT_NE(desktop, limeColour);
  EXPECT_EQ(screen.pixel(clientLeft - 1, clientTop + 200), desktop);
  EXPECT_EQ(screen.pixel(clientLeft + 600, clientTop + clientHeight), desktop);
}
