// Loaders of the real tables (data/openflights, data/aircraft/types.csv) and the hand-written
// ones (data/aircraft/*.csv).
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "platform/format.h"
#include "refdata_fixtures/csv_table.h"
#include "refdata_fixtures/hand_tables.h"
#include "refdata_fixtures/reference_fixtures.h"

namespace hvl::fixtures {

namespace {

std::filesystem::path openflights(const std::filesystem::path& dataDir, const char* name) {
  return dataDir / "openflights" / name;
}
std::filesystem::path aircraft(const std::filesystem::path& dataDir, const char* name) {
  return dataDir / "aircraft" / name;
}

std::string where(const CsvTable& table, const CsvRow& row) { return hvl::format("{}:{}", table.source, row.line); }

// Accepts the text only if all of it is a finite number. from_chars ignores the locale and takes
// no leading blank or plus sign. Comparing ptr with the end refuses "12.5m", and the isfinite test
// refuses "inf" and "nan", which from_chars would read.
double parseDouble(const CsvTable& table, const CsvRow& row, const std::string& text, std::string_view what) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
    table.fail(row, hvl::format("{} \"{}\" is not a number", what, text));
  return value;
}

// Whole numbers from 0 up to the largest int. "12.5" fails because ".5" is left over, "-3" because
// it is negative, and a number too large for int because from_chars reports it as out of range.
int parseInt(const CsvTable& table, const CsvRow& row, const std::string& text, std::string_view what) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < 0)
    table.fail(row, hvl::format("{} \"{}\" is not a whole number of 0 or more", what, text));
  return value;
}

bool isUpperOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// What the coded form can carry: a letter, then letters or digits, 2 to 4 in all.
bool isTypeCode(std::string_view code) {
  // The length is tested first, so code[0] is read only when it exists. "B738" and "C172" pass;
  // "7378" fails on its first character and "b738" on its lower case.
  return code.size() >= 2 && code.size() <= 4 && code[0] >= 'A' && code[0] <= 'Z' &&
         std::all_of(code.begin(), code.end(), isUpperOrDigit);
}

bool isAirportCode(std::string_view code) {
  // Applied to the hand-written tables only; loadAirports asks no more than that the code is not
  // empty.
  return code.size() == 4 && std::all_of(code.begin(), code.end(), isUpperOrDigit);
}

// Splits at blanks, and runs of them count as one: " A320  B738 " gives "A320" and "B738". Empty
// or blank text gives an empty list. A tab is no separator and stays in its word, where the checks
// of typeList and patternList refuse it.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) break;
    // The last word has no blank after it; find then returns npos, which min turns into the end of
    // the text.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    result.emplace_back(text.substr(start, end - start));
    pos = end;
  }
  return result;
}

// Checks only the form of the codes and that there is at least one, so drawing from the list is
// always possible. Whether a code exists in types.csv is checked later, by buildReferenceSet and
// RegistrationBuilder.
std::vector<std::string> typeList(const CsvTable& table, const CsvRow& row, const std::string& text) {
  auto types = words(text);
  if (types.empty()) table.fail(row, "no types");
  for (const auto& type : types)
    if (!isTypeCode(type)) table.fail(row, hvl::format("\"{}\" is no type designator", type));
  return types;
}

// An empty list is allowed here, because fleets and rotorcraft may go without patterns of their
// own; a caller that needs some must check for itself. Lower-case letters are kept for
// placeholders, so any other one is refused and would otherwise end up unchanged in a
// registration.
std::vector<std::string> patternList(const CsvTable& table, const CsvRow& row, const std::string& text) {
  auto patterns = words(text);
  for (const auto& pattern : patterns) {
    const bool shaped = pattern.size() <= 24 && std::all_of(pattern.begin(), pattern.end(), [](char c) {
                          return detail::isPatternPlaceholder(c) || c == '-' || isUpperOrDigit(c);
                        });
    // A pattern without a placeholder would give the same registration each time, which could be
    // used only once.
    if (!shaped || std::none_of(pattern.begin(), pattern.end(), detail::isPatternPlaceholder))
      table.fail(row, hvl::format("\"{}\" is no registration pattern", pattern));
  }
  return patterns;
}

// The spelling is strict: "Yes" or "no" is an error and is not read as false. fail() throws, so
// nothing is returned after it.
bool parseFlag(const CsvTable& table, const CsvRow& row, const std::string& text, std::string_view what) {
  if (text.empty()) return false;
  if (text == "yes") return true;
  table.fail(row, hvl::format("{} \"{}\" is neither \"yes\" nor empty", what, text));
}

