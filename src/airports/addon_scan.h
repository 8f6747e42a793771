#pragma once
// What the add-on airport scan leaves for the rest of the program.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace hvl {

// The number of generated airport parking files the scan copied into the folder TBLO;
// written by the scan on the start-up thread, shown by the controls band.
extern std::atomic<std::int32_t> tbloAirportCount;

// Scans the scenery of the add-on airports (the folders of the simulator's scenery lists when
// automatic, else the given folders in order) and generates their airport parking files;
// true when at least one file was generated.
bool gf_scanAddonAirports(bool automatic, const std::vector<std::string>& folders);

}  // namespace hvl
