/*
 * Loads the downloaded reference XML into process-wide containers and answers questions about
 * types, categories, airlines and wingspans from them. gf_readDbase fetches the file;
 * lf_readDbaseFile parses it, hands the document to the section readers and deletes the file at
 * the end. The sections build on each other: the valid models must be in place before wingspans
 * and fixes are checked against them, and the category sets before the wingspan averages are
 * taken. Missing mandatory lists and an unreadable file end in an exception, while a single
 * unusable entry is logged and skipped.
 */
#include "refdata/reference_database.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <system_error>

#include "platform/format.h"
#include "refdata/code_decoding.h"
#include "refdata/update_check.h"
#include "shell/errors.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/string_helpers.h"
#include "shell/xml_helpers.h"

namespace hvl {

std::set<std::string> validModels;
std::set<std::string> highPerfTypes;
std::set<std::string> heavyTypes;
std::set<std::string> largeTypes;
std::set<std::string> buzjetTypes;
std::set<std::string> rotorcraftTypes;
std::set<std::string> cargoTypes;
std::vector<std::vector<std::string>> similarTypes;
std::set<std::string> icaoAirlines;
std::set<std::string> cargoOperators;
std::vector<std::vector<std::string>> publisherGroups;
std::map<std::string, double> halfSpans;
double maxHalfSpan = 0.0;
// Indexed by the numeric value of AircraftCategory, so the enum values must stay 0 to
// aircraftCategoryCount - 1 without gaps.
std::array<double, aircraftCategoryCount> averageHalfSpans{};
std::unordered_map<std::string, std::string> typeFixes;
std::set<std::string> pvtFixes;
std::set<std::string> simaddonAirports;
std::vector<ThirdPartyEntry> thirdParties;
std::unordered_map<std::string, DbaseRecord> dbaseRecords;

namespace {

// One metre in nautical miles, that is 1/1852.
constexpr double nauticalMilesPerMetre = 0.0005399568034557236;
// The three reserves are starting capacities, not limits: a longer list only costs a reallocation.
constexpr std::size_t similarGroupsReserved = 64;
constexpr std::size_t publisherGroupsReserved = 640;
constexpr std::size_t thirdPartiesReserved = 200;

// Both names serve twice, as the element looked up in the file and as the section named in the
// warnings.
constexpr const char* simaddonSection = "simaddonsP3D";
constexpr const char* thirdPartySection = "thirdpartiesP3D";

std::vector<std::string> lf_splitCommaList(std::string_view text) { return gf_splitComma(text); }

// A text from the file as one log line: control characters would break or forge lines.
std::string lf_printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // Plain char may be signed; without the cast every byte from 0x80 up would be negative, pass
    // the test for less than 0x20 and be escaped. As it is, a line feed becomes \x0a and UTF-8
    // text passes through unchanged.
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F) shown += hvl::format("\\x{:02x}", code);
    else shown.push_back(c);
  }
  return shown;
}

