// The whole livery scan over a generated simulator installation: the folders it finds, the
// cache it writes, the reports, and what a failed rescan leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <pugixml.hpp>

#include "liveries/livery_data.h"
#include "liveries/scan_driver.h"
#include "platform/os/windows_path.h"
#include "refdata/livery_indexes.h"
#include "refdata/reference_database.h"
#include "shell/errors.h"
#include "shell/exit_request.h"
#include "shell/file_layout.h"
#include "shell/folder_helpers.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"
#include "shell/support/reference_host.h"
#include "shell/window_state.h"
#include "sim_install_gen/sim_install_gen.h"

using namespace hvl;
namespace fs = std::filesystem;
using testing_support::readFile;

namespace {

using LiveryKey = std::tuple<std::string, std::string, std::string, std::string, bool>;

// Escapes the four characters one at a time, so the ampersand of an entity just added is not
// escaped again. A title such as A<B&C comes out as A&lt;B&amp;C, and apostrophes and other bytes
// pass through as they are. The tests use it for the lines they expect and for the titles they
// search for, because the cache holds the escaped text.
std::string lf_xmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Splits at line feeds and drops one carriage return before each, so files with either line ending
// compare alike. Blank lines inside the text are kept: "a\r\n\r\nb" gives "a", "" and "b". A last
// line without a line feed counts if it has text, and empty text gives no lines at all, which the
// check on the report files relies on.
std::vector<std::string> lf_linesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::string text = readFile(file), line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

class ScanOfAnInstallation : public testing::Test {
 protected:
  // The order matters here. The host address is set before gf_readDbase runs, and the simulator
  // path before any test can scan. The generator gets the host's set as well, and the manifest it
  // returns is what the tests measure the scan against.
  ScanOfAnInstallation()
      : appData_("APPDATA", (root_ / "appdata").string()), drives_("VNTR_DRIVES", (root_ / "drives").string()) {
    for (const fs::path& folder : {outputFolder, outputInfoFolder, myRegcodesFolder}) fs::create_directories(folder);
    fs::create_directories(root_ / "appdata" / "VNTR_P3D");
    UPDATE_HOST.setLive(host_.baseUrl());
    gf_readDbase();
    siminstall::InstallOptions options = siminstall::optionsBelow(root_.path(), 3);
    options.workDir = fs::current_path();
    options.aircraftFiles = 24;
    options.liveriesPerFile = 5;
    SIM_INSTALL_PATH.setLive(options.simInstall.string());
    manifest_ = siminstall::generateInstallation(options, host_.set());
    // These are globals shared with the scan, and one test below changes the limit, so each test
    // starts again from the same values.
    workerLimit = 4;
    workerCount = 0;
  }

  // The automatic scan's liveries as the manifest means them, one per title (a title written
  // twice gives its liveries once), sorted as the cache holds them.
  std::vector<LiveryData> expectedLiveries() const {
    std::vector<LiveryData> liveries;
    for (const auto& l : manifest_.liveries) {
      // Folders that the automatic scan does not visit add nothing to the expected cache.
      if (!manifest_.folders[l.folder].automatic) continue;
      LiveryData d{l.airline, l.type, l.title, l.registration, 0, l.cargo};
      // A repeat is the same title with the same airline, so one title with two airlines gives two
      // entries. If the pair turns up again later in the manifest, the first one stays, even when
      // the type or the registration differs.
      const bool repeated = std::any_of(liveries.begin(), liveries.end(),
                                        [&](const LiveryData& e) { return e.title == d.title && e.airl == d.airl; });
      if (!repeated) liveries.push_back(d);
    }
    // Uses the program's own order. The sort is stable, so liveries that compare equal stay in
    // manifest order.
    std::stable_sort(liveries.begin(), liveries.end(), isLiveryBefore);
    return liveries;
  }

  // Runs the scan with an empty folder list, which the call fills with the folders it found, and
  // keeps that list for the test. The third argument is false here; the last test passes true and
  // then expects a livery to be dropped on priority.
  void scan() {
    std::vector<std::string> folders;
    gf_scanLiveries(true, true, false, folders);
    folders_ = folders;
  }

  testing_support::LogFixture log_;
  // Must stand before the two environment guards: members are built in the order of declaration,
  // and both guards take their value from this path. Destruction runs the other way, so the
  // variables are given back before the folder object goes.
  testing_support::TempDir root_;
  testing_support::ScopedEnv appData_;
  testing_support::ScopedEnv drives_;
  testing_support::ReferenceHost host_;
  siminstall::Manifest manifest_;
  std::vector<std::string> folders_;
};

}  // namespace

TEST_F(ScanOfAnInstallation, FindsThePackageFoldersInTheirOrder) {
  scan();
  // The texts are Windows paths as the simulator's files give them; what counts is the folder.
  std::vector<fs::path> found, expected;
  for (const std::string& text : folders_) found.push_back(os::localPath(text));
  for (const auto& folder : manifest_.folders)
    if (folder.automatic) expected.push_back(folder.local);
  // Compares the lists position by position, so a right set of folders in the wrong order fails
  // too.
  EXPECT_EQ(found, expected);
  // The count was set to 0 in the constructor, so a worker that was counted in but never out would
  // show here.
  EXPECT_EQ(workerCount, 0);
}

