#include "feed/reset.h"

#include <mutex>

#include "feed/feed_handover.h"
#include "feed/parked_traffic_request.h"
#include "feed/service_client.h"

namespace hvl {

void gf_resetFeedState(ResetScope scope) {
  // Its worker uses the traffic client's parked handle and list.
  gf_waitParkedTrafficFetch();
  if (scope == ResetScope::whole) {
    gf_resetFeedClientsWhole();
    // A restart leaves these to FinalExit, which closes the buffer once the main loop has ended.
    engineTick = 0;
    std::lock_guard lock(feedBufferMutex);
    feedBufferOpen = false;
  } else {
    gf_resetFeedClients();
  }
}

}  // namespace hvl
