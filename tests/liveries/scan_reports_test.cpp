/*
 * Checks how the results of a scan are reported: a summary in the log, and one file for each list
 * that has lines. The lists are globals, which the tests load through one helper before they call
 * the report writer and compare the log and the files with fixed expectations. Because that state
 * outlives a test, clearing it is tested too, both directly and through the whole reset. The
 * remaining tests cover the list writer alone and an output folder that cannot be made.
 */
#include "liveries/scan_reports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "liveries/dont_use_titles.h"
#include "liveries/reset.h"
#include "shell/file_layout.h"
#include "shell/shell_test_support.h"

using namespace hvl;
namespace fs = std::filesystem;

namespace {

// Every field starts empty, so a case names only the lists it needs. Designated initialisers must
// follow the order of declaration, and the last test fills all eight by position, so a new or
// moved field affects both.
struct ReportLists {
  std::vector<std::string> airline{};
  std::vector<std::string> model{};
  std::vector<std::string> fixes{};
  std::vector<std::string> cfg{};
  std::vector<std::string> incomplete{};
  // Holds the lines for aircraft.cfg files without an fltsim section; it does not say whether
  // something is empty.
  std::vector<std::string> empty{};
  std::vector<std::string> dbase{};
  std::vector<std::string> skipped{};
};

// Replaces all eight global lists, so lines from an earlier call do not survive, even for fields
// left empty. Copying through iterators works whatever container the global is; codeFixes and
// dbaseFixes take the vector directly, and they are the two whose order the report keeps.
void fill(const ReportLists& l) {
  invalidAirlineCodes.assign(l.airline.begin(), l.airline.end());
  invalidModelCodes.assign(l.model.begin(), l.model.end());
  codeFixes = l.fixes;
  invalidCfgFiles.assign(l.cfg.begin(), l.cfg.end());
  incompleteSections.assign(l.incomplete.begin(), l.incomplete.end());
  emptyCfgFiles.assign(l.empty.begin(), l.empty.end());
  dbaseFixes = l.dbase;
  skippedOnPriority.assign(l.skipped.begin(), l.skipped.end());
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(WriteScanReport, LogsTheSummaryAndWritesOneFilePerList) {
  // The log field is the complete log, blank lines included, and the files field holds every file
  // the report may leave, with its lines.
  struct Case {
    const char* name;
    ReportLists lists;
    Lines log;
    std::vector<std::pair<fs::path, Lines>> files;
  };
  const std::string errors = "see ";
  // Out of order on purpose: a sorted list comes back as A, B, C, while one written as given stays
  // B, A, C.
  const Lines bac = {"B", "A", "C"};
  const Lines abc = {"A", "B", "C"};
  // The cases also fix the wording: a count of 1 gives "1 invalid airline code", a count of 2 "2
  // invalid model codes". The "Information:" heading appears even when nothing follows it.
  const Case cases[] = {
      {"nothing to report", {}, {"", "No errors", "", "Information:"}, {}},
      {"one invalid airline code",
       {.airline = {"X"}},
       {"", "Errors:", "1 invalid airline code, see " + invalidAirlineCodesFile.string(), "", "Information:"},
       {{invalidAirlineCodesFile, {"X"}}}},
      {"two invalid model codes, sorted",
       {.model = {"B", "A"}},
       {"", "Errors:", "2 invalid model codes, see " + invalidAircraftCodesFile.string(), "", "Information:"},
       {{invalidAircraftCodesFile, {"A", "B"}}}},
      {"information only",
       {.empty = bac, .dbase = bac, .skipped = {"S"}},
       {"", "No errors", "",
        "Information:", "3 empty aircraft.cfg files, see " + aircraftCfgWithNoFltsimSectionFile.string(),
        "3 liveries updated with real live data from dbase, see " + airlineModelConversionsFile.string(),
        "1 liverie skipped on priority, see " + liveriesSkippedOnPriorityFile.string()},
       {{aircraftCfgWithNoFltsimSectionFile, abc},
        {airlineModelConversionsFile, bac},
        {liveriesSkippedOnPriorityFile, {"S"}}}},
      {"every list, the linked ones sorted, duplicates kept",
       {.airline = bac,
        .model = bac,
        .fixes = bac,
        .cfg = bac,
        .incomplete = {"B", "A", "B"},
        .empty = bac,
        .dbase = bac,
        .skipped = {"Z", "Y"}},
       {"", "Errors:", "3 invalid airline codes, see " + invalidAirlineCodesFile.string(),
        "3 invalid model codes, see " + invalidAircraftCodesFile.string(), "3 code fixes, see " + fixesFile.string(),
        "3 invalid aircraft.cfg files, see " + invalidAircraftCfgFilesFile.string(),
        "3 incomplete [fltsim.x] sections, see " + incompleteFltsimSectionsFile.string(), "",
        "Information:", "3 empty aircraft.cfg files, see " + aircraftCfgWithNoFltsimSectionFile.string(),
        "3 liveries updated with real live data from dbase, see " + airlineModelConversionsFile.string(),
        "2 liveries skipped on priority, see " + liveriesSkippedOnPriorityFile.string()},
       {{invalidAirlineCodesFile, abc},
        {invalidAircraftCodesFile, abc},
        {fixesFile, bac},
        {invalidAircraftCfgFilesFile, abc},
        {incompleteFltsimSectionsFile, {"A", "B", "B"}},
        {aircraftCfgWithNoFltsimSectionFile, abc},
        {airlineModelConversionsFile, bac},
        {liveriesSkippedOnPriorityFile, {"Y", "Z"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::LogFixture log;
    // Only the information folder is made here. The errors folder is left to the report writer, so
    // that the check below can tell whether it was created.
    fs::create_directories(outputInfoFolder);
    fill(c.lists);
    lf_writeScanReport();
    EXPECT_EQ(log.lines(), c.log);
    for (const auto& [file, lines] : c.files) {
      SCOPED_TRACE(file.string());
      ASSERT_TRUE(fs::exists(file));
      EXPECT_EQ(testing_support::readCrlfLines(file), lines);
    }
    // Only the lists that had lines give files; without errors output\errors is not made.
    std::size_t written = 0;
    // Counts the files in both folders to catch any that the case does not list; the last case
    // must give exactly 8. The exists check is needed because iterating a missing folder throws.
    for (const fs::path& folder : {outputErrorsFolder, outputInfoFolder})
      if (fs::exists(folder)) written += std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    EXPECT_EQ(written, c.files.size());
    // Looking at two lists is enough, since each case with errors fills at least one of them.
    EXPECT_EQ(fs::exists(outputErrorsFolder), !c.lists.airline.empty() || !c.lists.model.empty());
    // The next case would overwrite the lists anyway; this keeps the last case's lines from
    // reaching other tests.
    lf_clearScanLists();
  }
}

TEST(WriteScanReport, StopsSilentlyWhenTheErrorsFolderCannotBeMade) {
  testing_support::LogFixture log;
  // A file where the output folder should be.
  testing_support::writeFile("output", "");
  // Fills lists from both halves of the summary, so the short log below shows that the information
  // part is not reached either.
  fill({.airline = {"X"}, .cfg = {"C"}, .empty = {"E"}});
  EXPECT_NO_THROW(lf_writeScanReport());
  // The heading is logged before the folder is needed, and nothing comes after it: no count, no
  // message about the failure.
  EXPECT_EQ(log.lines(), (Lines{"", "Errors:"}));
}

TEST(WriteListToFile, WritesTheLinesAsGivenWithCrLf) {
  testing_support::LogFixture log;
  // Unsorted and with an empty last line, to show that the writer itself neither sorts nor drops
  // anything.
  const std::list<std::string> lines = {"b", "a", ""};
  EXPECT_TRUE(lf_writeListToFile(lines, "list.txt"));
  EXPECT_EQ(testing_support::readCrlfLines("list.txt"), (Lines{"b", "a", ""}));
  // Writes a vector to the same name: the old three lines have to be replaced, not added to.
  EXPECT_TRUE(lf_writeListToFile(Lines{"only"}, "list.txt"));
  EXPECT_EQ(testing_support::readCrlfLines("list.txt"), Lines{"only"});
  // The writer does not create a missing parent folder; it reports the failure by returning false.
  EXPECT_FALSE(lf_writeListToFile(lines, "missing/list.txt"));
  EXPECT_FALSE(fs::exists("missing"));
}

TEST(ClearScanLists, EmptiesEveryListAndBothTitleSets) {
  for (const bool byReset : {false, true}) {
    SCOPED_TRACE(byReset ? "whole reset" : "clear");
    const Lines one = {"x"};
    // Filled again in each round, otherwise the second way of clearing would find the lists
    // already empty and pass without doing anything.
    fill({one, one, one, one, one, one, one, one});
    // The two title sets are not part of the report lists, so they get their entries here.
    seenTitles = {"T"};
    dontUseTitles = {"U"};
    if (byReset) {
      gf_resetLiveriesState(ResetScope::whole);
    } else {
      lf_clearScanLists();
    }
    EXPECT_TRUE(invalidAirlineCodes.empty() && invalidModelCodes.empty() && codeFixes.empty() &&
                invalidCfgFiles.empty() && incompleteSections.empty() && emptyCfgFiles.empty() && dbaseFixes.empty() &&
                skippedOnPriority.empty());
    EXPECT_TRUE(seenTitles.empty());
    EXPECT_TRUE(dontUseTitles.empty());
  }
}
