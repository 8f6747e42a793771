#pragma once
// The state of the connection to the simulator, one set per process.
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/simapi/simapi.h"

namespace hvl {

// The open connection; nullHandle while there is none. Opened and closed on the SimClient
// thread; other threads use it under simMutex.
extern std::atomic<simapi::Handle> simConnectHandle;
// A flight is running in the simulator.
extern std::atomic<bool> simRunning;
// True until the connection has been opened in this session.
extern std::atomic<bool> simNotConnected;
// The link has given up sending commands after repeated request failures.
extern std::atomic<bool> simConnectError;
// The Prepar3D major version the session expects (5 or 6).
extern std::atomic<int> p3dMajorVersion;
// Failed simulator requests counted in this session.
extern std::atomic<int> simRequestErrors;

// The simulator's frame rate, sampled every 30th frame; read by the engine's buffer swap.
extern std::atomic<float> simFrameRate;
// Frames since the last sample; SimClient thread only.
extern int simFrameCount;
// Aircraft the simulator reported added above the user's id that no in-range answer has
// named yet; SimClient thread only (and the restart once that thread has ended).
extern std::vector<std::uint32_t> addedObjectIds;

// Prepares the link's containers for a session, before SimClient starts.
void gf_initSimLink(int majorVersion);

// Puts the link's state back for a new session: flags, counters, queues, position buffers and
// the user aircraft state. Call it only once the SimClient thread has ended.
void gf_resetSimLink();

}  // namespace hvl