TEST_F(ScanOfAnInstallation, WritesTheCacheByteForByteAsTheInstallationGivesIt) {
  scan();
  const std::vector<std::string> lines = lf_linesOf(liveriesScannedFile);
  // Stops the test before the fixed indexes below could read past the end of a short file.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "<?xml version=\"1.0\"?>");
  EXPECT_EQ(lines[1], "<meta>");
  const auto start = std::find(lines.begin(), lines.end(), "<liveries>");
  ASSERT_NE(start, lines.end());
  std::vector<std::string> expected;
  // Builds each line with its attributes in the order the cache uses. The cargo attribute is there
  // only for cargo liveries; it is left out otherwise, not written as false.
  for (const LiveryData& l : expectedLiveries())
    expected.push_back("\t<liv airl=\"" + lf_xmlEscaped(l.airl) + "\" type=\"" + lf_xmlEscaped(l.type) + "\"" +
                       (l.cargo ? " cargo=\"true\"" : "") + " title=\"" + lf_xmlEscaped(l.title) + "\" atcid=\"" +
                       lf_xmlEscaped(l.atcid) + "\" />");
  expected.push_back("</liveries>");
  // Runs to the end of the file, so nothing may follow the closing tag. The lines between the meta
  // tag and the liveries tag are not compared.
  EXPECT_EQ(std::vector<std::string>(start + 1, lines.end()), expected);
  // The closing tag is in the expected list as well, hence the minus one: three liveries make four
  // lines, and the window has to show 3.
  EXPECT_EQ(mainWindowState.liveryCountShown, static_cast<std::int64_t>(expected.size() - 1));
  // Searches for the escaped form, because a raw title with an ampersand could not match the cache
  // text even if the livery had been written.
  for (const std::string& title : manifest_.unreadTitles)
    EXPECT_THAT(readFile(liveriesScannedFile), testing::Not(testing::HasSubstr(lf_xmlEscaped(title)))) << title;
}

TEST_F(ScanOfAnInstallation, TwoScansWithOtherWorkerTimingsWriteTheSameCache) {
  scan();
  const std::string first = readFile(liveriesScannedFile);
  // The first scan ran with a limit of 4 from the constructor; these two go below and above it.
  for (int limit : {1, 16}) {
    workerLimit = limit;
    // This flag is global and outlives a scan, so it is cleared before the next one.
    liveriesProcessed = false;
    scan();
    EXPECT_EQ(readFile(liveriesScannedFile), first) << "worker limit " << limit;
  }
}

TEST_F(ScanOfAnInstallation, EveryBrokenFileIsInItsReport) {
  scan();
  const std::vector<std::string> logLines = log_.lines();
  for (const auto& broken : manifest_.broken) {
    // A file without a report only has to be read cleanly; its liveries are in the cache test.
    if (!manifest_.folders[broken.folder].automatic || broken.report.empty()) continue;
    SCOPED_TRACE(broken.kind + " " + broken.file.string());
    std::string report = broken.report;
    // Reports are named with Windows separators; forward slashes let the path open on other
    // platforms too.
    std::replace(report.begin(), report.end(), '\\', '/');
    const std::vector<std::string> lines = report == "Log.txt" ? logLines : lf_linesOf(report);
    // One single line has to hold all the fragments, in any order. Fragments spread over two lines
    // do not count as a report.
    const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return std::all_of(broken.fragments.begin(), broken.fragments.end(),
                         [&](const std::string& f) { return line.find(f) != std::string::npos; });
    });
    EXPECT_TRUE(found) << "in " << report;
  }
}

TEST_F(ScanOfAnInstallation, TheUsersRegistrationFilesNameTheirInstalledLiveries) {
  scan();
  std::vector<std::string> installed;
  for (const LiveryData& l : expectedLiveries()) installed.push_back(l.title);
  for (const auto& entry : manifest_.regcodes) {
    SCOPED_TRACE(entry.title);
    const bool isInstalled = std::find(installed.begin(), installed.end(), entry.title) != installed.end();
    // An entry without registrations marks a title never to use, so the only thing to check is
    // that the scan left it out.
    if (entry.registrations.empty()) {
      EXPECT_FALSE(isInstalled) << "a title never to use was scanned";
      continue;
    }
    // A title the scan did not find is passed over, since the test expects map entries only for
    // installed liveries.
    if (!isInstalled) continue;
    for (const std::string& registration : entry.registrations) {
      const auto found = regcodeMap.find(registration);
      // Has to stop the test, because the next line reads through the iterator.
      ASSERT_NE(found, regcodeMap.end()) << registration;
      EXPECT_EQ(found->second, entry.title) << registration;
    }
  }
}

