/*
 * Renews the static parking in two halves. gf_parkingAdjustments empties the plan, the lists and
 * the stands' marks, counts the live aircraft at stands, leaves its inputs in pending and asks for
 * the parked traffic; lf_finishParkingAdjustments goes on when the answer is there. The second
 * half sets the aircraft already parked against the fresh plan: those that may stay go to
 * stayerList and their plan entries are erased, the others go to parkedRemovals. What is left in
 * staticPlan must still be created, and lf_placeNextStatic takes it from the back, so the final
 * sort order matters.
 */
#include "parking/plan/parking_adjustments.h"

#include <algorithm>
#include <string>

#include "airports/park_airport.h"
#include "airports/stand_option.h"
#include "engine/engine_state.h"
#include "engine/feed_intake.h"
#include "engine/parking_lock.h"
#include "engine/removal.h"
#include "engine/stand_conflicts.h"
#include "feed/service_client.h"
#include "parking/occupancy_learning.h"
#include "parking/plan/static_placement.h"
#include "parking/plan/static_plan.h"
#include "platform/format.h"
#include "refdata/reference_database.h"
#include "shell/geometry.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/status_line.h"
#include "shell/window_state.h"

namespace hvl {

namespace {

constexpr std::int32_t halfHoursPerDay = 48;
constexpr std::int32_t halfHoursPerWeek = 7 * halfHoursPerDay;

// What the first half of a renewal hands to the second, which runs when the parked traffic has
// come.
struct PendingRenewal {
  // The slot the first half began with. The second half uses it again, so ages and weekdays agree
  // even if the half-hour has turned before the answer came.
  DaySlot a = 0;
  bool parkTrafficOnlyChanged = false;
  std::int64_t wanted = 0;
  // Park airport code at the time of the request; the second half gives up when it is empty or no
  // longer the current one.
  std::string airport;
};
PendingRenewal pending;

bool lf_isSeenCallsign(const std::string& callsign) { return !callsign.empty() && seenCallsigns.count(callsign) != 0; }

// Parked aircraft show their planned callsign with a star: planned ABC12 matches ABC12*. An empty
// planned callsign matches nothing, not even a bare star.
bool lf_showsCallsign(const std::string& planned, const Act& act) {
  return !planned.empty() && planned + "*" == act.identity.callsign;
}

// The slot of a plan entry's sighting: a stay of days still lands on a valid slot.
DaySlot lf_sightingSlot(DaySlot a, const ParkPlanEntry& entry) { return gf_daySlotShift(a, -entry.halfHoursAgo); }

// switchCallsign is not decided here; lf_matchStayerOptions does that once all stayers are known.
StayerEntry lf_stayerFrom(const Act& act) {
  StayerEntry stayer;
  stayer.callsign = act.identity.callsign;
  stayer.earlierCallsign = act.identity.earlierCallsign;
  stayer.coupledCallsign = act.identity.coupledCallsign;
  stayer.registration = act.identity.registration;
  stayer.airline = act.identity.airline;
  stayer.type = act.identity.type;
  stayer.parkedSince = act.parkedSince;
  stayer.standIndex = act.standIndex;
  return stayer;
}

// Callsign and stand together name the aircraft, because the removal is carried out later by a
// fresh search of parkedActs.
void lf_listForRemoval(const Act& act) { parkedRemovals.push_back({act.identity.callsign, act.standIndex}); }

bool lf_isListedForRemoval(const Act& act) {
  return std::any_of(parkedRemovals.begin(), parkedRemovals.end(), [&](const ParkedRemoval& removal) {
    return removal.callsign == act.identity.callsign && removal.standIndex == act.standIndex;
  });
}

// The time rule shared by a plan entry on the aircraft's stand and one beside it: a more recent
// sighting takes the stand, else the aircraft keeps it and the entry is spent.
void lf_decideByTime(const Act& act, std::vector<ParkPlanEntry>::iterator entry, DaySlot a) {
  // With a at Monday 12:00 and the aircraft parked since 10:00, a sighting 3 half-hours ago
  // (10:30) sends it away and the entry stays planned; one 5 half-hours ago (9:30) lets it stay.
  if (gf_isLaterInWeek(lf_sightingSlot(a, *entry), act.parkedSince)) {
    lf_listForRemoval(act);
    return;
  }
  // Erasing ends the validity of the caller's iterator, so callers must return straight after this
  // function.
  staticPlan.erase(entry);
  stayerList.push_back(lf_stayerFrom(act));
}

// An option of that weekday for the aircraft, still in play.
bool lf_isOptionFor(const StandOption& option, const Act& act, std::int32_t weekday) {
  // Sequence 0 marks an option dropped by a search; lf_resetStandsForPlan numbers them from 1
  // again.
  return option.sequence != 0 && option.day == weekday && sameAirlineType(option, act.identity);
}

// Its learned options hold it on its stand within the window back from a, over midnight into
// the previous weekday when the window reaches there.
bool lf_staysByOptions(const Act& act, const ParkingPosition& stand, DaySlot a) {
  // At most 47 half-hours, so the window never reaches further back than the previous weekday.
  const std::int32_t window = std::clamp(std::max(realFit, softFit), 0, 47);
  const auto weekday = static_cast<std::int32_t>(gf_daySlotWeekday(a));
  const auto halfHour = static_cast<std::int32_t>(gf_daySlotHalfHour(a));
  bool tested = false;
  std::int32_t remainder = -1;
  for (const StandOption& option : stand.options) {
    if (!lf_isOptionFor(option, act, weekday)) continue;
    tested = true;
    if (testRange(option, halfHour, window, remainder)) return true;
  }
  // The previous day is searched only after an option of today was tested and left a remainder; an
  // aircraft without an option for today does not stay by yesterday's.
  if (!tested || remainder < 0) return false;
  const std::int32_t previousDay = weekday == 1 ? 7 : weekday - 1;
  for (const StandOption& option : stand.options) {
    if (!lf_isOptionFor(option, act, previousDay)) continue;
    std::int32_t ignored = -1;
    // The search goes on from the previous day's last half-hour, 47, with only the remainder as
    // its window.
    if (testRange(option, halfHoursPerDay - 1, remainder, ignored)) return true;
  }
  return false;
}

// Both users take from the back. With ages 2, 7 and 30, ascending leaves 30 at the back for
// lf_trimToWanted to drop, descending leaves 2 there for lf_placeNextStatic to place first.
void lf_sortPlanByAge(bool ascending) {
  std::stable_sort(staticPlan.begin(), staticPlan.end(), [ascending](const ParkPlanEntry& x, const ParkPlanEntry& y) {
    return ascending ? x.halfHoursAgo < y.halfHoursAgo : x.halfHoursAgo > y.halfHoursAgo;
  });
}

// Has to run before stands are blocked or marked chosen for the new plan, since it wipes those
// marks.
void lf_resetStandsForPlan() {
  for (ParkingPosition& stand : parkingPositions) {
    stand.chosen = false;
    stand.blocked = false;
    stand.taken = false;
    // Options an earlier search dropped come back.
    std::int32_t sequence = 0;
    for (StandOption& option : stand.options) option.sequence = ++sequence;
  }
}

void lf_markStandChosen(std::int32_t standIndex) {
  if (ParkingPosition* stand = gf_findStandByIndex(standIndex)) markChosen(*stand);
}

}  // namespace

// Both slots become a position in the week, 0 to 335, or -1 when the weekday or half-hour is out
// of range.
std::int32_t lf_halfHoursUntil(DaySlot since, DaySlot a) {
  const auto position = [](DaySlot slot) -> std::int32_t {
    const std::uint32_t day = gf_daySlotWeekday(slot);
    const std::uint32_t halfHour = gf_daySlotHalfHour(slot);
    if (day < 1 || day > 7 || halfHour >= static_cast<std::uint32_t>(halfHoursPerDay)) return -1;
    return static_cast<std::int32_t>((day - 1) * halfHoursPerDay + halfHour);
  };
  const std::int32_t from = position(since);
  const std::int32_t to = position(a);
  if (from < 0 || to < 0) return halfHoursPerWeek - 1;
  // The remainder of a negative number is negative in C++, hence the added week. From day 7,
  // half-hour 46 (334) to day 1, half-hour 3 (3): -331 becomes 5.
  return ((to - from) % halfHoursPerWeek + halfHoursPerWeek) % halfHoursPerWeek;
}

// Compacts stayerList in one pass: keep marks where the next remaining stayer goes, so their order
// holds, and the tail is erased at the end.
void lf_replanSwitchingStayers(DaySlot a) {
  auto keep = stayerList.begin();
  for (auto stayer = stayerList.begin(); stayer != stayerList.end(); ++stayer) {
    if (!stayer->switchCallsign) {
      // Guards against moving a stayer onto itself, which could leave its strings in an
      // unspecified state.
      if (keep != stayer) *keep = std::move(*stayer);
      ++keep;
      continue;
    }
    ParkPlanEntry entry;
    entry.ptHexId = 0;
    // Placement counts this many half-hours back from the current slot, which gives the new
    // aircraft the old one's parked-since time.
    entry.halfHoursAgo = lf_halfHoursUntil(stayer->parkedSince, a);
    entry.airline = stayer->airline;
    entry.type = stayer->type;
    entry.standIndex = stayer->standIndex;
    // The bare first callsign, not the shown one with its star. With useFirstCallsign false the
    // placement shows the coupled callsign instead.
    entry.callsign = stayer->earlierCallsign;
    entry.coupledCallsign = stayer->coupledCallsign;
    entry.registration = stayer->registration;
    entry.fromParkedTraffic = false;
    entry.useFirstCallsign = false;
    staticPlan.push_back(std::move(entry));
    parkedRemovals.push_back({stayer->callsign, stayer->standIndex});
  }
  stayerList.erase(keep, stayerList.end());
}

void lf_markParkedForRemoval(Act& act) {
  // Listed as well as removed, so that the notice with the number of removals counts it.
  lf_listForRemoval(act);
  // Its removal is queued now: an aircraft left in state removing without it would stay in the
  // simulator, since a second request for a removing aircraft is refused.
  gf_removeAct(act);
}

// Aircraft from the parked traffic are settled here, as stayer or removal. For learned ones only a
// conflict with the fresh plan is settled; lf_judgeParkedStay looks at the rest later.
void lf_reconcileParkedWithPlan(Act& act, DaySlot a, bool parkTrafficOnlyChanged) {
  if (act.state != ActState::active) return;
  if (act.fromParkedTraffic) {
    // Now flying or taxiing live.
    if (seenHexIds.count(act.ptHexId) != 0) {
      lf_markParkedForRemoval(act);
      return;
    }
    const auto entry = std::find_if(staticPlan.begin(), staticPlan.end(), [&](const ParkPlanEntry& planned) {
      // An unknown registration is no match: it would tie the aircraft to any other unknown one.
      return lf_showsCallsign(planned.callsign, act) || lf_showsCallsign(planned.coupledCallsign, act) ||
             (!planned.registration.empty() && planned.registration == act.identity.registration);
    });
    // When the aircraft is planned on another stand, the entry is left in the plan, so it goes
    // here and is created again there.
    if (entry == staticPlan.end() || entry->standIndex != act.standIndex) {
      lf_markParkedForRemoval(act);
      return;
    }
    stayerList.push_back(lf_stayerFrom(act));
    staticPlan.erase(entry);
    return;
  }
  // When the setting was toggled, the first half has already listed the active learned aircraft
  // for removal.
  if (parkTrafficOnlyChanged) return;
  const auto entry = std::find_if(staticPlan.begin(), staticPlan.end(), [&](const ParkPlanEntry& planned) {
    return planned.standIndex == act.standIndex || lf_showsCallsign(planned.callsign, act);
  });
  if (entry == staticPlan.end()) return;
  const bool sameAircraft = lf_showsCallsign(entry->callsign, act) && sameAirlineType(*entry, act.identity);
  // A later sighting displaces the aircraft only if it is of a different one; a fresh sighting of
  // the same callsign, airline and type just confirms it.
  if (gf_isLaterInWeek(lf_sightingSlot(a, *entry), act.parkedSince) && !sameAircraft) {
    lf_markParkedForRemoval(act);
    return;
  }
  // The aircraft keeps its present stand, even if the entry named another one, so the entry must
  // not create a second. It does not become a stayer yet: that would count it twice once
  // lf_judgeParkedStay has run.
  staticPlan.erase(entry);
}

std::vector<ParkPlanEntry>::iterator lf_checkAdjacentPlanned(const Act& act, std::int32_t neighbourIndex) {
  const ParkingPosition* neighbour = gf_findStandByIndex(neighbourIndex);
  if (neighbour == nullptr) return staticPlan.end();
  const double distance = gf_distanceNm(act.standPosition, neighbour->position);
  return std::find_if(staticPlan.begin(), staticPlan.end(), [&](const ParkPlanEntry& planned) {
    return planned.standIndex == neighbourIndex && gf_halfWingspan(planned.type) + act.halfSpan > distance;
  });
}

// Evidence is tried in a fixed order: seen live, an entry on its own stand, an overlapping entry
// beside it, then its learned options. An aircraft that gets past the first two returns ends in
// exactly one of stayerList and parkedRemovals.
void lf_judgeParkedStay(Act& act, DaySlot a) {
  if (act.state != ActState::active || act.fromParkedTraffic) return;
  // Already going (the parked-traffic setting changed): it must not count as staying too.
  if (lf_isListedForRemoval(act)) return;
  // The bare callsigns are looked up, since the shown one carries a star.
  if (lf_isSeenCallsign(act.identity.earlierCallsign) || lf_isSeenCallsign(act.identity.coupledCallsign)) {
    lf_listForRemoval(act);
    return;
  }
  const auto onStand = std::find_if(staticPlan.begin(), staticPlan.end(),
                                    [&](const ParkPlanEntry& planned) { return planned.standIndex == act.standIndex; });
  if (onStand != staticPlan.end()) {
    const bool thisAircraft =
        sameAirlineType(*onStand, act.identity) &&
        (lf_showsCallsign(onStand->callsign, act) || lf_showsCallsign(onStand->coupledCallsign, act));
    // The plan wants this very aircraft here, so it stays whatever the sighting times are; erasing
    // the entry prevents a second one on the stand.
    if (thisAircraft) {
      staticPlan.erase(onStand);
      stayerList.push_back(lf_stayerFrom(act));
      return;
    }
    lf_decideByTime(act, onStand, a);
    return;
  }
  const ParkingPosition* stand = gf_findStandByIndex(act.standIndex);
  // Without its stand neither neighbours nor options can be checked, so the aircraft goes.
  if (stand == nullptr) {
    lf_listForRemoval(act);
    return;
  }
  for (const std::int32_t neighbourIndex : stand->neighbours) {
    const auto overlapping = lf_checkAdjacentPlanned(act, neighbourIndex);
    if (overlapping != staticPlan.end()) {
      lf_decideByTime(act, overlapping, a);
      return;
    }
  }
  if (lf_staysByOptions(act, *stand, a)) {
    stayerList.push_back(lf_stayerFrom(act));
  } else {
    lf_listForRemoval(act);
  }
}

bool lf_matchOptionForStayer(StayerEntry& stayer, const ParkingPosition& stand, const StandOption& option, DaySlot a) {
  std::string name = stayer.callsign;
  // Options hold bare callsigns, so ABC12* is compared as ABC12.
  if (!name.empty() && name.back() == '*') name.pop_back();
  const auto weekday = static_cast<std::int32_t>(gf_daySlotWeekday(a));
  if (option.sequence <= 0 || option.day != weekday || option.callsign != name || !sameAirlineType(option, stayer))
    return false;
  const DaySlot next = gf_daySlotShift(a, 1);
  const auto nextDay = static_cast<std::int32_t>(gf_daySlotWeekday(next));
  if (nextDay == weekday) {
    // For an option covering half-hours 20 to 25, slot 24 keeps the callsign because 25 is set,
    // while slot 25 switches because 26 is not.
    stayer.switchCallsign = !option.halfHours.test(static_cast<int>(gf_daySlotHalfHour(next)));
    return true;
  }
  // At half-hour 47 the next slot belongs to the next weekday, which has options of its own. The
  // callsign is not compared there: the same airline and type present at half-hour 0 is enough to
  // keep the current one.
  const bool staysOverMidnight = std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption& other) {
    return other.sequence >= 1 && other.day == nextDay && sameAirlineType(other, stayer) && other.halfHours.test(0);
  });
  stayer.switchCallsign = !staysOverMidnight;
  return true;
}

