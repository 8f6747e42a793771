/*
 * Checks the clock against one that the test moves by hand, and the rule that turns a reported
 * number of hardware threads into an int. While ScopedClock is alive, os::clock() and
 * os::systemSeconds() read the manual clock, so a sleep of a day only moves both readings.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "platform/os/clock.h"

namespace os = hvl::os;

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

TEST(Clock, HardwareThreadsIsAtLeastOne) {
  EXPECT_GE(os::hardwareThreads(), 1);
  EXPECT_EQ(os::hardwareThreads(), os::hardwareThreadsFrom(std::thread::hardware_concurrency()));
}

TEST(Clock, HardwareThreadsFromTheReportedCount) {
  struct Case {
    unsigned reported;
    int expected;
  };
  // Results stay between 1 and the largest int; a plain cast would turn the largest unsigned into
  // -1.
  const Case cases[] = {
      {0, 1},  // unknown
      {1, 1},
      {15, 15},
      {static_cast<unsigned>(std::numeric_limits<int>::max()), std::numeric_limits<int>::max()},
      {std::numeric_limits<unsigned>::max(), std::numeric_limits<int>::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(os::hardwareThreadsFrom(c.reported), c.expected) << c.reported;
}
