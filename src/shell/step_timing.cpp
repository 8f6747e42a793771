#include "shell/step_timing.h"

#include "platform/format.h"
#include "platform/os/clock.h"
#include "shell/log.h"

namespace hvl {

namespace {

using namespace std::chrono_literals;

// Milliseconds with at most two decimals, trailing zeros dropped: 0.41, 3.2, 15.
std::string lf_millisecondsText(std::chrono::nanoseconds d) {
  std::string text = hvl::format("{:.2f}", static_cast<double>(d.count()) / 1e6);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

// The step has 10 ms. A flush holds simMutex, which the step's queueing needs, so it gets a
// fifth of the step. One dispatch call pumps every waiting message (a frame's flush included);
// longer than a step and the step sees notices and positions a step late.
StepTimer mainStepTiming{"main step", 10ms};
StepTimer frameFlushTiming{"frame flush", 2ms};
StepTimer dispatchTiming{"dispatch", 10ms};

void StepTimer::record(std::chrono::nanoseconds took) {
  const std::int64_t ns = took.count() < 0 ? 0 : took.count();
  lastNs_ = ns;
  std::int64_t seen = maxNs_.load();
  while (ns > seen && !maxNs_.compare_exchange_weak(seen, ns)) {}
  counts_ += took > budget_ ? (std::uint64_t{1} << overShift) + 1 : 1;
}

StepTimer::Figures StepTimer::take() {
  Figures f;
  f.last = std::chrono::nanoseconds(lastNs_.load());
  f.max = std::chrono::nanoseconds(maxNs_.exchange(0));
  const std::uint64_t counts = counts_.exchange(0);
  f.overBudget = counts >> overShift;
  f.count = counts & ((std::uint64_t{1} << overShift) - 1);
  return f;
}

StepTimer::Figures StepTimer::peek() const {
  Figures f;
  f.last = std::chrono::nanoseconds(lastNs_.load());
  f.max = std::chrono::nanoseconds(maxNs_.load());
  const std::uint64_t counts = counts_.load();
  f.overBudget = counts >> overShift;
  f.count = counts & ((std::uint64_t{1} << overShift) - 1);
  return f;
}

void StepTimer::reset() {
  lastNs_ = 0;
  take();
}

TimedScope::TimedScope(StepTimer& timer) : timer_(timer), start_(os::clock().steadyNow()) {}

TimedScope::~TimedScope() { timer_.record(os::clock().steadyNow() - start_); }

std::string gf_stepTimingLine(std::string_view name, const StepTimer::Figures& figures) {
  return hvl::format("timing {}: last {} ms, max {} ms, over budget {} of {}", name, lf_millisecondsText(figures.last),
                     lf_millisecondsText(figures.max), figures.overBudget, figures.count);
}

void gf_logStepTimings() {
  for (StepTimer* timer : {&mainStepTiming, &frameFlushTiming, &dispatchTiming})
    gf_writeLog(gf_stepTimingLine(timer->name(), timer->take()));
}

void gf_resetStepTimings() {
  for (StepTimer* timer : {&mainStepTiming, &frameFlushTiming, &dispatchTiming}) timer->reset();
}

}  // namespace hvl
