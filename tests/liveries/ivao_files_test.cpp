/*
 * Runs lf_searchLiveriesInIvaoFile over small aircraft folders built on disk and compares the
 * liveries, report entries and log lines that come out. sec() makes the cfg text, the helpers of
 * scan_testing lay out the folder and compare a table row, and two further tests look at the
 * duplicate text and at failures. Each call is preceded by workerCount = 1, because the search
 * takes its own worker off that shared counter before it leaves, whether it returns or throws.
 */
#include "liveries/ivao_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "liveries/dont_use_titles.h"
#include "liveries/scan_reports.h"
#include "scan_test_support.h"
#include "shell/folder_helpers.h"
#include "shell/shell_test_support.h"

using namespace hvl;
using namespace scan_testing;

namespace {

std::string sec(int n, std::string_view title, std::string_view extra = "") {
  return "[fltsim." + std::to_string(n) + "]\ntitle=" + std::string(title) + "\nsim=f\nmodel=m\ntexture=t\n" +
         std::string(extra);
}

}  // namespace

// An expected livery reads airline|type|title|registration|number, where the number is the first
// argument of the search: with 2 passed in, title B738BAW in folder IVAO_B738w gives
// BAW|B738|B738BAW||2. In the texts {F} stands for the file and {D} for its folder.
TEST(SearchLiveriesInIvaoFile, GivesOneLiveryPerSectionFromTheFolderAndTheTitle) {
  const std::string b738 = "pkg/IVAO_MTL/IVAO_B738w/aircraft.cfg";
  // Shared end of the invalid-airline entries; the airline before it fills a column of 12.
  const std::string hdr = " in {F} [fltsim.0]";
  // Folder marks are told apart by case: IVAO_B738w loses its w, but IVAO_B738W is reported as
  // type B738W. A refused registration costs the livery its registration, not its place in the
  // result: atc_id=N1,,N2 still gives AAL, with the fourth field empty.
  const std::vector<FileCase> cases = {
      {.name = "type from the folder, airline from the title",
       .file = b738,
       .text = sec(0, "B738 AAL American") + sec(1, "B738BAW"),
       .liveries = {"AAL|B738|B738 AAL American||2", "BAW|B738|B738BAW||2"}},
      {.name = "a variant mark is dropped",
       .file = "pkg/IVAO_MTL/IVAO_B744F/aircraft.cfg",
       .text = sec(0, "B744 DLH"),
       .liveries = {"DLH|B744|B744 DLH||2"}},
      {.name = "an upper-case W stays",
       .file = "pkg/IVAO_MTL/IVAO_B738W/aircraft.cfg",
       .text = sec(0, "B738W AAL"),
       .invalidModel = {padded("B738W", 16) + " in {F}"}},
      {.name = "a type with a fix",
       .file = "pkg/IVAO_MTL/IVAO_B73H/Aircraft.CFG",
       .text = sec(0, "B738 AAL"),
       .liveries = {"AAL|B738|B738 AAL||2"},
       .codeFixes = {"Model fix: B73H found in {F} changed into B738"}},
      {.name = "a path outside the layout",
       .file = "pkg/ivao_x-csl/B738/aircraft.cfg",
       .text = sec(0, "B738 AAL"),
       .invalidModel = {std::string(16, ' ') + " in {F}"}},
      {.name = "a sim.cfg",
       .file = "pkg/IVAO_MTL/IVAO_B738/sim.cfg",
       .text = sec(0, "B738 AAL"),
       .invalidModel = {std::string(16, ' ') + " in {F}"}},
      {.name = "a title that does not begin with the type",
       .file = b738,
       .text = sec(0, "IVAO B738 AAL"),
       .incomplete = {"{D} [fltsim.0] misses airlinecode in title"}},
      {.name = "a lower-case airline",
       .file = b738,
       .text = sec(0, "B738 aal"),
       .invalidAirline = {padded("aal", 12) + hdr}},
      {.name = "an unknown airline",
       .file = b738,
       .text = sec(0, "B738 XYZ"),
       .invalidAirline = {padded("XYZ", 12) + hdr}},
      {.name = "no cut of the registration at ;",
       .file = b738,
       .text = sec(0, "B738 AAL", "atc_id=N123AB;x\n"),
       .liveries = {"AAL|B738|B738 AAL|N123AB;x|2"}},
      {.name = "an empty registration piece",
       .file = b738,
       .text = sec(0, "B738 AAL", "atc_id=N1,,N2\n"),
       .liveries = {"AAL|B738|B738 AAL||2"},
       .logHas = {" empty regcode in: N1,,N2"}},
      {.name = "a 13-character registration",
       .file = b738,
       .text = sec(0, "B738 AAL", "atc_id=ABCDEFGHIJKLM\n"),
       .liveries = {"AAL|B738|B738 AAL||2"},
       .logHas = {"regcode: ABCDEFGHIJKLM, has more than 12 chars in title: B738 AAL"}},
      {.name = "a wild card registration",
       .file = b738,
       .text = sec(0, "B738 AAL", "atc_id=N1*\n"),
       .liveries = {"AAL|B738|B738 AAL||2"},
       .logHas = {"===> B738 AAL N1* wild cards no longer supported, atc_id skipped "}},
      {.name = "ZZZ carries no registration",
       .file = b738,
       .text = sec(0, "B738 ZZZ", "atc_id=N1\n"),
       .liveries = {"ZZZ|B738|B738 ZZZ||2"}},
      {.name = "never cargo",
       .file = b738,
       .text = sec(0, "B738 AAL", "atc_parking_types=CARGO\natc_parking_codes=BAW\n"),
       .liveries = {"AAL|B738|B738 AAL||2"}},
      {.name = "a '[' anywhere ends the section",
       .file = b738,
       .text = "[fltsim.0]\ntitle=B738 AAL\nsim=f\nmodel=m\ntexture=t // [note]\n",
       .incomplete = {"{D}/texture. [fltsim.0] does not exist"}},
      {.name = "flight model reported before the texture folder",
       .file = b738,
       .text = sec(0, "B738 AAL"),
       .entries = {"model.m/"},
       .incomplete = {"{D}/f.air [fltsim.0] does not exist"}},
      {.name = "a second title",
       .file = b738,
       .text = sec(0, "B738 AAL", "title=B738 BAW\n"),
       .incomplete = {"{D} [fltsim.0] has more than one title key"}},
      {.name = "a second atc_parking_types",
       .file = b738,
       .text = sec(0, "B738 AAL", "atc_parking_types=GATE\natc_parking_types=CARGO\n"),
       .incomplete = {"{D} [fltsim.0] has more than one atc_parking_types key"}},
      {.name = "a second atc_id",
       .file = b738,
       .text = sec(0, "B738 AAL", "atc_id=N1\natc_id=N2\n"),
       .incomplete = {"{D}, [fltsim.0], has more than one atc_id key"}},
      {.name = "no title",
       .file = b738,
       .text = "[fltsim.0]\nsim=f\nmodel=m\ntexture=t\n",
       .incomplete = {"{D} [fltsim.0] misses title"}},
      {.name = "a don't-use title", .file = b738, .text = sec(0, "B738 AAL"), .dontUse = {"B738 AAL"}},
      {.name = "numbering errors",
       .file = b738,
       .text = sec(0, "B738 AAL") + sec(2, "B738 BAW"),
       .invalidCfg = {"{F} contains non-consecutive [fltsim.x] numbers at .x=2"}},
      {.name = "no section header", .file = b738, .text = "[General]\n", .emptyCfg = {"{F}"}},
  };

  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, so that the lines compared below belong to this row.
    testing_support::LogFixture log;
    const std::filesystem::path file = c.file;
    const std::string folder = file.parent_path().string();
    prepareFileCase(c.dontUse, folder, c.entries);
    testing_support::writeFile(file, c.text);

    // Plays the caller that has counted this worker in; a search that forgot to count itself out
    // would leave 1 here.
    workerCount = 1;
    const FileLiveries result = lf_searchLiveriesInIvaoFile(2, file);
    EXPECT_EQ(workerCount.load(), 0);

    expectFileCase(c, result, folder, file.string(), log.lines());
  }
}

