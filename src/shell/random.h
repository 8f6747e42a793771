#pragma once
#include <random>

namespace hvl {

// The calling thread's own generator, seeded once from the random device on first use.
std::mt19937& randomEngine();

}  // namespace hvl
