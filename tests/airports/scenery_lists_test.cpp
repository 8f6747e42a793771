// The folders the automatic add-on airport scan takes from scenery.cfg and scenery_add-ons.xml.
#include "airports/scenery_lists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/parameters.h"
#include "shell/shell_test_support.h"
#include "support/test_support.h"

namespace {

using namespace hvl;
using testing_support::writeFile;

struct CfgCase {
  const char* name;
  std::string cfg;
  std::vector<std::string> expected;
};

class SceneryCfg : public testing::TestWithParam<CfgCase> {
 protected:
  // The installation path must be set before a read: relative Local values are joined to it, and
  // its Scenery folder decides what counts as stock. Thus Scenery\MyAddon becomes
  // D:\P3D\Scenery\MyAddon and is left out.
  SceneryCfg() { SIM_INSTALL_PATH.setLive("D:\\P3D"); }
  testing_support::LogFixture log_;
};

// The reader appends to the list it is given, so the entry put in beforehand has to stay in front.
// The second argument is only the name used in the log; the file opened is the first.
TEST_P(SceneryCfg, ActiveNonStockLocalFoldersInAreaOrder) {
  const CfgCase& c = GetParam();
  const auto file = log_.dir() / "scenery.cfg";
  writeFile(file, c.cfg);
  std::vector<std::string> folders = {"given first"};
  EXPECT_TRUE(lf_readSceneryCfgFile(file, "the list", folders));
  std::vector<std::string> expected = {"given first"};
  expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  EXPECT_EQ(folders, expected);
}

// This section has both a Local folder and Active=TRUE, yet E:\General is in no expected list:
// only Area sections supply folders.
const std::string general = "[General]\r\nTitle=FS World\r\nLocal=E:\\General\r\nActive=TRUE\r\n";

// An area gives its folder only if Local and Active=TRUE both stand within that section, in either
// order. Keys and headers are recognised by their form, not by a word somewhere in the line: a
// title with "Active True" activates nothing, and "Area" in a title or path starts no new area. In
// localAndLayerForms the bare Local, LocalNoValue and Required=Local=... lines leave the earlier
// E:\Spaced Out as it was, with its outer blanks trimmed. The last area counts even when the file
// ends without a line break.
INSTANTIATE_TEST_SUITE_P(
    Table, SceneryCfg,
    testing::Values(
        CfgCase{"relativeJoinedToTheInstallation",
                general + "[Area.001]\r\nTitle=My Airport\r\nLocal=Addon Scenery\\MyAirport\r\nActive=TRUE\r\n",
                {"D:\\P3D\\Addon Scenery\\MyAirport"}},
        CfgCase{
            "inactiveGivesNothing", general + "[Area.001]\r\nLocal=Addon Scenery\\MyAirport\r\nActive=FALSE\r\n", {}},
        CfgCase{"absoluteOnAnotherDrive",
                "[Area.001]\nActive=true\nLocal=E:\\Addons\\LOWI\\scenery\n",
                {"E:\\Addons\\LOWI\\scenery"}},
        CfgCase{"insideTheStockSceneryFolder", "[Area.001]\nLocal=Scenery\\MyAddon\nActive=TRUE\n", {}},
        CfgCase{"stockAreaElsewhere",
                "[Area.001]\nLocal=E:\\Addons\\World Airports\\scenery\nActive=TRUE\n"
                "[Area.002]\nLocal=E:\\Mesh\\0103\\scenery\nActive=TRUE\n",
                {}},
        CfgCase{"titleWithActiveTrueDoesNotActivate",
                "[Area.001]\nTitle=Active True Field\nLocal=E:\\A\nActive=FALSE\n",
                {}},
        CfgCase{"titleHoldingAreaAfterLocalKeepsTheFolder",
                "[Area.001]\nLocal=E:\\Bay\nTitle=Bay Area Airports\nActive=TRUE\n"
                "[Area.002]\nLocal=E:\\Next\nActive=TRUE\n",
                {"E:\\Bay", "E:\\Next"}},
        CfgCase{"pathHoldingArea",
                "[Area.001]\nLocal=E:\\Addons\\Area51\\scenery\nActive=TRUE\n",
                {"E:\\Addons\\Area51\\scenery"}},
        CfgCase{"headersWithBlanksAndLetterCase",
                "  [AREA.001]  \nLocal=E:\\One\nActive=TRUE\n\t[area.002]\nlocal=E:\\Two\nactive=true\n",
                {"E:\\One", "E:\\Two"}},
        CfgCase{"localAndLayerForms",
                "[Area.001]\nLayer=4\nLOCAL =  E:\\Spaced Out  \nLocal\nLocalNoValue\nRequired=Local=E:\\R\n"
                "Active=TRUE\n",
                {"E:\\Spaced Out"}},
        CfgCase{"emptyLocalScansNothing", "[Area.001]\nLocal=\nActive=TRUE\n[Area.002]\nLocal=   \nActive=TRUE\n", {}},
        CfgCase{
            "lastAreaWithoutLineEndAndEmptyArea", "[Area.001]\n[Area.002]\nLocal=E:\\Last\nActive=TRUE", {"E:\\Last"}},
        CfgCase{"otherSectionEndsTheArea", "[Area.001]\nLocal=E:\\Kept\n[Other]\nActive=TRUE\n", {}}),
    [](const testing::TestParamInfo<CfgCase>& info) { return std::string(info.param.name); });

TEST(SceneryCfgLog, FoundFoldersCountAndAMissingFile) {
  testing_support::LogFixture log;
  SIM_INSTALL_PATH.setLive("D:\\P3D");
  writeFile(log.dir() / "scenery.cfg", "[Area.001]\nLocal=E:\\A\nActive=TRUE\n");
  std::vector<std::string> folders;
  // The file is opened in the fixture's folder while the log shows the C:\S name, which keeps the
  // expected lines independent of where the test runs.
  EXPECT_TRUE(lf_readSceneryCfgFile(log.dir() / "scenery.cfg", "C:\\S\\scenery.cfg", folders));
  EXPECT_FALSE(lf_readSceneryCfgFile(log.dir() / "missing.cfg", "C:\\S\\missing.cfg", folders));
  // The failed second read neither clears nor extends what the first one found.
  EXPECT_EQ(folders, std::vector<std::string>{"E:\\A"});
  // The count belongs to a single call: the second read reports 0 although the list still holds
  // E:\A. Both reads begin and end with an empty line, hence the two in the middle. The text after
  // "cannot open file " is left open.
  EXPECT_THAT(log.lines(), testing::ElementsAre("", "Reading: C:\\S\\scenery.cfg for airport add-ons ...",
                                                "      found:E:\\A", "1 scenery add-on paths found", "", "",
                                                "Reading: C:\\S\\missing.cfg for airport add-ons ...",
                                                testing::StartsWith("cannot open file "),
                                                "C:\\S\\missing.cfg not found!", "0 scenery add-on paths found", ""));
}

TEST(SceneryCfgPaths, TheSimulatorsListsBelowTheVersionFolder) {
  // The last folder of the installation path, Prepar3D v6, appears again below
  // C:\ProgramData\Lockheed Martin, while the stock folder stays below the installation itself.
  SIM_INSTALL_PATH.setLive("D:\\Lockheed Martin\\Prepar3D v6");
  EXPECT_EQ(lf_sceneryCfgText(), "C:\\ProgramData\\Lockheed Martin\\Prepar3D v6\\scenery.cfg");
  EXPECT_EQ(lf_sceneryAddonsXmlText(), "C:\\ProgramData\\Lockheed Martin\\Prepar3D v6\\scenery_add-ons.xml");
  EXPECT_EQ(lf_stockSceneryText(), "D:\\Lockheed Martin\\Prepar3D v6\\Scenery");
  // Joining "Scenery" to an empty path would give a folder name that means nothing, so the result
  // has to be empty too.
  SIM_INSTALL_PATH.setLive("");
  EXPECT_EQ(lf_stockSceneryText(), "") << "without an installation no folder is stock scenery";
}

// The reader looks only at the Path tags, whatever element encloses them. Of the five opening tags
// three give a folder: the empty one and the one without a closing tag on its line are passed
// over.
TEST(SceneryAddonsXml, EveryPathBetweenTheTagsAsItStands) {
  testing_support::LogFixture log;
  SIM_INSTALL_PATH.setLive("D:\\P3D");
  writeFile(log.dir() / "scenery_add-ons.xml",
            "<?xml version=\"1.0\"?>\r\n<SceneryAddons>\r\n"
            "  <AddOn.Component><Category>Scenery</Category><Path> E:\\Addons\\One </Path></AddOn.Component>\r\n"
            "  <Whatever><Path>Relative\\Two</Path></Whatever>\r\n"
            "  <Path>D:\\P3D\\Scenery\\World</Path>\r\n"
            "  <Path></Path>\r\n"
            "  <Path>E:\\Unclosed\r\n"
            "</SceneryAddons>");
  std::vector<std::string> folders;
  EXPECT_TRUE(lf_readSceneryAddonsXmlFile(log.dir() / "scenery_add-ons.xml", "the xml", folders));
  // Not trimmed, not joined, not tested for stock scenery: the scan tests each folder itself.
  EXPECT_EQ(folders, (std::vector<std::string>{" E:\\Addons\\One ", "Relative\\Two", "D:\\P3D\\Scenery\\World"}));
  EXPECT_THAT(log.lines(), testing::Contains("found path:Relative\\Two"));
  EXPECT_THAT(log.lines(), testing::Contains("3 scenery add-on paths found"));

  std::vector<std::string> none;
  // A missing file returns false, leaves the list empty and is logged under the given name, as
  // with scenery.cfg.
  EXPECT_FALSE(lf_readSceneryAddonsXmlFile(log.dir() / "missing.xml", "the missing xml", none));
  EXPECT_TRUE(none.empty());
  EXPECT_THAT(log.lines(), testing::Contains("the missing xml not found!"));
}

TEST(StockSceneryPath, RegionAndBaseFoldersCaseSensitive) {
  struct Case {
    std::string path;
    bool stock;
  };
  // A folder name marks stock scenery wherever the path lies, so E:\x\EURW\scenery counts although
  // it is outside the installation. Letter case and backslashes matter: eurw and a path written
  // with forward slashes are both refused. Bathymetry shows that the name may also end the path.
  const std::vector<Case> cases = {
      {"D:\\P3D\\Scenery\\0103\\scenery", true},
      {"D:\\Addons\\World Airports\\scenery", true},
      {"E:\\x\\Bathymetry", true},
      {"E:\\x\\EURW\\scenery", true},
      {"E:\\x\\eurw\\scenery", false},
      {"E:\\x\\worldly", false},
      {"E:\\Addons\\LOWI\\scenery", false},
      {"E:/x/World/scenery", false},
  };
  for (const Case& c : cases) EXPECT_EQ(lf_isStockSceneryPath(c.path), c.stock) << c.path;
}

}  // namespace
