#include "airports/parking_file.h"

namespace hvl {

std::atomic<bool> parkingActive{false};
std::atomic<std::int32_t> parkRtTrafficWeek{0};

}  // namespace hvl
