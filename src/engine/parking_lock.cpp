/*
 * Takes the parking controls out of use while static parking runs and gives them back afterwards;
 * parkingBusy changes in the same two calls, so its readers can tell whether a run is on.
 */
#include "engine/parking_lock.h"

#include "shell/parameters.h"
#include "shell/status_line.h"
#include "shell/window_state.h"

namespace hvl {

std::atomic<bool> parkingBusy{false};
std::atomic<void (*)()> updateParkingControlsHook{nullptr};

void gf_lockParkingControls() {
  parkingBusy = true;
  for (const ParameterControl* control : std::initializer_list<const ParameterControl*>{
           &parking_percentage, &INITIAL_LOAD_ONLY, &PARK_FAKE, &PARK_SOFT, &CUSTOM_MAX_PARK, &RT_PARKTRAFFIC_ONLY,
           &MAX_FIT_FL, &WEEK, &FLUSH_STATIC_BUTTON, &REREAD_BUTTON})
    control->setEnabled(false);
  gf_clearNotice();
  gf_invalidateBand(controlsBand);
}

void lf_unlockParkingControls() {
  parkingBusy = false;
  // A renewal has just been placed: the next one is a whole cycle away.
  mainWindowState.minutesToRenewal = 19;
  for (const ParameterControl* control : std::initializer_list<const ParameterControl*>{
           &CUSTOM_MAX_PARK, &RT_PARKTRAFFIC_ONLY, &FLUSH_STATIC_BUTTON, &REREAD_BUTTON})
    control->enable();
  // Six of the ten controls locked above are missing from this list: whether they come back is
  // left to the hook, and without one they stay disabled.
  if (auto* update = updateParkingControlsHook.load()) update();
  gf_clearNotice();
  gf_invalidateBand(controlsBand);
}

}  // namespace hvl
