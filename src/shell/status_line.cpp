/*
 * Keeps the two texts of the status line, an error and a passing notice, and asks for a repaint
 * whenever one changes. An error displaces the notice and blocks new ones until it is cleared. The
 * per-second call drives a counter that ages the notice. Everything is guarded by statusMutex,
 * which is not recursive, so a function must release it before calling another that locks.
 */
#include "shell/status_line.h"

#include <utility>

#include "shell/log.h"
#include "shell/window_state.h"

namespace hvl {

// Initialised at compile time, so static initialisers in other files can already lock it.
constinit std::mutex statusMutex;

namespace {

std::string noticeText;
std::string errorText;
std::int32_t noticeSecondCounter = 0;
std::int32_t noticeShownAt = 0;

void invalidateBand() { gf_invalidateBand(statusBand); }

}  // namespace

void gf_showNotice(const std::string& text, bool logIt) {
  std::lock_guard lock(statusMutex);
  // While an error stands, a notice is dropped entirely, without even reaching the log.
  if (!errorText.empty()) return;
  noticeText = text;
  // 0 means that no notice is running, so one shown at counter 0 is stamped 1 and expires at 26.
  noticeShownAt = text.empty() ? 0 : std::max<std::int32_t>(1, noticeSecondCounter);
  // The log is written with statusMutex held, so logging must never call back into the locking
  // functions here.
  if (logIt && !text.empty()) gf_writeLogText(text);
  invalidateBand();
}

void gf_showError(const std::string& text) {
  std::lock_guard lock(statusMutex);
  noticeText.clear();
  noticeShownAt = 0;
  errorText = text;
  gf_writeLogText("Error " + text);
  invalidateBand();
}

void gf_clearNotice() { gf_showNotice({}, true); }

void gf_clearError() {
  {
    std::lock_guard lock(statusMutex);
    errorText.clear();
  }
  // Must follow the clearing of errorText: with an error still set, gf_showNotice would return
  // before the repaint.
  gf_clearNotice();
}

void gf_statusLineSecond() {
  bool expired = false;
  {
    std::lock_guard lock(statusMutex);
    ++noticeSecondCounter;
    // A notice stamped 7 expires when the counter reaches 32.
    expired = noticeShownAt > 0 && noticeSecondCounter - noticeShownAt >= 25;
  }
  if (expired) gf_clearNotice();
}

void gf_resetStatusLine() {
  std::lock_guard lock(statusMutex);
  noticeText.clear();
  errorText.clear();
  noticeSecondCounter = 0;
  noticeShownAt = 0;
  invalidateBand();
}

StatusLineSnapshot gf_statusLineSnapshot() {
  std::lock_guard lock(statusMutex);
  return gf_statusLineSnapshotHeld();
}

StatusLineSnapshot gf_statusLineSnapshotHeld() { return {noticeText, errorText, noticeSecondCounter, noticeShownAt}; }

}  // namespace hvl
