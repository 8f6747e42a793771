/*
 * Runs the reading and writing of the park airport list against real files in a working folder and
 * compares the list, the log lines, the status notice and the file bytes with exact expectations.
 * A read goes from the file text, through the airport table, into the global parkAirports, and
 * then adds airports found in the third-party folder. A write takes the front entry of that list
 * back into the file. The list, the airport table and the status line are globals, so the fixture
 * resets them around each test. The list is shared with another thread and guarded by
 * parkAirportsMutex.
 */
#include "parking/park_airport_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/format.h"
#include "refdata/airports_database.h"
#include "shell/file_layout.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"

using namespace hvl;
using testing::ElementsAre;
using testing::UnorderedElementsAre;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

namespace fs = std::filesystem;

constexpr char notFoundLine[] = "airports/my_park_airports.txt not found";

using Entry = std::pair<std::string, std::string>;  // icao, reserved stand

// A working folder with Log.txt and the airports folders, and a handful of airports.
class ParkAirportList : public testing::Test {
 protected:
  // Swaps the global airport table for four known airports and keeps the previous one for
  // TearDown, so whether a code counts as known depends only on this test.
  void SetUp() override {
    savedAirports_ = std::exchange(airportList, {{"EDDF", "FRA", 50.033, 8.570, 364.0},
                                                 {"EHAM", "AMS", 52.308, 4.764, -11.0},
                                                 {"LFPG", "CDG", 49.013, 2.550, 392.0},
                                                 {"LOWW", "VIE", 48.110, 16.570, 600.0}});
    freshFolder();
  }
  void TearDown() override {
    log_.reset();
    airportList = std::move(savedAirports_);
    parkAirports.clear();
    gf_resetStatusLine();
  }

  // A new empty working folder, for each case of a table.
  void freshFolder() {
    // The log is replaced before the folders are made, so table tests can call this per case and
    // compare complete logs without lines from the case before.
    log_.reset();
    log_.emplace();
    fs::create_directories(myThirdpartyFolder);
    parkAirports.clear();
    gf_resetStatusLine();
  }
  // The text must bring its own line ends, since the cases mix CRLF, bare LF and a last line with
  // none.
  static void writeList(std::string_view text) { writeFile(myParkAirportsFile, text); }
  static void addThirdParty(const std::string& name) { writeFile(myThirdpartyFolder / name, "<x/>"); }
  std::vector<std::string> logLines() const { return log_->lines(); }
  static std::string notice() { return gf_statusLineSnapshot().noticeText; }
  // Takes the mutex itself, so tests call it before they lock. Position and distance stay zero.
  static void setList(const std::vector<Entry>& list) {
    std::lock_guard lock(parkAirportsMutex);
    parkAirports.clear();
    for (const auto& [icao, stand] : list) parkAirports.push_back(ParkAirportEntry{icao, stand, {}, 0.0});
  }

 private:
  std::optional<testing_support::LogFixture> log_;
  std::vector<AirportRecord> savedAirports_;
};

// Copies code and stand under the lock and returns them by value, so the comparison runs after the
// lock is released.
std::vector<Entry> entries() {
  std::lock_guard lock(parkAirportsMutex);
  std::vector<Entry> out;
  for (const auto& e : parkAirports) out.emplace_back(e.icao, e.reservedStand);
  return out;
}

// The plural starts at two: 1 gives "1 park airport read from", 3 gives "3 park airports read
// from". Zero is not used, because an empty file logs no count.
std::string countLine(int n) {
  return hvl::format("{} park airport{} read from \"my_park_airports.txt\"", n, n > 1 ? "s" : "");
}

// An expected result of false goes with an unknown airport code; the valid lines of the same file
// are still expected in entries. An empty notice means none was shown.
struct ReadCase {
  const char* name;
  const char* file;
  std::vector<Entry> entries;
  bool result;
  std::vector<std::string> log;
  const char* notice;
};

}  // namespace

