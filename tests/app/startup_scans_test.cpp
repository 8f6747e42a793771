#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "app/exit_restart.h"
#include "app/startup.h"
#include "app/startup_scans.h"
#include "shell/errors.h"
#include "shell/file_layout.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"

using namespace hvl;
using testing_support::writeFile;

namespace {

namespace fs = std::filesystem;

// One recorded call of the livery scanner. The defaulted equality and the stream operator below
// let a matcher compare a whole call at once and print it readably when it differs.
struct LiveriesCall {
  bool rescan, withAddOnPackages, skipOnPriority;
  std::vector<std::string> folders;
  std::string noticeDuring;
  bool operator==(const LiveriesCall&) const = default;
};

// The airport counterpart of LiveriesCall. It also notes the state of the generated folders at the
// moment of the call, because looking after the stage has returned could not tell who had cleared
// them.
struct AirportsCall {
  bool automatic;
  std::vector<std::string> folders;
  std::string noticeDuring;
  bool generatedFilesLeft;  // anything left in my_ORBX or my_thirdparty when the scan began
  bool operator==(const AirportsCall&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LiveriesCall& c) {
  out << "liveries(" << c.rescan << ", " << c.withAddOnPackages << ", " << c.skipOnPriority << ", {";
  for (const auto& f : c.folders) out << f << ";";
  return out << "}) notice \"" << c.noticeDuring << "\"";
}
std::ostream& operator<<(std::ostream& out, const AirportsCall& c) {
  out << "airports(" << c.automatic << ", {";
  for (const auto& f : c.folders) out << f << ";";
  return out << "}) notice \"" << c.noticeDuring << "\" left " << c.generatedFilesLeft;
}

// The existence check has to come first: fs::is_empty throws for a missing path, while here a
// missing folder simply counts as having no entries.
bool folderHasEntries(const fs::path& folder) { return fs::exists(folder) && !fs::is_empty(folder); }

// A working folder with Log.txt and the generated airport folders, parameters.xml below a
// private APPDATA, every setting the stages read at its default, and both scans replaced by
// recorders.
class StartUpScans : public testing::Test {
 protected:
  // env_ takes its value from appData_, which works because appData_ is declared before it.
  // Destruction runs in reverse, so the variable is released before the folder it points to.
  StartUpScans() : env_("APPDATA", appData_.path().string()) {
    fs::create_directories(appData_ / "VNTR_P3D");
    lf_loadAllParameters();  // writes the defaults file: the saves below change one element each
    fs::create_directories(myOrbxFolder);
    fs::create_directories(myThirdpartyFolder);
    // The scanners are global, so the real ones are kept here before the recorders take their
    // place.
    savedScanners_ = startUpScanners;
    // The call is recorded before the optional throw, so a failing scan still leaves its entry.
    // The folder list arrives by reference and is copied into the record, which keeps the entry
    // independent of what the stage does with it later.
    startUpScanners.liveries = [this](bool rescan, bool packages, bool priority, std::vector<std::string>& f) {
      liveriesCalls_.push_back({rescan, packages, priority, f, gf_statusLineSnapshot().noticeText});
      if (liveriesThrows_) throw UserErrorException(53, "no liveries found");
      return true;
    };
    startUpScanners.airports = [this](bool automatic, const std::vector<std::string>& f) {
      // The notice and the folder state are sampled inside the call, since both may change once
      // the scan returns. The last field is true if either of the two folders has an entry.
      airportsCalls_.push_back({automatic, f, gf_statusLineSnapshot().noticeText,
                                folderHasEntries(myOrbxFolder) || folderHasEntries(myThirdpartyFolder)});
      return airportsFound_;
    };
    gf_resetStatusLine();
    // Taken last, so that anything logged by the set-up above stays out of lines().
    startLine_ = log_.lines().size();
  }
  // The recorders capture this, so they must be out of the global before the fixture's members go.
  // The stock scenery path is emptied because a test may have derived one from its own temporary
  // folder.
  ~StartUpScans() override {
    startUpScanners = savedScanners_;
    gf_setStockSceneryPath({});
    gf_resetStatusLine();
  }

