/*
 * Picks a stand of the park airport for an aircraft at a given half-hour. lf_chooseStand selects a
 * collector by the kind of aircraft; each collector runs a series of passes over the stands,
 * strict ones first, until one yields candidates. Candidates carry a grade, lower being better,
 * and a score that tells whether the stand has an option for the aircraft. Shuffling and then
 * sorting the list puts the best at the front, with ties left to chance.
 */
#include "parking/stand_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "airports/park_airport.h"
#include "refdata/reference_database.h"
#include "shell/random.h"

namespace hvl {

namespace {

constexpr double smallStep = 0.00755939524838013;       // 14 m
constexpr double largeStep = 0.011339092872570195;      // 21 m
constexpr double smallHalfSpan = 0.009611230689557531;  // 17.8 m
constexpr double fitMargin = 0.0009719222462203025;     // 1.8 m
constexpr std::size_t candidateRoom = 256;
constexpr std::size_t smallAirportStands = 11;

enum class Grading { step, difference };

// Appends a stand only when it is at least as good as every stand before it in both keys, so
// the last candidate of a pass is a best one.
struct RunningBest {
  std::int32_t grade = 100;
  std::int32_t score = 0;
  bool compareScore = true;

  // With scores compared, a better grade alone is not enough: after grade 2 with score 1, a stand
  // of grade 0 with score 0 is refused. A tie in both keys is appended.
  void offer(const ParkingPosition& stand, std::int32_t g, std::int32_t s, std::vector<StandGrade>& list) {
    if (g > grade || (compareScore && s < score)) return;
    list.push_back({stand.id, g, s});
    grade = g;
    score = s;
  }
};

bool fits(const ParkingPosition& stand, const AircraftProfile& aircraft) {
  // The half span may exceed the radius by up to 1.8 m: 18 m on a stand of 16.5 m is 1.5 m over
  // and still fits.
  return aircraft.halfSpan - stand.radius <= fitMargin;
}

std::int32_t gradeOf(const ParkingPosition& stand, const AircraftProfile& aircraft, Grading grading) {
  if (grading == Grading::difference) {
    return static_cast<std::int32_t>(std::round(std::abs(aircraft.halfSpan - stand.radius)));
  }
  // 30 m of spare radius is grade 2 for a half span up to 17.8 m (30 / 14 = 2.1) but grade 1 above
  // it (30 / 21 = 1.4), so wide aircraft see more stands as equal.
  const double step = aircraft.halfSpan <= smallHalfSpan ? smallStep : largeStep;
  return static_cast<std::int32_t>(std::round((stand.radius - aircraft.halfSpan) / step));
}

std::int32_t scoreOf(const ParkingPosition& stand, const AircraftProfile& aircraft) {
  return hasOptionFor(stand.options, aircraft.identity.callsign, aircraft.identity) ? 1 : 0;
}

struct Pass {
  std::function<bool(const ParkingPosition&)> stands;
  bool fitRequired = true;
  bool freeRequired = true;
  Grading grading = Grading::step;
  bool compareScore = true;
};

// One pass over every stand with a fresh running best.
void runPass(const Pass& pass, DaySlot slot, const AircraftProfile& aircraft, std::vector<StandGrade>& list) {
  RunningBest best;
  best.compareScore = pass.compareScore;
  for (const ParkingPosition& stand : parkingPositions) {
    if (!pass.stands(stand)) continue;
    if (pass.fitRequired && !fits(stand, aircraft)) continue;
    if (pass.freeRequired && !isFreeAt(stand.options, slot)) continue;
    best.offer(stand, gradeOf(stand, aircraft, pass.grading), scoreOf(stand, aircraft), list);
  }
}

void runUntilFound(const std::vector<Pass>& passes, DaySlot slot, const AircraftProfile& aircraft,
                   std::vector<StandGrade>& list) {
  for (const Pass& pass : passes) {
    // The order of the passes is their priority: a later one runs only while nothing has been
    // found.
    if (!list.empty()) return;
    runPass(pass, slot, aircraft, list);
  }
}

bool isCategory(const AircraftProfile& aircraft, AircraftCategory category) {
  return aircraft.category == static_cast<std::int32_t>(category);
}

DaySlot nextHalfHour(DaySlot slot) {
  // An invalid slot stays invalid, so that the free test reports it.
  if (gf_daySlotHalfHour(slot) > 47) return slot;
  return gf_daySlotShift(slot, 1);
}

}  // namespace

void lf_collectStandCandidates(DaySlot slot, bool nonRamp, const AircraftProfile& aircraft,
                               std::vector<StandGrade>& list) {
  const auto ofKind = [nonRamp](const ParkingPosition& s) { return !s.cargo && !s.heli && s.ramp != nonRamp; };
  runUntilFound({Pass{ofKind, true, true, Grading::step}, Pass{ofKind, false, true, Grading::difference}}, slot,
                aircraft, list);
}

void lf_collectCargoStands(DaySlot slot, const AircraftProfile& aircraft, std::vector<StandGrade>& list) {
  const auto cargo = [](const ParkingPosition& s) { return s.cargo && !s.heli; };
  const auto any = [](const ParkingPosition& s) { return !s.heli; };
  // A free cargo stand that is too small comes before a fitting stand of another kind, since both
  // cargo passes run first.
  runUntilFound({Pass{cargo, true, true, Grading::step}, Pass{cargo, false, true, Grading::difference},
                 Pass{any, true, true, Grading::step}, Pass{any, false, true, Grading::difference}},
                slot, aircraft, list);
}

void lf_collectHeliStands(DaySlot slot, const AircraftProfile& aircraft, std::vector<StandGrade>& list) {
  const auto heli = [](const ParkingPosition& s) { return s.heli; };
  const auto ramp = [](const ParkingPosition& s) { return s.ramp; };
  // Unlike the other collectors, the fallback here gives up the free test and keeps the fit, so a
  // helicopter may get a stand that is not free but not one that is too small.
  runUntilFound(
      {Pass{heli, true, true, Grading::step}, Pass{ramp, true, true, Grading::step},
       Pass{heli, true, false, Grading::difference, false}, Pass{ramp, true, false, Grading::difference, false}},
      slot, aircraft, list);
}

void lf_sortStandGrades(std::vector<StandGrade>& list) {
  std::stable_sort(list.begin(), list.end(), [](const StandGrade& a, const StandGrade& b) {
    // An option for the aircraft outweighs the grade: score 1 with grade 3 comes before score 0
    // with grade 0.
    if (a.score != b.score) return a.score > b.score;
    return a.grade < b.grade;
  });
}

std::vector<ParkingPosition>::iterator lf_chooseStand(DaySlot slot, const AircraftProfile& aircraft, bool retry) {
  std::vector<StandGrade> list;
  list.reserve(candidateRoom);
  if (isCategory(aircraft, AircraftCategory::Rotorcraft)) {
    lf_collectHeliStands(slot, aircraft, list);
  } else if (aircraft.cargo) {
    lf_collectCargoStands(slot, aircraft, list);
  } else if (isCategory(aircraft, AircraftCategory::Light) || isCategory(aircraft, AircraftCategory::Buzjets) ||
             aircraft.identity.airline == "PVT") {
    lf_collectStandCandidates(slot, false, aircraft, list);
  } else {
    const std::string code = parkAirport.get().code;
    // Codes beginning with K try non-ramp stands first; elsewhere a draw of 0 to 9 out of 0 to 99,
    // one in ten, tries the ramp first.
    const bool nonRamp = !code.empty() && code.front() == 'K' ? true : randomEngine()() % 100 >= 10;
    lf_collectStandCandidates(slot, nonRamp, aircraft, list);
    if (list.empty()) lf_collectStandCandidates(slot, !nonRamp, aircraft, list);
  }
  if (list.empty()) {
    // With fewer than 11 stands one more attempt is made for the next half-hour; passing false
    // ends the recursion there.
    if (retry && parkingPositions.size() < smallAirportStands) {
      return lf_chooseStand(nextHalfHour(slot), aircraft, false);
    }
    return parkingPositions.end();
  }
  if (list.size() >= 2) {
    // Candidates equal in both keys come out of the sort in the shuffled order.
    std::shuffle(list.begin(), list.end(), randomEngine());
    lf_sortStandGrades(list);
  }
  const std::string& pick = list.front().standId;
  return std::find_if(parkingPositions.begin(), parkingPositions.end(),
                      [&pick](const ParkingPosition& s) { return s.id == pick; });
}

}  // namespace hvl
