/*
 * Checks how registrations end up in regcodeMap from three sources: the scanned liveries
 * themselves, the downloaded AIG file and the user's own text files, each overriding the one
 * before. Tests of the whole path first index some liveries through install, because a
 * registration for a title that is not installed is dropped, and call lf_checkInlineRegcodes ahead
 * of lf_processRegcodes. Others hand a line, folder or XML file straight to its reader and look at
 * the records, the return value and the log. A false result means something was refused, not that
 * nothing was read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "fake_update_host/fake_update_host.h"
#include "liveries/dont_use_titles.h"
#include "liveries/livery_data.h"
#include "liveries/livery_processing.h"
#include "liveries/regcodes.h"
#include "liveries/reset.h"
#include "livery_records.h"
#include "refdata/livery_indexes.h"
#include "refdata_fixtures/code_encoding.h"
#include "refdata_fixtures/reference_fixtures.h"
#include "shell/file_layout.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"

using namespace hvl;
namespace fs = std::filesystem;
using livery_testing::livery;
using testing_support::LogFixture;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
using Lines = std::vector<std::string>;

namespace {

struct AigLivery {
  std::string title;
  Lines regs;  // plain; scrambled when written
  // Null leaves the attribute out of the XML altogether, which is not the same as writing "no".
  const char* special = nullptr;
};

// An AIG registration file with scrambled registrations, as the update host hands it out.
std::string aigXml(const std::vector<AigLivery>& liveries) {
  pugi::xml_document document;
  // This element before the root, and the "other" child that also has a title, are there for the
  // reader to pass over.
  document.append_child("meta");
  pugi::xml_node root = document.append_child("AIG-regcodes");
  root.append_child("other").append_attribute("title").set_value("not a livery");
  for (const AigLivery& entry : liveries) {
    pugi::xml_node node = root.append_child("livery");
    node.append_attribute("title").set_value(entry.title.c_str());
    std::string regs;
    // Each registration is encoded by itself and the commas between them stay plain, so the list
    // can be split before decoding.
    for (const std::string& reg : entry.regs) regs += (regs.empty() ? "" : ",") + fixtures::encodeRegcode(reg);
    // With no registrations there is no reg attribute at all. This is how a title that must not be
    // used is marked.
    if (!entry.regs.empty()) node.append_attribute("reg").set_value(regs.c_str());
    if (entry.special != nullptr) node.append_attribute("special").set_value(entry.special);
  }
  std::ostringstream out;
  document.save(out);
  return out.str();
}

struct ParsedRecord {
  std::string title;
  Lines regs;
  bool special;
  // Compares all three fields, so one EXPECT_EQ covers a whole list of records.
  bool operator==(const ParsedRecord&) const = default;
};
std::vector<ParsedRecord> plain(const std::vector<RegcodeRecord>& records) {
  std::vector<ParsedRecord> result;
  for (const RegcodeRecord& record : records) result.push_back({record.title, record.regs, record.special});
  return result;
}

// A working folder with the log and the scanned liveries indexed; the AIG download goes to a
// host of our own, or nowhere (nothing listens on port 1).
class Regcodes : public ::testing::Test {
 protected:
  void SetUp() override { UPDATE_HOST.setLive("http://127.0.0.1:1/"); }

  // Follows the order of the real processing: sort, airline index, matching maps. It leaves
  // regcodeMap alone, so a test that needs the registrations of the scanned liveries calls
  // lf_checkInlineRegcodes afterwards.
  void install(std::list<LiveryData> liveries) {
    scannedLiveries = std::move(liveries);
    lf_sortAndUniqueLiveries(scannedLiveries);
    lf_buildAirlineIndex();
    lf_buildMatchingMaps();
  }
  // The zip is written before the host starts, and UPDATE_HOST is changed last because the address
  // is known only once the host exists.
  void serveAig(const std::string& xml) {
    fixtures::writeZip(hostRoot_ / "AIG-regcodes.zip", {{"AIG-regcodes.xml", xml}});
    tools::FakeUpdateHostOptions options;
    options.root = hostRoot_.path();
    host_ = std::make_unique<tools::FakeUpdateHost>(options);
    UPDATE_HOST.setLive(host_->baseUrl());
  }
  void userFile(const std::string& name, const std::string& text) {
    // Creates the folder on each call, since a test may have removed it between two cases.
    fs::create_directories(myRegcodesFolder);
    writeFile(myRegcodesFolder / name, text);
  }
  Lines logSince(std::size_t from) const {
    const Lines all = log_.lines();
    // The start is limited to the length of the log, so a log shorter than expected gives an empty
    // list and not an invalid iterator.
    return Lines(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
  }
  bool logged(const std::string& line) const {
    const Lines all = log_.lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  static std::string mapped(const std::string& reg) {
    const auto found = regcodeMap.find(reg);
    return found == regcodeMap.end() ? "<none>" : std::string(found->second);
  }

  LogFixture log_;
  TempDir hostRoot_;
  // Declared after hostRoot_ and so destroyed before it: the host is gone by the time the folder
  // it serves is.
  std::unique_ptr<tools::FakeUpdateHost> host_;
};

}  // namespace

TEST_F(Regcodes, LaterSourcesOverrideEarlierOnesWithReportLines) {
  // Title A has two registrations through two models, which gives the AIG file one to override for
  // good (PH-BXA) and one that the user file overrides again (PH-BXB).
  install({livery("KLM", "B738", "Title A", "PH-BXA"), livery("KLM", "B739", "Title A", "PH-BXB"),
           livery("AAL", "A320", "Title B"), livery("BAW", "A320", "Title C"),
           livery("DLH", "A320", "Title D", "D-AIAA")});
  serveAig(aigXml({{"Title B", {"PH-BXA"}},
                   {"Title B", {"PH-BXB"}},
                   {"Not installed", {"PH-NOT"}},
                   {"Title C", {"G-EUPA"}, "true"},
                   {"Title D", {"D-AIAA"}}}));
  userFile("mine.txt", "Title C;PH-BXB\nTitle B;N101AA,N102AA\nGhost;PH-BXA\nGhost;N999GH;#\n");
  // Has to run first, as the in-line registrations are the entries that the other two sources
  // replace.
  lf_checkInlineRegcodes();
  lf_processRegcodes();

  struct Case {
    const char* reg;
    const char* title;
  };
  const Case cases[] = {
      {"PH-BXA", "Title B"},  // AIG over in-line; the uninstalled user title changes nothing
      {"PH-BXB", "Title C"},  // user over AIG over in-line
      {"PH-NOT", "<none>"},   // only uninstalled titles
      {"N999GH", "<none>"},  {"G-EUPA", "Title C"}, {"N101AA", "Title B"},
      {"N102AA", "Title B"}, {"D-AIAA", "Title D"},  // the same title again: no replacement
  };
  for (const Case& c : cases) EXPECT_EQ(mapped(c.reg), c.title) << c.reg;

  // For the AIG file the two new ones are G-EUPA and D-AIAA: naming the title a registration
  // already has counts as new, not as replaced. For the user file they are N101AA and N102AA.
  // Ghost and "Not installed" appear nowhere in the counts.
  const Lines report = {
      "Processing file " + aigRegcodesFile.string(),
      "   regcode PH-BXA for \"Title B\", instead of the same for \"Title A\"",
      "   regcode PH-BXB for \"Title B\", instead of the same for \"Title A\"",
      "2 new regcodes added, 2 regcodes replaced, 1 regcode defined as special",
      "Processing files in " + myRegcodesFolder.string(),
      "   regcode PH-BXB for \"Title C\", instead of the same for \"Title B\"",
      "2 new regcodes added, 1 regcode replaced, 1 regcode defined as special",
  };
  EXPECT_EQ(regcodeReportLines, report);
  EXPECT_EQ(testing_support::readCrlfLines(offlineRegcodesFile), report);
  // Title C is entered once per source: the AIG file marks it special, and in the user file it has
  // a single registration, which makes it special too. Ghost was special there as well but is not
  // installed.
  EXPECT_EQ(specialLiveries, (std::vector<std::string_view>{"Title C", "Title C"}));
  EXPECT_TRUE(
      logged("Offline regcode files processed, results can be found in \"" + offlineRegcodesFile.string() + "\""));
  EXPECT_TRUE(logged("2 special liveries"));
  // The download is removed after use; its rotated copy stays.
  EXPECT_FALSE(fs::exists(aigRegcodesFile));
  EXPECT_TRUE(fs::exists(inputFolder / "AIG-regcodes0.xml"));
  // Every view points into the stored titles.
  EXPECT_EQ(regcodeMap.at("PH-BXA").data(), lf_findLiveryTitle("Title B").data());
}

TEST_F(Regcodes, UserLinesParseByTheirFieldsAndSpecialRules) {
  // No such file is needed. The parser gets the line as text and uses the path for its warnings.
  const fs::path file = "input/my_regcodes/a.txt";
  const std::string f = file.string();
  struct Case {
    const char* line;
    std::vector<ParsedRecord> records;
    bool result;
    Lines log;
  };
  // Registrations come out sorted and unique. A line with a single one is special whatever its
  // third field says; with more, only "#" makes it so. Twelve characters are allowed and thirteen
  // are not. In "ABCDEFGHIJKLM,R1" the long one is dropped and R1 kept, but the record is not
  // special, as the line named two. "Title;" gives a record without registrations, while "Title; "
  // with a blank gives none.
  const Case cases[] = {
      {"", {}, true, {}},
      {"   ", {}, true, {}},
      {"Title", {{"Title", {}, false}}, true, {}},
      {"Title;", {{"Title", {}, false}}, true, {}},
      {"Title; ", {}, true, {}},
      {" Title ; R1 ", {{"Title", {"R1"}, true}}, true, {}},
      {"Title;R1;x", {{"Title", {"R1"}, true}}, true, {}},
      {"Title;R2,R1,R2", {{"Title", {"R1", "R2"}, false}}, true, {}},
      {"Title;R2,R1;#", {{"Title", {"R1", "R2"}, true}}, true, {}},
      {"Title;R2,R1; # ", {{"Title", {"R1", "R2"}, true}}, true, {}},
      {"Title;R2,R1;x", {{"Title", {"R1", "R2"}, false}}, true, {}},
      {"Title;ABCDEFGHIJKL", {{"Title", {"ABCDEFGHIJKL"}, true}}, true, {}},
      {"Title;ABCDEFGHIJKLM", {}, false, {"===> wrong regcode length \"ABCDEFGHIJKLM\" in " + f}},
      {"Title;ABCDEFGHIJKLM,R1",
       {{"Title", {"R1"}, false}},
       false,
       {"===> wrong regcode length \"ABCDEFGHIJKLM\" in " + f}},
      {"Title;ABCDEFGHIJKLM,NOPQRSTUVWXYZ;#",
       {},
       false,
       {"===> wrong regcode length \"ABCDEFGHIJKLM\" in " + f, "===> wrong regcode length \"NOPQRSTUVWXYZ\" in " + f,
        "===> " + f + " ; regs empty? "}},
      {"a;b;c;d", {}, false, {"===> " + f + ": wrong format \"a;b;c;d\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::size_t before = log_.lines().size();
    std::vector<RegcodeRecord> records;
    // The result is false as soon as one warning was logged, even if a usable record was added.
    EXPECT_EQ(lf_parseRegcodeLine(c.line, file, records), c.result);
    EXPECT_EQ(plain(records), c.records);
    EXPECT_EQ(logSince(before), c.log);
  }
}

TEST_F(Regcodes, SummaryLineCountsWithPluralRules) {
  install({livery("AAL", "A320", "A"), livery("BAW", "A320", "B")});
  struct Case {
    const char* name;
    std::vector<RegcodeRecord> records;
    std::string summary;
  };
  // Parts with a zero count are left out, except the first. With A and B both claiming R1 and R2,
  // A adds two and B replaces two. A special livery without registrations still counts as special,
  // whereas an uninstalled one counts for nothing.
  const Case cases[] = {
      {"nothing", {}, "0 new regcodes added"},
      {"uninstalled only", {{"Ghost", {"R1"}, true}}, "0 new regcodes added"},
      {"one", {{"A", {"R1"}, false}}, "1 new regcode added"},
      {"one special", {{"A", {"R1"}, true}}, "1 new regcode added, 1 regcode defined as special"},
      {"same title twice counts twice", {{"A", {"R1"}, false}, {"A", {"R1"}, false}}, "2 new regcodes added"},
      {"replaced and special plural",
       {{"A", {"R1", "R2"}, true}, {"B", {"R1", "R2"}, true}},
       "2 new regcodes added, 2 regcodes replaced, 2 regcodes defined as special"},
      {"one replaced", {{"A", {"R1"}, false}, {"B", {"R1"}, false}}, "1 new regcode added, 1 regcode replaced"},
      {"special without registrations", {{"B", {}, true}}, "0 new regcodes added, 1 regcode defined as special"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed for the counts: an R1 left from the case before would be reported as replaced and not
    // as new.
    regcodeMap.clear();
    regcodeReportLines.clear();
    lf_applyRegcodeList(c.records);
    ASSERT_FALSE(regcodeReportLines.empty());
    // The summary comes last, after a line for each replacement.
    EXPECT_EQ(regcodeReportLines.back(), c.summary);
  }
}

TEST_F(Regcodes, InlineClashesKeepTheFirstLiveryAndAreReported) {
  // The third record's title is dropped from the index (a later run of an unsorted list).
  scannedLiveries = {livery("KLM", "B738", "First", "PH-BXA"), livery("KLM", "B738", "Second", "PH-BXA"),
                     livery("AAL", "A320", "Other", "N1"), livery("KLM", "B738", "Dropped", "PH-BXZ")};
  // Called without sorting, on purpose. First and Second are neighbours and share a run, so both
  // are indexed and can clash over PH-BXA.
  lf_buildAirlineIndex();
  lf_checkInlineRegcodes();
  EXPECT_EQ(mapped("PH-BXA"), "First");
  EXPECT_EQ(mapped("N1"), "Other");
  EXPECT_EQ(mapped("PH-BXZ"), "<none>");
  const Lines clashes = {"[KLM B738] PH-BXA \"Second\" => in use by \"First\"",
                         "sys error: livery \"Dropped\" for a [KLM B738] with regcode PH-BXZ not available"};
  EXPECT_EQ(testing_support::readCrlfLines(inlineRegcodesFile), clashes);
  // Both kinds of line add to this count: the registration claimed twice and the title missing
  // from the index.
  EXPECT_TRUE(logged("2 in-line regcode clashes, see \"" + inlineRegcodesFile.string() + "\""));
}

TEST_F(Regcodes, NoClashWritesNoClashFile) {
  // The same registration for the same title is a repeat, not a clash.
  install({livery("KLM", "B738", "First", "PH-BXA"), livery("KLM", "B738", "First", "PH-BXA")});
  lf_checkInlineRegcodes();
  EXPECT_FALSE(fs::exists(inlineRegcodesFile));
  EXPECT_EQ(mapped("PH-BXA"), "First");
}

TEST_F(Regcodes, NeitherSourceLeavesNoReportFile) {
  install({livery("KLM", "B738", "First")});
  fs::create_directories(outputInfoFolder);
  // A report from an earlier start must not survive a run that had nothing to report, or it would
  // pass for the current one.
  writeFile(offlineRegcodesFile, "old report\r\n");
  // The user folder exists but holds only a folder, so it does not count as a source.
  fs::create_directories(myRegcodesFolder / "only_a_folder");
  lf_processRegcodes();
  EXPECT_FALSE(fs::exists(offlineRegcodesFile));
  EXPECT_TRUE(regcodeReportLines.empty());
  EXPECT_TRUE(logged("===> reading AIG-regcodes failed?"));
  for (const std::string& line : log_.lines()) {
    EXPECT_EQ(line.find("Offline regcode files processed"), std::string::npos);
    EXPECT_EQ(line.find("special liveries"), std::string::npos);
  }
}

TEST_F(Regcodes, WrongUserLinesShowTheNoticeOnceAndGoodLinesCount) {
  install({livery("KLM", "B738", "Good")});
  // The good line stands between two wrong ones, which shows that reading goes on after an error
  // and that two errors still give one notice.
  userFile("a.txt", "a;b;c;d\nGood;PH-BXA\nx;y;z;w\n");
  lf_processRegcodes();
  EXPECT_EQ(mapped("PH-BXA"), "Good");
  const std::string notice = "There were errors in processing the regcode files in folder \"" +
                             myRegcodesFolder.string() + "\", see the Log.txt";
  EXPECT_EQ(gf_statusLineSnapshot().noticeText, notice);
  const Lines all = log_.lines();
  EXPECT_EQ(std::count(all.begin(), all.end(), notice), 1);
  EXPECT_EQ(regcodeReportLines.back(), "1 new regcode added, 1 regcode defined as special");
}

TEST_F(Regcodes, UserFilesAreTheTxtFilesDirectlyInTheFolder) {
  install({livery("KLM", "B738", "Good")});
  // The four names differ in one respect each: the case of the extension does not matter, another
  // extension is ignored, and so is a file in a subfolder.
  userFile("upper.TXT", "Good;R1\r\n");
  userFile("lower.txt", "Good;R2\r\n");
  userFile("other.csv", "Good;R3\n");
  userFile("sub/inner.txt", "Good;R4\n");
  std::vector<RegcodeRecord> records;
  EXPECT_TRUE(gf_readRegcodeFolder(myRegcodesFolder, records));
  Lines regs;
  for (const RegcodeRecord& record : records) regs.insert(regs.end(), record.regs.begin(), record.regs.end());
  // The order in which a directory lists its files is not defined, so the registrations are sorted
  // before the comparison.
  std::sort(regs.begin(), regs.end());
  EXPECT_EQ(regs, (Lines{"R1", "R2"}));
  EXPECT_TRUE(logged("2 liveries read"));
}

TEST_F(Regcodes, UnreadableFolderIsAWarning) {
  std::vector<RegcodeRecord> records;
  EXPECT_FALSE(gf_readRegcodeFolder("no_such_folder", records));
  // Protects the back() call below on an empty log.
  ASSERT_FALSE(log_.lines().empty());
  // rfind with position 0 tests for a prefix. What follows "what: " comes from the system and may
  // differ.
  EXPECT_EQ(log_.lines().back().rfind("===> Error in reading regcode file no_such_folder, what: ", 0), 0u);
}

TEST_F(Regcodes, HugeLinesAndFilesAreReadWithoutFailing) {
  // Three MiB with no line end is more than a line may have, so this line is refused with a
  // warning and reading continues behind it.
  std::string text(3 * 1024 * 1024, 'x');
  text += ";R1\n";
  for (int i = 0; i < 50000; ++i) text += "Title " + std::to_string(i) + ";R" + std::to_string(i) + "\n";
  // Half a MiB is still within the limit, and the missing line end must not cost the last record.
  text += std::string(512 * 1024, 'y');  // a last line without line end
  userFile("big.txt", text);
  std::vector<RegcodeRecord> records;
  // False because of the first line alone. The other 50000 titles and the last line make up the
  // 50001 records below.
  EXPECT_FALSE(gf_readRegcodeFolder(myRegcodesFolder, records));
  ASSERT_EQ(records.size(), 50001u);
  // Shows that the refused line left no record, not even an empty one.
  EXPECT_EQ(records[0].title, "Title 0");
  EXPECT_EQ(records[49999].regs, (Lines{"R49999"}));
  EXPECT_EQ(records.back().title, std::string(512 * 1024, 'y'));
  std::size_t formatWarnings = 0;
  for (const std::string& line : log_.lines()) {
    if (line.find(": wrong format \"") == std::string::npos) continue;
    ++formatWarnings;
    EXPECT_LT(line.size(), 4096u);  // the log shows only the start of a long line
  }
  // The long line is reported once, not once per block read.
  EXPECT_EQ(formatWarnings, 1u);
}

TEST_F(Regcodes, LineEndsAndTheLengthLimitHoldAtEveryPosition) {
  // A title line of the given length before the line end, then one short line; the reader works
  // in blocks, so the lengths put the line end on and around a block edge and the length limit.
  struct Case {
    // ";R1" adds three bytes to this, and a CR one more, which counts towards the limit. So the
    // limit minus 4 with CR LF and the limit minus 3 with LF alone both come out at exactly the
    // limit.
    std::size_t titleBytes;
    const char* end;
    bool refused;
  };
  const Case cases[] = {
      {64 * 1024 - 4, "\r\n", false},  // CR the last byte of a 64 KiB block
      {64 * 1024 - 3, "\r\n", false},  // CR LF split over two blocks
      {64 * 1024 - 3, "\n", false},
      {maxRegcodeLineBytes - 4, "\r\n", false},
      {maxRegcodeLineBytes - 3, "\n", false},   // exactly the limit
      {maxRegcodeLineBytes - 3, "\r\n", true},  // the CR makes it one byte too long
      {maxRegcodeLineBytes - 2, "\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.titleBytes);
    fs::remove_all(myRegcodesFolder);
    userFile("edge.txt", std::string(c.titleBytes, 't') + ";R1" + c.end + "Next;R2\n");
    std::vector<RegcodeRecord> records;
    EXPECT_EQ(gf_readRegcodeFolder(myRegcodesFolder, records), !c.refused);
    std::vector<ParsedRecord> expected;
    if (!c.refused) expected.push_back({std::string(c.titleBytes, 't'), {"R1"}, true});
    // Expected in all cases: after a refused line the reader must find its end and pick up the
    // next one whole.
    expected.push_back({"Next", {"R2"}, true});
    EXPECT_EQ(plain(records), expected);
  }
}

TEST_F(Regcodes, AigFileReadDecodesAndSkipsWhatItMust) {
  fs::create_directories(inputFolder);
  // "yes" makes a livery special and "no" does not. The entry with an empty title is dropped
  // together with its N1, while Banned is kept with no registrations.
  std::string xml =
      aigXml({{"Two", {"PH-BXB", "PH-BXA"}, "yes"}, {"", {"N1"}}, {"Banned", {}}, {"Plain", {"N2"}, "no"}});
  // A stored code too long for the scrambler, beside a good one.
  const std::string tooLong(30, 'A');
  // Replacing zero characters inserts the element in front of the closing tag.
  xml.replace(xml.find("</AIG-regcodes>"), 0,
              "<livery title=\"Long\" reg=\"" + tooLong + "," + fixtures::encodeRegcode("N3") + "\"/>");
  writeFile(aigRegcodesFile, xml);
  std::vector<RegcodeRecord> records;
  // The code that is too long makes the result false, yet N3 from the same attribute is kept.
  EXPECT_FALSE(gf_readAigRegcodesXml(aigRegcodesFile, records));
  std::vector<ParsedRecord> got = plain(records);
  // The order of registrations within a record is not checked here.
  for (ParsedRecord& record : got) std::sort(record.regs.begin(), record.regs.end());
  EXPECT_EQ(got, (std::vector<ParsedRecord>{{"Two", {"PH-BXA", "PH-BXB"}, true},
                                            {"Banned", {}, false},
                                            {"Plain", {"N2"}, false},
                                            {"Long", {"N3"}, false}}));
  EXPECT_TRUE(logged("Reading " + aigRegcodesFile.string()));
  // Three of the four entries from aigXml and the inserted one; the entry without a title is not
  // counted.
  EXPECT_TRUE(logged("4 liveries read"));
}

TEST_F(Regcodes, BrokenAigFileIsReportedAndProcessingGoesOn) {
  install({livery("KLM", "B738", "Good")});
  // The livery element is never closed, so the XML does not parse and the file yields no records.
  serveAig("<AIG-regcodes><livery title=\"Good\" reg=\"x\"></AIG-regcodes>");
  userFile("a.txt", "Good;R1\n");
  lf_processRegcodes();
  EXPECT_TRUE(logged("===> Failed to load " + aigRegcodesFile.string()));
  // The failed file still gets its heading and a summary of zero, and the user files follow as
  // usual.
  EXPECT_EQ(regcodeReportLines, (Lines{"Processing file " + aigRegcodesFile.string(),
                                       "There were errors in processing the AIG-regcode file \"" +
                                           aigRegcodesFile.string() + "\", see the Log.txt",
                                       "0 new regcodes added", "Processing files in " + myRegcodesFolder.string(),
                                       "1 new regcode added, 1 regcode defined as special"}));
  EXPECT_EQ(mapped("R1"), "Good");
}

TEST_F(Regcodes, AigFileIsRotatedOncePerStartUp) {
  fs::create_directories(inputFolder);
  const fs::path older = inputFolder / "AIG-regcodes0.xml";
  const fs::path oldest = inputFolder / "AIG-regcodes00.xml";
  // Writes a file whose only title names its generation, reads it, and removes it again as the
  // real processing does after use.
  const auto read = [&](const std::string& generation) {
    writeFile(aigRegcodesFile, aigXml({{generation, {}}}));
    std::vector<RegcodeRecord> records;
    EXPECT_TRUE(gf_readAigRegcodesXml(aigRegcodesFile, records));
    fs::remove(aigRegcodesFile);
  };
  const auto titleIn = [](const fs::path& file) {
    const std::string text = readFile(file);
    for (const char* title : {"first", "second", "third"})
      if (text.find(std::string("title=\"") + title + "\"") != std::string::npos) return std::string(title);
    return std::string("?");
  };
  read("first");   // the don't-use titles of a rescan
  read("second");  // the processing of the same start-up
  // The second read must not rotate. If it did, "second" would be here and "first" would already
  // have moved on to the 00 copy.
  EXPECT_EQ(titleIn(older), "first");
  EXPECT_FALSE(fs::exists(oldest));
  // A restart allows one rotation again. The next read moves "first" to the 00 copy and stores
  // "third", so "second" is never kept.
  gf_resetLiveriesState(ResetScope::restart);
  read("third");
  EXPECT_EQ(titleIn(older), "third");
  EXPECT_EQ(titleIn(oldest), "first");
}

TEST_F(Regcodes, FailingRotationIsALoggedWarning) {
  // A folder with something in it takes the place of the older copy, so the rotation cannot put a
  // file there.
  fs::create_directories(inputFolder / "AIG-regcodes0.xml" / "in the way");
  writeFile(aigRegcodesFile, aigXml({{"Banned", {}}}));
  std::vector<RegcodeRecord> records;
  // Keeping a copy is an extra: when it fails the records are read all the same and the result
  // stays true.
  EXPECT_TRUE(gf_readAigRegcodesXml(aigRegcodesFile, records));
  EXPECT_EQ(records.size(), 1u);
  bool warned = false;
  for (const std::string& line : log_.lines())
    warned = warned || line.rfind("===> could not keep the older copies of " + aigRegcodesFile.string(), 0) == 0;
  EXPECT_TRUE(warned);
  EXPECT_TRUE(logged("1 liverie read"));
}

TEST_F(Regcodes, DontUseTitlesComeFromRecordsWithoutRegistrations) {
  fs::create_directories(inputFolder);
  // Only the missing registrations count: "Also banned" qualifies although it is marked special,
  // and Used does not because of N1.
  writeFile(aigRegcodesFile, aigXml({{"Banned AIG", {}}, {"Used", {"N1"}}, {"Also banned", {}, "true"}}));
  lf_readDontUseTitlesFile(aigRegcodesFile);
  EXPECT_TRUE(logged("2 don't use titles read"));
  userFile("a.txt", "Banned user\nUsed;N2\n");
  lf_readDontUseTitlesFolder();
  EXPECT_TRUE(logged("1 don't use title read from files in " + myRegcodesFolder.string()));
  // Reading the folder adds to the titles from the AIG file and does not replace them.
  EXPECT_EQ(dontUseTitles, (std::unordered_set<std::string>{"Banned AIG", "Also banned", "Banned user"}));
  EXPECT_TRUE(lf_isDontUseTitle("Banned user"));
  EXPECT_FALSE(lf_isDontUseTitle("Used"));
}
