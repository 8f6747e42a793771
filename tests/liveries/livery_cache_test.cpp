/*
 * Checks the order and equality of livery records and the XML cache that lf_writeLiveriesScanned
 * saves and lf_readLiveriesScanned loads. Both work on the shared list scannedLiveries and the
 * file liveriesScannedFile, so a cache test sets up list or file, makes the call and then looks at
 * list, file and log. Sorting and dropping duplicates is a separate step, which reading does not
 * repeat. The writer needs the output folder to exist already; a bad file makes the reader throw
 * and leaves the list empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "liveries/livery_cache.h"
#include "liveries/livery_data.h"
#include "livery_records.h"
#include "shell/errors.h"
#include "shell/file_layout.h"
#include "shell/shell_test_support.h"

using namespace hvl;
namespace fs = std::filesystem;
using livery_testing::livery;
using testing_support::LogFixture;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Compares the priority as well, which isSameLivery leaves out, so the round trip can show that it
// comes back as 0.
bool sameFields(const LiveryData& a, const LiveryData& b) {
  return a.airl == b.airl && a.type == b.type && a.title == b.title && a.atcid == b.atcid && a.priority == b.priority &&
         a.cargo == b.cargo;
}

// Puts a bar after each title, the last one too, so one string comparison checks number, order and
// text of the records. An empty list gives an empty string.
std::string titles(const std::list<LiveryData>& list) {
  std::string text;
  for (const LiveryData& record : list) text += record.title + "|";
  return text;
}

// Head for the hand-written caches. The test of the missing meta entries leaves it out to get the
// warning.
const char* const metaBlock =
    "<meta><info name=\"author\" value=\"VNTR_P3D\"/><info name=\"version\" value=\"1.0.0\"/>"
    "<info name=\"date\" value=\"Jan  1, 2025\"/></meta>\n";

// Makes the parent folder first, so that a test can place a cache without the folder step of the
// start-up.
void writeCache(const std::string& body) {
  fs::create_directories(liveriesScannedFile.parent_path());
  writeFile(liveriesScannedFile, body);
}

// Looks for a whole line, not a part of one. The lines are stored once because begin and end must
// come from the same vector.
bool logged(const LogFixture& log, const std::string& line) {
  const auto lines = log.lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

// Each row changes one field of the base record, so a wrong answer points to that field. The title
// row differs by one trailing blank, which shows that texts are compared untrimmed. Both
// directions are asked, since equality has to be symmetric.
TEST(LiveryOrder, SameLiveryIgnoresOnlyThePriority) {
  const LiveryData base = livery("KLM", "B738", "KLM 737", "PH-BXA", false, 3);
  struct Case {
    const char* name;
    LiveryData other;
    bool same;
  };
  const Case cases[] = {
      {"other priority", livery("KLM", "B738", "KLM 737", "PH-BXA", false, 7), true},
      {"other cargo flag", livery("KLM", "B738", "KLM 737", "PH-BXA", true, 3), false},
      {"other title", livery("KLM", "B738", "KLM 737 ", "PH-BXA", false, 3), false},
      {"other airline", livery("KLC", "B738", "KLM 737", "PH-BXA", false, 3), false},
      {"other type", livery("KLM", "B737", "KLM 737", "PH-BXA", false, 3), false},
      {"other registration", livery("KLM", "B738", "KLM 737", "PH-BXB", false, 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isSameLivery(base, c.other), c.same);
    EXPECT_EQ(isSameLivery(c.other, base), c.same);
  }
}

// The later fields are set against the expected answer: in "airline first" AAL comes before BAW
// although its type ZZZZ, title and registration are all greater. Only the field under test can
// therefore give true. A record must not come before itself, or the sort would have no valid order
// to work with.
TEST(LiveryOrder, OrdersByAirlineTypeRegistrationThenTitle) {
  struct Case {
    const char* name;
    LiveryData a;
    LiveryData b;
    bool before;
  };
  const Case cases[] = {
      {"itself", livery("KLM", "B738", "T", "R"), livery("KLM", "B738", "T", "R"), false},
      {"airline first", livery("AAL", "ZZZZ", "Z", "Z"), livery("BAW", "A320", "A", "A"), true},
      {"then type", livery("KLM", "A320", "Z", "Z"), livery("KLM", "B738", "A", "A"), true},
      {"then registration before title", livery("KLM", "B738", "Z", "PH-A"), livery("KLM", "B738", "A", "PH-B"), true},
      {"empty registration first", livery("KLM", "B738", "Z", ""), livery("KLM", "B738", "A", "A"), true},
      {"equal otherwise: by title", livery("KLM", "B738", "Alpha", ""), livery("KLM", "B738", "Beta", ""), true},
      {"prefix first", livery("KL", "B738", "T", ""), livery("KLM", "B738", "T", ""), true},
      {"byte order: capitals before small", livery("KLM", "B738", "a", ""), livery("KLM", "B738", "B", ""), false},
      {"cargo and priority take no part", livery("KLM", "B738", "T", "", true, 1),
       livery("KLM", "B738", "T", "", false, 9), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isLiveryBefore(c.a, c.b), c.before);
  }
}

// The three KLM records are equal to the order, so a stable sort leaves them as 2, 5 and 1 by
// priority behind the two AAL ones. Dropping neighbours that are the same livery then removes the
// second AAL and the KLM with priority 5, and three of the five records remain. An unstable sort
// could keep priority 5 instead.
TEST(LiveryOrder, SortIsStableAndKeepsTheFirstOfEqualRecords) {
  std::list<LiveryData> list = {
      livery("KLM", "B738", "second", "", false, 2),
      livery("AAL", "A320", "first", ""),
      livery("KLM", "B738", "second", "", false, 5),  // equal to the first "second" but for the rank
      livery("KLM", "B738", "second", "", true, 1),   // differs in cargo: stays
      livery("AAL", "A320", "first", ""),
  };
  lf_sortAndUniqueLiveries(list);
  ASSERT_EQ(titles(list), "first|second|second|");
  auto it = list.begin();
  ++it;
  EXPECT_EQ(it->priority, 2);  // the first of the run stays
  EXPECT_FALSE(it->cargo);
  ++it;
  EXPECT_TRUE(it->cargo);
}

// The records are deliberately out of order, ZZZ before KLM before AAL, so a writer or reader that
// sorted them would fail the comparison by position.
TEST(LiveryCache, RoundTripKeepsRecordsAndOrderWithPriorityZero) {
  LogFixture log;
  const std::list<LiveryData> written = {
      livery("ZZZ", "C172", "Cessna & \"Friends\" <white>", "", false, 4),
      livery("KLM", "B738", "KLM 'Orange' > Blue", "PH-BXA", true, 1),
      livery("AAL", "A320", "American", "N101AA", false, 10),
  };
  fs::create_directories(outputFolder);  // as the start-up makes it
  scannedLiveries = written;
  lf_writeLiveriesScanned();
  EXPECT_TRUE(logged(log, "\"" + liveriesScannedFile.string() + "\" saved"));
  EXPECT_TRUE(logged(log, "3 liveries in " + liveriesScannedFile.string()));

  const std::string text = readFile(liveriesScannedFile);
  // A search that may start at position 0 at the latest, which makes it a test for the beginning
  // of the text.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\"", 0), 0u);
  EXPECT_LT(text.find("<meta>"), text.find("<liveries>"));
  // Attribute order; cargo only when set; atcid always.
  // Escaped where XML needs it ('>' may stand as it is inside an attribute).
  EXPECT_NE(text.find("<liv airl=\"ZZZ\" type=\"C172\" title=\"Cessna &amp; &quot;Friends&quot; &lt;white"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("white>\" atcid=\"\" />"), std::string::npos) << text;
  EXPECT_NE(text.find("<liv airl=\"KLM\" type=\"B738\" cargo=\"true\" title="), std::string::npos) << text;
  // The rank is not saved, which is why the reader can give nothing but 0 for it.
  EXPECT_EQ(text.find("priority"), std::string::npos);

  // Emptied so that the records compared below can come from the file alone.
  scannedLiveries.clear();
  lf_readLiveriesScanned();
  ASSERT_EQ(scannedLiveries.size(), written.size());
  auto read = scannedLiveries.begin();
  // Taken by value, because the priority is changed to what the reader gives; the written ranks
  // were 4, 1 and 10.
  for (LiveryData expected : written) {
    expected.priority = 0;
    EXPECT_TRUE(sameFields(*read, expected)) << read->title;
    ++read;
  }
  EXPECT_TRUE(logged(log, "No scan done, 3 liveries read from " + liveriesScannedFile.string()));
}

// With nothing to save, even the count line is left out, unlike after a failed save.
TEST(LiveryCache, EmptyListWritesNothingAndLogsNothing) {
  LogFixture log;
  scannedLiveries.clear();
  lf_writeLiveriesScanned();
  EXPECT_FALSE(fs::exists(liveriesScannedFile));
  EXPECT_TRUE(log.lines().empty());
}

TEST(LiveryCache, FailedSaveIsLoggedAndTheCountStillWritten) {
  LogFixture log;
  // No output folder: the save cannot be made.
  scannedLiveries = {livery("KLM", "B738", "t", "")};
  lf_writeLiveriesScanned();
  EXPECT_FALSE(fs::exists(liveriesScannedFile));
  // Compares the complete log, so the order counts: first the failure, then the count. That 1 is
  // the length of the list, not a number of records saved.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"could not save to \"" + liveriesScannedFile.string() + "\"",
                                                   "1 liveries in " + liveriesScannedFile.string()}));
}

// In these rows true, yes, 1, Y and T switch cargo on, while false, no and 0 leave it off, as does
// a missing attribute. The title repeats the value under test, so a failure names it.
TEST(LiveryCache, ReadsCargoByTheBooleanRuleAndMissingAttributesAsEmpty) {
  LogFixture log;
  writeCache(std::string(metaBlock) +
             "<liveries>"
             "<liv airl=\"A\" type=\"T\" title=\"true\" cargo=\"true\" atcid=\"\"/>"
             "<liv airl=\"A\" type=\"T\" title=\"yes\" cargo=\"yes\" atcid=\"\"/>"
             "<liv airl=\"A\" type=\"T\" title=\"one\" cargo=\"1\" atcid=\"\"/>"
             "<liv airl=\"A\" type=\"T\" title=\"Y\" cargo=\"Y\" atcid=\"\"/>"
             "<liv airl=\"A\" type=\"T\" title=\"T\" cargo=\"T\" atcid=\"\"/>"
             "<liv airl=\"A\" type=\"T\" title=\"false\" cargo=\"false\" atcid=\"\"/>"
             "<liv airl=\"A\" type=\"T\" title=\"no\" cargo=\"no\" atcid=\"\"/>"
             "<liv airl=\"A\" type=\"T\" title=\"zero\" cargo=\"0\" atcid=\"\"/>"
             "<liv title=\"bare\"/>"
             "</liveries>\n");
  lf_readLiveriesScanned();
  const std::vector<std::pair<std::string, bool>> expected = {{"true", true}, {"yes", true},   {"one", true},
                                                              {"Y", true},    {"T", true},     {"false", false},
                                                              {"no", false},  {"zero", false}, {"bare", false}};
  // Stops the test if the lengths differ, because the loop below steps through both lists with one
  // count.
  ASSERT_EQ(scannedLiveries.size(), expected.size());
  auto it = scannedLiveries.begin();
  for (const auto& [title, cargo] : expected) {
    EXPECT_EQ(it->title, title);
    EXPECT_EQ(it->cargo, cargo) << title;
    ++it;
  }
  EXPECT_EQ(scannedLiveries.back().airl, "");
  EXPECT_EQ(scannedLiveries.back().atcid, "");
}

// The file holds the same record twice with another between them, and all three come back in
// place. Reading neither sorts nor drops duplicates, so a list that needs either has to go through
// lf_sortAndUniqueLiveries.
TEST(LiveryCache, HandEditedUnsortedCacheIsReadAsItStands) {
  LogFixture log;
  writeCache(std::string(metaBlock) +
             "<liveries>"
             "<liv airl=\"KLM\" type=\"B738\" title=\"b\" atcid=\"\"/>"
             "<liv airl=\"AAL\" type=\"A320\" title=\"a\" atcid=\"\"/>"
             "<liv airl=\"KLM\" type=\"B738\" title=\"b\" atcid=\"\"/>"
             "</liveries>\n");
  lf_readLiveriesScanned();
  EXPECT_EQ(titles(scannedLiveries), "b|a|b|");
}

// The old record must be gone, which shows that reading does not append.
TEST(LiveryCache, ReadReplacesWhatTheListHeld) {
  LogFixture log;
  writeCache(std::string(metaBlock) + "<liveries><liv airl=\"A\" type=\"T\" title=\"new\" atcid=\"\"/></liveries>");
  scannedLiveries = {livery("OLD", "OLD", "old", "")};
  lf_readLiveriesScanned();
  EXPECT_EQ(titles(scannedLiveries), "new|");
}

TEST(LiveryCache, MissingMetaEntriesAreOnlyWarnedAbout) {
  LogFixture log;
  writeCache("<liveries><liv airl=\"A\" type=\"T\" title=\"t\" atcid=\"\"/></liveries>");
  lf_readLiveriesScanned();
  EXPECT_EQ(scannedLiveries.size(), 1u);
  EXPECT_TRUE(logged(log, "===> meta data incorrect?"));
}

// A file that is not well-formed or is cut off gives the same "not found" message as an absent
// one. A file that parses but lacks the liveries element gets 52, and an element without a single
// liv child gets 533, whether it is empty or holds other children.
TEST(LiveryCache, BadFilesThrowTheirUserErrors) {
  const std::string path = liveriesScannedFile.string();
  struct Case {
    const char* name;
    const char* body;  // null: no file
    std::string message;
  };
  const std::string notFound = "51: File " + path + " not found";
  const Case cases[] = {
      {"missing", nullptr, notFound},
      {"not well-formed", "<meta></meta><liveries><liv title=\"a\"></liveries>", notFound},
      {"truncated", "<meta></meta>\n<liveries>\n<liv airl=\"A\" type=\"T\" title=\"t\" atc", notFound},
      {"no liveries element", "<meta></meta><livery><liv title=\"a\"/></livery>",
       "52: " + path + " does not contain a <liveries> section"},
      {"only other children", "<meta></meta><liveries><livx title=\"a\"/><other/></liveries>",
       "533: " + path + " does not contain liveries"},
      {"empty liveries", "<meta></meta><liveries/>", "533: " + path + " does not contain liveries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogFixture log;
    // A null body leaves the file unwritten, so that row counts on no cache being there when it
    // runs.
    if (c.body != nullptr) writeCache(c.body);
    // A leftover record, so that the last check shows the list is emptied even when the read
    // fails.
    scannedLiveries = {livery("OLD", "OLD", "old", "")};
    try {
      lf_readLiveriesScanned();
      // Reached when the read returns normally; an exception of another type is not caught here
      // and fails the test through the framework.
      ADD_FAILURE() << "no exception";
    } catch (const UserErrorException& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_TRUE(scannedLiveries.empty());
  }
}
