/*
 * Works out which aircraft stands on which stand of the park airport, in two halves with a wait
 * for the parked traffic between them. The first half notes the slot and the airport, locks the
 * controls, empties the plan and clears the stand flags. The second turns the service's records
 * into plan entries, then fills up to the wanted count with learned options, real before soft,
 * looking further back in time with each pass. Both sources mark stands as chosen, which keeps
 * later steps off them and counts progress. The finished plan ends with the shortest parked
 * aircraft.
 */
#include "parking/plan/static_plan.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <optional>
#include <string>

#include "airports/half_hours.h"
#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "airports/stand_option.h"
#include "engine/admission.h"
#include "engine/engine_state.h"
#include "engine/feed_intake.h"
#include "engine/parking_lock.h"
#include "engine/removal.h"
#include "feed/parked_traffic_record.h"
#include "feed/service_client.h"
#include "parking/occupancy_learning.h"
#include "parking/parking_services.h"
#include "platform/format.h"
#include "refdata/reference_database.h"
#include "refdata/reference_lookups.h"
#include "shell/geometry.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/random.h"
#include "shell/status_line.h"
#include "shell/string_helpers.h"
#include "shell/window_state.h"
#include "simlink/user_aircraft.h"

namespace hvl {

namespace {

// What a calculation that waits for the parked traffic started with.
struct WaitingCalculation {
  DaySlot slot = 0;
  std::string airport;
  // Tells stands that went during the wait from an airport that had none to begin with.
  bool hadStands = false;
};
WaitingCalculation waiting;

template <typename T>
void lf_setFigure(std::atomic<T>& figure, T value) {
  if (figure.exchange(value) != value) gf_invalidateBand(statisticsBand);
}

// Gives 0 for an airport without stands instead of dividing by zero. Halves round away from zero:
// 7 of 40 stands is 17.5 and comes out as 18.
std::int64_t lf_roundedPercent(std::int64_t count, std::int64_t stands) {
  return stands == 0 ? 0 : std::llround(static_cast<double>(count) * 100.0 / static_cast<double>(stands));
}

std::int64_t lf_chosenStandCount() {
  return std::count_if(parkingPositions.begin(), parkingPositions.end(),
                       [](const ParkingPosition& stand) { return stand.chosen; });
}

bool lf_seen(const std::string& callsign) {
  return seenCallsigns.contains(callsign) || seenCallsigns.contains(callsign + "_");
}

void lf_blockStandNamed(const std::string& id) {
  auto stand = lf_findStandByName(id);
  if (stand != parkingPositions.end()) stand->blocked = true;
}

// The service's aircraft is one the feed shows live.
bool lf_isLiveTwin(const ParkedTrafficRecord& record) {
  const AircraftIdentity& id = record.identity;
  return std::any_of(liveActs.begin(), liveActs.end(), [&](const LiveAct& live) {
    // The registration counts only when the record has one; otherwise a live aircraft with an
    // empty registration would match it.
    return live.hexId == record.hexId || live.identity.callsign == id.callsign ||
           live.identity.callsign == id.callsign + "_" ||
           (!id.registration.empty() && id.registration == live.identity.registration);
  });
}

bool lf_isCargoRegistration(const std::string& registration) {
  if (registration.empty()) return false;
  // The first variant found in the database decides, even when a later one has a record too; a
  // registration without a record counts as not cargo.
  for (const std::string& variant : gf_registrationVariants(registration)) {
    std::optional<DbaseRecord> record;
    if (gf_findDbaseRecord(record, variant)) return record->cargo;
  }
  return false;
}

// A neighbour of the stand already planned holds an aircraft too wide to stand beside this one.
bool lf_neighbourPlanTooClose(const ParkingPosition& stand, double halfSpan) {
  for (std::int32_t neighbourIndex : stand.neighbours) {
    const ParkingPosition* neighbour = gf_findStandByIndex(neighbourIndex);
    if (neighbour == nullptr) continue;
    auto entry = std::find_if(staticPlan.begin(), staticPlan.end(),
                              [&](const ParkPlanEntry& e) { return e.standIndex == neighbourIndex; });
    if (entry == staticPlan.end()) continue;
    // Wingtips would overlap when the stands lie closer than both half spans together: 0.020 nm
    // apart with half spans of 0.012 and 0.010 nm gives 0.020 < 0.022, too close. Equal values
    // still pass.
    if (gf_distanceNm(neighbour->position, stand.position) < gf_halfWingspan(entry->type) + halfSpan) return true;
  }
  return false;
}

// Carries the removal out at once, so that nothing is left marked without its object queued.
// May erase the Act (a creation still queued is dropped with its aircraft).
void lf_removeParkedAct(Act& act) {
  // With no object id yet there is no object to remove. A request still in the queue is dropped;
  // one that has already left it is marked, so that the aircraft goes once it is created.
  if (act.state == ActState::createRequested && act.objectId == 0) {
    // A copy, because dropping the queued creation may erase the Act that owns the string.
    const std::string callsign = act.identity.callsign;
    if (!lf_dropQueuedStatic(callsign)) act.removeWhenCreated = true;
    return;
  }
  gf_removeAct(act);
}

// The service's record against the static aircraft of the same callsign on its stand: true
// when the record is to be skipped (the aircraft stays and is planned again). A newer sighting
// of another airframe replaces the aircraft.
bool lf_checkParkedOnStand(const ParkedTrafficRecord& record, const ParkingPosition& stand) {
  for (Act& act : parkedActs) {
    if (!act.fromParkedTraffic || act.standIndex != stand.index ||
        !gf_matchesWithStar(record.identity.callsign, act.identity.callsign))
      continue;
    const DaySlot now = hh_now.load();
    // The record gives its age in half-hours, so the sighting's slot lies that many before now: an
    // age of 3 at 01:00 means 23:30 of the day before.
    const DaySlot seen = gf_daySlotShift(now, -static_cast<std::int64_t>(record.halfHour));
    // Only a sighting at least as recent as the time the aircraft has stood here since can change
    // it; an older one leaves it as it is, and it is planned below.
    if (!gf_isLaterInWeek(act.parkedSince, seen)) {
      // The same airframe seen again on its stand only moves its time parked on: removing and
      // creating it again would make it vanish and reappear at every renewal.
      if (act.state == ActState::active && act.ptHexId == record.hexId) {
        act.parkedSince = seen;
      } else {
        // Noted before the removal, which may erase the Act.
        parkedRemovals.push_back({act.identity.callsign, act.standIndex});
        lf_removeParkedAct(act);
        // Leaves the loop at once, as the removal may have changed the list being walked. The
        // caller then plans the record as a new aircraft.
        return false;
      }
    }
    ParkPlanEntry entry;
    entry.ptHexId = act.ptHexId;
    entry.halfHoursAgo = gf_halfHoursUntil(act.parkedSince, now);
    entry.airline = act.identity.airline;
    entry.type = act.identity.type;
    entry.standIndex = stand.index;
    // Plan entries carry the bare callsign, so the star at the end of a static aircraft's callsign
    // is cut off: ABC12* becomes ABC12.
    entry.callsign = act.identity.callsign.substr(0, act.identity.callsign.size() - 1);
    entry.registration = act.identity.registration;
    entry.fromParkedTraffic = true;
    entry.useFirstCallsign = true;
    staticPlan.push_back(std::move(entry));
    return true;
  }
  return false;
}

void lf_placeParkTrafficRecord(const ParkedTrafficRecord& record, std::int64_t wanted) {
  // The plan's size is tested anew for each record, so records that are skipped use up none of the
  // wanted count. In parked-traffic-only mode there is no limit.
  if (!RT_PARKTRAFFIC_ONLY.value() && static_cast<std::int64_t>(staticPlan.size()) >= wanted) return;
  const std::string& callsign = record.identity.callsign;
  if (seenHexIds.contains(record.hexId) || callsign.empty() || lf_seen(callsign) || lf_isLiveTwin(record)) return;
  AircraftIdentity identity = record.identity;
  if (identity.airline.empty() && !identity.airlineFromCallsign()) identity.airline = "PVT";
  // lf_findStandFor takes a live aircraft, so a temporary one is filled with the record's profile,
  // cargo flag, category and half span.
  LiveAct probe;
  static_cast<AircraftProfile&>(probe) = AircraftProfile(identity);
  probe.cargo = lf_isCargoRegistration(identity.registration);
  probe.category = static_cast<std::int32_t>(gf_aircraftCategory(identity.type));
  probe.halfSpan = gf_halfWingspan(identity.type);
  const LatLon position{record.lat, record.lon};
  // 110 m as nautical miles: 110 / 1852 = 0.0594.
  constexpr double nm110m = 0.05939524838012959;
  ParkingPosition* stand = lf_findStandFor(position, probe, nm110m, false);
  if (stand == nullptr) {
    gf_writeLog(hvl::format("[{:10}: {:8x} {:8} {:12} ===> could not find a stand for PT's {}]", record.standName,
                            record.hexId, callsign, identity.registration, gf_latLonText(position)));
    return;
  }
  if (stand->blocked || stand->chosen) return;
  if (stand->taken && lf_neighbourPlanTooClose(*stand, probe.halfSpan)) return;
  // When the aircraft standing here stays, the check has already added its entry, so planning the
  // record too would put it in twice.
  if (lf_checkParkedOnStand(record, *stand)) return;
  ParkPlanEntry entry;
  entry.ptHexId = record.hexId;
  entry.halfHoursAgo = record.halfHour;
  entry.airline = identity.airline;
  entry.type = identity.type;
  entry.standIndex = stand->index;
  entry.callsign = callsign;
  entry.registration = identity.registration;
  entry.fromParkedTraffic = true;
  entry.useFirstCallsign = true;
  staticPlan.push_back(std::move(entry));
  markChosen(*stand);
}

// An active static aircraft on the neighbour stand is too wide for this option's type.
bool lf_neighbourActTooClose(const ParkingPosition& stand, const std::string& type) {
  for (std::int32_t neighbourIndex : stand.neighbours) {
    auto act = std::find_if(parkedActs.begin(), parkedActs.end(), [&](const Act& a) {
      return a.standIndex == neighbourIndex && a.state == ActState::active;
    });
    if (act == parkedActs.end()) continue;
    if (gf_distanceNm(act->standPosition, stand.position) < gf_halfWingspan(act->identity.type) + gf_halfWingspan(type))
      return true;
  }
  return false;
}

// The option is unusable now: its aircraft is planned, seen live or shown by the service.
bool lf_optionInUse(const StandOption& option, const std::vector<StandCandidate>& chosen) {
  // An empty registration names no airframe, so it is left out of the comparison.
  if (!option.registration.empty() && std::any_of(chosen.begin(), chosen.end(), [&](const StandCandidate& c) {
        return c.registration == option.registration;
      }))
    return true;
  if (!option.callsign.empty() && lf_seen(option.callsign)) return true;
  if (!option.coupledCallsign.empty() && lf_seen(option.coupledCallsign)) return true;
  // The plan holds no learned entry of this calculation yet: lf_addLearnedPositions appends them
  // after its last search, which is why chosen is checked separately.
  if (lf_findPlannedOption(option.callsign, option.coupledCallsign, option.registration) != staticPlan.end())
    return true;
  if (std::any_of(liveStandList.begin(), liveStandList.end(), [&](const LiveStandEntry& live) {
        return live.callsign == option.callsign || live.callsign == option.coupledCallsign;
      }))
    return true;
  return std::any_of(parkedActs.begin(), parkedActs.end(), [&](const Act& act) {
    return act.fromParkedTraffic && act.state == ActState::active &&
           (act.identity.callsign == option.callsign + "*" || act.identity.callsign == option.coupledCallsign + "*" ||
            act.identity.registration == option.registration);
  });
}

// A coupled option shows its first callsign when it still stands here in the half-hour after a.
bool lf_staysNextHalfHour(const ParkingPosition& stand, const StandOption& option, DaySlot a) {
  if (option.coupledCallsign.empty()) return true;
  const DaySlot next = gf_daySlotShift(a, 1);
  // Within one day the option's own half-hours answer it: at half-hour 20, half-hour 21 must be
  // set.
  if (gf_daySlotWeekday(next) == gf_daySlotWeekday(a)) return option.halfHours.test(gf_daySlotHalfHour(next));
  const auto nextDay = static_cast<std::int32_t>(gf_daySlotWeekday(next));
  // Past midnight, from half-hour 47 to 0, the option's own half-hours belong to the wrong day. An
  // option of the same airline and type must then hold half-hour 0 of the next day; those with
  // sequence 0 are out of use.
  return std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption& other) {
    return other.sequence > 0 && other.day == nextDay && sameAirlineType(other, option) && other.halfHours.test(0);
  });
}

