#include "engine/stand_conflicts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "engine/admission.h"
#include "engine/engine_state.h"
#include "engine/feed_intake.h"
#include "engine/removal.h"
#include "parking/static_plan_data.h"
#include "platform/format.h"
#include "refdata/reference_database.h"
#include "shell/geometry.h"
#include "shell/log.h"
#include "shell/parameters.h"

namespace hvl {

namespace {

// Stand clock units (100 ns) in one minute.
constexpr std::int64_t ticksPerMinute = 600'000'000;

bool lf_isLiveAtStand(const LiveAct& e, std::int32_t standIndex) {
  return e.phase == FlightPhase::atStand && e.standIndex == standIndex && e.state == ActState::active;
}

bool lf_endsWithGhostMark(const std::string& callsign) { return !callsign.empty() && callsign.back() == '_'; }

// The callsign without its last character; an empty callsign has none and matches nothing.
bool lf_isShortenedOf(const std::string& shorter, const std::string& callsign) {
  return !callsign.empty() && shorter.size() + 1 == callsign.size() &&
         callsign.compare(0, shorter.size(), shorter) == 0;
}

// A stand index no stand has stands at (0, 0).
LatLon lf_standPositionOf(std::int32_t index) {
  const ParkingPosition* stand = gf_findStandByIndex(index);
  return stand ? stand->position : LatLon{};
}

// The two aircraft's wings meet when a neighbour stand lies nearer than their half spans added.
bool lf_wingsMeet(std::int32_t neighbourIndex, const ParkingPosition& stand, const std::string& typeA,
                  const std::string& typeB) {
  const double d = gf_distanceNm(lf_standPositionOf(neighbourIndex), stand.position);
  return gf_halfWingspan(typeA) + gf_halfWingspan(typeB) > d;
}

// Whole minutes between two stand clock readings, saturated so that a reading never set cannot
// overflow the difference.
std::int64_t lf_minutesSince(std::int64_t then, std::int64_t now) {
  std::int64_t difference = 0;
  if (__builtin_sub_overflow(now, then, &difference))
    difference = now < then ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  return difference / ticksPerMinute;
}

// A parked aircraft of the live/parked pass, latitude and longitude in radians.
struct lf_ParkedKey {
  double lat;
  double lon;
  double cosLat;
  std::size_t index;
};

// Nautical miles per radian of great circle, as the distances count them.
double lf_nmPerRadian() {
  static const double nm = gf_distanceNm({0.0, 0.0}, {1.0, 0.0}) / degreesToRadians;
  return nm;
}

// Never above sin(x) for 0 <= x <= pi (half a longitude difference across the date line comes
// near pi); cheaper than the sine for the small angles of an airport.
double lf_sinLowerBound(double x) { return x < 1.0 ? x - x * x * x / 6.0 : std::sin(x); }

}  // namespace

bool lf_standWanted(bool& claim, std::int32_t standIndex, const std::string& newcomerCallsign, LiveAct& e) {
  if (!lf_isLiveAtStand(e, standIndex)) return false;
  const std::string& mine = e.identity.callsign;
  const std::string& n = newcomerCallsign;
  const bool log = LOG.value();
  const std::string standName = gf_standNameText(e.standIndex);
  if (n == mine) {
    if (log)
      gf_writeLog(
          hvl::format("{:8}: {:8} ac with same callsign {} wants it, remove existing ... ", standName, mine, n));
    gf_removeAct(e);
  } else if (lf_isShortenedOf(mine, n)) {
    claim = false;
    if (log) gf_writeLog(hvl::format("{:8}: {:8} ghost {} wants it, but don't do it ... ", standName, mine, n));
  } else if (lf_isShortenedOf(n, mine) || (lf_endsWithGhostMark(mine) && !lf_endsWithGhostMark(n))) {
    if (log) gf_writeLog(hvl::format("{:8}: {:8} ghost, replace by {}", standName, mine, n));
    gf_removeAct(e);
  } else if (lf_endsWithGhostMark(n) && !lf_endsWithGhostMark(mine)) {
    claim = false;
    if (log) gf_writeLog(hvl::format("{:8}: {:8} ghost {} wants it, refused ", standName, mine, n));
  } else if (e.standPointSeen) {
    // The feed still shows it there: the newcomer's report is the doubtful one.
    claim = false;
    if (log) gf_writeLog(hvl::format("{:8}: {:8} other live {} wants it? {} ", standName, mine, n, gf_timeOfDay()));
  } else {
    if (log) gf_writeLog(hvl::format("{:8}: {:8} removed because of new {}", standName, mine, n));
    gf_removeAct(e);
  }
  return true;
}

bool lf_adjacentBlocks(std::int32_t neighbourIndex, const LiveAct& newcomer, const ParkingPosition& stand, bool& claim,
                       LiveAct& e) {
  if (!lf_isLiveAtStand(e, neighbourIndex)) return false;
  if (e.identity.callsign == newcomer.identity.callsign) return false;
  const bool log = LOG.value();
  if (lf_wingsMeet(neighbourIndex, stand, e.identity.type, newcomer.identity.type)) {
    claim = false;
    if (log)
      gf_writeLog(hvl::format("{:8}: {:8} at adjacent and colliding, {} blocks live {} parking",
                              gf_standNameText(neighbourIndex), e.identity.callsign, gf_standNameText(stand.index),
                              newcomer.identity.callsign));
    return true;
  }
  if (log)
    gf_writeLog(hvl::format(
        "{:8}: {:8} stays, while live {} at adjacent, and possibly colliding {}, is parking, but wingspans fit {}",
        gf_standNameText(neighbourIndex), e.identity.callsign, newcomer.identity.callsign,
        gf_standNameText(stand.index), gf_timeOfDay()));
  return false;
}

void lf_makePlaceForLive(const LiveAct& live, const ParkingPosition& stand) {
  // Each walk ends at its first true answer, which is also the only place a record may be erased.
  for (Act& parked : parkedActs)
    if (lf_makesPlaceFor(stand, live, parked)) break;
  for (const std::int32_t neighbour : stand.neighbours)
    for (Act& parked : parkedActs)
      if (lf_removeOverlappingAdjacent(neighbour, stand, live, parked)) break;
}

bool lf_makesPlaceFor(const ParkingPosition& stand, const LiveAct& live, Act& parked) {
  if (parked.standIndex != stand.index) return false;
  // A record already going (its successor may stand on the same stand) does not end the walk.
  if (parked.state != ActState::active && parked.state != ActState::createRequested) return false;
  // Taken now: dropping the queued creation may erase the record.
  const std::string standName = gf_standNameText(parked.standIndex);
  const std::string callsign = parked.identity.callsign;
  const std::string registration = parked.identity.registration;
  const bool sameVersion =
      parked.identity.earlierCallsign == live.identity.callsign || registration == live.identity.registration;
  const char* version = sameVersion ? " the same live version" : "";
  const bool log = LOG.value();
  if (parked.state == ActState::active) {
    if (log)
      gf_writeLog(hvl::format("{:8}: {:8} {} makes place for{} {} {} {}", standName, callsign, registration, version,
                              live.identity.callsign, live.identity.registration, gf_timeOfDay()));
    gf_removeAct(parked);
    return true;
  }
  if (!lf_dropQueuedStatic(callsign)) {
    // The request is with the simulator already: the object goes as soon as it exists.
    parked.removeWhenCreated = true;
    return true;
  }
  if (log)
    gf_writeLog(hvl::format("queued {:8}: {:8} {} makes place for{} {} {} {}", standName, callsign, registration,
                            version, live.identity.callsign, live.identity.registration, gf_timeOfDay()));
  return true;
}

bool lf_removeOverlappingAdjacent(std::int32_t neighbourIndex, const ParkingPosition& stand, const LiveAct& live,
                                  Act& parked) {
  if (parked.standIndex != neighbourIndex || parked.state != ActState::active) return false;
  if (!lf_wingsMeet(neighbourIndex, stand, live.identity.type, parked.identity.type)) return false;
  if (LOG.value())
    gf_writeLog(hvl::format("{:8}: {:8} removed by adjacent parking {} at {}", gf_standNameText(neighbourIndex),
                            parked.identity.callsign, live.identity.callsign, stand.index));
  gf_removeAct(parked);
  return true;
}

bool lf_removeLiveAtStand(std::int32_t standIndex, LiveAct& e) {
  if (!lf_isLiveAtStand(e, standIndex)) return false;
  if (LOG.value())
    gf_writeLog(
        hvl::format("{:8}: {:8} removed {}", gf_standNameText(standIndex), e.identity.callsign, gf_timeOfDay()));
  gf_removeAct(e);
  return true;
}

void lf_adjacentLiveParking(std::int32_t neighbourIndex, const LiveAct& newcomer, const ParkingPosition& stand,
                            LiveAct& e) {
  if (!lf_isLiveAtStand(e, neighbourIndex)) return;
  const bool log = LOG.value();
  if (lf_wingsMeet(neighbourIndex, stand, e.identity.type, newcomer.identity.type)) {
    if (log)
      gf_writeLog(hvl::format("{:8}: {:8} removed by adjacent parking {} {}", gf_standNameText(neighbourIndex),
                              e.identity.callsign, newcomer.identity.callsign, gf_utcTimeOfDay()));
    gf_removeAct(e);
    return;
  }
  if (log)
    gf_writeLog(
        hvl::format("{:8}: {:8} stays, while live {} at adjacent, and possibly colliding {}, is parking, but wingspans "
                    "fit",
                    gf_standNameText(neighbourIndex), e.identity.callsign, newcomer.identity.callsign,
                    gf_standNameText(stand.index)));
}

bool lf_liveParkedHalfHours(std::int64_t& sum, DaySlot now, bool withHours, const LiveAct& e) {
  if (e.phase != FlightPhase::atStand || e.state != ActState::active) return false;
  if (withHours) sum += gf_parkedHalfHours(e.parkedSince, now);
  return true;
}

void lf_liveParkedAge() {
  liveStandList.clear();
  const std::int64_t now = gf_standClockTicks();
  const bool mayRemove = !INITIAL_LOAD_ONLY.value();
  for (LiveAct& e : liveActs) {
    if (e.phase != FlightPhase::atStand || e.state != ActState::active) continue;
    std::int64_t minutes = 0;
    if (!e.standPointSeen) {
      minutes = lf_minutesSince(e.standArrivalTicks, now);
      const std::int64_t limit = e.category == static_cast<std::int32_t>(AircraftCategory::Heavy) ? 180 : 90;
      if (mayRemove && minutes > limit) {
        gf_removeAct(e);
        continue;
      }
    }
    const auto shown = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        minutes, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    liveStandList.push_back({e.identity.callsign, 0, e.standIndex, shown});
  }
  std::stable_sort(liveStandList.begin(), liveStandList.end(),
                   [](const LiveStandEntry& a, const LiveStandEntry& b) { return a.minutesParked < b.minutesParked; });
}

void gf_liveParkedCollisionPass() {
  if (!COLLISION_LIVE_PARKED_GND.value() || parkedActs.empty()) return;
  // Hundreds of live against hundreds of parked aircraft: only the few parked ones near a live
  // aircraft get the great-circle test. Sorted by latitude, those within the latitude reach
  // are found by a search; of them, a lower bound of the haversine term passes over the ones
  // certainly out of reach. The first in list order that is in the way goes, as a walk of the
  // whole list would find it.
  std::vector<lf_ParkedKey> keys;
  std::vector<std::size_t> unsorted;  // stand positions that are no numbers: always tested
  keys.reserve(parkedActs.size());
  double widestHalfSpan = 0.0;
  for (std::size_t i = 0; i < parkedActs.size(); ++i) {
    const Act& parked = parkedActs[i];
    if (parked.state != ActState::active) continue;
    widestHalfSpan = std::max(widestHalfSpan, parked.halfSpan);
    const double lat = parked.standPosition.lat * degreesToRadians;
    const double lon = parked.standPosition.lon * degreesToRadians;
    if (!std::isfinite(lat) || !std::isfinite(lon)) unsorted.push_back(i);
    else keys.push_back({lat, lon, std::cos(lat), i});
  }
  std::sort(keys.begin(), keys.end(), [](const lf_ParkedKey& a, const lf_ParkedKey& b) { return a.lat < b.lat; });
  for (LiveAct& live : liveActs) {
    if (!live.onGround || live.state != ActState::active || live.rollingOut || live.tookOffSeen) continue;
    if (live.phase != FlightPhase::taxi && live.phase != FlightPhase::enteringStand) continue;
    const LatLon position = live.simPosition();
    const LatLon& checked = live.lastCollisionCheckPosition;
    if (position.lat == checked.lat && position.lon == checked.lon) continue;
    live.lastCollisionCheckPosition = position;
    std::size_t first = parkedActs.size();
    const auto consider = [&](std::size_t i) {
      if (i < first && lf_parkedInTheWay(live, parkedActs[i])) first = i;
    };
    const double lat = position.lat * degreesToRadians;
    const double lon = position.lon * degreesToRadians;
    const double reach = (live.halfSpan + widestHalfSpan) * 1.1 / lf_nmPerRadian();
    if (!std::isfinite(lat) || !std::isfinite(lon) || !std::isfinite(reach) || reach >= 1.0) {
      for (std::size_t i = 0; i < parkedActs.size(); ++i) consider(i);
    } else {
      for (const std::size_t i : unsorted) consider(i);
      const double band = reach * (1.0 + 1e-6);
      // The haversine term of the reach, a little above it.
      const double sinHalfReach = std::sin(reach / 2.0);
      const double limit = sinHalfReach * sinHalfReach * (1.0 + 1e-6);
      const double cosLat = std::cos(lat);
      auto key = std::lower_bound(keys.begin(), keys.end(), lat - band,
                                  [](const lf_ParkedKey& k, double value) { return k.lat < value; });
      for (; key != keys.end() && key->lat <= lat + band; ++key) {
        if (key->index >= first) continue;
        const double halfLat = lf_sinLowerBound(std::abs(lat - key->lat) / 2.0);
        const double halfLon = lf_sinLowerBound(std::abs(lon - key->lon) / 2.0);
        if (halfLat * halfLat + cosLat * key->cosLat * halfLon * halfLon > limit) continue;
        consider(key->index);
      }
    }
    if (first < parkedActs.size()) removeParkedIfColliding(live, parkedActs[first]);
  }
}

}  // namespace hvl
