/*
 * Empties the shared reference tables, indexes and model lists in one pass and sets their counter
 * and flag back, or returns before touching any of them for a restart.
 */
#include "refdata/reset.h"

#include "refdata/airports_database.h"
#include "refdata/livery_indexes.h"
#include "refdata/reference_database.h"
#include "refdata/reference_lookups.h"

namespace hvl {

void gf_resetRefdataState(ResetScope scope) {
  if (scope == ResetScope::restart) return;
  lf_clearDbase();
  similarModels.clear();
  installedSimilarModels.clear();
  airlineSubstitutes.clear();
  lf_forgetAirports();
  airlineIndex.clear();
  // Each map is emptied in place; the number of maps stays.
  for (auto& map : matchingMaps) map.clear();
  for (auto& map : genericMaps) map.clear();
  regcodeMap.clear();
  specialLiveries.clear();
  // Nothing holds a view any more after a whole reset.
  liveryTitleStore.clear();
  titleGeneration = 0;
  lightModels.clear();
  bizjetModels.clear();
  rotorcraftModels.clear();
  liveriesProcessed = false;
}

}  // namespace hvl
