/*
 * Checks generated reference data by a round trip: a ReferenceSet is built from a seed and a row
 * count, written out as XML or zip archives, then read back and compared with the plain rows it
 * came from. Reading back goes through pugixml or libzip together with the gf_ decoders, and for
 * two files also through the program's own lf_ readers, which fill shared containers and so need
 * clearing first. The rest covers CSV parsing with its exact error messages, the directory tree of
 * a download host, and the command line that writes everything. Several tests share one large set,
 * which is built once; others build small sets with their own seeds.
 */
#include "refdata_fixtures/reference_fixtures.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "refdata/airports_database.h"
#include "refdata/code_decoding.h"
#include "refdata/code_tables.h"
#include "refdata/reference_database.h"
#include "refdata_fixtures/code_encoding.h"
#include "refdata_fixtures/csv_table.h"
#include "refdata_fixtures/fixtures_program.h"
#include "shell/shell_test_support.h"
#include "shell/string_helpers.h"
#include "shell/xml_helpers.h"
#include "support/test_support.h"

using namespace hvl;
using namespace hvl::fixtures;
namespace fs = std::filesystem;

namespace {

// Built on the first call and kept for the rest of the run, so the tests that need a full-size set
// pay for it once. It is handed out const because a change made by one test would show up in the
// others.
const ReferenceSet& defaultSet() {
  static const ReferenceSet set = buildReferenceSet();
  return set;
}

// Builds a fresh set at each call, unlike defaultSet(). The seed test relies on that: two calls
// with the same seed must be two independent builds, or comparing them would prove nothing.
ReferenceSet smallSet(std::uint32_t seed = 7, std::size_t registrations = 3000) {
  ReferenceOptions options;
  options.seed = seed;
  options.registrations = registrations;
  return buildReferenceSet(options);
}

// A parse error is recorded without stopping the test, and the document is still returned. Lookups
// in it then give null nodes, which pugixml reads as empty text, so further failures may follow
// the first one.
pugi::xml_document parsed(const std::string& text) {
  pugi::xml_document document;
  const auto result = document.load_string(text.c_str());
  EXPECT_TRUE(result) << result.description();
  return document;
}

// The entries of a zip archive, in archive order, read with libzip directly.
std::vector<std::pair<std::string, std::string>> zipEntries(const fs::path& file) {
  int error = 0;
  // ZIP_CHECKCONS makes libzip run extra consistency checks on the archive, so a malformed file
  // fails here and not later at some entry. The failure is recorded and an empty list returned.
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) {
    ADD_FAILURE() << file << " does not open: " << error;
    return {};
  }
  std::vector<std::pair<std::string, std::string>> entries;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    // The buffer gets the uncompressed size from the directory, so a single read should fill it. A
    // short read or a read error (-1) then differs from content.size(). For a folder or an empty
    // file both sides are 0.
    std::string content(static_cast<std::size_t>(stat.size), '\0');
    zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    EXPECT_NE(entry, nullptr);
    if (entry != nullptr) {
      EXPECT_EQ(zip_fread(entry, content.data(), content.size()), static_cast<zip_int64_t>(content.size()));
      zip_fclose(entry);
    }
    // stat.name points into memory owned by the archive. Building the pair copies it into a
    // std::string, which has to happen before the archive is closed below.
    entries.emplace_back(stat.name, std::move(content));
  }
  // Closes the archive without writing anything back, which suits a read-only check.
  zip_discard(archive);
  return entries;
}

// What the reader takes from one list: every item's attribute split at ','.
std::vector<std::string> listValues(const pugi::xml_node& section, const char* item, const char* attribute) {
  // A missing section is a null node without children and gives an empty list, so callers must
  // compare with something non-empty for the check to mean anything.
  std::vector<std::string> values;
  for (const auto& node : section.children(item)) {
    const auto parts = gf_splitComma(node.attribute(attribute).value());
    // The limit of 50 is per attribute, not per section: a list of 120 types needs at least three
    // items. The section name is printed because several lists go through this helper.
    EXPECT_LE(parts.size(), 50u) << section.name();
    values.insert(values.end(), parts.begin(), parts.end());
  }
  return values;
}

// Collecting into a set drops order and duplicates, so a comparison with the result shows that the
// same values are present but not how often or in what order. Tests where order matters compare
// vectors instead.
template <typename Decode>
std::set<std::string> decodedSet(const std::vector<std::string>& values, Decode decode) {
  std::set<std::string> result;
  for (const auto& value : values) result.insert(decode(value));
  return result;
}

// Gives the plain ICAO codes of the types that pass the filter, in the same set form that
// decodedSet() returns, so the two compare directly.
std::set<std::string> typesOf(const ReferenceSet& set, const std::function<bool(const TypeRow&)>& keep) {
  std::set<std::string> result;
  for (const auto& type : set.types)
    if (keep(type)) result.insert(type.icao);
  return result;
}

// "D-AIBC" -> "D", "N12345" -> "N", "JA801A" -> "JA".
std::string nationality(const std::string& registration) {
  const auto hyphen = registration.find('-');
  if (hyphen != std::string::npos) return registration.substr(0, hyphen);
  // Without a hyphen the leading capitals decide: "N12345" has one before the first digit and
  // "JA801A" has two. The cap of two below cuts longer runs, so "ABC12" would count as "AB".
  std::size_t n = 0;
  while (n < registration.size() && registration[n] >= 'A' && registration[n] <= 'Z') ++n;
  return registration.substr(0, std::min<std::size_t>(n, 2));
}

}  // namespace

