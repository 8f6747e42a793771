/*
 * Creates the program's window, answers its messages and paints it from mainWindowState, which
 * other code fills. Nothing draws directly: whoever changes a figure invalidates its band, and the
 * next WM_PAINT redraws from the state. During that message the device context is lent to the
 * drawing helpers through mainWindowPaint.paintDc, which is null at other times. The window's
 * position is read from the parameters file before creation and saved when the final exit message
 * arrives, with positions at a limit rejected both times.
 */
#include "app/main_window.h"

#include "engine/engine_state.h"
#include "engine/removal.h"
#include "parking/parking_services.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include <pugixml.hpp>

#include "airports/park_airport.h"
#include "airports/parking_file.h"
#include "app/commands.h"
#include "app/controls.h"
#include "app/exit_restart.h"
#include "app/startup.h"
#include "app/status_line_paint.h"
#include "platform/format.h"
#include "platform/os/clock.h"
#include "platform/os/text_convert.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/status_line.h"
#include "shell/string_helpers.h"
#include "shell/time_slots.h"
#include "shell/version.h"
#include "shell/xml_helpers.h"

namespace hvl {

MainWindowPaint mainWindowPaint;
std::atomic<ui::HWND> mainWindow{nullptr};
std::atomic<ui::HWND> windowProcHwnd{nullptr};

// Creates the drawing tools once, to be reused by each paint. Colours are written blue, green, red
// from the high byte down, so 0x000000FF is red and 0x0000FFFF yellow. Separators ending at 642
// stop at the vertical line painted there; those ending at 880 cross the full width.
MainWindowPaint::MainWindowPaint()
    : redBrush(ui::createSolidBrush(0x000000FF)),
      lightBlueBrush(ui::createSolidBrush(0x00FFCC99)),
      blackBrush(ui::createSolidBrush(0x00000000)),
      limeBrush(ui::createSolidBrush(0x0032CD32)),
      yellowBrush(ui::createSolidBrush(0x0000FFFF)),
      blackPen(ui::createPen(1, 0x00000000)),
      whitePen(ui::createPen(1, 0x00FFFFFF)),
      separatorLines{{{0, 140}, {880, 140}}, {{0, 168}, {642, 168}}, {{0, 196}, {642, 196}}, {{0, 224}, {880, 224}},
                     {{0, 252}, {642, 252}}, {{0, 280}, {642, 280}}, {{0, 308}, {880, 308}}} {}

MainWindowPaint::~MainWindowPaint() { paintDc = nullptr; }

void lf_repaintBand(const WindowBand& band) {
  const ui::Rect rect = gf_bandRect(band);
  ui::invalidateRect(mainWindow.load(), &rect, true);
}

namespace {

// Numbers from WM_APP up are left to a program's own messages, so these two cannot collide with
// those of the system.
constexpr ui::UINT startUpMessage = ui::WM_APP + 1;
constexpr ui::UINT finalExitMessage = ui::WM_APP + 2;
// The same colour as lightBlueBrush, so that the controls blend into the band they stand on.
// Change both together.
constexpr ui::COLORREF controlsColour = 0x00FFCC99;
constexpr int windowWidth = 880;
constexpr int windowHeight = 516;

// Clamping turns a coordinate beyond the range into one of its limits, so a value exactly on a
// limit is read as a window that was out of range.
bool lf_atLimit(const IntParameter& setting) {
  const std::int32_t value = setting.value();
  return value == setting.minValue || value == setting.maxValue;
}

// A position left at a limit is no position the user chose: the default comes back.
void lf_defaultPositionAtLimit(IntParameter& setting) {
  if (!lf_atLimit(setting)) return;
  setting.setClamped(setting.defaultValue);
  setting.save();
}

// If the parameters file cannot be loaded, both settings keep the values they have and the window
// is created there.
void lf_readWindowPosition() {
  pugi::xml_document document;
  std::string problem;
  if (!gf_loadXmlFile(document, gf_parametersXmlPath(), problem)) return;
  MAIN_WINDOW_X.readFromXml(document, false);
  MAIN_WINDOW_Y.readFromXml(document, false);
  lf_defaultPositionAtLimit(MAIN_WINDOW_X);
  lf_defaultPositionAtLimit(MAIN_WINDOW_Y);
}

// Needs paintDc to be set, as it does not check for null: call this and lf_line only while
// painting.
void lf_fill(const WindowBand& band, ui::HBRUSH brush) {
  mainWindowPaint.paintDc->fillRect(band.left, band.top, band.right, band.bottom, brush);
}

void lf_line(int x1, int y1, int x2, int y2) {
  const ui::Point points[] = {{x1, y1}, {x2, y2}};
  mainWindowPaint.paintDc->polyline(points, 2);
}

// Last work of the window: it stores the position, writes the closing time to the log, and ends
// the message loop. The time has to be written before the log is closed.
void lf_finalExitOfUi() {
  ui::Rect rect;
  // Read before being overwritten, because lf_keepWindowPosition needs them. With 200 stored and a
  // window moved out of range, x is first clamped to a limit and then set back to 200.
  const std::int32_t previousX = MAIN_WINDOW_X.value();
  const std::int32_t previousY = MAIN_WINDOW_Y.value();
  // Without a rectangle there is no new position to keep; the stored one stays.
  if (ui::getWindowRect(mainWindow.load(), rect)) {
    MAIN_WINDOW_X.setClamped(rect.left);
    MAIN_WINDOW_X.save();
    MAIN_WINDOW_Y.setClamped(rect.top);
    MAIN_WINDOW_Y.save();
    lf_keepWindowPosition(previousX, previousY);
  }
  gf_writeLogText(gf_utcAsctime(os::systemSeconds()));
  gf_closeLog();
  ui::postQuitMessage(0);
}

}  // namespace

bool initInstance(void* instance, const std::u16string& className) {
  using namespace std::chrono_literals;
  // Waits for another thread to set ready, at most 18 times 50 ms, or 900 ms. If it is still not
  // set, no window is created and the caller gets false.
  for (int waits = 0; !mainWindowState.ready.load() && waits < 18; ++waits) os::clock().sleepFor(50ms);
  if (!mainWindowState.ready.load()) return false;

  lf_readWindowPosition();

  // Windows sends WM_CREATE from inside this call, so the controls are created while mainWindow is
  // still null. Code running then has to use windowProcHwnd, which the window procedure sets on
  // entry.
  const ui::HWND window =
      ui::createWindowEx(0, className, className, ui::WS_CAPTION | ui::WS_SYSMENU, MAIN_WINDOW_X.value(),
                         MAIN_WINDOW_Y.value(), windowWidth, windowHeight, nullptr, 0, instance, nullptr);
  mainWindow = window;
  if (window == nullptr) return false;
  ui::showWindow(window, ui::SW_SHOW);
  return ui::updateWindow(window);
}

// Runs on the thread that created the window. Cases that return 0 have dealt with the message; the
// rest goes to the default procedure.
ui::LRESULT lf_mainWindowProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  windowProcHwnd = hwnd;
  switch (message) {
    case ui::WM_CREATE:
      lf_createControls(hwnd, reinterpret_cast<const ui::CreateStruct*>(lParam));
      return 0;
    case ui::WM_PAINT: {
      ui::PaintStruct paint;
      const ui::HDC dc = ui::beginPaint(hwnd, paint);
      // Without a device context the drawing is skipped, but endPaint is still called: it closes
      // the paint that beginPaint opened. The guard clears paintDc at the end of this block,
      // before endPaint gives the context back.
      if (dc != nullptr) {
        // paintDc must not outlive the paint, whatever happens while drawing.
        struct PaintDcReset {
          ~PaintDcReset() { mainWindowPaint.paintDc = nullptr; }
        } reset;
        lf_paintMainWindow(dc);
      }
      ui::endPaint(hwnd, paint);
      return 0;
    }
    // The message is not passed on, so the window is not destroyed here. It stays up while the
    // requested exit runs, and the message loop ends later, on finalExitMessage.
    case ui::WM_CLOSE:
      gf_showNotice(hvl::format("Close window button clicked, closing {} ...", "VNTR_P3D"), false);
      gf_requestExit(ExitReason::USER_CLOSED_SIM, 0);
      return 0;
    // Commands that lf_handleCommand does not recognise as its own fall through to the default
    // procedure.
    case ui::WM_COMMAND:
      if (lf_handleCommand(hwnd, wParam)) return 0;
      return ui::defWindowProc(hwnd, message, wParam, lParam);
    case ui::WM_CTLCOLOREDIT:
    // Sent by edit and static controls before they draw. The text background is set on their
    // context, and the returned brush is what Windows fills the rest of the control with.
    case ui::WM_CTLCOLORSTATIC: {
      if (const auto dc = reinterpret_cast<ui::HDC>(wParam)) {
        dc->setBkMode(ui::BkMode::opaque);
        dc->setBkColor(controlsColour);
      }
      return reinterpret_cast<ui::LRESULT>(ui::stockDcBrush());
    }
    case startUpMessage:
      gf_onStartUpMessage();
      return 0;
    case finalExitMessage:
      lf_finalExitOfUi();
      return 0;
    case ui::WM_DESTROY:
      ui::postQuitMessage(0);
      return 0;
    default:
      return ui::defWindowProc(hwnd, message, wParam, lParam);
  }
}

