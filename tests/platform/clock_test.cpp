#include <gtest/gtest.h>

#include "platform/os/clock.h"

TEST(Clock, ManualClockSleepAdvancesWithoutWaiting) {
  os::ManualClock manual(1'000);
  os::ScopedClock scoped(manual);
  const auto start = os::clock().steadyNow();
  os::clock().sleepFor(std::chrono::hours(24));
  EXPECT_EQ(os::clock().steadyNow() - start, std::chrono::hours(24));
  EXPECT_EQ(os::systemSeconds(), 1'000 + 24 * 3600);
  // A deadline already passed does not move the clock back.
  os::clock().sleepUntil(start);
  EXPECT_EQ(os::clock().steadyNow() - start, std::chrono::hours(24));
}

TEST(Clock, HardwareThreadsIsAtLeastOne) { EXPECT_GE(os::hardwareThreads(), 1); }
