#include "parking/plan/parking_adjustments.h"

namespace hvl {

// Placeholder until the renewal is written.
void gf_parkingAdjustments(bool) {}
void lf_finishParkingAdjustments(bool) {}

}  // namespace hvl
