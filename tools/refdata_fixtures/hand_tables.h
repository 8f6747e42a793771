#pragma once
// The hand-written tables of data/aircraft/ that feed the reference set, loaded and checked row
// by row. Cross-checks between tables are the builder's (reference_set.cpp).
#include <filesystem>
#include <string>
#include <vector>

#include "refdata_fixtures/reference_fixtures.h"

namespace hvl::fixtures::detail {

// Registration patterns: 'a' a letter, 'b' a letter but I and O (United States), 'd' a digit, 'n' a
// digit 1-9; anything else is literal.
struct PrefixRow {
  std::string where;  // "file:line", for messages
  std::string country;
  int privateWeight = 0;
  std::vector<std::string> airlinePatterns;
  std::vector<std::string> privatePatterns;
  std::vector<std::string> rotorPatterns;  // empty: privatePatterns
};

struct FleetRow {
  std::string where;
  std::string airline;
  std::string country;  // empty: the airline table's
  int fleet = 0;
  bool cargo = false;
  std::vector<std::string> patterns;  // empty: the country's airline patterns
  std::vector<std::string> types;
};

struct OperatorRow {
  std::string where;
  std::string airline;
  std::string operatorCode;
  int sharePercent = 0;
  std::vector<std::string> types;
};

struct ProfileRow {
  std::string where;
  std::string name;
  bool cargo = false;
  int weight = 0;
  std::vector<std::string> types;
};

struct SimilarRow {
  std::string where;
  std::vector<std::string> types;
};

struct FixRow {
  std::string where;
  TypeFix fix;
};

struct AirportRef {
  std::string where;
  std::string icao;
};

struct ThirdPartyRow {
  std::string where;
  std::string pub;
  std::string icao;
  int stands = 0;
};

struct HandTables {
  std::vector<SimilarRow> similar;
  std::vector<std::vector<std::string>> publisherGroups;
  std::vector<FixRow> fixes;
  std::vector<std::string> pvtFixes;
  std::vector<AirportRef> simaddonAirports;
  std::vector<ThirdPartyRow> thirdParties;
  std::vector<PrefixRow> prefixes;
  std::vector<FleetRow> fleets;
  std::vector<OperatorRow> operators;
  std::vector<ProfileRow> profiles;
  std::vector<AirlineRow> extraAirlines;
};

HandTables loadHandTables(const std::filesystem::path& dataDir);

// A registration pattern's placeholders.
bool isPatternPlaceholder(char c);

}  // namespace hvl::fixtures::detail
