/*
 * Runs the aircraft.cfg reader on small files in lib/ac1 and checks what comes out by each route:
 * liveries in the return value, problems in the shared report lists, and remarks in the log.
 * Before a call the reference data, the folder's entries and the file itself must be in place, and
 * workerCount must be 1, because the reader counts itself out however it ends. Most rules sit in
 * one table of cases. The tests after it look at the fields of the returned sections, at files
 * that cannot be read and at an exception on its way out.
 */
#include "liveries/aircraft_cfg.h"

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

// B738 is a known type that needs no fix, so cases that start with this text add no model report
// of their own.
const std::string general = "[General]\natc_model=B738\n";

// Builds a complete section whose sim, model and texture names fit the default folder entries, so
// a case fails only for what it changes. The extra text comes last, which makes a key repeated
// there the second one of its section. It has to bring its own line end.
std::string sec(int n, std::string_view title, std::string_view codes, std::string_view extra = "") {
  return "[fltsim." + std::to_string(n) + "]\ntitle=" + std::string(title) + "\nsim=f\nmodel=m\ntexture=t\n" +
         "atc_parking_codes=" + std::string(codes) + "\n" + std::string(extra);
}

// A section whose keys are given whole (the files are the default ones).
std::string raw(std::string_view keys) { return "[fltsim.0]\nsim=f\nmodel=m\ntexture=t\n" + std::string(keys); }

}  // namespace

