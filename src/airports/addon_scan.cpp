#include "airports/addon_scan.h"

namespace hvl {

std::atomic<std::int32_t> tbloAirportCount{0};

// The scenery reading comes with the airports' BGL readers; until then no file is generated,
// none is copied into TBLO, and the caller hears that nothing was found.
bool gf_scanAddonAirports(bool, const std::vector<std::string>&) {
  tbloAirportCount = 0;
  return false;
}

}  // namespace hvl
