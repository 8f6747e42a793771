#pragma once
// Stand conflicts between live and static parked aircraft, the live/parked test on the ground,
// and the housekeeping of live aircraft at stands. Nothing is moved aside: the aircraft in the
// way is removed, or a stand claim is refused. Start-up thread only.
#include <cstdint>
#include <string>

#include "airports/parking_position.h"
#include "engine/engine_records.h"
#include "shell/time_slots.h"

namespace hvl {

// Asked over liveActs (until the first true answer) when a newcomer with that callsign is placed
// on the stand, with claim set beforehand: true when e stands there and settled the question,
// either by going itself or by clearing claim (the newcomer is then refused).
bool lf_standWanted(bool& claim, std::int32_t standIndex, const std::string& newcomerCallsign, LiveAct& e);
// Asked over liveActs for one neighbour of the stand a newcomer is placed on: true, with claim
// cleared, when e stands on the neighbour and the two wingspans meet over the stands' distance.
bool lf_adjacentBlocks(std::int32_t neighbourIndex, const LiveAct& newcomer, const ParkingPosition& stand, bool& claim,
                       LiveAct& e);

// Removes the static aircraft on the stand (or drops its queued creation) and, per neighbour, the
// first static aircraft whose wings would meet the live one's.
void lf_makePlaceForLive(const LiveAct& live, const ParkingPosition& stand);
// True when parked, active or requested, stands on the stand; it goes, or its queued creation is
// dropped, or it goes as soon as it is created. A record already going is passed over. The drop
// may erase parked from parkedActs: the caller's walk ends right after a true answer.
bool lf_makesPlaceFor(const ParkingPosition& stand, const LiveAct& live, Act& parked);
// True when the active parked aircraft stands on the neighbour and was removed for the live one.
bool lf_removeOverlappingAdjacent(std::int32_t neighbourIndex, const ParkingPosition& stand, const LiveAct& live,
                                  Act& parked);

// At the end of taxiing: removes e when it stands on the stand; true when it did.
bool lf_removeLiveAtStand(std::int32_t standIndex, LiveAct& e);
// At the end of taxiing: removes e when it stands on the neighbour and the wings would meet.
void lf_adjacentLiveParking(std::int32_t neighbourIndex, const LiveAct& newcomer, const ParkingPosition& stand,
                            LiveAct& e);

// True when e is an active live aircraft at a stand; withHours adds its half-hours since
// parkedSince to sum (nothing when now lies before it in week order or it was never parked).
bool lf_liveParkedHalfHours(std::int64_t& sum, DaySlot now, bool withHours, const LiveAct& e);
// For a renewal: removes the live aircraft that stood longer than 90 minutes at their stand (180
// for a Heavy) unless INITIAL_LOAD_ONLY is on, and lists the others in liveStandList (emptied
// first), shortest stay first. One still reported at its stand is listed with 0 minutes.
void lf_liveParkedAge();

// Once a second with COLLISION_LIVE_PARKED_GND: each active live aircraft taxiing or entering a
// stand that moved since its last test removes at most one static aircraft in its way.
void gf_liveParkedCollisionPass();

}  // namespace hvl
