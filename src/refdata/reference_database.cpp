#include "refdata/reference_database.h"

namespace hvl {

// Reading the reference database comes with the reference data.
void gf_readDbase() {}

}  // namespace hvl
