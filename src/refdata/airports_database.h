#pragma once

namespace hvl {

// Reads the airports database.
void gf_readAirports();

}  // namespace hvl
