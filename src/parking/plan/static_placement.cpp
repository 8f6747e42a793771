/*
 * Carries out the plan one entry per call. lf_placeNextStatic takes the last entry of staticPlan,
 * gives it up when a live aircraft is in the way or no stand or livery is found, and otherwise
 * records the aircraft in parkedActs and queues its creation. After the last entry it releases the
 * parking controls. lf_removeLongestParkedLive serves the renewal, which uses it to thin out live
 * aircraft before planning.
 */
#include "parking/plan/static_placement.h"

#include <algorithm>
#include <numbers>
#include <unordered_set>
#include <utility>
#include <vector>

#include "airports/parking_position.h"
#include "engine/admission.h"
#include "engine/engine_state.h"
#include "engine/removal.h"
#include "liveries/livery_matching.h"
#include "parking/parked_id.h"
#include "parking/plan/static_plan.h"
#include "parking/static_plan_data.h"
#include "platform/format.h"
#include "refdata/reference_database.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/time_slots.h"

namespace hvl {

namespace {

// An aircraft still entering its stand counts too, so nothing is created in its path.
bool lf_standsAt(const LiveAct& live) {
  return live.phase == FlightPhase::enteringStand || live.phase == FlightPhase::atStand;
}

// A live aircraft on the entry's stand or on one of its neighbours keeps the entry out.
bool lf_liveInTheWay(const ParkPlanEntry& entry) {
  // When the stand is unknown, only the test for the entry's own stand index applies.
  const ParkingPosition* stand = gf_findStandByIndex(entry.standIndex);
  for (const LiveAct& live : liveActs) {
    if (!lf_standsAt(live) || live.standIndex == 0) continue;
    if (live.standIndex == entry.standIndex) {
      if (LOG.value())
        gf_writeLog(hvl::format("{:8}: no static parking for {}, live aircraft {} standing here",
                                gf_standNameText(entry.standIndex), entry.callsign, live.identity.callsign));
      return true;
    }
    if (stand != nullptr &&
        std::find(stand->neighbours.begin(), stand->neighbours.end(), live.standIndex) != stand->neighbours.end()) {
      if (LOG.value())
        gf_writeLog(
            hvl::format("{:8}: no static parking for {}, live aircraft {} is adjacent at {}, possibly colliding",
                        gf_standNameText(entry.standIndex), entry.callsign, live.identity.callsign,
                        gf_standNameText(live.standIndex)));
      return true;
    }
  }
  return false;
}

// With a coupled callsign ABC34 and useFirstCallsign false the result is ABC34*; ABC12_ loses its
// underscore and becomes ABC12*; without a first callsign, airline ABC and id 7 give ABC7*.
std::string lf_shownCallsign(const ParkPlanEntry& entry, std::uint32_t parkedId) {
  if (entry.callsign.empty()) return hvl::format("{}{}{}", entry.airline, parkedId, "*");
  // An entry without a coupled callsign can only show its first one.
  std::string shown = entry.useFirstCallsign || entry.coupledCallsign.empty() ? entry.callsign : entry.coupledCallsign;
  while (!shown.empty() && shown.back() == '_') shown.pop_back();
  if (shown.empty() || shown.back() != '*') shown += '*';
  return shown;
}

}  // namespace

void lf_placeNextStatic() {
  if (parkingPositions.empty() || staticPlan.empty()) return;
  // Taken out before any check, so an entry that cannot be placed is dropped and not tried again.
  const ParkPlanEntry entry = std::move(staticPlan.back());
  staticPlan.pop_back();
  if (!lf_liveInTheWay(entry)) {
    const ParkingPosition* stand = gf_findStandByIndex(entry.standIndex);
    if (stand == nullptr) {
      gf_writeLogWarning(hvl::format("stand with id {} not found", entry.standIndex));
    } else {
      const std::uint32_t parkedId = gf_nextParkedId();
      AircraftIdentity identity;
      identity.airline = entry.airline;
      identity.type = entry.type;
      identity.callsign = lf_shownCallsign(entry, parkedId);
      // Keeps the bare first callsign even when the coupled one is shown; the renewal compares the
      // two to tell which is on display.
      identity.earlierCallsign = entry.callsign;
      identity.coupledCallsign = entry.coupledCallsign;
      identity.registration = entry.registration;
      AircraftProfile profile(identity);
      profile.category = static_cast<std::int32_t>(gf_aircraftCategory(identity.type));
      profile.hexId = parkedId;
      parkedActs.emplace_back(std::move(profile), stand->index, stand->position, stand->heading, stand->cargo);
      Act& act = parkedActs.back();
      // The record is already in parkedActs because the matching works on it; without a livery it
      // is taken out again, so no record stays without a creation request.
      if (!gf_matchParkedLivery(act, *stand)) {
        parkedActs.pop_back();
      } else {
        act.fromParkedTraffic = entry.fromParkedTraffic;
        // Around the week as often as it takes: a stay parked for days keeps a valid slot.
        act.parkedSince = gf_daySlotShift(hh_now.load(), -static_cast<std::int64_t>(entry.halfHoursAgo));
        act.ptHexId = entry.ptHexId;
        // Renewals pass over the aircraft until it is active.
        act.state = ActState::createRequested;
        AiCreateRequest request;
        request.position.latitude = stand->position.lat;
        request.position.longitude = stand->position.lon;
        request.position.altitude = 0.0;
        request.position.pitch = 0.0;
        request.position.bank = 0.0;
        // Stand headings are in radians, the request wants degrees: pi/2 becomes 90.
        request.position.heading = stand->heading * 180.0 / std::numbers::pi;
        request.position.onGround = 1;
        request.position.airspeed = 0;
        request.callsign = act.identity.callsign;
        request.title = act.liveryTitle;
        // The same number as the profile's hexId, which ties the request to its record.
        request.aircraftId = static_cast<std::int32_t>(parkedId);
        staticCreateQueue.push_back(std::move(request));
      }
    }
  }
  // The plan is placed: the controls come back, unless a renewal waits for its parked traffic.
  if (staticPlan.empty() && !gf_staticParkingPending()) gf_finishStaticPlacement();
}

void lf_removeLongestParkedLive(std::int64_t n) {
  const std::int64_t now = gf_standClockTicks();
  std::vector<std::pair<std::int64_t, std::uint32_t>> parked;  // seconds at the stand, hex id
  for (const LiveAct& live : liveActs) {
    if (live.state == ActState::active && live.phase == FlightPhase::atStand)
      parked.emplace_back((now - live.standArrivalTicks) / 10'000'000, live.hexId);
  }
  // Ticks were cut to whole seconds; arrivals within the same second keep their order in liveActs.
  std::stable_sort(parked.begin(), parked.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  // A request for 5 with 3 parked removes 3, and a negative n removes none.
  const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, static_cast<std::int64_t>(parked.size())));
  std::unordered_set<std::uint32_t> going;
  for (std::size_t i = 0; i < count; ++i) going.insert(parked[i].second);
  for (LiveAct& live : liveActs) {
    if (!going.contains(live.hexId)) continue;
    gf_writeLog(
        hvl::format("live parked {} at {} removed", live.identity.identityText(), gf_standNameText(live.standIndex)));
    gf_removeAct(live);
  }
}

}  // namespace hvl
