/*
 * Checks that a thread keeps one generator across calls and that another thread gets a different
 * one.
 */
#include <gtest/gtest.h>

#include <thread>

#include "shell/random.h"

TEST(RandomEngine, EachThreadHasItsOwnGenerator) {
  std::mt19937* mine = &hvl::randomEngine();
  EXPECT_EQ(mine, &hvl::randomEngine());
  std::mt19937* other = nullptr;
  std::thread([&] { other = &hvl::randomEngine(); }).join();
  EXPECT_NE(mine, other);
}
