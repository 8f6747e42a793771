#pragma once
// One tick of motion for every live aircraft: passing track points, starting legs, the air
// legs with their vertical profile, attitude, lights and configuration, and the per-tick
// integration on the ground and in the air. P0 is the point just reached when a leg starts,
// P1 the leg's target and P2 the one after. Start-up thread.
#include <cstdint>

#include "engine/engine_records.h"

namespace hvl {

// Every aircraft of liveActs in order; then the flagged ones leave and the position buffers
// are handed to the link.
void lf_moveLiveActs();
// The front point fell due: drop what was flown, refill a dry track or remove the aircraft.
void advanceTrack(LiveAct& act);
// The leg from P0 to P1; P0 leaves the track.
void startLeg(LiveAct& act);
void airLeg(LiveAct& act);
// The vertical profile of an air leg between two ground points.
void verticalProfile(LiveAct& act);
// Feet per minute, never slower than 601 down except close to the ground.
double descentRate(const LiveAct& act);
// The bank step of a turn of angle radians flown in ticks.
void setBankForTurn(LiveAct& act, double angle, std::int64_t ticks);
// Radians from the heading to the direction of the leg after this one, in (-pi, pi].
double nextTurnAngle(const LiveAct& act);
// Knots of the leg from P0 to P1.
double legSpeed(const LiveAct& act);
bool allNextPointsAirborne(const LiveAct& act);
void setClimbConfiguration(LiveAct& act);
void setApproachConfiguration(LiveAct& act);
// One tick of integration of an active aircraft whose front point is not stationary.
void stepAlongLeg(LiveAct& act);
// The ground corner at P1 becomes a curve from the aircraft through P1 to P2; P1 leaves.
void setUpCurve(LiveAct& act);
// A point halfway between P0 and P1.
void insertMidpoint(LiveAct& act);
// A leg whose speed changes much is split in two.
void splitSpeedChange(LiveAct& act);

}  // namespace hvl
