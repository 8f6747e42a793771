// Stands in for the parking file writer until it is merged; the real definition replaces it.
#include "airports/airport_generation.h"

namespace hvl {

[[gnu::weak]] bool gf_writeApf(const AirportFile&, const std::filesystem::path&, bool) { return false; }

}  // namespace hvl
