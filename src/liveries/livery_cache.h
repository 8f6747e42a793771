#pragma once
// The livery cache output\LiveriesScanned.xml: what the last scan found, so that a start-up
// without a scan need not read every aircraft configuration file again.

#include "liveries/livery_data.h"

namespace hvl {

// Writes scannedLiveries to the cache; an empty list writes nothing.
void lf_writeLiveriesScanned();
// Replaces scannedLiveries by the cache's records, in file order. Throws UserErrorException 51
// (cannot be loaded), 52 (no liveries element) or 533 (no livery in it).
void lf_readLiveriesScanned();

}  // namespace hvl
