#pragma once
// The application's own state, and the one place that resets the whole program.
#include "shell/reset.h"

namespace hvl {

// The main loop's counters and requests, the exit's own bookkeeping, the stock scenery path
// and, for a restart unless keepScanSettings, the two scan check boxes (saved). A whole reset
// also forgets that the reference database was read and saves nothing.
void gf_resetAppState(ResetScope scope, bool keepScanSettings = false);

// Every subsystem's reset, top down: the application, engine, parking, feed, simulator link,
// liveries, airports, reference data, and the foundation last (its exit flags let new requests
// in). The restart and the test fixtures call this (or, in a subsystem's tests, the resets of
// that subsystem and the ones below it, in the same order). New state registers in the reset
// of the subsystem that owns it.
void gf_resetProgramState(ResetScope scope, bool keepScanSettings = false);

}  // namespace hvl
