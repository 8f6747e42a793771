#include "refdata/airports_database.h"

namespace hvl {

// Reading the airports database comes with the reference data.
void gf_readAirports() {}

}  // namespace hvl
