#include "simlink/reset.h"

#include <mutex>

#include "simlink/link_state.h"
#include "simlink/sim_client.h"
#include "simlink/sim_notice_queue.h"
#include "simlink/user_aircraft.h"

namespace hvl {

void gf_resetSimlinkState(ResetScope scope) {
  secondTick = false;
  engineUserState = UserAircraftState{};
  gf_resetSimLink();
  {
    std::lock_guard lock(simNoticeMutex);
    simNotices.clear();
  }
  if (scope == ResetScope::whole) {
    // A restart keeps these until the next session start sets them.
    simConnectError = false;
    simFrameRate = 0.0f;
    simQuitReceived = false;
    userOnGround = false;
    userHalfSpan = 0.0;
    simTimeEpoch = 0;
  }
}

}  // namespace hvl
