// Every test of this program starts from the state of a fresh process: the resets of what it
// links, top down.
#include "support/reset_each_test.h"
#include "airports/reset.h"
#include "engine/reset.h"
#include "feed/reset.h"
#include "liveries/reset.h"
#include "parking/plan/reset.h"
#include "parking/reset.h"
#include "refdata/reset.h"
#include "shell/reset.h"
#include "simlink/reset.h"

namespace {

void lf_resetAll() {
  hvl::gf_resetParkingPlanState(hvl::ResetScope::whole);
  hvl::gf_resetEngineState(hvl::ResetScope::whole);
  hvl::gf_resetParkingState(hvl::ResetScope::whole);
  hvl::gf_resetFeedState(hvl::ResetScope::whole);
  hvl::gf_resetSimlinkState(hvl::ResetScope::whole);
  hvl::gf_resetLiveriesState(hvl::ResetScope::whole);
  hvl::gf_resetAirportsState(hvl::ResetScope::whole);
  hvl::gf_resetRefdataState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
}

[[maybe_unused]] const bool resetInstalled = testing_support::resetBeforeEachTest(&lf_resetAll);

}  // namespace