// The sequence the stand keeps: that of the learned aircraft already standing on it, else a
// random one of the candidates.
std::int32_t lf_pickSequence(const ParkingPosition& stand, std::vector<std::int32_t>& candidates) {
  if (candidates.size() == 1) return candidates.front();
  for (const Act& act : parkedActs) {
    if (act.fromParkedTraffic || act.standIndex != stand.index) continue;
    for (const StandOption& option : stand.options) {
      if ((gf_matchesWithStar(option.callsign, act.identity.callsign) ||
           gf_matchesWithStar(option.coupledCallsign, act.identity.callsign)) &&
          sameAirlineType(option, act.identity))
        return option.sequence;
    }
  }
  std::shuffle(candidates.begin(), candidates.end(), randomEngine());
  return candidates.front();
}

void lf_searchStand(ParkingPosition& stand, DaySlot a, DaySlot target, bool soft, std::int32_t offset,
                    std::vector<StandCandidate>& work, const std::vector<StandCandidate>& chosen) {
  const auto day = static_cast<std::int32_t>(gf_daySlotWeekday(target));
  const auto halfHour = static_cast<std::int32_t>(gf_daySlotHalfHour(target));
  const bool week = WEEK.value();
  const bool standUsable = (!stand.heli || HELICOPTERS.value()) && !stand.taken;
  std::vector<std::int32_t> candidates;
  for (const StandOption& option : stand.options) {
    // With the week setting on, the option's day does not matter; otherwise it must be the
    // target's.
    if (option.sequence == 0 || option.soft != soft || (!week && option.day != day)) continue;
    if (!option.halfHours.test(halfHour)) continue;
    if (!standUsable || lf_neighbourActTooClose(stand, option.type)) continue;
    candidates.push_back(option.sequence);
  }
  if (candidates.empty()) return;
  const std::int32_t pick = lf_pickSequence(stand, candidates);
  auto option = std::find_if(stand.options.begin(), stand.options.end(),
                             [&](const StandOption& o) { return o.sequence > 0 && o.sequence == pick; });
  if (option == stand.options.end()) return;
  if (lf_optionInUse(*option, chosen)) {
    // Retires the option, so that a pass with a larger offset can pick another one for this stand,
    // which stays unchosen for now.
    option->sequence = 0;
    return;
  }
  StandCandidate candidate;
  candidate.airline = option->airline;
  candidate.type = option->type;
  candidate.standIndex = stand.index;
  candidate.halfHourOffset = offset;
  candidate.registration = option->registration;
  candidate.callsign = option->callsign;
  candidate.coupledCallsign = option->coupledCallsign;
  candidate.staysNextHalfHour = lf_staysNextHalfHour(stand, *option, a);
  work.push_back(std::move(candidate));
  markChosen(stand);
}