// Treats the two axes separately: a window out of range only sideways gets its old x back and
// keeps its new y.
void lf_keepWindowPosition(std::int32_t previousX, std::int32_t previousY) {
  if (lf_atLimit(MAIN_WINDOW_X)) {
    MAIN_WINDOW_X.setClamped(previousX);
    MAIN_WINDOW_X.save();
  }
  if (lf_atLimit(MAIN_WINDOW_Y)) {
    MAIN_WINDOW_Y.setClamped(previousY);
    MAIN_WINDOW_Y.save();
  }
}

// The order is that of layers: the bands are filled first, then come lines and texts, since a
// later fill would cover them. paintDc has to be set before the first helper is called.
void lf_paintMainWindow(ui::HDC dc) {
  MainWindowState& s = mainWindowState;
  mainWindowPaint.paintDc = dc;

  lf_fill(titleBand, mainWindowPaint.blackBrush);
  lf_fill(statusPanelBand, mainWindowPaint.blackBrush);
  lf_fill(controlsBand, mainWindowPaint.lightBlueBrush);
  lf_fill(statisticsBand, mainWindowPaint.blackBrush);
  lf_fill(statusBand, mainWindowPaint.limeBrush);

  dc->selectPen(mainWindowPaint.whitePen);
  lf_line(0, 28, 880, 28);
  lf_line(0, 113, 880, 113);
  lf_line(0, 449, 880, 449);
  lf_line(0, 392, 880, 392);
  // Text is drawn without a background box from here on, so that it does not cut into bands and
  // lines.
  dc->setBkMode(ui::BkMode::transparent);

  lf_drawText(3, 7, hvl::format("Version {}", programVersion.toString()), limeColour);
  lf_drawText(390, 7, "VNTR_P3D", limeColour);

  dc->selectPen(mainWindowPaint.blackPen);
  for (const auto& separator : mainWindowPaint.separatorLines) dc->polyline(separator, 2);
  // Closes the shorter separators on their right, between the full-width lines at 140 and 308.
  lf_line(642, 140, 642, 308);

  lf_paintStatusPanel();

  if (s.serviceAuthenticated) {
    // Copied once, so that the test and the drawing use the same value even if another thread
    // changes the state meanwhile.
    const std::int32_t weather = s.weatherLight;
    const std::int32_t traffic = s.trafficLight;
    if (weather == 1 || weather == 2) {
      // A pressure of 0 or less counts as unknown and leaves the place empty.
      const std::int32_t qnh = s.qnhShown;
      lf_drawText(642, 63, qnh > 0 ? hvl::format("qnh: {:4}", qnh) : std::string(), limeColour);
    }
    if (traffic == 1 || traffic == 2) {
      lf_drawText(642, 91, hvl::format("live: {:3}", s.liveCountShown.load()), limeColour);
    }
  }

  lf_paintControlLabels();
  lf_paintStatistics();
  gf_paintStatusLine(dc);
}