void lf_matchStayerOptions(DaySlot a) {
  for (StayerEntry& stayer : stayerList) {
    // Without a coupled callsign there is nothing to switch to.
    if (stayer.coupledCallsign.empty()) continue;
    // When the shown callsign does not contain the first one, the aircraft already shows its
    // second.
    if (!stayer.earlierCallsign.empty() && stayer.callsign.find(stayer.earlierCallsign) == std::string::npos) continue;
    const ParkingPosition* stand = gf_findStandByIndex(stayer.standIndex);
    if (stand == nullptr) continue;
    for (const StandOption& option : stand->options) {
      if (lf_matchOptionForStayer(stayer, *stand, option, a)) break;
    }
  }
}

// Leaves the aircraft parked longest at the back, where lf_trimToWanted takes its removals.
void lf_sortStayersByWeekTime(DaySlot a) {
  std::stable_sort(stayerList.begin(), stayerList.end(), [a](const StayerEntry& x, const StayerEntry& y) {
    return lf_halfHoursUntil(x.parkedSince, a) < lf_halfHoursUntil(y.parkedSince, a);
  });
}

// Expects the oldest entries at the back of the plan and of the stayers. With 10 live, 8 planned,
// 5 staying and 12 wanted, the excess is 11: all 8 entries go, then 3 stayers, and 10 live and 2
// staying remain.
void lf_trimToWanted(std::int64_t wanted) {
  std::int64_t excess =
      static_cast<std::int64_t>(liveStandList.size() + staticPlan.size() + stayerList.size()) - wanted;
  // The oldest sightings go first.
  while (excess > 0 && !staticPlan.empty()) {
    staticPlan.pop_back();
    --excess;
  }
  // Then the static aircraft parked longest.
  while (excess > 0 && !stayerList.empty()) {
    parkedRemovals.push_back({stayerList.back().callsign, stayerList.back().standIndex});
    stayerList.pop_back();
    --excess;
  }
  if (INITIAL_LOAD_ONLY.value()) return;
  // Then the live aircraft parked longest.
  while (excess > 0 && !liveStandList.empty()) {
    const LiveStandEntry& entry = liveStandList.back();
    for (LiveAct& live : liveActs) {
      if (live.standIndex == entry.standIndex && live.identity.callsign == entry.callsign &&
          live.state != ActState::removing) {
        gf_removeAct(live);
        break;
      }
    }
    // Dropped even when no matching live aircraft was found, so that the loop comes to an end.
    liveStandList.pop_back();
    --excess;
  }
}