void lf_moveAll(std::vector<StandCandidate>& from, std::vector<StandCandidate>& to) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  // The moved-from candidates are still elements; without clearing, the next call would append
  // them again as hollow entries.
  from.clear();
}

// The last pass found enough: its candidates join the earlier ones, trimmed to wanted.
void lf_takeLastPass(std::vector<StandCandidate>& work, std::vector<StandCandidate>& chosen, std::int64_t c,
                     std::int64_t wanted) {
  const std::int64_t excess = static_cast<std::int64_t>(chosen.size()) + c - wanted;
  if (excess > 0 && !work.empty()) lf_trimRandomly(excess, work);
  lf_moveAll(work, chosen);
  while (!chosen.empty() && static_cast<std::int64_t>(chosen.size()) + c > wanted) chosen.pop_back();
}

// A stable sort, so entries of equal age keep their order and the service's records stay ahead of
// learned options planned after them.
void lf_sortPlanByHalfHoursAgo(bool descending) {
  std::stable_sort(staticPlan.begin(), staticPlan.end(), [descending](const ParkPlanEntry& x, const ParkPlanEntry& y) {
    return descending ? x.halfHoursAgo > y.halfHoursAgo : x.halfHoursAgo < y.halfHoursAgo;
  });
}

// Counts the slot in progress as a full half-hour: 0 gives 0.5 and 4 gives 2.5 hours.
std::string lf_hoursText(std::int64_t halfHours) { return gf_floatText(static_cast<float>(halfHours) * 0.5f + 0.5f); }

}  // namespace

