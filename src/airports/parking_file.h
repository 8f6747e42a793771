#pragma once
// What the reading of the park airport's parking file leaves for the rest of the program.
#include <atomic>
#include <cstdint>

namespace hvl {

// Set when the park airport's parking file has been read; cleared when the park airport is
// closed. Gates the parking renewal, the MAX_FIT_FL field and the live record ceiling.
extern std::atomic<bool> parkingActive;
// The RT_traffic_week parameter of the park airport's parking file, 0 when absent. Written by
// the file's reader, shown by the window.
extern std::atomic<std::int32_t> parkRtTrafficWeek;

}  // namespace hvl