// A livery line holds code, type, title, registration and the number passed to the reader, then
// cargo if the parking types name it. Codes come out sorted and without repeats: "BAW, AAL, AAL"
// gives AAL, then BAW. A fourth letter X or C is cut off, so AALX becomes AAL, while DLHB is
// reported as invalid without harming its neighbours. A registration ends at a semicolon, may have
// 12 characters but not 13, and is left out if there are several or if it has a wild card; the
// livery itself remains. ZZZ gets no registration.
TEST(SearchLiveriesInFile, GivesTheLiveriesAndReportsOfEachKindOfFile) {
  // 100,005 characters in all; the title has to come back whole.
  const std::string longTitle = "Alpha" + std::string(100000, 'x');
  // Invalid airline reports name the section as well as the file, because codes belong to a
  // section. The invalid model report names just the file.
  const std::string hdr = " in {F} [fltsim.0]";
  // Section numbers must run from 0 without gap or repeat, though in any order: 0, 1, 3 is
  // reported at 3, and 1, 2 at 1. One bad number or a header without a number costs the file all
  // its liveries, good sections included. A '[' within the first six characters of a line closes
  // the open section, so five blanks before [x] lose the codes below it and six do not. A
  // commented header closes it too, but is not counted.
  const std::vector<FileCase> cases = {
      {.name = "one section, one code", .text = general + sec(0, "Alpha", "AAL"), .liveries = {"AAL|B738|Alpha||3"}},
      {.name = "sections 0, 1, 3",
       .text = general + sec(0, "A", "AAL") + sec(1, "B", "AAL") + sec(3, "C", "AAL"),
       .invalidCfg = {"{F} contains non-consecutive [fltsim.x] numbers at .x=3"}},
      {.name = "sections 1 and 2 only",
       .text = general + sec(1, "A", "AAL") + sec(2, "B", "AAL"),
       .invalidCfg = {"{F} contains non-consecutive [fltsim.x] numbers at .x=1"}},
      {.name = "two sections 0",
       .text = general + sec(0, "A", "AAL") + sec(0, "B", "AAL"),
       .invalidCfg = {"{F} contains non-consecutive [fltsim.x] numbers at .x=0"}},
      {.name = "a header without number among numbered ones",
       .text = general + sec(0, "A", "AAL") + "[fltsim.]\ntitle=B\n",
       .invalidCfg = {"{F} contains a [fltsim.] section without a number"}},
      {.name = "a header followed by a comment",
       .text = general + "[fltsim.0] // first\ntitle=A\n",
       .invalidCfg = {"{F} contains a [fltsim.] section without a number"}},
      {.name = "headers in any letter case and any order",
       .text = general + "[FLTSIM.1]\ntitle=Bravo\nsim=f\nmodel=m\ntexture=t\natc_parking_codes=AAL\n" +
               "[Fltsim.0]\ntitle=Alpha\nsim=f\nmodel=m\ntexture=t\natc_parking_codes=AAL\n",
       .liveries = {"AAL|B738|Bravo||3", "AAL|B738|Alpha||3"}},
      {.name = "a commented header is not counted and closes the section",
       .text = general + "[fltsim.0]\ntitle=Alpha\nsim=f\nmodel=m\ntexture=t\n//[fltsim.1]\natc_parking_codes=AAL\n",
       .incomplete = {"{D} [fltsim.0] empty atc_parking_codes="}},
      {.name = "no section header", .text = general + "title=x\n", .emptyCfg = {"{F}"}},
      {.name = "no section header and no atc_model",
       .text = "[General]\ntitle=x\n",
       .emptyCfg = {"{F}"},
       .invalidCfg = {"Line atc_model= is missing in [General] section of {F}"}},
      {.name = "atc_model inside a section",
       .text = "[General]\n[fltsim.0]\ntitle=Alpha\natc_model=B744\nsim=f\nmodel=m\ntexture=t\natc_parking_codes=AAL\n",
       .liveries = {"AAL|B744|Alpha||3"}},
      {.name = "a type with a fix",
       .text = "[General]\natc_model=B73H\n" + sec(0, "Alpha", "AAL"),
       .liveries = {"AAL|B738|Alpha||3"},
       .codeFixes = {"Model fix: B73H found in {F} changed into B738"}},
      {.name = "an unknown type",
       .text = "[General]\natc_model=X999\n" + sec(0, "Alpha", "AAL"),
       .invalidModel = {padded("X999", 16) + " in {F}"}},
      {.name = "codes sorted, duplicates dropped",
       .text = general + sec(0, "Alpha", "BAW, AAL, AAL"),
       .liveries = {"AAL|B738|Alpha||3", "BAW|B738|Alpha||3"}},
      {.name = "a fourth letter X or C is dropped, any other is not",
       .text = general + sec(0, "Alpha", "AALX,BAWC,DLHB"),
       .liveries = {"AAL|B738|Alpha||3", "BAW|B738|Alpha||3"},
       .invalidAirline = {padded("DLHB", 12) + hdr}},
      {.name = "a private code becomes PVT",
       .text = general + sec(0, "Alpha", "PRV"),
       .liveries = {"PVT|B738|Alpha||3"},
       .codeFixes = {"Airl Fix: PRV found in {F} changed into PVT"}},
      {.name = "registration cut at ;",
       .text = general + sec(0, "Alpha", "AAL", "atc_id=N123AB;old registration\n"),
       .liveries = {"AAL|B738|Alpha|N123AB|3"}},
      {.name = "two registrations give none",
       .text = general + sec(0, "Alpha", "AAL", "atc_id=N123AB,N456CD\n"),
       .liveries = {"AAL|B738|Alpha||3"}},
      {.name = "a wild card registration",
       .text = general + sec(0, "Alpha", "AAL", "atc_id=N12*\n"),
       .liveries = {"AAL|B738|Alpha||3"},
       .logHas = {"===> Alpha N12* wild cards no longer supported, atc_id skipped "}},
      {.name = "a 13-character registration",
       .text = general + sec(0, "Alpha", "AAL", "atc_id=ABCDEFGHIJKLM\n"),
       .liveries = {"AAL|B738|Alpha||3"},
       .logHas = {"regcode: ABCDEFGHIJKLM, has more than 12 chars or contains UTF16 chars in \"Alpha\"?"}},
      {.name = "a 12-character registration",
       .text = general + sec(0, "Alpha", "AAL", "atc_id=ABCDEFGHIJKL\n"),
       .liveries = {"AAL|B738|Alpha|ABCDEFGHIJKL|3"}},
      {.name = "a registration that begins with ;",
       .text = general + sec(0, "Alpha", "AAL", "atc_id=;x\n"),
       .liveries = {"AAL|B738|Alpha||3"},
       .logHas = {"invalid atc_id= ==> in: Alpha"}},
      {.name = "an empty registration piece",
       .text = general + sec(0, "Alpha", "AAL", "atc_id=N1,,N2\n"),
       .liveries = {"AAL|B738|Alpha||3"},
       .logHas = {"empty regcode in Alpha N1,,N2"}},
      {.name = "a refused registration lets a later atc_id be read",
       .text = general + sec(0, "Alpha", "AAL", "atc_id=N12*\natc_id=N999\n"),
       .liveries = {"AAL|B738|Alpha|N999|3"}},
      {.name = "a second atc_id",
       .text = general + sec(0, "Alpha", "AAL", "atc_id=N1\natc_id=N2\n"),
       .incomplete = {"{D}, [fltsim.0], has more than one atc_id key"}},
      {.name = "a second atc_id in other letters is ignored",
       .text = general + sec(0, "Alpha", "AAL", "atc_id=N1\nATC_ID=N2\n"),
       .liveries = {"AAL|B738|Alpha|N1|3"}},
      {.name = "ZZZ carries no registration",
       .text = general + sec(0, "Alpha", "AAL,ZZZ", "atc_id=N1\n"),
       .liveries = {"AAL|B738|Alpha|N1|3", "ZZZ|B738|Alpha||3"}},
      {.name = "cargo parking types",
       .text = general + sec(0, "Alpha", "AAL,BAW", "atc_parking_types=gate, cargo\n"),
       .liveries = {"AAL|B738|Alpha||3|cargo", "BAW|B738|Alpha||3|cargo"}},
      {.name = "a second title",
       .text = general + sec(0, "Alpha", "AAL", "title=Again\n"),
       .incomplete = {"{D} [fltsim.0] has more than one title key"}},
      {.name = "a second model is ignored",
       .text = general + sec(0, "Alpha", "AAL", "model=gone\n"),
       .liveries = {"AAL|B738|Alpha||3"}},
      {.name = "a comment naming the codes key inside the section",
       .text = general + raw("atc_parking_codes=AAL\n//atc_parking_codes=XYZ\ntitle=Alpha\n"),
       .incomplete = {"{D} [fltsim.0] has more than one atc_parking_codes key"}},
      {.name = "a trailing comment naming the codes key is dropped",
       .text = general + raw("title=Alpha\natc_parking_codes=AAL\n//atc_parking_codes=XYZ\n\n"),
       .liveries = {"AAL|B738|Alpha||3"}},
      {.name = "a second atc_parking_types",
       .text = general + sec(0, "Alpha", "AAL", "atc_parking_types=GATE\natc_parking_types=CARGO\n"),
       .incomplete = {"{D} [fltsim.0] has more than one atc_parking_types key"}},
      {.name = "a don't-use title", .text = general + sec(0, "Alpha", "AAL"), .dontUse = {"Alpha"}},
      {.name = "a don't-use title after a failed folder check",
       .text = general + sec(0, "Alpha", "AAL"),
       .entries = {"texture.t/", "f.air"},
       .dontUse = {"Alpha"},
       .incomplete = {"{D}/model.m [fltsim.0] does not exist"}},
      {.name = "model and texture folders missing",
       .text = general + sec(0, "Alpha", "AAL"),
       .entries = {"f.air"},
       .incomplete = {"{D}/model.m [fltsim.0] does not exist"}},
      {.name = "texture folder and flight model missing",
       .text = general + sec(0, "Alpha", "AAL"),
       .entries = {"model.m/"},
       .incomplete = {"{D}/texture.t [fltsim.0] does not exist"}},
      {.name = "flight model missing",
       .text = general + sec(0, "Alpha", "AAL"),
       .entries = {"model.m/", "texture.t/"},
       .incomplete = {"{D}/f.air [fltsim.0] does not exist"}},
      {.name = "no texture key finds the folder texture",
       .text = general + "[fltsim.0]\ntitle=Alpha\nsim=f\nmodel=m\natc_parking_codes=AAL\n",
       .entries = {"model.m/", "texture/", "f.air"},
       .liveries = {"AAL|B738|Alpha||3"}},
      {.name = "no texture key and no folder texture",
       .text = general + "[fltsim.0]\ntitle=Alpha\nsim=f\nmodel=m\natc_parking_codes=AAL\n",
       .incomplete = {"{D}/texture. [fltsim.0] does not exist"}},
      {.name = "names in other letter case are found",
       .text = general + "[fltsim.0]\ntitle=Alpha\nsim=F\nmodel=M\ntexture=T\natc_parking_codes=AAL\n",
       .liveries = {"AAL|B738|Alpha||3"}},
      {.name = "no title",
       .text = general + raw("atc_parking_codes=AAL\n"),
       .incomplete = {"{D} [fltsim.0] misses title"}},
      {.name = "no codes",
       .text = general + raw("title=Alpha\n"),
       .incomplete = {"{D} [fltsim.0] empty atc_parking_codes="}},
      {.name = "[General] after a section closes it",
       .text = "[fltsim.0]\ntitle=Alpha\nsim=f\nmodel=m\ntexture=t\n" + general + "atc_parking_codes=AAL\n",
       .incomplete = {"{D} [fltsim.0] empty atc_parking_codes="}},
      {.name = "a '[' at the sixth character closes the section",
       .text = general + raw("title=Alpha\n     [x]\natc_parking_codes=AAL\n"),
       .incomplete = {"{D} [fltsim.0] empty atc_parking_codes="}},
      {.name = "a '[' at the seventh character stays in the section",
       .text = general + raw("title=Alpha\n      [x]\natc_parking_codes=AAL\n"),
       .liveries = {"AAL|B738|Alpha||3"}},
      {.name = "a '[' in a key line after the sixth character stays in the section",
       .text = general + sec(0, "Alpha [new]", "AAL"),
       .liveries = {"AAL|B738|Alpha [new]||3"}},
      {.name = "only unknown codes",
       .text = general + sec(0, "Alpha", "XXX"),
       .invalidAirline = {padded("XXX", 12) + hdr}},
      {.name = "a section number beyond 32 bits",
       .text = general + "[fltsim.99999999999]\ntitle=A\n",
       .logHas = {"===> fltsim num [fltsim.99999999999] incorrect"}},
      {.name = "UTF-8 with its mark",
       .text = general + sec(0, "Alpha", "AAL"),
       .encoding = Encoding::utf8Mark,
       .liveries = {"AAL|B738|Alpha||3"}},
      {.name = "UTF-16 little endian with its mark",
       .text = general + sec(0, "K\xC3\xB6ln", "AAL"),
       .encoding = Encoding::utf16Le,
       .liveries = {"AAL|B738|K\xC3\xB6ln||3"}},
      {.name = "CR LF line ends",
       .text = "[General]\r\natc_model=B738\r\n[fltsim.0]\r\ntitle=Alpha\r\nsim=f\r\nmodel=m\r\ntexture=t\r\n"
               "atc_parking_codes=AAL\r\n",
       .liveries = {"AAL|B738|Alpha||3"}},
      {.name = "a title of 100,000 characters",
       .text = general + sec(0, longTitle, "AAL"),
       .liveries = {"AAL|B738|" + longTitle + "||3"}},
      {.name = "a junk line of 100,000 characters",
       .text = general + sec(0, "Alpha", "AAL", std::string(100000, ' ') + "x" + std::string(100000, ' ') + "\n"),
       .liveries = {"AAL|B738|Alpha||3"}},
  };

  // Cases with repeated keys follow three rules. A second title, atc_id, atc_parking_codes or
  // atc_parking_types makes the section incomplete, and it gives no livery. A second model is
  // ignored, as is ATC_ID after atc_id. A refused registration does not count as the first: after
  // N12* a later atc_id=N999 is used. Even a comment that names the codes key counts as a repeat,
  // unless it trails at the end of the section.
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew in each round, so a line logged for one case cannot satisfy the next.
    testing_support::LogFixture log;
    const std::string folder = "lib/ac1";
    const std::filesystem::path file = std::filesystem::path(folder) / "aircraft.cfg";
    // Puts down the titles not to be used and the entries of the folder. The reader looks for the
    // model folder, then the texture folder, then the .air file, and reports just the first one
    // missing: with only f.air present, model.m alone is named. Without a texture key the folder
    // "texture" is expected. A title on the don't-use list is reported even when the folder check
    // fails.
    prepareFileCase(c.dontUse, folder, c.entries);
    std::string bytes = c.text;
    // The mark goes in as three raw bytes before the text; if the reader kept them, they would
    // become part of the first line.
    if (c.encoding == Encoding::utf8Mark) bytes = "\xEF\xBB\xBF" + bytes;
    // The whole text is converted, not just marked. The title with an umlaut therefore has to be
    // turned back into UTF-8 to match the expected livery.
    if (c.encoding == Encoding::utf16Le) bytes = utf16LeWithMark(bytes);
    testing_support::writeFile(file, bytes);

    // The reader takes one off the counter but does not add itself, so the caller must count the
    // worker before the call.
    workerCount = 1;
    const FileLiveries result = lf_searchLiveriesinFile(3, file);
    EXPECT_EQ(workerCount.load(), 0);

    // The folder and file names are handed over to stand for {D} and {F} in the expected lines.
    expectFileCase(c, result, folder, file.string(), log.lines());
  }
}

