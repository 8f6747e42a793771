/*
 * Finds an aircraft's record under the possible spellings of its registration, and works out which
 * types can replace one that lacks a livery. The registration lookups need only the loaded
 * reference database. The substitute lookups read tables that gf_buildSimilarModels derives from
 * the similar-type groups and the livery indexes, so both must be complete before it runs. It has
 * to run again whenever the indexes change.
 */
#include "refdata/reference_lookups.h"

#include <algorithm>

#include "platform/format.h"
#include "refdata/livery_indexes.h"
#include "shell/log.h"
#include "shell/random.h"
#include "shell/string_helpers.h"

namespace hvl {

ModelLists similarModels;
ModelLists installedSimilarModels;
std::unordered_map<std::string, ModelLists> airlineSubstitutes;

namespace {

constexpr std::size_t collectedReserved = 64;

// The functions below return references, so "nothing found" needs an object that outlives the
// call.
const std::vector<std::string> emptyModelList;
std::vector<std::string> oneModelList;

// The lines "m,x,y" of one group: each member followed by the other members that pass the
// filter, in group order; members with none give no line.
template <typename Filter>
void lf_expandSimilarGroup(const std::vector<std::string>& group, Filter&& keep, std::vector<std::string>& lines) {
  // The filter applies to the others, not to the member that leads the line, since that is the
  // type in need of a substitute. For the group A, B, C with only A and C passing, the lines are
  // "A,C", "B,A,C" and "C,A".
  for (std::size_t m = 0; m < group.size(); ++m) {
    std::string line = group[m];
    for (std::size_t x = 0; x < group.size(); ++x)
      if (x != m && keep(group[x])) {
        line += ',';
        line += group[x];
      }
    if (line.find(',') != std::string::npos) lines.push_back(std::move(line));
  }
}

// Turns a line back into a key and its list: "A,B,C" becomes A -> B, C. If "A,D" follows, it
// changes nothing, because A is already there.
void lf_addSimilarInstalled(const std::string& line, ModelLists& target) {
  std::vector<std::string> parts = gf_splitComma(line);
  if (parts.empty()) return;
  std::string key = std::move(parts.front());
  parts.erase(parts.begin());
  parts.shrink_to_fit();
  // The line that sorts first wins for a type of several groups.
  target.try_emplace(std::move(key), std::move(parts));
}

// Sorted, each line once, then the first line of every type wins.
template <typename Filter>
void lf_buildModelLists(Filter&& keep, ModelLists& target) {
  std::vector<std::string> lines;
  for (const auto& group : similarTypes) lf_expandSimilarGroup(group, keep, lines);
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  for (const std::string& line : lines) lf_addSimilarInstalled(line, target);
}

void lf_buildAirlineSubstitutes(const std::string& airline) {
  // Airline codes can repeat in the list that drives this, and one finished table per code is
  // enough.
  if (airlineSubstitutes.contains(airline)) return;
  ModelLists substitutes;
  for (const auto& [type, similar] : installedSimilarModels) {
    // A type the airline has a livery of needs no substitute. For the others only the similar
    // models with a livery of this airline remain: with A -> B, C and liveries for B alone, the
    // airline gets A -> B.
    if (gf_hasAirlineModelLivery(airline, type)) continue;
    std::vector<std::string> collected;
    collected.reserve(collectedReserved);
    for (const std::string& model : similar)
      if (gf_hasAirlineModelLivery(airline, model)) collected.push_back(model);
    if (collected.empty()) continue;
    collected.shrink_to_fit();
    substitutes.emplace(type, std::move(collected));
  }
  if (!substitutes.empty()) airlineSubstitutes.emplace(airline, std::move(substitutes));
}

// Shuffles the stored list itself, so the new order stays until the next call. A shorter list is
// returned without drawing a random number.
const std::vector<std::string>& lf_shuffled(std::vector<std::string>& list) {
  if (list.size() >= 2) std::shuffle(list.begin(), list.end(), randomEngine());
  return list;
}

// Only three categories have a list of installed models to fall back on; null tells the caller
// that the others have none.
const std::vector<std::string>* lf_categoryModels(AircraftCategory category) {
  switch (category) {
    case AircraftCategory::Light:
      return &lightModels;
    case AircraftCategory::Buzjets:
      return &bizjetModels;
    case AircraftCategory::Rotorcraft:
      return &rotorcraftModels;
    default:
      return nullptr;
  }
}

}  // namespace

std::vector<std::string> gf_registrationVariants(const std::string& registration) {
  std::vector<std::string> variants;
  variants.reserve(3);
  // Returning false each time keeps the visit going, so all forms are collected: GABCD gives
  // GA-BCD, G-ABCD and GABCD, while N123AB gives only itself.
  gf_visitRegistrationVariants(registration, [&](const std::string& variant) {
    variants.push_back(variant);
    return false;
  });
  return variants;
}

// Looks up exactly the form it is given; trying the other forms is left to the caller.
bool gf_findDbaseRecord(std::optional<DbaseRecord>& record, const std::string& variant) {
  const auto found = dbaseRecords.find(variant);
  if (found == dbaseRecords.end()) return false;
  record = found->second;
  return true;
}

const DbaseRecord* gf_dbaseRecordOf(const std::string& registration) {
  if (registration.empty()) return nullptr;
  const DbaseRecord* record = nullptr;
  gf_visitRegistrationVariants(registration, [&](const std::string& variant) {
    const auto found = dbaseRecords.find(variant);
    if (found != dbaseRecords.end()) record = &found->second;
    // True ends the visit, so a hyphenated form that is found wins over the registration as
    // written.
    return record != nullptr;
  });
  return record;
}

namespace {

// The member pointer selects the field, so the three functions below share one lookup. An unknown
// registration and a known one with an empty field look the same to their callers.
std::string lf_dbaseField(const std::string& registration, std::string DbaseRecord::*field) {
  const DbaseRecord* record = gf_dbaseRecordOf(registration);
  return record == nullptr ? std::string() : record->*field;
}

}  // namespace

std::string gf_dbaseOperator(const std::string& registration) { return lf_dbaseField(registration, &DbaseRecord::opr); }

std::string gf_dbaseAirline(const std::string& registration) { return lf_dbaseField(registration, &DbaseRecord::airl); }

std::string gf_dbaseType(const std::string& registration) { return lf_dbaseField(registration, &DbaseRecord::type); }

void gf_buildSimilarModels() {
  // A second processing of the liveries builds the tables anew from the indexes as they are then.
  similarModels.clear();
  installedSimilarModels.clear();
  airlineSubstitutes.clear();
  lf_buildModelLists([](const std::string&) { return true; }, similarModels);
  lf_buildModelLists([](const std::string& model) { return gf_hasGenericModelLivery(model); }, installedSimilarModels);
  // Must come after installedSimilarModels is filled, since every airline's table is cut down from
  // it.
  for (const std::string& airline : gf_listLiveryAirlines()) lf_buildAirlineSubstitutes(airline);
  gf_writeLog(hvl::format("{} similar model definitions", installedSimilarModels.size()));
}

// The installed similar models come first. A type without such an entry gets one random installed
// model of its category instead, or an empty list where the category offers none.
const std::vector<std::string>& gf_substituteModels(const std::string& type) {
  const auto found = installedSimilarModels.find(type);
  if (found != installedSimilarModels.end()) return lf_shuffled(found->second);
  const std::vector<std::string>* candidates = lf_categoryModels(gf_aircraftCategory(type));
  if (candidates == nullptr || candidates->empty()) return emptyModelList;
  // The remainder keeps the index in range: a draw of 17 with 5 candidates picks number 2. A
  // single candidate needs no draw.
  const std::size_t index = candidates->size() == 1 ? 0 : randomEngine()() % candidates->size();
  const std::string& pick = (*candidates)[index];
  if (pick.empty()) return emptyModelList;
  oneModelList.clear();
  oneModelList.push_back(pick);
  return oneModelList;
}

// Has no fallback by category: an empty list means that the airline has no livery of a similar
// type, or needs no substitute for this one.
const std::vector<std::string>& gf_airlineSubstituteModels(const std::string& airline, const std::string& type) {
  const auto airlineEntry = airlineSubstitutes.find(airline);
  if (airlineEntry == airlineSubstitutes.end()) return emptyModelList;
  const auto typeEntry = airlineEntry->second.find(type);
  if (typeEntry == airlineEntry->second.end()) return emptyModelList;
  return lf_shuffled(typeEntry->second);
}

}  // namespace hvl
