#pragma once
// Admission of newly built live aircraft and their placement on a stand or on their track;
// the identity merge of later records; the stand lookups shared with the ground motion; the
// live-aircraft limit. Start-up thread only.
#include <cstdint>
#include <string>

#include "airports/parking_position.h"
#include "engine/engine_records.h"
#include "feed/live_traffic_record.h"
#include "shell/geometry.h"

namespace hvl {

// The metre figures of the stand searches, in nautical miles.
inline constexpr double nm20m = 0.010799136;
inline constexpr double nm35m = 0.018898488;
inline constexpr double nm55m = 0.029697624;
inline constexpr double nm85m = 0.045896328;
inline constexpr double nm150m = 0.080993521;
inline constexpr double nm500m = 0.269978402;
inline constexpr double nm1_8m = 0.000971922;
inline constexpr double nm1m = 0.000539957;

// The clock behind standArrivalTicks: the system clock in force, in 100-nanosecond units.
std::int64_t gf_standClockTicks();

// Offered every step to an aircraft in state toCreate: waits until its first point is nearly
// due, then holds it back, drops its front point, flags it for removal, or places it.
void admit(LiveAct& act);
// Livery, stand or phase, first attitude and heading; queues the hex id for its creation.
void placeOnStandOrTrack(LiveAct& act);
// True when the aircraft has a livery title afterwards.
bool checkLivery(LiveAct& act);
// False when the newer record is to be ignored.
bool mergeFeedIdentity(LiveAct& act, const LiveTrafficRecord& record);
// The callsign without its last character is shown by a live aircraft that is not going.
bool lf_callsignInUse(const std::string& callsign);
// The first track point of a new airborne aircraft lies in the user's way.
bool isInUsersWayAirborne(const LiveAct& act);

// Removes the active live aircraft farthest from the user when it lies more than 0.1 nm
// beyond distanceNm; true when none does (the caller drops its own aircraft).
bool lf_removeFarthestLive(double distanceNm);
// Unless MAX_LIVE is -1, removes the farthest active live aircraft until MAX_LIVE are left.
void gf_trimToMaxLive();

// The id of the nearest stand within 55 m while stands are loaded and the user is on the
// ground; empty otherwise. The last answer is kept for the same position.
std::string gf_standNameAt(const LatLon& position);
void gf_resetStandNameCache();
// The nearest free stand within radiusNm that fits the aircraft (or one within 20 m that does
// not, which then learns the aircraft's size); with fallback, else a stand within 85 m that
// the aircraft used before. Helipads only for rotorcraft and rotorcraft only on helipads.
ParkingPosition* lf_findStandFor(const LatLon& position, const LiveAct& act, double radiusNm, bool fallback);
// At the end of taxiing: takes a stand at the last track point; false when there is none.
bool takeStand(LiveAct& act, bool landed);

}  // namespace hvl