// Duplicate titles are not settled within the file: both Alpha sections come back, each with a
// finished message in case a merge finds the title taken.
TEST(SearchLiveriesInFile, SectionsKeepTheirTitleAndDuplicateLine) {
  testing_support::LogFixture log;
  // This test does not go through prepareFileCase, so it sets up the reference data and the folder
  // entries itself.
  setReferenceData();
  makeEntries("lib/ac1", sectionEntries);
  // The numbers 0, 1, 2 have to be consecutive, or the numbering check would empty the result
  // before any section is judged. The middle section has only an unknown code.
  testing_support::writeFile("lib/ac1/aircraft.cfg",
                             general + sec(0, "Alpha", "AAL,BAW") + sec(1, "Bravo", "XXX") + sec(2, "Alpha", "DLH"));
  workerCount = 1;
  const FileLiveries result = lf_searchLiveriesinFile(1, "lib/ac1/aircraft.cfg");
  // The section without a valid code gives nothing to merge.
  ASSERT_EQ(result.size(), 2u);
  // Order follows the file. The two codes AAL and BAW make two liveries under one title, not two
  // sections.
  EXPECT_EQ(result[0].title, "Alpha");
  EXPECT_EQ(result[0].liveries.size(), 2u);
  EXPECT_EQ(result[0].duplicateLine, "lib/ac1 [fltsim.0] title \"Alpha\" already exists");
  // The second entry is section 2, not 1: an entry's place in the result does not tell its section
  // number, but the message does.
  EXPECT_EQ(result[1].duplicateLine, "lib/ac1 [fltsim.2] title \"Alpha\" already exists");
}

