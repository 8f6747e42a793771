/*
 * Supplies the time source that the rest of the program reads through one atomic pointer, which
 * ScopedClock swaps and restores. The manual clock keeps a steady count and an offset, and its
 * system time is their sum, so advancing it moves both. The dispatching clock has no time of its
 * own: it steps its base clock through a wait.
 */
#include "platform/os/clock.h"

#include <algorithm>
#include <limits>
#include <thread>
#include <utility>

namespace hvl::os {
namespace {

class RealClock : public Clock {
 public:
  std::chrono::steady_clock::time_point steadyNow() override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point systemNow() override { return std::chrono::system_clock::now(); }
  void sleepUntil(std::chrono::steady_clock::time_point deadline) override { std::this_thread::sleep_until(deadline); }
};

RealClock realClock;
std::atomic<Clock*> current{&realClock};

}  // namespace

Clock& clock() { return *current.load(std::memory_order_acquire); }

std::int64_t systemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(clock().systemNow().time_since_epoch()).count();
}

ManualClock::ManualClock(std::int64_t systemSecondsSince1970)
    : systemOffsetNs_(systemSecondsSince1970 * 1'000'000'000) {}

std::chrono::steady_clock::time_point ManualClock::steadyNow() {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(steadyNs_.load()));
}

std::chrono::system_clock::time_point ManualClock::systemNow() {
  const auto ns = std::chrono::nanoseconds(systemOffsetNs_.load() + steadyNs_.load());
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(ns));
}

DispatchingClock::DispatchingClock(ManualClock& base, std::function<void()> dispatch)
    : base_(base), dispatch_(std::move(dispatch)) {}

std::chrono::steady_clock::time_point DispatchingClock::steadyNow() { return base_.steadyNow(); }

std::chrono::system_clock::time_point DispatchingClock::systemNow() { return base_.systemNow(); }

void DispatchingClock::sleepUntil(std::chrono::steady_clock::time_point deadline) {
  // The callback runs after each step, so it sees the new time. A wait of 2.5 ms takes three steps
  // and ends at 3 ms.
  while (base_.steadyNow() < deadline) {
    base_.advance(std::chrono::milliseconds(1));
    dispatch_();
  }
}

void ManualClock::sleepUntil(std::chrono::steady_clock::time_point deadline) {
  const std::int64_t target = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
  std::int64_t now = steadyNs_.load();
  // A failed exchange reloads now, so if another thread has already passed the target the loop
  // ends and time never moves back.
  while (now < target && !steadyNs_.compare_exchange_weak(now, target)) {}
  std::this_thread::yield();
}

void ManualClock::advance(std::chrono::nanoseconds d) { steadyNs_ += d.count(); }

void ManualClock::setSystemSeconds(std::int64_t secondsSince1970) {
  // Only the offset changes, so steady time does not jump: at 5 s steady, setting 100 stores 95 s.
  systemOffsetNs_ = secondsSince1970 * 1'000'000'000 - steadyNs_.load();
}

// Nested instances must end in reverse order, since each restores the clock it found.
ScopedClock::ScopedClock(Clock& clock) : previous_(current.exchange(&clock)) {}
ScopedClock::~ScopedClock() { current.store(previous_); }

int hardwareThreads() { return hardwareThreadsFrom(std::thread::hardware_concurrency()); }

int hardwareThreadsFrom(unsigned reported) {
  if (reported == 0) return 1;
  return static_cast<int>(std::min<unsigned>(reported, static_cast<unsigned>(std::numeric_limits<int>::max())));
}

}  // namespace hvl::os
