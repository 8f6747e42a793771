#pragma once
// Removing aircraft, and the collision and twin tests that end in a removal. Start-up thread.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_records.h"

namespace hvl {

// An aircraft never handed to the simulator only gets its removal flag; any other has its
// stand freed, goes to state removing and has its object id queued in pendingRemovals. The
// record stays in its container until the simulator reports the object removed.
void gf_removeAct(Act& act);

// A CallsignBlocked notice: the live aircraft with the hex id goes (one not yet handed to the
// simulator only gets its removal flag).
void lf_removeBlocked(std::uint32_t hexId);

// Every active parked aircraft is removed (also one within its activation window); a requested one loses its queued
// request (and its record) or, when the request already went out, is removed as soon as it is created.
void gf_removeAllParked();

// With COLLISION_USER_AIR: removes the live aircraft when it is in the way of the user
// aircraft; true when it did.
bool gf_userCollision(LiveAct& act);
// With COLLISION_USER_GND while the user is on the ground: removes the first active live
// aircraft on the ground that touches the user, or else, once the user has moved, the first
// active parked one.
void gf_userGroundCollision();
// The parked aircraft is active and its stand within reach of the live aircraft's wings.
bool lf_parkedInTheWay(const LiveAct& live, const Act& parked);
// Removes the parked aircraft when it is active and stands in the live aircraft's way.
bool removeParkedIfColliding(const LiveAct& live, Act& parked);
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

// The first live aircraft not yet removing whose callsign is callsign followed by '_' is a
// second report of that callsign: it goes, and its callsign is blocked for the session.
void lf_removeGhosts(const std::string& callsign);
// Once a second: takes the oldest hex id of parkedCheckHexIds and removes the first parked
// aircraft that is the same aircraft as the live one with that hex id (after its coupled
// callsign search, once per aircraft). An id whose aircraft has gone is dropped all the same.
void gf_checkNextParkedTwin();

// Holds the parked aircraft at the park airport to the wanted static count (the window's max
// park figure), newAct telling whether a live aircraft just placed on a stand is not yet
// counted: removes the live aircraft standing longest when the live ones alone exceed it, and
// the static aircraft parked earliest when live and static together do. At most one of each.
void lf_maxParkExceeded(bool newAct);
// Removes the live aircraft when it has the hex id and is active; true when it did.
bool lf_removeOverMaxPark(std::uint32_t hexId, LiveAct& live);
// Orders the list by parkedSince, latest first in the week that ends at hh_now.
void lf_sortByParkedSince(std::vector<Act>& acts);

// Static parking's reset, as far as the engine's aircraft go: every parked aircraft is
// removed, and the live ones at a stand or not yet off the ground lose their stand and go.
void gf_removeStandTraffic();
// The static parked aircraft in state active or removing; their half-hours parked (up to now)
// are added to halfHours.
int lf_countParkedActs(DaySlot now, std::int64_t& halfHours);

// Forgets the user position of the last parked-aircraft test, for a new session.
void gf_resetRemovalState();

}  // namespace hvl