// Airport codes become file names and download paths later ("archive/.../" + code + ".xml"):
// the four characters of the code must be plain letters or digits.
bool lf_isSafeAirportCode(std::string_view code) {
  // The length test has to come first, because the range below reads four characters without
  // looking at the end of the text.
  if (code.size() < 4) return false;
  return std::all_of(code.begin(), code.begin() + 4,
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Publisher names may become folder names and parts of download addresses.
bool lf_isSafePublisherName(std::string_view name) {
  // Two dots in a row are refused anywhere in the name, even inside a word; a single dot is
  // allowed.
  if (name.find("..") != std::string_view::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || c == ':' || code < 0x20 || code == 0x7F;
  });
}

// Filter and warning in one, so that it can serve directly as the condition of the callers' loops.
// The rejected code goes through lf_printable because it may hold the very characters that would
// break the log line.
bool lf_keepAirportCode(std::string_view code, const char* section) {
  if (lf_isSafeAirportCode(code)) return true;
  gf_writeLogWarning(hvl::format("skipped unsafe airport code \"{}\" in {}", lf_printable(code), section));
  return false;
}

bool lf_keepPublisherName(std::string_view name) {
  if (lf_isSafePublisherName(name)) return true;
  gf_writeLogWarning(hvl::format("skipped unsafe publisher name \"{}\"", lf_printable(name)));
  return false;
}

// Gathers the comma-separated values of one attribute over all items of a section; duplicates
// collapse in the set. A missing section, a section without such items and items that yield no
// values all end in error 61, so every list read through here is mandatory. The readers that walk
// their section themselves accept its absence.
void lf_readXmlList(const pugi::xml_document& document, const char* section, std::set<std::string>& set,
                    const char* item, const char* attribute) {
  if (const pugi::xml_node sectionNode = document.child(section)) {
    for (pugi::xml_node node = sectionNode.child(item); node; node = node.next_sibling(item))
      for (std::string& value : gf_splitComma(node.attribute(attribute).value())) set.insert(std::move(value));
  }
  if (set.empty())
    throw UserErrorException(61, hvl::format("In an xml file section {} {} {} is empty ", section, item, attribute));
}

void lf_readTypeSet(const pugi::xml_document& document, const char* section, std::set<std::string>& target,
                    const char* item) {
  // The coded values are gathered in a set of their own, so the emptiness test in lf_readXmlList
  // judges this section alone and a failing section leaves the target untouched. Decoding follows
  // only once the list is known to have entries.
  std::set<std::string> coded;
  lf_readXmlList(document, section, coded, item, "types");
  for (const std::string& value : coded) target.insert(gf_decryptType(value));
}

void lf_readAirlineSet(const pugi::xml_document& document, const char* section, std::set<std::string>& target) {
  std::set<std::string> coded;
  lf_readXmlList(document, section, coded, "ICAO", "codes");
  for (const std::string& value : coded) target.insert(gf_decryptAirline(value));
}

std::string lf_attrType(const pugi::xml_node& node, const char* name) {
  return gf_decryptType(node.attribute(name).value());
}

void lf_decryptTypeList(std::vector<std::string>& group) {
  for (std::string& type : group) type = gf_decryptType(type);
}

void lf_readSimilarTypes(const pugi::xml_document& document) {
  similarTypes.reserve(similarGroupsReserved);
  if (const pugi::xml_node section = document.child("similar_types")) {
    for (pugi::xml_node item = section.child("similar"); item; item = item.next_sibling("similar")) {
      std::vector<std::string> group = gf_splitComma(item.attribute("types").value());
      lf_decryptTypeList(group);
      // Sorted after decoding, so the order is that of the plain codes. lf_expandSimilarGroup
      // relies on a fixed order: two groups with the same members then give identical lines, which
      // can be recognised as duplicates.
      std::sort(group.begin(), group.end());
      group.shrink_to_fit();
      similarTypes.push_back(std::move(group));
    }
  }
  similarTypes.shrink_to_fit();
}

void lf_buildPublisherGroups(const pugi::xml_document& document) {
  std::vector<std::string> lines;
  if (const pugi::xml_node section = document.child("publishers")) {
    for (pugi::xml_node item = section.child("pub"); item; item = item.next_sibling("pub"))
      lines.emplace_back(item.attribute("names").value());
  }
  std::sort(lines.begin(), lines.end());
  // unique drops only neighbouring duplicates, hence the sort before it. Whole lines are compared,
  // before any name is filtered, so two lines that differ only in a dropped name both give a
  // group.
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  publisherGroups.reserve(publisherGroupsReserved);
  for (const std::string& line : lines) {
    std::vector<std::string> group = lf_splitCommaList(line);
    // The remaining names keep their order. If the first one is dropped, the next moves to the
    // front and becomes the name of the publisher.
    std::erase_if(group, [](const std::string& name) { return !lf_keepPublisherName(name); });
    // A group without a name can never be found.
    if (group.empty()) continue;
    group.shrink_to_fit();
    publisherGroups.push_back(std::move(group));
  }
  publisherGroups.shrink_to_fit();
}

// Averages over the finished map, not over the items of the file, so a repeated type counts once.
// Two types of a category with 0.016 and 0.020 give 0.018 for every type of that category without
// a wingspan of its own.
void lf_averageHalfSpans() {
  std::array<double, aircraftCategoryCount> sums{};
  std::array<std::int64_t, aircraftCategoryCount> counts{};
  for (const auto& [type, halfSpan] : halfSpans) {
    const auto category = static_cast<std::size_t>(gf_aircraftCategory(type));
    counts[category] += 1;
    sums[category] += halfSpan;
  }
  // A category without any wingspan keeps 0 rather than 0/0.
  for (std::size_t i = 0; i < aircraftCategoryCount; ++i)
    averageHalfSpans[i] = counts[i] > 0 ? sums[i] / static_cast<double>(counts[i]) : 0.0;
}

void lf_readWingspans(const pugi::xml_document& document) {
  const pugi::xml_node section = document.child("wingspans");
  if (!section) return;
  bool anyValid = false;
  for (pugi::xml_node item = section.child("wingspan"); item; item = item.next_sibling("wingspan")) {
    // Decoded before the check, since validModels holds plain codes.
    std::string type = lf_attrType(item, "type");
    if (!gf_isValidModel(type)) {
      gf_writeLogWarning(hvl::format("wingspan model {} is no valid model, skipped", type));
      continue;
    }
    anyValid = true;
    // Half of the span in metres, turned into nautical miles: 60 m give 60 * 0.5 * 0.00053996,
    // about 0.0162.
    const double halfSpan = gf_getDoubleAttribute(item, "meters") * 0.5 * nauticalMilesPerMetre;
    halfSpans.try_emplace(std::move(type), halfSpan);
    // A repeated type counts here even though its first value stays.
    maxHalfSpan = std::max(maxHalfSpan, halfSpan);
  }
  // Runs after the loop because each average needs all types of its category. Without one valid
  // item the averages stay as they were.
  if (anyValid) lf_averageHalfSpans();
}

// Both codes of a fix are taken as written, without the decoding that the type lists go through.
// Only the correct one must be a valid model; the wrong one is by its nature a code the database
// need not know.
void lf_readFixes(const pugi::xml_document& document) {
  const pugi::xml_node section = document.child("fixes");
  if (!section) return;
  for (pugi::xml_node item = section.child("fx"); item; item = item.next_sibling("fx")) {
    std::string wrong = item.attribute("wro").value();
    std::string correct = item.attribute("cor").value();
    if (!gf_isValidModel(correct)) {
      gf_writeLogWarning(hvl::format("wrong fix {}->{}, the latter is not a valid model", wrong, correct));
      continue;
    }
    // The key is passed as a copy, so it can still be named in the warning. The first fix for a
    // wrong code stays in force.
    if (!typeFixes.try_emplace(wrong, std::move(correct)).second)
      gf_writeLogWarning(hvl::format("wrong part of fix: \"{}\", already exists, skipped", wrong));
  }
  gf_writeLog(hvl::format("   {} fixes", typeFixes.size()));
}

void lf_readSimaddons(const pugi::xml_document& document) {
  // The emptiness test counts the codes as written, before the unsafe ones are dropped.
  std::set<std::string> codes;
  lf_readXmlList(document, simaddonSection, codes, "simaddonP3D", "arpts");
  while (!codes.empty()) {
    // Taking the node out of one set and putting it into the other moves the code without copying
    // it. The codes leave in ascending order, so on an empty target the end is the right hint for
    // each insertion. If every code is dropped, the result is an empty set and no error.
    auto code = codes.extract(codes.begin());
    if (lf_keepAirportCode(code.value(), simaddonSection))
      simaddonAirports.insert(simaddonAirports.end(), std::move(code));
  }
}

void lf_readThirdParties(const pugi::xml_document& document) {
  thirdParties.reserve(thirdPartiesReserved);
  const pugi::xml_node section = document.child(thirdPartySection);
  if (!section) return;
  for (pugi::xml_node item = section.child("thirdpartieP3D"); item; item = item.next_sibling("thirdpartieP3D")) {
    const char* pub = item.attribute("pub").value();
    if (!lf_keepPublisherName(pub)) continue;
    // The entry is created only after its publisher name has passed, so a skipped publisher leaves
    // no half-filled element. A publisher whose airports are all dropped stays, with an empty
    // list.
    ThirdPartyEntry& entry = thirdParties.emplace_back();
    entry.pub = pub;
    entry.arpts = lf_splitCommaList(item.attribute("arpts").value());
    std::erase_if(entry.arpts, [](const std::string& code) { return !lf_keepAirportCode(code, thirdPartySection); });
  }
}

// The five attributes of a db item, each the first of its name, found in one pass.
struct DbaseItem {
  const char* reg = "";
  const char* airl = "";
  const char* type = "";
  const char* opr = "";
  pugi::xml_attribute cargo;
};

// Attribute and element names compared inline: the registration table has hundreds of
// thousands of items, and a library call per comparison shows in the start-up time.
bool lf_isName(const char* name, std::string_view expected) {
  // A name shorter than expected differs at its terminating zero at the latest, so the loop never
  // reads past its end. A longer one, such as "regs" against "reg", passes the loop and fails the
  // test for the terminator.
  for (const char c : expected)
    if (*name++ != c) return false;
  return *name == '\0';
}

DbaseItem lf_dbaseItem(const pugi::xml_node& item) {
  DbaseItem fields;
  // Separate flags rather than a test for an empty field: a first attribute that is present but
  // empty must still win over a later one of the same name.
  bool reg = false, airl = false, type = false, opr = false;
  const auto take = [](bool& taken, const char*& field, const pugi::xml_attribute& attribute) {
    if (taken) return;
    field = attribute.value();
    taken = true;
  };
  for (pugi::xml_attribute attribute = item.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    const char* name = attribute.name();
    if (lf_isName(name, "reg")) take(reg, fields.reg, attribute);
    else if (lf_isName(name, "airl")) take(airl, fields.airl, attribute);
    else if (lf_isName(name, "type")) take(type, fields.type, attribute);
    else if (lf_isName(name, "opr")) take(opr, fields.opr, attribute);
    else if (!fields.cargo && lf_isName(name, "cargo")) fields.cargo = attribute;
  }
  return fields;
}

// Steps over siblings of other names and comments; the null node at the end stops the callers'
// loops. The counting and the reading pass both step with it, so they visit the same items.
pugi::xml_node lf_nextDbItem(pugi::xml_node node) {
  for (node = node.next_sibling(); node && !lf_isName(node.name(), "db"); node = node.next_sibling()) {}
  return node;
}

// An absent code stays an empty string, which means unknown in DbaseRecord, and never reaches the
// decoder.
std::string lf_decodeAirline(const char* stored) {
  if (*stored == '\0') return {};
  return gf_decryptAirline(stored);
}

void lf_readRegistrations(const pugi::xml_document& document) {
  dbaseRecords.clear();
  const pugi::xml_node section = document.child("dbase");
  if (!section) return;
  std::size_t count = 0;
  const pugi::xml_node first = section.child("db");
  for (pugi::xml_node item = first; item; item = lf_nextDbItem(item)) ++count;
  // Half-empty buckets: most insertions then find their bucket empty and touch no other
  // record, which shortens the read of a large table noticeably for a few MB of buckets.
  dbaseRecords.max_load_factor(0.5f);
  // reserve works out the buckets from the load factor, so the factor must be set first: 1000
  // items then get at least 2000 buckets. The count includes repeated registrations and is
  // therefore an upper bound, and no rehash happens during the read.
  dbaseRecords.reserve(count);
  // One decoding buffer for the whole table; a short key is then kept inline in the map
  // instead of a heap block per record.
  std::string decoded;
  decoded.reserve(31);
  for (pugi::xml_node item = first; item; item = lf_nextDbItem(item)) {
    const DbaseItem fields = lf_dbaseItem(item);
    gf_decryptRegcodeTo(fields.reg, decoded);
    std::string registration = decoded;
    // Braced initialisation runs left to right, so the decoders' warnings keep the file's order.
    DbaseRecord record{lf_decodeAirline(fields.airl), gf_decryptType(fields.type), lf_decodeAirline(fields.opr),
                       fields.cargo.as_bool(false)};
    // try_emplace leaves the key untouched when it is already there.
    if (!dbaseRecords.try_emplace(std::move(registration), std::move(record)).second)
      gf_writeLogWarning(hvl::format("regcode {} already exists", registration));
  }
}

}  // namespace