  // The log lines written since the fixture was ready.
  std::vector<std::string> lines() const {
    const auto all = log_.lines();
    return {all.begin() + static_cast<long>(startLine_), all.end()};
  }
  // Parses the file afresh on each call, so it shows what was really saved and can differ from the
  // live value. An unreadable file fails the test through the expectation.
  std::optional<std::string> stored(const std::string& key) const {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_file((appData_ / "VNTR_P3D" / "parameters.xml").c_str()));
    return gf_getStringParameter(document, key);
  }
  // Fills both folders, so that a stage clearing just one of them would be noticed too.
  void putGeneratedFiles() const {
    writeFile(myOrbxFolder / "LOWI.xml", "<x/>");
    writeFile(myOrbxFolder / "EGLC.xml", "<x/>");
    writeFile(myThirdpartyFolder / "KSEA.xml", "<x/>");
  }

  testing_support::LogFixture log_;
  testing_support::TempDir appData_;
  testing_support::ScopedEnv env_;
  StartUpScanners savedScanners_;
  std::vector<LiveriesCall> liveriesCalls_;
  std::vector<AirportsCall> airportsCalls_;
  // The recorders read these two switches when they are called, so a test can set them at any time
  // before it runs the stage.
  bool liveriesThrows_ = false;
  bool airportsFound_ = true;
  std::size_t startLine_ = 0;
};

const std::string liveriesEnd = "-------------------------- liveries scan ends   --------------------------------";
const std::string airportsEnd = "-------------------------- airports scan ends    ----------------------------";

// One row of the livery table: the settings to apply, and what the scan, the log and the user
// should then see. A non-empty error selects the branch in which no scan may start.
struct LiveriesCase {
  // Becomes the suffix of the test's name, so it has to be unique within the table and made of
  // letters, digits and underscores.
  const char* name;
  bool rescan, automatic, prioritized;
  std::vector<std::pair<int, std::string>> lfolders;  // number, value
  std::string notice;                                 // shown while the scan runs
  std::string banner;                                 // the opening log line
  std::vector<std::string> folders;
  std::string error;  // what() of the user error; empty: none
};

std::ostream& operator<<(std::ostream& out, const LiveriesCase& c) { return out << c.name; }

// StartUpScans already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class LiveriesStage : public StartUpScans, public testing::WithParamInterface<LiveriesCase> {};

const std::string autoBanner =
    "++++++++++++++++++++++++ liveries scan automatic starts ++++++++++++++++++++++++++++++++";
const std::string manualBanner =
    "++++++++++++++++++++++++ liveries scan manual starts ++++++++++++++++++++++++++++++++";
const std::string cacheBanner = "++++++++++++++++++++++++ liveries scan starts ++++++++++++++++++++++++++++++++";
const std::string error48 =
    "48: Set lfolder parameter(-s) to your liveries first, see Manual 5.1 (or check Liveries automatic)";

}  // namespace

