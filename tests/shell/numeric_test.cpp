/*
 * Checks the conversions from double to integers and the sum of ticks. Values out of range stop at
 * the nearest limit, and NaN becomes 0, where a plain cast would be undefined behaviour.
 */
#include "shell/numeric.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using namespace hvl;

namespace {

constexpr std::int32_t max32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t min32 = std::numeric_limits<std::int32_t>::min();
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(NumericConversion, SaturatesInsteadOfOverflowing) {
  struct Case {
    double value;
    std::int32_t truncated;
    std::int32_t rounded;
  };
  // Truncating and rounding part ways near the limit: 2147483647.6 truncates to a value that fits,
  // but rounds to 2147483648, one too many, and is held at the maximum.
  const std::vector<Case> cases = {
      {0.0, 0, 0},
      {2.5, 2, 3},
      {-2.5, -2, -3},  // halves away from zero
      {-0.4, 0, 0},
      {2147483647.4, max32, max32},
      {2147483647.6, max32, max32},
      {2147483648.0, max32, max32},
      {-2147483648.0, min32, min32},
      {-2147483649.0, min32, min32},
      {1e300, max32, max32},  // a distance over a speed of 0.001 kt
      {-1e300, min32, min32},
      {inf, max32, max32},  // over a speed of 0
      {-inf, min32, min32},
      {nan, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gf_truncToInt32(c.value), c.truncated) << c.value;
    EXPECT_EQ(gf_roundToInt32(c.value), c.rounded) << c.value;
  }
  EXPECT_EQ(gf_truncToInt64(1e30), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(gf_truncToInt64(-1e30), std::numeric_limits<std::int64_t>::min());
  // This double is exactly 2^63, one above the largest 64-bit integer.
  EXPECT_EQ(gf_truncToInt64(9.2233720368547758e18), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(gf_truncToInt64(-12.9), -12);
}

// The second operand has 64 bits, so the sum can leave even that range: -5 plus the smallest
// 64-bit value must still end at the 32-bit minimum.
TEST(NumericConversion, TickSumsStayInRange) {
  struct Case {
    std::int32_t a;
    std::int64_t b;
    std::int32_t sum;
  };
  const std::vector<Case> cases = {
      {100, 25, 125},
      {max32 - 10, 25, max32},
      {min32 + 10, -25, min32},
      {0, std::numeric_limits<std::int64_t>::max(), max32},
      {-5, std::numeric_limits<std::int64_t>::min(), min32},
      {max32, -1, max32 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(gf_addTicks(c.a, c.b), c.sum) << c.a << " + " << c.b;
}
