#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace hvl::os {

// The one seam for time and sleeping: the program asks clock() for now and sleeps through it,
// so that tests can step time instead of waiting.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point steadyNow() = 0;
  virtual std::chrono::system_clock::time_point systemNow() = 0;
  virtual void sleepUntil(std::chrono::steady_clock::time_point deadline) = 0;
  void sleepFor(std::chrono::steady_clock::duration d) { sleepUntil(steadyNow() + d); }
};

// The clock in force: the real one unless a test installed another.
Clock& clock();

// Seconds since 1970 (UTC) of the clock in force.
std::int64_t systemSeconds();

// A clock that moves only when told to. Sleeping moves it forward to the deadline at once,
// so a loop that sleeps runs at full speed with correct timestamps.
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::int64_t systemSecondsSince1970 = 1'700'000'000);
  std::chrono::steady_clock::time_point steadyNow() override;
  std::chrono::system_clock::time_point systemNow() override;
  void sleepUntil(std::chrono::steady_clock::time_point deadline) override;
  void advance(std::chrono::nanoseconds d);
  void setSystemSeconds(std::int64_t secondsSince1970);

 private:
  std::atomic<std::int64_t> steadyNs_{0};
  std::atomic<std::int64_t> systemOffsetNs_;
};

// A manual clock's time whose sleeps advance it a millisecond at a time and run the callback at
// each (tests: the simulator's messages get through while the program waits).
class DispatchingClock : public Clock {
 public:
  DispatchingClock(ManualClock& base, std::function<void()> dispatch);
  std::chrono::steady_clock::time_point steadyNow() override;
  std::chrono::system_clock::time_point systemNow() override;
  void sleepUntil(std::chrono::steady_clock::time_point deadline) override;

 private:
  ManualClock& base_;
  std::function<void()> dispatch_;
};

// Installs a clock for the lifetime of the object (tests); the real clock comes back after.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

// Timer resolution requests of the Windows multimedia timer: nothing to do here.
inline void timeBeginPeriod(unsigned) {}
inline void timeEndPeriod(unsigned) {}

// The number of hardware threads, at least 1.
int hardwareThreads();
// The count to use when the system reports this many: 0 means unknown and is taken as 1; at most
// the largest int.
int hardwareThreadsFrom(unsigned reported);

}  // namespace hvl::os