// Reads the state afresh on each paint and draws two coloured squares with their texts: the
// simulator on the left, the service on the right.
void lf_paintStatusPanel() {
  MainWindowState& s = mainWindowState;
  const ui::HDC dc = mainWindowPaint.paintDc;
  if (dc == nullptr) return;

  const bool connected = s.simConnected;
  const std::string title = s.userTitleText.get();
  // Red without a connection, yellow when connected but not running or without a user aircraft
  // title, lime when all three are there.
  ui::COLORREF simColour = redColour;
  ui::HBRUSH simBrush = mainWindowPaint.redBrush;
  if (connected && s.simRunningShown && !title.empty()) {
    simColour = limeColour;
    simBrush = mainWindowPaint.limeBrush;
  } else if (connected) {
    simColour = yellowColour;
    simBrush = mainWindowPaint.yellowBrush;
  }
  dc->fillRect(397, 30, 425, 112, simBrush);
  lf_drawText(398, 63, "Sim", blackColour);

  if (connected) {
    std::string simulator = s.simulatorText.get();
    const std::string stand = s.userStandText.get();
    if (!stand.empty()) simulator += ", user stand " + stand;
    lf_drawText(5, 35, simulator, simColour);
    // The title turns yellow while the wingspan of the user's aircraft is unknown, even if the
    // square is lime.
    lf_drawText(5, 63, title, s.userWingspanKnown ? simColour : yellowColour);
  }

  const std::int64_t liveries = s.liveryCountShown;
  if (liveries > 0) lf_drawText(5, 91, hvl::format("# liveries: {}", liveries), limeColour);
  else lf_drawText(5, 91, "# liveries: ...", redColour);

  // Yellow stands for a scan still going on: with no airport found yet dots replace the number,
  // and a number shown before the scan is complete is yellow too.
  const std::int32_t simaddon = s.simaddonAirportCount;
  if (simaddon > 0) {
    lf_drawText(141, 91, hvl::format("# {}: {}", "simaddon", simaddon),
                s.simaddonScanComplete ? limeColour : yellowColour);
  } else {
    lf_drawText(141, 91, std::string("# ") + "simaddon" + ": ...", yellowColour);
  }

  const std::int32_t thirdparty = s.thirdpartyAirportCount;
  if (thirdparty > 0) lf_drawText(278, 91, hvl::format("# thirdp: {}", thirdparty), limeColour);
  else lf_drawText(278, 91, "# thirdp: ...", yellowColour);

  const bool authenticated = s.serviceAuthenticated;
  // Idle outranks authenticated. The square is then black, and the black "RT" drawn on it cannot
  // be seen.
  dc->fillRect(425, 30, 453, 112,
               s.serviceIdle   ? mainWindowPaint.blackBrush
               : authenticated ? mainWindowPaint.limeBrush
                               : mainWindowPaint.redBrush);
  lf_drawText(430, 63, "RT", blackColour);

  if (authenticated) {
    const std::int32_t weather = s.weatherLight;
    const std::int32_t traffic = s.trafficLight;
    // A light of 3 hides its word, 1 shows it in lime, and other values show it in yellow.
    if (weather != 3) lf_drawText(458, 63, "Weather", weather == 1 ? limeColour : yellowColour);
    if (traffic != 3) lf_drawText(458, 91, "Traffic", traffic == 1 ? limeColour : yellowColour);
  }

  // The squares meet at x 425, so the dividing line has to be drawn after both fills.
  dc->selectPen(mainWindowPaint.blackPen);
  lf_line(425, 29, 425, 112);
}

