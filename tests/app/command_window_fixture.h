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
#include "app/app_test_support.h"
#include "app/edit_fields.h"
#include "app/exit_restart.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/parameter_controls.h"
#include "app/session.h"
#include "app/startup.h"
#include "engine/engine_state.h"
#include "engine/parking_lock.h"
#include "feed/service_client.h"
#include "parking/park_airport_list.h"
#include "parking/parking_services.h"
#include "parking/plan/plan_hooks.h"
#include "platform/os/clock.h"
#include "platform/os/text_convert.h"
#include "platform/ui/driver.h"
#include "refdata/livery_indexes.h"
#include "shell/file_layout.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"

namespace command_tests {

using namespace hvl;

using testing_support::allCheckBoxes;
using testing_support::allControls;
using testing_support::allIntFields;

// Settings, request flags and containers at their first values.
inline void resetProgramState() {
  // The hooks the program sets at start-up.
  gf_setEngineHooks();
  gf_setStaticParkingHooks();
  keepReservedStand = gf_keepReservedStand;
  for (auto* box : allCheckBoxes()) box->liveValue = box->defaultValue;
  for (auto* field : allIntFields()) field->liveValue = field->defaultValue;
  MAX_FIT_FL.liveValue = MAX_FIT_FL.defaultValue;
  for (StringParameter* text :
       std::vector<StringParameter*>{&DESTINATION, &BLOCK_CALLSIGN, &ALL_INSTALL_PATH, &SIM_INSTALL_PATH})
    text->setLive("");
  for (std::atomic<bool>* flag :
       {&parkingUpdateRequested, &parkTrafficOnlyChanged, &rereadRequested, &flushStaticRequested,
        &removeBlockedRequested, &clearRefusedRequested, &navLightsRequested, &trimLiveRequested,
        &trafficRenewalRequested, &autoRangeRequested, &apfChanged, &parkingActive, &parkingBusy, &autoRangeShort,
        &timeShiftActive, &exitRequested, &userClosed, &restarting})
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
    std::filesystem::create_directories(gf_dataFolder());
  }

  void SetUp() override {
    resetProgramState();
    window_ = testing_support::openMainWindow();
    ASSERT_NE(window_, nullptr);
  }

  void TearDown() override {
    // A restart asked for by a test ends before the window and the folders go.
    gf_joinExitThreads();
    testing_support::closeMainWindow(window_);
    resetProgramState();
  }

  // A click on the control as the user makes it; a disabled push button is enabled first.
  void click(const ParameterControl& control) {
    hvl::ui::enableWindow(gf_controlWindow(control), true);
    hvl::ui::driver::click(gf_controlWindow(control));
    hvl::ui::driver::pumpUntilIdle();
  }

  // Replaces the field's text by the typed one and presses Enter.
  void enter(const ParameterControl& field, std::u16string_view text) {
    hvl::ui::enableWindow(gf_controlWindow(field), true);
    hvl::ui::setWindowText(gf_controlWindow(field), u"");
    hvl::ui::driver::type(gf_controlWindow(field), text);
    hvl::ui::driver::pressEnter(gf_controlWindow(field));
    hvl::ui::driver::pumpUntilIdle();
  }

  static std::string fieldText(const ParameterControl& field) {
    return hvl::os::utf16ToUtf8(hvl::ui::windowText(gf_controlWindow(field)));
  }
  static std::string notice() { return gf_statusLineSnapshot().noticeText; }

  // The value of the key in parameters.xml; none when the key is not there.
  static std::optional<std::string> stored(const std::string& key) {
    pugi::xml_document document;
    if (!document.load_file(gf_parametersXmlPath().c_str())) return std::nullopt;
    return gf_getStringParameter(document, key);
  }

  bool logHas(const std::string& text) const {
    const auto lines = log_.lines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  testing_support::LogFixture log_;
  testing_support::TempDir appData_;
  testing_support::ScopedEnv appDataEnv_;
  testing_support::ScopedEnv uiEnv_;
  hvl::os::ManualClock clock_;
  hvl::os::ScopedClock scopedClock_;
  hvl::ui::HWND window_ = nullptr;
};

}  // namespace command_tests