// Only an unknown code turns the answer false and sets the notice. A line with three fields or a
// repeated airport is logged and skipped, yet the read still answers true.
TEST_F(ParkAirportList, ReadsEachKindOfLine) {
  const std::vector<ReadCase> cases = {
      {"code alone", "EHAM\r\n", {{"EHAM", ""}}, true, {countLine(1)}, ""},
      {"code and stand", "EHAM,D7\r\n", {{"EHAM", "D7"}}, true, {countLine(1)}, ""},
      {"blanks around the fields", "EHAM , D7\r\n", {{"EHAM", "D7"}}, true, {countLine(1)}, ""},
      {"tabs and bare line feeds", "\tEHAM\t,\tD7 \nLOWW\n", {{"EHAM", "D7"}, {"LOWW", ""}}, true, {countLine(2)}, ""},
      {"empty stand", "EHAM,\r\n", {{"EHAM", ""}}, true, {countLine(1)}, ""},
      {"three fields refused",
       "EHAM,D7,X\r\nLOWW\r\n",
       {{"LOWW", ""}},
       true,
       {"===> my_park_airports.txt:EHAM,D7,X wrong syntax, skipped", countLine(1)},
       ""},
      {"lower case is unknown",
       "eham\r\nLOWW,B2\r\n",
       {{"LOWW", "B2"}},
       false,
       {"airport eham is unknown", countLine(1)},
       "airport eham is unknown"},
      {"unknown with a stand, then more lines",
       "XXXX,A1\r\nEDDF\r\nLOWW\r\n",
       {{"EDDF", ""}, {"LOWW", ""}},
       false,
       {"airport XXXX is unknown", countLine(2)},
       "airport XXXX is unknown"},
      {"double keeps the first stand",
       "EHAM,D7\r\nEHAM,B2\r\n",
       {{"EHAM", "D7"}},
       true,
       {"===> my_park_airports.txt:EHAM double, skipped", countLine(1)},
       ""},
      {"file order kept",
       "LOWW\r\nEDDF\r\nEHAM\r\n",
       {{"LOWW", ""}, {"EDDF", ""}, {"EHAM", ""}},
       true,
       {countLine(3)},
       ""},
      {"empty and blank lines ignored, no final line end",
       "\r\n   \r\n\t\r\nEDDF\r\n\r\nLOWW",
       {{"EDDF", ""}, {"LOWW", ""}},
       true,
       {countLine(2)},
       ""},
      {"empty file", "", {}, true, {}, ""},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    freshFolder();
    writeList(c.file);
    EXPECT_EQ(gf_readParkAirports(), c.result);
    EXPECT_EQ(entries(), c.entries);
    EXPECT_EQ(logLines(), c.log);
    EXPECT_EQ(notice(), c.notice);
  }
}

// The stale LOWW entry must vanish completely: position and distance of the new entry come from
// the read, not from the 1.0, 2.0 and 9.0 left behind.
TEST_F(ParkAirportList, EntryCarriesTheAirportPositionAndNoDistance) {
  writeList("EHAM,D7\r\n");
  {
    std::lock_guard lock(parkAirportsMutex);
    parkAirports.push_back({"LOWW", "old", {1.0, 2.0}, 9.0});  // the read starts afresh
  }
  ASSERT_TRUE(gf_readParkAirports());
  // Held to the end of the test because e refers into the shared list.
  std::lock_guard lock(parkAirportsMutex);
  // Must be an ASSERT: front() on an empty list would be undefined behaviour.
  ASSERT_EQ(parkAirports.size(), 1u);
  const ParkAirportEntry& e = parkAirports.front();
  EXPECT_EQ(e.icao, "EHAM");
  EXPECT_EQ(e.reservedStand, "D7");
  EXPECT_DOUBLE_EQ(e.position.lat, 52.308);
  EXPECT_DOUBLE_EQ(e.position.lon, 4.764);
  EXPECT_EQ(e.distanceNm, 0.0);
}

// With no file there is no count line either, only the not-found line followed by the third-party
// count.
TEST_F(ParkAirportList, MissingFileKeepsTheThirdPartyAirportsAndAnswersTrue) {
  addThirdParty("LFPG.xml");
  EXPECT_TRUE(gf_readParkAirports());
  EXPECT_EQ(entries(), (std::vector<Entry>{{"LFPG", ""}}));
  EXPECT_THAT(logLines(), ElementsAre(notFoundLine, "1 park airport added from my_thirdparty folder(-s) "));
}

