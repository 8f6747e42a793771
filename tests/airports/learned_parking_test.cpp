/*
 * Checks the whole round of a learned airport file: where it lies, how it is read into the stands
 * of an airport, and how it is saved again. gf_locateLearnedApf comes first and leaves its answer
 * in the shared parkLearnedApf, which gf_writeLearnedApf later follows; lf_readLearned in between
 * merges the file into the given stands and decides whether a save may replace it. Parking
 * settings are shared variables too, so the tests set them before reading. The last tests cover
 * the helpers: the quality factor, the duplicate rule and the check of folder names.
 */
#include "airports/learned_parking.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "airports/airport_file_io.h"
#include "shell/file_layout.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"

namespace {

using namespace hvl;
using testing_support::LogFixture;
using testing_support::readFile;
using testing_support::writeFile;
namespace fs = std::filesystem;

// Put before the content of the learned files here, because a meta block without its date makes
// the whole file unusable, as LearnedKeeping shows.
const char* const metaBlock =
    "<meta><info name=\"author\" value=\"VNTR_P3D\"/><info name=\"version\" value=\"1.0.0\"/>"
    "<info name=\"date\" value=\"Jan  1, 2024\"/></meta>";

HalfHourSet setOf(std::initializer_list<int> halfHours) {
  HalfHourSet set;
  for (int h : halfHours) set.set(h);
  return set;
}

// A learned file with the given parameters and parkpos elements.
std::string learnedXml(const std::string& parameters, const std::string& parkpositions) {
  // The airport name equals the one in header(), so reading raises no notice about a different
  // airport. OtherAirportNameIsANotice builds its own file for that reason.
  return std::string(metaBlock) + "<parameters><parameter name=\"airport_name\" value=\"Test Field\"/>" + parameters +
         "</parameters><parkpositions>" + parkpositions + "</parkpositions>";
}

// The default radius of 20 m gives a stand the weight 1.0 in the quality factor, which keeps the
// sums in those tests simple.
ParkingPosition stand(std::string id, double radiusMetres = 20.0) {
  return ParkingPosition::make(std::move(id), {}, 50.0, 8.0, 0.0, radiusMetres, false, false, false);
}

// Sequence 0 marks an option that the plan has dropped. learned = false stands for an option that
// came from the airport file and not from observation, which decides whether a save keeps it.
StandOption option(std::int32_t sequence, std::int32_t day, HalfHourSet hours, bool soft = false, bool learned = true,
                   std::string registration = "D-ABCD") {
  return StandOption("DLH", "A320", std::move(registration), "DLH1", hours, sequence, day, learned, soft);
}

ApfHeader header(std::string publisher = "stock") { return ApfHeader{"Test Field", std::move(publisher), 300}; }

// Holds what lf_readLearned changes: the stands are input and output at once, and handmade is set
// by the file. The atomic member makes the struct impossible to copy, so it is passed by reference
// and filled in place.
struct Reading {
  std::vector<ParkingPosition> stands;
  std::atomic<bool> handmade{false};
  LearnedRead outcome = LearnedRead::absent;
};

// The stands must already hold those of the airport file, since a learned file that is not
// handmade only adds to them or changes them.
void readInto(Reading& reading, const fs::path& path) {
  reading.outcome = lf_readLearned(path, header(), reading.stands, reading.handmade);
}

// Looks for part of a line anywhere in the log, so a test does not depend on the other lines or on
// their order.
bool logHas(const LogFixture& log, const std::string& text) {
  for (const std::string& line : log.lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

TEST(LearnedPath, MapsEveryKindOfAirportFileBelowTheLearnedFolder) {
  struct Case {
    const char* airportFile;
    const char* publisher;
    fs::path learned;
  };
  // In the archive the folder alone decides: "ignored" has no effect, and %20 in the folder name
  // is decoded to a blank. Below my_thirdparty the folder does not name the publisher, so there
  // the publisher text becomes the folder. Backslashes separate folders like slashes.
  const std::vector<Case> cases = {
      {"archive/stock/EDDF.xml", "", learnedStockFolder / "EDDF.xml"},
      {"archive/simaddon/EGLC.xml", "simaddon", learnedSimaddonFolder / "EGLC.xml"},
      {"archive/thirdparty/Big%20Co/LOWW.xml", "ignored", learnedThirdpartyFolder / "Big Co" / "LOWW.xml"},
      {"airports/my_thirdparty2024/LOWW.xml", "Big Co", learnedThirdpartyFolder / "Big Co" / "LOWW.xml"},
      {"airports/my_thirdparty/LOWW.xml", "Big Co", learnedThirdpartyFolder / "Big Co" / "LOWW.xml"},
      {"airports\\my_thirdparty\\LOWW.xml", "unknown", learnedThirdpartyFolder / "unknown" / "LOWW.xml"},
      {"airports/my_ORBX/EGLC.xml", "simaddon", learnedSimaddonFolder / "EGLC.xml"},
  };
  LogFixture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.airportFile);
    EXPECT_EQ(lf_learnedApfPath(c.airportFile, c.publisher), c.learned);
  }
  // A path that can be mapped leaves no trace in the log, in contrast to the refusals below.
  EXPECT_TRUE(log.lines().empty());
}

TEST(LearnedPath, NamesFromFilesNeverChooseAnotherFolder) {
  struct Case {
    const char* airportFile;
    const char* publisher;
  };
  // Both inputs are covered: first publisher texts that are no plain folder name, then airport
  // paths with steps upwards, extra levels, an unknown folder, a code with a wrong character, a
  // wrong extension or an absolute start. An empty publisher is refused as well, since it would
  // drop one folder level.
  const std::vector<Case> cases = {
      {"airports/my_thirdparty/LOWW.xml", "../../etc"},
      {"airports/my_thirdparty/LOWW.xml", "a/b"},
      {"airports/my_thirdparty/LOWW.xml", "a\\b"},
      {"airports/my_thirdparty/LOWW.xml", "C:"},
      {"airports/my_thirdparty/LOWW.xml", "D:\\x"},
      {"airports/my_thirdparty/LOWW.xml", ""},
      {"airports/my_thirdparty/LOWW.xml", ".."},
      {"airports/my_thirdparty/LOWW.xml", "."},
      {"airports/my_thirdparty/LOWW.xml", "tab\there"},
      {"archive/thirdparty/../LOWW.xml", "x"},
      {"archive/thirdparty/%20/../LOWW.xml", "x"},
      {"archive/thirdparty/a/b/LOWW.xml", "x"},
      {"archive/thirdparty/C:/LOWW.xml", "x"},
      {"archive/stock/../../EDDF.xml", "x"},
      {"archive/other/EDDF.xml", "x"},
      {"airports/my_ORBX/../EGLC.xml", "x"},
      {"airports/my_ORBX/E-LC.xml", "x"},
      {"airports/my_ORBX/EGLC.txt", "x"},
      {"/etc/EDDF.xml", "x"},
      {"airports/park_airport.xml", "x"},
      {"", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.airportFile) + " | " + c.publisher);
    // A fresh log for each case, so that exactly one line per refusal can be demanded.
    LogFixture log;
    // The empty path is the sign of refusal that callers have to check for.
    EXPECT_TRUE(lf_learnedApfPath(c.airportFile, c.publisher).empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("no learned file for"), std::string::npos);
  }
}

