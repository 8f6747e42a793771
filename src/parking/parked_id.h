#pragma once
// The ids of static parked aircraft: 10000 or less, so that notices and removals tell them from
// live aircraft, whose ids are their addresses.
#include <cstdint>

namespace hvl {

// Raised by every static placement, never reset while the process runs.
extern std::uint32_t parkedIdCounter;

// The next id: 1, 2, ... 9999, then 1 again. Never 0: the link cannot identify an object
// created with id 0, so it would stay in the simulator unfrozen.
std::uint32_t gf_nextParkedId();

}  // namespace hvl