std::int64_t lf_wantedStaticCount() {
  const auto n = static_cast<std::int64_t>(parkingPositions.size());
  const std::int64_t custom = CUSTOM_PARKING_PERCENTAGE.value();
  const std::int64_t p = custom >= 0 ? custom : parking_percentage.value();
  std::int64_t count = 1;
  // 40 stands at 30% give 12. Very small airports bypass the percentage and get 1 before the cap
  // below: a single stand whatever p is, two or three stands when p is under 50. With 3 stands at
  // 50%, 1.5 rounds to 2.
  if (n > 3 || (n > 1 && p >= 50)) count = std::llround(static_cast<double>(n * p) / 100.0);
  std::int64_t shownPercent = p;
  const std::int64_t maxPark = CUSTOM_MAX_PARK.value();
  // -1 means no cap. With a cap the shown percentage is worked out from the count: 12 capped to 10
  // on 40 stands shows 25.
  if (maxPark != -1) {
    count = std::min(count, maxPark);
    shownPercent = lf_roundedPercent(count, n);
  }
  lf_setFigure(mainWindowState.maxParkShown, static_cast<std::int32_t>(count));
  lf_setFigure(mainWindowState.maxParkPercentShown, static_cast<std::int32_t>(shownPercent));
  return count;
}

// Returns the very slot it logged, so the whole calculation keeps to one time even if hh_now moves
// on meanwhile.
DaySlot lf_logDayAndHour() {
  const DaySlot a = hh_now.load();
  const auto day = static_cast<int>(gf_daySlotWeekday(a));
  gf_writeLog(hvl::format("\n{} (utc) It is day {} ({}), {} hours", gf_timeOfDay(), day, gf_dayName(day),
                          lf_hoursText(gf_daySlotHalfHour(a))));
  return a;
}