// Which learned file each kind of airport file reads, and where its save goes: always the same
// file, also when the publisher of the airport file does not name its folder.
TEST(LearnedPlace, ReadAndSavedAtTheSamePlaceForEverySource) {
  struct Case {
    const char* kind;
    const char* airportFile;
    const char* publisher;
    fs::path place;
  };
  // The rows with a differing publisher matter most. For "Big Co Ltd" a save that went by the
  // publisher would land in another folder than the one that was read, and the learned options
  // would be missing on the next visit.
  const std::vector<Case> cases = {
      {"stock archive", "archive/stock/EDDF.xml", "stock", learnedStockFolder / "EDDF.xml"},
      {"stock archive without publisher", "archive/stock/EDDF.xml", "", learnedStockFolder / "EDDF.xml"},
      {"stock archive of a named publisher", "archive/stock/EDDF.xml", "Aerosoft", learnedStockFolder / "EDDF.xml"},
      {"simaddon archive", "archive/simaddon/EGLC.xml", "simaddon", learnedSimaddonFolder / "EGLC.xml"},
      {"third-party archive", "archive/thirdparty/Big%20Co/EDDF.xml", "Big Co",
       learnedThirdpartyFolder / "Big Co" / "EDDF.xml"},
      {"third-party archive, other publisher text", "archive/thirdparty/Big%20Co/EDDF.xml", "Big Co Ltd",
       learnedThirdpartyFolder / "Big Co" / "EDDF.xml"},
      {"generated third-party file", "airports/my_thirdparty/EDDF.xml", "Big Co",
       learnedThirdpartyFolder / "Big Co" / "EDDF.xml"},
      {"generated file of the 2024 folder", "airports/my_thirdparty2024/EDDF.xml", "Big Co",
       learnedThirdpartyFolder / "Big Co" / "EDDF.xml"},
      {"generated simaddon file", "airports/my_ORBX/EGLC.xml", "simaddon", learnedSimaddonFolder / "EGLC.xml"},
      {"generated simaddon file, unknown publisher", "airports/my_ORBX/EGLC.xml", "unknown",
       learnedSimaddonFolder / "EGLC.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    LogFixture log;
    const std::string icao = fs::path(c.airportFile).stem().string();
    // A first visit: nothing learned yet, one option learned, saved.
    EXPECT_EQ(gf_locateLearnedApf(c.airportFile, c.publisher), c.place);
    std::vector<ParkingPosition> stands{stand("A1")};
    stands[0].options.push_back(option(1, 2, setOf({10})));
    ASSERT_TRUE(gf_writeLearnedApf(icao, header(c.publisher), stands));
    EXPECT_TRUE(fs::exists(c.place));
    // The next visit reads it from there.
    const fs::path readPath = gf_locateLearnedApf(c.airportFile, c.publisher);
    EXPECT_EQ(readPath, c.place);
    Reading reading;
    reading.stands.push_back(stand("A1"));
    readInto(reading, readPath);
    // The stand starts without options, so the one found afterwards can only come from the saved
    // file.
    EXPECT_EQ(reading.outcome, LearnedRead::used);
    ASSERT_EQ(reading.stands[0].options.size(), 1u);
    EXPECT_EQ(reading.stands[0].options[0].halfHours, setOf({10}));
  }
}

// A refusal while locating is remembered. The save must then fail as well and not fall back to
// some other folder.
TEST(LearnedPlace, RefusedPlaceRefusesTheSaveToo) {
  LogFixture log;
  EXPECT_TRUE(gf_locateLearnedApf("airports/my_thirdparty/EDDF.xml", "../../x").empty());
  std::vector<ParkingPosition> stands{stand("A1")};
  stands[0].options.push_back(option(1, 2, setOf({10})));
  EXPECT_FALSE(gf_writeLearnedApf("EDDF", header("../../x"), stands));
  // The refusal comes before any folder is created.
  EXPECT_FALSE(fs::exists(airportsFolder));
  EXPECT_TRUE(logHas(log, "not saved"));
}

// Covers a save without a preceding gf_locateLearnedApf: the publisher in the header then chooses
// between the stock, simaddon and third-party folders, under the same rules for folder names.
TEST(LearnedPlace, WithoutALocatedPlaceTheSaveGoesByPublisher) {
  struct Case {
    const char* publisher;
    fs::path place;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"stock", learnedStockFolder / "EDDF.xml"},
      {"simaddon", learnedSimaddonFolder / "EDDF.xml"},
      {"Publisher X", learnedThirdpartyFolder / "Publisher X" / "EDDF.xml"},
      {"../x", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.publisher);
    LogFixture log;
    // Clears the place left by an earlier case or test. Otherwise the save would follow that place
    // and ignore the publisher.
    parkLearnedApf = {};
    std::vector<ParkingPosition> stands{stand("A1")};
    stands[0].options.push_back(option(1, 2, setOf({10})));
    EXPECT_EQ(gf_writeLearnedApf("EDDF", header(c.publisher), stands), !c.place.empty());
    if (!c.place.empty()) {
      EXPECT_TRUE(fs::exists(c.place));
    }
  }
  LogFixture log;
  std::vector<ParkingPosition> stands{stand("A1")};
  // The code becomes the file name, so a step upwards in it is refused even with a valid
  // publisher.
  EXPECT_FALSE(gf_writeLearnedApf("../EDDF", header("stock"), stands)) << "the code names the file";
}

