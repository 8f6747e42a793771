#pragma once
#include <atomic>

namespace hvl {

// Running lifecycle threads: the start-up thread, SimClient, both readers and FinalExit.
extern std::atomic<int> activeThreads;

// Counts a lifecycle thread in activeThreads for as long as it is in scope, also when the
// thread ends by an exception.
class CountedThread {
 public:
  CountedThread() { ++activeThreads; }
  ~CountedThread() { --activeThreads; }
  CountedThread(const CountedThread&) = delete;
  CountedThread& operator=(const CountedThread&) = delete;
};

}  // namespace hvl