// The seed is meant to drive the registrations alone. Types and airlines must be equal for seeds 7
// and 8, while the registrations must be as many but largely different.
TEST(ReferenceSet, SameSeedSameSetOtherSeedOtherRegistrations) {
  const ReferenceSet a = smallSet(7), b = smallSet(7), c = smallSet(8);
  EXPECT_EQ(a, b);
  // The second argument is the coding seed, separate from the seed of the set. It is fixed at 3 on
  // both sides so that a difference in the text can come only from the sets.
  EXPECT_EQ(temp2Xml(a, 3), temp2Xml(b, 3));
  EXPECT_EQ(aigRegcodesXml(a, defaultAigTitles(a)), aigRegcodesXml(b, defaultAigTitles(b)));

  EXPECT_EQ(a.types, c.types);
  EXPECT_EQ(a.airlines, c.airlines);
  ASSERT_EQ(a.registrations.size(), c.registrations.size());
  // std::set_intersection needs both ranges sorted, which the sets provide. Chance matches are
  // tolerated up to a limit: with 3000 rows, fewer than 300 registrations may be shared.
  std::set<std::string> regsA, regsC;
  for (const auto& row : a.registrations) regsA.insert(row.registration);
  for (const auto& row : c.registrations) regsC.insert(row.registration);
  std::vector<std::string> common;
  std::set_intersection(regsA.begin(), regsA.end(), regsC.begin(), regsC.end(), std::back_inserter(common));
  EXPECT_LT(common.size(), a.registrations.size() / 10);

  // The airline fillers follow the coding seed; the decoded content does not.
  EXPECT_NE(temp2Xml(a, 3), temp2Xml(a, 4));
}

TEST(ReferenceSet, RegistrationsAreUniqueRealisticAndWithinTheDecoderLimits) {
  const ReferenceSet& set = defaultSet();
  ASSERT_EQ(set.registrations.size(), ReferenceOptions{}.registrations);
  // The map holds pointers into set.types. They stay valid because the set is the static one and
  // is not modified.
  std::map<std::string, const TypeRow*> types;
  for (const auto& type : set.types) types.emplace(type.icao, &type);
  std::set<std::string> airlines;
  for (const auto& airline : set.airlines) airlines.insert(airline.icao);
  const std::set<std::string> cargoOperators(set.cargoOperators.begin(), set.cargoOperators.end());

  std::unordered_set<std::string> seen;
  std::set<std::string> nationalities;
  std::size_t privateCount = 0, cargoCount = 0, otherOperator = 0;
  for (const auto& row : set.registrations) {
    SCOPED_TRACE(row.registration);
    // The checks in this loop that later steps build on are ASSERTs, so a broken generator stops
    // at the first bad row and does not print a failure for thousands of them. SCOPED_TRACE names
    // the row.
    ASSERT_TRUE(seen.insert(row.registration).second) << "twice";
    ASSERT_GE(row.registration.size(), 3u);
    // The upper bound is read from the decoder's offset table and not written as a number, so it
    // follows the table if that changes.
    ASSERT_LE(row.registration.size(), codes::registrationOffsets.size());
    ASSERT_TRUE(std::all_of(row.registration.begin(), row.registration.end(),
                            [](char c) { return c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }));
    ASSERT_NE(row.registration.back(), '-');
    // Encoding and decoding must be inverse for each generated registration, since the files hold
    // the coded form and the other tests compare decoded values.
    ASSERT_EQ(gf_decryptRegcode(encodeRegcode(row.registration)), row.registration);
    nationalities.insert(nationality(row.registration));

    ASSERT_TRUE(types.contains(row.type));
    const int category = types.at(row.type)->category;
    // An empty airline marks a private aircraft. Such a row must have no operator and no cargo
    // flag and must fly a light, business jet or rotorcraft type. The airline checks further down
    // would fail on its empty codes, hence the continue.
    if (row.airline.empty()) {
      ++privateCount;
      EXPECT_TRUE(row.operatorCode.empty());
      EXPECT_FALSE(row.cargo);
      EXPECT_TRUE(category == categoryLight || category == categoryBuzjets || category == categoryRotorcraft);
      continue;
    }
    ASSERT_TRUE(airlines.contains(row.airline));
    ASSERT_TRUE(airlines.contains(row.operatorCode));
    EXPECT_NE(category, categoryHighPerf);
    EXPECT_NE(category, categoryRotorcraft);
    // Counts aircraft painted for one airline and flown by another. A later check wants more than
    // one percent of these, so that both columns are really exercised.
    if (row.operatorCode != row.airline) ++otherOperator;
    if (row.cargo) {
      ++cargoCount;
      EXPECT_TRUE(types.at(row.type)->cargo);
      // The cargo operator may be on either side: the airline of the row or the one that operates
      // it. The type must also have a cargo variant.
      EXPECT_TRUE(cargoOperators.contains(row.airline) || cargoOperators.contains(row.operatorCode));
    }
  }
  // The shares are bounds on random output, so they are wide. The product is formed before the
  // division to keep the integer arithmetic exact: for 1000 rows the private count must lie
  // strictly between 150 and 300.
  const std::size_t total = set.registrations.size();
  EXPECT_GT(privateCount, total * 15 / 100);
  EXPECT_LT(privateCount, total * 30 / 100);
  EXPECT_GT(cargoCount, total * 4 / 100);
  EXPECT_LT(cargoCount, total * 15 / 100);
  EXPECT_GT(otherOperator, total / 100);
  EXPECT_GE(nationalities.size(), 40u);

  // National formats of a few airlines of the tables, flown by themselves.
  const std::map<std::string, std::string> prefixes = {{"DLH", "D-A"}, {"BAW", "G-"}, {"AFR", "F-"},  {"KLM", "PH-B"},
                                                       {"IBE", "EC-"}, {"ACA", "C-"}, {"QFA", "VH-"}, {"UAL", "N"},
                                                       {"ANA", "JA"},  {"CCA", "B-"}, {"RYR", "EI-"}, {"FDX", "N"}};
  std::map<std::string, std::size_t> counted;
  for (const auto& row : set.registrations) {
    const auto it = prefixes.find(row.airline);
    // Rows operated by a different airline are left out, because the prefix is expected only where
    // airline and operator are the same.
    if (it == prefixes.end() || row.operatorCode != row.airline) continue;
    ++counted[row.airline];
    // rfind with position 0 looks for the prefix at the start and nowhere else, so it is 0 exactly
    // when the registration begins with it.
    EXPECT_EQ(row.registration.rfind(it->second, 0), 0u) << row.airline << " " << row.registration;
  }
  // Guards against an empty check: without enough rows for an airline the prefix test above would
  // pass without having looked at anything. An airline that was not met is inserted with 0 by the
  // index operator and fails here under its own code.
  for (const auto& [airline, prefix] : prefixes) EXPECT_GT(counted[airline], 20u) << airline;
}

