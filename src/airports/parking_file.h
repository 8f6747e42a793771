#pragma once
// What the reading of the park airport's parking file leaves for the rest of the program.
#include <atomic>
#include <cstdint>
#include <utility>

#include "airports/airport_file.h"

namespace hvl {

// Set when the park airport's parking file has been read; cleared when the park airport is
// closed. Gates the parking renewal, the MAX_FIT_FL field and the live record ceiling.
extern std::atomic<bool> parkingActive;
// The RT_traffic_week parameter of the park airport's parking file, 0 when absent. Written by
// the file's reader, shown by the window.
extern std::atomic<std::int32_t> parkRtTrafficWeek;
// What the park airport's file says of the airport, and its quality factors (real, soft; -1 for
// none). The loading of the park airport's stands passes both to gf_readApf. Start-up thread.
extern ApfHeader parkApfHeader;
extern std::pair<std::int32_t, std::int32_t> parkQualityFactors;

}  // namespace hvl
