#include "feed/reset.h"

#include "feed/service_client.h"

namespace hvl {

void gf_resetFeedState(ResetScope scope) {
  if (scope == ResetScope::whole) gf_resetFeedClientsWhole();
  else gf_resetFeedClients();
}

}  // namespace hvl