// Draws nothing without a park airport, and just its label in yellow until the airport is loaded.
// The remaining figures fill two rows 28 pixels apart, starting at statsRowY.
void lf_paintStatistics() {
  MainWindowState& s = mainWindowState;
  if (mainWindowPaint.paintDc == nullptr) return;
  const AirportRecord airport = parkAirport.get();
  if (airport.code.empty()) return;

  const int row1 = s.statsRowY;
  const int row2 = row1 + 28;
  const bool loaded = s.parkAirportLoaded;
  lf_drawText(5, row1, displayLabel(airport), loaded ? limeColour : yellowColour);
  if (!loaded) return;

  const bool parkTrafficOnly = RT_PARKTRAFFIC_ONLY.value();
  lf_drawText(85, row1,
              hvl::format(" {}, {}{}, wk={}", s.parkAirportName.get(), s.parkAirportPublisher.get(),
                          s.handmadeFile ? " (h)" : "", parkRtTrafficWeek.load()),
              limeColour);
  lf_drawText(370, row1, s.softMarker ? "*S*" : "", limeColour);
  if (!parkTrafficOnly) lf_drawText(430, row1, hvl::format("qf: {}", s.qualityText.get()), limeColour);
  const std::string stand = reservedStand.get();
  if (!stand.empty()) {
    lf_drawText(571, row1, hvl::format("reserved stand: {}", stand), s.reservedStandOk ? limeColour : redColour);
  }
  lf_drawText(748, row1, hvl::format("# updates: {:4}", s.learnUpdateCount.load()), limeColour);

  lf_drawText(5, row2, hvl::format("# stands: {:3}", s.standCount.load()), limeColour);
  lf_drawText(111, row2, hvl::format("parked live: {:3}", s.parkedLiveCount.load()), limeColour);
  const float liveFit = s.liveParkedAverageFit;
  if (liveFit > 0) lf_drawText(249, row2, hvl::format("average fit: {}", gf_floatText(liveFit)), limeColour);
  // The limit decides what is shown of static parking: at 0 the static count and fit are left out,
  // and the text at the end of the row says so. With a limit of 40 and 80 percent that text reads
  // "max park:  40 (=80 %)".
  const std::int32_t maxPark = s.maxParkShown;
  if (maxPark > 0) {
    lf_drawText(430, row2, hvl::format("parked static: {:3}", s.parkedStaticCount.load()), limeColour);
    const float staticFit = s.staticAverageFit;
    if (!WEEK.value() && staticFit > 0) {
      lf_drawText(571, row2, hvl::format("average fit: {}", gf_floatText(staticFit)), limeColour);
    }
  }
  if (!parkTrafficOnly) {
    lf_drawText(708, row2,
                maxPark == 0 ? std::string("no max park live")
                             : hvl::format("max park: {:3} (={} %)", maxPark, s.maxParkPercentShown.load()),
                limeColour);
  }
}

