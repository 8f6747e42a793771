/*
 * Fills the function pointers through which the lower layers reach the plan without including it,
 * so it has to run before the engine or the park airport cycle needs static parking.
 */
#include "parking/plan/plan_hooks.h"

#include "engine/engine_state.h"
#include "engine/parking_lock.h"
#include "parking/parking_services.h"
#include "parking/plan/static_placement.h"
#include "parking/plan/static_plan.h"

namespace hvl {

void gf_setStaticParkingHooks() {
  placeNextStatic = lf_placeNextStatic;
  calculateStaticParking = gf_calculateStaticParking;
  finishStaticPlacement = gf_finishStaticPlacement;
  staticParkingPending = gf_staticParkingPending;
  cancelStaticParking = gf_cancelStaticParking;
  lockParkingControls = gf_lockParkingControls;
}

}  // namespace hvl
