#pragma once
// Motion on the ground: leaving the stand by push back or pull out, taxi legs with their
// corners, the landing roll, the path into a stand and the arrival there, re-creation after a
// change of callsign or route, and cargo stands. Start-up thread.
#include <cstdint>

#include "engine/engine_records.h"
#include "shell/geometry.h"

namespace hvl {

// The phase work at the start of every ground leg; ends by timing P1.
void groundPhase(LiveAct& act);
// Throttle, attitude and the take-off test of a moving ground leg.
void groundLeg(LiveAct& act);
// The landing roll until the aircraft turns off the runway.
void groundThrottleAndTurn(LiveAct& act);
void pushBack(LiveAct& act);
void pullOut(LiveAct& act);
// The path into the stand at standPosition facing standHeading (radians).
void approachStandPath(LiveAct& act, const LatLon& standPosition, double standHeading);
// The track of an aircraft entering its stand ran dry.
void arrivedAtStand(LiveAct& act);
// Prepares the removal and new creation of an aircraft whose callsign or route changed.
void liveryChange(LiveAct& act);
// A cargo aircraft marks the stand it stands on as a cargo stand.
void learnCargoStand(LiveAct& act);
// Flags the first stand with this index as cargo; false when there is none.
bool lf_markStandCargo(std::int32_t standIndex);

}  // namespace hvl
