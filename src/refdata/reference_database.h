#pragma once
// The reference database: aircraft types and their categories, wingspans, type fixes, airline
// codes, scenery publishers, archived airports and the registration table. Read once per
// process on the start-up thread; every thread only reads it afterwards, without a lock.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace pugi {
class xml_node;
}  // namespace pugi

namespace hvl {

enum class AircraftCategory : std::int32_t {
  Light = 0,
  Buzjets = 1,
  Large = 2,
  Heavy = 3,
  HighPerf = 4,
  Rotorcraft = 5
};
inline constexpr std::size_t aircraftCategoryCount = 6;

// What the registration table knows of one aircraft; codes are plain (decoded), empty when unknown.
struct DbaseRecord {
  std::string airl;
  std::string type;
  std::string opr;
  bool cargo = false;
};

// A publisher of add-on sceneries and its archived airports: each entry an ICAO code followed,
// from the fifth character on, by the stand count of the archived file.
struct ThirdPartyEntry {
  std::string pub;
  std::vector<std::string> arpts;
};

extern std::set<std::string> validModels;
extern std::set<std::string> highPerfTypes;
extern std::set<std::string> heavyTypes;
extern std::set<std::string> largeTypes;
extern std::set<std::string> buzjetTypes;
extern std::set<std::string> rotorcraftTypes;
extern std::set<std::string> cargoTypes;
// Groups of similar types, each sorted, in file order.
extern std::vector<std::vector<std::string>> similarTypes;
extern std::set<std::string> icaoAirlines;
extern std::set<std::string> cargoOperators;
// One group per distinct publisher line, in sorted line order; the first name names the publisher.
extern std::vector<std::vector<std::string>> publisherGroups;
// Half wingspans in nautical miles.
extern std::map<std::string, double> halfSpans;
extern double maxHalfSpan;
extern std::array<double, aircraftCategoryCount> averageHalfSpans;
// Wrong type code -> the valid type that replaces it.
extern std::unordered_map<std::string, std::string> typeFixes;
// Codes that mark an aircraft as private.
extern std::set<std::string> pvtFixes;
extern std::set<std::string> simaddonAirports;
extern std::vector<ThirdPartyEntry> thirdParties;
// Keyed by the decoded registration.
extern std::unordered_map<std::string, DbaseRecord> dbaseRecords;

// Fetches input/temp2.xml from the update host, reads it and removes it. Every failure is thrown.
void gf_readDbase();
// Reads a downloaded reference database file into the containers and removes the file. On a
// failure the file stays and the containers keep what was read before it.
void lf_readDbaseFile(const std::filesystem::path& file);
// Empties every container, as before the first read.
void lf_clearDbase();

AircraftCategory gf_aircraftCategory(const std::string& type);
bool gf_isValidModel(const std::string& type);
bool gf_isIcaoAirline(const std::string& code);
// Nautical miles; the category's average for a type without a wingspan of its own.
double gf_halfWingspan(const std::string& type);
// The attribute's leading number (strtod); 0 when the node, the attribute or a number is missing.
double gf_getDoubleAttribute(const pugi::xml_node& node, const char* name);

}  // namespace hvl
