#pragma once
// The program's own timing of its periodic work: the last, the longest and the over-budget
// count of each timed piece, logged once a minute. One thread records a timer, any other may
// read it, so every figure is an atomic.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace hvl {

class StepTimer {
 public:
  StepTimer(std::string_view name, std::chrono::nanoseconds budget) : name_(name), budget_(budget) {}
  StepTimer(const StepTimer&) = delete;
  StepTimer& operator=(const StepTimer&) = delete;

  struct Figures {
    std::chrono::nanoseconds last{0};
    std::chrono::nanoseconds max{0};
    std::uint64_t overBudget = 0;
    std::uint64_t count = 0;
  };

  void record(std::chrono::nanoseconds took);
  // The figures since the last take; the longest and the counts start again from nothing.
  Figures take();
  Figures peek() const;
  void reset();

  std::string_view name() const { return name_; }
  std::chrono::nanoseconds budget() const { return budget_; }

 private:
  std::string_view name_;
  std::chrono::nanoseconds budget_;
  std::atomic<std::int64_t> lastNs_{0};
  std::atomic<std::int64_t> maxNs_{0};
  // The count in the low 40 bits, the over-budget count above: one word, so that a minute
  // taken while a step is recorded never shows more over budget than steps.
  static constexpr int overShift = 40;
  std::atomic<std::uint64_t> counts_{0};
};

// Times its own scope on the clock in force and records it in the timer.
class TimedScope {
 public:
  explicit TimedScope(StepTimer& timer);
  ~TimedScope();
  TimedScope(const TimedScope&) = delete;
  TimedScope& operator=(const TimedScope&) = delete;

 private:
  StepTimer& timer_;
  std::chrono::steady_clock::time_point start_;
};

// The main loop's 10 ms step (main thread), the frame flush and one dispatch call (SimClient).
extern StepTimer mainStepTiming;
extern StepTimer frameFlushTiming;
extern StepTimer dispatchTiming;

// "timing main step: last 0.41 ms, max 3.2 ms, over budget 0 of 6000"
std::string gf_stepTimingLine(std::string_view name, const StepTimer::Figures& figures);
// One line per timer with the figures of the minute, which then starts again.
void gf_logStepTimings();
void gf_resetStepTimings();

}  // namespace hvl
