#pragma once
// Hands the plan's entry points to the engine and the park airport cycle, which lie below it.

namespace hvl {

// Once at start-up (and by tests that run the engine step with static parking).
void gf_setStaticParkingHooks();

}  // namespace hvl