TEST(Temp2Xml, EveryCodedFieldDecodesBackToThePlainTables) {
  const ReferenceSet& set = defaultSet();
  const std::string text = temp2Xml(set);
  const auto document = parsed(text);

  // The file has no single root: its seventeen sections are top-level elements. Comparing a vector
  // fixes their order as well as their names, so an added, missing or moved section fails here.
  std::vector<std::string> sections;
  for (const auto& node : document.children()) sections.emplace_back(node.name());
  EXPECT_EQ(sections,
            (std::vector<std::string>{"aircrafts", "high_performance", "heavy", "large", "buzjet", "rotorcraft",
                                      "cargo_types", "similar_types", "ICAO_airlines", "cargo_operators", "publishers",
                                      "wingspans", "fixes", "PVT_fixes", "simaddonsP3D", "thirdpartiesP3D", "dbase"}));

  const auto typeSection = [&](const char* section, const char* item) {
    return decodedSet(listValues(document.child(section), item, "types"), gf_decryptType);
  };
  const auto aircraft = listValues(document.child("aircrafts"), "aircraft", "types");
  // At least two items are required, which shows that the long list really is split over several
  // elements.
  EXPECT_GT(std::distance(document.child("aircrafts").children("aircraft").begin(),
                          document.child("aircrafts").children("aircraft").end()),
            1);
  EXPECT_EQ(decodedSet(aircraft, gf_decryptType), typesOf(set, [](const TypeRow&) { return true; }));
  // The raw values must differ from the plain codes. Otherwise a writer that skipped the coding
  // could go unnoticed if the decoder happened to pass plain codes through.
  EXPECT_NE(std::set<std::string>(aircraft.begin(), aircraft.end()), typesOf(set, [](const TypeRow&) { return true; }));
  // Light types have no section of their own in the list above; they are covered by the check of
  // the aircrafts section, which holds types of any category.
  const std::vector<std::tuple<const char*, const char*, int>> categories = {
      {"high_performance", "hpf", categoryHighPerf},
      {"heavy", "hvy", categoryHeavy},
      {"large", "lar", categoryLarge},
      {"buzjet", "bzj", categoryBuzjets},
      {"rotorcraft", "rot", categoryRotorcraft}};
  for (const auto& [section, item, category] : categories) {
    SCOPED_TRACE(section);
    // The capture is written as category = category because a name from a structured binding
    // cannot be captured directly before C++20.
    const auto expected = typesOf(set, [category = category](const TypeRow& t) { return t.category == category; });
    // Two empty sets would compare equal, so a category without types is reported separately.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(typeSection(section, item), expected);
  }
  EXPECT_EQ(typeSection("cargo_types", "cargo_type"), typesOf(set, [](const TypeRow& t) { return t.cargo; }));

  // Groups are compared as vectors of vectors: both the order of the groups and the order within a
  // group have to survive.
  std::vector<std::vector<std::string>> similar;
  for (const auto& item : document.child("similar_types").children("similar")) {
    similar.emplace_back();
    for (const auto& value : gf_splitComma(item.attribute("types").value()))
      similar.back().push_back(gf_decryptType(value));
  }
  EXPECT_EQ(similar, set.similarGroups);

  std::set<std::string> airlineCodes;
  for (const auto& airline : set.airlines) airlineCodes.insert(airline.icao);
  EXPECT_EQ(decodedSet(listValues(document.child("ICAO_airlines"), "ICAO", "codes"), gf_decryptAirline), airlineCodes);
  EXPECT_EQ(decodedSet(listValues(document.child("cargo_operators"), "ICAO", "codes"), gf_decryptAirline),
            std::set<std::string>(set.cargoOperators.begin(), set.cargoOperators.end()));

  // Publisher names stand in the file as plain text, so they are split but not decoded. The same
  // goes for the fixes and the airport lists further down.
  std::vector<std::vector<std::string>> publishers;
  for (const auto& item : document.child("publishers").children("pub"))
    publishers.push_back(gf_splitComma(item.attribute("names").value()));
  EXPECT_EQ(publishers, set.publisherGroups);

  std::map<std::string, double> spans;
  for (const auto& item : document.child("wingspans").children("wingspan"))
    spans.emplace(gf_decryptType(item.attribute("type").value()),
                  std::strtod(item.attribute("meters").value(), nullptr));
  // emplace ignores a second entry for the same type, so a type written twice in place of another
  // leaves the map too small and is caught by this size check.
  ASSERT_EQ(spans.size(), set.types.size());
  // Exact equality of doubles is intended: the decimal text must be precise enough to give back
  // the very same value. A missing type reads as 0 and fails.
  for (const auto& type : set.types) EXPECT_EQ(spans[type.icao], type.wingspanMeters) << type.icao;

  std::vector<TypeFix> fixes;
  for (const auto& item : document.child("fixes").children("fx"))
    fixes.push_back({item.attribute("wro").value(), item.attribute("cor").value()});
  EXPECT_EQ(fixes, set.fixes);
  // Compared as lists, so order and duplicates count here, unlike in the decoded sets above.
  EXPECT_EQ(listValues(document.child("PVT_fixes"), "fx", "types"), set.pvtFixes);
  EXPECT_EQ(listValues(document.child("simaddonsP3D"), "simaddonP3D", "arpts"), set.simaddonAirports);
  std::vector<ThirdParty> thirdParties;
  for (const auto& item : document.child("thirdpartiesP3D").children("thirdpartieP3D"))
    thirdParties.push_back({item.attribute("pub").value(), gf_splitComma(item.attribute("arpts").value())});
  EXPECT_EQ(thirdParties, set.thirdParties);

  // Rebuilds each row from its decoded attributes. The final comparison covers every column and
  // the row order at once.
  std::vector<RegistrationRow> rows;
  for (const auto& item : document.child("dbase").children("db")) {
    const std::string airline = item.attribute("airl").value(), op = item.attribute("opr").value();
    // A coded airline takes six characters, and a private aircraft keeps an empty attribute
    // instead of a coded empty string. The length is checked on the raw value, before decoding.
    EXPECT_TRUE(airline.empty() || airline.size() == 6) << airline;
    EXPECT_TRUE(op.empty() || op.size() == 6) << op;
    rows.push_back({gf_decryptRegcode(item.attribute("reg").value()), gf_decryptAirline(airline),
                    gf_decryptType(item.attribute("type").value()), gf_decryptAirline(op),
                    gf_getBoolAttribute(item, "cargo")});
  }
  EXPECT_EQ(rows, set.registrations);
}

