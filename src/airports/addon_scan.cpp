#include "airports/addon_scan.h"

namespace hvl {

std::atomic<std::int32_t> tbloAirportCount{0};

}  // namespace hvl
