#pragma once
// The program's one window: its state record, creation, window procedure and painting.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/ui/window.h"
#include "shell/window_state.h"

namespace hvl {

// The pens, brushes and lines the paint handler draws with (the figures and texts it shows are
// in shell/window_state.h).
struct MainWindowPaint {
  MainWindowPaint();
  ~MainWindowPaint();
  MainWindowPaint(const MainWindowPaint&) = delete;
  MainWindowPaint& operator=(const MainWindowPaint&) = delete;

  ui::HBRUSH redBrush;
  ui::HBRUSH lightBlueBrush;
  ui::HBRUSH blackBrush;
  ui::HBRUSH limeBrush;
  ui::HBRUSH yellowBrush;
  ui::HPEN blackPen;
  ui::HPEN whitePen;
  ui::Point separatorLines[7][2];

  ui::HDC paintDc = nullptr;  // only while the paint handler runs
};

extern MainWindowPaint mainWindowPaint;

// The program's one top-level window; null until it is created.
extern std::atomic<ui::HWND> mainWindow;
// The handle the window procedure was last called with: the parent of the controls.
extern std::atomic<ui::HWND> windowProcHwnd;

// A band of the client area as the window layer takes it.
inline ui::Rect gf_bandRect(const WindowBand& band) { return {band.left, band.top, band.right, band.bottom}; }
// Invalidates the band of the given window (with erase).
inline void gf_invalidateBandOf(ui::HWND window, const WindowBand& band) {
  const ui::Rect rect = gf_bandRect(band);
  ui::invalidateRect(window, &rect, true);
}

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
// Invalidates one band of the main window (with erase): the window state's repaint hook.
void lf_repaintBand(const WindowBand& band);

}  // namespace hvl
