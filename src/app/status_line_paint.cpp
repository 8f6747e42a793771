/*
 * Takes one snapshot of the status texts and paints the band from it, so that colour and text
 * belong to the same moment.
 */
#include "app/status_line_paint.h"

#include <mutex>
#include <utility>

#include "app/main_window.h"
#include "shell/status_line.h"

namespace hvl {

void gf_paintStatusLine(ui::HDC dc) {
  if (dc == nullptr) return;
  // The text helper draws on paintDc; point it at this context for the band.
  struct PaintDcScope {
    ui::HDC previous;
    // Locals are destroyed in reverse order, so the lock is released first and then the handler's
    // earlier context is put back.
    ~PaintDcScope() { mainWindowPaint.paintDc = previous; }
  } scope{std::exchange(mainWindowPaint.paintDc, dc)};
  std::lock_guard lock(statusMutex);
  const StatusLineSnapshot state = gf_statusLineSnapshotHeld();
  const bool error = !state.errorText.empty();
  dc->fillRect(statusBand.left, statusBand.top, statusBand.right, statusBand.bottom,
               error ? mainWindowPaint.redBrush : mainWindowPaint.limeBrush);
  dc->setBkMode(ui::BkMode::transparent);
  const std::string& text = error ? state.errorText : state.noticeText;
  if (!text.empty()) lf_drawText(3, 455, text, yellowColour);
}

}  // namespace hvl
