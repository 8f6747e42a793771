// The parked traffic answer reaches the plan on the start-up thread, in the main loop's step.
#include <optional>

#include "engine/parking_lock.h"
#include "engine/removal.h"
#include "feed/parked_traffic_request.h"
#include "parking/parking_services.h"
#include "parking/plan/static_plan.h"
#include "shell/status_line.h"

namespace hvl {

namespace {

void (*pendingFinish)(bool) = nullptr;

}  // namespace

void lf_awaitParkedTraffic(void (*finish)(bool fetched)) {
  pendingFinish = finish;
  gf_startParkedTrafficFetch();
}

void gf_staticParkingStep() {
  if (pendingFinish == nullptr) return;
  void (*finish)(bool) = pendingFinish;
  std::optional<bool> fetched;
  try {
    fetched = gf_takeParkedTrafficFetch();
  } catch (...) {
    // The service refused the request: this calculation ends, its error goes to the caller.
    pendingFinish = nullptr;
    throw;
  }
  if (!fetched) return;
  pendingFinish = nullptr;
  finish(*fetched);
}

bool gf_staticParkingPending() { return pendingFinish != nullptr; }

void gf_cancelStaticParking() {
  // The calculation locked the controls while it waited; nothing will unlock them now.
  if (pendingFinish != nullptr) lf_unlockParkingControls();
  pendingFinish = nullptr;
  gf_abandonParkedTrafficFetch();
}

void gf_finishStaticPlacement() {
  if (!parkingBusy) return;
  lf_unlockParkingControls();
  gf_clearNotice();
  gf_parkedStats(true);
  gf_liveParkedStats(true);
}

}  // namespace hvl
