#pragma once

namespace hvl {

// Asks the update host for a newer program version and fetches the reference files.
void gf_checkForUpdate();

}  // namespace hvl
