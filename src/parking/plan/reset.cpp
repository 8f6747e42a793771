/*
 * Drops a waiting calculation or renewal together with its stored inputs, whatever the scope.
 */
#include "parking/plan/reset.h"

#include "parking/plan/parking_adjustments.h"
#include "parking/plan/static_plan.h"

namespace hvl {

void gf_resetParkingPlanState(ResetScope) {
  gf_cancelStaticParking();
  gf_forgetWaitingCalculation();
  gf_resetParkingAdjustments();
}

}  // namespace hvl