// An unreadable file may still hold work of the user. It is moved to a free name next to its
// place, which also clears the way for the next save.
TEST(LearnedKeeping, UnusableFileIsRenamedAsideAndSurvivesTheNextSave) {
  struct Case {
    const char* what;
    std::string content;
  };
  // The three cases fail at different depths: while parsing, at the meta block, and only after the
  // stands of a handmade file have been looked at. The second carries a percentage of 77 to show
  // that its parameters are not applied.
  const std::vector<Case> cases = {
      {"not XML", "<meta><info name=\"author\""},
      {"meta block without date",
       "<meta><info name=\"author\" value=\"a\"/><info name=\"version\" value=\"1\"/></meta>"
       "<parameters><parameter name=\"parking_percentage\" value=\"77\"/></parameters>"},
      {"handmade file with a duplicate stand",
       learnedXml("<parameter name=\"handmade\" value=\"true\"/>",
                  "<parkpos id=\"H1\" latitude=\"1\" longitude=\"1\" radius=\"20\"/>"
                  "<parkpos id=\"H1\" latitude=\"2\" longitude=\"2\" radius=\"20\"/>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogFixture log;
    const fs::path place = gf_locateLearnedApf("archive/stock/EDDF.xml", "stock");
    fs::create_directories(place.parent_path());
    // An earlier kept file is never replaced.
    writeFile(learnedStockFolder / "EDDF0.xml", "kept earlier");
    writeFile(place, c.content);
    Reading reading;
    reading.stands.push_back(stand("A1"));
    readInto(reading, place);
    // keptAside differs from notKept in what follows: here the place is free again and saving
    // stays allowed.
    EXPECT_EQ(reading.outcome, LearnedRead::keptAside);
    EXPECT_FALSE(fs::exists(place));
    EXPECT_EQ(readFile(learnedStockFolder / "EDDF0.xml"), "kept earlier");
    EXPECT_EQ(readFile(learnedStockFolder / "EDDF0.2.xml"), c.content);
    EXPECT_NE(parking_percentage.value(), 77) << "nothing of an incomplete file is applied";

    // The save after it writes a new file and keeps both kept ones.
    reading.stands[0].options.push_back(option(1, 1, setOf({3})));
    ASSERT_TRUE(gf_writeLearnedApf("EDDF", header(), reading.stands));
    EXPECT_TRUE(fs::exists(place));
    EXPECT_EQ(readFile(learnedStockFolder / "EDDF0.xml"), "kept earlier");
    EXPECT_EQ(readFile(learnedStockFolder / "EDDF0.2.xml"), c.content);
    EXPECT_TRUE(logHas(log, "kept as"));
  }
}

// With every name for a kept file in use, the broken file has to stay where it is. The save is
// then refused, because writing would destroy the only copy.
TEST(LearnedKeeping, FileThatCannotBeKeptAsideIsNeverOverwritten) {
  LogFixture log;
  const fs::path place = gf_locateLearnedApf("archive/simaddon/EGLC.xml", "simaddon");
  fs::create_directories(place.parent_path());
  writeFile(learnedSimaddonFolder / "EGLC0.xml", "k");
  // The numbering starts at 2 because the first kept name carries no number, so the names in use
  // are EGLC0.xml and EGLC0.2.xml up to the limit.
  for (int n = 2; n <= maxKeptLearnedFiles; ++n)
    writeFile(learnedSimaddonFolder / ("EGLC0." + std::to_string(n) + ".xml"), "k");
  writeFile(place, "<broken");
  Reading reading;
  reading.stands.push_back(stand("A1"));
  readInto(reading, place);
  EXPECT_EQ(reading.outcome, LearnedRead::notKept);
  reading.stands[0].options.push_back(option(1, 1, setOf({3})));
  // The refusal comes from the state that reading left behind; the call itself is an ordinary one
  // with a valid place.
  EXPECT_FALSE(gf_writeLearnedApf("EGLC", header("simaddon"), reading.stands));
  EXPECT_EQ(readFile(place), "<broken");
}

// A first visit has no learned file. That must not count as a failure, or nothing could ever be
// saved for a new airport.
TEST(LearnedKeeping, MissingFileIsNormalAndAllowsTheSave) {
  LogFixture log;
  const fs::path place = gf_locateLearnedApf("archive/stock/EDDF.xml", "stock");
  Reading reading;
  readInto(reading, place);
  EXPECT_EQ(reading.outcome, LearnedRead::absent);
  EXPECT_TRUE(parkLearnedApf.saveAllowed);
}

// Dropping an option is a decision of the current plan and does not delete what was learned. The
// save therefore goes by isLearned and ignores the sequence.
TEST(LearnedSave, OptionsDroppedByThePlanSurviveTheSave) {
  LogFixture log;
  gf_locateLearnedApf("archive/stock/EDDF.xml", "stock");
  std::vector<ParkingPosition> stands{stand("A1"), stand("A2")};
  // Days 2 and 3 are dropped but learned, so they are saved. Day 4 is in use but belongs to the
  // airport file, which supplies it again on the next visit.
  stands[0].options = {option(1, 1, setOf({1})), option(0, 2, setOf({2})), option(0, 3, setOf({3})),
                       option(2, 4, setOf({4}), false, false)};
  // The only option of this stand is a dropped one, and it must still be enough to get the stand
  // written.
  stands[1].options = {option(0, 5, setOf({5}))};
  ASSERT_TRUE(gf_writeLearnedApf("EDDF", header(), stands));

  Reading reading;
  reading.stands = {stand("A1"), stand("A2")};
  readInto(reading, learnedStockFolder / "EDDF.xml");
  std::vector<std::int32_t> days;
  for (const StandOption& o : reading.stands[0].options) days.push_back(o.day);
  EXPECT_EQ(days, (std::vector<std::int32_t>{1, 2, 3})) << "learned options all saved, the airport file's not";
  ASSERT_EQ(reading.stands[1].options.size(), 1u);
  EXPECT_EQ(reading.stands[1].options[0].day, 5);
}

TEST(LearnedSave, FailedWriteIsLoggedAndAnswersFalse) {
  LogFixture log;
  const fs::path place = gf_locateLearnedApf("archive/stock/EDDF.xml", "stock");
  // A folder that is not empty cannot be replaced by a file, so the write fails on any platform
  // without changing access rights.
  fs::create_directories(place / "occupied");  // a folder where the file should go
  std::vector<ParkingPosition> stands{stand("A1")};
  stands[0].options = {option(1, 1, setOf({1}))};
  // The place was located and saving is allowed, so this false comes from the file system and not
  // from a refusal.
  EXPECT_FALSE(gf_writeLearnedApf("EDDF", header(), stands));
  EXPECT_TRUE(fs::exists(place / "occupied"));
  EXPECT_TRUE(logHas(log, "could not save to"));
}

// A normal learned file holds only differences from the airport file. A handmade one replaces that
// file and must therefore hold every stand.
TEST(LearnedSave, KeepsOnlyStandsWorthSavingUnlessHandmade) {
  LogFixture log;
  gf_locateLearnedApf("archive/stock/EDDF.xml", "stock");
  // PLAIN has nothing of its own and FILEOPT only an option of the airport file, so both are left
  // out. Each of the other three has a single reason to be saved.
  std::vector<ParkingPosition> stands{stand("PLAIN"), stand("FILEOPT"), stand("RADIUS"), stand("MANUAL"),
                                      stand("LEARNED")};
  stands[1].options = {option(1, 1, setOf({1}), false, false)};
  stands[2].radiusChanged = true;
  stands[3].manual = true;
  stands[4].options = {option(1, 1, setOf({1}))};
  ASSERT_TRUE(gf_writeLearnedApf("EDDF", header(), stands));
  pugi::xml_document document;
  ASSERT_TRUE(document.load_file((learnedStockFolder / "EDDF.xml").c_str()));
  std::vector<std::string> ids;
  for (const pugi::xml_node parkpos : document.child("parkpositions").children("parkpos"))
    ids.emplace_back(parkpos.attribute("id").value());
  EXPECT_EQ(ids, (std::vector<std::string>{"RADIUS", "MANUAL", "LEARNED"}));
  EXPECT_TRUE(stands[1].options.empty()) << "the airport file's options are trimmed in place";

  // The write learns of the handmade state through this shared flag and not through an argument.
  handmadeApf = true;
  // The same two kinds of stand that were left out above now have to be written, and the option
  // that was not learned counts in the quality factor too.
  std::vector<ParkingPosition> handmade{stand("PLAIN"), stand("FILEOPT")};
  handmade[1].options = {option(1, 1, setOf({1, 2, 3, 4}), false, false)};
  ASSERT_TRUE(gf_writeLearnedApf("EDDF", header(), handmade));
  ASSERT_TRUE(document.load_file((learnedStockFolder / "EDDF.xml").c_str()));
  EXPECT_EQ(std::distance(document.child("parkpositions").children("parkpos").begin(),
                          document.child("parkpositions").children("parkpos").end()),
            2);
  EXPECT_EQ(gf_getIntParameter(document, "Qf_real"), 32) << "(20 + 10000 + 100 + 8) / 2 stands x 0.00625";
  // 0 and not -1, since there are options, only no soft ones.
  EXPECT_EQ(gf_getIntParameter(document, "Qf_soft"), 0);
}

// A learned option that repeats an existing one is dropped as a whole, even if it brings further
// half-hours. Others are added behind the existing ones with the next free sequence.
TEST(LearnedMerge, DuplicateOptionsAreDroppedOthersAppended) {
  LogFixture log;
  const fs::path path = "learned.xml";
  // Existing options: day 2, D-ABCD, half-hours 10 and 11; seq 1 and 2.
  writeFile(path, learnedXml("",
                             "<parkpos id=\"A1\">"
                             // overlaps half-hour 11 (and brings 30): dropped
                             "<opt reg=\"D-ABCD\" airl=\"DLH\" type=\"A320\" day=\"2\" hh=\"11,30\" cs=\"X1\"/>"
                             // disjoint half-hours: appended
                             "<opt reg=\"D-ABCD\" airl=\"DLH\" type=\"A320\" day=\"2\" hh=\"12\" cs=\"X2\"/>"
                             // other day, soft, type: each not a duplicate
                             "<opt reg=\"D-ABCD\" airl=\"DLH\" type=\"A320\" day=\"3\" hh=\"10\" cs=\"X3\"/>"
                             "<opt reg=\"D-ABCD\" airl=\"DLH\" type=\"A320\" soft=\"true\" day=\"2\" hh=\"10\"/>"
                             "<opt reg=\"D-ABCD\" airl=\"DLH\" type=\"A321\" day=\"2\" hh=\"10\"/>"
                             // a tow is merged like any other option
                             "<opt reg=\"\" airl=\"DLH\" type=\"A320\" day=\"2\" hh=\"10\" cs=\"TOW 5:X9\"/>"
                             "</parkpos>"));
  Reading reading;
  reading.stands.push_back(stand("A1"));
  reading.stands[0].options = {option(1, 2, setOf({10, 11}), false, false),
                               option(2, 2, setOf({20}), false, false, "D-EFGH")};
  readInto(reading, path);
  const std::vector<StandOption>& options = reading.stands[0].options;
  // Two existing options plus five of the six in the file; only X1 goes.
  ASSERT_EQ(options.size(), 7u);
  EXPECT_EQ(options[0].halfHours, setOf({10, 11})) << "the existing option keeps its half-hours";
  std::vector<std::pair<std::string, std::int32_t>> appended;
  // Starts behind the two existing options, whose highest sequence is 2, so the appended ones
  // count from 3 to 7.
  for (std::size_t i = 2; i < options.size(); ++i) {
    appended.emplace_back(options[i].callsign, options[i].sequence);
    EXPECT_TRUE(options[i].isLearned);
  }
  EXPECT_EQ(appended,
            (std::vector<std::pair<std::string, std::int32_t>>{{"X2", 3}, {"X3", 4}, {"", 5}, {"", 6}, {"TOW 5", 7}}));
  // "TOW 5:X9" is split at the colon into the callsign and the coupled callsign. It is no
  // duplicate although half-hour 10 is taken, because its registration is empty.
  EXPECT_EQ(options[6].coupledCallsign, "X9");
}

TEST(LearnedMerge, ChangesOfRadiusAndCargoAndUnknownStands) {
  LogFixture log;
  const fs::path path = "learned.xml";
  // Values count only together with their change mark: A2 brings a radius of 99 without
  // radius_change, and A3 brings cargo="true" with the mark set to false. GONE is no stand of this
  // airport, so it is logged and skipped.
  writeFile(path, learnedXml("",
                             "<parkpos id=\"A1\" radius_change=\"true\" radius=\"45.0\"/>"
                             "<parkpos id=\"A2\" cargo_change=\"true\" cargo=\"true\" radius=\"99\"/>"
                             "<parkpos id=\"A3\" cargo_change=\"false\" cargo=\"true\" radius=\"99\"/>"
                             "<parkpos id=\"GONE\"/>"));
  Reading reading;
  reading.stands = {stand("A1"), stand("A2"), stand("A3")};
  readInto(reading, path);
  EXPECT_NEAR(reading.stands[0].radiusMetres(), 45.0, 1e-9);
  EXPECT_TRUE(reading.stands[0].radiusChanged);
  EXPECT_FALSE(reading.stands[0].cargoChanged);
  EXPECT_TRUE(reading.stands[1].cargo);
  EXPECT_TRUE(reading.stands[1].cargoChanged);
  EXPECT_NEAR(reading.stands[1].radiusMetres(), 20.0, 1e-9) << "a radius without radius_change is not taken";
  EXPECT_FALSE(reading.stands[2].cargo);
  EXPECT_FALSE(reading.stands[2].cargoChanged);
  EXPECT_TRUE(logHas(log, "learned stand GONE in learned.xml not found?"));
  EXPECT_FALSE(reading.handmade);
}

// Stands that the user created exist only in the learned file. They are added if their id is new
// and they have a position and a usable radius.
TEST(LearnedMerge, ManualStandsAreAddedWhenCompleteAndNew) {
  LogFixture log;
  const fs::path path = "learned.xml";
  // A1 collides with a stand of the airport, the second M1 with the one just added, so the first
  // of two equal ids wins. M2 has a position so close to 0/0 that it counts as missing, M3 has no
  // radius, and "nan" in M4 is not accepted as one.
  writeFile(path,
            learnedXml("",
                       "<parkpos id=\"M1\" latitude=\"50.1\" longitude=\"8.6\" heading=\"180\" "
                       "radius=\"30\" cargo=\"true\" manual=\"true\">"
                       "<opt reg=\"\" airl=\"BOX\" type=\"B77L\" day=\"4\" hh=\"1\" cs=\"TOW 1\"/></parkpos>"
                       "<parkpos id=\"A1\" latitude=\"50.2\" longitude=\"8.6\" radius=\"30\" manual=\"true\"/>"
                       "<parkpos id=\"M1\" latitude=\"50.3\" longitude=\"8.6\" radius=\"30\" manual=\"true\"/>"
                       "<parkpos id=\"M2\" latitude=\"0.0005\" longitude=\"0.01\" radius=\"30\" manual=\"1\"/>"
                       "<parkpos id=\"M3\" latitude=\"50.4\" longitude=\"8.6\" manual=\"true\"/>"
                       "<parkpos id=\"M4\" latitude=\"50.4\" longitude=\"8.6\" radius=\"nan\" manual=\"true\"/>"));
  Reading reading;
  reading.stands = {stand("A1")};
  readInto(reading, path);
  // A1 and the first M1; the other five elements add nothing.
  ASSERT_EQ(reading.stands.size(), 2u);
  const ParkingPosition& manual = reading.stands[1];
  EXPECT_EQ(manual.id, "M1");
  EXPECT_TRUE(manual.manual);
  EXPECT_TRUE(manual.cargo);
  // The file gives the heading in degrees, the stand keeps it in radians, so 180 becomes pi.
  EXPECT_NEAR(manual.heading, 3.14159265358979, 1e-9);
  EXPECT_NEAR(manual.radiusMetres(), 30.0, 1e-9);
  ASSERT_EQ(manual.options.size(), 1u) << "a tow of a manual stand is kept";
  EXPECT_TRUE(manual.options[0].isLearned);
  EXPECT_EQ(manual.options[0].callsign, "TOW 1");
  EXPECT_TRUE(logHas(log, "manually created standid A1 already exists in learned.xml"));
  EXPECT_TRUE(logHas(log, "manually created standid M1 already exists in learned.xml"));
  for (const char* id : {"M2", "M3", "M4"})
    EXPECT_TRUE(
        logHas(log, std::string("manually created standid ") + id + " misses correct attributes in learned.xml"))
        << id;
}

// The mere presence of the handmade parameter counts, so even "false" makes the file replace all
// stands of the airport. Its contents are then treated as those of an airport file, not as learned
// ones.
TEST(LearnedMerge, HandmadeFileReplacesTheStandsWhateverItsValue) {
  LogFixture log;
  const fs::path path = "learned.xml";
  writeFile(path,
            learnedXml("<parameter name=\"handmade\" value=\"false\"/>",
                       "<parkpos id=\"H1\" latitude=\"1\" longitude=\"1\" radius=\"20\">"
                       "<opt reg=\"\" day=\"1\" hh=\"1\" cs=\"TOW 1\"/><opt reg=\"\" day=\"1\" hh=\"2\"/></parkpos>"
                       "<parkpos id=\"H2\" latitude=\"2\" longitude=\"2\" radius=\"20\" manual=\"true\"/>"));
  Reading reading;
  reading.stands = {stand("A1"), stand("A2")};
  readInto(reading, path);
  EXPECT_TRUE(reading.handmade);
  // Both come from the file; A1 and A2 are gone.
  ASSERT_EQ(reading.stands.size(), 2u);
  EXPECT_EQ(reading.stands[0].id, "H1");
  ASSERT_EQ(reading.stands[0].options.size(), 1u) << "read as an airport file: the tow goes";
  EXPECT_FALSE(reading.stands[0].options[0].isLearned);
  // The manual mark is not taken over, because in a handmade file each stand belongs to the
  // airport itself.
  EXPECT_FALSE(reading.stands[1].manual);
}

TEST(LearnedSettings, AppliesTheParkingSettingsOfTheFile) {
  struct Case {
    const char* what;
    std::string parameters;
    std::int32_t percentage, maxFit;
    float maxFitHours;
    std::int32_t maxLive;
  };
  // Two settings are overwritten even when the file does not mention them: the percentage becomes
  // 30 and the live limit -1. The hours follow from the half-hours as (n + 1) / 2, so 10 gives
  // 5.5, 3 gives 2.0 and 47 gives 24.0. MAX_FIT wins over MAX_FIT_WEEK even if it comes later in
  // the file.
  const std::vector<Case> cases = {
      {"nothing: percentage 30, no live limit", "", 30, 47, 24.0f, -1},
      {"unclamped percentage", "<parameter name=\"parking_percentage\" value=\"250\"/>", 250, 47, 24.0f, -1},
      {"MAX_FIT above its limit", "<parameter name=\"MAX_FIT\" value=\"60\"/>", 30, 47, 24.0f, -1},
      {"only MAX_FIT_WEEK", "<parameter name=\"MAX_FIT_WEEK\" value=\"10\"/>", 30, 10, 5.5f, -1},
      {"MAX_FIT before MAX_FIT_WEEK",
       "<parameter name=\"MAX_FIT_WEEK\" value=\"10\"/><parameter name=\"MAX_FIT\" value=\"3\"/>", 30, 3, 2.0f, -1},
      {"live limit clamped", "<parameter name=\"MAX_LIVE\" value=\"999\"/>", 30, 47, 24.0f, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogFixture log;
    // The settings are shared and would carry over from the case before. The percentage and live
    // limit start at values that no case expects, so the test shows that reading has changed them.
    MAX_FIT.liveValue = 47;
    MAX_FIT_FL.liveValue = 24.0f;
    MAX_LIVE.liveValue = 50;
    parking_percentage.liveValue = 12;
    writeFile("learned.xml", learnedXml(c.parameters, ""));
    Reading reading;
    readInto(reading, "learned.xml");
    EXPECT_EQ(parking_percentage.value(), c.percentage);
    EXPECT_EQ(MAX_FIT.value(), c.maxFit);
    EXPECT_FLOAT_EQ(MAX_FIT_FL.value(), c.maxFitHours);
    EXPECT_EQ(MAX_LIVE.value(), c.maxLive);
  }
}

TEST(LearnedSettings, SwitchesAndRangesAndTheirLogLines) {
  LogFixture log;
  // The switches start at the opposite of what the file says, so each expectation below fails if
  // its parameter is not applied.
  WEEK.liveValue = false;
  PARK_SOFT.liveValue = true;
  LEARN_SOFT.liveValue = true;
  AUTO_RANGE.liveValue = true;
  writeFile(
      "learned.xml",
      learnedXml("<parameter name=\"LATERAL_RANGE\" value=\"25\"/><parameter name=\"AUTO_RANGE\" value=\"false\"/>"
                 "<parameter name=\"WEEK\" value=\"true\"/><parameter name=\"PARK_SOFT\" value=\"false\"/>"
                 "<parameter name=\"LEARN_SOFT\" value=\"false\"/>"
                 "<parameter name=\"MAX_FIT\" value=\"5\"/>",
                 ""));
  Reading reading;
  readInto(reading, "learned.xml");
  EXPECT_TRUE(WEEK.value());
  EXPECT_FALSE(PARK_SOFT.value());
  EXPECT_FALSE(LEARN_SOFT.value());
  EXPECT_FALSE(AUTO_RANGE.value());
  EXPECT_EQ(LATERAL_RANGE.value(), 25);
  // The radius used for injection is a separate variable and has to follow LATERAL_RANGE.
  EXPECT_EQ(injectionRadiusNm.load(), 25.0);
  EXPECT_TRUE(logHas(log, "WEEK                    : true"));
  EXPECT_TRUE(logHas(log, "LATERAL_RANGE           : 25"));
  // Five half-hours are shown as (5 + 1) / 2 = 3 hours, the same sum as in the settings above.
  EXPECT_TRUE(logHas(log, "MAX_FIT                 : 5 (max number of half hours, is 3 hrs decimal)"));
  EXPECT_TRUE(logHas(log, "Read from learned airport file: \"learned.xml\""));
}

namespace autorange {
// The hooks in the next test capture nothing, so what they record has to live outside the test. -1
// means that no range has been kept yet.
std::int32_t kept = -1;
int computed = 0;
}  // namespace autorange

// Switching to the automatic range has to remember the manual one, and switching back has to
// restore it. The hooks stand in for the code that stores and computes these ranges.
TEST(LearnedSettings, AutoRangeKeepsAndRestoresTheManualRange) {
  LogFixture log;
  autorange::kept = -1;
  autorange::computed = 0;
  learnedRangeHooks.keepManualRange = [](std::int32_t nm) { autorange::kept = nm; };
  learnedRangeHooks.manualRange = []() -> std::int32_t { return 33; };
  learnedRangeHooks.computeAutoRange = [] { ++autorange::computed; };
  AUTO_RANGE.liveValue = false;
  // Differs from the 18 in the file, which tells whether the range is kept before or after the
  // file's value has been taken.
  LATERAL_RANGE.liveValue = 40;
  writeFile("on.xml", learnedXml("<parameter name=\"LATERAL_RANGE\" value=\"18\"/>"
                                 "<parameter name=\"AUTO_RANGE\" value=\"true\"/>",
                                 ""));
  Reading on;
  readInto(on, "on.xml");
  EXPECT_TRUE(AUTO_RANGE.value());
  EXPECT_EQ(autorange::kept, 18) << "the file's manual range is the one to go back to";
  EXPECT_EQ(autorange::computed, 1);

  // This file names no LATERAL_RANGE, so on switching off the range comes from the manualRange
  // hook, here 33.
  writeFile("off.xml", learnedXml("<parameter name=\"AUTO_RANGE\" value=\"false\"/>", ""));
  Reading off;
  readInto(off, "off.xml");
  EXPECT_FALSE(AUTO_RANGE.value());
  EXPECT_EQ(LATERAL_RANGE.value(), 33);
  EXPECT_EQ(injectionRadiusNm.load(), 33.0);
  // Still 1, since switching off must not start another computation.
  EXPECT_EQ(autorange::computed, 1);
  // The hooks are shared, so the test ones must not stay in place for the tests that follow.
  learnedRangeHooks = {};
}

TEST(LearnedSettings, OtherAirportNameIsANoticeAndReadingGoesOn) {
  LogFixture log;
  // Has no parkpositions element either, which does not make the file unusable.
  writeFile("learned.xml", std::string(metaBlock) +
                               "<parameters><parameter name=\"airport_name\" value=\"Elsewhere\"/>"
                               "<parameter name=\"parking_percentage\" value=\"40\"/></parameters>");
  Reading reading;
  readInto(reading, "learned.xml");
  EXPECT_EQ(gf_statusLineSnapshot().noticeText,
            "Warning: learned file airport name: \"Elsewhere\" differs from archived file airport name: \"Test "
            "Field\"");
  EXPECT_EQ(parking_percentage.value(), 40);
  EXPECT_EQ(reading.outcome, LearnedRead::used);
}

// Each stand is rated separately for real and soft options, and the ratings are averaged by stand
// weight. Stands without options add weight but no points, so they pull the result down. The
// result is a pair of real and soft factor.
TEST(QualityFactor, RatesTheLearnedOptionsByStandWeight) {
  struct Case {
    const char* what;
    std::vector<ParkingPosition> stands;
    std::pair<std::int32_t, std::int32_t> factors;
  };
  // Takes the stand by value, so each case gets its own stand with its own options.
  const auto with = [](ParkingPosition s, std::vector<StandOption> options) {
    s.options = std::move(options);
    return s;
  };
  // One option with 4 half-hours on one day gives 20 for the option, 10000 for having any, 100 for
  // the weekday and 2 x 4, together 10128. Times 0.00625 this is 63.3, rounded to 63; a second,
  // empty stand of equal weight halves it to 31.65, rounded to 32.
  const std::vector<Case> cases = {
      {"no options anywhere", {stand("A"), stand("B")}, {-1, -1}},
      {"one real option of 4 half-hours", {with(stand("A"), {option(1, 1, setOf({1, 2, 3, 4}))})}, {63, 0}},
      {"and a stand without options", {with(stand("A"), {option(1, 1, setOf({1, 2, 3, 4}))}), stand("B")}, {32, 0}},
      // (20 + 10000 + 100 + 2) x 1.5 / (1.5 + 1.0) x 0.00625 = 37.96
      {"a 10 m stand weighs 1.5", {with(stand("A", 10.0), {option(1, 1, setOf({1}))}), stand("B")}, {38, 0}},
      // 10122 x 0.3 / (0.3 + 1.5) x 0.00625 = 10.54
      {"a 7 m stand weighs 0.3", {with(stand("A", 7.0), {option(1, 1, setOf({1}))}), stand("B", 9.0)}, {11, 0}},
      // soft: 20 x 2 + 10000 + 100 x 2 + 2 x 3 = 10246 -> 64.04; real: dropped and other days do not count
      {"soft options on two days, a dropped real one",
       {with(stand("A"),
             {option(1, 1, setOf({1}), true), option(2, 2, setOf({2, 3}), true), option(0, 3, setOf({1}))})},
       {0, 64}},
      // 20 x 2 + 10000 + 100 x 1 + 2 x 2 = 10144 -> 63.4; day 9 adds no weekday
      {"a day outside the week", {with(stand("A"), {option(1, 1, setOf({1})), option(2, 9, setOf({2}))})}, {63, 0}},
      // 4000 + 10000 + 100 + 2 x 600 = 15300 -> 95.6
      {"counts and half-hours are capped",
       {with(stand("A"),
             [] {
               std::vector<StandOption> many;
               HalfHourSet all;
               for (int h = 0; h < 48; ++h) all.set(h);
               // 300 options would give 20 x 300 = 6000 points and 300 x 48 = 14400 half-hours,
               // well above the caps of 4000 points and 600 half-hours.
               for (int i = 1; i <= 300; ++i) many.push_back(option(i, 1, all));
               return many;
             }())},
       {96, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lf_QualityFactor(c.stands), c.factors);
  }
  // The form without an argument rates the shared list of stands, so it has to agree with the
  // result of the same case above.
  parkingPositions = cases[1].stands;
  EXPECT_EQ(lf_QualityFactor(), (std::pair<std::int32_t, std::int32_t>{63, 0}));
}

TEST(QualityFactor, TextShowsTheSoftFactorOnlyWhileTheRealOneIsLow) {
  // -1 means that there is nothing to rate. Two blanks keep the width of a normal factor.
  EXPECT_EQ(lf_qualityText({-1, -1}), "  ");
  EXPECT_EQ(lf_qualityText({30, 12}), "30/12");
  // Each number is filled up to two places, and 100 simply takes three.
  EXPECT_EQ(lf_qualityText({3, 0}), " 3/ 0");
  EXPECT_EQ(lf_qualityText({44, 100}), "44/100");
  // From 45 on the real factor stands alone; 44 in the case before is the last value that still
  // shows the soft one.
  EXPECT_EQ(lf_qualityText({45, 12}), "45");
  EXPECT_EQ(lf_qualityText({80, 12}), "80");
}

// Two options are duplicates if registration, airline, type, day and the soft mark are equal and
// their half-hours overlap. Callsign and sequence play no part, as the same aircraft may come back
// under another flight.
TEST(DuplicateOption, NeedsEqualKindAndOneCommonHalfHour) {
  const StandOption base = option(1, 2, setOf({10, 11}));
  struct Case {
    const char* what;
    StandOption other;
    bool duplicate;
  };
  // Each of these shares half-hour 11 with the base and differs in one field that matters, or does
  // not, so the result depends on that field alone.
  StandOption otherAirline = option(5, 2, setOf({11}));
  otherAirline.airline = "CLH";
  StandOption otherType = option(5, 2, setOf({11}));
  otherType.type = "A321";
  StandOption otherCallsign = option(5, 2, setOf({11}));
  otherCallsign.callsign = "ZZZ";
  // The first case shares only half-hour 11 and brings 40 as well, which shows that one common
  // position is enough.
  const std::vector<Case> cases = {
      {"one common half-hour", option(5, 2, setOf({11, 40})), true},
      {"other callsign still a duplicate", otherCallsign, true},
      {"disjoint half-hours", option(5, 2, setOf({12})), false},
      {"other day", option(5, 3, setOf({10})), false},
      {"soft", option(5, 2, setOf({10}), true), false},
      {"other registration", option(5, 2, setOf({10}), false, true, "D-XXXX"), false},
      {"other airline", otherAirline, false},
      {"other type", otherType, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lf_isDuplicateOption(c.other, base), c.duplicate);
  }
}

// A publisher text becomes a single folder name. What is refused is whatever could act as a path,
// a drive or a control character.
TEST(SafePathComponent, RefusesWhatCouldLeaveTheFolder) {
  // Dots inside a name do no harm, and bytes above 127 are accepted, so publishers with accents
  // keep their name.
  for (const char* good : {"Big Co", "simaddon", "Ab.c", "x..y", "Ünïcode"})
    EXPECT_TRUE(gf_isSafePathComponent(good)) << good;
  // "..." shows that names made only of dots are refused in general, not just the two with a
  // meaning in paths. \x7f is a control character although it lies above the printable range.
  for (const char* bad : {"", ".", "..", "...", "a/b", "a\\b", "C:", "a\nb", "a\x7f"})
    EXPECT_FALSE(gf_isSafePathComponent(bad)) << bad;
  // Every character here is allowed, so it is the length of 256 alone that leads to the refusal.
  EXPECT_FALSE(gf_isSafePathComponent(std::string(256, 'a')));
}

}  // namespace
