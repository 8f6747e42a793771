/*
 * Turns sightings of aircraft into half-hour bits on the options of the park airport's stands.
 * Real and soft learning both pass through learnOn, which checks the input, and learnOption, which
 * finds or adds the option and uses the stand's realSeen or softSeen to fill the gap since the
 * last sighting. lf_learnSoftStand comes before that for aircraft without a stand: it first tries
 * to extend a stay already seen, then chooses a new stand. softLearnSlots limits how often that
 * choice is made for one aircraft.
 */
#include "parking/occupancy_learning.h"

#include <algorithm>
#include <exception>

#include "airports/park_airport.h"
#include "parking/stand_choice.h"
#include "platform/format.h"
#include "refdata/reference_database.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/window_state.h"

namespace hvl {

std::vector<SoftLearnSlot> softLearnSlots;

namespace {

constexpr std::int32_t halfHoursPerDay = 48;
// In half-hours, so sightings up to two and a half hours apart can be joined into one stay.
constexpr std::int32_t maxGap = 5;
constexpr double softLearnRangeNm = 5.0;
constexpr double softLearnHeightFeet = 2500.0;

std::int32_t halfHourOf(DaySlot slot) { return static_cast<std::int32_t>(gf_daySlotHalfHour(slot)); }
std::int32_t weekdayOf(DaySlot slot) { return static_cast<std::int32_t>(gf_daySlotWeekday(slot)); }
// Weekdays run from 1 to 7, so the day before 1 is 7.
std::int32_t weekdayBefore(std::int32_t day) { return day == 1 ? 7 : day - 1; }

enum class GapMatch { none, sameDay, overMidnight };

// How many half-hours (1..5) the sighting lies before the slot, and whether over midnight.
GapMatch matchGap(DaySlot seen, DaySlot slot, std::int32_t& gap) {
  // Equal slots would be gap 0, which is not tested, so the caller rules them out first. A
  // sighting at half-hour 20 and a slot at 23 on the same day give gap 3. One at 46 on the day
  // before and a slot at 1 give 1 - 46 + 48 = 3, over midnight.
  const std::int32_t seenDay = weekdayOf(seen);
  const std::int32_t seenHalfHour = halfHourOf(seen);
  const std::int32_t day = weekdayOf(slot);
  const std::int32_t halfHour = halfHourOf(slot);
  for (gap = 1; gap <= maxGap; ++gap) {
    if (seenDay == day && (seenHalfHour + gap) % halfHoursPerDay == halfHour) return GapMatch::sameDay;
    if (seenDay == weekdayBefore(day) && halfHour - seenHalfHour + halfHoursPerDay == gap)
      return GapMatch::overMidnight;
  }
  return GapMatch::none;
}

std::vector<StandOption>::iterator findLearnOption(ParkingPosition& stand, DaySlot slot,
                                                   const std::string& registration, bool soft) {
  // The callsign is not compared, so another flight of the same registration on that weekday
  // extends the same option. Entries with sequence 0 are passed over.
  const std::int32_t day = weekdayOf(slot);
  return std::find_if(stand.options.begin(), stand.options.end(), [&](const StandOption& o) {
    return o.sequence != 0 && o.day == day && o.registration == registration && o.soft == soft;
  });
}

// The part the real and the soft learning share; the answer says whether an update counts.
bool learnOption(ParkingPosition& stand, const AircraftProfile& aircraft, bool fill, DaySlot slot, bool forget,
                 bool soft) {
  auto& seen = soft ? stand.softSeen : stand.realSeen;
  const AircraftIdentity& identity = aircraft.identity;
  auto option = findLearnOption(stand, slot, identity.registration, soft);
  if (option == stand.options.end()) {
    const std::int32_t sequence =
        hvl::addOption(stand.options, identity, soft, slot, identity.callsign, identity.registration);
    // try_emplace keeps a sighting that is already there. One from the evening before thus
    // survives the new day's first option, and the next update can still fill across midnight from
    // it.
    seen.try_emplace(aircraft.hexId, StandSighting{slot, sequence});
    return true;
  }
  const std::int32_t halfHour = halfHourOf(slot);
  // The half-hour is already known, so nothing changes and the update is not counted.
  if (option->halfHours.test(halfHour)) {
    if (forget) seen.erase(aircraft.hexId);
    return false;
  }
  // Options not marked as learned are left untouched, and so is the sighting.
  if (!option->isLearned) return false;
  option->halfHours.set(halfHour);
  const std::int32_t sequence = option->sequence;
  if (!fill) {
    if (forget) seen.erase(aircraft.hexId);
    return true;
  }
  const auto sighting = seen.find(aircraft.hexId);
  // Without an earlier sighting there is no gap to fill; this slot becomes the start for the next
  // one unless it is to be forgotten.
  if (sighting == seen.end()) {
    if (!forget) seen.emplace(aircraft.hexId, StandSighting{slot, sequence});
    return true;
  }
  if (sighting->second.daySlot != slot) {
    std::int32_t gap = 0;
    switch (matchGap(sighting->second.daySlot, slot, gap)) {
      case GapMatch::sameDay:
        lf_fillOptionGap(slot, aircraft, gap, stand.index, sequence);
        sighting->second = {slot, sequence};
        break;
      case GapMatch::overMidnight:
        // The half-hours up to midnight belong to the option of the day before, the ones
        // after it to today's, which already holds the slot.
        lf_fillOptionGapAcrossDay(slot, aircraft, true, sequence, gap, stand.index, sighting->second.sequence);
        sighting->second = {slot, sequence};
        break;
      case GapMatch::none:
        // Too long ago to be one stay; a real sighting starts again from here.
        if (!soft) sighting->second = {slot, sequence};
        break;
    }
  }
  // Erased last, because the gap filling above still needs the earlier sighting.
  if (forget) seen.erase(aircraft.hexId);
  return true;
}

bool learnOn(std::int32_t standIndex, const AircraftProfile& aircraft, bool fill, DaySlot slot, bool forget,
             bool soft) {
  try {
    if (parkingPositions.empty()) return false;
    // A real option needs both registration and callsign; a soft one is accepted without them.
    if (!soft && (aircraft.identity.registration.empty() || aircraft.identity.callsign.empty())) return false;
    ParkingPosition* stand = gf_findStandByIndex(standIndex);
    if (stand == nullptr) return false;
    if (!learnOption(*stand, aircraft, fill, slot, forget, soft)) return false;
    gf_countLearnedUpdate();
    return true;
  } catch (const std::exception& error) {
    // Bits set before the exception stay set, but the update is not counted.
    gf_writeLogWarning(hvl::format("{} option exception, hh_now: {}, {}", soft ? "Add soft" : "Add real",
                                   gf_daySlotHalfHour(slot), error.what()));
    return false;
  }
}

// The n - 1 slots before the slot, oldest first.
std::vector<DaySlot> slotsBefore(DaySlot slot, std::int32_t n) {
  // The sighting itself, n slots back, is left out because it was marked when it was seen. For
  // half-hour 10 and n = 4 the result is 7, 8, 9; for n = 1 it is empty.
  std::vector<DaySlot> slots;
  for (std::int32_t back = n - 1; back >= 1; --back) slots.push_back(gf_daySlotShift(slot, -back));
  return slots;
}

}  // namespace

void gf_countLearnedUpdate() {
  const std::int32_t count = ++learnedUpdateCount;
  // exchange stores the new count and hands back the old one, so the comparison needs no separate
  // read.
  if (mainWindowState.learnUpdateCount.exchange(count) != count) gf_invalidateBand(statisticsBand);
}

void gf_setSoftLearnSlot(std::uint32_t hexId, DaySlot slot) {
  const std::int32_t halfHour = halfHourOf(slot);
  const auto entry = std::find_if(softLearnSlots.begin(), softLearnSlots.end(),
                                  [hexId](const SoftLearnSlot& s) { return s.hexId == hexId; });
  if (entry != softLearnSlots.end()) {
    entry->halfHour = halfHour;
  } else {
    softLearnSlots.push_back({hexId, halfHour});
  }
}

bool lf_addRealOption(std::int32_t standIndex, const AircraftProfile& aircraft, bool fill, DaySlot slot, bool forget) {
  return learnOn(standIndex, aircraft, fill, slot, forget, false);
}

bool lf_addSoftOption(std::int32_t standIndex, const AircraftProfile& aircraft, bool fill, DaySlot slot) {
  // forget is false, so softSeen keeps the aircraft and lf_learnSoftStand can find this stand
  // again at the next sighting.
  return learnOn(standIndex, aircraft, fill, slot, false, true);
}

void lf_fillOptionGap(DaySlot slot, const AircraftProfile& aircraft, std::int32_t n, std::int32_t standIndex,
                      std::int32_t sequence) {
  ParkingPosition* stand = gf_findStandByIndex(standIndex);
  if (stand == nullptr) return;
  const std::string& callsign = aircraft.identity.callsign;
  for (const DaySlot before : slotsBefore(slot, n)) {
    // A failed mark ends the filling of earlier half-hours, yet the slot itself is still marked
    // below.
    if (!markOption(stand->options, before, sequence, callsign)) break;
  }
  markOption(stand->options, slot, sequence, callsign);
}

void lf_fillOptionGapAcrossDay(DaySlot slot, const AircraftProfile& aircraft, bool switchOver, std::int32_t second,
                               std::int32_t n, std::int32_t standIndex, std::int32_t first) {
  ParkingPosition* stand = gf_findStandByIndex(standIndex);
  if (stand == nullptr) return;
  std::int32_t sequence = first;
  std::string callsign;
  for (const DaySlot before : slotsBefore(slot, n)) {
    if (!markOption(stand->options, before, sequence, callsign)) break;
    // Tested after marking, so half-hour 47 still goes to the first option. With a sighting at 45,
    // a slot at 2 and n = 5, 46 and 47 go to first without a callsign, then 0 and 1 go to second
    // with it.
    if (switchOver && halfHourOf(before) == halfHoursPerDay - 1) {
      sequence = second;
      callsign = aircraft.identity.callsign;
    }
  }
}

bool lf_updateSoftLearnSlot(DaySlot slot, std::uint32_t hexId, bool force) {
  const std::int32_t halfHour = halfHourOf(slot);
  const auto entry = std::find_if(softLearnSlots.begin(), softLearnSlots.end(),
                                  [hexId](const SoftLearnSlot& s) { return s.hexId == hexId; });
  if (entry == softLearnSlots.end()) {
    softLearnSlots.push_back({hexId, halfHour});
    return true;
  }
  // The entry holds no weekday, so the distance is taken modulo 48: from 47 to 1 it is (1 - 47 +
  // 48) % 48 = 2, still too soon, and at 2 it is 3. A refusal leaves the entry alone, so the wait
  // runs from the last accepted slot.
  if (!force && (halfHour - entry->halfHour + halfHoursPerDay) % halfHoursPerDay <= 2) return false;
  entry->halfHour = halfHour;
  return true;
}

void lf_learnSoftStand(const AircraftProfile& aircraft, std::int32_t standIndex, const LatLon& position,
                       double heightAboveGroundFeet, bool force) {
  if (!LEARN_SOFT.value() || !learningAllowed) return;
  const AirportRecord park = parkAirport.get();
  if (park.code.empty()) return;
  if (gf_distanceNm(position, LatLon{park.lat, park.lon}) > softLearnRangeNm) return;
  if (!force && heightAboveGroundFeet >= softLearnHeightFeet) return;
  // Index 0 means no stand; an aircraft that has one is not given a soft stand as well.
  if (standIndex != 0) return;
  const DaySlot now = gf_currentDaySlot();
  const std::uint32_t hexId = aircraft.hexId;
  // A stand that already has a soft sighting of this aircraft comes first, with fill on, so one
  // stay is extended instead of being spread over several stands. If nothing is learned there, the
  // search below goes on.
  const auto seenHere = std::find_if(parkingPositions.begin(), parkingPositions.end(),
                                     [hexId](const ParkingPosition& s) { return s.softSeen.contains(hexId); });
  if (seenHere != parkingPositions.end() && seenHere->softSeen.at(hexId).daySlot != now &&
      lf_addSoftOption(seenHere->index, aircraft, true, now)) {
    gf_setSoftLearnSlot(hexId, now);
    return;
  }
  // This also records the current half-hour, before anything is learned. The early returns below
  // keep that entry, so they too hold off the next search; a failed add or an exception has it
  // removed at the end.
  if (!lf_updateSoftLearnSlot(now, hexId, false)) return;
  try {
    const std::int32_t day = weekdayOf(now);
    const std::int32_t halfHour = halfHourOf(now);
    const std::string& registration = aircraft.identity.registration;
    for (ParkingPosition& stand : parkingPositions) {
      // A stand that already has a matching option near this time makes another choice needless.
      if (findOptionNear(stand.options, day, halfHour, registration) != stand.options.end()) return;
    }
    const auto chosen = lf_chooseStand(now, aircraft, true);
    if (chosen == parkingPositions.end()) return;
    if (lf_addSoftOption(chosen->index, aircraft, false, now)) return;
  } catch (const std::exception& error) {
    gf_writeLogWarning(hvl::format("Add soft option exception, hh_now: {}, {}", gf_daySlotHalfHour(now), error.what()));
  }
  // Nothing learned: the next sighting tries again.
  const auto entry = std::find_if(softLearnSlots.begin(), softLearnSlots.end(),
                                  [hexId](const SoftLearnSlot& s) { return s.hexId == hexId; });
  // Overwriting with the last entry and dropping that one avoids shifting the rest; the order of
  // softLearnSlots does not matter, since entries are looked up by hex id.
  if (entry != softLearnSlots.end()) {
    *entry = softLearnSlots.back();
    softLearnSlots.pop_back();
  }
}

void lf_searchForCoupledCsAroundThisTime(DaySlot slot, AircraftProfile& aircraft) {
  // In half-hours to each side: 7 hours for heavy aircraft, 5 for the others.
  const std::int32_t window = aircraft.category == static_cast<std::int32_t>(AircraftCategory::Heavy) ? 14 : 10;
  const std::int32_t halfHour = halfHourOf(slot);
  // The window is cut off at the ends of the day, because the options compared belong to one
  // weekday.
  const std::int32_t from = std::max(halfHour - window, 0);
  const std::int32_t to = std::min(halfHour + window, halfHoursPerDay - 1);
  if (from > to) return;
  // Sets the bits from..to. Half-hour 20 with window 10 gives 10..30, which is 21 ones shifted up
  // by 10. The widest window has 29 bits, so the shift stays within 64.
  const std::uint64_t mask = ((std::uint64_t{1} << (to - from + 1)) - 1) << from;
  const std::int32_t day = weekdayOf(slot);
  AircraftIdentity& identity = aircraft.identity;
  std::string callsign = identity.callsign;
  // Dropped from the local copy for comparing; the aircraft's own callsign keeps its underscore.
  if (!callsign.empty() && callsign.back() == '_') callsign.pop_back();
  for (const ParkingPosition& stand : parkingPositions) {
    for (const StandOption& option : stand.options) {
      if (option.sequence == 0 || option.day != day || (option.halfHours.word() & mask) == 0) continue;
      if (option.airline != identity.airline || option.coupledCallsign.empty()) continue;
      // Either callsign of the pair may match. The first fitting option in stand order wins, and
      // real and soft options are treated alike.
      if (callsign != option.callsign && callsign != option.coupledCallsign) continue;
      identity.earlierCallsign = option.callsign;
      identity.coupledCallsign = option.coupledCallsign;
      return;
    }
  }
}

std::vector<ParkingPosition>::iterator lf_findStandByName(const std::string& id) {
  return std::find_if(parkingPositions.begin(), parkingPositions.end(),
                      [&id](const ParkingPosition& s) { return s.id == id; });
}

void markChosen(ParkingPosition& stand) {
  stand.chosen = true;
  for (ParkingPosition& other : parkingPositions) {
    // neighbours holds stand indexes, not positions in the vector, hence the pass over the stands.
    // An index without a stand has no effect.
    if (std::find(stand.neighbours.begin(), stand.neighbours.end(), other.index) != stand.neighbours.end())
      other.taken = true;
  }
}

}  // namespace hvl
