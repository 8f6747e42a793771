#include "liveries/reset.h"

#include "liveries/livery_services.h"

namespace hvl {

void gf_resetLiveriesState(ResetScope scope) {
  // A restart empties the refused models with the traffic.
  if (scope == ResetScope::restart) return;
  refusedModels.clear();
}

}  // namespace hvl
