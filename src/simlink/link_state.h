#pragma once
// The state of the connection to the simulator, one set per process.
#include <atomic>

namespace hvl {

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

// Puts the link's state back for a new session: flags, counters, queues, position buffers and
// the user aircraft state. Call it only once the SimClient thread has ended.
void gf_resetSimLink();

}  // namespace hvl