// Must come after the stand flags are cleared, or the blocks would be lost.
void lf_blockReservedAndUserStands() {
  const std::string reserved = reservedStand.get();
  if (!reserved.empty()) lf_blockStandNamed(reserved);
  const std::string underUser = gf_standNameAt({engineUserState.lat, engineUserState.lon});
  if (!underUser.empty() && underUser != reserved) lf_blockStandNamed(underUser);
}

void lf_placeParkTraffic() {
  const std::int64_t wanted = lf_wantedStaticCount();
  if (wanted <= 0 && !RT_PARKTRAFFIC_ONLY.value()) return;
  for (const ParkedTrafficRecord& record : trafficClient.parkedTraffic) lf_placeParkTrafficRecord(record, wanted);
}

void lf_addLearnedPositions(DaySlot a, std::int64_t wanted, std::int64_t alreadyPlanned) {
  // work holds the candidates of the pass in progress, chosen those of finished passes; both
  // searches share them.
  std::vector<StandCandidate> work;
  std::vector<StandCandidate> chosen;
  if (lf_searchPositions(a, false, wanted, work, chosen)) lf_takeLastPass(work, chosen, alreadyPlanned, wanted);
  // Soft options are a second choice: they are searched only when the real ones leave the plan
  // short and one of the two settings allows it.
  if (static_cast<std::int64_t>(chosen.size()) + alreadyPlanned < wanted && (PARK_SOFT.value() || PARK_FAKE.value())) {
    if (lf_searchPositions(a, true, wanted, work, chosen)) lf_takeLastPass(work, chosen, alreadyPlanned, wanted);
  }
  for (StandCandidate& candidate : chosen) {
    ParkPlanEntry entry;
    entry.ptHexId = 0;
    entry.halfHoursAgo = candidate.halfHourOffset;
    entry.airline = std::move(candidate.airline);
    entry.type = std::move(candidate.type);
    entry.standIndex = candidate.standIndex;
    entry.callsign = std::move(candidate.callsign);
    entry.coupledCallsign = std::move(candidate.coupledCallsign);
    entry.registration = std::move(candidate.registration);
    entry.fromParkedTraffic = false;
    entry.useFirstCallsign = candidate.staysNextHalfHour;
    staticPlan.push_back(std::move(entry));
  }
}