// Empties the list as it works, so the notice with the number of removals has to be shown before.
void lf_removeListedParked() {
  while (!parkedRemovals.empty()) {
    const ParkedRemoval& removal = parkedRemovals.back();
    // By identity: another aircraft on the same stand (one already going, or the one that
    // replaces it) is not the one listed.
    Act* target = nullptr;
    for (Act& parked : parkedActs) {
      if (parked.standIndex != removal.standIndex || parked.identity.callsign != removal.callsign) continue;
      if (parked.state == ActState::active) {
        target = &parked;
        break;
      }
      // Only a fallback: the search goes on, and an active match found later takes precedence.
      if (parked.state == ActState::removing && target == nullptr) target = &parked;
    }
    if (target != nullptr) gf_removeAct(*target);
    parkedRemovals.pop_back();
  }
  // The controls stay locked for the entries left; lf_placeNextStatic releases them after the last
  // one.
  if (!staticPlan.empty()) gf_lockParkingControls();
}

void gf_parkingAdjustments(bool parkTrafficOnlyChanged) {
  // 1-3: one slot for the whole renewal; a fresh plan on cleared stands.
  const DaySlot a = lf_logDayAndHour();
  lf_refreshSeenAircraft();
  gf_lockParkingControls();
  if (mainWindowState.softMarker.exchange(false)) gf_invalidateBand(statisticsBand);
  // These lists are shared with the placement and the second half; leftovers from the last renewal
  // would be counted again.
  parkedRemovals.clear();
  stayerList.clear();
  liveStandList.clear();
  staticPlan.clear();
  lf_resetStandsForPlan();
  lf_blockReservedAndUserStands();
  // 4: the learned aircraft go when only the service's parked traffic is to be shown, or no
  // longer is.
  if (parkTrafficOnlyChanged) {
    for (const Act& parked : parkedActs) {
      if (parked.state == ActState::active && !parked.fromParkedTraffic) lf_listForRemoval(parked);
    }
  }
  // 5-7: the live aircraft at stands count first.
  const std::int64_t wanted = lf_wantedStaticCount();
  lf_liveParkedAge();
  const auto liveParked = static_cast<std::int64_t>(liveStandList.size());
  // With 10 wanted and 14 live at stands, the 4 parked longest go, and the list is built anew so
  // that the later counts use what remains.
  if (!RT_PARKTRAFFIC_ONLY.value() && wanted > 0 && liveParked > wanted) {
    const std::int64_t surplus = liveParked - wanted;
    gf_showNotice(hvl::format("Parking adjustments: {} more live ac than wanted", surplus), true);
    lf_removeLongestParkedLive(surplus);
    liveStandList.clear();
    lf_liveParkedAge();
  }
  // Marked before any entry is planned, so that the stands of live aircraft count as taken up.
  for (const LiveStandEntry& live : liveStandList) lf_markStandChosen(live.standIndex);
  // Stored before the request, because the second half is called with nothing but the fetched
  // flag.
  pending = {a, parkTrafficOnlyChanged, wanted, parkAirport.get().code};
  lf_awaitParkedTraffic(lf_finishParkingAdjustments);
}

