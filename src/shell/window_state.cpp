#include "shell/window_state.h"

namespace hvl {

MainWindowState mainWindowState;
std::atomic<void (*)(const WindowBand& band)> windowRepaintHook{nullptr};

MainWindowState::MainWindowState() { ready = true; }

void MainWindowState::reset() {
  for (SharedText* text :
       {&userTitleText, &parkAirportName, &parkAirportPublisher, &qualityText, &simulatorText, &userStandText})
    text->set({});
  staticAverageFit = -1.0f;
  liveParkedAverageFit = -1.0f;
  // The livery and add-on airport counts, and whether the add-on scan was complete, stay as
  // they are until the next start-up gives new ones.
  for (auto* figure : {&learnUpdateCount, &liveCountShown, &maxParkShown, &parkedLiveCount, &parkedStaticCount,
                       &qnhShown, &standCount})
    *figure = 0;
  handmadeFile = false;
  serviceIdle = true;
  serviceAuthenticated = false;
  parkAirportLoaded = false;
  simConnected = false;
  simRunningShown = false;
  userWingspanKnown = true;
  softMarker = false;
  timeShiftControlsEnabled = true;
  trafficLight = 3;
  weatherLight = 3;
}

void MainWindowState::resetWhole() {
  reset();
  liveryCountShown = -1;
  statsRowY = 399;
  simaddonAirportCount = 0;
  thirdpartyAirportCount = 0;
  maxParkPercentShown = 0;
  minutesToRenewal = 0;
  simaddonScanComplete = true;
  reservedStandOk = false;
}

void gf_invalidateBand(const WindowBand& band) {
  if (auto* repaint = windowRepaintHook.load()) repaint(band);
}

}  // namespace hvl
