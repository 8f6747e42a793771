#pragma once
// Objects the simulator created for our requests that no in-range answer has named yet. The
// engine learns an object's id only from that answer, so an object that is never named (it lies
// beyond the request's radius, or its callsign cannot be matched) would stay in the simulator
// for good: the link removes such objects itself, a minute after their creation or at once when
// the exit asks.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/simapi/simapi.h"

namespace hvl {

struct AssignedCreation {
  std::uint32_t objectId = 0;
  std::chrono::steady_clock::time_point assignedAt;
};

// SimClient thread only (and the restart once that thread has ended).
extern std::vector<AssignedCreation> assignedCreations;
// Longer than the engine waits for a creation's notice: by then no aircraft waits for the object.
inline constexpr std::chrono::seconds unclaimedObjectLimit{60};

// Remembers the id the simulator gave to one of our creations.
void lf_onAssignedObjectId(const simapi::RecvAssignedObjectId& m);
// Forgets a named object; true when it was one of our creations.
bool lf_takeAssignedCreation(std::uint32_t objectId);
// Removes our objects still unnamed after unclaimedObjectLimit (all of them with everyOne), and
// forgets creations that were neither named nor refused within that time. SimClient thread.
void lf_removeUnclaimedObjects(std::chrono::steady_clock::time_point now, bool everyOne);
// Once per frame on the SimClient thread: the exit's request first, else every 30th frame the
// timed sweep.
void lf_unclaimedObjectsOnFrame(bool sampleFrame);

// The exit asks the SimClient thread to remove every unnamed object of ours with its next frame.
void gf_requestUnclaimedRemoval();
// The request has not been taken by a frame yet.
bool gf_unclaimedRemovalPending();

void gf_resetUnclaimedObjects();

}  // namespace hvl
