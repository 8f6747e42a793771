#include "engine/parking_lock.h"

namespace hvl {

std::atomic<bool> parkingBusy{false};

}  // namespace hvl
