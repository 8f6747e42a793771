/*
 * Provides a fixture that operates the main window through ui::driver and reads the effects back
 * from fields, status line, log and parameters.xml. The parameters are globals that hold both a
 * value and the handle of their control, so state is reset before the window opens and again once
 * it is gone, and the handles are cleared in between. The private folder and the environment have
 * to be in place before the data folder is asked for, which the order of the fixture's members
 * ensures.
 */
#pragma once
// The real main window, headless, with the settings in a private data folder and the program's
// state back at its first values: for tests that click its controls and type into its fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "airports/parking_file.h"
#include "engine/engine_state.h"
#include "engine/parking_lock.h"
#include "feed/service_client.h"
#include "liveries/livery_indexes.h"
#include "parking/parking_services.h"
#include "platform/os/clock.h"
#include "platform/os/text_convert.h"
#include "platform/ui/driver.h"
#include "shell/edit_fields.h"
#include "shell/exit_restart.h"
#include "shell/file_layout.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "shell/status_line.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "shell_test_support.h"

namespace command_tests {

using namespace hvl;

// A box in this list is set back to its default and loses its window handle between tests; one
// left out would carry both into the next test.
inline std::vector<CheckBoxParameter*> allCheckBoxes() {
  return {&SIM_TIME,           &KEEP_SIM_TIME_PAR,  &RT_PARKTRAFFIC_ONLY, &AFG_AUTOMATIC,
          &COLLISION_USER_AIR, &COLLISION_USER_GND, &COLLISION_LIVE_PARKED_GND,
          &SUPPRESS_STUB,      &LOG,                &ALWAYS_ON_TOP,       &SCAN_LIVERIES,
          &LIG_AUTOMATIC,      &LIG_PRIORITIZE,     &SCAN_AIRPORTS,       &LIGHT_AIRCRAFT,
          &HELICOPTERS,        &HIGH_PERF_AIRCRAFT, &NAV_LIGHTS_WHILE_PARKED,
          &AUTO_RANGE,         &LEARN_SOFT,         &STRAIGHT_PBS_ONLY,   &PARK_SOFT,
          &PARK_FAKE,          &WEEK,               &INITIAL_LOAD_ONLY,   &GUID_CHANGES};
}

inline std::vector<IntEditParameter*> allIntFields() {
  return {&MATCHING_DEPTH,   &LATERAL_RANGE,   &AUTO_RANGE_ABOVE_HEIGHT, &TIME_SHIFT_DAYS,
          &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS, &CUSTOM_MAX_PARK,         &MAX_LIVE,
          &AIRPORT_RANGE,    &AIRPORT_HEIGHT,  &parking_percentage,      &MAX_FIT};
}

// Collects the controls under their common base type so that TearDown can clear each handle in one
// loop. SIM_INSTALL_PATH is reset with the texts but isn't part of this list.
inline std::vector<ParameterControl*> allControls() {
  std::vector<ParameterControl*> all;
  for (auto* box : allCheckBoxes()) all.push_back(box);
  for (auto* field : allIntFields()) all.push_back(field);
  for (ParameterControl* other :
       std::vector<ParameterControl*>{&MAX_FIT_FL, &DESTINATION, &BLOCK_CALLSIGN, &ALL_INSTALL_PATH, &UNBLOCK_BUTTON,
                                      &REREAD_BUTTON, &FLUSH_STATIC_BUTTON})
    all.push_back(other);
  return all;
}

// Settings, request flags and containers at their first values.
inline void resetProgramState() {
  for (auto* box : allCheckBoxes()) box->liveValue = box->defaultValue;
  for (auto* field : allIntFields()) field->liveValue = field->defaultValue;
  MAX_FIT_FL.liveValue = MAX_FIT_FL.defaultValue;
  // Texts go back to empty, whereas the boxes and number fields return to their own default
  // values.
  for (StringParameter* text :
       std::vector<StringParameter*>{&DESTINATION, &BLOCK_CALLSIGN, &ALL_INSTALL_PATH, &SIM_INSTALL_PATH})
    text->setLive("");
  // The flags are reached through pointers because an atomic can't be copied into a list.
  for (std::atomic<bool>* flag :
       {&parkingUpdateRequested, &parkTrafficOnlyChanged, &rereadRequested, &flushStaticRequested,
        &removeBlockedRequested, &clearRefusedRequested, &navLightsRequested, &trimLiveRequested,
        &trafficRenewalRequested, &autoRangeRequested, &apfChanged, &parkingActive, &parkingBusy, &autoRangeShort, &timeShiftActive,
        &exitRequested, &userClosed, &restarting})
    *flag = false;
  simNotConnected = true;
  simRunning = false;
  flightPaused = false;
  trafficClient.toffset = 0;
  weatherClient.toffset = 0;
  liveriesProcessed = false;
  secondCount = 0;
  lastSimClock = 0;
  parkingUpdatePass = false;
  maxLiveSaved = -1;
  // These three values describe one range and have to change together: 40 * 1852 is 74080, and the
  // 10000 on top make 84080 metres.
  manualLateralRange = 40;
  injectionRadiusNm = 40.0;
  injectionRadiusMeters = 40 * 1852 + 10000;
  liveActs.clear();
  parkedActs.clear();
  pendingRemovals.clear();
  refusedModels.clear();
  eventQueue.clear();
  engineUserState = UserAircraftState{};
  mainWindowState.reset();
  gf_resetStatusLine();
}

class CommandWindow : public ::testing::Test {
 protected:
  CommandWindow()
      : appDataEnv_("APPDATA", appData_.path().string()), uiEnv_("VNTR_UI", "headless"), scopedClock_(clock_) {
    // Runs after the members are constructed, so APPDATA already points to the private folder when
    // gf_dataFolder is asked.
    std::filesystem::create_directories(gf_dataFolder());
  }

