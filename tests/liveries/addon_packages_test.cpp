#include "liveries/addon_packages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/parameters.h"
#include "shell/shell_test_support.h"

using namespace hvl;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// A log and a drive folder per test: "D:\AI" is <dir>/drives/d:/AI.
class AddOnPackages : public ::testing::Test {
 protected:
  // The log lines written since the log held mark lines.
  std::vector<std::string> linesSince(std::size_t mark) const {
    // One vector is held so that both iterators below belong to the same object.
    const std::vector<std::string> all = log_.lines();
    // A mark beyond the end is clamped, giving an empty result instead of an iterator outside the
    // vector.
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end()};
  }
  // The braces make a string of two characters, such as "d:". With parentheses the letter would be
  // taken as a count of colons.
  fs::path drive(char letter) const { return log_.dir() / "drives" / std::string{letter, ':'}; }
  // Parent folders are made first, since opening a file for writing does not create them.
  void write(const fs::path& file, const std::string& text) const {
    fs::create_directories(file.parent_path());
    testing_support::writeFile(file, text);
  }
  Lines logLinesStartingWith(const std::string& prefix) const {
    Lines found;
    for (const std::string& line : log_.lines())
      if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    return found;
  }

  // Must stay declared before drives_, whose initialiser calls log_.dir(); members are built in
  // the order of declaration and destroyed in reverse.
  testing_support::LogFixture log_;
  testing_support::ScopedEnv drives_{"VNTR_DRIVES", (log_.dir() / "drives").string()};
};

}  // namespace

