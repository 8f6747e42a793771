#include "liveries/reset.h"

#include "liveries/livery_indexes.h"

namespace hvl {

void gf_resetLiveriesState(ResetScope scope) {
  if (scope == ResetScope::restart) return;
  airlineIndex.clear();
  for (auto& map : genericMaps) map.clear();
  lightModels.clear();
  bizjetModels.clear();
  rotorcraftModels.clear();
  liveriesProcessed = false;
}

}  // namespace hvl