// Neither path may throw. A file that cannot be read gives an empty result like one without usable
// sections, so callers cannot tell them apart by the return value.
TEST(SearchLiveriesInFile, AMissingOrUnreadableFileGivesNothingAndEndsTheWorker) {
  testing_support::LogFixture log;
  setReferenceData();
  // A folder with the name of a cfg file: the path exists, but there is no text to read from it.
  std::filesystem::create_directories("lib/dir.cfg");
  for (const char* path : {"lib/none/aircraft.cfg", "lib/dir.cfg"}) {
    SCOPED_TRACE(path);
    workerCount = 1;
    EXPECT_TRUE(lf_searchLiveriesinFile(1, path).empty());
    // The early way out has to count the worker down as well, or whoever waits for zero would wait
    // forever.
    EXPECT_EQ(workerCount.load(), 0);
  }
  // An unreadable file is not an invalid one, so no report is added for either path.
  EXPECT_TRUE(currentReports().invalidCfg.empty());
}

// A folder test that fails with an error differs from one that finds nothing: it ends the whole
// file with an exception instead of adding a "does not exist" report.
TEST(SearchLiveriesInFile, AFailingFolderTestIsLoggedTwiceAndPassedOn) {
  testing_support::LogFixture log;
  setReferenceData();
  // model.m is left out of the entries so that the link below can take its name. The other two
  // exist, which leaves the model folder as the only thing that can fail.
  makeEntries("lib/ac1", {"texture.t/", "f.air"});
  // A link to itself: its status cannot be taken.
  std::filesystem::create_symlink("model.m", "lib/ac1/model.m");
  testing_support::writeFile("lib/ac1/aircraft.cfg", general + sec(0, "Alpha", "AAL"));
  workerCount = 1;
  // The exception goes through the section's handler and then the file's. Each logs it and passes
  // it on, so the caller of the reader has to be ready to catch it.
  EXPECT_THROW(lf_searchLiveriesinFile(1, "lib/ac1/aircraft.cfg"), std::filesystem::filesystem_error);
  // The counter must reach zero on this way out too, although no result is returned.
  EXPECT_EQ(workerCount.load(), 0);
  const std::vector<std::string> lines = log.lines();
  // The system's own error text stands in the middle of the line and can vary, so only the start
  // and the end are compared.
  auto has = [&](const std::string& prefix, const std::string& suffix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.starts_with(prefix) && l.ends_with(suffix); });
  };
  EXPECT_TRUE(has("exception in lf_procesFltSimSection: ", ", file: lib/ac1/aircraft.cfg"));
  // An empty suffix fits any line, so here the prefix alone decides. Together with the check above
  // it shows that both levels logged, though not in which order.
  EXPECT_TRUE(has("exception in lf_searchLiveriesinFile lib/ac1/aircraft.cfg: ", ""));
}