// ACTIVE and PATH may come in either order, but both must stand in the same package section; a
// [DiscoveryPath.0] section that is active does not activate the package before it. The word path
// is also accepted in a value, so TITLE=My path to AI is logged as a path, while a line without an
// equals sign gives nothing. Lines before the first header count for no package, and a Required
// line cannot make one active.
TEST_F(AddOnPackages, ActivePackageSectionsGiveTheirPathLines) {
  const struct {
    const char* name;
    const char* cfg;
    Lines packages;  // as logged: untrimmed
  } cases[] = {
      {"active package", "[Package.0]\nACTIVE=true\nPATH=D:\\AI\\MyPackage\n", {"D:\\AI\\MyPackage"}},
      {"inactive package", "[Package.0]\nActive=false\nPATH=D:\\AI\\MyPackage\n", {}},
      {"only a Required line looks true", "[Package.0]\nPATH=D:\\AI\\A\nREQUIRED=Active true\nACTIVE=false\n", {}},
      {"path in another key",
       "[Package.0]\nTITLE=My path to AI\nPATH= D:\\AI\\B \nACTIVE=true\n",
       {"My path to AI", " D:\\AI\\B "}},
      {"lines before the first header", "PATH=D:\\early\nACTIVE=true\n[Package.0]\nPATH=D:\\AI\\C\n", {}},
      {"header with blanks before it and in lower case",
       "[Package.0]\nPATH=D:\\AI\\A\n  [package.1]\nACTIVE=TRUE\nPATH=D:\\AI\\D\n",
       {"D:\\AI\\D"}},
      {"header without lines", "[Package.0]\n[Package.1]\nactive=True\nPATH=D:\\AI\\E\n", {"D:\\AI\\E"}},
      {"every section judged alone",
       "[Package.0]\nACTIVE=true\nPATH=D:\\AI\\F\n[Package.1]\nACTIVE=false\nPATH=D:\\AI\\G\n[PACKAGE.2]\nACTIVE=true\n"
       "PATH=D:\\AI\\H\n",
       {"D:\\AI\\F", "D:\\AI\\H"}},
      {"another kind of section is not a package",
       "[Package.0]\nACTIVE=false\nPATH=D:\\AI\\I\n[DiscoveryPath.0]\nPATH=C:\\Docs\\Add-ons\nACTIVE=true\n",
       {}},
      {"a key without equals sign", "[Package.0]\nACTIVE=true\nPATH D:\\AI\\J\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log keeps growing through the loop, so each case remembers where its own lines begin.
    const std::size_t mark = log_.lines().size();
    const fs::path cfg = log_.dir() / "add-ons.cfg";
    write(cfg, c.cfg);
    Lines folders;
    lf_readAddOnsCfgFile(cfg, folders);
    Lines found;
    // "path found:" has 11 characters, hence substr(11). The rest is compared with its blanks, as
    // in " D:\AI\B ".
    for (const std::string& line : linesSince(mark))
      if (line.rfind("path found:", 0) == 0) found.push_back(line.substr(11));
    EXPECT_EQ(found, c.packages);
    EXPECT_TRUE(folders.empty());  // no package has an add-on.xml
    // The closing count is of folders gained, not of active packages: the case with F and H logs
    // two paths and still ends with 0. The size test keeps back() off an empty vector.
    EXPECT_EQ(linesSince(mark).size() > 0 ? linesSince(mark).back() : "", "0 AI add-on packages found");
  }
}

// A SimObjects category, in any letter case, makes the reader wait for a path on the very next
// line only. A Name line in between or an empty Path ends the wait, and the path after that is
// ignored. Two product names inside a path drop it without a log line.
TEST_F(AddOnPackages, AddOnXmlGivesThePathOnTheLineAfterTheSimObjectsCategory) {
  const struct {
    const char* name;
    Lines xml;
    Lines folders;
    Lines logged;  // the paths as the file wrote them
  } cases[] = {
      {"absolute path",
       {"<AddOn.Component>", "<Category>SimObjects</Category>", "<Path>E:\\Traffic\\Planes</Path>"},
       {"E:\\Traffic\\Planes"},
       {"E:\\Traffic\\Planes"}},
      {"relative path below the package",
       {"<Category>SimObjects</Category>", "<Path>SimObjects\\Airplanes</Path>"},
       {"D:\\AI\\MyPackage\\SimObjects\\Airplanes"},
       {"SimObjects\\Airplanes"}},
      {"path on a later line", {"<Category>SimObjects</Category>", "<Name>x</Name>", "<Path>E:\\Late</Path>"}, {}, {}},
      {"Lights Reborn", {"<Category>Simobjects</Category>", "<Path>E:\\Lights Reborn\\SimObjects</Path>"}, {}, {}},
      {"Aerosoft Geneva Professional",
       {"<Category>SIMOBJECTS</Category>", "<Path>E:\\Aerosoft Geneva Professional\\x</Path>"},
       {},
       {}},
      {"empty path ends the wait",
       {"<Category>simobjects</Category>", "<Path></Path>", "<Path>E:\\Next</Path>"},
       {},
       {}},
      {"other category", {"<Category>Scenery</Category>", "<Path>E:\\Scenery</Path>"}, {}, {}},
      {"two components",
       {"<Category>SimObjects</Category>", "<Path>E:\\One</Path>", "<Category>SimObjects</Category>",
        "<Path>Two</Path>"},
       {"E:\\One", "D:\\AI\\MyPackage\\Two"},
       {"E:\\One", "Two"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t mark = log_.lines().size();
    // The reader carries the wait from line to line, so a new one per case keeps an unfinished
    // category from reaching the next case.
    AddOnXmlReader reader{"D:\\AI\\MyPackage", false};
    Lines folders;
    for (const std::string& line : c.xml) parseAddOnXmlLine(reader, line, folders);
    EXPECT_EQ(folders, c.folders);
    Lines logged;
    // The log shows the path as written, while the folder list holds it joined to the package:
    // "Two" is logged, D:\AI\MyPackage\Two is returned.
    for (const std::string& path : c.logged) logged.push_back("      Simobjects found:" + path);
    EXPECT_EQ(linesSince(mark), logged);
  }
}

// Runs the whole chain from cfg to folders. All packages are collected before the first is
// explored, which is why the three "path found" lines come before any "exploring" line.
TEST_F(AddOnPackages, PackagesAreExploredThroughTheirAddOnXml) {
  const fs::path cfg = log_.dir() / "add-ons.cfg";
  write(cfg,
        "[Package.0]\nPATH=D:\\AI\\MyPackage\nACTIVE=true\nREQUIRED=false\n"
        "[Package.1]\nPATH=D:\\AI\\NoXml\nACTIVE=true\n"
        "[Package.2]\nPATH= d:\\ai\\second \nACTIVE=true\n");
  // Found as Windows finds them: any letter case.
  write(drive('d') / "AI" / "MyPackage" / "add-on.xml",
        "<SimBase.Document>\n<AddOn.Component>\n<Category>SimObjects</Category>\n<Path>SimObjects\\Traffic</Path>\n"
        "</AddOn.Component>\n</SimBase.Document>\n");
  // The package folder exists but holds no add-on.xml. It is passed over without a log line and
  // does not count.
  fs::create_directories(drive('d') / "AI" / "NoXml");
  // The cfg names this folder in lower case with blanks around it, so the path has to be trimmed
  // and matched regardless of case. The CR of the line ends must not get into the folder.
  write(drive('d') / "AI" / "Second" / "Add-On.xml",
        "<Category>SimObjects</Category>\r\n<Path>E:\\Traffic\\Planes</Path>\r\n");
  // The entry already present must survive in front and stay out of the count, which is 2 although
  // the list ends with three entries.
  Lines folders{"earlier"};
  lf_readAddOnsCfgFile(cfg, folders);
  EXPECT_EQ(folders, (Lines{"earlier", "D:\\AI\\MyPackage\\SimObjects\\Traffic", "E:\\Traffic\\Planes"}));
  EXPECT_EQ(
      log_.lines(),
      (Lines{"", "Reading " + cfg.string() + " for AI add-on packages...", "path found:D:\\AI\\MyPackage",
             "path found:D:\\AI\\NoXml", "path found: d:\\ai\\second ", "   exploring D:\\AI\\MyPackage\\add-on.xml",
             "      Simobjects found:SimObjects\\Traffic", "   exploring d:\\ai\\second\\add-on.xml",
             "      Simobjects found:E:\\Traffic\\Planes", "2 AI add-on packages found"}));
}

// Exactly one folder gives "package" in the singular; 0 and 2 take the plural.
TEST_F(AddOnPackages, OneFolderIsCountedWithoutPluralAndAMissingFileIsSaid) {
  const fs::path cfg = log_.dir() / "add-ons.cfg";
  write(cfg, "[Package.0]\nPATH=D:\\P\nACTIVE=true\n");
  write(drive('d') / "P" / "add-on.xml", "<Category>SimObjects</Category>\n<Path>X</Path>\n");
  Lines folders;
  lf_readAddOnsCfgFile(cfg, folders);
  EXPECT_EQ(folders, Lines{"D:\\P\\X"});
  EXPECT_EQ(log_.lines().back(), "1 AI add-on package found");

  const std::size_t mark = log_.lines().size();
  const fs::path missing = log_.dir() / "none" / "add-ons.cfg";
  // The list from the first read is passed again: a missing file leaves it as it was, and the
  // count of 0 covers this call alone.
  lf_readAddOnsCfgFile(missing, folders);
  EXPECT_EQ(linesSince(mark), (Lines{"", "Reading " + missing.string() + " for AI add-on packages...",
                                     "cannot open file " + missing.string() + " for character encoding, err: 2",
                                     missing.string() + " not found!", "0 AI add-on packages found"}));
  EXPECT_EQ(folders, Lines{"D:\\P\\X"});
}

// An active entry is taken as it stands when absolute and joined to the install path when
// relative, except for the stock SimObjects\Airplanes, which is skipped. Only the relative form is
// judged stock, so E:\AI\SimObjects\Traffic stays. Unlike the add-ons reader, this one ignores a
// Title line that contains path=.
TEST_F(AddOnPackages, SimObjectsEntriesSkipStockFoldersAndJoinRelativeOnes) {
  SIM_INSTALL_PATH.setLive("C:\\Program Files\\Lockheed Martin\\Prepar3D v5");
  const struct {
    const char* name;
    const char* cfg;
    Lines folders;
  } cases[] = {
      {"stock folder", "[Entry.0]\nPath=SimObjects\\Airplanes\nActive=true\n", {}},
      {"relative folder",
       "[Entry.0]\nPath=SimObjects\\MyTraffic\nActive=true\n",
       {"C:\\Program Files\\Lockheed Martin\\Prepar3D v5\\SimObjects\\MyTraffic"}},
      {"absolute folder", "[Entry.0]\nPath=E:\\Traffic\\Planes\nActive=true\n", {"E:\\Traffic\\Planes"}},
      {"absolute folder named SimObjects",
       "[Entry.0]\nPath=E:\\AI\\SimObjects\\Traffic\nActive=true\n",
       {"E:\\AI\\SimObjects\\Traffic"}},
      {"inactive entry", "[Entry.0]\nPath=E:\\Traffic\\Planes\nActive=false\n", {}},
      {"a path holding Entry is no header", "[Entry.0]\nActive=true\nPath=E:\\EntryTraffic\n", {"E:\\EntryTraffic"}},
      {"Title and Required lines are not read",
       "[Entry.0]\nTitle=path=E:\\FromTitle\nRequired=Active true\nPath=E:\\Quiet\n",
       {}},
      {"entries in order",
       "[ENTRY.0]\nPath=E:\\A\nActive=true\n[Entry.1]\nActive=true\nPath=E:\\B\n",
       {"E:\\A", "E:\\B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t mark = log_.lines().size();
    const fs::path cfg = log_.dir() / "simobjects.cfg";
    write(cfg, c.cfg);
    Lines folders;
    lf_readSimObjectsCfgFile(cfg, folders);
    EXPECT_EQ(folders, c.folders);
    // Neither accepted nor skipped entries are logged here, and the count keeps the plural even
    // for one folder.
    EXPECT_EQ(linesSince(mark), (Lines{"", "Reading " + cfg.string() + " for AI add-on packages...",
                                       std::to_string(c.folders.size()) + " AI add-on packages found"}));
  }

  // A missing simobjects.cfg is passed over in silence, without even the "Reading" line, whereas a
  // missing add-ons.cfg is reported.
  const std::size_t mark = log_.lines().size();
  Lines folders;
  lf_readSimObjectsCfgFile(log_.dir() / "absent" / "simobjects.cfg", folders);
  EXPECT_TRUE(folders.empty());
  EXPECT_EQ(linesSince(mark), Lines{});
}

// Both paths are worked out from settings that must be in place first: APPDATA leads to
// add-ons.cfg, the C: drive's ProgramData to simobjects.cfg, and the version in the install path
// picks the folder in both.
TEST_F(AddOnPackages, TheSimulatorsFilesAreFoundInTheirFixedPlacesAddOnsFirst) {
  const testing_support::ScopedEnv appData("APPDATA", (log_.dir() / "roaming").string());
  SIM_INSTALL_PATH.setLive("D:\\Sims\\Prepar3D v6");
  const fs::path addOns = log_.dir() / "roaming" / "Lockheed Martin" / "Prepar3D v6" / "add-ons.cfg";
  const fs::path simObjects = drive('c') / "ProgramData" / "Lockheed Martin" / "Prepar3D v6" / "simobjects.cfg";
  EXPECT_EQ(lf_addOnsCfgPath(), addOns);
  EXPECT_EQ(lf_simObjectsCfgPath(), simObjects);

  write(addOns, "[Package.0]\nPATH=D:\\P\nACTIVE=true\n");
  write(drive('d') / "P" / "add-on.xml", "<Category>SimObjects</Category>\n<Path>E:\\FromPackage</Path>\n");
  write(simObjects, "[Entry.0]\nPath=SimObjects\\Traffic\nActive=true\n");
  // One list goes through both readers, so the package's folder comes before the simobjects entry
  // because of the call order.
  Lines folders;
  lf_readAddOnsCfg(folders);
  lf_readSimObjectsCfg(folders);
  EXPECT_EQ(folders, (Lines{"E:\\FromPackage", "D:\\Sims\\Prepar3D v6\\SimObjects\\Traffic"}));

  // Version 5 has files of its own.
  SIM_INSTALL_PATH.setLive("D:\\Sims\\Prepar3D v5");
  EXPECT_EQ(lf_addOnsCfgPath(), log_.dir() / "roaming" / "Lockheed Martin" / "Prepar3D v5" / "add-ons.cfg");
}

// The result is the argument plus 256 until the cap: 1000 gives 1256. Huge arguments must stay at
// or below 4096 so that no giant reservation follows, yet not fall below what 1000 gives.
TEST(AddOnPackageFiles, LineReservationIsCapped) {
  EXPECT_EQ(lf_reservedLines(0), 256u);
  EXPECT_EQ(lf_reservedLines(1000), 1256u);
  EXPECT_LE(lf_reservedLines(std::uintmax_t{1} << 40), 4096u);
  EXPECT_LE(lf_reservedLines(~std::uintmax_t{0}), 4096u);
  EXPECT_GE(lf_reservedLines(std::uintmax_t{1} << 40), 1256u);
}

// A backslash is put in only where the folder does not already end in one, even below a folder
// written with slashes. A name that starts with a drive, a backslash or a slash replaces the
// folder. An empty folder adds no separator, since a leading backslash would turn the relative
// name into an absolute one.
TEST(AddOnPackageFiles, WindowsPathsJoinBelowTheFolderUnlessAbsolute) {
  const struct {
    const char *folder, *name, *joined;
  } cases[] = {
      {"D:\\AI", "SimObjects", "D:\\AI\\SimObjects"},
      {"D:\\AI\\", "SimObjects", "D:\\AI\\SimObjects"},
      {"D:\\AI", "E:\\X", "E:\\X"},
      {"D:\\AI", "\\X", "\\X"},
      {"/opt/sim", "SimObjects\\X", "/opt/sim\\SimObjects\\X"},
      {"D:\\AI", "/tmp/x", "/tmp/x"},
      {"", "SimObjects", "SimObjects"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.joined);
    EXPECT_EQ(lf_joinWindowsPath(c.folder, c.name), c.joined);
  }
}
