/*
 * Puts the airport state back to its starting values, except on a restart, which returns before
 * anything is touched.
 */
#include "airports/reset.h"

#include "airports/addon_scan.h"
#include "airports/airport_files.h"
#include "airports/airport_generation.h"
#include "airports/learned_parking.h"
#include "airports/park_airport.h"
#include "airports/parking_file.h"
#include "airports/parking_position.h"
#include "airports/scan_report.h"

namespace hvl {

void gf_resetAirportsState(ResetScope scope) {
  if (scope == ResetScope::restart) return;
  lf_resetAddonScanState();
  {
    // The inner block releases the lock before the other resets run.
    std::lock_guard lock(scanReportMutex);
    scanReport.clear();
  }
  lf_resetGenerationState();
  parkingActive = false;
  parkRtTrafficWeek = 0;
  parkApfHeader = {};
  parkQualityFactors = {-1, -1};
  lf_resetArchiveMemory();
  // Destroys the stands, so pointers from gf_findStandByIndex must not be kept across this call.
  parkingPositions.clear();
  handmadeApf = false;
  parkLearnedApf = {};
  parkAirport.set(AirportRecord{});
  reservedStand.set({});
}

}  // namespace hvl
