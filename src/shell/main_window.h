#pragma once
// The program's one window: its state record, creation, window procedure and painting.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/ui/window.h"
#include "shell/shared_text.h"

namespace hvl {

// Everything the main window shows. Writers change a figure and then invalidate the band that
// shows it; only the UI thread's paint handler draws. Texts are SharedText, figures atomics,
// so a reader never sees half a value. The status line's texts live with the status line.
struct MainWindowState {
  MainWindowState();
  virtual ~MainWindowState();

  ui::HBRUSH redBrush;
  ui::HBRUSH lightBlueBrush;
  ui::HBRUSH blackBrush;
  ui::HBRUSH limeBrush;
  ui::HBRUSH yellowBrush;
  ui::HPEN blackPen;
  ui::HPEN whitePen;
  ui::Point separatorLines[7][2];

  ui::HDC paintDc = nullptr;  // only while the paint handler runs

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

// The program's one top-level window; null until it is created.
extern std::atomic<ui::HWND> mainWindow;
// The handle the window procedure was last called with: the parent of the controls.
extern std::atomic<ui::HWND> windowProcHwnd;

// The bands of the client area, for invalidation.
inline constexpr ui::Rect titleBand{0, 0, 880, 28};
inline constexpr ui::Rect statusPanelBand{0, 28, 880, 112};
inline constexpr ui::Rect controlsBand{0, 112, 880, 392};
inline constexpr ui::Rect statisticsBand{0, 392, 880, 448};

// Colours of texts.
inline constexpr ui::COLORREF limeColour = 0x0032CD32;
inline constexpr ui::COLORREF yellowColour = 0x0000FFFF;
inline constexpr ui::COLORREF redColour = 0x000000FF;
inline constexpr ui::COLORREF blackColour = 0x00000000;
inline constexpr ui::COLORREF greyColour = 0x00A0A0A0;

bool initInstance(void* instance, const std::u16string& className);
ui::LRESULT lf_mainWindowProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
void lf_paintMainWindow(ui::HDC dc);
void lf_paintStatusPanel();
void lf_paintStatistics();
void lf_drawText(int x, int y, const std::string& text, ui::COLORREF colour);
void lf_drawLabel(int x, int y, const std::string& text, bool active);
void lf_keepWindowPosition(std::int32_t previousX, std::int32_t previousY);
// Recounts the live figures (once per program second).
void lf_refreshLiveCount();
// Invalidates one band of the main window (with erase); callable from any thread.
void gf_invalidateBand(const ui::Rect& band);

}  // namespace hvl
