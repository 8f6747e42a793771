/*
 * Tests the settings layer from end to end: loading parameters.xml into the program-wide settings,
 * saving or removing single settings, showing values in bound controls, and the XML helpers
 * beneath. Most tests create a SettingsFolder, which points APPDATA and the log at private
 * folders, then write a file, run one operation and compare file, live value and log lines.
 * defaultsFile is the shared reference for what a load without a usable file writes, and in which
 * order. Settings are global and keep their values when a SettingsFolder ends, so several tests
 * first give a setting a value that differs from the expected one. The last groups check the fixed
 * tables of control ids, rows, defaults and limits.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <pugixml.hpp>

#include "app/app_test_support.h"
#include "app/parameter_controls.h"
#include "platform/ui/window.h"
#include "shell/file_layout.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/shell_test_support.h"

using namespace hvl;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Equality compares name and value, and keeps an element without a value attribute apart from one
// whose value is empty. Comparing whole vectors of entries therefore checks order, duplicates and
// that difference at once.
struct Entry {
  std::string name;
  std::optional<std::string> value;  // nullopt: the element has no value attribute
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << e.name << "=" << (e.value ? "\"" + *e.value + "\"" : std::string("<none>"));
}

// The file written from defaults: every load list in its order, folder settings left out.
const std::vector<Entry> defaultsFile = {
    {"COLLISION_LIVE_PARKED_GND", "false"},
    {"SIM_TIME", "false"},
    {"KEEP_SIM_TIME_PAR", "false"},
    {"RT_PARKTRAFFIC_ONLY", "false"},
    {"AFG_AUTOMATIC", "true"},
    {"COLLISION_USER_AIR", "true"},
    {"COLLISION_USER_GND", "true"},
    {"COLLISION_LIVE_PARKED_GND", "false"},
    {"SUPPRESS_STUB", "true"},
    {"LOG", "true"},
    {"ALWAYS_ON_TOP", "false"},
    {"SCAN_LIVERIES", "true"},
    {"LIG_AUTOMATIC", "true"},
    {"LIG_PRIORITIZE", "false"},
    {"SCAN_AIRPORTS", "true"},
    {"LIGHT_AIRCRAFT", "true"},
    {"HELICOPTERS", "true"},
    {"HIGH_PERF_AIRCRAFT", "true"},
    {"NAV_LIGHTS_WHILE_PARKED", "true"},
    {"AUTO_RANGE", "true"},
    {"LEARN_SOFT", "true"},
    {"STRAIGHT_PBS_ONLY", "false"},
    {"PARK_SOFT", "true"},
    {"PARK_FAKE", "false"},
    {"WEEK", "false"},
    {"INITIAL_LOAD_ONLY", "false"},
    {"GUID_CHANGES", "true"},
    {"CUSTOM_PARKING_PERCENTAGE", "-1"},
    {"CUSTOM_MAX_PARK", "-1"},
    {"MAIN_WINDOW_X", "400"},
    {"MAIN_WINDOW_Y", "20"},
    {"LAST_EPOCH_TIME", "0"},
    {"HOLDING_THRESHOLD_METERS", "250"},
    {"MAX_HOLDING_MINUTES", "20"},
    {"P3D_VERSION", "5"},
    {"MATCHING_DEPTH", "4"},
    {"LATERAL_RANGE", "40"},
    {"MAX_FIT", "47"},
    {"AUTO_RANGE_ABOVE_HEIGHT", "46000"},
    {"MAX_LIVE", "-1"},
    {"AIRPORT_RANGE", "20"},
    {"AIRPORT_HEIGHT", "18000"},
    {"CUSTOM_MAX_PARK", "-1"},
    {"TIME_SHIFT_DAYS", "0"},
    {"TIME_SHIFT_HOURS", "0"},
    {"TIME_SHIFT_MINS", "0"},
    {"PROGRAM_VERSION", ""},
    {"SIM_INSTALL_PATH", ""},
    {"PROGRAM_INSTALL_PATH", ""},
    {"DESTINATION", ""},
    {"UPDATE_HOST", "https://www.quorvel.com/downloads/"},
    {"SERVICE_HOST", "https://rtw.flyrealtraffic.com/"},
    {"BLOCK_CALLSIGN", ""},
};

// Gives the "NAME=value" lines that the load logs, in the order of the entries. A missing value
// attribute and an empty value look the same here.
std::vector<std::string> keyValueLines(const std::vector<Entry>& entries) {
  std::vector<std::string> lines;
  for (const auto& e : entries) lines.push_back(e.name + "=" + e.value.value_or(""));
  return lines;
}

// Replaces just the characters that would end or break a double-quoted attribute: a "b" & c
// becomes a &quot;b&quot; &amp; c. An apostrophe or > may stand unescaped there.
std::string xmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"') out += "&quot;";
    else if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else out += c;
  }
  return out;
}

// An entry whose value is nullopt gets no value attribute at all, which lets tests build elements
// that a normal save would not write.
std::string parametersXml(const std::vector<Entry>& entries) {
  std::string text = "<?xml version=\"1.0\"?>\n<parameters>\n";
  for (const auto& e : entries) {
    text += "\t<parameter name=\"" + xmlEscape(e.name) + "\"";
    if (e.value) text += " value=\"" + xmlEscape(*e.value) + "\"";
    text += " />\n";
  }
  return text + "</parameters>\n";
}

// The `parameter` elements below the first top-level `parameters` of the file.
std::vector<Entry> fileEntries(const std::filesystem::path& file) {
  // pugixml's default parse options drop comments, processing instructions, the declaration and
  // the DOCTYPE. That is why the name check below may demand "parameter" for each child even in
  // files where the user has left comments.
  pugi::xml_document document;
  EXPECT_TRUE(document.load_file(file.c_str())) << file;
  std::vector<Entry> entries;
  for (const auto& element : document.child("parameters").children()) {
    EXPECT_STREQ(element.name(), "parameter");
    // A missing attribute gives an empty handle that converts to false, which keeps value="" apart
    // from no value.
    const auto value = element.attribute("value");
    entries.push_back(
        {element.attribute("name").value(), value ? std::optional<std::string>(value.value()) : std::nullopt});
  }
  return entries;
}

// Shows whether a save left exactly one root. The XML declaration does not appear in the result,
// because the default parse options skip it.
std::vector<std::string> topLevelNames(const std::filesystem::path& file) {
  pugi::xml_document document;
  EXPECT_TRUE(document.load_file(file.c_str())) << file;
  std::vector<std::string> names;
  for (const auto& node : document.children()) names.push_back(node.name());
  return names;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// rfind with position 0 can match only at the start of the line, which makes it a prefix test.
bool anyStartsWith(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Log.txt in a private working folder and parameters.xml below a private APPDATA. The folder
// settings start empty, as at the program's start.
class SettingsFolder {
 public:
  SettingsFolder() : env_("APPDATA", appData_.path().string()) {
    std::filesystem::create_directories(appData_ / "VNTR_P3D");
    // These settings are global and a load without a file keeps what they hold in memory, so
    // folders left by an earlier test would turn up in the next defaults file.
    for (auto* folders : {&liveryFolderParameters, &airportFolderParameters}) {
      for (StringParameter* setting : *folders) setting->setLive({});
    }
  }
  std::filesystem::path file() const { return appData_ / "VNTR_P3D" / "parameters.xml"; }
  std::filesystem::path badFile() const { return appData_ / "VNTR_P3D" / "parameters.xml.bad"; }
  // The n-th file kept aside: parameters.xml.bad, then parameters.xml.bad.2, ...
  std::filesystem::path keptFile(int n) const {
    // The first kept file has no number, the later ones start at 2: keptFile(1) is
    // parameters.xml.bad and keptFile(4) is parameters.xml.bad.4.
    return n == 1 ? badFile() : appData_ / "VNTR_P3D" / ("parameters.xml.bad." + std::to_string(n));
  }
  std::filesystem::path folder() const { return appData_ / "VNTR_P3D"; }
  std::vector<std::string> logLines() const { return log_.lines(); }
  void write(const std::vector<Entry>& entries) const { writeFile(file(), parametersXml(entries)); }

 private:
  testing_support::LogFixture log_;
  testing_support::TempDir appData_;
  // Declared after appData_, whose path the constructor hands to it; swapping the two would read a
  // member that is not yet constructed.
  testing_support::ScopedEnv env_;
};

// A control for a setting (an edit field: it holds a text and a check mark alike), unbound
// and destroyed again at the end of the scope.
class BoundControl {
 public:
  explicit BoundControl(ParameterControl& control)
      : control_(control), window_(ui::createWindowEx(0, u"Edit", u"", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr)) {
    gf_setControlWindow(control_, window_);
  }
  // The order matters: the control forgets the window first, so nothing can write to a destroyed
  // handle. ControlIdsAreDistinctAndInRange also expects controls without a window.
  ~BoundControl() {
    gf_setControlWindow(control_, nullptr);
    ui::destroyWindow(window_);
  }
  // A copy would unbind the control and destroy the same window a second time.
  BoundControl(const BoundControl&) = delete;
  BoundControl& operator=(const BoundControl&) = delete;
  ui::HWND hwnd() { return window_; }

 private:
  ParameterControl& control_;
  ui::HWND window_;
};

}  // namespace

TEST(ParametersLoad, UsesTheFileBelowTheCurrentAppData) {
  SettingsFolder folder;
  // Each SettingsFolder sets APPDATA anew, so the path has to follow the current environment; one
  // remembered from an earlier call would point into another test's folder.
  EXPECT_EQ(gf_parametersXmlPath(), folder.file());
}

TEST(ParametersLoad, WithoutFileWritesDefaultsInListOrder) {
  SettingsFolder folder;
  // A value that is neither the default nor in a file: the -1 checked below shows that the load
  // resets the setting and does not merely leave it alone.
  MAX_LIVE.liveValue = 123;
  lf_loadAllParameters();
  EXPECT_EQ(fileEntries(folder.file()), defaultsFile);
  EXPECT_EQ(topLevelNames(folder.file()), std::vector<std::string>{"parameters"});
  EXPECT_EQ(MAX_LIVE.value(), -1);

  const auto lines = folder.logLines();
  ASSERT_GE(lines.size(), 3u);
  // The first two log lines are an empty one and the banner, so the source line has index 2 and
  // the values start at index 3.
  EXPECT_EQ(lines[2], folder.file().string() + " not found, default values taken:");
  const std::vector<std::string> values(lines.begin() + 3, lines.begin() + 3 + static_cast<long>(defaultsFile.size()));
  EXPECT_EQ(values, keyValueLines(defaultsFile));
}

TEST(ParametersLoad, LogShowsBannerSourceValuesSaveAndClosingBanner) {
  SettingsFolder folder;
  // Starts from the complete list, so the load has no key to append and the log can be compared
  // line by line from start to end.
  std::vector<Entry> file = defaultsFile;
  for (auto& e : file) {
    if (e.name == "MAX_LIVE") e.value = "12";
    if (e.name == "DESTINATION") e.value = "EHAM";
  }
  file.push_back({"lfolder2", "D:\\Liveries"});
  folder.write(file);
  lf_loadAllParameters();

  std::vector<std::string> expected = {"", std::string(34, '*') + " parameters " + std::string(34, '*'),
                                       "from \"" + folder.file().string() + "\""};
  // The folder setting is read after SIM_INSTALL_PATH, in string list order.
  auto values = keyValueLines(file);
  // The file holds lfolder2 last, but the load logs in the order of its lists. The line is taken
  // off the end and put back behind SIM_INSTALL_PATH.
  values.pop_back();
  values.insert(std::find(values.begin(), values.end(), "SIM_INSTALL_PATH=") + 1, "lfolder2=D:\\Liveries");
  expected.insert(expected.end(), values.begin(), values.end());
  expected.push_back("\"" + folder.file().string() + "\" saved");
  // As wide as the opening banner: 34 stars, 12 characters for the word with its two spaces, and
  // 34 stars make 80.
  expected.push_back(std::string(80, '*'));
  expected.push_back("");
  EXPECT_THAT(folder.logLines(), testing::ElementsAreArray(expected));
  EXPECT_EQ(MAX_LIVE.value(), 12);
  EXPECT_EQ(DESTINATION.value(), "EHAM");
  EXPECT_EQ(lfolder2.value(), "D:\\Liveries");
}

TEST(ParametersLoad, MissingKeysAreAppendedInListOrderAfterTheExistingOnes) {
  SettingsFolder folder;
  const std::vector<Entry> existing = {
      {"MAX_LIVE", "12"}, {"OLD_UNUSED_KEY", "x"}, {"SIM_TIME", "true"}, {"CUSTOM_MAX_PARK", "7"}};
  folder.write(existing);
  lf_loadAllParameters();

  std::vector<Entry> expected = existing;
  std::set<std::string> present = {"MAX_LIVE", "OLD_UNUSED_KEY", "SIM_TIME", "CUSTOM_MAX_PARK"};
  for (const auto& e : defaultsFile) {
    // insert() reports true only for a name not seen before. This skips the keys the file already
    // has, and also the second COLLISION_LIVE_PARKED_GND, which stands twice in defaultsFile but
    // is appended once.
    if (present.insert(e.name).second) expected.push_back(e);
  }
  EXPECT_EQ(fileEntries(folder.file()), expected);
  EXPECT_EQ(MAX_LIVE.value(), 12);
  EXPECT_TRUE(SIM_TIME.value());
  EXPECT_EQ(CUSTOM_MAX_PARK.value(), 7);
}

TEST(ParametersLoad, IntegersAreConvertedAndClamped) {
  struct Case {
    const char* key;
    std::optional<std::string> text;
    const IntParameter& setting;
    std::int32_t expected;
  };
  // Text is converted first and clamped afterwards. "abc" converts to 0, which MAX_LIVE may hold
  // but MATCHING_DEPTH raises to its minimum of 1, just as it does for a missing value. "0x10" is
  // read as hexadecimal 16. 99999999999 ends at 2147483647 instead of wrapping round, and the
  // negative one ends at the lower limit 0.
  const std::vector<Case> cases = {
      {"MAX_LIVE", "301", MAX_LIVE, 300},
      {"MAX_LIVE", "-7", MAX_LIVE, -1},
      {"MAX_LIVE", "abc", MAX_LIVE, 0},
      {"MATCHING_DEPTH", "abc", MATCHING_DEPTH, 1},
      {"MATCHING_DEPTH", std::nullopt, MATCHING_DEPTH, 1},
      {"LATERAL_RANGE", "0x10", LATERAL_RANGE, 16},
      {"AIRPORT_HEIGHT", "  12000", AIRPORT_HEIGHT, 12000},
      {"AIRPORT_HEIGHT", "+3000", AIRPORT_HEIGHT, 3000},
      {"MAIN_WINDOW_X", "-40000", MAIN_WINDOW_X, -30000},
      {"LAST_EPOCH_TIME", "99999999999", LAST_EPOCH_TIME, 2147483647},
      {"LAST_EPOCH_TIME", "-99999999999", LAST_EPOCH_TIME, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.text.value_or("<none>"));
    SettingsFolder folder;
    folder.write({{c.key, c.text}});
    lf_loadAllParameters();
    EXPECT_EQ(c.setting.value(), c.expected);
    // The file keeps its text until the setting is saved.
    EXPECT_EQ(fileEntries(folder.file()).front(), (Entry{c.key, c.text}));
    // The log shows the number in use, not the file's text: for "301" the line is MAX_LIVE=300.
    EXPECT_TRUE(contains(folder.logLines(), std::string(c.key) + "=" + std::to_string(c.expected)));
  }
}

TEST(ParametersLoad, BoolTextsFollowTheFirstCharacterRule) {
  struct Case {
    std::optional<std::string> text;
    bool expected;
  };
  // An empty text and a missing attribute both mean false, even for LOG, whose default is true.
  // The default applies when the key is absent, not when its value is.
  const std::vector<Case> cases = {
      {"Yes", true}, {"y", true},  {"1", true},      {"true", true}, {"T", true},
      {"no", false}, {"0", false}, {"false", false}, {"", false},    {std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>"));
    SettingsFolder folder;
    // One key whose default is true and one whose default is false, so a missed read shows.
    folder.write({{"LOG", c.text}, {"SIM_TIME", c.text}});
    lf_loadAllParameters();
    EXPECT_EQ(LOG.value(), c.expected);
    EXPECT_EQ(SIM_TIME.value(), c.expected);

    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(folder.file().c_str()));
    // The helper that reads straight from a document must agree with the load. For an element
    // without a value it gives false; nullopt is kept for a key that does not exist.
    EXPECT_EQ(gf_getBoolParameter(document, "LOG"), c.expected);
  }
}

TEST(ParametersLoad, EmptyFolderSettingsAreRemovedWithoutValueLine) {
  SettingsFolder folder;
  // lfolder3 has an empty value and afolder0 has none; both count as empty and are removed.
  // lfolder4 shows that a filled folder setting next to them stays.
  folder.write({{"lfolder3", ""}, {"MAX_LIVE", "5"}, {"afolder0", std::nullopt}, {"lfolder4", "C:\\Liveries\\A"}});
  lf_loadAllParameters();

  const auto entries = fileEntries(folder.file());
  const auto has = [&](const std::string& key) {
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == key; });
  };
  EXPECT_FALSE(has("lfolder3"));
  EXPECT_FALSE(has("afolder0"));
  EXPECT_FALSE(has("lfolder0"));  // absent folder settings are not appended
  // With lfolder3 gone, MAX_LIVE moves up to the first place and lfolder4 follows, so the
  // survivors keep their order.
  EXPECT_EQ(entries[0], (Entry{"MAX_LIVE", "5"}));
  EXPECT_EQ(entries[1], (Entry{"lfolder4", "C:\\Liveries\\A"}));
  EXPECT_EQ(lfolder4.value(), "C:\\Liveries\\A");
  EXPECT_EQ(lfolder3.value(), "");

  const auto lines = folder.logLines();
  EXPECT_TRUE(contains(lines, "Parameter lfolder3 removed"));
  EXPECT_TRUE(contains(lines, "Parameter afolder0 removed"));
  EXPECT_TRUE(contains(lines, "lfolder4=C:\\Liveries\\A"));
  EXPECT_FALSE(anyStartsWith(lines, "lfolder3="));
  EXPECT_FALSE(anyStartsWith(lines, "afolder0="));
  EXPECT_FALSE(anyStartsWith(lines, "lfolder0="));
}

TEST(ParametersLoad, SettingsOutsideTheListsNeverTakeAValueFromTheFile) {
  SettingsFolder folder;
  // These three exist as settings but belong to no load list. The values written here differ from
  // their defaults 30, 24 and "", so reading one by mistake would show.
  folder.write({{"parking_percentage", "55"}, {"MAX_FIT_FL", "3.5"}, {"ALL_INSTALL_PATH", "X:\\P3D"}});
  lf_loadAllParameters();
  EXPECT_EQ(parking_percentage.value(), 30);
  EXPECT_EQ(MAX_FIT_FL.value(), 24.0F);
  EXPECT_EQ(ALL_INSTALL_PATH.value(), "");
  // Hand-written elements stay as they are; nothing is added for these keys.
  const auto entries = fileEntries(folder.file());
  for (const char* key : {"parking_percentage", "MAX_FIT_FL", "ALL_INSTALL_PATH"}) {
    // Exactly one element per key: the load neither removes the hand-written one nor appends
    // another beside it.
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == key; }), 1) << key;
  }
}

// A well-formed file that is no settings file is kept aside like a broken one; a save must not
// add a second root element beside the user's.
TEST(ParametersLoad, FileWithoutTheOneRootParametersIsKeptAsideAndDefaultsAreWritten) {
  struct Case {
    const char* name;
    std::string content;
    std::string reason;
  };
  // Two roots are refused even when the first one is a proper parameters element. The last reason
  // is the XML parser's own message, because a document with nothing but a comment has no element
  // at all.
  const std::vector<Case> cases = {
      {"other root",
       "<?xml version=\"1.0\"?>\n<settings>\n\t<parameter name=\"MAX_LIVE\" value=\"5\" />\n</settings>\n",
       "its root element is \"settings\", not \"parameters\""},
      {"two roots", "<parameters><parameter name=\"MAX_LIVE\" value=\"5\" /></parameters><parameters />",
       "it has 2 root elements"},
      {"parameters after another root",
       "<settings /><parameters><parameter name=\"MAX_LIVE\" value=\"5\" /></parameters>", "it has 2 root elements"},
      {"only a comment", "<?xml version=\"1.0\"?>\n<!-- nothing yet -->\n", "No document element found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsFolder folder;
    writeFile(folder.file(), c.content);
    // Neither this 9 nor the 5 in the files is the default, so a result of -1 proves that the
    // refused file was not read and the old value was not kept.
    MAX_LIVE.liveValue = 9;
    lf_loadAllParameters();
    EXPECT_EQ(MAX_LIVE.value(), -1);
    // The kept copy has to match byte for byte; parsing and writing the content again would not
    // guarantee that.
    EXPECT_EQ(readFile(folder.badFile()), c.content);
    EXPECT_EQ(topLevelNames(folder.file()), std::vector<std::string>{"parameters"});
    EXPECT_EQ(fileEntries(folder.file()), defaultsFile);
    const auto lines = folder.logLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "===> parameters.xml could not be read (" + c.reason + "), kept as \"" +
                            folder.badFile().string() + "\"");
    EXPECT_EQ(lines[3], folder.file().string() + " not found, default values taken:");
  }
}

TEST(ParametersLoad, UnloadableFileIsKeptAsBadAndDefaultsAreWritten) {
  // A file cut off in the middle of a tag, an empty file and plain text. The first still holds a
  // readable MAX_LIVE of 12, which must not be picked up.
  const std::vector<std::string> contents = {
      "<?xml version=\"1.0\"?>\n<parameters>\n\t<parameter name=\"MAX_LIVE\" value=\"12\" />\n<parame",
      "",
      "not xml at all",
  };
  for (const auto& content : contents) {
    SCOPED_TRACE(content);
    SettingsFolder folder;
    writeFile(folder.file(), content);
    lf_loadAllParameters();

    EXPECT_EQ(readFile(folder.badFile()), content);
    EXPECT_EQ(fileEntries(folder.file()), defaultsFile);
    const auto lines = folder.logLines();
    ASSERT_GE(lines.size(), 4u);
    const std::string warning = lines[2];
    // The reason between the brackets is the parser's and differs by content, so only the text
    // around it is compared.
    EXPECT_EQ(warning.rfind("===> parameters.xml could not be read (", 0), 0u) << warning;
    EXPECT_NE(warning.find("), kept as \"" + folder.badFile().string() + "\""), std::string::npos) << warning;
    EXPECT_EQ(lines[3], folder.file().string() + " not found, default values taken:");
  }
}

// Every broken file holds settings of its own: a later one never replaces one kept before.
TEST(ParametersLoad, EachBrokenFileIsKeptUnderANameOfItsOwn) {
  SettingsFolder folder;
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    // The trailing < makes the file unparsable, and the number makes the three contents distinct,
    // so a copy stored under the wrong name would be noticed.
    const std::string broken = "<parameters><parameter name=\"MAX_LIVE\" value=\"" + std::to_string(n) + "\" /><";
    writeFile(folder.file(), broken);
    lf_loadAllParameters();
    EXPECT_EQ(fileEntries(folder.file()), defaultsFile);
    EXPECT_TRUE(
        contains(folder.logLines(), "===> parameters.xml could not be read (Could not determine tag type), kept as \"" +
                                        folder.keptFile(n).string() + "\""))
        << testing::PrintToString(folder.logLines());
  }
  // Checked again after all rounds: a later broken file must not have overwritten an earlier copy.
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(readFile(folder.keptFile(n)),
              "<parameters><parameter name=\"MAX_LIVE\" value=\"" + std::to_string(n) + "\" /><")
        << n;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.keptFile(4)));

  // A name taken by something else (a dangling link here) is skipped as well.
  std::filesystem::create_symlink(folder.folder() / "gone", folder.keptFile(4));
  // exists() follows links and reports false for a dangling one, so a name check built on it alone
  // would take number 4 as free. The file has to land on number 5.
  writeFile(folder.file(), "<");
  lf_loadAllParameters();
  EXPECT_EQ(readFile(folder.keptFile(5)), "<");
}

// With every kept name taken the broken file stays where it is and nothing replaces it.
TEST(ParametersLoad, BrokenFileStaysWhenNoKeptNameIsFree) {
  SettingsFolder folder;
  // Each kept file gets a text of its own, so the checks below can see whether the first or the
  // last one was replaced.
  for (int n = 1; n <= maxKeptParameterFiles; ++n) writeFile(folder.keptFile(n), "kept " + std::to_string(n));
  writeFile(folder.file(), "<broken");
  lf_loadAllParameters();
  EXPECT_EQ(readFile(folder.file()), "<broken");
  EXPECT_EQ(readFile(folder.badFile()), "kept 1");
  EXPECT_EQ(readFile(folder.keptFile(maxKeptParameterFiles)), "kept " + std::to_string(maxKeptParameterFiles));
  EXPECT_FALSE(std::filesystem::exists(folder.keptFile(maxKeptParameterFiles + 1)));
  // The load still finishes: the settings take their defaults in memory although no defaults file
  // can be written.
  EXPECT_EQ(MAX_LIVE.value(), -1);
  const auto lines = folder.logLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2],
            "===> parameters.xml could not be read (Error parsing start element tag) nor be kept: 1000 files "
            "are kept already, it is left unchanged");
}

// A folder, a pipe or a device named parameters.xml is refused before anything reads it, and
// moved aside like a broken file.
TEST(ParametersLoad, NonRegularFileIsRefusedBeforeReadingAndKeptAside) {
  // make puts something other than a file in the place of parameters.xml, operation runs a load or
  // a save on it, and written is what the new parameters.xml must then hold.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    std::string reason;
    std::function<void()> operation;
    std::vector<Entry> written;
  };
  const auto folderWithAFile = [](const std::filesystem::path& file) {
    std::filesystem::create_directory(file);
    writeFile(file / "inside.txt", "mine");
  };
  // Opening a pipe for reading blocks until someone opens it for writing. Without the check on the
  // file type this case would hang and not merely fail.
  const auto pipe = [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); };
  const std::vector<Case> cases = {
      {"folder, load", folderWithAFile, "it is a folder, not a file", [] { lf_loadAllParameters(); }, defaultsFile},
      {"pipe, load", pipe, "it is a pipe, not a file", [] { lf_loadAllParameters(); }, defaultsFile},
      {"folder, save",
       folderWithAFile,
       "it is a folder, not a file",
       [] {
         // A save after moving the obstacle aside writes just its own element; the full list of
         // defaults comes from a load.
         MAX_LIVE.setClamped(8);
         MAX_LIVE.save();
       },
       {{"MAX_LIVE", "8"}}},
      {"pipe, save",
       pipe,
       "it is a pipe, not a file",
       [] {
         MAX_LIVE.setClamped(8);
         MAX_LIVE.save();
       },
       {{"MAX_LIVE", "8"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsFolder folder;
    c.make(folder.file());
    c.operation();
    EXPECT_EQ(fileEntries(folder.file()), c.written);
    EXPECT_TRUE(contains(folder.logLines(), "===> parameters.xml could not be read (" + c.reason + "), kept as \"" +
                                                folder.badFile().string() + "\""))
        << testing::PrintToString(folder.logLines());
    // The obstacle is moved as it is: the folder still has its content, and the pipe is still a
    // pipe under its new name.
    if (std::filesystem::is_directory(folder.badFile())) {
      EXPECT_EQ(readFile(folder.badFile() / "inside.txt"), "mine");
    } else {
      EXPECT_EQ(std::filesystem::status(folder.badFile()).type(), std::filesystem::file_type::fifo);
    }
  }
}

// The user's comments, processing instructions, DOCTYPE and declaration stay through the
// load, a per-change save and a removal.
TEST(ParametersLoad, UserCommentsInstructionsAndDoctypeSurviveTheSaves) {
  const std::string prolog =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE parameters>\n"
      "<!-- my settings, edited by hand -->\n"
      "<?editor keep-this?>\n";
  // Builds the whole file text for a given MAX_LIVE, with or without the extra AIG_VERSION line.
  // Comparing complete texts also catches changes in indentation, line ends and the order of
  // nodes.
  const auto file = [&](const std::string& maxLive, bool withOld) {
    return prolog +
           "<parameters>\n"
           "\t<!-- the live limit I like -->\n"
           "\t<parameter name=\"MAX_LIVE\" value=\"" +
           maxLive + "\" />\n" + (withOld ? "\t<parameter name=\"AIG_VERSION\" value=\"3\" />\n" : "") +
           "\t<?tool note?>\n"
           "</parameters>\n"
           "<!-- the end -->\n";
  };
  SettingsFolder folder;
  writeFile(folder.file(), file("12", true));
  MAX_LIVE.setClamped(77);
  MAX_LIVE.save();
  EXPECT_EQ(readFile(folder.file()), file("77", true));
  EXPECT_TRUE(Parameter("AIG_VERSION").removeFromFile());
  EXPECT_EQ(readFile(folder.file()), file("77", false));

  // The load appends the missing keys after the user's nodes; everything else stays.
  lf_loadAllParameters();
  EXPECT_EQ(MAX_LIVE.value(), 77);
  const std::string loaded = readFile(folder.file());
  // The last node of the user inside parameters is the instruction, so the first appended key must
  // follow directly after it, indented by one tab like the rest.
  const std::string head = prolog +
                           "<parameters>\n"
                           "\t<!-- the live limit I like -->\n"
                           "\t<parameter name=\"MAX_LIVE\" value=\"77\" />\n"
                           "\t<?tool note?>\n"
                           "\t<parameter name=\"COLLISION_LIVE_PARKED_GND\" value=\"false\" />\n";
  // Only the start and the end are compared as text; the entries between them are covered by the
  // count below.
  EXPECT_EQ(loaded.substr(0, head.size()), head);
  const std::string tail = "\t<parameter name=\"BLOCK_CALLSIGN\" value=\"\" />\n</parameters>\n<!-- the end -->\n";
  ASSERT_GE(loaded.size(), tail.size());
  EXPECT_EQ(loaded.substr(loaded.size() - tail.size()), tail);
  // The two keys that two lists hold are appended once.
  EXPECT_EQ(fileEntries(folder.file()).size(), defaultsFile.size() - 2);
}

// A value is the user's text: it is kept whole in memory and in the file, and cut in the log.
TEST(ParametersLoad, LongValuesAreLoggedCutAndKeptWhole) {
  SettingsFolder folder;
  const std::string longValue(100000, 'x');
  std::vector<Entry> entries = defaultsFile;
  for (auto& e : entries) {
    if (e.name == "DESTINATION") e.value = longValue;
  }
  folder.write(entries);
  lf_loadAllParameters();
  EXPECT_EQ(DESTINATION.value(), longValue);
  // The number in brackets is the full length of the value, not the length of the part that was
  // cut off.
  const std::string logged = "DESTINATION=" + std::string(maxLoggedSettingText, 'x') + "... (100000 bytes)";
  EXPECT_TRUE(contains(folder.logLines(), logged));
  EXPECT_EQ(gf_getStringParameter(
                [&] {
                  // An EXPECT and not an ASSERT, because ASSERT contains a bare return and does
                  // not compile in a lambda that returns a value.
                  pugi::xml_document document;
                  EXPECT_TRUE(document.load_file(folder.file().c_str()));
                  return document;
                }(),
                "DESTINATION"),
            longValue);

  const auto before = folder.logLines().size();
  // One byte longer than the value before, so the count in the log must read 100001 and cannot be
  // left over from the load.
  BLOCK_CALLSIGN.setAndSave(longValue + "y");
  const auto lines = folder.logLines();
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_EQ(lines.back(), "BLOCK_CALLSIGN=" + std::string(maxLoggedSettingText, 'x') + "... (100001 bytes)");
  // The extra 64 characters leave room for the key, the equals sign and the byte count behind the
  // cut text.
  for (const auto& line : lines) EXPECT_LE(line.size(), maxLoggedSettingText + 64);
}

TEST(ParametersLog, SettingTextIsCutAtACharacterBoundary) {
  struct Case {
    const char* name;
    std::string text;
    std::string logged;
  };
  const std::string limit(maxLoggedSettingText, 'a');
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  // The literal byte counts assume a limit of 512. 511 letters and the three-byte sign make 514,
  // and the cut falls back to 511. 509 letters and the sign fill exactly 512, so the sign stays
  // and only the z goes. Another value of maxLoggedSettingText needs new numbers here.
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"short", "EHAM", "EHAM"},
      {"exactly the limit", limit, limit},
      {"one byte over", limit + "b", limit + "... (513 bytes)"},
      // The euro sign would start at byte 511 and end past the limit: it goes whole.
      {"character across the limit", std::string(maxLoggedSettingText - 1, 'a') + euro,
       std::string(maxLoggedSettingText - 1, 'a') + "... (514 bytes)"},
      {"character ending at the limit", std::string(maxLoggedSettingText - 3, 'a') + euro + "z",
       std::string(maxLoggedSettingText - 3, 'a') + euro + "... (513 bytes)"},
  };
  for (const Case& c : cases) EXPECT_EQ(gf_loggedSettingText(c.text), c.logged) << c.name;
}

// The folders of a manual scan come from the file of the session before a restart: a restart
// that finds no file still has them for its scan, and the new file keeps them.
TEST(ParametersLoad, DefaultsFileKeepsTheFolderSettingsInMemoryAndInTheFile) {
  SettingsFolder folder;
  folder.write({{"lfolder1", "D:\\Liveries"}, {"afolder2", "E:\\Airports"}, {"MAX_LIVE", "12"}});
  lf_loadAllParameters();
  ASSERT_EQ(lfolder1.value(), "D:\\Liveries");
  ASSERT_EQ(afolder2.value(), "E:\\Airports");

  // Only the file disappears; the global settings keep the folders, as they would for a load that
  // runs again in the same process.
  std::filesystem::remove(folder.file());
  lf_loadAllParameters();
  EXPECT_EQ(lfolder1.value(), "D:\\Liveries");
  EXPECT_EQ(afolder2.value(), "E:\\Airports");
  EXPECT_EQ(lfolder0.value(), "");
  // An ordinary setting goes back to its default in the same load, so keeping the value in memory
  // is special to the folder settings.
  EXPECT_EQ(MAX_LIVE.value(), -1);
  std::vector<Entry> expected = defaultsFile;
  const auto afterSimPath = std::find(expected.begin(), expected.end(), Entry{"SIM_INSTALL_PATH", ""}) + 1;
  // The inner insert puts afolder2 behind SIM_INSTALL_PATH and returns its position; the outer one
  // puts lfolder1 before it. The result is SIM_INSTALL_PATH, lfolder1, afolder2.
  expected.insert(expected.insert(afterSimPath, {"afolder2", "E:\\Airports"}), {"lfolder1", "D:\\Liveries"});
  EXPECT_EQ(fileEntries(folder.file()), expected);
  const auto lines = folder.logLines();
  // One line from the load of the written file and one from the load without a file; a folder
  // setting that is kept is logged like one that was read.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "lfolder1=D:\\Liveries"), 2);
  EXPECT_FALSE(anyStartsWith(lines, "lfolder0="));

  // The next load reads them back from that file.
  lfolder1.setLive({});
  // The live value was emptied just before, so the folder can now only come from the file.
  lf_loadAllParameters();
  EXPECT_EQ(lfolder1.value(), "D:\\Liveries");
}

TEST(ParametersLoad, LeftoverTemporaryFileDoesNotDisturbTheLoad) {
  SettingsFolder folder;
  folder.write({{"MAX_LIVE", "12"}});
  // What a crash between writing and renaming leaves behind.
  const auto leftover = folder.folder() / "parameters.xml.tmp4242-0";
  writeFile(leftover, "<?xml version=\"1.0\"?>\n<parameters>\n\t<parameter name=\"MAX_LI");
  lf_loadAllParameters();
  EXPECT_EQ(MAX_LIVE.value(), 12);
  EXPECT_EQ(fileEntries(folder.file()).front(), (Entry{"MAX_LIVE", "12"}));
  // The cut-off leftover is not mistaken for a broken settings file, so nothing is kept aside.
  EXPECT_FALSE(std::filesystem::exists(folder.badFile()));
}

TEST(ParametersLoad, ChecksAndFieldsShowTheLoadedValues) {
  SettingsFolder folder;
  BoundControl learnSoft(LEARN_SOFT);
  BoundControl week(WEEK);
  BoundControl lateralRange(LATERAL_RANGE);
  BoundControl callsign(BLOCK_CALLSIGN);
  // LEARN_SOFT is true by default, so the mark starts out wrong and has to be set by the load.
  ui::setCheck(learnSoft.hwnd(), false);

  lf_loadAllParameters();  // no file: the defaults are shown
  EXPECT_TRUE(ui::isChecked(learnSoft.hwnd()));
  EXPECT_FALSE(ui::isChecked(week.hwnd()));
  EXPECT_EQ(ui::windowText(lateralRange.hwnd()), u"40");
  EXPECT_EQ(ui::windowText(callsign.hwnd()), u"");

  // Each value is the opposite of the default or differs from it, so the second load has to update
  // all four controls again.
  folder.write({{"LEARN_SOFT", "false"}, {"WEEK", "true"}, {"LATERAL_RANGE", "33"}, {"BLOCK_CALLSIGN", "KLM123"}});
  lf_loadAllParameters();
  EXPECT_FALSE(ui::isChecked(learnSoft.hwnd()));
  EXPECT_TRUE(ui::isChecked(week.hwnd()));
  EXPECT_EQ(ui::windowText(lateralRange.hwnd()), u"33");
  EXPECT_EQ(ui::windowText(callsign.hwnd()), u"KLM123");
  EXPECT_EQ(injectionRadiusNm.load(), 33.0);
  // Loading LATERAL_RANGE also sets the injection radius: 33 * 1852 + 10000 = 71116 metres.
  EXPECT_EQ(injectionRadiusMeters.load(), 33 * 1852 + 10000);
}

TEST(ParametersSave, ChangesExactlyOneElement) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string key;
    std::optional<std::string> fileValue;  // the element's value after the save
    std::string logLine;
  };
  // CUSTOM_MAX_PARK stands twice in the file, and only its first element takes the 9. In the last
  // row the element has no value attribute: the save logs the 5 and does not add the attribute.
  const std::vector<Case> cases = {
      {"int",
       [] {
         MAX_LIVE.setClamped(77);
         MAX_LIVE.save();
       },
       "MAX_LIVE", "77", "MAX_LIVE=77"},
      {"bool",
       [] {
         SIM_TIME.liveValue = true;
         gf_saveBoolParameter(SIM_TIME);
       },
       "SIM_TIME", "true", "SIM_TIME=true"},
      {"string", [] { DESTINATION.setAndSave("EGLL"); }, "DESTINATION", "EGLL", "DESTINATION=EGLL"},
      {"first of two",
       [] {
         CUSTOM_MAX_PARK.setClamped(9);
         CUSTOM_MAX_PARK.save();
       },
       "CUSTOM_MAX_PARK", "9", "CUSTOM_MAX_PARK=9"},
      {"no value attribute",
       [] {
         TIME_SHIFT_MINS.setClamped(5);
         TIME_SHIFT_MINS.save();
       },
       "TIME_SHIFT_MINS", std::nullopt, "TIME_SHIFT_MINS=5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsFolder folder;
    std::vector<Entry> before = defaultsFile;
    // An unknown element in the middle of the list shows that a save neither drops foreign keys
    // nor changes the order.
    before.insert(before.begin() + 3, {"HAND_WRITTEN", "keep me"});
    for (auto& e : before) {
      if (e.name == "TIME_SHIFT_MINS") e.value = std::nullopt;
    }
    folder.write(before);
    c.change();

    std::vector<Entry> expected = before;
    // find_if stops at the first match, which is the element a save changes when a key occurs
    // twice.
    const auto it = std::find_if(expected.begin(), expected.end(), [&](const Entry& e) { return e.name == c.key; });
    ASSERT_NE(it, expected.end());
    it->value = c.fileValue;
    EXPECT_EQ(fileEntries(folder.file()), expected);
    // The whole log is compared: saving one setting writes one line, without the "saved" line that
    // a load adds.
    EXPECT_EQ(folder.logLines(), std::vector<std::string>{c.logLine});
  }
}

TEST(ParametersSave, MissingKeyIsAppendedAndMissingFileGetsOneElement) {
  {
    SettingsFolder folder;
    folder.write({{"LOG", "true"}});
    MAX_LIVE.setClamped(3);
    MAX_LIVE.save();
    EXPECT_EQ(fileEntries(folder.file()), (std::vector<Entry>{{"LOG", "true"}, {"MAX_LIVE", "3"}}));
  }
  {
    SettingsFolder folder;
    BLOCK_CALLSIGN.setAndSave("DLH4");
    // A save into a missing file creates it with that one element; the defaults are added by a
    // load, not by a save.
    EXPECT_EQ(fileEntries(folder.file()), (std::vector<Entry>{{"BLOCK_CALLSIGN", "DLH4"}}));
  }
  {
    // Not a settings file: kept aside, never given a second root.
    SettingsFolder folder;
    writeFile(folder.file(), "<?xml version=\"1.0\"?>\n<settings />\n");
    gf_saveBoolParameter(WEEK);
    EXPECT_EQ(topLevelNames(folder.file()), (std::vector<std::string>{"parameters"}));
    // WEEK is not set here, so the expected text is taken from its current value, whatever an
    // earlier test left in it.
    EXPECT_EQ(fileEntries(folder.file()), (std::vector<Entry>{{"WEEK", WEEK.value() ? "true" : "false"}}));
    EXPECT_EQ(readFile(folder.badFile()), "<?xml version=\"1.0\"?>\n<settings />\n");
  }
}

TEST(ParametersSave, FailedSaveIsLoggedAndValueKept) {
  SettingsFolder folder;
  // Without its folder the file cannot be created, which makes the save fail. The new value must
  // stay in memory all the same.
  std::filesystem::remove_all(folder.folder());
  AIRPORT_RANGE.setClamped(12);
  AIRPORT_RANGE.save();
  EXPECT_EQ(AIRPORT_RANGE.value(), 12);
  // The value line comes before the failure line, so the log tells which setting could not be
  // written.
  EXPECT_EQ(folder.logLines(), (std::vector<std::string>{"AIRPORT_RANGE=12", "saving xml did not work?"}));
}

TEST(ParametersSave, UnloadableFileIsKeptAsideNotOverwritten) {
  SettingsFolder folder;
  const std::string broken = "<?xml version=\"1.0\"?>\n<parameters>\n\t<parameter name=\"LOG\" value=\"true\" />\n<";
  // Takes the first kept name, so the broken file has to move on to parameters.xml.bad.2.
  writeFile(folder.badFile(), "older");
  writeFile(folder.file(), broken);
  MAX_LIVE.setClamped(8);
  MAX_LIVE.save();

  EXPECT_EQ(readFile(folder.badFile()), "older");
  EXPECT_EQ(readFile(folder.keptFile(2)), broken);
  EXPECT_EQ(fileEntries(folder.file()), (std::vector<Entry>{{"MAX_LIVE", "8"}}));
  const auto lines = folder.logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("===> parameters.xml could not be read (", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("kept as \"" + folder.keptFile(2).string() + "\""), std::string::npos) << lines[0];
  // The warning about the kept file comes first, since the old file is moved away before the new
  // one is written.
  EXPECT_EQ(lines[1], "MAX_LIVE=8");
}

TEST(ParametersSave, ReaderOfTheOldFileStillSeesItWhole) {
  SettingsFolder folder;
  lf_loadAllParameters();
  const std::string old = readFile(folder.file());
  std::ifstream reader(folder.file(), std::ios::binary);  // opened before the save
  ASSERT_TRUE(reader.is_open());
  MAX_LIVE.setClamped(150);
  MAX_LIVE.save();
  const std::string seen{std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()};
  // The stream opened the old file, and a save that writes a new file and renames it over the old
  // name leaves that one intact. Writing in place would let the reader see new or half-written
  // text.
  EXPECT_EQ(seen, old);
  // Guards the check above: if the save had changed nothing, the reader would see the old text in
  // any case.
  EXPECT_NE(readFile(folder.file()), old);
  // No temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.folder())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"parameters.xml"});
}

TEST(ParametersSave, ConcurrentSavesAllLand) {
  SettingsFolder folder;
  lf_loadAllParameters();
  constexpr int rounds = 20;
  // Each thread owns one key, yet a save rewrites the whole file. If two saves could read the same
  // old content, the later write would undo the other thread's change.
  std::vector<IntParameter*> ints = {&MAX_LIVE,        &AIRPORT_RANGE,   &AIRPORT_HEIGHT,
                                     &TIME_SHIFT_DAYS, &TIME_SHIFT_MINS, &HOLDING_THRESHOLD_METERS,
                                     &CUSTOM_MAX_PARK};
  std::vector<std::thread> threads;
  for (IntParameter* setting : ints) {
    threads.emplace_back([setting] {
      for (int i = 1; i <= rounds; ++i) {
        // minValue + 20 has to stay within the limits, or clamping would spoil the expected
        // result. AIRPORT_RANGE is the tightest: 8 + 20 = 28 with a maximum of 30, so rounds may
        // not go above 22.
        setting->setClamped(setting->minValue + i);
        setting->save();
      }
    });
  }
  threads.emplace_back([] {
    for (int i = 1; i <= rounds; ++i) BLOCK_CALLSIGN.setAndSave("CS" + std::to_string(i));
  });
  threads.emplace_back([] {
    for (int i = 1; i <= rounds; ++i) {
      // Round 20 is even and leaves true behind, which the check below expects; rounds must stay
      // an even number.
      WEEK.liveValue = i % 2 == 0;
      gf_saveBoolParameter(WEEK);
    }
  });
  // All threads must have ended before the file is read, or the last saves might still be missing.
  for (auto& t : threads) t.join();

  pugi::xml_document document;
  ASSERT_TRUE(document.load_file(folder.file().c_str()));
  for (IntParameter* setting : ints) {
    EXPECT_EQ(gf_getIntParameter(document, setting->name), setting->minValue + rounds) << setting->name;
  }
  EXPECT_EQ(gf_getStringParameter(document, "BLOCK_CALLSIGN"), "CS" + std::to_string(rounds));
  EXPECT_EQ(gf_getBoolParameter(document, "WEEK"), true);
  // The load had already written all the keys, so the saves may change values but must add or lose
  // no element.
  EXPECT_EQ(fileEntries(folder.file()).size(), defaultsFile.size());
}

TEST(ParametersRemove, RemovesOnlyTheSettingsElement) {
  {
    SettingsFolder folder;
    folder.write({{"LOG", "true"}, {"AIG_VERSION", "3"}, {"MAX_LIVE", "4"}});
    EXPECT_TRUE(Parameter("AIG_VERSION").removeFromFile());
    EXPECT_EQ(fileEntries(folder.file()), (std::vector<Entry>{{"LOG", "true"}, {"MAX_LIVE", "4"}}));
    // A second removal finds nothing, returns false and logs nothing; the log check below allows a
    // single line.
    EXPECT_FALSE(Parameter("AIG_VERSION").removeFromFile());
    EXPECT_EQ(folder.logLines(), std::vector<std::string>{"Parameter AIG_VERSION removed"});
  }
  {
    SettingsFolder folder;
    EXPECT_FALSE(Parameter("AIG_VERSION").removeFromFile());
    // Removing from a missing file must not create one, unlike a save.
    EXPECT_FALSE(std::filesystem::exists(folder.file()));
  }
  {
    SettingsFolder folder;
    writeFile(folder.file(), "<broken");
    EXPECT_FALSE(Parameter("AIG_VERSION").removeFromFile());
    // A removal leaves an unreadable file where it is, while a load or a save moves it aside.
    EXPECT_EQ(readFile(folder.file()), "<broken");
  }
}

TEST(ParametersCommands, ToggleCheckBoxFlipsSavesAndIgnoresOtherCommands) {
  SettingsFolder folder;
  lf_loadAllParameters();
  BoundControl box(GUID_CHANGES);
  // Brings the window's mark in line with the setting, so both start checked and a toggle can be
  // seen in both.
  GUID_CHANGES.showCheck();
  ASSERT_TRUE(ui::isChecked(box.hwnd()));

  // The command carries the id of another check box: the result is false, and neither the mark nor
  // the value moves.
  EXPECT_FALSE(gf_toggleCheckBox(nullptr, LEARN_SOFT.controlId, GUID_CHANGES));
  EXPECT_TRUE(ui::isChecked(box.hwnd()));
  EXPECT_TRUE(GUID_CHANGES.value());

  // The high word of the command carries the notification code.
  EXPECT_TRUE(gf_toggleCheckBox(nullptr, (ui::WPARAM{5} << 16) | GUID_CHANGES.controlId, GUID_CHANGES));
  EXPECT_FALSE(ui::isChecked(box.hwnd()));
  EXPECT_FALSE(GUID_CHANGES.value());
  pugi::xml_document document;
  ASSERT_TRUE(document.load_file(folder.file().c_str()));
  // The helper returns an optional, so a missing key would give nullopt and fail here too, as
  // nullopt does not equal false.
  EXPECT_EQ(gf_getBoolParameter(document, "GUID_CHANGES"), false);

  EXPECT_TRUE(gf_toggleCheckBox(nullptr, GUID_CHANGES.controlId, GUID_CHANGES));
  EXPECT_TRUE(GUID_CHANGES.value());
}

TEST(ParametersRadius, SetInjectionRadiusClampsOnlyTheSetting) {
  struct Case {
    int nm;
    std::int32_t lateralRange;
    double radiusNm;
    std::int32_t meters;
  };
  // The radius follows the number passed in, while the setting is clamped to 2..100. 150 leaves
  // LATERAL_RANGE at 100 but gives 150 * 1852 + 10000 = 287800 metres; 1 gives 2 and 1852 + 10000
  // = 11852.
  for (const auto& c :
       std::vector<Case>{{150, 100, 150.0, 287800}, {10, 10, 10.0, 28520}, {40, 40, 40.0, 84080}, {1, 2, 1.0, 11852}}) {
    SCOPED_TRACE(c.nm);
    gf_setInjectionRadius(c.nm);
    EXPECT_EQ(LATERAL_RANGE.value(), c.lateralRange);
    EXPECT_EQ(injectionRadiusNm.load(), c.radiusNm);
    EXPECT_EQ(injectionRadiusMeters.load(), c.meters);
  }
}

TEST(ParametersFields, ShowValueWritesTheTextAndKeepsItOnBadText) {
  SettingsFolder folder;
  BoundControl maxFit(MAX_FIT_FL);
  BoundControl callsign(BLOCK_CALLSIGN);
  // Floats are shown without needless zeros: 24.0 becomes "24" and 0.5 stays "0.5".
  for (const auto& [value, text] : std::vector<std::pair<float, std::u16string>>{{24.0F, u"24"}, {0.5F, u"0.5"}}) {
    MAX_FIT_FL.liveValue = value;
    MAX_FIT_FL.showValue();
    EXPECT_EQ(ui::windowText(maxFit.hwnd()), text);
  }
  BLOCK_CALLSIGN.setLive("BAW1");
  BLOCK_CALLSIGN.showValue();
  BLOCK_CALLSIGN.setLive("BAW\xff");
  BLOCK_CALLSIGN.showValue();
  // The byte 0xFF never occurs in valid UTF-8, so the text cannot be converted for the window and
  // the field keeps the last good one.
  EXPECT_EQ(ui::windowText(callsign.hwnd()), u"BAW1");
  // That line comes from the failed conversion; showing a valid value logs nothing.
  EXPECT_EQ(folder.logLines().size(), 1u);
  // MAX_FIT has no control: showing it has nothing to write to.
  MAX_FIT.showValue();
  // The setting is global, so the invalid bytes are cleared before the next test reads or saves
  // it.
  BLOCK_CALLSIGN.setLive("");
}

TEST(ParametersObjects, ControlIdsAreDistinctAndInRange) {
  const std::vector<ParameterControl*> controls = testing_support::allControls();
  std::set<std::uint16_t> ids;
  for (const auto* control : controls) {
    EXPECT_GE(control->controlId, 32771);
    EXPECT_LE(control->controlId, 32865);
    // insert() reports false for an id that is already in the set, which makes this the check for
    // duplicates.
    EXPECT_TRUE(ids.insert(control->controlId).second) << control->controlId;
    // Holds as long as tests that bind a window also unbind it, as BoundControl does when it is
    // destroyed.
    EXPECT_EQ(gf_controlWindow(*control), nullptr);
    EXPECT_EQ(gf_previousWndProc(*control), nullptr);
  }
  EXPECT_EQ(REREAD_BUTTON.name, "Re-read");
  EXPECT_EQ(REREAD_BUTTON.rowY, 341);
  // copyright is the only text object with a default.
  for (const StringParameter* meta : {&author, &date, &version}) EXPECT_EQ(meta->defaultValue, "") << meta->name;
  EXPECT_FALSE(copyright.defaultValue.empty());
  EXPECT_EQ(copyright.value(), copyright.defaultValue);
}

TEST(ParametersObjects, EveryControlHasItsIdAndRow) {
  struct Case {
    const ParameterControl* control;
    std::uint16_t id;
    std::int32_t row;
  };
  // Buttons sit two units above the fields of their line: 257 against 259, 341 against 343 and 369
  // against 371. A new control needs a row here as well, since the table is written by hand.
  const std::vector<Case> cases = {
      {&SIM_TIME, 32862, 231},
      {&KEEP_SIM_TIME_PAR, 32863, 287},
      {&RT_PARKTRAFFIC_ONLY, 32857, 371},
      {&AFG_AUTOMATIC, 32803, 175},
      {&COLLISION_USER_AIR, 32833, 287},
      {&COLLISION_USER_GND, 32834, 287},
      {&COLLISION_LIVE_PARKED_GND, 32835, 287},
      {&SUPPRESS_STUB, 32800, 147},
      {&LOG, 32779, 147},
      {&ALWAYS_ON_TOP, 32771, 147},
      {&SCAN_LIVERIES, 32797, 147},
      {&LIG_AUTOMATIC, 32798, 147},
      {&LIG_PRIORITIZE, 32799, 147},
      {&SCAN_AIRPORTS, 32802, 175},
      {&LIGHT_AIRCRAFT, 32809, 203},
      {&HELICOPTERS, 32810, 203},
      {&HIGH_PERF_AIRCRAFT, 32811, 203},
      {&NAV_LIGHTS_WHILE_PARKED, 32778, 175},
      {&AUTO_RANGE, 32819, 231},
      {&LEARN_SOFT, 32777, 175},
      {&STRAIGHT_PBS_ONLY, 32856, 315},
      {&PARK_SOFT, 32851, 371},
      {&PARK_FAKE, 32852, 371},
      {&WEEK, 32854, 371},
      {&INITIAL_LOAD_ONLY, 32850, 371},
      {&GUID_CHANGES, 32773, 203},
      {&CUSTOM_MAX_PARK, 32865, 315},
      {&MATCHING_DEPTH, 32808, 203},
      {&LATERAL_RANGE, 32818, 231},
      {&MAX_FIT, 32853, 371},
      {&AUTO_RANGE_ABOVE_HEIGHT, 32820, 231},
      {&MAX_LIVE, 32821, 315},
      {&AIRPORT_RANGE, 32841, 343},
      {&AIRPORT_HEIGHT, 32842, 343},
      {&TIME_SHIFT_DAYS, 32859, 259},
      {&TIME_SHIFT_HOURS, 32860, 231},
      {&TIME_SHIFT_MINS, 32861, 287},
      {&parking_percentage, 32848, 371},
      {&MAX_FIT_FL, 32855, 371},
      {&DESTINATION, 32840, 343},
      {&BLOCK_CALLSIGN, 32828, 259},
      {&ALL_INSTALL_PATH, 32788, 119},
      {&UNBLOCK_BUTTON, 32829, 257},
      {&REREAD_BUTTON, 32838, 341},
      {&FLUSH_STATIC_BUTTON, 32858, 369},
  };
  for (const auto& c : cases) {
    // The name belongs to Parameter, not to ParameterControl, so the pointer is cast across to the
    // other base. An object that is not a Parameter would give null here, so the table may only
    // hold objects that are both.
    SCOPED_TRACE(dynamic_cast<const Parameter*>(c.control)->name);
    EXPECT_EQ(c.control->controlId, c.id);
    EXPECT_EQ(c.control->rowY, c.row);
  }
  EXPECT_EQ(UNBLOCK_BUTTON.name, "Unblock");
  EXPECT_EQ(FLUSH_STATIC_BUTTON.name, "Flush static");
}

TEST(ParametersObjects, NumbersHaveTheirDefaultsAndLimits) {
  struct Case {
    const IntParameter* setting;
    std::int32_t defaultValue, minValue, maxValue;
  };
  const std::vector<Case> cases = {
      {&CUSTOM_PARKING_PERCENTAGE, -1, -1, 100},
      {&CUSTOM_MAX_PARK, -1, -1, 500},
      {&MAIN_WINDOW_X, 400, -30000, 30000},
      {&MAIN_WINDOW_Y, 20, -30000, 30000},
      {&LAST_EPOCH_TIME, 0, 0, 2147483647},
      {&HOLDING_THRESHOLD_METERS, 250, 10, 4000},
      {&MAX_HOLDING_MINUTES, 20, 1, 60},
      {&P3D_VERSION, 5, 5, 6},
      {&MATCHING_DEPTH, 4, 1, 4},
      {&LATERAL_RANGE, 40, 2, 100},
      {&MAX_FIT, 47, 0, 47},
      {&AUTO_RANGE_ABOVE_HEIGHT, 46000, 18000, 46000},
      {&MAX_LIVE, -1, -1, 300},
      {&AIRPORT_RANGE, 20, 8, 30},
      {&AIRPORT_HEIGHT, 18000, 2000, 45000},
      {&TIME_SHIFT_DAYS, 0, 0, 28},
      {&TIME_SHIFT_HOURS, 0, 0, 23},
      {&TIME_SHIFT_MINS, 0, 0, 59},
      {&parking_percentage, 30, 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting->name);
    EXPECT_EQ(c.setting->defaultValue, c.defaultValue);
    EXPECT_EQ(c.setting->minValue, c.minValue);
    EXPECT_EQ(c.setting->maxValue, c.maxValue);
    // Needs settings that nothing has changed in this process.
    // SetInjectionRadiusClampsOnlyTheSetting, for one, leaves LATERAL_RANGE at 2 where 40 is
    // expected here.
    EXPECT_EQ(c.setting->value(), c.defaultValue);  // before any load
  }
  EXPECT_EQ(MAX_FIT_FL.defaultValue, 24.0F);
  EXPECT_EQ(MAX_FIT_FL.minValue, 0.5F);
  EXPECT_EQ(MAX_FIT_FL.maxValue, 24.0F);
}

TEST(ParametersXml, HelpersBuildAndReadParameterElements) {
  EXPECT_EQ(gf_parameterXPath("LOG"), "/parameters/parameter[@name='LOG']");
  // my_lfolder counts as a folder name although the word is not at its start, and folder1 does not
  // count because it lacks the leading l or a.
  for (const auto& [key, folder] : std::vector<std::pair<std::string, bool>>{
           {"lfolder0", true}, {"afolder9", true}, {"my_lfolder", true}, {"LOG", false}, {"folder1", false}}) {
    EXPECT_EQ(lf_isFolderParameterName(key), folder) << key;
  }

  pugi::xml_document document;
  pugi::xml_node parameters = document.append_child("parameters");
  EXPECT_TRUE(gf_appendBoolParameter(parameters, "B", true));
  EXPECT_TRUE(gf_appendIntParameter(parameters, "I", -1234));
  EXPECT_TRUE(gf_appendStringParameter(parameters, "S", "a \"b\" & c"));
  EXPECT_TRUE(gf_appendIntParameter(parameters, "BIG", 500));
  // Appending reports failure through its result: a null node cannot take children, and neither
  // can a text node, which the next line tries.
  EXPECT_FALSE(gf_appendBoolParameter(pugi::xml_node(), "B", true));
  EXPECT_FALSE(gf_appendBoolParameter(parameters.append_child(pugi::node_pcdata), "B", true));

  EXPECT_EQ(gf_getBoolParameter(document, "B"), true);
  EXPECT_EQ(gf_getIntParameter(document, "I"), -1234);
  // 500 lies above the limits of most settings and still comes back unchanged; clamping belongs to
  // the setting, not to the XML helpers.
  EXPECT_EQ(gf_getIntParameter(document, "BIG"), 500);  // no limits here
  EXPECT_EQ(gf_getStringParameter(document, "S"), "a \"b\" & c");
  EXPECT_EQ(gf_getBoolParameter(document, "missing"), std::nullopt);
  EXPECT_EQ(gf_getIntParameter(document, "missing"), std::nullopt);
  EXPECT_EQ(gf_getStringParameter(document, "missing"), std::nullopt);
  // The key is placed between single quotes in the XPath, so its apostrophe would end the literal
  // early: [@name='it's'].
  EXPECT_EQ(gf_getStringParameter(document, "it's"), std::nullopt);  // not a valid query: nothing found

  EXPECT_EQ(gf_getIntAttribute(parameters.child("parameter"), "value"), 0);  // "true" is no number
  EXPECT_EQ(gf_getIntAttribute(parameters.find_child_by_attribute("parameter", "name", "I"), "value"), -1234);
  // A null node, a missing attribute and a text that is no number all give 0, so a caller cannot
  // tell them from a stored 0.
  EXPECT_EQ(gf_getIntAttribute(pugi::xml_node(), "value"), 0);
  EXPECT_EQ(gf_getIntAttribute(parameters, "value"), 0);

  // Only children of a top-level `parameters` are found.
  pugi::xml_document nested;
  gf_appendIntParameter(nested.append_child("outer").append_child("parameters"), "I", 1);
  // The XPath starts at the document root, so /outer/parameters does not match even though the
  // element names below it are right.
  EXPECT_EQ(gf_getIntParameter(nested, "I"), std::nullopt);
}
