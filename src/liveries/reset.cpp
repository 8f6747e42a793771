#include "liveries/reset.h"

#include "liveries/livery_data.h"
#include "liveries/livery_services.h"
#include "liveries/regcodes.h"

namespace hvl {

void gf_resetLiveriesState(ResetScope scope) {
  // Every start-up keeps one older generation of the AIG file.
  aigRegcodesRotated = false;
  // A restart empties the refused models with the traffic.
  if (scope == ResetScope::restart) return;
  refusedModels.clear();
  scannedLiveries.clear();
  regcodeReportLines.clear();
}

}  // namespace hvl
