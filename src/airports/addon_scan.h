#pragma once
// What the add-on airport scan leaves for the rest of the program.
#include <atomic>
#include <cstdint>

namespace hvl {

// The number of generated airport parking files the scan copied into the folder TBLO;
// written by the scan on the start-up thread, shown by the controls band.
extern std::atomic<std::int32_t> tbloAirportCount;

}  // namespace hvl
