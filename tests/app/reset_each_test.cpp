// Every test of this program starts from the state of a fresh process.
#include "support/reset_each_test.h"
#include "app/reset.h"

namespace {

void lf_resetAll() { hvl::gf_resetProgramState(hvl::ResetScope::whole); }

[[maybe_unused]] const bool resetInstalled = testing_support::resetBeforeEachTest(&lf_resetAll);

}  // namespace
