#pragma once
// Which feed records become track points of a live aircraft, the cleaning of its track, the
// departure from a stand, the timing of each leg's target point, and what keeps a track alive
// when the feed falls silent. Start-up thread only.
#include <cstdint>

#include "engine/engine_records.h"
#include "feed/live_traffic_record.h"

namespace hvl {

// Consumes the record when the aircraft has its hex id (taken or ignored); false otherwise.
bool lf_updateLiveAct(const LiveTrafficRecord& record, LiveAct& act);
// Appends a newer record's point, or drops it, or removes the aircraft.
void addFeedPoint(LiveAct& act, TrackPoint point);
// Filters of addFeedPoint; false drops the point. They may change the point.
bool markStationaryPoint(LiveAct& act, TrackPoint& point);
bool rejectReversal(LiveAct& act, TrackPoint& point);
bool detectStandDeparture(LiveAct& act, TrackPoint& point);
// The aircraft leaves its stand after standing there.
void resumeAfterHold(LiveAct& act);
// A newer destination and origin replace the old ones.
void mergeRoute(LiveAct& act, const LiveTrafficRecord& record);
// Merges the route; false when it changed (or a missing end was filled).
bool routeChanged(LiveAct& act, const LiveTrafficRecord& record);
// One point left when it fell due: true when a point was appended, false to remove it.
bool trackRanDry(LiveAct& act);
// Appends one point along the current heading and spends the budget.
void extrapolateNextPoint(LiveAct& act, std::int32_t budget);
// The due-tick windows after a hold, at the stand, at take-off.
void lf_setDueWindows(LiveAct& act);

// Times the second point: n ticks from now; the flight time at legSpeedKnots; the end of a
// ground leg (a stop keeps its length from the feed). Every result is at least the current
// tick and, while no hold runs, inside the windows around the feed's due tick.
void setNextDueTick(LiveAct& act, std::int64_t ticks);
void setNextDueTickAir(LiveAct& act, double legSpeedKnots);
void setNextDueTickStationary(LiveAct& act, double legSpeedKnots);

}  // namespace hvl
