/*
 * Turns the simulator's answers into changes of the aircraft records. gf_drainSimNotices takes the
 * waiting notices over, passes each to the handler for its kind and then moves the entries of
 * newObjects on. A created aircraft goes from createRequested without an object id, through the
 * same state with one, to active once its entry has counted up to activationTicks. A refused or
 * unanswered creation ends with the record erased and its stand freed. ActIndex finds the records
 * during a drain, creationWaits times the unanswered requests and pendingRemovals collects the
 * objects that must go.
 */
#include "engine/sim_notices.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "airports/parking_position.h"
#include "engine/engine_state.h"
#include "engine/removal.h"
#include "engine/takeoff_landing.h"
#include "liveries/matching_reports.h"
#include "platform/format.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/random.h"
#include "shell/status_line.h"
#include "shell/time_slots.h"
#include "simlink/flight_plans.h"
#include "simlink/queues.h"
#include "simlink/requests.h"
#include "simlink/user_aircraft.h"

namespace hvl {

namespace {

// Aircraft ids up to and including this one belong to static aircraft and higher ones to live
// aircraft. A refusal notice does not say which list it concerns, so lf_onCreateFailed decides by
// this bound.
constexpr std::int32_t lastStaticAircraftId = 10000;
constexpr std::int32_t rotorcraft = 5;
constexpr std::int32_t firstLightToggle = 50;
constexpr std::int32_t secondLightToggle = 100;
// The timeout message counts 100 ticks as a second, so unanswered creations are looked for once a
// second.
constexpr std::int32_t timeoutCheckTicks = 100;

// Where each aircraft stands in its list, by hex id and by object id, for one drain: a burst of
// notices then costs one walk of the lists instead of one per notice. An entry is checked
// against the list before it is used; ids are unique within a list.
template <typename T>
class ActIndex {
 public:
  explicit ActIndex(std::vector<T>& acts) : acts_(acts) {}

  // The maps are used only between begin and end, while nothing else changes the list;
  // elsewhere a lookup walks the list.
  void begin() {
    // Only announces that lookups may use the maps. They are filled by the first lookup, so a
    // drain that looks nothing up does not pay for a walk.
    inUse_ = true;
    built_ = false;
  }
  void end() {
    inUse_ = false;
    built_ = false;
    byHex_.clear();
    byObject_.clear();
  }

  T* byHex(std::uint32_t hexId) {
    if (!inUse_) return lf_find([hexId](const T& a) { return a.hexId == hexId; });
    build();
    const auto it = byHex_.find(hexId);
    // The position is checked against the record itself: an entry overtaken by a change to the
    // list yields null, not some other aircraft.
    if (it == byHex_.end() || it->second >= acts_.size() || acts_[it->second].hexId != hexId) return nullptr;
    return &acts_[it->second];
  }
  T* byObject(std::uint32_t objectId) {
    // Records without an object all carry id 0, so a search for it would return an arbitrary one
    // of them.
    if (objectId == 0) return nullptr;
    if (!inUse_) return lf_find([objectId](const T& a) { return a.objectId == objectId; });
    build();
    const auto it = byObject_.find(objectId);
    if (it == byObject_.end() || it->second >= acts_.size() || acts_[it->second].objectId != objectId) return nullptr;
    return &acts_[it->second];
  }
  // The aircraft got its object id.
  void objectIdSet(const T& act) {
    // The act must be an element of the list and have its id already, since its position is worked
    // out from its address. Before the maps are built nothing is needed: the build will read the
    // id from the record.
    if (built_ && act.objectId != 0) byObject_.emplace(act.objectId, indexOf(act));
  }
  // Erases the aircraft; the last one takes its place.
  void erase(T& act) {
    // With five records, erasing the one at 1 moves the one at 4 to 1 and shortens the list to
    // four. The caller's reference then names the moved aircraft, or nothing at all if the last
    // one was erased.
    const std::size_t i = indexOf(act);
    const std::size_t last = acts_.size() - 1;
    // The maps are corrected before the move, while act still holds the ids of the aircraft that
    // goes.
    if (built_) {
      byHex_.erase(act.hexId);
      if (act.objectId != 0) byObject_.erase(act.objectId);
      if (i != last) {
        byHex_[acts_[last].hexId] = i;
        if (acts_[last].objectId != 0) byObject_[acts_[last].objectId] = i;
      }
    }
    if (i != last) acts_[i] = std::move(acts_[last]);
    acts_.pop_back();
  }

