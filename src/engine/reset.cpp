#include "engine/reset.h"

#include "engine/engine_state.h"

namespace hvl {

void gf_resetEngineState(ResetScope scope) {
  gf_resetTraffic();
  // A restart leaves it to FinalExit, which empties it only once the main loop has ended.
  if (scope == ResetScope::whole) liveryByHexId.clear();
}

}  // namespace hvl
