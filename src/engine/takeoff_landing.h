#pragma once
// Take-off and landing: the take-off configuration, the rotation and climb ramp, the flare
// stages above the runway and the touch-down. Start-up thread.
#include <cstdint>

#include "engine/engine_records.h"

namespace hvl {

// Every point behind P0 is at least at the category's rotation speed.
bool reachesRotationSpeed(const LiveAct& act);
void takeOffEvents(LiveAct& act);
void tookOff(LiveAct& act);
// Skips to the n-th point (P0 the first) when it is airborne; false otherwise.
bool skipToAirbornePoint(LiveAct& act, std::int32_t n);
// The simulator reports the aircraft on the ground.
void landed(LiveAct& act);
// The take-off ramp: one tick of rotation or climb-out, in phase takeOff.
void lf_stepTakeOffRamp(LiveAct& act);
// One tick of the flare stages: on approach, in the air, at most 400 ft above the ground
// (nothing otherwise, and nothing in phase takeOff).
void lf_advanceFlare(LiveAct& act);
// After the motion pass: the fast in-range request runs exactly while an active aircraft is in
// a flare stage and not yet on the ground.
void lf_refreshFastRangeRequests();
// The spoilers event (0 retracted, 16383 fully out); a Rotorcraft has none and gets nothing.
void setSpoilers(const Act& act, std::uint32_t value);
// Spoiler handle and both throttle levers, in percent, handed to the simulator link; a Light
// aircraft gets nothing.
void setSpoilerAndLevers(const Act& act, double spoilerPercent, double leverPercent);

}  // namespace hvl