 private:
  template <typename P>
  T* lf_find(P predicate) {
    const auto it = std::find_if(acts_.begin(), acts_.end(), predicate);
    return it == acts_.end() ? nullptr : &*it;
  }
  void build() {
    if (built_) return;
    byHex_.clear();
    byObject_.clear();
    // The first of equal ids wins, as a walk would find it.
    for (std::size_t i = 0; i < acts_.size(); ++i) {
      byHex_.emplace(acts_[i].hexId, i);
      if (acts_[i].objectId != 0) byObject_.emplace(acts_[i].objectId, i);
    }
    built_ = true;
  }
  // Valid only for a reference into the list itself; a copy of the record would give a meaningless
  // position.
  std::size_t indexOf(const T& act) const { return static_cast<std::size_t>(&act - acts_.data()); }

  std::vector<T>& acts_;
  std::unordered_map<std::uint32_t, std::size_t> byHex_;
  std::unordered_map<std::uint32_t, std::size_t> byObject_;
  bool inUse_ = false;
  bool built_ = false;
};

// Creating these stores a reference and reads nothing from the lists, so it does not matter
// whether the lists have been constructed yet.
ActIndex<LiveAct> liveIndex{liveActs};
ActIndex<Act> parkedIndex{parkedActs};

// Aircraft id -> engine tick since which its sent creation waits for its notice.
std::unordered_map<std::uint32_t, std::int32_t> creationWaits;

bool lf_isAiObject(std::uint32_t objectId) { return objectId != 0 && gf_isAiEventTarget(objectId); }

bool lf_frontAirborne(const LiveAct& act) { return !act.points.empty() && act.points.front().airborne; }

double lf_frontAltitude(const LiveAct& act) { return act.points.empty() ? 0.0 : act.points.front().altitude; }

// An object that no record asked for (any more) is ours all the same: it goes.
void lf_removeUnwanted(const SimNotice& notice, const char* why) {
  // An id that is no AI target is ignored and never reaches the removal queue.
  if (!lf_isAiObject(notice.objectId)) return;
  if (LOG.value())
    gf_writeLog(hvl::format("          object {} of aircraft id {} removed: {}", notice.objectId, notice.aux, why));
  pendingRemovals.push_back(notice.objectId);
}

// The aircraft waits for the notice of a creation that went out.
bool lf_awaitsObject(const Act& act) { return act.state == ActState::createRequested && act.objectId == 0; }

// A removed aircraft whose creation still went out: its object goes as soon as it is known.
bool lf_removedBeforeCreated(const Act& act) { return act.state == ActState::removing && act.objectId == 0; }

// gf_removeAct would return at once for a record that is already removing, so the object is queued
// directly. With the id stored, the later notice of its removal finds the record and erases it.
void lf_takeLateObject(Act& act, std::uint32_t objectId) {
  act.objectId = objectId;
  pendingRemovals.push_back(objectId);
}

void lf_onLiveCreated(const SimNotice& notice) {
  const auto hexId = static_cast<std::uint32_t>(notice.aux);
  // An answer has come, so the wait ends here whatever the checks below decide.
  creationWaits.erase(hexId);
  LiveAct* act = liveIndex.byHex(hexId);
  if (act == nullptr) return lf_removeUnwanted(notice, "no aircraft waits for it");
  if (lf_removedBeforeCreated(*act)) {
    lf_takeLateObject(*act, notice.objectId);
    liveIndex.objectIdSet(*act);
    return;
  }
  if (!lf_awaitsObject(*act)) return lf_removeUnwanted(notice, "its aircraft did not ask for it");
  // On failure the record stays createRequested without an object. The next timeout check then
  // starts a new wait for it and drops it when that runs out.
  if (!liveAIAdded(*act, notice)) return;
  liveIndex.objectIdSet(*act);
  // The removal was asked for while the request was under way. It can be done only now, as
  // gf_removeAct needs the object id to queue.
  if (act->removeWhenCreated) {
    gf_removeAct(*act);
    return;
  }
  newObjects.push_back(notice);
}

void lf_onStaticCreated(const SimNotice& notice) {
  const auto hexId = static_cast<std::uint32_t>(notice.aux);
  creationWaits.erase(hexId);
  Act* act = parkedIndex.byHex(hexId);
  if (act == nullptr) return lf_removeUnwanted(notice, "no aircraft waits for it");
  if (lf_removedBeforeCreated(*act)) {
    lf_takeLateObject(*act, notice.objectId);
    parkedIndex.objectIdSet(*act);
    return;
  }
  if (!lf_awaitsObject(*act) || !lf_isAiObject(notice.objectId))
    return lf_removeUnwanted(notice, "its aircraft did not ask for it");
  // Known from now on, so that a removal within the activation window reaches the object.
  act->objectId = notice.objectId;
  parkedIndex.objectIdSet(*act);
  if (act->removeWhenCreated) {
    gf_removeAct(*act);
    return;
  }
  newObjects.push_back(notice);
}

void lf_onInRange(const SimNotice& notice) {
  LiveAct* act = liveIndex.byObject(notice.objectId);
  if (act == nullptr) return;
  // A takeOffCountdown of 2 or more keeps this notice from being taken for a landing.
  if (notice.aux == 1 && !act->onGround && act->takeOffCountdown <= 1) landed(*act);
  act->agl = notice.b;
  // In these cases the altitude is set from the ground up: with a staticCg of 12 and a notice
  // value of 364 it becomes 376. Otherwise an airborne aircraft keeps its own.
  if (act->onGround || act->takeOffCountdown >= 2) act->simState.altitude = act->staticCg + notice.a;
}

void lf_onStaticCg(const SimNotice& notice) {
  LiveAct* act = liveIndex.byObject(notice.objectId);
  if (act == nullptr) return;
  // A height outside 1 to 35 feet is reported and the earlier value stays in use.
  if (notice.a >= 1.0 && notice.a <= 35.0) act->staticCg = notice.a;
  else gf_writeLogWarning(hvl::format("{}: static CG {:.1F}ft wrong?", act->identity.identityText(), notice.a));
  constexpr double lowest = -1.0 * degreesToRadians;
  constexpr double highest = 2.5 * degreesToRadians;
  constexpr double fallback = 0.012217305;  // 0.7 degrees
  // The lower bound is itself refused and the upper one accepted. A pitch of 3 degrees, about
  // 0.052 radians, is above the limit of about 0.044 and is replaced by the fallback.
  act->staticPitch = (notice.b <= lowest || notice.b > highest) ? fallback : notice.b;
}

template <typename T>
void lf_eraseRefused(ActIndex<T>& index, std::uint32_t aircraftId) {
  T* act = index.byHex(aircraftId);
  // Only a record without an object may be erased here; one that has its object leaves through the
  // removal notice.
  if (act == nullptr || (!lf_awaitsObject(*act) && !lf_removedBeforeCreated(*act))) return;
  // Copied because the report comes after the erase, when act no longer names this aircraft.
  const AircraftProfile profile = *act;
  if (ParkingPosition* stand = gf_findStandByIndex(act->standIndex)) stand->occupied = false;
  index.erase(*act);
  gf_reportLiveryNotCreated(profile);
}

void lf_onCreateFailed(const SimNotice& notice) {
  const auto aircraftId = static_cast<std::uint32_t>(notice.aux);
  creationWaits.erase(aircraftId);
  if (notice.aux > lastStaticAircraftId) lf_eraseRefused(liveIndex, aircraftId);
  else lf_eraseRefused(parkedIndex, aircraftId);
}

std::string lf_standText(const Act& act) { return gf_standNameText(act.standIndex); }

template <typename T>
void lf_dropUnanswered(std::vector<T>& acts, ActIndex<T>& index, const std::unordered_set<std::uint32_t>& queued,
                       std::unordered_map<std::uint32_t, std::int32_t>& waits,
                       const std::unordered_map<std::uint32_t, std::int32_t>& before, std::int32_t now) {
  // Builds the waits anew from the list, taking start ticks over from before. Entries of aircraft
  // that have gone or been answered are thereby left out without being searched for.
  std::size_t i = 0;
  while (i < acts.size()) {
    T& act = acts[i];
    // A request still in the queue has not been sent, so its time does not run yet.
    if (!lf_awaitsObject(act) || queued.contains(act.hexId)) {
      ++i;
      continue;
    }
    const auto old = before.find(act.hexId);
    // The wait begins at the first check that finds the aircraft waiting. One first seen at tick
    // 500 is dropped at the first check at or after 500 + creationTimeoutTicks.
    const std::int32_t since = old == before.end() ? now : old->second;
    if (now - since < creationTimeoutTicks) {
      waits.emplace(act.hexId, since);
      ++i;
      continue;
    }
    gf_writeLogWarning(hvl::format("{} not created by the simulator within {} s, dropped", act.identity.identityText(),
                                   creationTimeoutTicks / 100));
    if (ParkingPosition* stand = gf_findStandByIndex(act.standIndex)) stand->occupied = false;
    index.erase(act);  // the last aircraft takes this place: look at it next
  }
}

}  // namespace

void gf_drainSimNotices() {
  // Both vectors keep their room from step to step; handling runs without the lock.
  static std::vector<SimNotice> taken;
  taken.clear();
  {
    std::lock_guard lock(simNoticeMutex);
    // The swap keeps the lock short, and notices that arrive during the handling are left for the
    // next call.
    taken.swap(simNotices);
  }
  // The destructor closes the indexes on any way out of the function. The scope also covers the
  // activation and timeout steps below, which look up and erase through the same indexes.
  struct IndexScope {
    IndexScope() {
      liveIndex.begin();
      parkedIndex.begin();
    }
    ~IndexScope() {
      liveIndex.end();
      parkedIndex.end();
    }
    IndexScope(const IndexScope&) = delete;
    IndexScope& operator=(const IndexScope&) = delete;
  } scope;
  for (const SimNotice& notice : taken) lf_handleSimNotice(notice);
  taken.clear();

  // Entries of removed objects were marked done by their notice.
  bool anyDone = std::any_of(newObjects.begin(), newObjects.end(), [](const SimNotice& n) { return n.counter < 0; });
  // Finished entries are only marked with a counter of -1 in this loop and erased together after
  // it, so the walk is not disturbed.
  for (SimNotice& entry : newObjects) {
    bool done = false;
    lf_stepNewObject(entry, done);
    anyDone = anyDone || done;
  }
  if (anyDone)
    newObjects.erase(
        std::remove_if(newObjects.begin(), newObjects.end(), [](const SimNotice& n) { return n.counter < 0; }),
        newObjects.end());

  if (engineTick % timeoutCheckTicks == 0) lf_dropUnansweredCreations();
}

void lf_dropUnansweredCreations() {
  std::unordered_set<std::uint32_t> queued;
  for (const AiCreateRequest& r : liveCreateQueue) queued.insert(static_cast<std::uint32_t>(r.aircraftId));
  for (const AiCreateRequest& r : staticCreateQueue) queued.insert(static_cast<std::uint32_t>(r.aircraftId));
  // Clearing after the move is needed because a moved-from map has no guaranteed content. Live and
  // static aircraft can share the one map, as their ids lie on different sides of
  // lastStaticAircraftId.
  const std::unordered_map<std::uint32_t, std::int32_t> before = std::move(creationWaits);
  creationWaits.clear();
  const std::int32_t now = engineTick;
  lf_dropUnanswered(liveActs, liveIndex, queued, creationWaits, before, now);
  lf_dropUnanswered(parkedActs, parkedIndex, queued, creationWaits, before, now);
}

void lf_handleSimNotice(const SimNotice& notice) {
  switch (notice.kind) {
    case SimNoticeKind::LiveCreated:
      lf_onLiveCreated(notice);
      break;
    case SimNoticeKind::StaticCreated:
      lf_onStaticCreated(notice);
      break;
    case SimNoticeKind::ObjectRemoved:
      lf_objectRemoved(notice.objectId);
      break;
    case SimNoticeKind::InRange:
      lf_onInRange(notice);
      break;
    case SimNoticeKind::StaticCg:
      lf_onStaticCg(notice);
      break;
    case SimNoticeKind::CallsignBlocked:
      // This marks the record and leaves it in the list, so positions held by liveIndex stay
      // right.
      lf_removeBlocked(static_cast<std::uint32_t>(notice.aux));
      break;
    case SimNoticeKind::CreateFailed:
      lf_onCreateFailed(notice);
      break;
  }
}

bool liveAIAdded(LiveAct& act, const SimNotice& notice) {
  // Refused before anything is written, so the record is unchanged when false is returned.
  if (!lf_isAiObject(notice.objectId) || notice.objectId <= 2) {
    gf_writeLogWarning(hvl::format("{} objectId in liveAIAdded {}", act.identity.callsign, notice.objectId));
    return false;
  }
  act.objectId = notice.objectId;
  act.agl = notice.b;
  // Without a track point the aircraft counts as being on the ground.
  if (!lf_frontAirborne(act)) {
    act.onGround = true;
    act.altitudeStep = 0.0;
    if (act.phase == FlightPhase::atStand) {
      act.parkedSince = hh_now;
      if (LOG.value() && !act.recreated)
        gf_writeLog(hvl::format("{:8}: {:8} parks {}", lf_standText(act), act.identity.callsign, gf_timeOfDay()));
    }
  }
  // Cleared only after the log test above has read it, which keeps a re-created aircraft from
  // being reported as parking again.
  act.recreated = false;
  // At 1 the landing test of lf_onInRange is open again.
  act.takeOffCountdown = 1;
  // Needs the object id set above, since the plan's file path is made from it.
  assignFlightPlan(act);
  gf_requestStaticCg(act.objectId);
  return true;
}

void assignFlightPlan(LiveAct& act) {
  const Route& route = act.identity.route;
  if (route.origin.empty() || route.destination.empty()) return;
  const auto path = gf_flightPlanPath(act.objectId);
  // Records only that the file was written. It stays true when the simulator refuses the plan, so
  // that the file is still deleted with the aircraft.
  act.flightPlanWritten = gf_writeFlightPlan(path, route, static_cast<AircraftCategory>(act.category));
  bool ok = act.flightPlanWritten;
  if (ok) ok = gf_setAiFlightPlan(act.objectId, path.string());
  if (!ok) gf_showNotice(act.identity.briefText() + " creating a flight plan failed !", true);
}

void lf_stepNewObject(SimNotice& entry, bool& done) {
  if (entry.counter < 0) return;
  // While the aircraft waits, a live one gets a light toggle at counts 50 and 100, and nothing
  // else happens to it.
  if (entry.counter < activationTicks) {
    ++entry.counter;
    if (entry.kind == SimNoticeKind::LiveCreated &&
        (entry.counter == firstLightToggle || entry.counter == secondLightToggle)) {
      if (lf_isAiObject(entry.objectId)) gf_queueClientEvent(entry.objectId, simapi::EV_ALL_LIGHTS_TOGGLE, 0);
      else gf_writeLogWarning("SimConnect gf_allLightsToggle fails");
    }
    return;
  }
  // Done in every case: an entry whose aircraft went (or is a later aircraft of the same hex
  // id) activates nothing.
  entry.counter = -1;
  done = true;
  if (entry.kind == SimNoticeKind::LiveCreated) {
    LiveAct* act = liveIndex.byHex(static_cast<std::uint32_t>(entry.aux));
    // The object id tells this aircraft from a later one with the same hex id, and the state rules
    // out one that has been removed in the meantime.
    if (act == nullptr || act->objectId != entry.objectId || act->state != ActState::createRequested) return;
    activate(*act);
    // The flag can also be set during the wait, after the creation notice was handled, so it is
    // tested once more.
    if (act->removeWhenCreated) gf_removeAct(*act);
    return;
  }
  Act* parked = parkedIndex.byHex(static_cast<std::uint32_t>(entry.aux));
  if (parked != nullptr) lf_activateParked(entry, done, *parked);
}

void activate(LiveAct& act) {
  act.state = ActState::active;
  const std::uint32_t id = act.objectId;
  const bool rotor = act.category == rotorcraft;
  LightSet lights;
  if (lf_frontAirborne(act)) {
    gf_queueClientEvent(id, simapi::EV_ENGINE_AUTO_START, 0);
    if (!rotor) gf_queueClientEvent(id, simapi::EV_SPOILERS_SET, 0);
    // At 10000 or below two more lights come on, and the last one needs an agl of at least 2000.
    // At altitude 8000 and agl 1500 the low lights are on and the last is off.
    const bool low = lf_frontAltitude(act) <= 10000.0;
    lights = {1, 1, low ? 1 : 0, 0, 1, low ? 1 : 0, act.agl >= 2000.0 ? 1 : 0};
    gf_queueLights(id, lights);
    // Throttle and flaps are not touched for an airborne aircraft; the settings below are for the
    // ground.
    return;
  }
  if (!rotor) gf_queueClientEvent(id, simapi::EV_SPOILERS_SET, 0);
  const bool atStand = act.phase == FlightPhase::atStand;
  gf_queueClientEvent(id, atStand ? simapi::EV_ENGINE_AUTO_SHUTDOWN : simapi::EV_ENGINE_AUTO_START, 0);
  lights.nav = atStand ? (NAV_LIGHTS_WHILE_PARKED.value() ? 1 : 0) : 1;
  lights.beacon = atStand ? 0 : 1;
  lights.landing = 0;
  lights.taxi = act.phase == FlightPhase::taxi ? 1 : 0;
  lights.strobes = 0;
  lights.logo = 1;
  lights.cabin = 1;
  gf_queueLights(id, lights);
  setThrottle(act, rotor ? 4 : 0);
  setFlaps(act, act.phase == FlightPhase::taxi ? 1 : 0);
}

// Returns false, with the entry untouched, only when the entry is for another aircraft. True means
// the entry is finished, even if nothing was activated.
bool lf_activateParked(SimNotice& entry, bool& done, Act& parked) {
  if (parked.hexId != static_cast<std::uint32_t>(entry.aux)) return false;
  entry.counter = -1;
  done = true;
  // A later aircraft of the parked id, or one removed meanwhile, is not this object's.
  if (parked.objectId != entry.objectId || parked.state != ActState::createRequested) return true;
  parked.state = ActState::active;
  shutDownParkedAct(parked);
  if (LOG.value())
    gf_writeLog(hvl::format("{:8}: {:8} parked {}", lf_standText(parked), parked.identity.callsign, gf_timeOfDay()));
  if (parked.removeWhenCreated) gf_removeAct(parked);
  return true;
}

void shutDownParkedAct(Act& act) {
  setThrottle(act, 0);
  setFlaps(act, 0);
  gf_queueClientEvent(act.objectId, simapi::EV_ENGINE_AUTO_SHUTDOWN, 0);
  LightSet lights;
  lights.nav = NAV_LIGHTS_WHILE_PARKED.value() ? 1 : 0;
  lights.logo = 1;
  // One draw in ten, a remainder of 9, leaves the cabin dark. The number is drawn for cargo stands
  // too, though their cabin stays dark in any case.
  const bool cabin = randomEngine()() % 10 != 9;
  lights.cabin = cabin && !act.cargoStand ? 1 : 0;
  gf_queueLights(act.objectId, lights);
}

void lf_objectRemoved(std::uint32_t objectId) {
  // An object removed before its activation must not be activated later, so its entry is marked as
  // done and the drain erases it.
  for (SimNotice& entry : newObjects)
    if (entry.objectId == objectId) entry.counter = -1;
  if (LiveAct* act = liveIndex.byObject(objectId)) {
    // The object went so that the aircraft can be created afresh: the record stays and returns to
    // toCreate. Throttle and flaps are put back because they described the old object, and the id
    // becomes 0 so that the next creation notice is accepted.
    if (act->state == ActState::recreate) {
      act->state = ActState::toCreate;
      act->recreated = true;
      act->throttleIndex = noThrottleStep;
      act->flapsIndex = 4;
      act->objectId = 0;
      return;
    }
    // The file is named after the object, so it is deleted before the record that knows about it
    // is erased.
    if (act->flightPlanWritten) gf_removeFlightPlanFile(objectId);
    liveIndex.erase(*act);
    return;
  }
  // The static list is searched only when no live aircraft has the id; an id found in neither is
  // ignored.
  if (Act* parked = parkedIndex.byObject(objectId)) parkedIndex.erase(*parked);
}

void setGear(const Act& act, bool down) {
  // Rotorcraft are sent no gear event at all.
  if (act.category == rotorcraft) return;
  gf_queueClientEvent(act.objectId, simapi::EV_GEAR_SET, down ? 1 : 0);
}

void gf_resetNoticeState() {
  newObjects.clear();
  creationWaits.clear();
  // Closing the indexes also empties their maps, so no position from the old session is left
  // behind.
  liveIndex.end();
  parkedIndex.end();
}

}  // namespace hvl
