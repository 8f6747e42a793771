#pragma once
// Conversions from floating point to the program's integer counters. Every one saturates: a
// value beyond the target range gives the nearest bound, and NaN gives 0, so a far-off
// timestamp or a speed of 0 can never overflow a tick.
#include <cstdint>

namespace hvl {

// Cuts toward zero, then saturates.
std::int32_t gf_truncToInt32(double value) noexcept;
// Rounds halves away from zero, then saturates.
std::int32_t gf_roundToInt32(double value) noexcept;
std::int64_t gf_truncToInt64(double value) noexcept;

// a + b without overflow, kept inside the range of a tick.
std::int32_t gf_addTicks(std::int32_t a, std::int64_t b) noexcept;

}  // namespace hvl
