// The XML texts of the reference set: the coded reference database, the airports database and
// the AIG registration codes.
#include <algorithm>
#include <cctype>
#include <map>
#include <pugixml.hpp>
#include <random>
#include <set>
#include <sstream>
#include <unordered_map>

#include "platform/format.h"
#include "refdata_fixtures/code_encoding.h"
#include "refdata_fixtures/reference_fixtures.h"

namespace hvl::fixtures {

namespace {

// As many values in one list item as a real file carries; the reader unions the items.
constexpr std::size_t valuesPerItem = 50;

// The files come from Windows machines: CR LF line ends. Attribute values never hold a raw line
// end (pugixml escapes them), so every '\n' written is one of pugixml's own.
class CrLfWriter : public pugi::xml_writer {
 public:
  // Works byte by byte and keeps no state between calls, so it makes no difference where pugixml
  // cuts the text into chunks.
  void write(const void* data, std::size_t size) override {
    const char* text = static_cast<const char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      if (text[i] == '\n') out_.push_back('\r');
      out_.push_back(text[i]);
    }
  }
  // Moves the text out, so it is taken once, after save has returned.
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// Indents by two blanks. With the default format pugixml puts an XML declaration first, as no
// document here brings its own, and writes no byte order mark.
std::string saved(const pugi::xml_document& document) {
  CrLfWriter writer;
  document.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
  return writer.take();
}

// Joins the half-open range [from, to), so to may equal the size but not pass it. An empty range
// gives an empty text. Values go in unescaped and must therefore hold no comma themselves.
std::string joined(const std::vector<std::string>& values, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) text.push_back(',');
    text += values[i];
  }
  return text;
}

// Cuts the list into items of at most valuesPerItem values: 120 values become items of 50, 50 and
// 20. An empty list adds no item, and the caller's section element stays in the document without
// children.
void addList(pugi::xml_node section, const char* item, const char* attribute, const std::vector<std::string>& values) {
  for (std::size_t from = 0; from < values.size(); from += valuesPerItem)
    section.append_child(item).append_attribute(attribute).set_value(
        joined(values, from, std::min(values.size(), from + valuesPerItem)).c_str());
}

// Keeps order and length, so a coded list splits into items exactly as the plain one would.
std::vector<std::string> codedTypes(const std::vector<std::string>& types) {
  std::vector<std::string> coded;
  coded.reserve(types.size());
  for (const auto& type : types) coded.push_back(encodeType(type));
  return coded;
}

// Takes a plain function pointer, which both the captureless lambdas and the ofCategory instances
// below convert to. A lambda with a capture would not compile here.
std::vector<std::string> typesWhere(const ReferenceSet& set, bool (*keep)(const TypeRow&)) {
  std::vector<std::string> types;
  for (const auto& type : set.types)
    if (keep(type)) types.push_back(type.icao);
  return types;
}

// The category is a template argument because a function pointer has no room to carry it as data.
template <int Category>
bool ofCategory(const TypeRow& type) {
  return type.category == Category;
}

std::string lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 have where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Splits at every character that is not alphanumeric and keeps the case: "AIG B738 North-Air"
// gives AIG, B738, North and Air.
std::vector<std::string> tokens(const std::string& text) {
  std::vector<std::string> result;
  std::string token;
  // The added blank ends the last token, which would otherwise be lost when the text ends in a
  // letter or digit.
  for (const char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      token.push_back(c);
    } else if (!token.empty()) {
      result.push_back(std::move(token));
      // A moved-from string has an unspecified value, so it is emptied explicitly before the next
      // token starts.
      token.clear();
    }
  }
  return result;
}

}  // namespace

