#include "shell/numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hvl {

namespace {

template <typename Int>
Int lf_saturate(double value) noexcept {
  if (std::isnan(value)) return 0;
  // The bounds as doubles: the upper one of a 64-bit integer rounds up to 2^63, which itself
  // does not fit, so anything at or above it is the bound.
  constexpr double lowest = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double beyond = -lowest;
  if (value <= lowest) return std::numeric_limits<Int>::min();
  if (value >= beyond) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

}  // namespace

std::int32_t gf_truncToInt32(double value) noexcept { return lf_saturate<std::int32_t>(std::trunc(value)); }

std::int32_t gf_roundToInt32(double value) noexcept { return lf_saturate<std::int32_t>(std::round(value)); }

std::int64_t gf_truncToInt64(double value) noexcept { return lf_saturate<std::int64_t>(std::trunc(value)); }

std::int32_t gf_addTicks(std::int32_t a, std::int64_t b) noexcept {
  const std::int64_t low = std::numeric_limits<std::int32_t>::min();
  const std::int64_t high = std::numeric_limits<std::int32_t>::max();
  // b beyond the range of a tick cannot overflow the sum of two 64-bit values once clamped.
  const std::int64_t sum = static_cast<std::int64_t>(a) + std::clamp(b, 2 * low, 2 * high);
  return static_cast<std::int32_t>(std::clamp(sum, low, high));
}

}  // namespace hvl
