// Where an airport's parking file comes from: the publisher found in the scenery path, the
// archive links, the renaming of stands that share an id, and the generated file.
#include "airports/airport_generation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "airports/scan_report.h"
#include "bgl_writer/bgl_writer.h"
#include "refdata/reference_database.h"
#include "shell/file_layout.h"
#include "shell/shell_test_support.h"
#include "support/test_support.h"

namespace {

using namespace hvl;
namespace fix = hvl::bglfix;

// The search is case sensitive and stops at the first hit. An empty part is found in any line, so
// the result is then true as soon as there is one line at all; tests whose expected text may be
// empty check for that first.
bool anyLineContains(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(ContainsPattern, ValidExpressionsMatchCaseBlindInvalidOnesAsTextEmptyNever) {
  struct Case {
    std::string text;
    std::string pattern;
    bool expected;
  };
  // A valid expression may match anywhere in the path unless it is anchored: "^D:" refuses
  // "X:\\D:\\ap.bgl", so the anchor means the start of the whole text and not of a folder name.
  // "Fly(Pro" and "a[b" do not parse as expressions and have to stand in the path letter by
  // letter, though still case blind.
  const std::vector<Case> cases = {
      {"D:\\Addons\\Orbx\\EDDK\\ap.bgl", "ORBX", true},
      {"D:\\Addons\\EDDK\\ap.bgl", "ORBX", false},
      {"D:\\Addons\\Beta Works\\ap.bgl", "b.ta w", true},  // '.' keeps its meaning
      {"D:\\Addons\\Bxta Works\\ap.bgl", "b.ta w", true},
      {"D:\\Addons\\Beta Works\\ap.bgl", "^D:", true},
      {"X:\\D:\\ap.bgl", "^D:", false},
      {"D:\\Scenery\\FlyAlpha\\ap.bgl", "Fly[A-C]", true},
      {"D:\\Scenery\\FlyZeta\\ap.bgl", "Fly[A-C]", false},
      {"D:\\Scenery\\Fly(Pro\\ap.bgl", "Fly(Pro", true},  // not an expression: plain text
      {"D:\\Scenery\\FlyPro\\ap.bgl", "Fly(Pro", false},
      {"D:\\Scenery\\a[b\\ap.bgl", "a[B", true},
      {"D:\\Scenery\\anything", "", false},
      {"", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gf_containsPattern(c.text, c.pattern), c.expected) << c.pattern << " in " << c.text;
}

TEST(ContainsPattern, PatternsWithoutABoundOnBacktrackingAreTakenAsText) {
  // These would backtrack for ages on the text (nested or repeated repetition, back references);
  // as plain text they match only where they stand literally.
  const std::string text = std::string(3000, 'a') + "!";
  // The text ends in '!', so "(a+)+$" can never reach its end anchor, and a backtracking matcher
  // would try every way of splitting 3000 letters before giving up. None of these patterns stands
  // literally in the text, so the plain search says false at once.
  const std::vector<std::string> patterns = {"(a+)+$", "(a|aa)*b", "a*a*a*a*a*a*b", "(a)\\1b", "a{1000000}"};
  const auto start = std::chrono::steady_clock::now();
  for (const auto& pattern : patterns) EXPECT_FALSE(gf_containsPattern(text, pattern)) << pattern;
  // As an expression this could not match, because the text ends in 'y' and not in a run of 'a'. A
  // true result therefore shows that the plain text path was taken, and that it ignores case as
  // well.
  EXPECT_TRUE(gf_containsPattern("x(a+)+$y", "(A+)+$"));
  // Generous: a backtracking match of any of them takes far longer than this.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(PublisherFromFileName, OrbxFirstThenTheFirstGroupWithAFoundName) {
  // Each group answers with its first name, whichever of its names was found, so a path with "AS"
  // gives "Alpha Scenery". The order of the groups decides when two of them match. If the empty
  // name matched, the second group would claim the "Beta Works" path too, since it stands before
  // that group.
  publisherGroups = {{"Alpha Scenery", "AS"}, {"", "Gamma"}, {"Beta Works"}};
  struct Case {
    std::string path;
    std::string publisher;
    bool reported;
  };
  const std::vector<Case> cases = {
      {"D:\\Addons\\ORBX\\EDDK\\ap.bgl", "simaddon", true},
      {"D:\\Addons\\Orbx\\EDDK\\ap.bgl", "simaddon", true},
      {"D:\\Addons\\Beta Works\\EDDK\\ap.bgl", "Beta Works", false},
      {"D:\\Addons\\AS\\Beta Works\\ap.bgl", "Alpha Scenery", false},
      {"D:\\Addons\\alpha scenery\\ap.bgl", "Alpha Scenery", false},  // through the pattern
      {"D:\\Addons\\Delta\\ap.bgl", "unknown", false},                // the empty name matches nothing
      {"D:\\Addons\\Gamma\\ap.bgl", "", false},                       // the group's first name, empty as it is
  };
  for (const Case& c : cases) {
    {
      // The report is shared and keeps growing, so without this the line left by an Orbx path
      // would still be there for the next case. The braces end the lock before the code under test
      // runs.
      std::lock_guard lock(scanReportMutex);
      scanReport.clear();
    }
    EXPECT_EQ(gf_publisherFromFileName(c.path), c.publisher) << c.path;
    EXPECT_EQ(anyLineContains(gf_scanReportLines(), "from filename => publisher  simaddon"), c.reported) << c.path;
  }
}

TEST(ThirdPartyArchive, ItemsArePrefixedByTheIdentAndCarryTheStandCount) {
  testing_support::LogFixture log;
  struct Case {
    std::string item;
    bool found;
    std::int32_t count;
    bool warned;
  };
  // An item is the ident followed by the number of stands, and a blank between them does no harm
  // ("EDDF 7" gives 7). An item that starts with the ident but carries no number still counts as
  // found, with 0 stands and a warning. "EDD" is shorter than the ident and is no match.
  const std::vector<Case> cases = {
      {"EDDF120", true, 120, false}, {"EDDF", true, 0, true},     {"EDDFX", true, 0, true},
      {"EDDF 7", true, 7, false},    {"EDDK12", false, 0, false}, {"EDD", false, 0, false},
  };
  for (const Case& c : cases) {
    std::int32_t count = 0;
    EXPECT_EQ(lf_matchThirdPartyAirport(c.item, "Some Pub", "EDDF", count), c.found) << c.item;
    EXPECT_EQ(count, c.count) << c.item;
    // The blank after the item matters because the log is not cleared between cases: without it,
    // the item "EDD" would be found inside the warning that "EDDF" left earlier.
    EXPECT_EQ(anyLineContains(log.lines(), "Some Pub EDDF " + c.item + " "), c.warned) << c.item;
  }
  // "Other" lists the same airport with 9 stands and comes first, so a count of 41 shows that the
  // lookup goes by publisher. The blank in the publisher's name has to come out as %20 in the
  // link.
  thirdParties = {{"Other", {"EDDF9"}}, {"Some Pub", {"EDDK3", "EDDF41"}}};
  std::int32_t count = 0;
  EXPECT_EQ(lf_thirdPartyArchivePath("Some Pub", "EDDF", count), "archive/thirdparty/Some%20Pub/EDDF.xml");
  EXPECT_EQ(count, 41);
  EXPECT_EQ(lf_thirdPartyArchivePath("Some Pub", "EDDL", count), std::nullopt);
  EXPECT_TRUE(anyLineContains(gf_scanReportLines(), "thirdparty Some Pub EDDL does not exist"));
}

// Only what the tests vary is set here. The fields left at the fixture's defaults read back as a
// "g" id, a heading of 90 degrees, ramp true and cargo false, which the expected stands of the
// generated file rely on.
fix::Parking standAt(std::uint32_t number, double lat, float radius) {
  fix::Parking p;
  p.number = number;
  p.latitude = lat;
  p.longitude = 7.0;
  p.radius = radius;
  return p;
}

// All stands share one position and one heading, so nothing but id and radius can influence the
// renaming.
std::vector<ParkingPosition> lf_standsOf(std::vector<std::pair<std::string, double>> idsAndRadii) {
  std::vector<ParkingPosition> stands;
  for (auto& [id, radius] : idsAndRadii) {
    stands.push_back(ParkingPosition::make(id, {}, 50.0, 7.0, 1.0, radius, false, true, false));
  }
  return stands;
}

TEST(RenameDuplicateStands, TheLargestStandKeepsThePlainIdWhateverTheFileOrder) {
  struct Case {
    std::vector<std::pair<std::string, double>> stands;  // as the reader leaves them
    std::vector<std::string> expected;                   // ids after the renaming, same order
  };
  // Each base id is a group of its own. In the second case the 40 m stand takes "g1" and the two
  // of 25 m get "g1a" and "g1b" in file order. In the third, g1 already has its largest stand
  // first and stays, while p2 (10 m) and p2a (11 m) change places.
  const std::vector<Case> cases = {
      {{{"g1", 20.0}, {"g1a", 30.0}}, {"g1a", "g1"}},
      {{{"g1", 25.0}, {"g1a", 25.0}, {"g1b", 40.0}}, {"g1a", "g1b", "g1"}},
      {{{"g1", 40.0}, {"p2", 10.0}, {"g1a", 25.0}, {"p2a", 11.0}}, {"g1", "p2a", "g1a", "p2"}},
  };
  for (const Case& c : cases) {
    AirportFile airport;
    airport.stands = lf_standsOf(c.stands);
    // The reader's marks are rebuilt from the ids: a suffix letter compares above the digits, so
    // "g1a" is marked and "g1" is not. This works because every plain id in the table ends in a
    // digit.
    for (auto& s : airport.stands) s.duplicateMark = s.id.back() >= 'a';
    lf_renameDuplicateStands(airport);
    ASSERT_EQ(airport.stands.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(airport.stands[i].id, c.expected[i]) << i;
      EXPECT_FALSE(airport.stands[i].duplicateMark);
    }
  }
}

// An airport record written by the fixture writer and processed as the scan's worker does.
void lf_process(const fix::Airport& airport, const std::string& path) {
  const fix::Written written = fix::write(fix::singleSection({airport}));
  const BglData data(written.bytes);
  // The record's offset comes from the writer's layout, so header, sections and tables are not
  // walked here. The ident is handed over from the fixture too and is not decoded from the record.
  const BglRecordHeader record = lf_readRecordHeader(data, written.layout.records.at(0));
  lf_processAirportRecord(record, data, airport.laterLayout, airport.ident, path);
}

// The numbers count up from 1 and the helipads lie 0.01 degrees apart, so no stand shares an id
// and no helipad is a double of another. What is asked for is therefore what has to be counted in
// the report.
fix::Airport airportWith(std::string ident, std::size_t stands, std::size_t helipads) {
  fix::Airport a;
  a.ident = std::move(ident);
  for (std::size_t i = 0; i < helipads; ++i)
    a.subrecords.push_back(fix::Helipad{50.0 + i * 0.01, 7.0, 20.0F, 0.0F, {}, {}});
  fix::ParkingList list;
  for (std::size_t i = 0; i < stands; ++i)
    list.entries.push_back(standAt(static_cast<std::uint32_t>(i + 1), 50.1 + i * 0.001, 20.0F));
  // With no stands the parking subrecord is left out altogether, rather than written with a count
  // of 0.
  if (stands > 0) a.subrecords.push_back(list);
  return a;
}

TEST(ProcessAirportRecord, LinkOrGenerateAsThePublisherAndTheArchiveSay) {
  struct Case {
    std::string what;
    std::string path;
    std::size_t stands;
    std::string orbxLink;   // expected content of my_ORBX/EDDK.txt, empty: none
    std::string thirdLink;  // of my_thirdparty/EDDK.txt
    std::string generated;  // expected "Generated" line, empty: none
    std::string moreLine;   // expected "parkpos" warning, empty: none
  };
  // A listed airport gets a link. "Beta Works" has 3 archived stands for EDDK: with 2 in the
  // scenery the link is enough, with 5 a file is generated beside it and the report gives both
  // counts. An airport that is not listed counts as 0 archived stands, except on the Orbx path,
  // which generates without that warning.
  const std::vector<Case> cases = {
      {"unknown", "D:\\x\\Nobody\\ap.bgl", 2, "", "", "Generated EDDK.xml: 2 positions",
       "EDDK has 2 parkpos while archived one has 0"},
      {"unknown without stands", "D:\\x\\Nobody\\ap.bgl", 0, "", "", "", ""},
      {"simaddon listed", "D:\\x\\ORBX\\ap.bgl", 2, "archive/simaddon/EDDK.xml", "", "", ""},
      {"simaddon not listed", "D:\\x\\ORBX\\EDDL\\ap.bgl", 2, "", "", "Generated EDDK.xml: 2 positions", ""},
      {"publisher listed, fewer stands", "D:\\x\\Beta Works\\ap.bgl", 2, "", "archive/thirdparty/Beta%20Works/EDDK.xml",
       "", ""},
      {"publisher listed, more stands", "D:\\x\\Beta Works\\ap.bgl", 5, "", "archive/thirdparty/Beta%20Works/EDDK.xml",
       "Generated EDDK.xml: 5 positions", "EDDK has 5 parkpos while archived one has 3"},
      {"publisher not listed", "D:\\x\\Alpha\\ap.bgl", 1, "", "", "Generated EDDK.xml: 1 position",
       "EDDK has 1 parkpos while archived one has 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, because the checks below ask which files exist under its folder and
    // a link from the case before would spoil the answer.
    testing_support::LogFixture log;
    publisherGroups = {{"Beta Works"}, {"Alpha"}};
    simaddonAirports = {"EDDK"};
    thirdParties = {{"Beta Works", {"EDDK3"}}};
    if (c.what == "simaddon not listed") simaddonAirports = {"EDDL"};
    {
      std::lock_guard lock(scanReportMutex);
      scanReport.clear();
    }
    // The flag is global and stays set once a case has raised it, so the check at the end of the
    // loop would mean nothing without this reset.
    airportFileGenerated = false;
    lf_process(airportWith("EDDK", c.stands, 0), c.path);
    const auto orbx = log.dir() / myOrbxFolder / "EDDK.txt";
    const auto third = log.dir() / myThirdpartyFolder / "EDDK.txt";
    // A missing link file is read as empty text, so one comparison covers both outcomes. When a
    // link is expected, it must be the only line and end in CR LF.
    EXPECT_EQ(std::filesystem::exists(orbx) ? testing_support::readFile(orbx) : "",
              c.orbxLink.empty() ? "" : c.orbxLink + "\r\n");
    EXPECT_EQ(std::filesystem::exists(third) ? testing_support::readFile(third) : "",
              c.thirdLink.empty() ? "" : c.thirdLink + "\r\n");
    const auto report = gf_scanReportLines();
    EXPECT_EQ(anyLineContains(report, "Generated"), !c.generated.empty());
    // The folder of the generated file follows from the path alone: Orbx scenery goes to the Orbx
    // folder, everything else to the third party folder, an unknown publisher included.
    const bool simaddonPath = c.path.find("ORBX") != std::string::npos;
    EXPECT_EQ(std::filesystem::exists(log.dir() / myOrbxFolder / "EDDK.xml"), !c.generated.empty() && simaddonPath);
    EXPECT_EQ(std::filesystem::exists(log.dir() / myThirdpartyFolder / "EDDK.xml"),
              !c.generated.empty() && !simaddonPath);
    if (!c.generated.empty()) {
      EXPECT_TRUE(anyLineContains(report, c.generated));
    }
    EXPECT_EQ(anyLineContains(report, "parkpos while"), !c.moreLine.empty());
    if (!c.moreLine.empty()) {
      EXPECT_TRUE(anyLineContains(report, "===> " + c.moreLine));
    }
    if (!c.orbxLink.empty() || !c.thirdLink.empty()) {
      EXPECT_TRUE(airportFileGenerated.load());
    }
  }
}

TEST(ProcessAirportRecord, NamesAltitudeAndTheGeneratedLine) {
  struct Case {
    std::vector<std::string> names;
    std::size_t stands;
    std::size_t helipads;
    std::string generated;
    std::string name;  // the airport name the file carries
  };
  // The expected names show how several name subrecords combine. A repeated name is kept, a second
  // one that differs leaves the airport without a name, and a third one after that is taken again.
  const std::vector<Case> cases = {
      {{"Alpha", "Beta"}, 1, 0, "Generated EDDF.xml: 1 position", ""},
      {{"Alpha", "Alpha"}, 0, 2, "Generated EDDF.xml: 2 positions, of which 2 helipads", "Alpha"},
      {{"Alpha", "Beta", "Gamma"}, 1, 1, "Generated EDDF.xml: 2 positions, of which 1 helipad", "Gamma"},
  };
  for (const Case& c : cases) {
    testing_support::LogFixture log;
    {
      std::lock_guard lock(scanReportMutex);
      scanReport.clear();
    }
    fix::Airport a = airportWith("EDDF", c.stands, c.helipads);
    std::vector<fix::Subrecord> subs;
    for (const auto& n : c.names) subs.push_back(fix::Name{n, {}});
    subs.insert(subs.end(), a.subrecords.begin(), a.subrecords.end());
    a.subrecords = subs;
    lf_process(a, "D:\\x\\ap.bgl");
    const auto report = gf_scanReportLines();
    // The whole line is compared here, not a part of it. "Generated EDDF.xml: 2 positions" is also
    // the beginning of the line with helipads, and a wrong plural at the end would pass a search
    // for a part.
    EXPECT_NE(std::find(report.begin(), report.end(), c.generated), report.end()) << c.generated;
    pugi::xml_document document;
    // This has to stop the test. pugixml gives empty text for nodes that are not there, so with no
    // file at all the first case, which expects an empty name, would still pass.
    ASSERT_TRUE(document.load_file((log.dir() / myThirdpartyFolder / "EDDF.xml").c_str()));
    EXPECT_EQ(std::string(document.child("parameters")
                              .find_child_by_attribute("parameter", "name", "airport_name")
                              .attribute("value")
                              .value()),
              c.name);
  }
}

TEST(GenerateApf, IdentsThatCannotNameAFileWriteNothing) {
  testing_support::LogFixture log;
  for (const std::string ident : {"../x", "A/BC", "AB.C", "EDD", "EDDKK", ""}) {
    AirportFile airport;
    airport.ident = ident;
    airport.publisher = "unknown";
    // One proper stand is present, so the ident is the sole reason why nothing is written.
    airport.stands = lf_standsOf({{"g1", 20.0}});
    lf_generateApf(airport);
    EXPECT_FALSE(gf_isFileNameIdent(ident)) << ident;
  }
  // Not even the folder may exist, so the ident has to be checked before anything is created on
  // disk. That matters for "../x", which would lead out of the folder.
  EXPECT_FALSE(std::filesystem::exists(log.dir() / myThirdpartyFolder));
  EXPECT_FALSE(anyLineContains(gf_scanReportLines(), "Generated"));
  EXPECT_TRUE(anyLineContains(gf_scanReportLines(), "cannot name a file"));
  EXPECT_TRUE(gf_isFileNameIdent("K2J3"));
  EXPECT_TRUE(gf_isFileNameIdent("eddk"));
}

}  // namespace

namespace {

// The parameters and stands of a generated file, attribute by attribute in file order.
struct FileContent {
  std::vector<std::string> parameters;
  std::vector<std::string> stands;
};

FileContent lf_contentOf(const std::filesystem::path& file) {
  pugi::xml_document document;
  FileContent content;
  // A file that is missing or cut short gives empty lists, which then fail the caller's comparison
  // instead of ending the test run.
  if (!document.load_file(file.c_str())) return content;
  for (const auto& p : document.child("parameters").children("parameter")) {
    content.parameters.push_back(std::string(p.attribute("name").value()) + "=" + p.attribute("value").value());
  }
  for (const auto& s : document.child("parkpositions").children("parkpos")) {
    std::string line;
    // Joined in file order with single blanks, so a comparison with the expected line also catches
    // an attribute that is missing, added or moved.
    for (const auto& a : s.attributes()) line += std::string(line.empty() ? "" : " ") + a.name() + "=" + a.value();
    content.stands.push_back(line);
  }
  return content;
}

TEST(GenerateApf, TheGeneratedFileHoldsTheRenamedSortedStands) {
  testing_support::LogFixture log;
  fix::Airport a;
  a.ident = "EDDK";
  a.altitudeMillimetres = 100000;
  fix::ParkingList list;
  fix::Parking small = standAt(1, 50.1, 20.0F);
  fix::Parking b4 = standAt(4, 50.101, 15.0F);
  b4.nameCode = 13;
  b4.type = 8;
  b4.heading = 180.0F;
  fix::Parking large = standAt(1, 50.102, 30.0F);
  large.type = 5;
  large.heading = 270.0F;
  // Small and large both have number 1, so the reader calls them "g1" and "g1a" in this order. The
  // renaming turns that round, because 30 m is more than 20 m.
  list.entries = {small, b4, large};
  a.subrecords = {fix::Name{"Konrad Adenauer", {}}, fix::Helipad{50.103, 7.003, 20.0F, 0.0F, {}, {}}, list};
  const std::string path = "D:\\x\\Nobody\\EDDK.bgl";
  lf_process(a, path);
  EXPECT_TRUE(airportFileGenerated.load());
  const FileContent content = lf_contentOf(log.dir() / myThirdpartyFolder / "EDDK.xml");
  // 100000 mm divided by 304.8 is 328.08, which is written as 328 feet. The count of 4 includes
  // the helipad.
  const std::vector<std::string> parameters = {"airport_name=Konrad Adenauer", "publisher=unknown", "altitude=328",
                                               "num_parkpos=4", "BGLpath=" + path};
  EXPECT_EQ(content.parameters, parameters);
  // Sorted by id with capitals first, hence B4 ahead of g1. The helipad's radius is half its width
  // of 20 m, its heading 0 is written as 360, and it carries "heli" where the other stands carry
  // "cargo".
  const std::vector<std::string> stands = {
      "id=B4 latitude=50.101000 longitude=7.000000 heading=180.0 radius=15.0 cargo=false ramp=false",
      "id=g1 latitude=50.102000 longitude=7.000000 heading=270.0 radius=30.0 cargo=true ramp=true",
      "id=g1a latitude=50.100000 longitude=7.000000 heading=90.0 radius=20.0 cargo=false ramp=true",
      "id=helipad1 latitude=50.103000 longitude=7.003000 heading=360.0 radius=10.0 heli=true ramp=false",
  };
  EXPECT_EQ(content.stands, stands);
  EXPECT_TRUE(anyLineContains(gf_scanReportLines(), "Generated EDDK.xml: 4 positions, of which 1 helipad"));
  EXPECT_FALSE(anyLineContains(gf_scanReportLines(), "did not succeed"));
}

TEST(GenerateApf, TheSameAirportFromTwoWorkersLeavesOneWholeFile) {
  testing_support::LogFixture log;
  const fix::Airport three = airportWith("EDDK", 3, 0);
  const fix::Airport five = airportWith("EDDK", 5, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < 6; ++t) {
    // The loop variable is captured by value because it changes while the thread runs. The two
    // airports are shared by reference, which is fine as long as the workers only read them.
    workers.emplace_back([&, t] {
      for (int round = 0; round < 15; ++round) lf_process(t % 2 == 0 ? three : five, "D:\\x\\Nobody\\EDDK.bgl");
    });
  }
  for (auto& w : workers) w.join();
  const FileContent content = lf_contentOf(log.dir() / myThirdpartyFolder / "EDDK.xml");
  // Whichever worker came last decides between 3 and 5. A mixture of both files would give another
  // number, and a file that does not parse gives 0.
  EXPECT_TRUE(content.stands.size() == 3 || content.stands.size() == 5) << content.stands.size();
  EXPECT_FALSE(anyLineContains(gf_scanReportLines(), "did not succeed"));
  // Nothing is left beside the file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(log.dir() / myThirdpartyFolder),
                          std::filesystem::directory_iterator{}),
            1);
}

}  // namespace