// One generator seeded here serves each airline encoding in document order: airlines, cargo
// operators, then the dbase rows. Moving a section or adding an encoding in between can change the
// codes that follow.
std::string temp2Xml(const ReferenceSet& set, std::uint32_t seed) {
  std::mt19937 random(seed);
  pugi::xml_document document;
  // The section element is appended even when no type qualifies, so its place in the document does
  // not depend on the set.
  const auto typeSection = [&](const char* section, const char* item, const std::vector<std::string>& types) {
    addList(document.append_child(section), item, "types", codedTypes(types));
  };
  typeSection("aircrafts", "aircraft", typesWhere(set, [](const TypeRow&) { return true; }));
  typeSection("high_performance", "hpf", typesWhere(set, ofCategory<categoryHighPerf>));
  typeSection("heavy", "hvy", typesWhere(set, ofCategory<categoryHeavy>));
  typeSection("large", "lar", typesWhere(set, ofCategory<categoryLarge>));
  typeSection("buzjet", "bzj", typesWhere(set, ofCategory<categoryBuzjets>));
  typeSection("rotorcraft", "rot", typesWhere(set, ofCategory<categoryRotorcraft>));
  // Cargo is a flag apart from the category, so a type can stand here and in its category's
  // section as well.
  typeSection("cargo_types", "cargo_type", typesWhere(set, [](const TypeRow& type) { return type.cargo; }));

  auto similar = document.append_child("similar_types");
  for (const auto& group : set.similarGroups) {
    // A group is written whole as one item and not through addList, because splitting it after 50
    // values would turn one group into two.
    const auto coded = codedTypes(group);
    similar.append_child("similar").append_attribute("types").set_value(joined(coded, 0, coded.size()).c_str());
  }

  const auto airlineSection = [&](const char* section, const std::vector<std::string>& codes) {
    std::vector<std::string> coded;
    coded.reserve(codes.size());
    for (const auto& code : codes) coded.push_back(encodeAirline(code, random));
    addList(document.append_child(section), "ICAO", "codes", coded);
  };
  std::vector<std::string> airlineCodes;
  for (const auto& airline : set.airlines) airlineCodes.push_back(airline.icao);
  airlineSection("ICAO_airlines", airlineCodes);
  airlineSection("cargo_operators", set.cargoOperators);

  // Publisher names are written in plain text, again with one item for each group.
  auto publishers = document.append_child("publishers");
  for (const auto& group : set.publisherGroups)
    publishers.append_child("pub").append_attribute("names").set_value(joined(group, 0, group.size()).c_str());

  auto wingspans = document.append_child("wingspans");
  for (const auto& type : set.types) {
    auto item = wingspans.append_child("wingspan");
    item.append_attribute("type").set_value(encodeType(type.icao).c_str());
    item.append_attribute("meters").set_value(hvl::format("{}", type.wingspanMeters).c_str());
  }

  auto fixes = document.append_child("fixes");
  for (const auto& fix : set.fixes) {
    auto item = fixes.append_child("fx");
    item.append_attribute("wro").set_value(fix.wrong.c_str());
    item.append_attribute("cor").set_value(fix.correct.c_str());
  }
  addList(document.append_child("PVT_fixes"), "fx", "types", set.pvtFixes);
  addList(document.append_child("simaddonsP3D"), "simaddonP3D", "arpts", set.simaddonAirports);

  auto thirdParties = document.append_child("thirdpartiesP3D");
  for (const auto& entry : set.thirdParties) {
    auto item = thirdParties.append_child("thirdpartieP3D");
    item.append_attribute("pub").set_value(entry.pub.c_str());
    item.append_attribute("arpts").set_value(joined(entry.arpts, 0, entry.arpts.size()).c_str());
  }

  auto dbase = document.append_child("dbase");
  for (const auto& row : set.registrations) {
    auto item = dbase.append_child("db");
    item.append_attribute("reg").set_value(encodeRegcode(row.registration).c_str());
    // An empty code stays an empty attribute and is not encoded, so it draws nothing from the
    // generator. The temporary string behind c_str() lives until the end of the full expression,
    // long enough for set_value to read it.
    item.append_attribute("airl").set_value(row.airline.empty() ? "" : encodeAirline(row.airline, random).c_str());
    item.append_attribute("type").set_value(encodeType(row.type).c_str());
    item.append_attribute("opr").set_value(row.operatorCode.empty() ? ""
                                                                    : encodeAirline(row.operatorCode, random).c_str());
    item.append_attribute("cargo").set_value(row.cargo);
  }
  return saved(document);
}

// Unlike the coded database, this document holds its codes in plain text and needs no seed.
std::string airportsXml(const ReferenceSet& set) {
  pugi::xml_document document;
  auto airports = document.append_child("airports");
  for (const auto& row : set.airports) {
    auto item = airports.append_child("airport");
    item.append_attribute("code").set_value(row.icao.c_str());
    item.append_attribute("iata").set_value(row.iata.c_str());
    // The shortest text that reads back as the same double.
    item.append_attribute("lat").set_value(hvl::format("{}", row.lat).c_str());
    item.append_attribute("lon").set_value(hvl::format("{}", row.lon).c_str());
    item.append_attribute("alt").set_value(hvl::format("{}", row.altFt).c_str());
  }
  return saved(document);
}

