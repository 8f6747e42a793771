#include "refdata/update_check.h"

namespace hvl {

// The version check and the reference downloads come with the reference data.
void gf_checkForUpdate() {}

}  // namespace hvl
