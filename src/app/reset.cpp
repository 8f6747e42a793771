/*
 * Puts the program's state back, for a restart or as a whole. gf_resetProgramState clears the
 * application's own state first and then goes down through the subsystems, handing the same scope
 * to each.
 */
#include "app/reset.h"

#include "airports/reset.h"
#include "app/exit_restart.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "engine/reset.h"
#include "feed/reset.h"
#include "liveries/reset.h"
#include "parking/plan/reset.h"
#include "parking/reset.h"
#include "refdata/reset.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "simlink/reset.h"

namespace hvl {

void gf_resetAppState(ResetScope scope, bool keepScanSettings) {
  // The next start loads its settings from the file again, so clearing only the live values would
  // bring the scans back.
  if (scope == ResetScope::restart && !keepScanSettings) {
    SCAN_LIVERIES.liveValue = false;
    gf_saveBoolParameter(SCAN_LIVERIES);
    SCAN_AIRPORTS.liveValue = false;
    gf_saveBoolParameter(SCAN_AIRPORTS);
  }
  gf_resetMainLoop();
  gf_setStockSceneryPath({});
  if (scope == ResetScope::whole) {
    // A restart keeps a close of the window that came while its exit ran: the exit ends then.
    lf_resetExitState();
    // After a restart the flag stays set, so lf_initialise does not read the database again.
    dbaseLoaded = false;
  }
}

void gf_resetProgramState(ResetScope scope, bool keepScanSettings) {
  gf_resetAppState(scope, keepScanSettings);
  gf_resetParkingPlanState(scope);
  gf_resetEngineState(scope);
  gf_resetParkingState(scope);
  gf_resetFeedState(scope);
  gf_resetSimlinkState(scope);
  gf_resetLiveriesState(scope);
  gf_resetAirportsState(scope);
  gf_resetRefdataState(scope);
  gf_resetShellState(scope);
}

}  // namespace hvl
