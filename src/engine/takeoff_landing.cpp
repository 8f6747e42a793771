#include "engine/takeoff_landing.h"

// Filled in by the take-off and landing work; empty so that the other motion files build
// meanwhile.
namespace hvl {

bool reachesRotationSpeed(const LiveAct&) { return false; }
void takeOffEvents(LiveAct&) {}
void tookOff(LiveAct&) {}
bool skipToAirbornePoint(LiveAct&, std::int32_t) { return false; }
void landed(LiveAct&) {}
void lf_stepTakeOffRamp(LiveAct&) {}
void lf_advanceFlare(LiveAct&) {}
void lf_refreshFastRangeRequests() {}
void setSpoilers(const Act&, std::uint32_t) {}
void setSpoilerAndLevers(const Act&, double, double) {}

}  // namespace hvl