// The program's own reader takes the whole file without a warning: nothing is skipped.
TEST(Temp2Xml, TheReaderTakesEverySectionWithoutAWarning) {
  const ReferenceSet& set = defaultSet();
  testing_support::LogFixture log;
  const auto file = log.dir() / "temp2.xml";
  testing_support::writeFile(file, temp2Xml(set));
  // The reader fills containers that outlive a single test. Without clearing them first, the
  // counts below could include what an earlier load left behind.
  lf_clearDbase();
  lf_readDbaseFile(file);
  // "===>" is the mark searched for in the log; a line that carries it is printed as the failure
  // message, which tells what the reader objected to.
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("===>"), std::string::npos) << line;
  EXPECT_EQ(validModels.size(), set.types.size());
  EXPECT_EQ(halfSpans.size(), set.types.size());
  EXPECT_EQ(typeFixes.size(), set.fixes.size());
  EXPECT_EQ(icaoAirlines.size(), set.airlines.size());
  EXPECT_EQ(publisherGroups.size(), set.publisherGroups.size());
  EXPECT_EQ(thirdParties.size(), set.thirdParties.size());
  // Records are looked up by registration, so an equal count also shows that no two rows fell on
  // the same key. It is asserted before the lookup of the first row, whose at() would throw if the
  // key were absent.
  ASSERT_EQ(dbaseRecords.size(), set.registrations.size());
  const auto& row = set.registrations.front();
  const auto& record = dbaseRecords.at(row.registration);
  EXPECT_EQ(record.airl, row.airline);
  EXPECT_EQ(record.type, row.type);
  EXPECT_EQ(record.opr, row.operatorCode);
  EXPECT_EQ(record.cargo, row.cargo);
}

