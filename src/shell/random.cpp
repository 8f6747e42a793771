/*
 * Gives each thread its own random engine, so drawing needs no lock.
 */
#include "shell/random.h"

namespace hvl {

std::mt19937& randomEngine() {
  thread_local std::mt19937 engine{std::random_device{}()};
  return engine;
}

}  // namespace hvl
