#include "liveries/livery_matching.h"

#include <algorithm>
#include <unordered_set>

#include "airports/parking_position.h"
#include "liveries/livery_services.h"
#include "liveries/matching_reports.h"
#include "platform/format.h"
#include "refdata/livery_indexes.h"
#include "refdata/reference_database.h"
#include "refdata/reference_lookups.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/random.h"

namespace hvl {

std::array<std::int32_t, matchStepCount> matchCounts{};

namespace {

constexpr int specialDraws = 5;
constexpr std::string_view fsltlMark = "FSLTL_";
constexpr std::string_view privateAirline = "PVT";

// specialLiveries as a hash set, so that a draw costs one lookup however many special
// liveries the registration files name. Built at the first use after the livery processing,
// which forgets it whenever it fills the list anew.
struct SpecialLiverySet {
  std::unordered_set<std::string_view> titles;
  bool built = false;
};
SpecialLiverySet specialSet;

const std::unordered_set<std::string_view>& lf_specialTitles() {
  if (!specialSet.built) {
    specialSet.titles.reserve(specialLiveries.size());
    specialSet.titles.insert(specialLiveries.begin(), specialLiveries.end());
    specialSet.built = true;
  }
  return specialSet.titles;
}

std::size_t lf_drawIndex(std::size_t count) {
  return count == 1 ? 0 : static_cast<std::size_t>(randomEngine()() % count);
}

bool lf_isCategoryWithGenericSteps(std::int32_t category) {
  const auto c = static_cast<AircraftCategory>(category);
  return c == AircraftCategory::Light || c == AircraftCategory::Buzjets || c == AircraftCategory::Rotorcraft;
}

// The lookup in one matching map; no draw when the airline or the model is missing.
bool lf_pickFromMatchingMap(AircraftProfile& aircraft, const MatchingMap& map, const std::string& airline,
                            const std::string& model) {
  const auto airlineEntry = map.find(airline);
  if (airlineEntry == map.end()) return false;
  const auto modelEntry = airlineEntry->second.find(model);
  if (modelEntry == airlineEntry->second.end() || modelEntry->second.empty()) return false;
  lf_pickLivery(aircraft, modelEntry->second);
  return !aircraft.liveryTitle.empty();
}

// Steps 2 to 6; the step that gave the livery, 0 for none. With forParked the aircraft's own
// airline is tried even when empty, and the database airline whenever it has an operator.
std::int32_t lf_matchBeyondRegistration(AircraftProfile& aircraft, bool forParked) {
  const std::int32_t depth = MATCHING_DEPTH.value();
  if (depth < 2) return 0;
  const AircraftIdentity& identity = aircraft.identity;
  const bool isPrivate = identity.airline == privateAirline;
  if (isPrivate && lf_matchAirlineModel(aircraft, genericAirline, identity.type)) return stepGenericAirline;

  // The database is asked only once the aircraft's own airline has failed, and once for both
  // the operator and the airline: the answer is the same as asking first.
  const DbaseRecord* record = nullptr;
  bool recordLooked = false;
  const auto databaseAirline = [&]() -> const std::string* {
    if (!recordLooked) record = gf_dbaseRecordOf(identity.registration);
    recordLooked = true;
    return record != nullptr && !record->opr.empty() ? &record->airl : nullptr;
  };
  const bool ownAirline = forParked || !identity.airline.empty();

  if (ownAirline) {
    if (lf_matchAirlineModel(aircraft, identity.airline, identity.type)) return stepAirlineModel;
    const std::string* other = databaseAirline();
    if (other != nullptr && lf_matchAirlineModel(aircraft, *other, identity.type)) return stepAirlineModel;
  }
  if (depth < 3) return 0;

  if (ownAirline) {
    // Each substitute list is used whole before the next call reshuffles it.
    for (const std::string& model : gf_airlineSubstituteModels(identity.airline, identity.type))
      if (lf_matchAirlineModel(aircraft, identity.airline, model)) return stepAirlineSubstitute;
    if (const std::string* other = databaseAirline())
      for (const std::string& model : gf_airlineSubstituteModels(identity.airline, identity.type))
        if (lf_matchAirlineModel(aircraft, *other, model)) return stepAirlineSubstitute;
  }
  if (depth == 4 && lf_matchAirlineModel(aircraft, genericAirline, identity.type)) return stepGenericAirline;
  if (!lf_isCategoryWithGenericSteps(aircraft.category)) return 0;
  if (!isPrivate && lf_matchAirlineModel(aircraft, genericAirline, identity.type)) return stepGenericAirline;
  if (lf_matchGenericModel(aircraft, identity.type)) return stepAnyLivery;
  for (const std::string& model : gf_substituteModels(identity.type))
    if (lf_matchGenericModel(aircraft, model)) return stepSubstituteModel;
  return 0;
}

// A refused title is never handed out again; the aircraft then gets nothing from this match.
bool lf_dropRefusedTitle(AircraftProfile& aircraft) {
  if (!gf_isNotCreatedTitle(aircraft.liveryTitle)) return false;
  aircraft.liveryTitle = {};
  return true;
}

void lf_logMatch(const AircraftProfile& aircraft, std::int32_t step) {
  if (!LOG.value()) return;
  gf_writeLog(hvl::format("          {} ={}= {}", aircraft.identity.identityText(), step, aircraft.liveryTitle));
}

}  // namespace

bool gf_isSpecialLivery(std::string_view title) {
  if (specialLiveries.empty()) return false;
  return lf_specialTitles().contains(title);
}

void gf_forgetSpecialLiverySet() { specialSet = {}; }

void lf_pickLivery(AircraftProfile& aircraft, const std::vector<std::string_view>& candidates) {
  if (candidates.empty()) return;
  for (int draw = 0; draw < specialDraws; ++draw) {
    aircraft.liveryTitle = candidates[lf_drawIndex(candidates.size())];
    if (!gf_isSpecialLivery(aircraft.liveryTitle)) return;
  }
  // Five special draws: one of the others, counted in place rather than copied out.
  const auto isOther = [](std::string_view title) { return !gf_isSpecialLivery(title); };
  const auto others = static_cast<std::size_t>(std::count_if(candidates.begin(), candidates.end(), isOther));
  aircraft.liveryTitle = {};
  if (others == 0) return;
  std::size_t wanted = lf_drawIndex(others);
  for (const std::string_view title : candidates)
    if (isOther(title) && wanted-- == 0) {
      aircraft.liveryTitle = title;
      return;
    }
}

bool lf_matchByRegistration(AircraftProfile& aircraft) {
  const std::string& registration = aircraft.identity.registration;
  if (registration.empty()) return false;
  gf_visitRegistrationVariants(registration, [&](const std::string& variant) {
    const auto found = regcodeMap.find(variant);
    if (found == regcodeMap.end()) return false;
    aircraft.liveryTitle = found->second;
    return true;
  });
  return !aircraft.liveryTitle.empty();
}

bool lf_matchAirlineModel(AircraftProfile& aircraft, const std::string& airline, const std::string& model) {
  if (aircraft.cargo && lf_pickFromMatchingMap(aircraft, matchingMaps[1], airline, model)) return true;
  // A freighter without a cargo livery of its airline and model takes a passenger one.
  return lf_pickFromMatchingMap(aircraft, matchingMaps[0], airline, model);
}

bool lf_matchGenericModel(AircraftProfile& aircraft, const std::string& model) {
  const GenericMap& map = genericMaps[aircraft.cargo ? 1 : 0];
  const auto found = map.find(model);
  if (found == map.end() || found->second.empty()) return false;
  lf_pickLivery(aircraft, found->second);
  return !aircraft.liveryTitle.empty();
}

void gf_matchLiveLivery(AircraftProfile& aircraft) {
  std::int32_t step = lf_matchByRegistration(aircraft) ? stepRegistration : 0;
  if (step == 0) step = lf_matchBeyondRegistration(aircraft, false);
  if (step == 0 || lf_dropRefusedTitle(aircraft)) return;
  matchCounts[static_cast<std::size_t>(step - 1)] += 1;
  lf_logMatch(aircraft, step);
  aircraft.fsltlTitle = aircraft.liveryTitle.find(fsltlMark) != std::string_view::npos;
}

bool gf_matchParkedLivery(AircraftProfile& aircraft, const ParkingPosition& stand) {
  std::int32_t step = lf_matchByRegistration(aircraft) ? stepRegistration : 0;
  if (step == 0) {
    // The stand decides what a parked aircraft carries, unless its registration matched.
    aircraft.cargo = stand.cargo;
    step = lf_matchBeyondRegistration(aircraft, true);
  }
  if (step == 0) {
    if (LOG.value()) gf_writeLog(hvl::format("{:8}: {} no livery match ...", stand.id, aircraft.identity.briefText()));
    return false;
  }
  if (lf_dropRefusedTitle(aircraft)) return false;
  lf_logMatch(aircraft, step);
  return true;
}

}  // namespace hvl
