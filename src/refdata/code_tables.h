#pragma once
// The constants of the three code decoders, in one place. The coded reference files are
// produced with exactly these values (the fixture encoder inverts them); changing one makes
// every coded file decode wrongly.
#include <array>
#include <cstddef>

namespace hvl::codes {

// A character whose code is below bounds[0] gets shifts[0]; below bounds[1] shifts[1];
// otherwise the last shift. A two-range rule uses bounds[0] and shifts[0..1] only.
struct RangeRule {
  std::size_t ranges;  // 2 or 3
  std::array<int, 2> bounds;
  std::array<int, 3> shifts;

  constexpr int apply(int code) const {
    if (code < bounds[0]) return code + shifts[0];
    if (ranges == 2 || code < bounds[1]) return code + shifts[1];
    return code + shifts[2];
  }
};

// Type designators: plain position n (0-based here) uses typeRules[n].
inline constexpr std::array<RangeRule, 4> typeRules{{
    {2, {97, 0}, {13, -45, 0}},      // T1
    {3, {75, 100}, {17, -10, -52}},  // T2
    {3, {58, 88}, {33, -20, -23}},   // T3
    {3, {65, 110}, {9, -13, -62}},   // T4
}};

// The stored position (0-based) that feeds each plain position, for codes of 2, 3 and 4
// characters.
inline constexpr std::array<std::size_t, 2> typeOrder2{1, 0};
inline constexpr std::array<std::size_t, 3> typeOrder3{2, 0, 1};
inline constexpr std::array<std::size_t, 4> typeOrder4{1, 3, 0, 2};

// Airline codes: six stored characters, of which these three (0-based) carry the plain ones.
inline constexpr std::array<RangeRule, 3> airlineRules{{
    {3, {70, 100}, {30, -5, -40}},  // A1
    {3, {60, 85}, {33, -12, -20}},  // A2
    {3, {75, 95}, {17, -8, -50}},   // A3
}};
inline constexpr std::array<std::size_t, 3> airlineOrder{4, 1, 3};

// Registrations: one offset per position; every decoded character lies in the 46 codes from
// '-' to 'Z'.
inline constexpr std::array<int, 24> registrationOffsets{7, 19, 3,  28, 11, 36, 5,  22, 14, 31, 9,  25,
                                                         2, 17, 33, 12, 27, 6,  20, 38, 15, 4,  29, 10};
inline constexpr int registrationWindowLow = '-';
inline constexpr int registrationWindowSize = 46;
inline constexpr int registrationWindowHigh = registrationWindowLow + registrationWindowSize - 1;
static_assert(registrationWindowHigh == 'Z');

// Passes through the registration decoder unchanged, at any position.
inline constexpr char registrationFiller = '+';

}  // namespace hvl::codes