void gf_readDbase() {
  const std::filesystem::path file = inputFolder / "temp2.xml";
  if (!gf_downloadDbase(file)) throw SysErrorException(23, "data base could not be read from on-line?");
  lf_readDbaseFile(file);
}

// Loads all sections in a fixed order. The file is removed in the last step, so any exception on
// the way leaves it on disk.
void lf_readDbaseFile(const std::filesystem::path& file) {
  pugi::xml_document document;
  std::string problem;
  if (!gf_loadXmlFile(document, file, problem))
    throw UserErrorException(60, hvl::format("\"{}\" not read because of {}", file.string(), problem));

  // First of all sections, because the wingspans and fixes below are checked against it. The
  // category sets that follow are needed by lf_averageHalfSpans.
  lf_readTypeSet(document, "aircrafts", validModels, "aircraft");
  lf_readTypeSet(document, "high_performance", highPerfTypes, "hpf");
  lf_readTypeSet(document, "heavy", heavyTypes, "hvy");
  lf_readTypeSet(document, "large", largeTypes, "lar");
  lf_readTypeSet(document, "buzjet", buzjetTypes, "bzj");
  lf_readTypeSet(document, "rotorcraft", rotorcraftTypes, "rot");
  lf_readTypeSet(document, "cargo_types", cargoTypes, "cargo_type");
  lf_readSimilarTypes(document);
  lf_readAirlineSet(document, "ICAO_airlines", icaoAirlines);
  lf_readAirlineSet(document, "cargo_operators", cargoOperators);

  // Standard exceptions from this reader are given an error number and the file name here; the
  // wingspans below get the same treatment with a number of their own.
  try {
    lf_buildPublisherGroups(document);
  } catch (const std::exception& e) {
    throw SysErrorException(299,
                            hvl::format("exception {} in reading publishers from \"{}\"", e.what(), file.string()));
  }
  try {
    lf_readWingspans(document);
  } catch (const std::exception& e) {
    throw SysErrorException(288, hvl::format("exception {} in reading wingspans from \"{}\"", e.what(), file.string()));
  }

  lf_readFixes(document);
  lf_readXmlList(document, "PVT_fixes", pvtFixes, "fx", "types");
  gf_writeLog(hvl::format("   {} PVT fixes", pvtFixes.size()));
  lf_readSimaddons(document);
  lf_readThirdParties(document);
  lf_readRegistrations(document);
  gf_writeLog(hvl::format("{} dbase records read", dbaseRecords.size()));

  // A file left behind is fetched anew at the next start; nothing to report here.
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

// Most readers add to their containers instead of replacing them, and for wingspans and fixes an
// existing key keeps its value. Without this call before another read, old entries would survive
// and the group lists would grow twice.
void lf_clearDbase() {
  for (auto* set : {&validModels, &highPerfTypes, &heavyTypes, &largeTypes, &buzjetTypes, &rotorcraftTypes, &cargoTypes,
                    &icaoAirlines, &cargoOperators, &pvtFixes, &simaddonAirports})
    set->clear();
  similarTypes.clear();
  publisherGroups.clear();
  halfSpans.clear();
  maxHalfSpan = 0.0;
  averageHalfSpans.fill(0.0);
  typeFixes.clear();
  thirdParties.clear();
  dbaseRecords.clear();
}

// The first set that holds the type decides, so the order of the tests is the rule for a type
// listed twice: one in both the large and the heavy list is Large. A type in none of them, an
// unknown one included, is Light.
AircraftCategory gf_aircraftCategory(const std::string& type) {
  if (largeTypes.contains(type)) return AircraftCategory::Large;
  if (heavyTypes.contains(type)) return AircraftCategory::Heavy;
  if (buzjetTypes.contains(type)) return AircraftCategory::Buzjets;
  if (rotorcraftTypes.contains(type)) return AircraftCategory::Rotorcraft;
  if (highPerfTypes.contains(type)) return AircraftCategory::HighPerf;
  return AircraftCategory::Light;
}

// The empty test keeps an empty code invalid even if the set should hold an empty entry;
// gf_isIcaoAirline does the same.
bool gf_isValidModel(const std::string& type) { return !type.empty() && validModels.contains(type); }

bool gf_isIcaoAirline(const std::string& code) { return !code.empty() && icaoAirlines.contains(code); }

double gf_halfWingspan(const std::string& type) {
  const auto found = halfSpans.find(type);
  if (found != halfSpans.end()) return found->second;
  // An unknown type lands in Light and gets that average. The result is 0 when no type of the
  // category has a wingspan.
  return averageHalfSpans[static_cast<std::size_t>(gf_aircraftCategory(type))];
}

double gf_getDoubleAttribute(const pugi::xml_node& node, const char* name) {
  if (!node) return 0.0;
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) return 0.0;
  return std::strtod(attribute.value(), nullptr);
}

}  // namespace hvl
