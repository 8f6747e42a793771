#include "parking/plan/static_plan.h"

namespace hvl {

// Placeholder until the plan is written: no plan, nothing placed.
std::int64_t lf_wantedStaticCount() { return 0; }
void gf_calculateStaticParking() {}
void lf_finishStaticParking(bool) {}
DaySlot lf_logDayAndHour() { return hh_now; }
void lf_blockReservedAndUserStands() {}
void lf_placeParkTraffic() {}
void lf_addLearnedPositions(DaySlot, std::int64_t, std::int64_t) {}

}  // namespace hvl
