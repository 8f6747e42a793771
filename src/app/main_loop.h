#pragma once
// The session's 10 ms loop on the start-up thread and the work hung on the simulator's second.
#include <atomic>
#include <cstdint>

namespace hvl {

// Seconds counted by the per-second work since the loop started (start-up thread).
extern std::atomic<int> secondCount;
extern bool flightPaused;
extern int pausedTickCount;
// The simulator clock seen at the last SIM_TIME check.
extern std::atomic<std::int64_t> lastSimClock;

// Requests from the UI thread, taken by the loop.
extern std::atomic<bool> parkingUpdateRequested;
extern bool parkingUpdatePass;
extern std::atomic<bool> parkTrafficOnlyChanged;
extern std::atomic<bool> rereadRequested;
extern std::atomic<bool> flushStaticRequested;
extern std::atomic<bool> removeBlockedRequested;
extern std::atomic<bool> clearRefusedRequested;
// NAV_LIGHTS_WHILE_PARKED changed: the parked aircraft get their navigation lights anew.
extern std::atomic<bool> navLightsRequested;
// AUTO_RANGE was switched on: the main loop computes the radius from the user's situation.
extern std::atomic<bool> autoRangeRequested;
// MAX_LIVE changed: live aircraft beyond it go.
extern std::atomic<bool> trimLiveRequested;

void mainLoop();
void lf_mainLoopStep();
void lf_flightNotRunningTick();
void lf_everySecond();
void lf_every30Seconds();
void lf_handleRereadRequest();
// Serves the requests of the window that change the traffic.
void lf_handleWindowRequests();

// The main loop's own part of the restart reset.
void gf_resetMainLoop();

}  // namespace hvl
