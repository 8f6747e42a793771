/*
 * Turns feed records into updates of known live aircraft or into new ones, and keeps the hash
 * index that makes the lookup by hex id cheap. A record is first looked up by hex id, then
 * compared by callsign and type, then given a usable type, and only then checked against the class
 * switches and the altitude gate. Places in liveActs are not stable, since an erase moves the last
 * aircraft, so appending and erasing must keep the index in step or mark it stale. Dropping queued
 * creations and resetting a session rely on the same rule.
 */
#include "engine/feed_intake.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "engine/admission.h"
#include "engine/engine_state.h"
#include "engine/parking_lock.h"
#include "engine/removal.h"
#include "engine/sim_notices.h"
#include "engine/track_intake.h"
#include "feed/feed_handover.h"
#include "feed/service_client.h"
#include "feed/weather_reader.h"
#include "parking/parking_services.h"
#include "parking/static_plan_data.h"
#include "refdata/reference_database.h"
#include "refdata/reference_lookups.h"
#include "shell/parameters.h"
#include "simlink/stand_lookup.h"

namespace hvl {

namespace {

// Hex id -> place in liveActs, valid while indexedSize equals the list's length.
std::unordered_map<std::uint32_t, std::size_t> liveIndex;
// A size the list cannot reach, so the comparison in gf_findLiveAct fails and the next lookup
// rebuilds the index.
constexpr std::size_t stale = std::numeric_limits<std::size_t>::max();
std::size_t indexedSize = stale;

void lf_rebuildLiveIndex() {
  liveIndex.clear();
  liveIndex.reserve(liveActs.capacity());
  // The first of equal hex ids wins, as a walk of the list would find it.
  for (std::size_t i = 0; i < liveActs.size(); ++i) liveIndex.emplace(liveActs[i].hexId, i);
  indexedSize = liveActs.size();
}

LiveAct* lf_indexed(std::uint32_t hexId) {
  const auto it = liveIndex.find(hexId);
  if (it == liveIndex.end()) return nullptr;
  // The place is checked against the list itself, because an entry may be out of date even when
  // the lengths agree.
  if (it->second < liveActs.size() && liveActs[it->second].hexId == hexId) return &liveActs[it->second];
  return nullptr;
}

bool lf_classSwitchedOff(AircraftCategory category) {
  switch (category) {
    case AircraftCategory::Light:
      return !LIGHT_AIRCRAFT.value();
    case AircraftCategory::HighPerf:
      return !HIGH_PERF_AIRCRAFT.value();
    case AircraftCategory::Rotorcraft:
      return !HELICOPTERS.value();
    default:
      return false;
  }
}

// The same flight reported under a second address.
bool lf_sameFlightShown(const LiveTrafficRecord& record) {
  const AircraftIdentity& identity = record.identity;
  // Without this, two aircraft of one type that both report no callsign would count as the same
  // flight.
  if (identity.callsign.empty()) return false;
  for (const LiveAct& act : liveActs)
    if (act.identity.callsign == identity.callsign && act.identity.type == identity.type) return true;
  return false;
}

template <typename T, typename Erase>
bool lf_dropQueued(const std::string& callsign, std::deque<AiCreateRequest>& queue, std::vector<T>& acts, Erase erase) {
  // Our own copy: the text may belong to an aircraft erased below.
  const std::string dropped = callsign;
  // The whole queue passes through here, so every matching request is dropped and the others keep
  // their order.
  std::deque<AiCreateRequest> kept;
  bool any = false;
  while (!queue.empty()) {
    AiCreateRequest request = std::move(queue.front());
    queue.pop_front();
    if (request.callsign != dropped) {
      kept.push_back(std::move(request));
      continue;
    }
    // Set even when no aircraft with the request's hex id is found below.
    any = true;
    const auto hexId = static_cast<std::uint32_t>(request.aircraftId);
    for (std::size_t i = 0; i < acts.size(); ++i) {
      if (acts[i].hexId == hexId) {
        erase(i);
        // The erase has put another element at i and shortened the list, so the walk must not go
        // on; at most one aircraft goes per request.
        break;
      }
    }
  }
  queue = std::move(kept);
  return any;
}

}  // namespace

LiveAct* gf_findLiveAct(std::uint32_t hexId) {
  // Catches changes of length made elsewhere; a change that leaves the length the same shows only
  // in the check of the entry below.
  if (indexedSize != liveActs.size()) lf_rebuildLiveIndex();
  if (LiveAct* act = lf_indexed(hexId)) return act;
  // An entry that points at another aircraft means the list changed behind the index.
  const auto it = liveIndex.find(hexId);
  if (it == liveIndex.end()) return nullptr;
  lf_rebuildLiveIndex();
  return lf_indexed(hexId);
}

LiveAct& gf_appendLiveAct(LiveAct&& act) {
  // Must be read before the push, which changes the length being compared.
  const bool inStep = indexedSize == liveActs.size();
  liveActs.push_back(std::move(act));
  if (inStep) {
    // emplace leaves an existing entry alone, so with equal hex ids the earlier aircraft stays the
    // one found.
    liveIndex.emplace(liveActs.back().hexId, liveActs.size() - 1);
    indexedSize = liveActs.size();
  } else {
    indexedSize = stale;
  }
  return liveActs.back();
}

// Pointers to the erased and to the last aircraft must not be used afterwards. With five aircraft,
// erasing place 1 moves the one at place 4 there, and its index entry changes from 4 to 1.
void gf_eraseLiveActAt(std::size_t index) {
  if (index >= liveActs.size()) return;
  const bool inStep = indexedSize == liveActs.size();
  const std::uint32_t erased = liveActs[index].hexId;
  const std::size_t last = liveActs.size() - 1;
  // The test avoids moving the last aircraft onto itself.
  if (index != last) liveActs[index] = std::move(liveActs[last]);
  liveActs.pop_back();
  if (!inStep) {
    indexedSize = stale;
    return;
  }
  const auto it = liveIndex.find(erased);
  // With equal hex ids the entry may belong to another place, and then it has to stay.
  if (it != liveIndex.end() && it->second == index) liveIndex.erase(it);
  if (index != last) {
    const auto moved = liveIndex.find(liveActs[index].hexId);
    if (moved != liveIndex.end() && moved->second == last) moved->second = index;
  }
  indexedSize = liveActs.size();
}

void gf_resetLiveIndex() {
  liveIndex.clear();
  indexedSize = stale;
}

void lf_takeFeedRecord(LiveTrafficRecord&& record) {
  if (LiveAct* act = gf_findLiveAct(record.hexId)) {
    lf_updateLiveAct(record, *act);
    return;
  }
  // This walks the whole list, but only for records whose hex id is not yet known.
  if (lf_sameFlightShown(record)) return;
  lf_fillTypeAndCreate(record);
}

void lf_fillTypeAndCreate(LiveTrafficRecord& record) {
  AircraftIdentity& identity = record.identity;
  if (identity.type.empty()) identity.type = gf_dbaseType(identity.registration);
  if (gf_isValidModel(identity.type)) {
    lf_createLiveAct(record);
    return;
  }
  // Reached when the reported type is not a valid model; the type found for the registration then
  // replaces it.
  std::string known = gf_dbaseType(identity.registration);
  if (known.empty()) return;
  identity.type = std::move(known);
  lf_createLiveAct(record);
}

void lf_createLiveAct(LiveTrafficRecord& record) {
  const AircraftCategory category = gf_aircraftCategory(record.identity.type);
  // Both refusals come before the profile is built, so a refused record leaves no trace in
  // liveActs and is judged afresh when it is reported again.
  if (lf_classSwitchedOff(category)) return;
  if (!lf_passesAltitudeGate(record)) return;
  AircraftIdentity& identity = record.identity;
  identity.earlierCallsign = identity.callsign;
  identity.coupledCallsign.clear();
  identity.coupledSearchDone = false;
  AircraftProfile profile(identity);
  const auto c = static_cast<std::int32_t>(category);
  profile.category = c;
  profile.hexId = record.hexId;
  profile.baseTurnRate = gf_turnRateOf(c);
  profile.turnRate = profile.baseTurnRate;
  profile.maxClimbStep = gf_maxClimbStepOf(c);
  profile.pushBackSpeed = gf_pushBackSpeedOf(c);
  gf_appendLiveAct(LiveAct(record.point, std::move(profile), record.timestamp));
}

bool lf_passesAltitudeGate(const LiveTrafficRecord& record) {
  const double altitude = record.point.altitude;
  // Reports at or below 0 pass here, so the comparison below sees only altitudes above 0 and below
  // 10000.
  if (altitude >= 10000.0 || altitude <= 0.0) return true;
  const AirportRecord park = parkAirport.get();
  // At an elevation of 1500 ft, a report at 1600 is refused and one at 1630 passes. Without a park
  // airport the difference is always above 1000, so nothing is refused.
  const double reference = park.code.empty() ? -1000.0 : park.alt;
  return std::abs(altitude - reference) > 120.0;
}

void lf_refreshSeenAircraft() {
  seenCallsigns.clear();
  seenHexIds.clear();
  gf_takeSeenAircraft();
}

bool lf_dropQueuedStatic(const std::string& callsign) {
  return lf_dropQueued(callsign, staticCreateQueue, parkedActs, [](std::size_t i) {
    // Same move as in gf_eraseLiveActAt, but parkedActs has no index here to follow it.
    if (i + 1 != parkedActs.size()) parkedActs[i] = std::move(parkedActs.back());
    parkedActs.pop_back();
  });
}

bool gf_dropQueuedCreations(const std::string& callsign) {
  return lf_dropQueued(callsign, liveCreateQueue, liveActs, [](std::size_t i) { gf_eraseLiveActAt(i); });
}

void gf_reserveTrafficContainers() {
  // Up to this many aircraft can be appended without the vector moving its elements, which would
  // invalidate pointers from gf_findLiveAct.
  liveActs.reserve(512);
  parkedActs.reserve(256);
  parkingPositions.reserve(512);
  blockedCallsigns.reserve(64);
  pendingCreateHexIds.reserve(64);
  staticPlan.reserve(256);
  parkedRemovals.reserve(256);
  // Taken only for the two notice lists that follow; the containers above are reserved without it.
  std::lock_guard lock(simNoticeMutex);
  simNotices.reserve(256);
  newObjects.reserve(128);
}

void gf_resetTraffic() {
  lf_closeParkAirport();
  {
    // The block releases this lock before the rest of the reset, and the feed's lock is likewise
    // held only for its own buffers, so the two are not held together here.
    std::lock_guard lock(simNoticeMutex);
    simNotices.clear();
    newObjects.clear();
  }
  gf_resetNoticeState();
  liveCreateQueue.clear();
  staticCreateQueue.clear();
  pendingRemovals.clear();
  pendingCreateHexIds.clear();
  parkedCheckHexIds.clear();
  gf_clearStaticPlanData();
  parkedActs.clear();
  {
    std::lock_guard lock(feedBufferMutex);
    feedBuffer.clear();
    historyBuffer.clear();
  }
  fastRangeRequests = false;
  liveActs.clear();
  // Must go with the clearing: otherwise a new list that reached the old length would be looked up
  // through last session's places.
  gf_resetLiveIndex();
  gf_resetStandNameCache();
  parkingPositions.clear();
  gf_publishParkingStands();
  refusedModels.clear();
  blockedCallsigns.clear();
  softLearnSlots.clear();
  learningAllowed = false;
  learnedUpdateCount = 0;
  seenCallsigns.clear();
  seenHexIds.clear();
  gf_resetRemovalState();
  parkingBusy = false;
  engineQnh = 1013;
}

}  // namespace hvl