TEST(AirportsXml, HoldsEveryRowOfTheTableInOrderWithItsValues) {
  const ReferenceSet& set = defaultSet();
  const std::string csv = testing_support::readFile(fs::path(VNTR_DATA_DIR) / "openflights" / "airports.csv");
  // Counts line ends in the raw text and takes one off for the header, which gives a row count
  // that does not depend on the CSV parser under test. The literal 7179 then pins the table
  // itself, so a changed or truncated file is noticed.
  const auto csvRows = static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')) - 1;  // no field spans lines
  EXPECT_EQ(csvRows, 7179u);
  ASSERT_EQ(set.airports.size(), csvRows);

  const auto document = parsed(airportsXml(set));
  std::vector<pugi::xml_node> airports;
  for (const auto& node : document.child("airports").children("airport")) airports.push_back(node);
  ASSERT_EQ(airports.size(), csvRows);
  // Checks the order by position. The sizes were asserted equal before, so the index is valid on
  // both sides.
  for (std::size_t i = 0; i < airports.size(); ++i)
    ASSERT_EQ(airports[i].attribute("code").value(), set.airports[i].icao);

  // Altitude is a float while the coordinates are doubles. The types matter because the values are
  // compared exactly, and the text has to be parsed with the matching function, strtof or strtod.
  struct Expected {
    const char* code;
    const char* iata;
    double lat, lon;
    float alt;
  };
  // As airports.csv has them.
  const std::vector<Expected> expected = {
      {"EGLL", "LHR", 51.4706, -0.461941, 83},
      {"KJFK", "JFK", 40.63980103, -73.77890015, 13},
      {"LFPG", "CDG", 49.0127983093, 2.54999995232, 392},
      {"EDDF", "FRA", 50.0333333, 8.5705556, 364},
      {"RJTT", "HND", 35.552299, 139.779999, 35},
      {"YMPC", "", -37.93220138549805, 144.7530059814453, 14},
      {"AYGA", "GKA", -6.081689834590001, 145.391998291, 5282},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.code);
    const auto node = document.child("airports").find_child_by_attribute("airport", "code", e.code);
    ASSERT_TRUE(node);
    EXPECT_STREQ(node.attribute("iata").value(), e.iata);
    // No tolerance is allowed: the text in the file must parse to the same double as the literal.
    // Longitude -0.461941 and latitude 40.63980103 would show a writer that rounds to fewer
    // digits.
    EXPECT_EQ(std::strtod(node.attribute("lat").value(), nullptr), e.lat);
    EXPECT_EQ(std::strtod(node.attribute("lon").value(), nullptr), e.lon);
    EXPECT_EQ(std::strtof(node.attribute("alt").value(), nullptr), e.alt);
  }
}

// The same file goes through the program's own loader. The row count shows that nothing was
// dropped, and one known airport shows that the columns reach the right fields.
TEST(AirportsXml, TheReaderTakesEveryAirport) {
  const ReferenceSet& set = defaultSet();
  testing_support::LogFixture log;
  const auto file = log.dir() / "airports_p3d.xml";
  testing_support::writeFile(file, airportsXml(set));
  std::vector<AirportRecord> list;
  ASSERT_TRUE(lf_loadAirportList(file, list));
  ASSERT_EQ(list.size(), set.airports.size());
  const auto heathrow = std::find_if(list.begin(), list.end(), [](const AirportRecord& a) { return a.code == "EGLL"; });
  ASSERT_NE(heathrow, list.end());
  EXPECT_EQ(heathrow->iata, "LHR");
  EXPECT_EQ(heathrow->lat, 51.4706);
  EXPECT_EQ(heathrow->lon, -0.461941);
  EXPECT_EQ(heathrow->alt, 83);
}

