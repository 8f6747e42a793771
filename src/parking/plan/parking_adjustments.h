#pragma once
// The renewal of the park airport's static parking every 20 minutes and after a change of the
// parking settings: only the differences to the fresh plan are carried out. Start-up thread.
#include "engine/engine_records.h"
#include "shell/time_slots.h"

namespace hvl {

// One renewal; parkTrafficOnlyChanged: RT_PARKTRAFFIC_ONLY was toggled since the last one.
void gf_parkingAdjustments(bool parkTrafficOnlyChanged);
// The second half of a renewal, once the parked traffic has come.
void lf_finishParkingAdjustments(bool fetched);
void lf_reconcileParkedWithPlan(Act& act);
void lf_judgeParkedStay(Act& act);
void lf_matchStayerOptions(DaySlot a);
void lf_sortStayersByWeekTime();
// Carries out parkedRemovals.
void lf_removeListedParked();

}  // namespace hvl
