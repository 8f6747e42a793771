#pragma once
// Brings the settings of an older program version up to date, right after parameters.xml has
// been loaded; records the running version in the file at every start.

namespace hvl {

void lf_migrateParameters();

}  // namespace hvl