TEST(Csv, QuotingAndLineEnds) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::vector<std::string>> rows;
  };
  // Blank lines are dropped whether they end in LF or CRLF, but a line end inside quotes is kept
  // unchanged as "\r\n". The byte order mark stands in a literal of its own because a hex escape
  // takes in every hex digit after it, and the "a" of the header would otherwise become part of
  // it.
  const std::vector<Case> cases = {
      {"plain", "a,b\n1,2\n", {{"1", "2"}}},
      {"crlf and no final line end", "a,b\r\n1,2\r\n3,4", {{"1", "2"}, {"3", "4"}}},
      {"comma in quotes", "a,b\n\"Harstad/Narvik Airport, Evenes\",x\n", {{"Harstad/Narvik Airport, Evenes", "x"}}},
      {"doubled quotes", "a,b\n\"Magdeburg \"\"City\"\" Airport\",1\n", {{"Magdeburg \"City\" Airport", "1"}}},
      {"empty fields", "a,b,c\n,\"\",\n", {{"", "", ""}}},
      {"line end in quotes", "a,b\n\"two\r\nlines\",1\n", {{"two\r\nlines", "1"}}},
      {"blank lines and byte order mark",
       "\xEF\xBB\xBF"
       "a,b\n\n1,2\n\r\n",
       {{"1", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CsvTable table = parseCsv(c.text, "t.csv");
    // Fails if the byte order mark is left in front of the first column name. In the other cases
    // it is a plain check that the header was not taken for a row.
    EXPECT_EQ(table.header.front(), "a");
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : table.rows) rows.push_back(row.fields);
    EXPECT_EQ(rows, c.rows);
  }

  struct Bad {
    const char* name;
    std::string text;
    std::string message;
  };
  const std::vector<Bad> bad = {
      {"quote inside a field", "a,b\n1,2\nab\"c,3\n", "t.csv:3: quote inside an unquoted field"},
      {"text after the closing quote", "a,b\n\"x\"y,1\n", "t.csv:2: text after the closing quote of a field"},
      {"quote never closed", "a,b\n1,2\n\"open,3\n4,5\n", "t.csv:3: quoted field not closed"},
      {"too few fields", "a,b\r\n1,2\r\n3\r\n", "t.csv:3: 1 fields where the header has 2"},
      {"too many fields after a quoted line end", "a,b\n\"x\ny\",1\n2,3,4\n",
       "t.csv:4: 3 fields where the header has 2"},
      {"no header", "\n\n", "t.csv:1: no header row"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    try {
      (void)parseCsv(c.text, "t.csv");
      // Reached only if the parser did not throw; without it, accepting bad input would pass
      // silently.
      ADD_FAILURE() << "no error";
    } catch (const CsvError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(Csv, LoadersReadTheRealTablesAndNameTheBadRow) {
  const auto airports = loadAirports();
  // This airport has quotation marks in its name and no IATA code, so one row covers doubled
  // quotes and an empty field in the real table.
  const auto magdeburg = std::find_if(airports.begin(), airports.end(), [](const auto& a) { return a.icao == "EDBM"; });
  ASSERT_NE(magdeburg, airports.end());
  EXPECT_EQ(magdeburg->name, "Magdeburg \"City\" Airport");
  EXPECT_EQ(magdeburg->iata, "");
  EXPECT_EQ(magdeburg->country, "Germany");
  const auto types = loadTypes();
  // The counts and the first rows are tied to the data files and have to be updated together with
  // them. The front element also shows that the loaders keep the file's order.
  ASSERT_EQ(types.size(), 120u);
  EXPECT_EQ(types.front(), (TypeRow{"C152", categoryLight, 10.1, false, "Cessna 152"}));
  const auto airlines = loadAirlines();
  EXPECT_EQ(airlines.size(), 5809u);
  EXPECT_EQ(airlines.front(), (AirlineRow{"RNX", "1T", "1Time Airline", "NEXTIME", "South Africa", true}));

  struct Bad {
    const char* name;
    const char* file;
    std::string content;
    std::function<void(const fs::path&)> load;
    std::string message;
  };
  const std::string typesHeader = "icao,category,wingspan_m,cargo_variant,name\n";
  const std::string airportsHeader = "icao,iata,name,latitude,longitude,altitude_ft,country\n";
  // Each case damages one thing and keeps the rest valid, so the expected message can come from
  // that cause alone. The unquoted comma in "London, Heathrow" turns seven fields into eight,
  // while the quoted one above it does not.
  const std::vector<Bad> bad = {
      {"category", "aircraft/types.csv", typesHeader + "C152,Light,10.1,,x\nB738,Medium,35,,y\n",
       [](const fs::path& d) { (void)loadTypes(d); }, "types.csv:3: unknown category \"Medium\""},
      {"span", "aircraft/types.csv", typesHeader + "B738,Large,3x5,,y\n", [](const fs::path& d) { (void)loadTypes(d); },
       "types.csv:2: wingspan \"3x5\" is not a number"},
      {"latitude", "openflights/airports.csv", airportsHeader + "EGLL,LHR,\"London, Heathrow\",,1,2,UK\n",
       [](const fs::path& d) { (void)loadAirports(d); }, "airports.csv:2: latitude \"\" is not a number"},
      {"fields", "openflights/airports.csv", airportsHeader + "EGLL,LHR,London, Heathrow,1,2,3,UK\n",
       [](const fs::path& d) { (void)loadAirports(d); }, "airports.csv:2: 8 fields where the header has 7"},
      {"active", "openflights/airlines.csv",
       "icao,iata,name,callsign,country,active\nDLH,LH,Lufthansa,X,Germany,maybe\n",
       [](const fs::path& d) { (void)loadAirlines(d); }, "airlines.csv:2: active \"maybe\" is neither Y nor N"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    // A new directory for each case holds just the one bad file, so a file from the previous case
    // cannot be picked up. The tables lie in subfolders, which must be created before writing.
    testing_support::TempDir dir;
    fs::create_directories((dir / c.file).parent_path());
    testing_support::writeFile(dir / c.file, c.content);
    try {
      c.load(dir.path());
      ADD_FAILURE() << "no error";
    } catch (const CsvError& e) {
      const std::string what = e.what();
      // The message must contain the file name, line and cause, and must also start with the full
      // path. Both hold for a text such as "<dir>/aircraft/types.csv:3: unknown category ...",
      // where the file name is the tail of the path.
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
      EXPECT_EQ(what.rfind((dir / c.file).string(), 0), 0u) << what;
    }
  }
}

TEST(Zip, WritesTheEntriesInOrderAndLeavesNoTemporaryFile) {
  testing_support::TempDir dir;
  const auto file = dir / "archive.zip";
  // Highly repetitive content, so the size limit below is generous: 300000 bytes have to shrink to
  // less than 30000 for the whole archive.
  const std::string large(300000, 'x');
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"folder/", ""}, {"folder/b.txt", "second"}, {"temp2.xml", large}, {"a.txt", ""}};
  // The target exists beforehand and is not a zip archive, so writeZip has to replace it and
  // cannot append to it or try to open it.
  testing_support::writeFile(file, "an older file");
  writeZip(file, entries);
  EXPECT_EQ(zipEntries(file), entries);
  EXPECT_LT(fs::file_size(file), large.size() / 10);  // deflated
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename());
  // The listing is taken before further archives are written to the directory, so anything besides
  // the target would be a leftover of writeZip.
  EXPECT_EQ(left, std::vector<fs::path>{"archive.zip"});

  // The same entries give the same bytes.
  const auto bytes = testing_support::readFile(file);
  // Written under another name on purpose: neither the file name nor anything else that varies
  // between two calls may get into the bytes.
  writeZip(dir / "again.zip", entries);
  EXPECT_EQ(testing_support::readFile(dir / "again.zip"), bytes);

  // No entries must still give a file that libzip opens, because zipEntries() records a failure
  // otherwise. In the next case the parent directory does not exist, which has to be an error and
  // not a directory created on the way.
  writeZip(dir / "empty.zip", {});
  EXPECT_TRUE(zipEntries(dir / "empty.zip").empty());
  EXPECT_THROW(writeZip(dir / "missing" / "x.zip", {{"a", "b"}}), std::runtime_error);
}

TEST(HostTree, LaysOutWhatTheUpdateCheckAndTheDownloadsFetch) {
  const ReferenceSet set = smallSet(11, 500);
  testing_support::TempDir dir;
  HostTreeOptions options;
  options.version = "10.9.0";
  // The length is given because the text contains a zero byte, at which the constructor without a
  // length would stop. The 14 bytes are M, Z, the zero, 0x90, a blank and the nine letters of
  // "installer".
  options.installerBytes = std::string("MZ\0\x90 installer", 14);
  writeUpdateHostTree(dir.path(), set, options);

  // The version file ends in CRLF, and the same version appears in the name of the setup archive
  // checked next.
  EXPECT_EQ(testing_support::readFile(dir / "release/version_P3D.json"), "10.9.0\r\n");
  EXPECT_EQ(zipEntries(dir / "release/setup_VNTR_P3D_d_v10.9.0.zip"),
            (std::vector<std::pair<std::string, std::string>>{{"install_new_version.exe", options.installerBytes}}));
  const auto dbase = zipEntries(dir / "dbase.zip");
  ASSERT_EQ(dbase.size(), 1u);
  EXPECT_EQ(dbase[0].first, "temp2.xml");
  // Equal text requires the tree to be written with the default coding seed, since another seed
  // gives other airline codes.
  EXPECT_EQ(dbase[0].second, temp2Xml(set));
  EXPECT_TRUE(fs::is_directory(dir / "P3D/archive/stock"));
  // The archive of parking files, in the places its link files name ("%20" a blank).
  for (const auto& [path, file] :
       {std::pair{"P3D/archive/stock/EHAM.xml", "archive/stock/EHAM.xml"},
        {"P3D/archive/thirdparty/Burning Blue Design/EGJB.xml", "archive/thirdparty/Burning%20Blue%20Design/EGJB.xml"},
        {"P3D/archive/simaddon/NZQN.xml", "archive/simaddon/NZQN.xml"}}) {
    SCOPED_TRACE(path);
    const auto archived = std::find_if(archiveParkingFiles().begin(), archiveParkingFiles().end(),
                                       [name = file](const ArchiveParkingFile& f) { return f.path == name; });
    // Has to stop the test, because the iterator is dereferenced right after. Both ends of the
    // search come from separate calls, so archiveParkingFiles() must keep returning the same
    // container.
    ASSERT_NE(archived, archiveParkingFiles().end());
    EXPECT_EQ(testing_support::readFile(dir / path), archiveParkingFileXml(*archived));
    const auto document = parsed(testing_support::readFile(dir / path));
    EXPECT_TRUE(document.child("meta"));
    const auto stands = document.child("parkpositions").children("parkpos");
    EXPECT_EQ(static_cast<std::size_t>(std::distance(stands.begin(), stands.end())), archived->stands.size());
  }

  const auto aig = zipEntries(dir / "AIG-regcodes.zip");
  ASSERT_EQ(aig.size(), 1u);
  EXPECT_EQ(aig[0].first, "AIG-regcodes.xml");
  std::set<std::string> registrations;
  for (const auto& row : set.registrations) registrations.insert(row.registration);
  const auto document = parsed(aig[0].second);
  std::size_t liveries = 0;
  for (const auto& livery : document.child("AIG-regcodes").children("livery")) {
    ++liveries;
    EXPECT_FALSE(std::string(livery.attribute("title").value()).empty());
    const auto regs = gf_splitComma(livery.attribute("reg").value());
    EXPECT_FALSE(regs.empty());
    // A livery may list several registrations. After decoding, each must belong to a row of the
    // set, so the two archives of one host agree with each other.
    for (const auto& reg : regs) EXPECT_TRUE(registrations.contains(gf_decryptRegcode(reg))) << reg;
  }
  // One livery for each title, which rules out titles dropped for want of a matching registration.
  EXPECT_EQ(liveries, defaultAigTitles(set).size());

  testing_support::TempDir bare;
  // Only the setup archive depends on this switch; the databases are still written.
  options.withInstaller = false;
  writeUpdateHostTree(bare.path(), set, options);
  EXPECT_FALSE(fs::exists(bare / "release/setup_VNTR_P3D_d_v10.9.0.zip"));
  EXPECT_TRUE(fs::exists(bare / "dbase.zip"));
  // The version becomes part of a file name, so one that contains path parts is rejected with an
  // exception.
  options.version = "../1.0.0";
  EXPECT_THROW(writeUpdateHostTree(bare.path(), set, options), std::invalid_argument);
}

TEST(AigRegcodes, TitlesGetRegistrationsOfTheAirlineAndTypeTheyName) {
  const ReferenceSet& set = defaultSet();
  // The first title names the type by its code alone, the second puts the maker in front of it,
  // and the third matches no airline or type.
  const auto document = parsed(aigRegcodesXml(set, {"FSLTL Ryanair B38M", "Lufthansa Airbus A388", "Nobody's plane"}));
  std::vector<std::vector<std::string>> regs;
  for (const auto& livery : document.child("AIG-regcodes").children("livery")) {
    regs.emplace_back();
    for (const auto& reg : gf_splitComma(livery.attribute("reg").value()))
      regs.back().push_back(gf_decryptRegcode(reg));
  }
  ASSERT_EQ(regs.size(), 3u);
  std::map<std::string, const RegistrationRow*> byReg;
  for (const auto& row : set.registrations) byReg.emplace(row.registration, &row);
  // The test for an empty list is needed because std::all_of is true for an empty range, and a
  // title without registrations would then pass.
  const auto all = [&](const std::vector<std::string>& list, const std::string& airline, const std::string& type) {
    return !list.empty() && std::all_of(list.begin(), list.end(), [&](const std::string& reg) {
      return byReg.contains(reg) && byReg.at(reg)->airline == airline && byReg.at(reg)->type == type;
    });
  };
  EXPECT_TRUE(all(regs[0], "RYR", "B38M"));
  EXPECT_TRUE(all(regs[1], "DLH", "A388"));
  // A title that matches nothing still gets exactly one registration, and it must be one from the
  // set, not an invented one.
  ASSERT_EQ(regs[2].size(), 1u);
  EXPECT_TRUE(byReg.contains(regs[2][0]));
}

TEST(MakeReferenceFixtures, WritesTheInstallationFileAndTheHostTree) {
  testing_support::TempDir dir;
  std::ostringstream out, err;
  const int status = runMakeReferenceFixtures(
      {"--out", dir.path().string(), "--registrations", "400", "--seed", "5", "--version", "2.3.4"}, out, err);
  ASSERT_EQ(status, 0) << err.str();
  EXPECT_TRUE(err.str().empty());
  for (const char* file : {"input/airports_p3d.xml", "host/release/version_P3D.json",
                           "host/release/setup_VNTR_P3D_d_v2.3.4.zip", "host/dbase.zip", "host/AIG-regcodes.zip"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(fs::is_regular_file(dir / file));
    // The program has to report the full path of each of these files on its output stream.
    EXPECT_NE(out.str().find((dir / file).string()), std::string::npos) << out.str();
  }
  // The expected content is rebuilt from the same seed and count as on the command line. This
  // works because equal options give equal sets, and it shows that both arguments really reach the
  // generator.
  ReferenceOptions options;
  options.registrations = 400;
  options.seed = 5;
  EXPECT_EQ(zipEntries(dir / "host/dbase.zip").at(0).second, temp2Xml(buildReferenceSet(options)));
  EXPECT_EQ(testing_support::readFile(dir / "input/airports_p3d.xml"), airportsXml(buildReferenceSet(options)));
}

TEST(MakeReferenceFixtures, BadArgumentsGiveAMessageAndStatusTwo) {
  // The numeric cases cover zero, trailing letters, a sign and overflow: 4294967296 is 2^32, one
  // more than a 32-bit seed can hold. The version needs three numbers and nothing after them.
  // Where a value is at fault, the message repeats it in quotes.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "--out is required"},
      {{"--out"}, "--out needs a value"},
      {{"--out", "x", "--registrations", "0"}, "--registrations \"0\""},
      {{"--out", "x", "--registrations", "12abc"}, "--registrations \"12abc\""},
      {{"--out", "x", "--seed", "-1"}, "--seed \"-1\""},
      {{"--out", "x", "--seed", "4294967296"}, "--seed \"4294967296\""},
      {{"--out", "x", "--version", "1.2"}, "--version \"1.2\""},
      {{"--out", "x", "--version", "1.2.3/.."}, "--version \"1.2.3/..\""},
      {{"--out", "x", "--force"}, "unknown argument \"--force\""},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    std::ostringstream out, err;
    EXPECT_EQ(runMakeReferenceFixtures(args, out, err), programBadArguments);
    EXPECT_NE(err.str().find(message), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("usage: make_reference_fixtures --out DIR"), std::string::npos);
    // Errors and the usage text go to the error stream, and nothing may have been reported as
    // written before the arguments were checked.
    EXPECT_TRUE(out.str().empty());
  }
}