// LFPG has two files but gives one entry, and the logged count covers only airports newly added:
// five items in the folder, one added.
TEST_F(ParkAirportList, ThirdPartyAirportAddedOnceAtTheEnd) {
  writeList("EHAM,D7\r\n");
  addThirdParty("LFPG.xml");
  addThirdParty("LFPG.txt");
  addThirdParty("EHAM.xml");                            // already listed: its stand stays
  addThirdParty("XXXX.xml");                            // unknown: passed over without a word
  fs::create_directories(myThirdpartyFolder / "EDDF");  // a folder, not an airport file
  EXPECT_TRUE(gf_readParkAirports());
  EXPECT_EQ(entries(), (std::vector<Entry>{{"EHAM", "D7"}, {"LFPG", ""}}));
  EXPECT_THAT(logLines(), ElementsAre(countLine(1), "1 park airport added from my_thirdparty folder(-s) "));
  EXPECT_EQ(notice(), "");
}

TEST_F(ParkAirportList, ThirdPartyAirportsAddedToAnEmptyFile) {
  writeList("");
  addThirdParty("LFPG.xml");
  addThirdParty("LOWW.txt");
  EXPECT_TRUE(gf_readParkAirports());
  // Compared without order, since directory iteration has no specified order.
  EXPECT_THAT(entries(), UnorderedElementsAre(Entry{"LFPG", ""}, Entry{"LOWW", ""}));
  EXPECT_THAT(logLines(), ElementsAre("2 park airports added from my_thirdparty folder(-s) "));
}

// Without the folder, listing it throws. The notice for the unknown code must already be visible
// by then.
TEST_F(ParkAirportList, UnlistableThirdPartyFolderPropagatesAfterShowingTheNotice) {
  fs::remove_all(myThirdpartyFolder);
  writeList("eham\r\nLOWW\r\n");
  EXPECT_THROW(gf_readParkAirports(), fs::filesystem_error);
  EXPECT_EQ(notice(), "airport eham is unknown");
  // The lock was given back.
  fs::create_directories(myThirdpartyFolder);
  // A mutex still locked by the failed read would hang here. The answer is false because of eham,
  // and LOWW appears once, not twice, because the list is rebuilt.
  EXPECT_FALSE(gf_readParkAirports());
  EXPECT_EQ(entries(), (std::vector<Entry>{{"LOWW", ""}}));
}

// The limit is strict: 3000 airports give no warning, 3001 give exactly one, and the read answers
// true in both cases.
TEST_F(ParkAirportList, WarnsOnceAboveThreeThousandAirports) {
  struct Case {
    int count;
    bool warned;
  };
  for (const Case c : {Case{3000, false}, Case{3001, true}}) {
    SCOPED_TRACE(c.count);
    freshFolder();
    // The generated codes must be in the airport table, or each line would be refused as unknown.
    // TearDown puts the real table back.
    airportList.clear();
    std::string file;
    for (int i = 0; i < c.count; ++i) {
      // Padding to four digits makes each code distinct, such as K0007 for 7, so none is dropped
      // as a double.
      const std::string code = hvl::format("K{:04}", i);
      airportList.push_back({code, "", 0.0, 0.0, 0.0});
      file += code + "\r\n";
    }
    writeList(file);
    EXPECT_TRUE(gf_readParkAirports());
    EXPECT_EQ(entries().size(), static_cast<std::size_t>(c.count));
    const auto lines = logLines();
    const auto warnings = std::count_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.rfind("Warning: There are ", 0) == 0; });
    EXPECT_EQ(warnings, c.warned ? 1 : 0);
    EXPECT_EQ(lines.front(), countLine(c.count));
    if (c.warned) {
      EXPECT_THAT(notice(), testing::StartsWith("Warning: There are "));
      EXPECT_THAT(notice(), testing::HasSubstr("(3001)"));
      EXPECT_THAT(notice(), testing::HasSubstr("my_park_airports.txt"));
    } else {
      EXPECT_EQ(notice(), "");
    }
  }
}

// The lookup is called with the mutex already held. A prefix such as "EHA" and an empty code must
// not match.
TEST_F(ParkAirportList, ListedComparesCodesExactly) {
  setList({{"EHAM", ""}});
  std::lock_guard lock(parkAirportsMutex);
  EXPECT_TRUE(lf_isParkAirportListed("EHAM"));
  EXPECT_FALSE(lf_isParkAirportListed("eham"));
  EXPECT_FALSE(lf_isParkAirportListed("EHA"));
  EXPECT_FALSE(lf_isParkAirportListed(""));
}

