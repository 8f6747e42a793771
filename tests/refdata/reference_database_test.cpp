/*
 * Writes small reference database files, has lf_readDbaseFile read them and checks what ends up in
 * the global containers, the log and the file system. DbaseFile and the coding helpers build the
 * XML, starting from requiredSections, and a test then replaces or adds just the sections it is
 * about. The containers are global and keep their content after a read, even a failed one, so
 * lf_clearDbase has to run between reads that must not see each other. A successful read removes
 * its file, a failed one leaves it. The last two tests work without the fixture and cover a failed
 * download and the parsing of a number attribute.
 */
#include "refdata/reference_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "refdata_fixtures/code_encoding.h"
#include "shell/errors.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"

using namespace hvl;
using testing_support::LogFixture;
using testing_support::writeFile;

namespace {

// A nautical mile is 1852 m. The file gives full spans in metres and the containers hold half
// spans in nautical miles: 34.1 m becomes 34.1 * 0.5 / 1852, about 0.0092.
constexpr double nmPerMetre = 1.0 / 1852.0;

std::string codedType(const std::string& plain) { return fixtures::encodeType(plain); }
std::string codedAirline(const std::string& plain) {
  // Static, so it is seeded once per run and shared by all calls. Compare decoded codes only; the
  // stored form of one airline need not be the same in two calls.
  static std::mt19937 filler{11};
  return fixtures::encodeAirline(plain, filler);
}
std::string codedReg(const std::string& plain) { return fixtures::encodeRegcode(plain); }

// Codes each value and puts commas between the results, the form a list attribute has in the file.
// The code function must not yield a comma, or the reader would see two entries.
std::string joined(std::initializer_list<std::string> values,
                   const std::function<std::string(const std::string&)>& code) {
  std::string text;
  for (const std::string& value : values) {
    if (!text.empty()) text += ',';
    text += code(value);
  }
  return text;
}
std::string types(std::initializer_list<std::string> values) { return joined(values, codedType); }
std::string airlines(std::initializer_list<std::string> values) { return joined(values, codedAirline); }

// The top-level sections of a reference database file, in file order.
class DbaseFile {
 public:
  // Replaces the section's body, or appends the section.
  DbaseFile& set(const std::string& name, const std::string& body) {
    const auto found = std::find_if(sections_.begin(), sections_.end(), [&](const auto& s) { return s.first == name; });
    if (found != sections_.end()) found->second = body;
    else sections_.emplace_back(name, body);
    // Returning the object lets calls be chained, also on the temporary that requiredSections()
    // returns.
    return *this;
  }
  DbaseFile& remove(const std::string& name) {
    std::erase_if(sections_, [&](const auto& s) { return s.first == name; });
    return *this;
  }
  // Names and bodies go in as they are, without escaping, so a body has to be valid XML already.
  // The sections stand side by side without a root element, as the reader looks for them at the
  // top level.
  std::string xml() const {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    for (const auto& [name, body] : sections_) text += "<" + name + ">\n" + body + "</" + name + ">\n";
    return text;
  }