// Applies one row, runs the stage once and checks all its visible effects. In the error branch
// these are the exact message, no scan, an unchanged setting and a log that stops after the
// banner.
TEST_P(LiveriesStage, ModeNoticeBannerFoldersAndTheOneShotSetting) {
  const LiveriesCase& c = GetParam();
  // Assigning liveValue changes the setting in memory and leaves parameters.xml with the default
  // "true" from the constructor. The check of the stored value below relies on this difference.
  SCAN_LIVERIES.liveValue = c.rescan;
  LIG_AUTOMATIC.liveValue = c.automatic;
  LIG_PRIORITIZE.liveValue = c.prioritized;
  for (const auto& [number, value] : c.lfolders)
    liveryFolderParameters[static_cast<std::size_t>(number)]->setLive(value);

  if (!c.error.empty()) {
    // EXPECT_THROW would check the type alone. Catching by hand also allows comparing the text,
    // which what() starts with the error's number, as in "48: Set lfolder ...".
    try {
      lf_prepareLiveries(SCAN_LIVERIES.value());
      FAIL() << "no user error";
    } catch (const UserErrorException& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    EXPECT_THAT(liveriesCalls_, testing::IsEmpty()) << "nothing scanned";
    EXPECT_TRUE(SCAN_LIVERIES.value()) << "the scan runs again at the next start";
    EXPECT_EQ(stored("SCAN_LIVERIES"), "true");
    EXPECT_THAT(lines(), testing::ElementsAre("", c.banner));
    return;
  }

  lf_prepareLiveries(SCAN_LIVERIES.value());
  // ElementsAre with one element also proves that the stage called the scan exactly once. The
  // priority flag is expected to reach the scan unchanged, even in automatic mode where it does
  // not alter the notice.
  EXPECT_THAT(liveriesCalls_,
              testing::ElementsAre(LiveriesCall{c.rescan, c.automatic, c.prioritized, c.folders, c.notice}));
  EXPECT_FALSE(SCAN_LIVERIES.value());
  // In a cache row the live value is false while the file still says "true". Finding "true"
  // afterwards therefore shows that the stage wrote nothing; a needless save would have stored
  // "false".
  EXPECT_EQ(stored("SCAN_LIVERIES"), c.rescan ? "false" : "true") << "only a scan saves the setting";
  // The full log in order. For the row "manual" it is an empty line, the manual banner,
  // "SCAN_LIVERIES=false", the end line and an empty line; a cache row lacks the setting's line.
  std::vector<std::string> expected = {"", c.banner};
  if (c.rescan) expected.push_back("SCAN_LIVERIES=false");
  expected.push_back(liveriesEnd);
  expected.push_back("");
  EXPECT_THAT(lines(), testing::ElementsAreArray(expected)) << "the notice is not logged";
}

// The rows pair each mode with settings it must ignore. Cache rows hand over no folders and show
// no notice, even with lfolder0 set. The row "manual" sets number 9 before number 2 and expects L2
// before L9, so the order follows the parameter numbers and not the order of setting.
INSTANTIATE_TEST_SUITE_P(
    Table, LiveriesStage,
    testing::Values(LiveriesCase{"cache", false, true, false, {{0, "L0"}}, "", cacheBanner, {}, ""},
                    LiveriesCase{"cacheManualTakesNoFolders", false, false, true, {{0, "L0"}}, "", cacheBanner, {}, ""},
                    LiveriesCase{"cacheManualWithoutFolders", false, false, false, {}, "", cacheBanner, {}, ""},
                    LiveriesCase{"automatic", true, true, false, {}, "Scanning for liveries ...", autoBanner, {}, ""},
                    LiveriesCase{"automaticIgnoresPriorityAndFolders",
                                 true,
                                 true,
                                 true,
                                 {{1, "L1"}},
                                 "Scanning for liveries ...",
                                 autoBanner,
                                 {},
                                 ""},
                    LiveriesCase{"manual",
                                 true,
                                 false,
                                 false,
                                 {{9, "L9"}, {2, "L2"}},
                                 "Scanning for liveries ...",
                                 manualBanner,
                                 {"L2", "L9"},
                                 ""},
                    LiveriesCase{"manualPrioritized",
                                 true,
                                 false,
                                 true,
                                 {{0, "C:\\AI\\A"}, {3, "D:\\B"}},
                                 "Scanning prioritized for liveries ...",
                                 manualBanner,
                                 {"C:\\AI\\A", "D:\\B"},
                                 ""},
                    LiveriesCase{"manualWithoutFolders", true, false, false, {}, "", manualBanner, {}, error48}),
    [](const testing::TestParamInfo<LiveriesCase>& info) { return std::string(info.param.name); });

// An error from a requested rescan passes through the stage. The setting stays on, live and
// stored, and the missing end line shows that the stage was left at the throw.
TEST_F(StartUpScans, LiveryScanErrorKeepsTheScanSettingOn) {
  SCAN_LIVERIES.liveValue = true;
  liveriesThrows_ = true;
  EXPECT_THROW(lf_prepareLiveries(true), UserErrorException);
  EXPECT_TRUE(SCAN_LIVERIES.value());
  EXPECT_EQ(stored("SCAN_LIVERIES"), "true");
  EXPECT_THAT(lines(), testing::Not(testing::Contains(liveriesEnd)));
}

TEST_F(StartUpScans, LiveryScanStoppedByAnExitRequestLeavesTheRescanForTheNextStart) {
  // The stopped scan replaced neither the cache nor the reports, so the next start scans again.
  SCAN_LIVERIES.liveValue = true;
  // Saved explicitly, so that the stored "true" checked below is the value this test wrote.
  gf_saveBoolParameter(SCAN_LIVERIES);
  startUpScanners.liveries = [](bool, bool, bool, std::vector<std::string>&) {
    exitRequested = true;  // the scan sees it and returns early
    return true;
  };
  // The stub reports success, so the exit request alone must keep the stage from switching the
  // setting off. Unlike after an error, the stage finishes and logs its end line.
  lf_prepareLiveries(true);
  // The flag is global and has to be cleared, or later tests would run as if the program were
  // about to end.
  exitRequested = false;
  EXPECT_TRUE(SCAN_LIVERIES.value());
  EXPECT_EQ(stored("SCAN_LIVERIES"), "true");
  EXPECT_THAT(lines(), testing::Contains(liveriesEnd));
}

// Three particular errors from reading the cache make the stage call the scanner a second time,
// now as a rescan. The fourth case is the control: a cache that reads well leads to a single call.
TEST_F(StartUpScans, DamagedLiveryCacheIsReplacedByARescanWithANotice) {
  struct Case {
    const char* name;
    std::string error;  // what the cache read throws; empty: it reads
    bool rescans;
  };
  const Case cases[] = {
      {"not well-formed", "File output/LiveriesScanned.xml not found", true},
      {"no liveries section", "output/LiveriesScanned.xml does not contain a <liveries> section", true},
      {"no livery", "output/LiveriesScanned.xml does not contain liveries", true},
      {"a good cache", "", false},
  };
  // Runs parallel to cases by index, so a case added there needs its code at the same place here.
  // The last entry belongs to the good cache and is not thrown.
  const int codes[] = {51, 52, 533, 0};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    SCAN_LIVERIES.liveValue = false;
    // Puts the file back to "false" for each case, so that no case starts from what the one before
    // it saved.
    gf_saveBoolParameter(SCAN_LIVERIES);
    gf_resetStatusLine();
    std::vector<bool> calls;
    // Captures the locals of this pass by reference, so each pass installs its own scanner before
    // it runs the stage.
    startUpScanners.liveries = [&](bool rescan, bool, bool, std::vector<std::string>&) {
      calls.push_back(rescan);
      // Fails just the cache read. The rescan that follows succeeds, which lets the stage run to
      // its end.
      if (!rescan && !c.error.empty()) throw UserErrorException(codes[i], c.error);
      return true;
    };
    lf_prepareLiveries(false);
    // The order matters: the cache is tried first (false) and the rescan follows (true).
    const std::vector<bool> expected = c.rescans ? std::vector<bool>{false, true} : std::vector<bool>{false};
    EXPECT_EQ(calls, expected);
    if (c.rescans) {
      // The log line is built from the error, for example "51: File output/LiveriesScanned.xml not
      // found, rescan liveries". lines() keeps growing over the passes, but the codes differ, so
      // an earlier pass cannot satisfy a later one.
      EXPECT_THAT(lines(), testing::Contains(std::to_string(codes[i]) + ": " + c.error + ", rescan liveries"));
    }
    // A rescan that ran switches the setting off again, as any rescan does.
    EXPECT_FALSE(SCAN_LIVERIES.value());
    EXPECT_EQ(stored("SCAN_LIVERIES"), "false");
  }
}

