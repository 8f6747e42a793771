/*
 * Checks that the parked id counter steps by one, wraps from 9999 to 1 and returns to 1 from a
 * value already past the range.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "parking/parked_id.h"

using namespace hvl;

TEST(ParkedId, CountsUpToTheLastStaticIdAndNeverGivesZero) {
  struct Case {
    std::uint32_t counterBefore;
    std::uint32_t expected;
  };
  const Case cases[] = {{0, 1}, {1, 2}, {9998, 9999}, {9999, 1}, {50000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counterBefore);
    parkedIdCounter = c.counterBefore;
    EXPECT_EQ(gf_nextParkedId(), c.expected);
  }
  // A whole round of placements stays within 1..9999.
  parkedIdCounter = 0;
  // 20000 draws pass the wrap from 9999 to 1 twice.
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t id = gf_nextParkedId();
    ASSERT_GE(id, 1u);
    ASSERT_LE(id, 9999u);
  }
}
