/*
 * Starting values until a parking file is read: inactive, week 0, no factors.
 */
#include "airports/parking_file.h"

namespace hvl {

std::atomic<bool> parkingActive{false};
std::atomic<std::int32_t> parkRtTrafficWeek{0};
ApfHeader parkApfHeader;
std::pair<std::int32_t, std::int32_t> parkQualityFactors{-1, -1};

}  // namespace hvl