// Error 81 is not one of those that lead to a rescan. The stub would succeed if called again, so
// the exception can arrive here only if the stage passes it on.
TEST_F(StartUpScans, OtherCacheReadErrorsAreNotTurnedIntoARescan) {
  startUpScanners.liveries = [](bool rescan, bool, bool, std::vector<std::string>&) -> bool {
    if (!rescan) throw UserErrorException(81, "something else");
    return true;
  };
  EXPECT_THROW(lf_prepareLiveries(false), UserErrorException);
}

namespace {

// One row of the airport table. Folders may contain "@" because the stock scenery path depends on
// the temporary working folder and is not known when the table is written.
struct AirportsCase {
  const char* name;
  bool automatic;
  std::string simInstallPath;                         // relative to the working folder; "" for none
  std::vector<std::pair<int, std::string>> afolders;  // number, value ("@" stands for the stock scenery)
  bool found;
  std::vector<std::string> folders;  // handed to the scan
  std::string error;                 // what() of the user error; empty: none
};

std::ostream& operator<<(std::ostream& out, const AirportsCase& c) { return out << c.name; }

class AirportsStage : public StartUpScans, public testing::WithParamInterface<AirportsCase> {
 protected:
  // Replaces the first "@" by the current stock scenery path and returns other text unchanged. It
  // must run after lf_checkStockSceneryPath, since it reads the path that call sets up.
  std::string expand(const std::string& value) const {
    const std::string stock = gf_stockSceneryPath().string();
    std::string text = value;
    if (const auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, stock);
    return text;
  }
};

const std::string airportsAutoBanner =
    "++++++++++++++++++++++++ airports scan automatic starts +++++++++++++++++++++++++++++";
const std::string airportsManualBanner =
    "++++++++++++++++++++++++ airports scan manual starts +++++++++++++++++++++++++++++";
const std::string notFound = "Warning: Scan has not found any add-on airports";
const std::string error49 = "49: Set afolder parameter(-s) to your add-on airports first, see Manual 6.1";

}  // namespace

