#include "feed/reset.h"

#include "feed/service_client.h"

namespace hvl {

void gf_resetFeedState(ResetScope scope) {
  (void)scope;
  gf_resetFeedClients();
}

}  // namespace hvl
