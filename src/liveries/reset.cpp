#include "liveries/reset.h"

#include "liveries/livery_data.h"
#include "liveries/livery_matching.h"
#include "liveries/matching_reports.h"
#include "liveries/regcodes.h"
#include "liveries/scan_reports.h"

namespace hvl {

void gf_resetLiveriesState(ResetScope scope) {
  // Every start-up keeps one older generation of the AIG file.
  aigRegcodesRotated = false;
  // A restart empties the refused models with the traffic; the refused titles and the match
  // counts last for the process.
  if (scope == ResetScope::restart) return;
  refusedModels.clear();
  scannedLiveries.clear();
  regcodeReportLines.clear();
  notCreatedTitles.clear();
  notCreatedLines.clear();
  matchCounts.fill(0);
  gf_forgetSpecialLiverySet();
  // A scan abandoned for an exit leaves its lists filled; a fresh process has none.
  lf_clearScanLists();
}

}  // namespace hvl
