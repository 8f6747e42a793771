/*
 * Counts up before it wraps: 9999 becomes 10000, which is replaced by 1.
 */
#include "parking/parked_id.h"

namespace hvl {

std::uint32_t parkedIdCounter = 0;

std::uint32_t gf_nextParkedId() {
  ++parkedIdCounter;
  if (parkedIdCounter > 9999) parkedIdCounter = 1;
  return parkedIdCounter;
}

}  // namespace hvl
