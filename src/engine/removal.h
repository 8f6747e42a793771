#pragma once
// Removing aircraft, and the collision and twin tests that end in a removal. Start-up thread.
#include <cstdint>
#include <string>

#include "engine/engine_records.h"

namespace hvl {

// An aircraft never handed to the simulator only gets its removal flag; any other has its
// stand freed, goes to state removing and has its object id queued in pendingRemovals. The
// record stays in its container until the simulator reports the object removed.
void gf_removeAct(Act& act);

// Every active parked aircraft is removed; a requested one loses its queued request (and its
// record) or, when the request already went out, is removed as soon as it is created.
void gf_removeAllParked();

// With COLLISION_USER_AIR: removes the live aircraft when it is in the way of the user
// aircraft; true when it did.
bool gf_userCollision(LiveAct& act);
// With COLLISION_USER_GND while the user is on the ground: removes the first active live
// aircraft on the ground that touches the user, or else, once the user has moved, the first
// active parked one.
void gf_userGroundCollision();
// Removes the parked aircraft when it is active and stands in the live aircraft's way.
bool removeParkedIfColliding(LiveAct liveCopy, Act& parked);
// Removes the active parked aircraft, or else the live aircraft at its stand, on the reserved
// stand.
void gf_freeReservedStand();
// For an active live aircraft on the ground: removes its first active static twin (callsign
// followed by "*", or the same registration).
void gf_removeParkedTwin(LiveAct& live);
// The active parked aircraft is the live one by hex id, registration or callsign; logs why.
// shortenedCallsign is the live callsign without its last character.
bool gf_isSameAircraftAsLive(const LiveAct& live, const std::string& shortenedCallsign, bool onGround,
                             const Act& parked);
// Active live aircraft at a stand; withAverage also refreshes the window's average parked time.
int gf_liveParkedStats(bool withAverage);

// Static parking's reset, as far as the engine's aircraft go: every parked aircraft is
// removed, and the live ones at a stand or not yet off the ground lose their stand and go.
void gf_removeStandTraffic();
// The static parked aircraft in state active or removing; their half-hours parked (up to now)
// are added to halfHours.
int lf_countParkedActs(DaySlot now, std::int64_t& halfHours);

// Forgets the user position of the last parked-aircraft test, for a new session.
void gf_resetRemovalState();

}  // namespace hvl
