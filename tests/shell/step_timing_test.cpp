#include "shell/step_timing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/os/clock.h"

using namespace hvl;
using namespace std::chrono_literals;

namespace {

// A timer of its own with the main step's budget, so that the program's timers stay untouched.
class StepTiming : public ::testing::Test {
 protected:
  os::ManualClock clock;
  os::ScopedClock scopedClock{clock};
  StepTimer timer{"main step", 10ms};
};

}  // namespace

TEST_F(StepTiming, AFifteenMillisecondStepIsOverBudgetOnceAndTheLongest) {
  for (int step = 0; step < 6000; ++step) {
    const TimedScope timed(timer);
    clock.advance(step == 100 ? 15ms : step % 2 == 0 ? 410us : 1ms);
  }
  const StepTimer::Figures minute = timer.take();
  EXPECT_EQ(minute.count, 6000u);
  EXPECT_EQ(minute.overBudget, 1u);
  EXPECT_EQ(minute.max, 15ms);
  EXPECT_EQ(minute.last, 1ms);
  EXPECT_EQ(gf_stepTimingLine(timer.name(), minute), "timing main step: last 1 ms, max 15 ms, over budget 1 of 6000");

  // The next minute starts from nothing but the last step.
  const StepTimer::Figures empty = timer.take();
  EXPECT_EQ(empty.count, 0u);
  EXPECT_EQ(empty.overBudget, 0u);
  EXPECT_EQ(empty.max, 0ms);
  EXPECT_EQ(empty.last, 1ms);
}

TEST_F(StepTiming, OnlyALongerStepThanTheBudgetCountsAndTheTextKeepsTwoDecimals) {
  struct Case {
    std::chrono::nanoseconds took;
    bool over;
    const char* line;
  };
  const Case cases[] = {
      {0ns, false, "timing main step: last 0 ms, max 0 ms, over budget 0 of 1"},
      {410us, false, "timing main step: last 0.41 ms, max 0.41 ms, over budget 0 of 1"},
      {3200us, false, "timing main step: last 3.2 ms, max 3.2 ms, over budget 0 of 1"},
      {10ms, false, "timing main step: last 10 ms, max 10 ms, over budget 0 of 1"},
      {10ms + 1ns, true, "timing main step: last 10 ms, max 10 ms, over budget 1 of 1"},
      {1234567us, true, "timing main step: last 1234.57 ms, max 1234.57 ms, over budget 1 of 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    timer.reset();
    timer.record(c.took);
    const StepTimer::Figures f = timer.take();
    EXPECT_EQ(f.overBudget, c.over ? 1u : 0u);
    EXPECT_EQ(gf_stepTimingLine(timer.name(), f), c.line);
  }
}

// The SimClient thread records while the main loop takes the minute's figures: nothing is lost
// or counted twice, and no minute shows more over budget than steps.
TEST_F(StepTiming, RecordsOfAnotherThreadAreTakenWhole) {
  constexpr std::uint64_t records = 200000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (std::uint64_t i = 0; i < records; ++i) timer.record(i % 4 == 0 ? 11ms : 1ms);
    done = true;
  });
  std::uint64_t counted = 0;
  std::uint64_t over = 0;
  bool consistent = true;
  for (;;) {
    const bool last = done.load();
    const StepTimer::Figures f = timer.take();
    consistent = consistent && f.overBudget <= f.count;
    counted += f.count;
    over += f.overBudget;
    if (last) break;
  }
  writer.join();
  EXPECT_TRUE(consistent);
  EXPECT_EQ(counted, records);
  EXPECT_EQ(over, records / 4);
}