namespace {

// icao and stand form the front entry of the list; written is the whole file expected afterwards,
// byte for byte.
struct WriteCase {
  const char* name;
  std::optional<std::string> file;  // none: no file
  std::string icao;
  std::string stand;
  std::string written;
  std::vector<std::string> log;
};

}  // namespace

// A write changes or adds one line, then sorts all lines by byte value, drops repeats and ends
// each with CRLF. An update always leaves a comma, even with an empty stand, whereas a new entry
// without a stand has none.
TEST_F(ParkAirportList, WriteUpdatesAddsOrCreatesTheFirstAirportsLine) {
  // Traced for the repeats case: LOWW, EDDF, LOWW, blank, EDDF plus the new LFPG becomes blank,
  // EDDF, LFPG, LOWW. Where EHAM stands twice, B2 becomes D7 and then sorts behind the untouched
  // C3. Lower-case eham sorts after EHAM because its bytes are higher.
  const std::vector<WriteCase> cases = {
      {"stand put on the line",
       "EHAM\r\n",
       "EHAM",
       "D7",
       "EHAM,D7\r\n",
       {"my_park_airports.txt:EHAM,D7 updated stand"}},
      {"empty stand leaves a comma",
       "EHAM,B2\r\n",
       "EHAM",
       "",
       "EHAM,\r\n",
       {"my_park_airports.txt:EHAM, updated stand"}},
      {"line with blanks and more fields replaced whole",
       " EHAM , B2, x\r\n",
       "EHAM",
       "D7",
       "EHAM,D7\r\n",
       {"my_park_airports.txt:EHAM,D7 updated stand"}},
      {"new entry and sorted",
       "LOWW\r\nEDDF\r\n",
       "EHAM",
       "D7",
       "EDDF\r\nEHAM,D7\r\nLOWW\r\n",
       {"my_park_airports.txt:EHAM,D7 new entry"}},
      {"new entry without stand", "LOWW\r\n", "EHAM", "", "EHAM\r\nLOWW\r\n", {"my_park_airports.txt:EHAM new entry"}},
      {"only the first line of the airport changes",
       "EHAM,B2\r\nEHAM,C3\r\n",
       "EHAM",
       "D7",
       "EHAM,C3\r\nEHAM,D7\r\n",
       {"my_park_airports.txt:EHAM,D7 updated stand"}},
      {"codes compared byte for byte",
       "eham\r\n",
       "EHAM",
       "D7",
       "EHAM,D7\r\neham\r\n",
       {"my_park_airports.txt:EHAM,D7 new entry"}},
      {"bare line feeds, repeats and a blank line",
       "LOWW\nEDDF\nLOWW\n\nEDDF\n",
       "LFPG",
       "",
       "\r\nEDDF\r\nLFPG\r\nLOWW\r\n",
       {"my_park_airports.txt:LFPG new entry"}},
      {"created when missing",
       std::nullopt,
       "EHAM",
       "D7",
       "EHAM,D7\r\n",
       {"my_park_airports.txt created with EHAM,D7"}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    freshFolder();
    // Without a file the write takes the creating path, which has its own log text.
    if (c.file) writeList(*c.file);
    setList({{c.icao, c.stand}, {"LOWW", "Z9"}});  // only the first entry is written
    gf_writeParkAirports();
    EXPECT_EQ(readFile(myParkAirportsFile), c.written);
    EXPECT_EQ(logLines(), c.log);
    // Nothing but the list and the third-party folder is left: no temporary file.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(airportsFolder)) names.push_back(e.path().filename().string());
    EXPECT_THAT(names, UnorderedElementsAre("my_park_airports.txt", "my_thirdparty"));
  }
}

// The rewrite sorts the file, so the second read returns EHAM first although LOWW was the front
// entry when its stand was set.
TEST_F(ParkAirportList, WrittenStandIsReadBack) {
  writeList("LOWW\r\nEHAM\r\n");
  ASSERT_TRUE(gf_readParkAirports());
  {
    std::lock_guard lock(parkAirportsMutex);
    parkAirports.front().reservedStand = "F3";  // LOWW
  }
  gf_writeParkAirports();
  EXPECT_EQ(readFile(myParkAirportsFile), "EHAM\r\nLOWW,F3\r\n");
  ASSERT_TRUE(gf_readParkAirports());
  EXPECT_EQ(entries(), (std::vector<Entry>{{"EHAM", ""}, {"LOWW", "F3"}}));
}

TEST_F(ParkAirportList, WriteWithAnEmptyListDoesNothing) {
  gf_writeParkAirports();
  EXPECT_FALSE(fs::exists(myParkAirportsFile));
  EXPECT_THAT(logLines(), ElementsAre());
}

// With the parent folder gone the write fails. The log then holds the created line followed by the
// failure line.
TEST_F(ParkAirportList, FileThatCannotBeWrittenStaysAndIsReported) {
  fs::remove_all(airportsFolder);
  setList({{"EHAM", "D7"}});
  gf_writeParkAirports();
  EXPECT_FALSE(fs::exists(myParkAirportsFile));
  EXPECT_THAT(logLines(), ElementsAre("my_park_airports.txt created with EHAM,D7",
                                      "===> my_park_airports.txt could not be written"));
}

TEST_F(ParkAirportList, FileThatCannotBeReadIsNotReplaced) {
  // A folder in the file's place is refused before it is opened.
  fs::create_directories(myParkAirportsFile / "keep");
  setList({{"EHAM", "D7"}});
  gf_writeParkAirports();
  // The inner folder shows that the obstacle was left with its contents, neither removed nor
  // replaced.
  EXPECT_TRUE(fs::exists(myParkAirportsFile / "keep"));
  EXPECT_THAT(logLines(),
              ElementsAre("===> \"" + myParkAirportsFile.string() + "\" is not read: it is a folder, not a file",
                          "===> my_park_airports.txt could not be read, not rewritten"));
}

TEST_F(ParkAirportList, FileThatFailsPartWayIsNotReplaced) {
  // A file that opens but fails to read (/proc/self/mem fails at address 0): rewriting from the
  // lines read so far would lose the user's list.
  if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
  fs::create_directories(myParkAirportsFile.parent_path());
  fs::create_symlink("/proc/self/mem", myParkAirportsFile);
  setList({{"EHAM", "D7"}});
  gf_writeParkAirports();
  // Replacing the path with a new file would leave a regular file here, so the surviving link
  // proves that nothing was rewritten.
  EXPECT_TRUE(fs::is_symlink(myParkAirportsFile));
  EXPECT_THAT(logLines(), ElementsAre("===> my_park_airports.txt could not be read, not rewritten"));
}

// One thread sets a stand and rewrites the file while the other keeps reading it. Sorting keeps
// EHAM at the front throughout, so the writer goes on updating the same airport.
TEST_F(ParkAirportList, LinkThreadWriteRacesWithARead) {
  writeList("EHAM\r\nLOWW\r\n");
  ASSERT_TRUE(gf_readParkAirports());
  // Being constexpr, it can be used in the lambda below without a capture.
  constexpr int rounds = 40;
  std::vector<std::size_t> sizesSeen;
  std::thread link([] {
    for (int i = 0; i < rounds; ++i) {
      // As the link does when it ends: set the stand under the lock, then rewrite the file.
      {
        std::lock_guard lock(parkAirportsMutex);
        if (!parkAirports.empty() && parkAirports.front().icao == "EHAM") parkAirports.front().reservedStand = "D7";
      }
      gf_writeParkAirports();
    }
  });
  bool allTrue = true;
  for (int i = 0; i < rounds; ++i) {
    // The read stands on the left of && so that it still runs after an earlier false; the other
    // way round would end the race early.
    allTrue = gf_readParkAirports() && allTrue;
    sizesSeen.push_back(entries().size());
  }
  // Joined before the file is checked, so no write is under way. An early return before this point
  // would destroy a running thread object and terminate the program.
  link.join();
  EXPECT_TRUE(allTrue);
  // A read never met a half-written file.
  EXPECT_THAT(sizesSeen, testing::Each(2u));
  const std::string file = readFile(myParkAirportsFile);
  // The bare comma arises when a read falls between setting D7 and writing: it reloads EHAM with
  // the file's empty stand, and the write then stores "EHAM,".
  EXPECT_THAT(file, testing::AnyOf("EHAM,D7\r\nLOWW\r\n", "EHAM,\r\nLOWW\r\n"));
}
