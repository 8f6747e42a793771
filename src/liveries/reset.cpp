#include "liveries/reset.h"

#include "liveries/livery_services.h"
#include "liveries/scan_reports.h"

namespace hvl {

void gf_resetLiveriesState(ResetScope scope) {
  // A restart empties the refused models with the traffic.
  if (scope == ResetScope::restart) return;
  refusedModels.clear();
  // A scan abandoned for an exit leaves its lists filled; a fresh process has none.
  lf_clearScanLists();
}

}  // namespace hvl