bool lf_searchPositions(DaySlot a, bool soft, std::int64_t wanted, std::vector<StandCandidate>& work,
                        std::vector<StandCandidate>& chosen) {
  const std::int64_t before = lf_chosenStandCount();
  const std::int32_t maxFit = MAX_FIT.value();
  bool found = false;
  std::int32_t i = 0;
  for (;; ++i) {
    lf_searchStands(a, soft, i, work, chosen);
    // Counts the service's chosen stands too, so wanted is the total for the airport. On success
    // the last pass stays in work for the caller to take over.
    if (lf_chosenStandCount() >= wanted) {
      found = true;
      break;
    }
    lf_moveAll(work, chosen);
    // Tested after the pass, so offset MAX_FIT is still searched: a setting of 4 allows five
    // passes, offsets 0 to 4, and even 0 allows one.
    if (i >= maxFit) break;
  }
  if (soft) {
    softFit = i;
  } else {
    realFit = i;
    softFit = -1;
  }
  const std::int64_t added = lf_chosenStandCount() - before;
  if (added > 0) {
    const std::uint32_t halfHour = gf_daySlotHalfHour(a);
    const std::string dayPart = WEEK.value() ? std::string(", week") : hvl::format(", day {}", gf_daySlotWeekday(a));
    const std::string hourPart = hvl::format(", hh:{} or {} hrs", halfHour, lf_hoursText(halfHour)) +
                                 hvl::format(" fit: {} hour", lf_hoursText(i));
    gf_writeLog(hvl::format("{} {} position{} found, Max fit={} hours{}{}", added, soft ? "soft" : "real",
                            added > 1 ? "s" : "", lf_hoursText(maxFit), dayPart, hourPart));
  }
  lf_setFigure(mainWindowState.softMarker, soft && added > 0);
  return found;
}

void lf_searchStands(DaySlot a, bool soft, std::int32_t offset, std::vector<StandCandidate>& work,
                     std::vector<StandCandidate>& chosen) {
  // Around the week as often as it takes; a slot that is no valid slot stays as it is, so that
  // its own range test below reports it.
  const DaySlot target = gf_daySlotShift(a, -static_cast<std::int64_t>(offset));
  // A failure ends only this pass: candidates found before it stay in work, and lf_searchPositions
  // goes on as usual.
  try {
    for (ParkingPosition& stand : parkingPositions) {
      if (stand.blocked || stand.chosen) continue;
      lf_searchStand(stand, a, target, soft, offset, work, chosen);
    }
  } catch (const std::exception& error) {
    gf_writeLogWarning(
        hvl::format("exception in lf_searchStands, day: {}, offset {}: {}", daySlotText(a), offset, error.what()));
  }
}

// Shuffles first, so that chance decides which ones are dropped; a count beyond the list's size
// just empties it.
void lf_trimRandomly(std::int64_t count, std::vector<StandCandidate>& list) {
  std::shuffle(list.begin(), list.end(), randomEngine());
  for (; count > 0 && !list.empty(); --count) list.pop_back();
}

