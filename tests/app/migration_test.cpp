/*
 * Runs the settings migration against a real parameters.xml and Log.txt in private folders and
 * compares three results: the live setting, the stored text and the log. A test usually writes a
 * file, lets load() read it into the program-wide settings and then calls migrate(), which returns
 * the log lines added since that load. load() therefore has to come first. Tables of cases cover
 * the version comparison, the Max Live default and the height conversion. The remaining tests fix
 * the order of the steps, the first start, the bound controls and a removal that fails.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "app/migration.h"
#include "app/parameter_controls.h"
#include "platform/ui/window.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/shell_test_support.h"
#include "shell/version.h"

using namespace hvl;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// UpdateLogsItsStepsInOrder walks this list to build its expected removal lines, so the order here
// must be the order in which the migration removes the keys.
const std::vector<std::string> retiredKeys = {"ARCHIVE_VERSION",         "AIG_VERSION",
                                              "DBASE_VERSION",           "DATA_CHECKED_AT_DATE",
                                              "AUTO_RANGE_FLIGHT_LEVEL", "DEFAULT_PARKING_PERCENTAGR"};

// A working folder with Log.txt (and the installer file's place), parameters.xml below a
// private APPDATA. load() reads the file as the start-up does; migrate() then runs the
// migration and gives the log lines it wrote.
class Migration : public testing::Test {
 protected:
  // The folder is created up front because saving does not create it: a save into a missing folder
  // only logs a failure.
  Migration() : env_("APPDATA", appData_.path().string()) {
    std::filesystem::create_directories(appData_ / "VNTR_P3D");
  }

  std::filesystem::path file() const { return appData_ / "VNTR_P3D" / "parameters.xml"; }
  std::filesystem::path installer() const { return log_.dir() / "install_new_version.exe"; }

  // Names and values go into the XML unescaped, so callers must not pass quotes, ampersands or
  // angle brackets.
  void write(const Entries& entries) const {
    std::string text = "<?xml version=\"1.0\"?>\n<parameters>\n";
    for (const auto& [name, value] : entries) text += "\t<parameter name=\"" + name + "\" value=\"" + value + "\" />\n";
    writeFile(file(), text + "</parameters>\n");
  }

  // Marks the end of the load's own log lines. A second load moves the mark, so a test can play
  // two starts in a row and look at the second alone.
  void load() {
    lf_loadAllParameters();
    loadedLines_ = log_.lines().size();
  }

  std::vector<std::string> migrate() {
    lf_migrateParameters();
    const auto lines = log_.lines();
    return {lines.begin() + static_cast<long>(loadedLines_), lines.end()};
  }

  // Parses the file anew on each call, so the answer is what is on disk and not the live setting.
  // nullopt means that no element has this key, while an element with an empty value gives "".
  std::optional<std::string> stored(const std::string& key) const {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_file(file().c_str()));
    return gf_getStringParameter(document, key);
  }

  testing_support::LogFixture log_;
  testing_support::TempDir appData_;
  // Has to stay below appData_: members are initialised in declaration order and the constructor
  // passes appData_'s path to this one. Destruction runs backwards, so this member goes before the
  // folder does.
  testing_support::ScopedEnv env_;
  std::size_t loadedLines_ = 0;
};

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One start with a given stored version. update is false for an equal, a newer and an empty
// version alike, and parsed is compared only when update is true.
struct VersionCase {
  std::string stored;
  std::string storedAfter;
  bool update;
  std::string parsed;  // the stored version as the update line shows it
};

// googletest prints the parameter of a failing case with this operator; the quotes keep the empty
// version visible.
std::ostream& operator<<(std::ostream& out, const VersionCase& c) { return out << '"' << c.stored << '"'; }

// Migration already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MigrationVersions : public Migration, public testing::WithParamInterface<VersionCase> {};

}  // namespace

// The version tables are written for the running version 10.8.2.
TEST_P(MigrationVersions, StoresTheRunningVersionAndUpdatesOnlyFromAnOlderOne) {
  ASSERT_EQ(programVersion.toString(), "10.8.2") << "the table of older and newer versions needs new rows";
  const VersionCase& c = GetParam();
  // The seeded values all differ from what an update leaves behind: false against true, 999
  // against 250, and a retired key that should go. Whichever way the case ends, the checks can
  // tell it from the other.
  write({{"PROGRAM_VERSION", c.stored},
         {"SCAN_LIVERIES", "false"},
         {"SCAN_AIRPORTS", "false"},
         {"HOLDING_THRESHOLD_METERS", "999"},
         {"ARCHIVE_VERSION", "3"}});
  writeFile(installer(), "old installer");
  load();
  // Taken after the load, because the load itself appends missing keys to the file.
  const std::string before = readFile(file());
  const auto lines = migrate();

  EXPECT_EQ(PROGRAM_VERSION.value(), c.storedAfter);
  EXPECT_EQ(stored("PROGRAM_VERSION"), c.storedAfter);
  const bool updateLogged = std::any_of(
      lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("This is a version update", 0) == 0; });
  EXPECT_EQ(updateLogged, c.update);
  if (c.update) {
    // The line shows the parsed numbers and not the stored text: "10-8-1" must appear as 10.8.1.
    EXPECT_TRUE(contains(lines, "This is a version update from " + c.parsed + " -> 10.8.2"));
  }
  EXPECT_EQ(SCAN_LIVERIES.value(), c.update);
  EXPECT_EQ(SCAN_AIRPORTS.value(), c.update);
  EXPECT_EQ(stored("SCAN_LIVERIES"), c.update ? "true" : "false");
  EXPECT_EQ(stored("SCAN_AIRPORTS"), c.update ? "true" : "false");
  EXPECT_EQ(HOLDING_THRESHOLD_METERS.value(), c.update ? 250 : 999);
  EXPECT_EQ(stored("ARCHIVE_VERSION").has_value(), !c.update);
  EXPECT_EQ(std::filesystem::exists(installer()), !c.update);
  // True for the 10.8.2 row alone. Empty and newer versions are no update either, but they are
  // still overwritten with 10.8.2, so the file changes.
  if (c.stored == c.storedAfter) {
    EXPECT_THAT(lines, testing::IsEmpty()) << "equal versions: the migration writes and logs nothing";
    EXPECT_EQ(readFile(file()), before);
  }
}

// The parts compare as numbers from the left: 9.99.99 is older than 10.8.2 because 9 < 10 decides
// before 99 and 8 are looked at. Compared as text, "9" would sort after "1".
INSTANTIATE_TEST_SUITE_P(Table, MigrationVersions,
                         testing::Values(VersionCase{"", "10.8.2", false, ""},               // written from defaults
                                         VersionCase{"10.8.2", "10.8.2", false, ""},         // same version
                                         VersionCase{"10.8.1", "10.8.2", true, "10.8.1"},    // older patch
                                         VersionCase{"10.7.9", "10.8.2", true, "10.7.9"},    // older minor
                                         VersionCase{"9.99.99", "10.8.2", true, "9.99.99"},  // older major
                                         VersionCase{"10-8-1", "10.8.2", true, "10.8.1"},    // other separators
                                         VersionCase{"10.9.0", "10.8.2", false, ""},         // newer minor
                                         VersionCase{"11.0.0", "10.8.2", false, ""},         // newer major
                                         VersionCase{"10.8.3", "10.8.2", false, ""}));       // newer patch

TEST_F(Migration, UpdateLogsItsStepsInOrder) {
  Entries entries = {{"PROGRAM_VERSION", "10.8.1"}, {"MAX_LIVE", "300"}};
  for (const auto& key : retiredKeys) entries.push_back({key, "1"});
  write(entries);
  load();
  std::vector<std::string> expected = {"PROGRAM_VERSION=10.8.2", "This is a version update from 10.8.1 -> 10.8.2",
                                       "HOLDING_THRESHOLD_METERS=250", "SCAN_LIVERIES=true", "SCAN_AIRPORTS=true"};
  for (const auto& key : retiredKeys) expected.push_back("Parameter " + key + " removed");
  expected.push_back("MAX_LIVE=-1");
  expected.push_back("Changed the old default Max Live value 300 into the new default value of -1");
  // ElementsAreArray wants the same lines in the same order with nothing extra, so a new log line
  // in the migration has to be added to expected. The migration runs inside this check, and the
  // checks below rely on that.
  EXPECT_THAT(migrate(), testing::ElementsAreArray(expected));
  for (const auto& key : retiredKeys) EXPECT_FALSE(stored(key).has_value()) << key;
  EXPECT_EQ(stored("MAX_LIVE"), "-1");
  EXPECT_EQ(MAX_LIVE.value(), -1);
}

TEST_F(Migration, AbsentRetiredKeysGiveNoRemovalLine) {
  write({{"PROGRAM_VERSION", "10.0.0"}, {"DBASE_VERSION", "7"}, {"SOME_OTHER_KEY", "x"}});
  load();
  const auto lines = migrate();
  const auto removals =
      std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Parameter ", 0) == 0; });
  // Of the six retired keys the file holds one, so the five absent ones must pass silently.
  EXPECT_EQ(removals, 1);
  EXPECT_TRUE(contains(lines, "Parameter DBASE_VERSION removed"));
  EXPECT_EQ(stored("SOME_OTHER_KEY"), "x") << "keys that are not retired stay";
}

TEST_F(Migration, FirstStartWithoutFileStoresTheVersionAndKeepsTheDefaults) {
  load();
  // An empty text and not nullopt: the load has already written a file from defaults, with
  // PROGRAM_VERSION present but empty.
  ASSERT_EQ(stored("PROGRAM_VERSION"), "");
  EXPECT_THAT(migrate(), testing::ElementsAre("PROGRAM_VERSION=10.8.2"));
  EXPECT_EQ(stored("PROGRAM_VERSION"), "10.8.2");
  EXPECT_TRUE(SCAN_LIVERIES.value());
  EXPECT_TRUE(SCAN_AIRPORTS.value());
  // The next start finds the same version and does nothing.
  load();
  EXPECT_THAT(migrate(), testing::IsEmpty());
}

// logged also picks the text expected in the file: "-1" when the value was replaced, otherwise the
// text that was written.
struct MaxLiveCase {
  std::string stored;
  int after;
  bool logged;
};

std::ostream& operator<<(std::ostream& out, const MaxLiveCase& c) { return out << c.stored; }

class MigrationMaxLive : public Migration, public testing::WithParamInterface<MaxLiveCase> {};

TEST_P(MigrationMaxLive, OnlyTheOldDefault300BecomesMinusOne) {
  write({{"PROGRAM_VERSION", "10.8.1"}, {"MAX_LIVE", GetParam().stored}});
  load();
  const auto lines = migrate();
  EXPECT_EQ(MAX_LIVE.value(), GetParam().after);
  EXPECT_EQ(stored("MAX_LIVE"), GetParam().logged ? "-1" : GetParam().stored);
  EXPECT_EQ(contains(lines, "Changed the old default Max Live value 300 into the new default value of -1"),
            GetParam().logged);
}

// The -1 row ends at the same value as a replaced 300; only the missing log line shows that
// nothing was changed.
INSTANTIATE_TEST_SUITE_P(Table, MigrationMaxLive,
                         testing::Values(MaxLiveCase{"300", -1, true}, MaxLiveCase{"299", 299, false},
                                         MaxLiveCase{"-1", -1, false}, MaxLiveCase{"0", 0, false}));

TEST_F(Migration, NoUpdateLeavesMaxLive300) {
  write({{"PROGRAM_VERSION", "10.8.2"}, {"MAX_LIVE", "300"}});
  load();
  migrate();
  // 300 is also the upper limit of the setting, so the load does not clamp it, and a 300 stored
  // under the running version stays.
  EXPECT_EQ(MAX_LIVE.value(), 300);
}

struct AboveHeightCase {
  std::string stored;
  std::string version;
  int after;
};

std::ostream& operator<<(std::ostream& out, const AboveHeightCase& c) {
  return out << c.stored << " from " << c.version;
}

class MigrationAboveHeight : public Migration, public testing::WithParamInterface<AboveHeightCase> {};

// Older versions stored the height in hundreds of feet; the load alone would clamp 460 to 18000.
TEST_P(MigrationAboveHeight, HundredsOfFeetAreConvertedOnUpdate) {
  write({{"PROGRAM_VERSION", GetParam().version}, {"AUTO_RANGE_ABOVE_HEIGHT", GetParam().stored}});
  // The load clamps the live value to 18000 and leaves the text in the file, so a result such as
  // 25000 cannot come from the live value alone.
  load();
  migrate();
  EXPECT_EQ(AUTO_RANGE_ABOVE_HEIGHT.value(), GetParam().after);
}

// 250 becomes 250 * 100 = 25000. 100 gives 10000, which the lower limit raises to 18000. 400 is
// the largest value here that is converted, and 30000 is taken as feet already.
INSTANTIATE_TEST_SUITE_P(Table, MigrationAboveHeight,
                         testing::Values(AboveHeightCase{"250", "10.8.1", 25000},
                                         AboveHeightCase{"180", "10.8.1", 18000},
                                         AboveHeightCase{"400", "10.8.1", 40000},
                                         AboveHeightCase{"100", "10.8.1", 18000},
                                         AboveHeightCase{"30000", "10.8.1", 30000},
                                         AboveHeightCase{"460", "10.8.1", 18000},    // above 400: not converted
                                         AboveHeightCase{"250", "10.8.2", 18000}));  // no update: only clamped

TEST_F(Migration, UpdateSetsTheCheckBoxesAndTheMaxLiveField) {
  struct Bound {
    explicit Bound(ParameterControl& c)
        : control(c), window(ui::createWindowEx(0, u"Edit", u"", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr)) {
      gf_setControlWindow(control, window);
    }
    // Unbinds before destroying, so the control does not keep the handle of a destroyed window.
    // This also runs when an ASSERT leaves the test early.
    ~Bound() {
      gf_setControlWindow(control, nullptr);
      ui::destroyWindow(window);
    }
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;
    ParameterControl& control;
    ui::HWND window;
  };
  const Bound liveries(SCAN_LIVERIES), airports(SCAN_AIRPORTS), maxLive(MAX_LIVE);
  write({{"PROGRAM_VERSION", "10.8.1"}, {"SCAN_LIVERIES", "false"}, {"SCAN_AIRPORTS", "false"}, {"MAX_LIVE", "300"}});
  load();
  // Confirms that the load showed the old values; otherwise the checks after migrate() could pass
  // without the migration touching the controls.
  ASSERT_FALSE(ui::isChecked(liveries.window));
  ASSERT_EQ(ui::windowText(maxLive.window), u"300");
  migrate();
  EXPECT_TRUE(ui::isChecked(liveries.window));
  EXPECT_TRUE(ui::isChecked(airports.window));
  EXPECT_EQ(ui::windowText(maxLive.window), u"-1");
}

TEST_F(Migration, InstallerThatCannotBeRemovedStopsTheMigration) {
  // A folder with content in the installer's place: the removal fails.
  std::filesystem::create_directories(installer() / "inside");
  write({{"PROGRAM_VERSION", "10.8.1"}, {"SCAN_LIVERIES", "false"}});
  load();
  EXPECT_THROW(lf_migrateParameters(), std::filesystem::filesystem_error);
  // Fixes the order of the steps: the version is stored before the installer is removed, and the
  // scan settings are switched on after it.
  EXPECT_EQ(stored("PROGRAM_VERSION"), "10.8.2");
  EXPECT_FALSE(SCAN_LIVERIES.value()) << "the steps after the removal did not run";
}
