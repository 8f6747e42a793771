#pragma once
// The airline code of generic liveries.
#include <string>

namespace hvl {

// "ZZZ" for the life of the process.
extern std::string genericAirline;

}  // namespace hvl
