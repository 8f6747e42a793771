#pragma once
// The renewal of the park airport's static parking every 20 minutes and after a change of the
// parking settings: only the differences to the fresh plan are carried out. Start-up thread.
#include <cstdint>
#include <vector>

#include "airports/parking_position.h"
#include "engine/engine_records.h"
#include "parking/static_plan_data.h"
#include "shell/time_slots.h"

namespace hvl {

// One renewal; parkTrafficOnlyChanged: RT_PARKTRAFFIC_ONLY was toggled since the last one.
// Asks for the parked traffic and finishes when the answer has come (gf_staticParkingStep).
void gf_parkingAdjustments(bool parkTrafficOnlyChanged);
// The second half of a renewal, once the parked traffic has come (fetched: the traffic client's
// parkedTraffic holds the service's answer). Does nothing when the park airport was left since.
void lf_finishParkingAdjustments(bool fetched);

// Compares one active parked aircraft with the fresh plan after the parked traffic went in: it
// stays (and takes up its plan entry) or is marked for removal.
void lf_reconcileParkedWithPlan(Act& act, DaySlot a, bool parkTrafficOnlyChanged);
// Decides whether one active learned parked aircraft stays (a stayer) or goes (listed in
// parkedRemovals, its state left as it is).
void lf_judgeParkedStay(Act& act, DaySlot a);
// The first plan entry on the neighbour stand that overlaps the aircraft's stand; the plan's
// end when none does or the neighbour is not found.
std::vector<ParkPlanEntry>::iterator lf_checkAdjacentPlanned(const Act& act, std::int32_t neighbourIndex);
// Decides switchCallsign for every stayer: the aircraft shows its departure callsign when its
// stand time under the first one ends with this half-hour.
void lf_matchStayerOptions(DaySlot a);
// True when the option is the stayer's for today; then it has set the stayer's switchCallsign.
bool lf_matchOptionForStayer(StayerEntry& stayer, const ParkingPosition& stand, const StandOption& option, DaySlot a);
// Stayers with switchCallsign leave stayerList: each is listed for removal and planned again
// showing its second callsign, on the same stand and with the same parked-since slot.
void lf_replanSwitchingStayers(DaySlot a);
// stayerList by parkedSince, the latest first: by the half-hours elapsed from it until a, which
// orders slots consistently however many days they span.
void lf_sortStayersByWeekTime(DaySlot a);
// Drops plan entries, stayers and then (without INITIAL_LOAD_ONLY) live aircraft at stands until
// live, planned and staying aircraft together are no more than wanted.
void lf_trimToWanted(std::int64_t wanted);
// Carries out parkedRemovals: each entry removes the parked aircraft it names (callsign and
// stand), never another one on the same stand.
void lf_removeListedParked();
// An active parked aircraft goes: its removal is queued and it is listed in parkedRemovals.
void lf_markParkedForRemoval(Act& act);
// Half-hours from since until a, forward around the week (0..335); a slot without a valid
// weekday or half-hour counts as the longest ago.
std::int32_t lf_halfHoursUntil(DaySlot since, DaySlot a);
// Forgets a renewal that waits for its parked traffic.
void gf_resetParkingAdjustments();

}  // namespace hvl