TEST_F(ScanOfAnInstallation, AFailedRescanLeavesTheCacheAndTheReportsAsTheyWere) {
  scan();
  const std::string cache = readFile(liveriesScannedFile);
  std::vector<std::pair<fs::path, std::string>> reports;
  // Iterating a folder that does not exist throws, so this also needs the first scan to have made
  // the errors folder, which the constructor does not create.
  for (const fs::path& folder : {outputErrorsFolder, outputInfoFolder})
    for (const auto& entry : fs::directory_iterator(folder)) reports.emplace_back(entry.path(), readFile(entry.path()));
  // Without any report the comparison loop at the end would pass without checking anything.
  ASSERT_FALSE(reports.empty());

  fs::create_directories(root_ / "empty");
  std::vector<std::string> nothing{(root_ / "empty").string()};
  liveriesProcessed = false;
  // The list names one folder that exists but holds no aircraft, and the scan answers that with an
  // exception.
  EXPECT_THROW(gf_scanLiveries(true, false, false, nothing), UserErrorException);
  EXPECT_EQ(readFile(liveriesScannedFile), cache);

  exitRequested = true;
  std::vector<std::string> folders;
  // A scan cut short by an exit request returns true and does not throw. The check does not end
  // the test on a false result, so the global flag is still put back for later tests.
  EXPECT_TRUE(gf_scanLiveries(true, true, false, folders));
  exitRequested = false;
  EXPECT_EQ(readFile(liveriesScannedFile), cache);
  for (const auto& [file, text] : reports) EXPECT_EQ(readFile(file), text) << file;
}

namespace {

// One aircraft folder with one livery, written the way the simulator's files are.
void lf_writeAircraft(const fs::path& folder, const std::string& title, const std::string& airline,
                      const std::string& type, const std::string& registration) {
  // The names have to agree with the configuration below: model=main and texture=main point to
  // these two folders, and sim=plane to plane.air.
  fs::create_directories(folder / "model.main");
  fs::create_directories(folder / "texture.main");
  testing_support::writeFile(folder / "plane.air", "");
  testing_support::writeFile(
      folder / "aircraft.cfg",
      "[fltsim.0]\r\ntitle=" + title + "\r\nsim=plane\r\nmodel=main\r\ntexture=main\r\natc_id=" + registration +
          "\r\natc_parking_codes=" + airline + "\r\n\r\n[General]\r\natc_model=" + type + "\r\n");
}

}  // namespace

TEST_F(ScanOfAnInstallation, WritesEveryReportFileTheScanKnows) {
  // Two liveries of the first folder claim one registration; a livery of the second folder has
  // an airline and type that the first folder has too, so the priority rule drops it.
  const std::vector<LiveryData> installed = expectedLiveries();
  ASSERT_GE(installed.size(), 2u);
  const LiveryData& one = installed.front();
  // Needs a type unlike the first livery's, so that the two clashing aircraft differ in type. With
  // AAA/T1 as the first and BBB/T2 as the other, "Clash one" is BBB/T2, "Clash two" is BBB/T1, and
  // "Second rank" repeats BBB/T2 in the second folder.
  const auto other = std::find_if(installed.begin(), installed.end(),
                                  [&](const LiveryData& l) { return l.type != one.type && l.airl != "ZZZ"; });
  ASSERT_NE(other, installed.end());
  ASSERT_GE(manifest_.folders.size(), 2u);
  ASSERT_TRUE(manifest_.folders[0].automatic && manifest_.folders[1].automatic);
  const fs::path first = manifest_.folders[0].local, second = manifest_.folders[1].local;
  lf_writeAircraft(first / "Clash one", "Clash one", other->airl, other->type, "QQ-CLASH");
  lf_writeAircraft(first / "Clash two", "Clash two", other->airl, one.type == "ZZZ" ? other->type : one.type,
                   "QQ-CLASH");
  // The registration is left empty to keep this livery out of the clash over QQ-CLASH.
  lf_writeAircraft(second / "Second rank", "Second rank", other->airl, other->type, "");

  std::vector<std::string> folders;
  gf_scanLiveries(true, true, true, folders);

  const fs::path reports[] = {
      invalidAirlineCodesFile,      invalidAircraftCodesFile,           fixesFile,
      invalidAircraftCfgFilesFile,  incompleteFltsimSectionsFile,       inlineRegcodesFile,
      offlineRegcodesFile,          aircraftCfgWithNoFltsimSectionFile, airlineModelConversionsFile,
      liveriesSkippedOnPriorityFile};
  for (const fs::path& report : reports) {
    ASSERT_TRUE(fs::exists(report)) << report;
    EXPECT_FALSE(lf_linesOf(report).empty()) << report;
  }
  // The livery that sorts first keeps the registration; the clash names both.
  EXPECT_THAT(lf_linesOf(inlineRegcodesFile),
              testing::Contains(testing::AllOf(testing::HasSubstr("QQ-CLASH"), testing::HasSubstr("\"Clash one\""),
                                               testing::HasSubstr("\"Clash two\""))));
  EXPECT_THAT(lf_linesOf(liveriesSkippedOnPriorityFile), testing::Contains(testing::HasSubstr("\"Second rank\"")));
  // The livery must be missing from the cache as well, not merely named in the report.
  EXPECT_THAT(readFile(liveriesScannedFile), testing::Not(testing::HasSubstr("Second rank")));
}
