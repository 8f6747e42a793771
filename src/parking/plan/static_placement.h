#pragma once
// Static placement: one plan entry at a time becomes a static parked aircraft with a livery and
// a queued creation request. Start-up thread, called by the engine step.
#include <cstdint>

namespace hvl {

// Places the last entry of the plan (or skips it).
void lf_placeNextStatic();
// Removes the n live aircraft that have stood at their stands longest.
void lf_removeLongestParkedLive(std::int64_t n);

}  // namespace hvl