// A plain name of the file: no list separator, no blanks at its ends.
std::string plainName(const CsvTable& table, const CsvRow& row, const std::string& text, std::string_view what) {
  // The test for empty text must come first, as front() and back() need at least one character.
  // Blanks inside the name are fine.
  if (text.empty() || text.find(',') != std::string::npos || text.front() == ' ' || text.back() == ' ')
    table.fail(row, hvl::format("{} \"{}\" is empty, holds a comma or blanks at its ends", what, text));
  return text;
}

int categoryOf(const CsvTable& table, const CsvRow& row, const std::string& name) {
  // The position in this list is the category's number, so the order must match TypeCategory.
  // RegistrationBuilder also uses it as an index into its lists of types.
  static constexpr std::array<std::string_view, 6> names{"Light", "Buzjets",  "Large",
                                                         "Heavy", "HighPerf", "Rotorcraft"};
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  table.fail(row, hvl::format("unknown category \"{}\"", name));
}

// Shared by the real airline table and the extra one. Columns are found by their heading, so their
// order in the file does not matter. Codes need only be present here: repeated ones, and those
// that are not three capitals, pass and are sorted out by usableAirlines.
std::vector<AirlineRow> airlinesOf(const CsvTable& table) {
  const std::size_t icao = table.column("icao"), iata = table.column("iata"), name = table.column("name"),
                    callsign = table.column("callsign"), country = table.column("country"),
                    active = table.column("active");
  std::vector<AirlineRow> rows;
  rows.reserve(table.rows.size());
  for (const auto& row : table.rows) {
    const auto& f = row.fields;
    if (f[icao].empty()) table.fail(row, "empty ICAO code");
    const std::string& flag = f[active];
    if (flag != "Y" && flag != "y" && flag != "N" && flag != "n")
      table.fail(row, hvl::format("active \"{}\" is neither Y nor N", flag));
    rows.push_back({f[icao], f[iata], f[name], f[callsign], f[country], flag == "Y" || flag == "y"});
  }
  return rows;
}

}  // namespace

// Rows come back in file order. A code listed twice is not noticed here but makes
// buildReferenceSet throw.
std::vector<TypeRow> loadTypes(const std::filesystem::path& dataDir) {
  const CsvTable table = readCsv(aircraft(dataDir, "types.csv"));
  const std::size_t icao = table.column("icao"), category = table.column("category"), span = table.column("wingspan_m"),
                    cargo = table.column("cargo_variant"), name = table.column("name");
  std::vector<TypeRow> rows;
  rows.reserve(table.rows.size());
  for (const auto& row : table.rows) {
    const auto& f = row.fields;
    if (!isTypeCode(f[icao])) table.fail(row, hvl::format("\"{}\" is no type designator", f[icao]));
    const double meters = parseDouble(table, row, f[span], "wingspan");
    // parseDouble has already refused NaN, which would slip through this comparison.
    if (meters <= 0) table.fail(row, "wingspan not above 0");
    rows.push_back({f[icao], categoryOf(table, row, f[category]), meters,
                    parseFlag(table, row, f[cargo], "cargo_variant"), f[name]});
  }
  return rows;
}

// Rows come back in file order and repeated codes are kept. An altitude may be negative, for
// airports below sea level.
std::vector<AirportRow> loadAirports(const std::filesystem::path& dataDir) {
  const CsvTable table = readCsv(openflights(dataDir, "airports.csv"));
  const std::size_t icao = table.column("icao"), iata = table.column("iata"), name = table.column("name"),
                    lat = table.column("latitude"), lon = table.column("longitude"), alt = table.column("altitude_ft"),
                    country = table.column("country");
  std::vector<AirportRow> rows;
  rows.reserve(table.rows.size());
  for (const auto& row : table.rows) {
    const auto& f = row.fields;
    if (f[icao].empty()) table.fail(row, "empty ICAO code");
    const double latitude = parseDouble(table, row, f[lat], "latitude");
    const double longitude = parseDouble(table, row, f[lon], "longitude");
    // The limits themselves are valid, so a pole or a longitude of exactly 180 passes.
    if (std::abs(latitude) > 90 || std::abs(longitude) > 180) table.fail(row, "position out of range");
    rows.push_back(
        {f[icao], f[iata], f[name], latitude, longitude, parseDouble(table, row, f[alt], "altitude"), f[country]});
  }
  return rows;
}

std::vector<AirlineRow> loadAirlines(const std::filesystem::path& dataDir) {
  return airlinesOf(readCsv(openflights(dataDir, "airlines.csv")));
}

