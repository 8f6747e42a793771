/*
 * Opens and closes the application's main window inside a test process and lists its parameter
 * controls. Opening registers the window class, runs the program's own instance setup and pumps
 * messages until idle; closing destroys the window, drains the queue and clears the handles kept
 * in globals. The two belong in pairs, because those globals outlive a single test.
 */
#include "app/app_test_support.h"

#include "app/main_window.h"
#include "app/parameter_controls.h"
#include "app/startup.h"
#include "platform/ui/driver.h"

namespace ui = hvl::ui;

namespace testing_support {
namespace {

// Every test of the suite meets the application as the program sets it up at its start.
const bool applicationHooksInstalled = (hvl::gf_installApplicationHooks(), true);

}  // namespace

// A failed first attempt is remembered too: later calls return the same false without trying
// again.
bool registerMainWindowClass() {
  // As the program's entry registers it; once per process, whichever test comes first.
  static const bool registered = [] {
    ui::WndClass windowClass;
    windowClass.style = ui::CS_HREDRAW | ui::CS_VREDRAW;
    windowClass.proc = &hvl::lf_mainWindowProc;
    windowClass.className = u"VNTR_P3D";
    windowClass.background = hvl::mainWindowPaint.blackBrush;
    return ui::registerClass(windowClass);
  }();
  return registered;
}

ui::HWND openMainWindow() {
  if (!registerMainWindowClass()) return nullptr;
  if (!hvl::initInstance(nullptr, u"VNTR_P3D")) return nullptr;
  ui::driver::pumpUntilIdle();
  return hvl::mainWindow.load();
}

void closeMainWindow(ui::HWND window) {
  if (window != nullptr) {
    ui::destroyWindow(window);
    // Gives the loop below its end; messages still queued for the old window are dispatched there
    // instead of reaching the next test.
    ui::postQuitMessage(0);
    ui::Msg msg;
    while (ui::getMessage(msg)) ui::dispatchMessage(msg);
  }
  hvl::mainWindow = nullptr;
  hvl::windowProcHwnd = nullptr;
  // Runs for a null window as well, so a failed open leaves no stale control handles behind.
  for (hvl::ParameterControl* control : allControls()) {
    gf_setControlWindow(*control, nullptr);
    gf_setPreviousWndProc(*control, nullptr);
  }
}

std::vector<hvl::CheckBoxParameter*> allCheckBoxes() {
  return {hvl::checkBoxParameters.begin(), hvl::checkBoxParameters.end()};
}

std::vector<hvl::IntEditParameter*> allIntFields() {
  using namespace hvl;
  return {&MATCHING_DEPTH,   &LATERAL_RANGE,   &AUTO_RANGE_ABOVE_HEIGHT, &TIME_SHIFT_DAYS,
          &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS, &CUSTOM_MAX_PARK,         &MAX_LIVE,
          &AIRPORT_RANGE,    &AIRPORT_HEIGHT,  &parking_percentage,      &MAX_FIT};
}

std::vector<hvl::ParameterControl*> allControls() {
  using namespace hvl;
  std::vector<ParameterControl*> all;
  for (auto* box : allCheckBoxes()) all.push_back(box);
  for (auto* field : allIntFields()) all.push_back(field);
  // Naming the vector type converts each address to the base pointer; a bare braced list would
  // need them all to have one type.
  for (ParameterControl* other :
       std::vector<ParameterControl*>{&MAX_FIT_FL, &DESTINATION, &BLOCK_CALLSIGN, &ALL_INSTALL_PATH, &UNBLOCK_BUTTON,
                                      &REREAD_BUTTON, &FLUSH_STATIC_BUTTON})
    all.push_back(other);
  return all;
}

}  // namespace testing_support
