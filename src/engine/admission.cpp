/*
 * Takes a newly built aircraft from its first track points to a queued request for its creation.
 * At each offer admit lets it wait, drops its front point, flags it for removal or passes it to
 * placeOnStandOrTrack, which settles livery, phase, stand and first attitude. Later feed records
 * go through mergeFeedIdentity, which can give up the object so that the aircraft is created
 * again. Placement and the end of taxiing share one stand search, and both work directly on the
 * shared lists liveActs and parkingPositions.
 */
#include "engine/admission.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>

#include "airports/park_airport.h"
#include "airports/stand_option.h"
#include "engine/engine_state.h"
#include "engine/feed_intake.h"
#include "engine/ground_movement.h"
#include "engine/removal.h"
#include "engine/stand_conflicts.h"
#include "engine/track_intake.h"
#include "feed/feed_handover.h"
#include "liveries/livery_matching.h"
#include "liveries/matching_reports.h"
#include "platform/format.h"
#include "platform/os/clock.h"
#include "refdata/reference_database.h"
#include "refdata/reference_lookups.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "simlink/user_aircraft.h"

namespace hvl {

namespace {

// 0.6 degrees nose up on the ground, as the simulator counts pitch.
constexpr double groundPitch = 0.010471976;

// The last stand name answer and the position it was for.
LatLon standNamePosition{-999.0, -999.0};
// Belongs to standNamePosition. The lookup compares the position alone, so a changed stand list
// needs gf_resetStandNameCache or the old name comes back.
std::string standNameAnswer;

LatLon lf_userPosition() { return {engineUserState.lat, engineUserState.lon}; }

LatLon lf_pointPosition(const TrackPoint& point) { return {point.lat, point.lon}; }

bool lf_endsWithGhostMark(const std::string& callsign) { return !callsign.empty() && callsign.back() == '_'; }

void lf_setPhase(LiveAct& act, FlightPhase phase) {
  // Setting the same phase twice must not overwrite previousPhase, which keeps the last phase that
  // differed.
  if (act.phase != phase) act.previousPhase = act.phase;
  act.phase = phase;
}

// Feet from a point d nm away to the line through the observer; angle between line and bearing.
double lf_feetFromLine(double distanceNm, double angle) { return distanceNm * std::abs(std::sin(angle)) * feetPerNm; }

// Drops the front point; the next step offers the aircraft again.
void lf_dropFront(LiveAct& act) {
  // The last point stays, because callers read points.front() without a check. An aircraft worn
  // down to one point is flagged by admit once that point is nearly due.
  if (act.points.size() > 1) act.points.pop_front();
}

bool lf_mixedTrack(const LiveAct& act) {
  bool air = false;
  bool ground = false;
  for (const TrackPoint& point : act.points) (point.airborne ? air : ground) = true;
  return air && ground;
}

std::int32_t lf_activeLiveCount() {
  std::int32_t count = 0;
  for (const LiveAct& act : liveActs)
    if (act.state == ActState::active) ++count;
  return count;
}

// Steps 11 to 13 of admission: the identity the reference data knows.
void lf_identityFromReference(LiveAct& act) {
  AircraftIdentity& identity = act.identity;
  // Known reference data overrides the airline and type from the feed, while the callsign is
  // replaced by the registration only when there is none. An unknown registration changes nothing.
  if (!identity.registration.empty()) {
    if (const DbaseRecord* known = gf_dbaseRecordOf(identity.registration)) {
      identity.airline = known->opr.empty() ? known->airl : known->opr;
      identity.type = known->type;
      act.cargo = known->cargo;
      if (!identity.hasCallsign()) identity.callsign = identity.registration;
    }
  }
}

// A stand claimed by a placement: the stand is the aircraft's from now on.
void lf_standOnto(LiveAct& act, ParkingPosition& stand) {
  TrackPoint& front = act.points.front();
  front.stationary = true;
  front.groundSpeed = 0.0;
  act.standPosition = stand.position;
  act.standHeading = stand.heading;
  act.standIndex = stand.index;
  act.cargoStand = stand.cargo;
  lf_setPhase(act, FlightPhase::atStand);
  stand.occupied = true;
  act.lastStandDistance = 0.0;
  act.standDistanceSteps = 0;
  // The time it stands there counts from now, not from the clock's epoch.
  act.standArrivalTicks = gf_standClockTicks();
  learnCargoStand(act);
  // Erasing up to the end leaves the first element in place, so the reference front is still good
  // for the lines below.
  act.points.erase(act.points.begin() + 1, act.points.end());
  front.lat = stand.position.lat;
  front.lon = stand.position.lon;
  // Stand headings are in radians and tracks in degrees: 1.5708 becomes 90.
  front.track = stand.heading * radiansToDegrees;
  if (lf_addRealOption(act.standIndex, act, false, hh_now.load(), false)) gf_setSoftLearnSlot(act.hexId, hh_now.load());
  // Not counted yet: it is still to be created.
  lf_maxParkExceeded(true);
}

// The live aircraft already on the stand or on a neighbour may refuse the newcomer's claim.
bool lf_claimSurvives(const LiveAct& act, const ParkingPosition& stand) {
  // The helpers put their verdict into claim; their return value merely ends the loop over
  // liveActs.
  bool claim = true;
  for (LiveAct& e : liveActs)
    if (lf_standWanted(claim, stand.index, act.identity.callsign, e)) break;
  if (!claim) return false;
  for (const std::int32_t neighbour : stand.neighbours) {
    claim = true;
    for (LiveAct& e : liveActs)
      if (lf_adjacentBlocks(neighbour, act, stand, claim, e)) break;
    if (!claim) return false;
  }
  return true;
}

// Placement step 2c: a stand near the park airport, or taxi. False when the aircraft is to
// wait (its front point was dropped) or was refused.
bool lf_placeOnGround(LiveAct& act) {
  const AirportRecord park = parkAirport.get();
  const TrackPoint& front = act.points.front();
  const bool nearPark = !parkingPositions.empty() && !park.code.empty() &&
                        gf_distanceNm(lf_pointPosition(front), {park.lat, park.lon}) <= 5.0;
  if (!nearPark) {
    lf_setPhase(act, FlightPhase::taxi);
    return true;
  }
  LatLon search;
  bool haveSearch = false;
  if (front.stationary) {
    search = lf_pointPosition(front);
    haveSearch = true;
  } else if (act.points.size() > 1 && act.points[1].groundSpeed <= 5.0 &&
             gf_distanceNm(lf_pointPosition(act.points.back()), lf_pointPosition(front)) <= nm35m) {
    // The next speed is at most 5 and the whole track spans no more than 35 m from first to last
    // point, so the aircraft is treated as coming to rest where the track ends.
    search = lf_pointPosition(act.points.back());
    haveSearch = true;
  }
  if (!haveSearch) {
    lf_setPhase(act, FlightPhase::taxi);
    return true;
  }
  ParkingPosition* stand = lf_findStandFor(search, act, nm55m, front.stationary);
  if (stand == nullptr) {
    // The aircraft is about to stand still at its next point. Dropping the front one makes the
    // next offer search from there, with the stationary fallback, instead of starting it as
    // taxiing.
    if (act.points.size() > 1 && act.points[1].stationary) {
      lf_dropFront(act);
      return false;
    }
    lf_setPhase(act, FlightPhase::taxi);
    return true;
  }
  // A stand that is reserved, used by the user or defended by another aircraft refuses the
  // newcomer; no second stand is searched.
  if (stand->id == reservedStand.get() || stand->id == gf_standNameAt(lf_userPosition()) ||
      !lf_claimSurvives(act, *stand)) {
    act.removalFlag = true;
    return false;
  }
  lf_makePlaceForLive(act, *stand);
  lf_standOnto(act, *stand);
  return true;
}

double lf_firstPitch(const TrackPoint& front) {
  if (!front.airborne) return groundPitch;
  double rate = front.verticalRate;
  // Descent rates are cut at -3000 and halved, climb rates are cut at 2400. Level flight gives -3
  // degrees, a climb of 2400 gives -(3 + 4 * 2.2) = -11.8, and a descent of 3000 counts as -1500
  // and gives -(3 - 5.5) = 2.5.
  if (rate < 0.0) rate = std::max(rate, -3000.0) / 2.0;
  rate = std::min(rate, 2400.0);
  return -(3.0 + rate / 600.0 * 2.2) * degreesToRadians;
}

}  // namespace

std::int64_t gf_standClockTicks() {
  const auto since = os::clock().systemNow().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
}

void admit(LiveAct& act) {
  if (act.points.empty()) {
    act.removalFlag = true;
    return;
  }
  // This refers into act.points, so every lf_dropFront below must be followed by a return; after
  // the drop the reference is dead.
  const TrackPoint& front = act.points.front();
  // Moving ground traffic is taken up earlier than the rest: with a due tick of 1000 it goes on
  // from tick 700, an airborne or standing aircraft from tick 900.
  const std::int64_t lead = (front.airborne || front.groundSpeed == 0.0) ? 100 : 300;
  // 64 bits: a due tick at the bottom of its range must not wrap the difference.
  if (static_cast<std::int64_t>(engineTick.load()) < static_cast<std::int64_t>(front.dueTick) - lead) return;
  // Tested only now, so that the aircraft had until its due time to receive a second point. Tracks
  // used up by repeated drops end here too.
  if (act.points.size() == 1) {
    act.removalFlag = true;
    return;
  }
  const std::string& callsign = act.identity.callsign;
  if (lf_endsWithGhostMark(callsign) &&
      std::find(blockedCallsigns.begin(), blockedCallsigns.end(), callsign) != blockedCallsigns.end()) {
    act.removalFlag = true;
    return;
  }
  // A track must be wholly in the air or wholly on the ground. With the points air, air, ground,
  // ground, two offers each drop one point and the third goes on with a ground track.
  if (lf_mixedTrack(act)) {
    lf_dropFront(act);
    return;
  }
  const LatLon user = lf_userPosition();
  const LatLon frontPosition = lf_pointPosition(front);
  if (userOnGround) {
    // heldBack was set while the user was flying. After the landing it still holds the aircraft
    // until the user has slowed to 8 or less and, for ground traffic, until it is slow itself and
    // at least 500 m away.
    if (act.heldBack) {
      if (engineUserState.groundSpeed > 8.0 ||
          (!front.airborne && (front.groundSpeed > 8.0 || gf_distanceNm(frontPosition, user) < nm500m))) {
        lf_dropFront(act);
        return;
      }
    }
    if (!front.airborne && COLLISION_USER_GND.value() && gf_distanceNm(frontPosition, user) < nm150m) {
      lf_dropFront(act);
      return;
    }
  } else if (COLLISION_USER_AIR.value()) {
    if (front.airborne) {
      if (isInUsersWayAirborne(act)) {
        act.heldBack = true;
        lf_dropFront(act);
        return;
      }
    } else if (act.heldBack) {
      // Once held back, ground traffic waits as long as the user is in the air, losing a point at
      // each offer.
      lf_dropFront(act);
      return;
    } else {
      // Near the line ahead of a user that is low: its simulator position, which only an
      // aircraft created again has.
      const LatLon here = act.simPosition();
      const double d = gf_distanceNm(user, here);
      // At 1.5 nm and 3 degrees off the user's heading the aircraft is 1.5 * sin(3) * 6076, about
      // 477 feet, from the line and is held back; at 4 degrees it is about 636 feet away and goes
      // on.
      if (gf_isPositionKnown(here) && engineUserState.heightAboveGround < 1000.0 && d <= 1.5 &&
          lf_feetFromLine(d, gf_angleDiff(engineUserState.heading, gf_initialBearing(user, here))) <= 500.0) {
        act.heldBack = true;
        lf_dropFront(act);
        return;
      }
    }
  }
  // Slows down newcomers while creations pile up. An aircraft that already has a phase passes.
  if (liveCreateQueue.size() > 10 && act.phase == FlightPhase::initial) {
    lf_dropFront(act);
    return;
  }
  const int maxLive = MAX_LIVE.value();
  if (maxLive != -1) {
    // Requests not yet carried out count as well, or several aircraft admitted in quick succession
    // would overshoot the limit. With MAX_LIVE at 50, 47 active and 3 requested, a newcomer gets
    // in only if a farther active aircraft can be removed for it.
    const auto count = static_cast<std::int64_t>(lf_activeLiveCount()) +
                       static_cast<std::int64_t>(pendingCreateHexIds.size()) +
                       static_cast<std::int64_t>(liveCreateQueue.size());
    if (count >= maxLive && lf_removeFarthestLive(gf_distanceNm(user, frontPosition))) {
      act.removalFlag = true;
      return;
    }
  }
  const std::string blocked = BLOCK_CALLSIGN.value();
  if (!blocked.empty() && blocked == callsign) {
    act.removalFlag = true;
    return;
  }
  // Must come before the callsign test, since it may supply the registration as callsign, and
  // before the refusedModels test, whose key text depends on the completed identity.
  lf_identityFromReference(act);
  if (!act.identity.hasCallsign()) {
    act.removalFlag = true;
    return;
  }
  if (act.identity.airline.empty() && !act.identity.airlineFromCallsign()) act.identity.airline = "PVT";
  if (refusedModels.contains(act.identity.typeRegistrationText())) {
    act.removalFlag = true;
    return;
  }
  if (lf_endsWithGhostMark(act.identity.callsign) && lf_callsignInUse(act.identity.callsign)) {
    act.removalFlag = true;
    return;
  }
  placeOnStandOrTrack(act);
}

void placeOnStandOrTrack(LiveAct& act) {
  if (act.points.empty()) {
    act.removalFlag = true;
    return;
  }
  // The second point decides whether the front one counts as stationary, whatever its own flag
  // said. lf_placeOnGround relies on this flag for its search position and fallback.
  if (act.points.size() > 1 && act.points[1].stationary) {
    act.points[0].stationary = true;
    act.points[0].groundSpeed = 0.0;
    act.points[1].groundSpeed = 0.0;
    if (act.points.size() > 2 && act.points[2].stationary) act.points[2].groundSpeed = 0.0;
  } else {
    act.points[0].stationary = false;
  }
  // An aircraft that already has a phase keeps it and skips both the livery check and the stand
  // search.
  if (act.phase == FlightPhase::initial) {
    if (!checkLivery(act)) {
      refusedModels.insert(act.identity.typeRegistrationText());
      act.removalFlag = true;
      return;
    }
    if (act.points.front().airborne) {
      lf_setPhase(act, FlightPhase::airborne);
    } else if (!lf_placeOnGround(act)) {
      // The state is unchanged here: the aircraft is either flagged for removal or offered again
      // with a shorter track, keeping the livery it has found.
      return;
    }
  }
  if (act.removalFlag) return;
  parkedCheckHexIds.push_back(act.hexId);

  const TrackPoint& front = act.points.front();
  act.simState.lat = front.lat;
  act.simState.lon = front.lon;
  act.simState.altitude = front.altitude;
  act.simState.pitch = lf_firstPitch(front);
  act.simState.bank = front.roll.value_or(0.0);
  act.simState.verticalSpeed = front.verticalRate;
  act.simState.trueAirspeed = front.speed;

  // In order of preference: the heading kept from the earlier object, the stand's heading, the
  // reported track when the next point is stationary, then the bearing to the next point. Between
  // two almost equal positions a bearing would say little about where the nose points.
  double heading = 0.0;
  if (act.recreateHeading) {
    heading = *act.recreateHeading;
  } else if (act.phase == FlightPhase::atStand) {
    heading = act.standHeading;
  } else if (act.points.size() > 1 && act.points[1].stationary) {
    heading = front.track * degreesToRadians;
  } else if (act.points.size() > 1) {
    heading = gf_initialBearing(lf_pointPosition(front), lf_pointPosition(act.points[1]));
  } else {
    heading = front.track * degreesToRadians;
  }
  heading = gf_normalizeRadians(heading);
  act.simState.heading = heading;
  act.headingStep = act.phase == FlightPhase::airborne ? 0.0 : heading;

  act.state = ActState::createRequested;
  act.heldBack = false;
  pendingCreateHexIds.push_back(act.hexId);
  // Its own copy: the ghost's removal must not see the text change under it.
  if (const std::string callsign = act.identity.callsign; !lf_endsWithGhostMark(callsign)) lf_removeGhosts(callsign);
}

bool checkLivery(LiveAct& act) {
  if (!act.liveryTitle.empty()) return true;
  if (const auto it = liveryByHexId.find(act.hexId); it != liveryByHexId.end()) {
    const std::string_view title = it->second;
    // A title listed as not created is forgotten and a new match is made. The view title points
    // into the map entry, so it must not be used after the erase.
    if (std::find(notCreatedTitles.begin(), notCreatedTitles.end(), title) != notCreatedTitles.end()) {
      liveryByHexId.erase(it);
    } else {
      act.liveryTitle = title;
      act.fsltlTitle = title.find("FSLTL_") != std::string_view::npos;
      if (LOG.value() && !act.recreateHeading)
        gf_writeLog(hvl::format("          {} =c= {}", act.identity.identityText(), title));
      return true;
    }
  }
  gf_matchLiveLivery(act);
  if (act.liveryTitle.empty()) return false;
  // emplace leaves an existing entry as it is, so any old title has to go first.
  liveryByHexId.erase(act.hexId);
  liveryByHexId.emplace(act.hexId, act.liveryTitle);
  return true;
}

bool mergeFeedIdentity(LiveAct& act, const LiveTrafficRecord& record) {
  // From here on the identity is frozen, but the record itself is still accepted.
  if (act.tookOffSeen || act.onApproach) return true;
  AircraftIdentity& identity = act.identity;
  const AircraftIdentity& newer = record.identity;
  // Before creation gaps are filled and nothing already known is replaced.
  if (act.state == ActState::toCreate) {
    mergeRoute(act, record);
    if (identity.registration.empty()) identity.registration = newer.registration;
    if (identity.callsign.empty()) identity.callsign = newer.callsign;
    return true;
  }
  if (act.state != ActState::active || act.phase == FlightPhase::pushBack || act.phase == FlightPhase::pushedBack)
    return true;
  // Used below as the sign that the route gives no reason to create the aircraft again.
  const bool routeKept = routeChanged(act, record);
  bool callsignChanged = false;
  // A callsign equal to the registration is no news, as the registration may merely stand in for a
  // missing callsign.
  if (!newer.callsign.empty() && newer.callsign != identity.callsign && newer.callsign != identity.registration) {
    identity.callsign = newer.callsign;
    identity.earlierCallsign = newer.callsign;
    identity.coupledCallsign.clear();
    callsignChanged = true;
    if (lf_endsWithGhostMark(identity.callsign)) {
      if (lf_callsignInUse(identity.callsign)) return false;
    } else {
      const std::string callsign = identity.callsign;
      lf_removeGhosts(callsign);
    }
  }
  if (!callsignChanged && routeKept) return true;
  // With GUID_CHANGES off the new callsign stays in the identity, but the object is not replaced.
  if (!GUID_CHANGES.value()) return true;
  if (LOG.value()) gf_writeLog(hvl::format("          {}", identity.identityText()));
  // The object goes and the aircraft is created again under its new name, keeping its heading.
  liveryChange(act);
  act.recreateHeading = act.simState.heading;
  if (act.objectId != 0) pendingRemovals.push_back(act.objectId);
  return false;
}

bool lf_callsignInUse(const std::string& callsign) {
  if (callsign.empty()) return false;
  // The last character is cut unseen, so callers here test for the ghost mark first: "ABC12_" is
  // in use while "ABC12" exists. The empty test above keeps size() - 1 from wrapping.
  const std::string_view shortened(callsign.data(), callsign.size() - 1);
  for (const LiveAct& act : liveActs)
    if (act.state != ActState::removing && act.identity.callsign == shortened) return true;
  return false;
}

bool isInUsersWayAirborne(const LiveAct& act) {
  if (act.points.empty()) return false;
  const TrackPoint& front = act.points.front();
  const LatLon user = lf_userPosition();
  const LatLon p0 = lf_pointPosition(front);
  const double d = gf_distanceNm(user, p0);
  if (d > 6.0 || std::abs(front.altitude - engineUserState.altitude) >= 3000.0) return false;
  // Measures how far the user is from the line of the aircraft's first leg. At 5 nm, an angle of 7
  // degrees gives about 3700 feet and is in the way; 8 degrees gives about 4230 and is not.
  return lf_feetFromLine(d, gf_angleDiff(gf_initialBearing(user, p0), act.legBearing)) <= 4000.0;
}

bool lf_removeFarthestLive(double distanceNm) {
  const LatLon user = lf_userPosition();
  double best = distanceNm;
  LiveAct* farthest = nullptr;
  for (LiveAct& act : liveActs) {
    if (act.state != ActState::active) continue;
    const double d = gf_distanceNm(user, act.simPosition());
    // The margin applies to each new best. For a newcomer at 20 nm an aircraft at 20.05 stays and
    // one at 25 goes, and a later one at 25.05 does not displace that choice.
    if (d > best + 0.1) {
      best = d;
      farthest = &act;
    }
  }
  if (farthest == nullptr) return true;
  gf_removeAct(*farthest);
  return false;
}

void gf_trimToMaxLive() {
  const int maxLive = MAX_LIVE.value();
  if (maxLive == -1) return;
  // A distance of -1 lets any active aircraft qualify, so true means that none is left. The excess
  // is counted once: 53 active with a limit of 50 means at most three removals.
  for (int excess = lf_activeLiveCount() - maxLive; excess > 0; --excess)
    if (lf_removeFarthestLive(-1.0)) break;
}

std::string gf_standNameAt(const LatLon& position) {
  // Comes before the cached answer, so a user who has taken off no longer holds a stand.
  if (parkingPositions.empty() || !userOnGround) return {};
  if (position.lat == standNamePosition.lat && position.lon == standNamePosition.lon) return standNameAnswer;
  const ParkingPosition* nearest = nullptr;
  double best = nm55m;
  for (const ParkingPosition& stand : parkingPositions) {
    const double d = gf_distanceNm(position, stand.position);
    // A stand at exactly 55 m still counts; of two equally near stands the first in the list wins.
    if (d <= best && (nearest == nullptr || d < best)) {
      best = d;
      nearest = &stand;
    }
  }
  standNamePosition = position;
  standNameAnswer = nearest ? nearest->id : std::string();
  return standNameAnswer;
}

void gf_resetStandNameCache() {
  standNamePosition = {-999.0, -999.0};
  standNameAnswer.clear();
}

ParkingPosition* lf_findStandFor(const LatLon& position, const LiveAct& act, double radiusNm, bool fallback) {
  ParkingPosition* result = nullptr;
  bool notFitting = false;
  double best = 900.0;
  ParkingPosition* fallbackStand = nullptr;
  double fallbackBest = 900.0;
  const bool hasCallsign = !act.identity.callsign.empty();
  for (ParkingPosition& stand : parkingPositions) {
    if (stand.occupied) continue;
    const double d = gf_distanceNm(position, stand.position);
    // A half span may exceed the stand's radius by 1.8 m: 18 m fits a radius of 16.5 m but not one
    // of 16 m.
    const bool fits = act.halfSpan - stand.radius <= nm1_8m;
    if (d <= radiusNm && d < best) {
      // Skipped without touching best, so a fitting stand farther out can still be found. Within
      // 20 m a stand that is too small beats a fitting one farther away.
      if (!fits && d > nm20m) continue;
      result = &stand;
      best = d;
      notFitting = !fits;
      fallback = false;
    } else if (fallback && fits && d <= nm85m && d < fallbackBest && hasCallsign &&
               hasOptionFor(stand.options, act.identity.callsign, act.identity)) {
      fallbackStand = &stand;
      fallbackBest = d;
    }
  }
  if (result == nullptr) {
    result = fallbackStand;
    notFitting = false;
  }
  if (result == nullptr) return nullptr;
  // The kind is tested on the chosen stand, not during the search, so a nearest stand of the wrong
  // kind yields null.
  const bool rotorcraft = act.category == static_cast<std::int32_t>(AircraftCategory::Rotorcraft);
  if (rotorcraft != result->heli) return nullptr;
  if (notFitting) {
    // A half span of 18 m sets the radius to 17 m, which passes the fit test next time. The change
    // remains even if the caller then refuses the stand.
    result->radius = act.halfSpan - nm1m;
    result->radiusChanged = true;
  }
  return result;
}

bool takeStand(LiveAct& act, bool landed) {
  if (act.points.empty()) return false;
  const LatLon search = lf_pointPosition(act.points.back());
  // One search per track end: while the last point stays the same, later calls return at once,
  // even if the first try failed.
  if (search.lat == act.standSearchPosition.lat && search.lon == act.standSearchPosition.lon) return false;
  act.standSearchPosition = search;
  ParkingPosition* stand = lf_findStandFor(search, act, landed ? nm55m : nm20m, landed);
  if (stand == nullptr) return false;
  if (stand->id == reservedStand.get() || stand->id == gf_standNameAt(lf_userPosition())) return false;
  // Unlike placement, no claim is asked here: the arriving aircraft takes the stand, and the
  // aircraft on it and on its neighbours are dealt with first.
  for (LiveAct& e : liveActs)
    if (lf_removeLiveAtStand(stand->index, e)) break;
  for (const std::int32_t neighbour : stand->neighbours)
    for (LiveAct& e : liveActs) lf_adjacentLiveParking(neighbour, act, *stand, e);
  lf_makePlaceForLive(act, *stand);
  act.standPosition = stand->position;
  act.standHeading = stand->heading;
  act.standIndex = stand->index;
  act.cargoStand = stand->cargo;
  // The front point is the only one left when approachStandPath is called.
  act.points.erase(act.points.begin() + 1, act.points.end());
  lf_setPhase(act, FlightPhase::enteringStand);
  approachStandPath(act, stand->position, stand->heading);
  return true;
}

}  // namespace hvl
