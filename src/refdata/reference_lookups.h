#pragma once
// What the registration table knows of an aircraft, and which types may stand in for a type
// without a usable livery. The registration lookups may run on any thread once the database
// is read; the build and the substitute lookups change stored lists and run on the start-up
// thread only.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "refdata/reference_database.h"

namespace hvl {

using ModelLists = std::unordered_map<std::string, std::vector<std::string>>;

// Each model of a similar-type group -> the other models of its group.
extern ModelLists similarModels;
// Each model of a group -> the other models of its group that have a generic livery installed.
extern ModelLists installedSimilarModels;
// airline -> type the airline has no livery of -> similar types it has liveries of.
extern std::unordered_map<std::string, ModelLists> airlineSubstitutes;

// True when a registration is also looked up with a hyphen put in after its first two, then
// after its first character.
inline bool gf_hasHyphenVariants(std::string_view registration) {
  return registration.size() > 4 && registration.front() != 'N' && registration.find('-') == std::string_view::npos;
}

// Hands the written forms under which a registration is looked up to visit, in the order they
// are tried, until visit returns true; returns whether it did. The forms are built in a local
// string: registrations are short enough for its inline buffer, so no form costs an allocation.
template <typename Visit>
bool gf_visitRegistrationVariants(const std::string& registration, Visit&& visit) {
  if (gf_hasHyphenVariants(registration)) {
    std::string variant;
    for (const std::size_t head : {std::size_t{2}, std::size_t{1}}) {
      variant.assign(registration, 0, head);
      variant += '-';
      variant.append(registration, head);
      if (visit(std::as_const(variant))) return true;
    }
  }
  return visit(registration);
}

// The written forms under which a registration is looked up, in the order they are tried.
std::vector<std::string> gf_registrationVariants(const std::string& registration);
// Copies the record of one variant into the out-parameter; false (and the record untouched)
// when the variant is not in the table.
bool gf_findDbaseRecord(std::optional<DbaseRecord>& record, const std::string& variant);
// The record of the first variant found in the table; null when the registration is empty or
// unknown. Points into the table, which stays unchanged once read.
const DbaseRecord* gf_dbaseRecordOf(const std::string& registration);
// One field of the registration's record; empty when the registration is empty or unknown.
std::string gf_dbaseOperator(const std::string& registration);
std::string gf_dbaseAirline(const std::string& registration);
std::string gf_dbaseType(const std::string& registration);

// Builds the three tables above from the similar-type groups and the livery indexes.
void gf_buildSimilarModels();

// The returned lists are stored ones, not copies: read them at once. A stored list of two or
// more types is shuffled anew by every call that returns it; the one-element list is refilled
// by the next call of gf_substituteModels.
const std::vector<std::string>& gf_substituteModels(const std::string& type);
const std::vector<std::string>& gf_airlineSubstituteModels(const std::string& airline, const std::string& type);

}  // namespace hvl
