#pragma once
#include <atomic>

namespace hvl {

// Running lifecycle threads: the start-up thread, SimClient, both readers and FinalExit.
extern std::atomic<int> activeThreads;
// Scan worker threads: the most that may run at once, and those running now.
extern std::atomic<int> workerLimit;
extern std::atomic<int> workerCount;

// The start-up thread.

// WM_APP + 1 reached the main window (posted after its creation and at every restart):
// starts the start-up thread. Runs on the UI thread.
void gf_onStartUpMessage();

}  // namespace hvl
