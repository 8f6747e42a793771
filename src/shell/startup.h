#pragma once
#include <atomic>

namespace hvl {

// Running lifecycle threads: the start-up thread, SimClient, both readers and FinalExit.
extern std::atomic<int> activeThreads;
// Scan worker threads: the most that may run at once, and those running now.
extern std::atomic<int> workerLimit;
extern std::atomic<int> workerCount;

}  // namespace hvl
