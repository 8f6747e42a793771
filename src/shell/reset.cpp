#include "shell/reset.h"

#include "shell/exit_request.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/status_line.h"
#include "shell/time_slots.h"
#include "shell/window_state.h"

namespace hvl {

void gf_resetShellState(ResetScope scope) {
  gf_clearError();
  if (scope == ResetScope::whole) {
    gf_resetParametersToDefaults();
    timeShiftActive = false;
    restarting = false;
  }
  LATERAL_RANGE.setClamped(LATERAL_RANGE.value());
  injectionRadiusNm = LATERAL_RANGE.value();
  injectionRadiusMeters = LATERAL_RANGE.value() * 1852 + 10000;
  gf_resetStatusLine();
  if (scope == ResetScope::whole) mainWindowState.resetWhole();
  else mainWindowState.reset();
  gf_invalidateBand({0, 0, 880, 476});
  readerError = false;
  // The reason before the flag: a request (the window closed) that comes once the flag is clear
  // sets its own reason, which nothing here may overwrite.
  exitReason = ExitReason::NOT_YET_SET;
  // Last: from here on a new request may start its own exit, which must find the reset done.
  userClosed = false;
  exitRequested = false;
}

}  // namespace hvl
