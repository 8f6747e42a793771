#pragma once
#include <cstdint>
#include <mutex>
#include <string>

namespace hvl {

// Guards the status line's texts and counters and the drawing of its band (statusBand in
// shell/window_state.h); a change asks for the band to be repainted.
extern std::mutex statusMutex;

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
// The same for a caller that holds statusMutex (the painting of the band).
StatusLineSnapshot gf_statusLineSnapshotHeld();

}  // namespace hvl