// Does nothing outside a paint. Text that cannot be converted to UTF-16 is logged and left out, so
// one bad name does not stop the rest of the window from being drawn.
void lf_drawText(int x, int y, const std::string& text, ui::COLORREF colour) {
  const ui::HDC dc = mainWindowPaint.paintDc;
  if (dc == nullptr) return;
  dc->setTextColor(colour);
  std::u16string wide;
  try {
    wide = os::utf8ToUtf16(text);
  } catch (const os::ConversionError& e) {
    gf_writeLogText(hvl::format("{} conversion exception {}, error code: {}", text, e.what(), e.code()));
    return;
  } catch (const std::length_error& e) {
    gf_writeLogText(hvl::format("{} {}", text, e.what()));
    return;
  }
  dc->textOut(x, y, wide);
}

void lf_drawLabel(int x, int y, const std::string& text, bool active) {
  lf_drawText(x, y, text, active ? blackColour : greyColour);
}

// Called from the main loop, also while the flight stands still. It stores new counts and
// invalidates a band only when a figure in it has changed, which avoids needless repaints.
void lf_refreshLiveCount() {
  const int parkedLive = gf_liveParkedStats(true);
  int live = 0;
  // Aircraft at a stand are left out, as they belong to the parked live figure.
  for (const LiveAct& act : liveActs)
    if (act.state == ActState::active && act.phase != FlightPhase::atStand) ++live;
  if (live != mainWindowState.liveCountShown.exchange(live)) gf_invalidateBand(statusPanelBand);
  const int parkedStatic = gf_parkedStats(true);
  // Both exchanges are done before the comparison. Inside the condition, a changed static count
  // would skip the second one and leave the parked live count old.
  const int oldStatic = mainWindowState.parkedStaticCount.exchange(parkedStatic);
  const int oldLive = mainWindowState.parkedLiveCount.exchange(parkedLive);
  if (oldStatic != parkedStatic || oldLive != parkedLive) gf_invalidateBand(statisticsBand);
}

}  // namespace hvl