// The file has a single section and so no duplicate. The text is thus prepared along with the
// livery, not when a second title turns up.
TEST(SearchLiveriesInIvaoFile, SectionCarriesTheIvaoDuplicateLine) {
  testing_support::LogFixture log;
  setReferenceData();
  makeEntries("pkg/IVAO_MTL/IVAO_B738", sectionEntries);
  testing_support::writeFile("pkg/IVAO_MTL/IVAO_B738/aircraft.cfg", sec(0, "B738 AAL"));
  workerCount = 1;
  const FileLiveries result = lf_searchLiveriesInIvaoFile(1, "pkg/IVAO_MTL/IVAO_B738/aircraft.cfg");
  // Must stop the test on failure, because result[0] below would read past the end of an empty
  // result.
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].title, "B738 AAL");
  EXPECT_EQ(result[0].duplicateLine, "pkg/IVAO_MTL/IVAO_B738 [fltsim.0] title already exists: B738 AAL");
}

// Keeps two failures apart: a file that cannot be read gives a log line and an empty result, while
// a file system exception goes on to the caller with nothing logged.
TEST(SearchLiveriesInIvaoFile, AnUnopenableFileIsLoggedAndAFailureIsPassedOnUnlogged) {
  testing_support::LogFixture log;
  setReferenceData();
  // A directory under the name of the cfg file: the path exists, but no text can be read from it.
  std::filesystem::create_directories("pkg/IVAO_MTL/IVAO_B738/aircraft.cfg");
  workerCount = 1;
  EXPECT_TRUE(lf_searchLiveriesInIvaoFile(1, "pkg/IVAO_MTL/IVAO_B738/aircraft.cfg").empty());
  EXPECT_EQ(workerCount.load(), 0);
  std::vector<std::string> lines = log.lines();
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "===> no character set found for pkg/IVAO_MTL/IVAO_B738/aircraft.cfg"),
      lines.end());

  // The other two entries exist, so neither can be reported as missing in place of the error on
  // model.m.
  makeEntries("pkg/IVAO_MTL/IVAO_A320", {"texture.t/", "f.air"});
  // The link points to itself. Following it ends in a loop error, not in a plain "does not exist",
  // and std::filesystem reports that by throwing.
  std::filesystem::create_symlink("model.m", "pkg/IVAO_MTL/IVAO_A320/model.m");
  testing_support::writeFile("pkg/IVAO_MTL/IVAO_A320/aircraft.cfg", sec(0, "A320 AAL"));
  // The log still holds the line from the first half, so the test compares lengths and does not
  // expect an empty log.
  const std::size_t before = log.lines().size();
  workerCount = 1;
  EXPECT_THROW(lf_searchLiveriesInIvaoFile(1, "pkg/IVAO_MTL/IVAO_A320/aircraft.cfg"),
               std::filesystem::filesystem_error);
  EXPECT_EQ(workerCount.load(), 0);
  EXPECT_EQ(log.lines().size(), before);
}
