#include "shell/shell_test_support.h"

#include <cctype>

#include "platform/ui/driver.h"
#include "shell/log.h"
#include "shell/main_window.h"

namespace testing_support {

bool hasShape(const std::string& text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool ok = shape[i] == '9'   ? std::isdigit(c) != 0
                    : shape[i] == 'A' ? std::isupper(c) != 0
                    : shape[i] == 'a' ? std::islower(c) != 0
                    : shape[i] == '_' ? (std::isdigit(c) != 0 || c == ' ')
                                      : text[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

LogFixture::LogFixture() : cwd_(dir_.path()) { hvl::gf_startLog(); }

LogFixture::~LogFixture() { hvl::gf_closeLog(); }

std::vector<std::string> LogFixture::lines() const {
  auto all = readCrlfLines(dir_.path() / "Log.txt");
  if (!all.empty()) all.erase(all.begin());
  return all;
}

bool registerMainWindowClass() {
  // As the program's entry registers it; once per process, whichever test comes first.
  static const bool registered = [] {
    ui::WndClass windowClass;
    windowClass.style = ui::CS_HREDRAW | ui::CS_VREDRAW;
    windowClass.proc = &hvl::lf_mainWindowProc;
    windowClass.className = u"VNTR_P3D";
    windowClass.background = hvl::mainWindowState.blackBrush;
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
    ui::postQuitMessage(0);
    ui::Msg msg;
    while (ui::getMessage(msg)) ui::dispatchMessage(msg);
  }
  hvl::mainWindow = nullptr;
  hvl::windowProcHwnd = nullptr;
  for (hvl::ParameterControl* control : allControls()) {
    control->hwnd = nullptr;
    control->previousWndProc = nullptr;
  }
}

std::vector<hvl::CheckBoxParameter*> allCheckBoxes() {
  using namespace hvl;
  return {&SIM_TIME,           &KEEP_SIM_TIME_PAR,  &RT_PARKTRAFFIC_ONLY, &AFG_AUTOMATIC,
          &COLLISION_USER_AIR, &COLLISION_USER_GND, &COLLISION_LIVE_PARKED_GND,
          &SUPPRESS_STUB,      &LOG,                &ALWAYS_ON_TOP,       &SCAN_LIVERIES,
          &LIG_AUTOMATIC,      &LIG_PRIORITIZE,     &SCAN_AIRPORTS,       &LIGHT_AIRCRAFT,
          &HELICOPTERS,        &HIGH_PERF_AIRCRAFT, &NAV_LIGHTS_WHILE_PARKED,
          &AUTO_RANGE,         &LEARN_SOFT,         &STRAIGHT_PBS_ONLY,   &PARK_SOFT,
          &PARK_FAKE,          &WEEK,               &INITIAL_LOAD_ONLY,   &GUID_CHANGES};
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
  for (ParameterControl* other :
       std::vector<ParameterControl*>{&MAX_FIT_FL, &DESTINATION, &BLOCK_CALLSIGN, &ALL_INSTALL_PATH, &UNBLOCK_BUTTON,
                                      &REREAD_BUTTON, &FLUSH_STATIC_BUTTON})
    all.push_back(other);
  return all;
}

}  // namespace testing_support
