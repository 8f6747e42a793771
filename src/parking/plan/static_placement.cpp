#include "parking/plan/static_placement.h"

#include "parking/static_plan_data.h"

namespace hvl {

// Placeholder until the placement is written: the entry is dropped.
void lf_placeNextStatic() {
  if (!staticPlan.empty()) staticPlan.pop_back();
}
void lf_removeLongestParkedLive(std::int64_t) {}

}  // namespace hvl
