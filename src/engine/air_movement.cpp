#include "engine/air_movement.h"

// Filled in by the air movement work; empty so that the other motion files build meanwhile.
namespace hvl {

void advanceTrack(LiveAct&) {}
void startLeg(LiveAct&) {}
void airLeg(LiveAct&) {}
void verticalProfile(LiveAct&) {}
double descentRate(const LiveAct&) { return -601.0; }
void setBankForTurn(LiveAct&, double, std::int64_t) {}
double nextTurnAngle(const LiveAct&) { return 0.0; }
double legSpeed(const LiveAct&) { return 1.0; }
bool allNextPointsAirborne(const LiveAct&) { return false; }
void setClimbConfiguration(LiveAct&) {}
void setApproachConfiguration(LiveAct&) {}
void stepAlongLeg(LiveAct&) {}
void setUpCurve(LiveAct&) {}
void insertMidpoint(LiveAct&) {}
void splitSpeedChange(LiveAct&) {}

}  // namespace hvl