 private:
  // A vector of pairs keeps the order in which sections were added, which a map would not. set()
  // never adds a name twice, so a test that needs a repeated section has to append its text by
  // hand.
  std::vector<std::pair<std::string, std::string>> sections_;
};

// Every required section with a small valid content and nothing else.
DbaseFile requiredSections() {
  DbaseFile file;
  // The types in the class lists below also appear here, because this list decides which models
  // are valid. A type outside it, such as ZZ99 or A3XX, is refused with a warning elsewhere in the
  // tests.
  file.set("aircrafts",
           "<aircraft types=\"" + types({"A320", "B744", "C172", "PA28", "LJ45", "EC35", "F16"}) + "\"/>\n")
      .set("high_performance", "<hpf types=\"" + types({"F16"}) + "\"/>\n")
      .set("heavy", "<hvy types=\"" + types({"B744"}) + "\"/>\n")
      .set("large", "<lar types=\"" + types({"A320"}) + "\"/>\n")
      .set("buzjet", "<bzj types=\"" + types({"LJ45"}) + "\"/>\n")
      .set("rotorcraft", "<rot types=\"" + types({"EC35"}) + "\"/>\n")
      .set("cargo_types", "<cargo_type types=\"" + types({"B744"}) + "\"/>\n")
      .set("ICAO_airlines", "<ICAO codes=\"" + airlines({"DLH", "BAW"}) + "\"/>\n")
      .set("cargo_operators", "<ICAO codes=\"" + airlines({"BOX"}) + "\"/>\n")
      .set("PVT_fixes", "<fx types=\"PVT,XXX\"/>\n")
      .set("simaddonsP3D", "<simaddonP3D arpts=\"EDDF,KJFK\"/>\n");
  return file;
}

// Takes the codes in stored form and doesn't code them itself, so a test can also pass plain or
// malformed ones. An empty argument still writes the attribute, with an empty value.
std::string dbItem(const std::string& reg, const std::string& airl, const std::string& type, const std::string& opr,
                   const std::string& cargo) {
  return "<db reg=\"" + reg + "\" airl=\"" + airl + "\" type=\"" + type + "\" opr=\"" + opr + "\" cargo=\"" + cargo +
         "\"/>\n";
}

// Keeps the lines that start with the five-character mark "===> " and cuts it off, so tests can
// compare warnings without the count lines.
std::vector<std::string> warningsIn(const std::vector<std::string>& lines) {
  std::vector<std::string> warnings;
  for (const std::string& line : lines)
    if (line.starts_with("===> ")) warnings.push_back(line.substr(5));
  return warnings;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Gives each test an empty database and its own log and folder. The containers are global, so
// without the clearing a test would see the models and records of the one before.
class ReferenceDatabase : public ::testing::Test {
 protected:
  void SetUp() override { lf_clearDbase(); }
  // Clears afterwards too, for tests outside this fixture that expect empty containers.
  void TearDown() override { lf_clearDbase(); }

  // The name is fixed, so a second call in one test overwrites the first file.
  std::filesystem::path write(const DbaseFile& file) {
    const auto path = log_.dir() / "temp2.xml";
    writeFile(path, file.xml());
    return path;
  }
  // Reads the file and hands back what was logged.
  std::vector<std::string> read(const DbaseFile& file) {
    // The log builds up over the whole test, so the returned lines are those of a single read only
    // if the test reads once.
    lf_readDbaseFile(write(file));
    return log_.lines();
  }

  LogFixture log_;
};

}  // namespace

TEST_F(ReferenceDatabase, SmallFileFillsEveryContainerAndIsRemoved) {
  DbaseFile file = requiredSections();
  // The groups are written unsorted and with an <other> element between them. The expected result
  // has each group's types in order, B744,A320 becoming A320,B744, and nothing from <other>.
  file.set("similar_types", "<similar types=\"" + types({"B744", "A320"}) + "\"/>\n<other types=\"" + types({"C172"}) +
                                "\"/>\n<similar types=\"" + types({"PA28", "C172"}) + "\"/>\n")
      .set("publishers", "<pub names=\"Fly Tampa, FlyTampa\"/>\n<pub names=\"Aerosoft\"/>\n")
      .set("wingspans", "<wingspan type=\"" + codedType("A320") + "\" meters=\"34.1\"/>\n<wingspan type=\"" +
                            codedType("B744") + "\" meters=\"64.4\"/>\n<wingspan type=\"" + codedType("C172") +
                            "\" meters=\"11\"/>\n<wingspan type=\"" + codedType("PA28") + "\" meters=\"10.7\"/>\n")
      .set("fixes", "<fx wro=\"A32\" cor=\"A320\"/>\n<fx wro=\"B747\" cor=\"B744\"/>\n")
      .set("thirdpartiesP3D", "<thirdpartieP3D pub=\"Fly Tampa\" arpts=\"KBOS12, TNCM7\"/>\n")
      .set("dbase", dbItem(codedReg("D-AIBC"), codedAirline("DLH"), codedType("A320"), codedAirline("DLH"), "0") +
                        dbItem(codedReg("G-CIVA"), codedAirline("BAW"), codedType("B744"), codedAirline("BOX"), "yes") +
                        dbItem(codedReg("N12345"), "", "", "", ""));
  // The path is kept, unlike in read(), to check at the end that the file is gone.
  const auto path = write(file);
  lf_readDbaseFile(path);
  const auto lines = log_.lines();

  EXPECT_EQ(validModels, (std::set<std::string>{"A320", "B744", "C172", "PA28", "LJ45", "EC35", "F16"}));
  EXPECT_EQ(highPerfTypes, std::set<std::string>{"F16"});
  EXPECT_EQ(heavyTypes, std::set<std::string>{"B744"});
  EXPECT_EQ(largeTypes, std::set<std::string>{"A320"});
  EXPECT_EQ(buzjetTypes, std::set<std::string>{"LJ45"});
  EXPECT_EQ(rotorcraftTypes, std::set<std::string>{"EC35"});
  EXPECT_EQ(cargoTypes, std::set<std::string>{"B744"});
  EXPECT_EQ(similarTypes, (std::vector<std::vector<std::string>>{{"A320", "B744"}, {"C172", "PA28"}}));
  EXPECT_EQ(icaoAirlines, (std::set<std::string>{"BAW", "DLH"}));
  EXPECT_EQ(cargoOperators, std::set<std::string>{"BOX"});
  // Blanks around a name are dropped, while the one inside "Fly Tampa" stays. The groups don't
  // come in file order: Aerosoft was written second.
  EXPECT_EQ(publisherGroups, (std::vector<std::vector<std::string>>{{"Aerosoft"}, {"Fly Tampa", "FlyTampa"}}));

  const std::map<std::string, double> spans{{"A320", 34.1 * 0.5 * nmPerMetre},
                                            {"B744", 64.4 * 0.5 * nmPerMetre},
                                            {"C172", 11.0 * 0.5 * nmPerMetre},
                                            {"PA28", 10.7 * 0.5 * nmPerMetre}};
  // Together with the loop, the size check proves that there are no further types; the loop alone
  // would miss extra ones.
  ASSERT_EQ(halfSpans.size(), spans.size());
  for (const auto& [type, span] : spans) EXPECT_NEAR(halfSpans.at(type), span, 1e-12) << type;
  EXPECT_NEAR(maxHalfSpan, spans.at("B744"), 1e-12);
  // Each slot averages one class. C172 and PA28 are in none of the class lists and share slot 0:
  // (11 + 10.7) / 2 = 10.85 m of span. A320 from the large list goes to slot 2, B744 from the
  // heavy list to slot 3.
  EXPECT_NEAR(averageHalfSpans[0], (spans.at("C172") + spans.at("PA28")) / 2, 1e-12);
  EXPECT_NEAR(averageHalfSpans[2], spans.at("A320"), 1e-12);
  EXPECT_NEAR(averageHalfSpans[3], spans.at("B744"), 1e-12);
  // Classes without any wingspan stay at 0 instead of dividing by a zero count.
  for (const int empty : {1, 4, 5}) EXPECT_EQ(averageHalfSpans[empty], 0.0) << empty;

  EXPECT_EQ(typeFixes, (std::unordered_map<std::string, std::string>{{"A32", "A320"}, {"B747", "B744"}}));
  EXPECT_EQ(pvtFixes, (std::set<std::string>{"PVT", "XXX"}));
  EXPECT_EQ(simaddonAirports, (std::set<std::string>{"EDDF", "KJFK"}));
  ASSERT_EQ(thirdParties.size(), 1u);
  EXPECT_EQ(thirdParties[0].pub, "Fly Tampa");
  EXPECT_EQ(thirdParties[0].arpts, (std::vector<std::string>{"KBOS12", "TNCM7"}));

  ASSERT_EQ(dbaseRecords.size(), 3u);
  const DbaseRecord& lufthansa = dbaseRecords.at("D-AIBC");
  EXPECT_EQ(lufthansa.airl, "DLH");
  EXPECT_EQ(lufthansa.type, "A320");
  EXPECT_EQ(lufthansa.opr, "DLH");
  EXPECT_FALSE(lufthansa.cargo);
  const DbaseRecord& cargo = dbaseRecords.at("G-CIVA");
  EXPECT_EQ(cargo.airl, "BAW");
  EXPECT_EQ(cargo.type, "B744");
  EXPECT_EQ(cargo.opr, "BOX");
  // The flag "yes" reads as true, "0" and an empty value as false.
  EXPECT_TRUE(cargo.cargo);
  const DbaseRecord& bare = dbaseRecords.at("N12345");
  // Empty codes are accepted without a warning; only the registration is filled in here.
  EXPECT_TRUE(bare.airl.empty() && bare.type.empty() && bare.opr.empty());
  EXPECT_FALSE(bare.cargo);

  // The whole log is compared, so this also proves that a good file gives no warnings.
  EXPECT_EQ(lines, (std::vector<std::string>{"   2 fixes", "   2 PVT fixes", "3 dbase records read"}));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ReferenceDatabase, WingspanEdgeCases) {
  const std::string a320 = codedType("A320");
  const std::string b744 = codedType("B744");
  // The expected values are full spans in metres, as in the file; the checks below convert them to
  // half spans in nautical miles.
  struct Case {
    const char* name;
    std::string items;
    std::map<std::string, double> spans;  // metres
    double maxMetres;
    std::array<double, 6> averageMetres;
    std::vector<std::string> warnings;
  };
  // In the repeated case the map and the average keep the first 30 m, but the maximum takes in the
  // second item's 80 m. The unknown ZZ99 is skipped before it can touch the maximum, which stays
  // 0. A number followed by other text counts up to that text, so "60.5m" is 60.5.
  const Case cases[] = {
      {"no meters gives 0",
       "<wingspan type=\"" + a320 + "\"/>\n<wingspan type=\"" + b744 + "\" meters=\"64\"/>\n",
       {{"A320", 0.0}, {"B744", 64.0}},
       64.0,
       {0, 0, 0, 64, 0, 0},
       {}},
      {"repeated type keeps the first, the maximum sees the second",
       "<wingspan type=\"" + a320 + "\" meters=\"30\"/>\n<wingspan type=\"" + a320 + "\" meters=\"80\"/>\n",
       {{"A320", 30.0}},
       80.0,
       {0, 0, 30, 0, 0, 0},
       {}},
      {"no valid item leaves the averages at 0",
       "<wingspan type=\"" + codedType("ZZ99") + "\" meters=\"30\"/>\n",
       {},
       0.0,
       {0, 0, 0, 0, 0, 0},
       {"wingspan model ZZ99 is no valid model, skipped"}},
      {"leading number only",
       "<wingspan type=\"" + b744 + "\" meters=\"60.5m\"/>\n",
       {{"B744", 60.5}},
       60.5,
       {0, 0, 0, 60.5, 0, 0},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp clears only once per test, so each case has to clear for itself; otherwise spans from
    // the previous case would stay in the map.
    lf_clearDbase();
    // A log of its own keeps the warnings of earlier cases out of the comparison.
    LogFixture log;
    writeFile(log.dir() / "temp2.xml", requiredSections().set("wingspans", c.items).xml());
    lf_readDbaseFile(log.dir() / "temp2.xml");
    ASSERT_EQ(halfSpans.size(), c.spans.size());
    for (const auto& [type, metres] : c.spans) EXPECT_NEAR(halfSpans.at(type), metres * 0.5 * nmPerMetre, 1e-12);
    EXPECT_NEAR(maxHalfSpan, c.maxMetres * 0.5 * nmPerMetre, 1e-12);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(averageHalfSpans[i], c.averageMetres[i] * 0.5 * nmPerMetre, 1e-12);
    EXPECT_EQ(warningsIn(log.lines()), c.warnings);
  }
}

TEST_F(ReferenceDatabase, BadFixesChangeNothingAndWarnOnce) {
  // The second item names a model outside the aircrafts list, the third repeats the wrong name
  // B747 with another correction. Both are dropped and the first B747 entry keeps B744, so the
  // fixes line counts 1, not 3.
  const auto lines = read(requiredSections().set(
      "fixes", "<fx wro=\"B747\" cor=\"B744\"/>\n<fx wro=\"A32\" cor=\"A3XX\"/>\n<fx wro=\"B747\" cor=\"A320\"/>\n"));
  EXPECT_EQ(typeFixes, (std::unordered_map<std::string, std::string>{{"B747", "B744"}}));
  EXPECT_EQ(lines, (std::vector<std::string>{"===> wrong fix A32->A3XX, the latter is not a valid model",
                                             "===> wrong part of fix: \"B747\", already exists, skipped", "   1 fixes",
                                             "   2 PVT fixes", "0 dbase records read"}));
}

TEST_F(ReferenceDatabase, MissingOptionalSectionsLeaveTheirContainersEmpty) {
  const auto lines = read(requiredSections());
  EXPECT_TRUE(typeFixes.empty());
  EXPECT_TRUE(similarTypes.empty());
  EXPECT_TRUE(publisherGroups.empty());
  EXPECT_TRUE(halfSpans.empty());
  EXPECT_TRUE(thirdParties.empty());
  EXPECT_TRUE(dbaseRecords.empty());
  // No fixes section, no fixes line.
  EXPECT_EQ(lines, (std::vector<std::string>{"   2 PVT fixes", "0 dbase records read"}));
}

TEST_F(ReferenceDatabase, RegistrationEdgeCases) {
  // The first item has a plain DLH, which is accepted with a warning. The second repeats the
  // registration with other values; it is reported and dropped as a whole, so no field of the
  // first record changes and the count stays 1.
  const auto lines = read(requiredSections().set(
      "dbase", dbItem(codedReg("D-AIBC"), "DLH", codedType("A320"), "", "1") +
                   dbItem(codedReg("D-AIBC"), codedAirline("BAW"), codedType("B744"), codedAirline("BAW"), "0")));
  ASSERT_EQ(dbaseRecords.size(), 1u);
  const DbaseRecord& record = dbaseRecords.at("D-AIBC");
  EXPECT_EQ(record.airl, "DLH");
  EXPECT_EQ(record.type, "A320");
  EXPECT_EQ(record.opr, "");
  EXPECT_TRUE(record.cargo);
  EXPECT_EQ(warningsIn(lines),
            (std::vector<std::string>{"Unencrypted airline DLH in decrypt airl?", "regcode D-AIBC already exists"}));
  EXPECT_TRUE(hasLine(lines, "1 dbase records read"));
}

TEST_F(ReferenceDatabase, RegistrationAttributesAreTheFirstOfTheirName) {
  // The attributes come in another order than dbItem writes them, with an unknown one in between
  // and reg, cargo and type given twice. The first of each name wins, so D-AIBD gets no record.
  // The <note> element is passed over without ending the section.
  read(requiredSections().set("dbase", "<db opr=\"" + codedAirline("CLH") + "\" cargo=\"1\" reg=\"" +
                                           codedReg("D-AIBC") + "\" other=\"x\" type=\"" + codedType("A320") +
                                           "\" reg=\"" + codedReg("D-AIBD") + "\" cargo=\"0\" type=\"" +
                                           codedType("B744") + "\"/>\n<note/>\n<db reg=\"" + codedReg("G-CIVA") +
                                           "\"/>\n"));
  ASSERT_EQ(dbaseRecords.size(), 2u);
  const DbaseRecord& record = dbaseRecords.at("D-AIBC");
  EXPECT_EQ(record.airl, "");
  EXPECT_EQ(record.type, "A320");
  EXPECT_EQ(record.opr, "CLH");
  EXPECT_TRUE(record.cargo);
  EXPECT_TRUE(dbaseRecords.contains("G-CIVA"));
}

TEST_F(ReferenceDatabase, RepeatedPublisherLinesGiveOneGroup) {
  // The first and third lines are identical and give one group. Upper and lower case are kept
  // apart, so Orbx and ORBX both remain in it.
  read(requiredSections().set(
      "publishers", "<pub names=\"Orbx, ORBX \"/>\n<pub names=\"Aerosoft\"/>\n<pub names=\"Orbx, ORBX \"/>\n"));
  EXPECT_EQ(publisherGroups, (std::vector<std::vector<std::string>>{{"Aerosoft"}, {"Orbx", "ORBX"}}));
}

TEST_F(ReferenceDatabase, OnlyTheFirstSectionOfANameCounts) {
  DbaseFile file = requiredSections();
  file.set("fixes", "<fx wro=\"A32\" cor=\"A320\"/>\n");
  // Appended as text, because DbaseFile::set would replace the first fixes section instead of
  // adding another.
  std::string text = file.xml() + "<fixes>\n<fx wro=\"B747\" cor=\"B744\"/>\n</fixes>\n";
  const auto path = log_.dir() / "temp2.xml";
  writeFile(path, text);
  lf_readDbaseFile(path);
  EXPECT_EQ(typeFixes, (std::unordered_map<std::string, std::string>{{"A32", "A320"}}));
}

// Covers missing or empty required lists and a bad airline code. In each case the read must throw
// the exact message and leave the file in place.
TEST_F(ReferenceDatabase, FailuresStopTheReadAndKeepTheFile) {
  struct Case {
    const char* name;
    // A function rather than a string, so each case builds its text only when its turn comes.
    std::function<std::string()> text;
    std::string message;
  };
  // The error names the section, element and attribute that gave no values. A section that exists
  // but holds only a different element, such as IATA under ICAO_airlines, therefore counts as
  // empty too.
  const Case cases[] = {
      {"no PVT_fixes", [] { return requiredSections().remove("PVT_fixes").xml(); },
       "61: In an xml file section PVT_fixes fx types is empty "},
      {"empty simaddon list", [] { return requiredSections().set("simaddonsP3D", "<simaddonP3D arpts=\"\"/>").xml(); },
       "61: In an xml file section simaddonsP3D simaddonP3D arpts is empty "},
      {"no airlines", [] { return requiredSections().set("ICAO_airlines", "<IATA codes=\"x\"/>").xml(); },
       "61: In an xml file section ICAO_airlines ICAO codes is empty "},
      {"sections inside a root element",
       [] {
         std::string text = requiredSections().xml();
         // Goes in right after the XML declaration's line. All sections then lie one level too
         // deep, and the first one looked up, aircrafts, is reported as empty.
         text.insert(text.find('\n') + 1, "<root>\n");
         return text + "</root>\n";
       },
       "61: In an xml file section aircrafts aircraft types is empty "},
      {"airline code of five characters",
       [] { return requiredSections().set("dbase", dbItem(codedReg("D-AIBC"), "ABCDE", "", "", "")).xml(); },
       "decrypt airl \"ABCDE\" error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lf_clearDbase();
    const auto path = log_.dir() / "temp2.xml";
    writeFile(path, c.text());
    try {
      lf_readDbaseFile(path);
      ADD_FAILURE() << "nothing thrown";
    } catch (const UserErrorException& e) {
      // Two handlers, since the section errors arrive as UserErrorException while the decoder's
      // std::runtime_error comes through with its message unchanged.
      EXPECT_EQ(e.what(), c.message);
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  // What was read before the failure stays.
  EXPECT_FALSE(validModels.empty());
  // This and the check above depend on the order of the cases: the last one fails in dbase, after
  // the required sections were read. With the root element case last, both sets would be empty.
  EXPECT_FALSE(simaddonAirports.empty());
}

TEST_F(ReferenceDatabase, UnreadableFileFailsWithItsPath) {
  const auto broken = log_.dir() / "temp2.xml";
  // The fx element is never closed. The error stands behind valid sections, to show that the file
  // is parsed as a whole before any container is filled.
  writeFile(broken, requiredSections().xml() + "<fixes><fx wro=\"A\"></fixes>\n");
  for (const auto& path : {broken, log_.dir() / "missing.xml"}) {
    SCOPED_TRACE(path.string());
    try {
      lf_readDbaseFile(path);
      ADD_FAILURE() << "nothing thrown";
    } catch (const UserErrorException& e) {
      const std::string prefix = "60: \"" + path.string() + "\" not read because of ";
      const std::string message = e.what();
      EXPECT_TRUE(message.starts_with(prefix)) << message;
      // The reason after the prefix isn't compared word for word; it only has to be there.
      EXPECT_GT(message.size(), prefix.size());
    }
  }
  EXPECT_TRUE(std::filesystem::exists(broken));
  EXPECT_TRUE(validModels.empty());

  const auto folder = log_.dir() / "folder.xml";
  // A folder has a message of its own, so here the full text can be compared.
  std::filesystem::create_directory(folder);
  try {
    lf_readDbaseFile(folder);
    ADD_FAILURE() << "nothing thrown";
  } catch (const UserErrorException& e) {
    EXPECT_EQ(std::string(e.what()), "60: \"" + folder.string() + "\" not read because of it is a folder, not a file");
  }
}

TEST_F(ReferenceDatabase, UnsafeAirportCodesAndPublisherNamesAreSkipped) {
  // Codes and names with path characters are left out one by one and the rest of the list is kept.
  // For simaddonsP3D a three-letter or lower-case code is refused as well, while thirdpartiesP3D
  // also takes digits after the four characters, as in KBOS12. A refused pub drops its entry
  // together with the airports.
  const auto lines = read(requiredSections()
                              .set("simaddonsP3D", "<simaddonP3D arpts=\"EDDF,../x,ED/F,EDD,eddf,K1G4\"/>\n")
                              .set("thirdpartiesP3D",
                                   "<thirdpartieP3D pub=\"Fly Tampa\" arpts=\"KBOS12,..\\..12,KB:S3,TNCM\"/>\n"
                                   "<thirdpartieP3D pub=\"../evil\" arpts=\"EDDM5\"/>\n"
                                   "<thirdpartieP3D pub=\"C:evil\" arpts=\"EDDM5\"/>\n"
                                   "<thirdpartieP3D pub=\"a&#10;b\" arpts=\"EDDM5\"/>\n")
                              .set("publishers", "<pub names=\"Orbx,sub\\dir,Or/bx\"/>\n<pub names=\"..\"/>\n"));
  EXPECT_EQ(simaddonAirports, (std::set<std::string>{"EDDF", "K1G4"}));
  ASSERT_EQ(thirdParties.size(), 1u);
  EXPECT_EQ(thirdParties[0].pub, "Fly Tampa");
  EXPECT_EQ(thirdParties[0].arpts, (std::vector<std::string>{"KBOS12", "TNCM"}));
  // The line holding only ".." leaves no group behind, not even an empty one.
  EXPECT_EQ(publisherGroups, (std::vector<std::vector<std::string>>{{"Orbx"}}));
  // Warnings follow the order of reading, not of the file: the publishers section was added last
  // but is reported first. The line break written as &#10; appears as \x0a, so the warning stays
  // on one log line.
  EXPECT_EQ(warningsIn(lines), (std::vector<std::string>{
                                   "skipped unsafe publisher name \"..\"",
                                   "skipped unsafe publisher name \"sub\\dir\"",
                                   "skipped unsafe publisher name \"Or/bx\"",
                                   "skipped unsafe airport code \"../x\" in simaddonsP3D",
                                   "skipped unsafe airport code \"ED/F\" in simaddonsP3D",
                                   "skipped unsafe airport code \"EDD\" in simaddonsP3D",
                                   "skipped unsafe airport code \"eddf\" in simaddonsP3D",
                                   "skipped unsafe airport code \"..\\..12\" in thirdpartiesP3D",
                                   "skipped unsafe airport code \"KB:S3\" in thirdpartiesP3D",
                                   "skipped unsafe publisher name \"../evil\"",
                                   "skipped unsafe publisher name \"C:evil\"",
                                   "skipped unsafe publisher name \"a\\x0ab\"",
                               }));
}

TEST_F(ReferenceDatabase, SimaddonEmptinessCountsTheCodesAsWritten) {
  // The only code is refused, yet nothing is thrown, unlike for an empty arpts attribute: the
  // check for an empty list looks at what was written, before codes are dropped.
  const auto lines = read(requiredSections().set("simaddonsP3D", "<simaddonP3D arpts=\"../../x\"/>\n"));
  EXPECT_TRUE(simaddonAirports.empty());
  EXPECT_EQ(warningsIn(lines), std::vector<std::string>{"skipped unsafe airport code \"../../x\" in simaddonsP3D"});
}

TEST(ReadDbase, FailedDownloadIsASystemError) {
  LogFixture log;
  std::filesystem::create_directory(log.dir() / "input");
  // A loopback port where nothing listens: the download fails without leaving the machine.
  const std::string host = UPDATE_HOST.value();
  UPDATE_HOST.setLive("http://127.0.0.1:1/");
  try {
    gf_readDbase();
    ADD_FAILURE() << "nothing thrown";
  } catch (const SysErrorException& e) {
    EXPECT_STREQ(e.what(), "sys error 23: data base could not be read from on-line?");
  }
  UPDATE_HOST.setLive(host);
  // Nothing may be filled in when the download fails. The test doesn't clear the containers
  // itself, so it relies on the fixture's TearDown having left them empty.
  EXPECT_TRUE(validModels.empty());
}

TEST(GetDoubleAttribute, ReadsTheLeadingNumber) {
  pugi::xml_document doc;
  pugi::xml_node node = doc.append_child("wingspan");
  const struct {
    const char* value;
    double expected;
  } cases[] = {{"12.5", 12.5}, {" 3", 3.0}, {"7m", 7.0}, {"-2e1", -20.0}, {"abc", 0.0}, {"", 0.0}};
  // Blanks in front are skipped and an exponent is understood, so "-2e1" is -20. Text without a
  // leading number gives 0 and no error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // append_attribute adds a second attribute of the same name instead of replacing the first,
    // and the first is the one that is read. Without the removal each case would see "12.5".
    node.remove_attribute("meters");
    node.append_attribute("meters") = c.value;
    EXPECT_EQ(gf_getDoubleAttribute(node, "meters"), c.expected);
  }
  // A missing attribute and a null node give 0 as well, so a caller can't tell them from a written
  // 0.
  EXPECT_EQ(gf_getDoubleAttribute(node, "missing"), 0.0);
  EXPECT_EQ(gf_getDoubleAttribute(pugi::xml_node(), "meters"), 0.0);
  node.append_attribute("twice") = "1";
  node.append_attribute("twice") = "2";
  EXPECT_EQ(gf_getDoubleAttribute(node, "twice"), 1.0);
}
