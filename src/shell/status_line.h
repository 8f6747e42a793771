#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/ui/window.h"

namespace hvl {

// Guards the status line's texts and counters and the drawing of its band.
extern std::mutex statusMutex;

// The band of the main window's client area that holds the status line.
inline constexpr ui::Rect statusBand{0, 448, 880, 476};

void gf_showNotice(const std::string& text, bool logIt);
void gf_showError(const std::string& text);
void gf_clearNotice();
void gf_clearError();
// Once per run of the per-second work: advances the counter and expires an old notice.
void gf_statusLineSecond();
// The restart reset: both texts empty, counters 0.
void gf_resetStatusLine();

struct StatusLineSnapshot {
  std::string noticeText;
  std::string errorText;
  std::int32_t noticeSecondCounter = 0;
  std::int32_t noticeShownAt = 0;
};
// A copy of the state, taken under statusMutex.
StatusLineSnapshot gf_statusLineSnapshot();

// Draws the band on the paint handler's device context, under statusMutex: red with the
// error text, else lime with the notice text, if any. UI thread only.
void gf_paintStatusLine(ui::HDC dc);

}  // namespace hvl