// Makes one title for each distinct pair of airline and type, in registration order, and stops at
// count. Fewer come back when the pairs run out first.
std::vector<std::string> defaultAigTitles(const ReferenceSet& set, std::size_t count) {
  // Points into set.airlines, which must stay unchanged while the map is in use. If a code occurs
  // twice, emplace keeps the first row.
  std::unordered_map<std::string, const AirlineRow*> airlines;
  for (const auto& airline : set.airlines) airlines.emplace(airline.icao, &airline);
  std::vector<std::string> titles;
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& row : set.registrations) {
    if (titles.size() >= count) break;
    // The test for an empty airline comes first, so such rows never enter seen.
    if (row.airline.empty() || !seen.emplace(row.airline, row.type).second) continue;
    // A copy, so that trimming leaves the table alone. at() throws when a registration names an
    // airline that the set lacks.
    std::string name = airlines.at(row.airline)->name;
    // A name of blanks only gives npos, and npos + 1 wraps to 0, so the whole text is erased.
    name.erase(name.find_last_not_of(' ') + 1);  // some table names end in a blank
    titles.push_back(hvl::format("AIG {} {}", row.type, name));
  }
  return titles;
}

// Looks for an airline name and a type code in each title, then hands out up to three
// registrations from the narrowest list that still has some: airline with type, airline alone,
// type alone. If none of them delivers, it takes one registration from the whole set in turn.
std::string aigRegcodesXml(const ReferenceSet& set, const std::vector<std::string>& titles) {
  // The registrations of each airline, of each airline and type and of each type, in set order.
  std::map<std::string, std::vector<std::size_t>> byAirline, byAirlineType, byType;
  for (std::size_t i = 0; i < set.registrations.size(); ++i) {
    const auto& row = set.registrations[i];
    // Rows without an airline are filed by type only, so they can be reached through the type or
    // the final fallback but never through an airline.
    byType[row.type].push_back(i);
    if (row.airline.empty()) continue;
    byAirline[row.airline].push_back(i);
    byAirlineType[row.airline + ' ' + row.type].push_back(i);
  }
  // Only airlines with at least one registration get in, which is what lets byAirline.at below
  // succeed. Names under three characters are left out, as they would turn up inside unrelated
  // words.
  std::vector<std::pair<std::string, std::string>> names;  // lower-case name, code; longest first
  for (const auto& airline : set.airlines)
    if (airline.name.size() >= 3 && byAirline.contains(airline.icao))
      names.emplace_back(lower(airline.name), airline.icao);
  // Longer names must be tried first: for a title with "north cargo", the shorter "north" would
  // match too and pick the wrong airline. Names of equal length keep the set's order.
  std::stable_sort(names.begin(), names.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  std::set<std::string> typeCodes;
  for (const auto& type : set.types) typeCodes.insert(type.icao);

  // Keyed by the address of the list. This holds because std::map does not move its elements and
  // the three maps are no longer changed from here on.
  std::map<const std::vector<std::size_t>*, std::size_t> used;  // what each list has handed out
  std::size_t fallback = 0;
  const auto take = [&](const std::vector<std::size_t>& list, std::vector<std::string>& regs) {
    std::size_t& next = used[&list];
    // The position survives from title to title: a list of five gives three registrations, then
    // two, then none, and the caller moves on to the next wider list.
    for (int n = 0; n < 3 && next < list.size(); ++n) regs.push_back(set.registrations[list[next++]].registration);
  };

  pugi::xml_document document;
  auto root = document.append_child("AIG-regcodes");
  for (const auto& title : titles) {
    const std::string lowered = lower(title);
    std::string airline, type;
    for (const auto& [name, code] : names)
      if (lowered.find(name) != std::string::npos) {
        airline = code;
        break;
      }
    // Types are compared as whole tokens in their original case, not as substrings like the names,
    // so "B7381" does not count as B738.
    for (const auto& token : tokens(title))
      if (typeCodes.contains(token)) {
        type = token;
        break;
      }
    std::vector<std::string> regs;
    if (!airline.empty() && !type.empty() && byAirlineType.contains(airline + ' ' + type))
      take(byAirlineType.at(airline + ' ' + type), regs);
    if (regs.empty() && !airline.empty()) take(byAirline.at(airline), regs);
    if (regs.empty() && !type.empty() && byType.contains(type)) take(byType.at(type), regs);
    // The counter wraps round, so these titles reuse registrations once the set is used up. With
    // an empty set regs stays empty and the livery gets an empty reg attribute.
    if (regs.empty() && !set.registrations.empty())
      regs.push_back(set.registrations[fallback++ % set.registrations.size()].registration);
    std::vector<std::string> coded;
    for (const auto& reg : regs) coded.push_back(encodeRegcode(reg));
    auto livery = root.append_child("livery");
    livery.append_attribute("title").set_value(title.c_str());
    livery.append_attribute("reg").set_value(joined(coded, 0, coded.size()).c_str());
  }
  return saved(document);
}

}  // namespace hvl::fixtures