namespace detail {

// The letters must be the same four that registrationFrom replaces. One known only here would stay
// in the registrations as it is; one known only there would be refused in the tables.
bool isPatternPlaceholder(char c) { return c == 'a' || c == 'b' || c == 'd' || c == 'n'; }

// Reads the hand tables one after the other; the first bad row throws, so the caller gets complete
// tables or none. Only the form of each row and repeats within its own file are checked here. Rows
// that refer to other tables carry their file and line along, so later checks can still name the
// place.
HandTables loadHandTables(const std::filesystem::path& dataDir) {
  HandTables tables;
  {
    const CsvTable t = readCsv(aircraft(dataDir, "similar.csv"));
    const std::size_t types = t.column("types");
    for (const auto& row : t.rows) {
      auto group = typeList(t, row, row.fields[types]);
      if (group.size() < 2) t.fail(row, "a group needs two types or more");
      tables.similar.push_back({where(t, row), std::move(group)});
    }
  }
  {
    const CsvTable t = readCsv(aircraft(dataDir, "publishers.csv"));
    const std::size_t pub = t.column("publisher"), folder = t.column("folder_name");
    for (const auto& row : t.rows) {
      const std::string name = plainName(t, row, row.fields[pub], "publisher");
      const std::string spelling = plainName(t, row, row.fields[folder], "folder name");
      // Rows of one publisher form one group, even when they are apart in the file. The group
      // starts with the publisher's name, followed by the folder spellings: rows X,Y and X,Z give
      // X, Y, Z.
      auto group = std::find_if(tables.publisherGroups.begin(), tables.publisherGroups.end(),
                                [&](const auto& g) { return g.front() == name; });
      if (group == tables.publisherGroups.end()) {
        tables.publisherGroups.push_back({name});
        // Adding a group may move the others in memory, so the iterator found before is no longer
        // valid.
        group = std::prev(tables.publisherGroups.end());
      }
      // Since the group starts with the publisher's name, a row that repeats that name as its
      // folder name fails here too.
      if (std::find(group->begin(), group->end(), spelling) != group->end())
        t.fail(row, hvl::format("\"{}\" is listed twice", spelling));
      group->push_back(spelling);
    }
  }
  {
    const CsvTable t = readCsv(aircraft(dataDir, "fixes.csv"));
    const std::size_t wrong = t.column("wrong"), correct = t.column("correct");
    for (const auto& row : t.rows) {
      const auto& f = row.fields;
      if (f[wrong].empty()) t.fail(row, "empty wrong code");
      // One wrong code may have only one correction, otherwise it would be unclear which applies.
      // Several wrong codes may share the same correct one.
      for (const auto& fix : tables.fixes)
        if (fix.fix.wrong == f[wrong]) t.fail(row, hvl::format("\"{}\" is fixed twice", f[wrong]));
      if (!isTypeCode(f[correct])) t.fail(row, hvl::format("\"{}\" is no type designator", f[correct]));
      tables.fixes.push_back({where(t, row), {f[wrong], f[correct]}});
    }
  }
  {
    const CsvTable t = readCsv(aircraft(dataDir, "pvt_fixes.csv"));
    const std::size_t code = t.column("code");
    for (const auto& row : t.rows) tables.pvtFixes.push_back(plainName(t, row, row.fields[code], "code"));
  }
  {
    const CsvTable t = readCsv(aircraft(dataDir, "simaddon_airports.csv"));
    const std::size_t icao = t.column("icao");
    for (const auto& row : t.rows) {
      if (!isAirportCode(row.fields[icao])) t.fail(row, hvl::format("\"{}\" is no airport code", row.fields[icao]));
      tables.simaddonAirports.push_back({where(t, row), row.fields[icao]});
    }
  }
  {
    const CsvTable t = readCsv(aircraft(dataDir, "third_parties.csv"));
    const std::size_t pub = t.column("publisher"), icao = t.column("icao"), stands = t.column("stands");
    for (const auto& row : t.rows) {
      const auto& f = row.fields;
      if (!isAirportCode(f[icao])) t.fail(row, hvl::format("\"{}\" is no airport code", f[icao]));
      // One row for each airport of a publisher; buildReferenceSet later joins them by publisher
      // and appends the stands to the code, so EGLL and 120 become "EGLL120". 0 stands are
      // accepted.
      tables.thirdParties.push_back(
          {where(t, row), plainName(t, row, f[pub], "publisher"), f[icao], parseInt(t, row, f[stands], "stands")});
    }
  }
  {
    const CsvTable t = readCsv(aircraft(dataDir, "registration_prefixes.csv"));
    const std::size_t country = t.column("country"), weight = t.column("private_weight"),
                      airline = t.column("airline_patterns"), priv = t.column("private_patterns"),
                      rotor = t.column("rotor_patterns");
    for (const auto& row : t.rows) {
      const auto& f = row.fields;
      PrefixRow prefix{where(t, row),
                       f[country],
                       parseInt(t, row, f[weight], "private_weight"),
                       patternList(t, row, f[airline]),
                       patternList(t, row, f[priv]),
                       patternList(t, row, f[rotor])};
      // Only the rotor patterns may be missing, as drawPrivate falls back to the private ones. The
      // other two lists are drawn from directly and must hold something.
      if (prefix.country.empty() || prefix.airlinePatterns.empty() || prefix.privatePatterns.empty())
        t.fail(row, "country, airline and private patterns are required");
      // The builder finds prefixes by country and would keep the first row only, so a second one
      // must not pass unnoticed.
      for (const auto& other : tables.prefixes)
        if (other.country == prefix.country) t.fail(row, hvl::format("country \"{}\" twice", prefix.country));
      tables.prefixes.push_back(std::move(prefix));
    }
  }
  {
    const CsvTable t = readCsv(aircraft(dataDir, "fleets.csv"));
    const std::size_t airline = t.column("airline"), country = t.column("country"), fleet = t.column("fleet"),
                      cargo = t.column("cargo"), patterns = t.column("patterns"), types = t.column("types");
    for (const auto& row : t.rows) {
      const auto& f = row.fields;
      FleetRow entry{where(t, row),
                     f[airline],
                     f[country],
                     parseInt(t, row, f[fleet], "fleet"),
                     parseFlag(t, row, f[cargo], "cargo"),
                     patternList(t, row, f[patterns]),
                     typeList(t, row, f[types])};
      // The fleet size is the airline's weight in the draw, so with 0 it would never get an
      // aircraft.
      if (entry.fleet == 0) t.fail(row, "fleet of 0");
      // sourceOf takes the first fleet row of an airline, so the types and patterns of a second
      // would never be used.
      for (const auto& other : tables.fleets)
        if (other.airline == entry.airline) t.fail(row, hvl::format("airline \"{}\" twice", entry.airline));
      tables.fleets.push_back(std::move(entry));
    }
  }
  {
    const CsvTable t = readCsv(aircraft(dataDir, "operators.csv"));
    const std::size_t airline = t.column("airline"), op = t.column("operator"), share = t.column("share_percent"),
                      types = t.column("types");
    for (const auto& row : t.rows) {
      const auto& f = row.fields;
      OperatorRow entry{where(t, row), f[airline], f[op], parseInt(t, row, f[share], "share_percent"),
                        typeList(t, row, f[types])};
      // Adds this row's share to those read before for the same airline, so the error names the
      // row that goes past 100. After 60 and 30 percent, a third row may add at most 10; whatever
      // is left over stays with the airline itself.
      int total = entry.sharePercent;
      for (const auto& other : tables.operators)
        if (other.airline == entry.airline) total += other.sharePercent;
      if (entry.sharePercent == 0 || total > 100)
        t.fail(row, hvl::format("the shares of \"{}\" are not between 1 and 100 percent", entry.airline));
      // The airline's own part is what the shares leave over, so it needs no row of its own.
      if (entry.airline == entry.operatorCode) t.fail(row, "an airline operating for itself");
      tables.operators.push_back(std::move(entry));
    }
  }
  {
    const CsvTable t = readCsv(aircraft(dataDir, "fleet_profiles.csv"));
    const std::size_t name = t.column("profile"), kind = t.column("kind"), weight = t.column("weight"),
                      types = t.column("types");
    for (const auto& row : t.rows) {
      const auto& f = row.fields;
      if (f[kind] != "passenger" && f[kind] != "cargo")
        t.fail(row, hvl::format("kind \"{}\" is neither passenger nor cargo", f[kind]));
      // A weight of 0 is allowed and switches the profile off: buildPools skips it, though check()
      // still looks at its types.
      tables.profiles.push_back({where(t, row), f[name], f[kind] == "cargo", parseInt(t, row, f[weight], "weight"),
                                 typeList(t, row, f[types])});
    }
  }
  // Read with the same rules as the real airline table. buildReferenceSet appends these rows to
  // it.
  tables.extraAirlines = airlinesOf(readCsv(aircraft(dataDir, "extra_airlines.csv")));
  return tables;
}

}  // namespace detail

}  // namespace hvl::fixtures