// The airport counterpart of the livery test. It additionally places files of an earlier scan, to
// show that the stage leaves them alone both when a check fails and when the scan starts.
TEST_P(AirportsStage, ModeFoldersChecksClearingAndTheOneShotSetting) {
  const AirportsCase& c = GetParam();
  SCAN_AIRPORTS.liveValue = true;
  AFG_AUTOMATIC.liveValue = c.automatic;
  SIM_INSTALL_PATH.setLive(c.simInstallPath.empty() ? std::string() : (log_.dir() / c.simInstallPath).string());
  // Must follow the installation path and precede the folders below, whose "@" is expanded with
  // its result.
  lf_checkStockSceneryPath();
  for (const auto& [number, value] : c.afolders)
    airportFolderParameters[static_cast<std::size_t>(number)]->setLive(expand(value));
  putGeneratedFiles();
  airportsFound_ = c.found;
  // Moved forward so that the log comparison starts at the stage itself, whatever the set-up above
  // has written.
  startLine_ = log_.lines().size();

  const std::string banner = c.automatic ? airportsAutoBanner : airportsManualBanner;
  if (!c.error.empty()) {
    try {
      lf_runAirportsScan();
      FAIL() << "no user error";
    } catch (const UserErrorException& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    EXPECT_THAT(airportsCalls_, testing::IsEmpty());
    EXPECT_TRUE(folderHasEntries(myOrbxFolder)) << "the checks come before the clearing";
    EXPECT_TRUE(folderHasEntries(myThirdpartyFolder));
    EXPECT_TRUE(SCAN_AIRPORTS.value());
    EXPECT_EQ(stored("SCAN_AIRPORTS"), "true");
    EXPECT_THAT(lines(), testing::ElementsAre("", banner));
    return;
  }

  lf_runAirportsScan();
  std::vector<std::string> folders;
  for (const auto& f : c.folders) folders.push_back(expand(f));
  // The final true says that the old files were still there when the scan began. The recorder
  // removes nothing, so it would be false if the stage had cleared the folders first.
  EXPECT_THAT(airportsCalls_,
              testing::ElementsAre(AirportsCall{c.automatic, folders, "Scanning for addon airports ...", true}))
      << "the scan itself replaces the files of the last scan once it has their successors";
  EXPECT_TRUE(fs::is_directory(myOrbxFolder));
  EXPECT_TRUE(fs::is_directory(myThirdpartyFolder));
  EXPECT_FALSE(SCAN_AIRPORTS.value()) << "switched off also when nothing was found";
  EXPECT_EQ(stored("SCAN_AIRPORTS"), "false");
  std::vector<std::string> expected = {"", banner};
  // The warning comes before the line for the saved setting. It also replaces the scanning notice
  // in the status line, as the last check of this test shows.
  if (!c.found) expected.push_back(notFound);
  expected.push_back("SCAN_AIRPORTS=false");
  expected.push_back(airportsEnd);
  expected.push_back("");
  EXPECT_THAT(lines(), testing::ElementsAreArray(expected));
  EXPECT_EQ(gf_statusLineSnapshot().noticeText, c.found ? "Scanning for addon airports ..." : notFound);
}

// The automatic row with a stock folder passes because automatic mode does not use the afolder
// values. In manual mode one stock folder is enough to refuse the scan: afolder0 is fine in
// "manualInsideStock", yet afolder3 raises error 42, which names it.
INSTANTIATE_TEST_SUITE_P(
    Table, AirportsStage,
    testing::Values(
        AirportsCase{"automatic", true, "P3D", {{0, "A0"}}, true, {}, ""},
        AirportsCase{"automaticFoundNothing", true, "P3D", {}, false, {}, ""},
        AirportsCase{"automaticIgnoresStockFolders", true, "P3D", {{0, "@/World"}}, true, {}, ""},
        AirportsCase{
            "manual", false, "P3D", {{4, "E:/Orbx/B"}, {1, "E:/Orbx/A"}}, true, {"E:/Orbx/A", "E:/Orbx/B"}, ""},
        AirportsCase{"manualFoundNothing", false, "P3D", {{0, "E:/A"}}, false, {"E:/A"}, ""},
        AirportsCase{"manualWithoutFolders", false, "P3D", {}, true, {}, error49},
        AirportsCase{"manualInsideStock",
                     false,
                     "P3D",
                     {{0, "E:/A"}, {3, "@/World/Addon"}},
                     true,
                     {},
                     "42: parameter afolder3 points to stock airports instead of add-on airports!"},
        // Without an installation path no folder is stock scenery, whatever its name.
        AirportsCase{"manualWithoutInstallPath",
                     false,
                     "",
                     {{0, "E:/Addon Scenery/LOWI"}},
                     true,
                     {"E:/Addon Scenery/LOWI"},
                     ""}),
    [](const testing::TestParamInfo<AirportsCase>& info) { return std::string(info.param.name); });

// The folder's entries go and the folder itself stays. A missing folder is accepted and is not
// created.
TEST_F(StartUpScans, RemovingFolderFiles) {
  const fs::path folder = log_.dir() / "generated";
  EXPECT_NO_THROW(lf_removeFolderFiles(folder)) << "a missing folder is no error";
  EXPECT_FALSE(fs::exists(folder));

  fs::create_directories(folder / "empty");
  writeFile(folder / "LOWI.xml", "x");
  writeFile(folder / "link.txt", "x");
  // The link's target does not exist, so fs::exists would report false for it. The removal has to
  // act on the directory entry itself, or the folder would not end up empty.
  fs::create_symlink(folder / "gone", folder / "dangling");
  lf_removeFolderFiles(folder);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_THAT(lines(), testing::IsEmpty());
}

// An empty subfolder can be removed, as the test above shows, but one with content cannot. The
// error carries the number 5 and names the entry that stood in the way.
TEST_F(StartUpScans, FolderThatCannotBeClearedIsUserError5) {
  const fs::path folder = log_.dir() / "generated";
  fs::create_directories(folder / "sub");
  writeFile(folder / "sub" / "inner.xml", "x");
  try {
    lf_removeFolderFiles(folder);
    FAIL() << "no user error";
  } catch (const UserErrorException& e) {
    EXPECT_THAT(std::string(e.what()), testing::StartsWith("5: "));
    EXPECT_THAT(std::string(e.what()), testing::HasSubstr("sub"));
  }
  // Not a folder at all.
  writeFile(log_.dir() / "plain", "x");
  // A plain file in place of the folder is an error too, unlike a path that does not exist.
  EXPECT_THROW(lf_removeFolderFiles(log_.dir() / "plain"), UserErrorException);
}

TEST_F(StartUpScans, AirportScanStoppedByAnExitRequestLeavesTheScanForTheNextStart) {
  // The stopped scan kept the earlier airport files, so the next start scans again.
  SCAN_AIRPORTS.liveValue = true;
  gf_saveBoolParameter(SCAN_AIRPORTS);
  startUpScanners.airports = [](bool, const std::vector<std::string>&) {
    exitRequested = true;  // the scan sees it and returns early
    return false;
  };
  // The stub returns false, as a scan that found nothing does. Without an exit request that result
  // still switches the setting off, so the request is what makes the difference here.
  lf_runAirportsScan();
  exitRequested = false;
  EXPECT_TRUE(SCAN_AIRPORTS.value());
  EXPECT_EQ(stored("SCAN_AIRPORTS"), "true");
  EXPECT_THAT(lines(), testing::Contains(airportsEnd));
}

// With one of the two folders gone the stage must still reach the scan, and it must not create the
// folder on the way.
TEST_F(StartUpScans, MissingGeneratedFolderIsNoErrorForTheScan) {
  fs::remove_all(myOrbxFolder);
  writeFile(myThirdpartyFolder / "KSEA.xml", "x");
  lf_runAirportsScan();
  // Asserted, since the next line would read past the end of an empty list.
  ASSERT_EQ(airportsCalls_.size(), 1u);
  // The file in the third-party folder is enough to make this true, because the recorder combines
  // both folders with "or".
  EXPECT_TRUE(airportsCalls_[0].generatedFilesLeft) << "the caller leaves the replacing to the scan";
  EXPECT_FALSE(fs::exists(myOrbxFolder));
}

// Folders are appended to what the list already holds. Setting number 7 before number 0 shows that
// the order comes from the parameter array, and afolder5, set to an empty text, adds nothing:
// {"kept"} becomes {"kept", "A", "G"}.
TEST_F(StartUpScans, CollectingFoldersKeepsTheSettingsOrderAndSkipsEmptyOnes) {
  SIM_INSTALL_PATH.setLive((log_.dir() / "P3D").string());
  lf_checkStockSceneryPath();
  afolder7.setLive("G");
  afolder0.setLive("A");
  afolder5.setLive("");
  std::vector<std::string> folders = {"kept"};
  lf_collectAddonAirportFolders(airportFolderParameters, folders);
  EXPECT_EQ(folders, (std::vector<std::string>{"kept", "A", "G"}));
}