void lf_finishParkingAdjustments(bool fetched) {
  // The park airport was left (or another one chosen) while the answer was on its way.
  if (parkingPositions.empty() || pending.airport.empty() || parkAirport.get().code != pending.airport) return;
  const DaySlot a = pending.a;
  const std::int64_t wanted = pending.wanted;
  if (fetched) {
    // Has to come before the comparison, which would otherwise find no entries and send away the
    // aircraft that came from the parked traffic.
    lf_placeParkTraffic();
    for (std::size_t i = 0; i < parkedActs.size(); ++i)
      lf_reconcileParkedWithPlan(parkedActs[i], a, pending.parkTrafficOnlyChanged);
    gf_writeLog(hvl::format("{} parking position{} from PT", staticPlan.size(), staticPlan.size() == 1 ? "" : "s"));
    if (RT_PARKTRAFFIC_ONLY.value()) {
      gf_showNotice(hvl::format("ParkTraffic changes: {} to be removed, {} to be added", parkedRemovals.size(),
                                staticPlan.size()),
                    true);
      lf_removeListedParked();
      return;
    }
  } else if (RT_PARKTRAFFIC_ONLY.value()) {
    lf_sortPlanByAge(false);
    return;
  }
  // 9-10: the learned options fill what the live, planned and staying aircraft leave.
  const auto kept = static_cast<std::int64_t>(liveStandList.size() + staticPlan.size() + stayerList.size());
  // The stayers so far come from the comparison above. Their entries have left the plan, so their
  // stands must be marked before learned positions are added.
  for (const StayerEntry& stayer : stayerList) lf_markStandChosen(stayer.standIndex);
  // With 20 wanted and 14 kept, learned options may supply 6 more; at or above the wanted number
  // none are added.
  if (wanted - kept > 0) lf_addLearnedPositions(a, wanted, kept);
  // 11-13: the learned aircraft already parked.
  for (std::size_t i = 0; i < parkedActs.size(); ++i) lf_judgeParkedStay(parkedActs[i], a);
  lf_sortStayersByWeekTime(a);
  // Sets switchCallsign, which the next step reads. That step adds plan entries, so both must
  // precede the final sorting and trimming.
  lf_matchStayerOptions(a);
  lf_replanSwitchingStayers(a);
  // 14-16: no more than wanted, the most recent sighting placed first.
  lf_sortPlanByAge(true);
  lf_trimToWanted(wanted);
  lf_sortPlanByAge(false);
  gf_showNotice(
      hvl::format("Parking adjustments: {} to be removed, {} to be added\n", parkedRemovals.size(), staticPlan.size()),
      true);
  lf_removeListedParked();
}

// An empty airport code in pending makes a second half that is still called return at once.
void gf_resetParkingAdjustments() { pending = {}; }

}  // namespace hvl
