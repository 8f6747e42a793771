// The parking controls locked while static parking runs and unlocked after.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/parking_lock.h"
#include "shell/parameters.h"
#include "shell/status_line.h"
#include "shell/window_state.h"

using namespace hvl;

namespace {

// The last enabled state each control was given, by control id.
std::map<std::uint16_t, bool> enabledById;
int updateCalls = 0;

// The hooks are globals shared with other tests, so the fixture puts recorders in their place and
// takes them out again afterwards.
class ParkingLock : public ::testing::Test {
 protected:
  ParkingLock() : saved_(parameterControlHooks) {
    enabledById.clear();
    updateCalls = 0;
    parameterControlHooks.setEnabled = [](const ParameterControl& control, bool enabled) {
      enabledById[control.controlId] = enabled;
    };
    updateParkingControlsHook = [] { ++updateCalls; };
  }
  ~ParkingLock() override {
    parameterControlHooks = saved_;
    updateParkingControlsHook = nullptr;
  }

 private:
  ParameterControlHooks saved_;
};

}  // namespace

TEST_F(ParkingLock, LockAndUnlock) {
  const ParameterControl* const all[] = {&parking_percentage,  &INITIAL_LOAD_ONLY,   &PARK_FAKE,  &PARK_SOFT,
                                         &CUSTOM_MAX_PARK,     &RT_PARKTRAFFIC_ONLY, &MAX_FIT_FL, &WEEK,
                                         &FLUSH_STATIC_BUTTON, &REREAD_BUTTON};
  // The four controls that unlocking enables itself.
  const ParameterControl* const alwaysBack[] = {&CUSTOM_MAX_PARK, &RT_PARKTRAFFIC_ONLY, &FLUSH_STATIC_BUTTON,
                                                &REREAD_BUTTON};

  // A notice is put up first, so the empty text after the call shows that locking cleared it.
  gf_showNotice("placing", false);
  // The count stands at 19 after the unlock, 15 minutes more than here.
  mainWindowState.minutesToRenewal = 4;
  gf_lockParkingControls();
  EXPECT_TRUE(parkingBusy);
  EXPECT_EQ(gf_statusLineSnapshot().noticeText, "");
  for (const ParameterControl* control : all) {
    SCOPED_TRACE(control->controlId);
    // Needed before the lookup: operator[] would insert false for a control that was not touched,
    // and the check below would pass.
    ASSERT_TRUE(enabledById.count(control->controlId));
    EXPECT_FALSE(enabledById[control->controlId]);
  }
  EXPECT_EQ(updateCalls, 0);

  // Drops what locking recorded, so the size check below counts only the controls that unlocking
  // touched.
  enabledById.clear();
  gf_showNotice("done", false);
  lf_unlockParkingControls();
  EXPECT_FALSE(parkingBusy);
  EXPECT_EQ(mainWindowState.minutesToRenewal.load(), 19);
  EXPECT_EQ(gf_statusLineSnapshot().noticeText, "");
  EXPECT_EQ(updateCalls, 1);
  // The other controls are left to the settings' own rule (the hook).
  EXPECT_EQ(enabledById.size(), std::size(alwaysBack));
  for (const ParameterControl* control : alwaysBack) {
    SCOPED_TRACE(control->controlId);
    // No presence check is needed here, since an inserted false would fail.
    EXPECT_TRUE(enabledById[control->controlId]);
  }
}
