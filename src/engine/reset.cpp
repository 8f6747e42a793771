#include "engine/reset.h"

#include <mutex>

#include "engine/engine_state.h"

namespace hvl {

void gf_resetEngineState(ResetScope scope) {
  engineUserState = UserAircraftState{};
  gf_resetTraffic();
  if (scope == ResetScope::whole) {
    // A restart leaves these to FinalExit, which empties them only once the main loop has ended.
    liveryByHexId.clear();
    engineTick = 0;
    std::lock_guard lock(feedBufferMutex);
    feedBufferOpen = false;
  }
}

}  // namespace hvl