  void SetUp() override {
    // Comes before the window is opened, so that it starts from first values and not from what an
    // earlier test left.
    resetProgramState();
    window_ = testing_support::openMainWindow();
    // A failure here skips the test body, but TearDown still runs, which is why it checks window_
    // before closing it.
    ASSERT_NE(window_, nullptr);
  }

  void TearDown() override {
    // A restart asked for by a test ends before the window and the folders go.
    gf_joinExitThreads();
    if (window_ != nullptr) {
      ui::destroyWindow(window_);
      // Gives the loop below its end: getMessage returns false at the quit message, after the
      // messages left by closing the window have been handled.
      ui::postQuitMessage(0);
      ui::Msg msg;
      while (ui::getMessage(msg)) ui::dispatchMessage(msg);
    }
    // These globals outlive the window, and a handle kept in them would refer to a window that no
    // longer exists.
    mainWindow = nullptr;
    windowProcHwnd = nullptr;
    for (ParameterControl* control : allControls()) {
      control->hwnd = nullptr;
      control->previousWndProc = nullptr;
    }
    resetProgramState();
  }

  // A click on the control as the user makes it; a disabled push button is enabled first.
  void click(const ParameterControl& control) {
    ui::enableWindow(control.hwnd, true);
    ui::driver::click(control.hwnd);
    // Handles the messages the click has set off, so a test can look at the results as soon as
    // this returns.
    ui::driver::pumpUntilIdle();
  }

  // Replaces the field's text by the typed one and presses Enter.
  void enter(const ParameterControl& field, std::u16string_view text) {
    ui::enableWindow(field.hwnd, true);
    // The field is emptied first because typing adds to the text already there: with 40 in it,
    // typing 25 would not leave 25.
    ui::setWindowText(field.hwnd, u"");
    ui::driver::type(field.hwnd, text);
    ui::driver::pressEnter(field.hwnd);
    ui::driver::pumpUntilIdle();
  }

  static std::string fieldText(const ParameterControl& field) { return os::utf16ToUtf8(ui::windowText(field.hwnd)); }
  static std::string notice() { return gf_statusLineSnapshot().noticeText; }

  // The value of the key in parameters.xml; none when the key is not there.
  static std::optional<std::string> stored(const std::string& key) {
    pugi::xml_document document;
    // A file that is absent or can't be parsed gives the same answer as a missing key. It is
    // loaded anew on each call, so a test sees what has been written up to then.
    if (!document.load_file(gf_parametersXmlPath().c_str())) return std::nullopt;
    return gf_getStringParameter(document, key);
  }

  bool logHas(const std::string& text) const {
    const auto lines = log_.lines();
    // Matches a complete log line, not a part of one.
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  testing_support::LogFixture log_;
  testing_support::TempDir appData_;
  testing_support::ScopedEnv appDataEnv_;
  testing_support::ScopedEnv uiEnv_;
  os::ManualClock clock_;
  // Declared after clock_, which it refers to, so it is constructed later and destroyed earlier.
  os::ScopedClock scopedClock_;
  ui::HWND window_ = nullptr;
};

}  // namespace command_tests
