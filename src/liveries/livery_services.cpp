#include "liveries/livery_services.h"

namespace hvl {

std::string genericAirline = "ZZZ";

// The livery scan, the livery cache and the indexes come with the liveries.
bool gf_scanLiveries(bool, bool, bool, const std::vector<std::string>&) { return true; }

}  // namespace hvl
