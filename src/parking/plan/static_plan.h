#pragma once
// The static parking plan of the park airport: how many static aircraft it gets and which
// aircraft stands where, from the service's parked traffic first and the learned occupancies
// after. Start-up thread.
#include <cstdint>
#include <vector>

#include "parking/static_plan_data.h"
#include "shell/time_slots.h"

namespace hvl {

struct Act;
struct ParkingPosition;

// The wanted number of static parked aircraft; also the window's maxParkShown and
// maxParkPercentShown.
std::int64_t lf_wantedStaticCount();
// Builds the plan of the loaded park airport: asks for the parked traffic and finishes the plan
// when the answer has come (gf_staticParkingStep).
void gf_calculateStaticParking();
// The second half of the calculation, once the parked traffic has come (fetched: the traffic
// client's parkedTraffic holds the service's answer).
void lf_finishStaticParking(bool fetched);
// Asks for the parked traffic on its worker; finish runs on the start-up thread with the
// outcome once it has come. A later call replaces the finish of a request still running.
void lf_awaitParkedTraffic(void (*finish)(bool fetched));
// Hands a parked traffic answer that has come to its finish; every step of the main loop.
void gf_staticParkingStep();
// A calculation or renewal waits for the parked traffic.
bool gf_staticParkingPending();
// Forgets a waiting calculation or renewal (the park airport was left, reset).
void gf_cancelStaticParking();
// Forgets what a waiting calculation started with (reset).
void gf_forgetWaitingCalculation();
// The placement has emptied the plan: when the controls are locked, they are unlocked and the
// window's figures refreshed.
void gf_finishStaticPlacement();
// Writes the day line and returns hh_now.
DaySlot lf_logDayAndHour();
void lf_blockReservedAndUserStands();
// The service's parked aircraft into the plan.
void lf_placeParkTraffic();
// Plan entries from learned options until the plan (counted as alreadyPlanned) reaches wanted.
void lf_addLearnedPositions(DaySlot a, std::int64_t wanted, std::int64_t alreadyPlanned);
bool lf_searchPositions(DaySlot a, bool soft, std::int64_t wanted, std::vector<StandCandidate>& work,
                        std::vector<StandCandidate>& chosen);
void lf_searchStands(DaySlot a, bool soft, std::int32_t offset, std::vector<StandCandidate>& work,
                     std::vector<StandCandidate>& chosen);
void lf_trimRandomly(std::int64_t count, std::vector<StandCandidate>& list);
std::vector<ParkPlanEntry>::iterator lf_findPlannedOption(const std::string& callsign,
                                                          const std::string& coupledCallsign,
                                                          const std::string& registration);

}  // namespace hvl
