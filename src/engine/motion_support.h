#pragma once
// Small shared pieces of the live aircraft's motion: phase changes, leg timing and the
// due-tick windows. Start-up thread.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/engine_records.h"
#include "feed/feed_handover.h"
#include "refdata/aircraft_profile.h"

namespace hvl {

inline LatLon lf_pointAt(const TrackPoint& point) { return {point.lat, point.lon}; }

inline bool lf_isCategoryOf(const Act& act, AircraftCategory category) {
  return act.category == static_cast<std::int32_t>(category);
}

// The old phase is kept as the previous one only when the phase really changes.
inline void lf_changePhase(LiveAct& act, FlightPhase phase) {
  if (act.phase != phase) act.previousPhase = act.phase;
  act.phase = phase;
}

// Ticks from now to the point's due tick, never fewer than 25.
inline std::int64_t lf_ticksTo(const TrackPoint& point) {
  return std::max<std::int64_t>(25, static_cast<std::int64_t>(point.dueTick) - engineTick.load());
}

// Both due-tick windows shrink by 100 towards 1000.
inline void lf_shrinkWindows(LiveAct& act) {
  if (act.lookBackTicks > 1000) act.lookBackTicks = std::max(1000, act.lookBackTicks - 100);
  if (act.lookAheadTicks > 1000) act.lookAheadTicks = std::max(1000, act.lookAheadTicks - 100);
}

inline bool lf_hasCurve(const LiveAct& act) {
  return !std::isnan(act.curve.controlEast) && !std::isnan(act.curve.controlNorth);
}

// Back to a straight leg.
inline void lf_clearCurve(LiveAct& act) {
  act.curve.t0 = std::nan("");
  act.curve.t1 = std::nan("");
  act.curve.controlEast = std::nan("");
  act.curve.controlNorth = std::nan("");
  act.curveT = 0.0;
}

}  // namespace hvl
