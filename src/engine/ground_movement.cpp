#include "engine/ground_movement.h"

// Filled in by the ground movement work; empty so that the other motion files build meanwhile.
namespace hvl {

void groundPhase(LiveAct&) {}
void groundLeg(LiveAct&) {}
void groundThrottleAndTurn(LiveAct&) {}
void pushBack(LiveAct&) {}
void pullOut(LiveAct&) {}
void approachStandPath(LiveAct&, const LatLon&, double) {}
void arrivedAtStand(LiveAct&) {}
void liveryChange(LiveAct&) {}
void learnCargoStand(LiveAct&) {}
bool lf_markStandCargo(std::int32_t) { return false; }

}  // namespace hvl
