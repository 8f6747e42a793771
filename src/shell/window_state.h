#pragma once
// What the main window shows, as every thread reads and writes it: figures are atomics, texts
// SharedText, so a reader never sees half a value. Only the application's paint handler draws;
// a writer changes a figure and then asks for the band that shows it to be repainted.
#include <atomic>
#include <cstdint>

#include "shell/shared_text.h"

namespace hvl {

// A band of the main window's client area, in pixels.
struct WindowBand {
  int left = 0, top = 0, right = 0, bottom = 0;
};

inline constexpr WindowBand titleBand{0, 0, 880, 28};
inline constexpr WindowBand statusPanelBand{0, 28, 880, 112};
inline constexpr WindowBand controlsBand{0, 112, 880, 392};
inline constexpr WindowBand statisticsBand{0, 392, 880, 448};
// The band that holds the status line.
inline constexpr WindowBand statusBand{0, 448, 880, 476};

struct MainWindowState {
  MainWindowState();

  SharedText userTitleText;
  SharedText parkAirportName;
  SharedText parkAirportPublisher;
  SharedText qualityText;
  SharedText simulatorText;
  SharedText userStandText;

  std::atomic<float> staticAverageFit{-1.0f};
  std::atomic<float> liveParkedAverageFit{-1.0f};
  std::atomic<std::int64_t> liveryCountShown{-1};
  std::atomic<std::int32_t> statsRowY{399};
  std::atomic<std::int32_t> learnUpdateCount{0};
  std::atomic<std::int32_t> liveCountShown{0};
  std::atomic<std::int32_t> simaddonAirportCount{0};
  std::atomic<std::int32_t> thirdpartyAirportCount{0};
  std::atomic<std::int32_t> maxParkShown{0};
  std::atomic<std::int32_t> maxParkPercentShown{0};
  std::atomic<std::int32_t> parkedLiveCount{0};
  std::atomic<std::int32_t> parkedStaticCount{0};
  std::atomic<std::int32_t> qnhShown{0};
  std::atomic<std::int32_t> standCount{0};
  std::atomic<std::int32_t> minutesToRenewal{0};
  std::atomic<bool> handmadeFile{false};
  std::atomic<bool> serviceIdle{true};
  std::atomic<bool> serviceAuthenticated{false};
  std::atomic<bool> parkAirportLoaded{false};
  std::atomic<bool> simConnected{false};
  std::atomic<bool> simRunningShown{false};
  std::atomic<bool> userWingspanKnown{true};
  std::atomic<bool> simaddonScanComplete{true};
  std::atomic<bool> softMarker{false};
  std::atomic<bool> reservedStandOk{false};
  std::atomic<bool> timeShiftControlsEnabled{true};
  std::atomic<std::int32_t> trafficLight{3};
  std::atomic<std::int32_t> weatherLight{3};
  std::atomic<bool> ready{false};

  // The restart reset: the session's texts, counts, lights and flags back to their first values.
  void reset();
  // Everything reset() puts back and the figures a restart keeps (the counts of the start-up).
  void resetWhole();
};

extern MainWindowState mainWindowState;

// Repaints a band of the main window (with erase), from any thread. The application sets it
// when it creates the window; until then there is nothing to repaint and the request is dropped.
extern std::atomic<void (*)(const WindowBand& band)> windowRepaintHook;

// Asks for one band of the main window to be repainted; callable from any thread.
void gf_invalidateBand(const WindowBand& band);

}  // namespace hvl