std::vector<ParkPlanEntry>::iterator lf_findPlannedOption(const std::string& callsign,
                                                          const std::string& coupledCallsign,
                                                          const std::string& registration) {
  return std::find_if(staticPlan.begin(), staticPlan.end(), [&](const ParkPlanEntry& entry) {
    return entry.callsign == callsign || entry.callsign == coupledCallsign || entry.registration == registration;
  });
}

void gf_forgetWaitingCalculation() { waiting = {}; }

void gf_calculateStaticParking() {
  // Kept because half-hours may pass and the airport may change before the answer comes.
  waiting.slot = lf_logDayAndHour();
  waiting.airport = gf_parkAirport().code;
  waiting.hadStands = !parkingPositions.empty();
  // Locked while the parked traffic is awaited, too: the settings it reads must not change.
  gf_lockParkingControls();
  gf_showNotice("Making changes to airport parking parameters is disabled while static parking takes place ...", false);
  staticPlan.clear();
  liveStandList.reserve(64);
  liveStandList.clear();
  stayerList.reserve(256);
  stayerList.clear();
  lf_setFigure(mainWindowState.liveParkedAverageFit, -1.0f);
  lf_setFigure(mainWindowState.staticAverageFit, -1.0f);
  lf_setFigure(mainWindowState.softMarker, false);
  lf_refreshSeenAircraft();
  // Clears the marks of the previous plan; a chosen flag left over would keep its stand out of
  // this one and inflate the count.
  for (ParkingPosition& stand : parkingPositions) {
    stand.chosen = false;
    stand.blocked = false;
    stand.taken = false;
  }
  lf_blockReservedAndUserStands();
  if (auto* update = updateParkingControlsHook.load()) update();
  lf_awaitParkedTraffic(lf_finishStaticParking);
}

// Each way out without a plan must unlock the controls, since no placement follows that would do
// it. With a plan they stay locked until the placement is through.
void lf_finishStaticParking(bool fetched) {
  // The park airport was left, or its stands went, while the parked traffic was awaited.
  if (gf_parkAirport().code != waiting.airport || (waiting.hadStands && parkingPositions.empty())) {
    lf_unlockParkingControls();
    return;
  }
  // A finish without its start (no slot kept) works with now.
  const DaySlot a = waiting.slot != 0 ? waiting.slot : hh_now.load();
  // Without an answer the plan rests on learned options alone, or stays empty in
  // parked-traffic-only mode.
  if (fetched) lf_placeParkTraffic();
  const bool parkTrafficOnly = RT_PARKTRAFFIC_ONLY.value();
  if (parkTrafficOnly) {
    lf_sortPlanByHalfHoursAgo(true);
  } else {
    const auto fromParkedTraffic = static_cast<std::int64_t>(staticPlan.size());
    gf_writeLog(hvl::format("{} parking position{} from PT", fromParkedTraffic, fromParkedTraffic == 1 ? "" : "s"));
    const std::int64_t wanted = lf_wantedStaticCount();
    if (wanted > fromParkedTraffic) lf_addLearnedPositions(a, wanted, fromParkedTraffic);
    // Ascending for the trim, which takes entries off the back: those parked longest ago go first.
    lf_sortPlanByHalfHoursAgo(false);
    while (!staticPlan.empty() && static_cast<std::int64_t>(staticPlan.size()) > wanted) staticPlan.pop_back();
  }
  const auto count = static_cast<std::int64_t>(staticPlan.size());
  const std::int64_t percent = lf_roundedPercent(count, static_cast<std::int64_t>(parkingPositions.size()));
  if (count == 0) {
    gf_writeLog("no parking positions found");
    lf_unlockParkingControls();
    return;
  }
  if (parkTrafficOnly) gf_writeLog(hvl::format("{} positions from RT parktraffic only\n", count));
  else
    gf_writeLog(hvl::format("{} positions ({}% vs wanted {}%, with Max fit={} hours)\n", count, percent,
                            parking_percentage.value(), lf_hoursText(MAX_FIT.value())));
  // Turned round for the placement, which takes the last entry each time, so the most recently
  // parked aircraft come first.
  lf_sortPlanByHalfHoursAgo(true);
  gf_lockParkingControls();
}

}  // namespace hvl
