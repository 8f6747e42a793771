/*
 * Clears the process-wide hvl state by running each subsystem's own whole-scope reset, from the
 * engine down to the reference data, so one benchmark scene does not inherit another's aircraft.
 */
#pragma once
// Every subsystem the engine benchmarks touch, emptied top down, between scenes.
#include "airports/reset.h"
#include "engine/reset.h"
#include "feed/reset.h"
#include "liveries/reset.h"
#include "parking/reset.h"
#include "refdata/reset.h"
#include "simlink/reset.h"

namespace bench_support {

// Scenes call this first in their constructor, before filling the global tables, and again in
// their destructor.
inline void resetEngineSubsystems() {
  hvl::gf_resetEngineState(hvl::ResetScope::whole);
  hvl::gf_resetParkingState(hvl::ResetScope::whole);
  hvl::gf_resetFeedState(hvl::ResetScope::whole);
  hvl::gf_resetSimlinkState(hvl::ResetScope::whole);
  hvl::gf_resetLiveriesState(hvl::ResetScope::whole);
  hvl::gf_resetAirportsState(hvl::ResetScope::whole);
  hvl::gf_resetRefdataState(hvl::ResetScope::whole);
}

}  // namespace bench_support
