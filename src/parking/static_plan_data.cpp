/*
 * Defines the lists and search figures of the static plan, with one function that puts them all
 * back to their starting values.
 */
#include "parking/static_plan_data.h"

namespace hvl {

std::vector<ParkPlanEntry> staticPlan;
std::vector<LiveStandEntry> liveStandList;
std::vector<StayerEntry> stayerList;
std::vector<ParkedRemoval> parkedRemovals;
std::int32_t realFit = 0;
std::int32_t softFit = -1;

void gf_clearStaticPlanData() {
  staticPlan.clear();
  liveStandList.clear();
  stayerList.clear();
  parkedRemovals.clear();
  realFit = 0;
  softFit = -1;
}

}  // namespace hvl
