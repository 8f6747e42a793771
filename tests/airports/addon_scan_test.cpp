// The add-on airport scan over a small installation: which files are read, what it leaves in
// the generated folders, its report and TBLO, and that a scan that does not run to its end
// leaves the files of the last one.
#include "airports/addon_scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "airports/airport_generation.h"
#include "airports/bgl_reader.h"
#include "bgl_writer/bgl_writer.h"
#include "platform/format.h"
#include "shell/exit_request.h"
#include "shell/file_layout.h"
#include "shell/folder_helpers.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"
#include "shell/window_state.h"
#include "sim_install_gen/addon_scenery.h"
#include "support/test_support.h"

namespace {

using namespace hvl;
namespace fs = std::filesystem;
namespace fix = hvl::bglfix;
using testing_support::readFile;

// The parent folders are made first, so a test can name a path deep in a tree that does not exist
// yet.
void writeFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  testing_support::writeFile(path, bytes);
}

// Builds one airport with a single parking list. Stands are numbered from 1 and lie 0.001 degrees
// of latitude apart, so no two share a place: the third has number 3 and latitude 47.202. Tests
// pick a different stand count per airport or file, which lets them recognise in the generated XML
// where it came from.
fix::Airport airportWith(const std::string& ident, std::size_t stands) {
  fix::Airport a;
  a.ident = ident;
  fix::ParkingList list;
  for (std::size_t i = 0; i < stands; ++i) {
    fix::Parking p;
    p.number = static_cast<std::uint32_t>(i + 1);
    p.latitude = 47.2 + static_cast<double>(i) * 0.001;
    p.longitude = 11.3;
    list.entries.push_back(p);
  }
  a.subrecords.push_back(list);
  return a;
}

// Writes a BGL of one section holding one airport. The stand count given here is what parkposCount
// should find again in the generated file.
void writeBgl(const fs::path& path, const std::string& ident, std::size_t stands) {
  fs::create_directories(path.parent_path());
  fix::writeBytes(path, fix::write(fix::singleSection({airportWith(ident, stands)})).bytes);
}

// A folder that does not exist gives the same empty list as an empty one, so a test that needs the
// folder gone must also ask fs::exists. The names are sorted because a directory listing has no
// fixed order.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Answers 0 when the file cannot be loaded, so an expected count above 0 also proves that the file
// exists and parses.
std::size_t parkposCount(const fs::path& file) {
  pugi::xml_document document;
  if (!document.load_file(file.c_str())) return 0;
  const auto stands = document.child("parkpositions").children("parkpos");
  return static_cast<std::size_t>(std::distance(stands.begin(), stands.end()));
}

// Reads the report without its carriage returns and splits it at line feeds. Text after the last
// line feed is not returned: "a\r\nb" gives just "a".
std::vector<std::string> reportLines() {
  std::vector<std::string> lines;
  std::string text = readFile(airportsScanLogFile);
  std::erase(text, '\r');
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// A working folder, drives below it for the Windows paths of the simulator's lists and the
// add-ons, and a simulator installation whose Scenery folder is stock scenery.
class AddonScan : public testing::Test {
 protected:
  AddonScan() : drives_("VNTR_DRIVES", (log_.dir() / "drives").string()) {
    fs::create_directories(log_.dir() / "drives" / "c:");
    fs::create_directories(log_.dir() / "drives" / "d:");
    sim_ = log_.dir() / "Prepar3D v5";
    // The installation path, the worker limit and the worker count are globals that outlive a
    // test, so each test starts by setting them.
    SIM_INSTALL_PATH.setLive(sim_.string());
    workerLimit = 4;
    workerCount = 0;
  }
  // The hooks of some tests hold references to locals of the test body, so they must not outlive
  // it. An exit request left standing would stop the scan of the next test.
  ~AddonScan() override {
    exitRequested = false;
    addonScanHooks = {};
  }
  fs::path drive(const std::string& relative) const { return log_.dir() / "drives" / "d:" / relative; }
  fs::path programData() const {
    return log_.dir() / "drives" / "c:" / "ProgramData" / "Lockheed Martin" / "Prepar3D v5";
  }
  // The files of an earlier scan that a scan must not lose before it has their successors.
  void putEarlierScan() const {
    // The contents are plain text and not XML, so a file that still reads the same was neither
    // generated again nor replaced. The single file in tbloFolder is the reason why
    // expectEarlierScanKept wants a count of 1.
    writeFile(myOrbxFolder / "OLD1.xml", "earlier orbx");
    writeFile(myThirdpartyFolder / "OLD2.txt", "earlier link");
    writeFile(tbloFolder / "OLD1.xml", "earlier copy");
  }
  void expectEarlierScanKept() const {
    EXPECT_EQ(namesIn(myOrbxFolder), std::vector<std::string>{"OLD1.xml"});
    EXPECT_EQ(readFile(myOrbxFolder / "OLD1.xml"), "earlier orbx");
    EXPECT_EQ(namesIn(myThirdpartyFolder), std::vector<std::string>{"OLD2.txt"});
    EXPECT_EQ(namesIn(tbloFolder), std::vector<std::string>{"OLD1.xml"});
    EXPECT_EQ(tbloAirportCount.load(), 1) << "the kept TBLO is what the window counts";
  }

  // Members are initialised in the order of their declaration, and drives_ is built from
  // log_.dir(), so log_ has to stay in front of it.
  testing_support::LogFixture log_;
  testing_support::ScopedEnv drives_;
  fs::path sim_;
};

// Eight airports are written and three may come out: LOWI, KSEA and KSFO. Each of the other five
// is kept out by a different rule, so a rule that breaks shows up under its own ident.
TEST_F(AddonScan, SmallInstallationEndToEndThenAScanThatFindsNothing) {
  // The areas cover a stock folder, an absolute path, a path relative to the installation, an
  // inactive area and a folder that does not exist. Area.003 has Local before Title, so the order
  // of the keys must not matter.
  writeFile(programData() / "scenery.cfg",
            "[General]\r\nTitle=FS World\r\n"
            "[Area.001]\r\nTitle=Default Terrain\r\nLocal=Scenery\\World\r\nActive=TRUE\r\n"
            "[Area.002]\r\nTitle=Innsbruck\r\nLocal=D:\\Addons\\ORBX\\LOWI\\scenery\r\nActive=TRUE\r\n"
            "[Area.003]\r\nLocal=Addon Scenery\\KSEA\r\nTitle=Seattle Bay Area\r\nActive=TRUE\r\n"
            "[Area.004]\r\nLocal=D:\\Addons\\Inactive\r\nActive=FALSE\r\n"
            "[Area.005]\r\nLocal=D:\\Addons\\Missing\r\nActive=TRUE\r\n");
  // The second source of folders. KSFO can be found through this list alone, so its file proves
  // that the list was read.
  writeFile(programData() / "scenery_add-ons.xml",
            "<SceneryAddons>\r\n  <AddOn.Component><Path>D:\\Addons\\Golden Gate\\scenery</Path></AddOn.Component>\r\n"
            "</SceneryAddons>\r\n");
  // LOWI is the one expected airport below an ORBX folder, and the one that must land in
  // myOrbxFolder.
  writeBgl(drive("Addons/ORBX/LOWI/scenery/lowi_ap.bgl"), "LOWI", 3);
  writeBgl(drive("Addons/ORBX/LOWI/scenery/lowz_ap.Bgl"), "LOWZ", 2);           // mixed-case extension
  writeBgl(drive("Addons/ORBX/LOWI/scenery/statics/lows_ap.bgl"), "LOWS", 2);   // static objects
  writeBgl(drive("Addons/ORBX/LOWI/scenery/x_heliports/lowh.bgl"), "LOWH", 2);  // heliports
  writeBgl(sim_ / "Addon Scenery" / "KSEA" / "scenery" / "ksea.bgl", "KSEA", 2);
  writeBgl(drive("Addons/Golden Gate/scenery/ksfo.BGL"), "KSFO", 4);
  // The file is there and readable, so nothing but Active=FALSE keeps KBFI out. In the same way
  // EDDK below lies in an active area and is left out for being stock scenery.
  writeBgl(drive("Addons/Inactive/scenery/kbfi.bgl"), "KBFI", 2);
  writeBgl(sim_ / "Scenery" / "World" / "scenery" / "eddk.bgl", "EDDK", 2);
  putEarlierScan();
  // Two of the three airports are declared suitable, one from each generated folder. KSEA must
  // therefore be generated but not copied to tbloFolder.
  addonScanHooks.suitableForOfflineLearning = [](const std::string& icao) { return icao == "LOWI" || icao == "KSFO"; };

  EXPECT_TRUE(gf_scanAddonAirports(true, {}));

  // The lists are compared whole, so they also prove that the files of putEarlierScan are gone.
  EXPECT_EQ(namesIn(myOrbxFolder), std::vector<std::string>{"LOWI.xml"});
  EXPECT_EQ(namesIn(myThirdpartyFolder), (std::vector<std::string>{"KSEA.xml", "KSFO.xml"}));
  EXPECT_EQ(parkposCount(myOrbxFolder / "LOWI.xml"), 3u);
  EXPECT_EQ(parkposCount(myThirdpartyFolder / "KSEA.xml"), 2u);
  EXPECT_EQ(parkposCount(myThirdpartyFolder / "KSFO.xml"), 4u);
  EXPECT_EQ(namesIn(tbloFolder), (std::vector<std::string>{"KSFO.xml", "LOWI.xml"}));
  EXPECT_EQ(readFile(tbloFolder / "LOWI.xml"), readFile(myOrbxFolder / "LOWI.xml"));
  EXPECT_EQ(tbloAirportCount.load(), 2);
  EXPECT_TRUE(mainWindowState.simaddonScanComplete.load());
  EXPECT_FALSE(fs::exists(gf_scanBuildFolder()));

  const std::vector<std::string> report = reportLines();
  // The report names a relative area by the installation path with the Local text added after a
  // backslash, even where the rest of the path has forward slashes.
  const std::string kseaFolder = sim_.string() + "\\Addon Scenery\\KSEA";
  EXPECT_THAT(
      report,
      testing::IsSupersetOf(std::vector<std::string>{
          "Scanning for addon airports in D:\\Addons\\ORBX\\LOWI\\scenery", "Generated LOWI.xml: 3 positions",
          "Scanning for addon airports in " + kseaFolder, "Generated KSEA.xml: 2 positions",
          "Scanning for addon airports in D:\\Addons\\Golden Gate\\scenery", "Generated KSFO.xml: 4 positions"}));
  // Folder names stand in this list beside the idents: an area that is inactive or stock must not
  // even get a line saying that it is scanned.
  for (const char* never : {"LOWZ", "LOWS", "LOWH", "KBFI", "EDDK", "Inactive", "World"})
    EXPECT_THAT(report, testing::Not(testing::Contains(testing::HasSubstr(never)))) << never;
  const std::vector<std::string> log = log_.lines();
  EXPECT_THAT(log, testing::Contains("D:\\Addons\\Missing does not exist, skipped!"));
  EXPECT_THAT(log, testing::Contains(testing::EndsWith("AirportsScanLog.txt written")));
  EXPECT_THAT(log, testing::Contains("Airports scan successful"));

  // A whole scan that finds nothing replaces the folders too, and says so.
  fs::create_directories(drive("Addons/Empty"));
  // With false the scan takes the folders of its second argument instead of the simulator's lists.
  // The answer is false although the scan ran to its end, so the result alone does not tell an
  // empty scan from a stopped one; the replaced folders do.
  EXPECT_FALSE(gf_scanAddonAirports(false, {"D:\\Addons\\Empty"}));
  EXPECT_TRUE(namesIn(myOrbxFolder).empty());
  EXPECT_TRUE(namesIn(myThirdpartyFolder).empty());
  // The folder itself must be gone, which namesIn could not tell from an empty one.
  EXPECT_FALSE(fs::exists(tbloFolder));
  EXPECT_EQ(tbloAirportCount.load(), 0);
  EXPECT_EQ(reportLines(), std::vector<std::string>{"Scanning for addon airports in D:\\Addons\\Empty"});
}

TEST_F(AddonScan, ScanThatDoesNotRunToItsEndKeepsTheEarlierFiles) {
  struct Case {
    const char* what;
    bool automatic;
    std::vector<std::string> folders;
    bool exitAfterFirstWorker;
    bool throws;
  };
  // One name of 300 characters is longer than the 255 that common file systems allow, so looking
  // it up raises an error instead of answering that it does not exist.
  const std::string tooLong = (log_.dir() / std::string(300, 'n')).string();
  // The first case fails because this test writes no scenery.cfg. The last one puts a good folder
  // before the bad one, so the error comes when the scan already has work behind it.
  const std::vector<Case> cases = {
      {"no scenery list", true, {}, false, false},
      {"exit during the walk", false, {"D:\\Addons\\Many"}, true, false},
      {"failing scan", false, {"D:\\Addons\\Many", tooLong}, false, true},
  };
  // Six files, f0.bgl with EDDA to f5.bgl with EDDF, are more than the worker limit of 4 and leave
  // the walk files to skip after the exit request.
  for (int i = 0; i < 6; ++i)
    writeBgl(drive("Addons/Many/f" + std::to_string(i) + ".bgl"), "EDD" + std::string(1, char('A' + i)), 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Everything is removed and put back for each case, so that files kept by one case cannot make
    // the next one pass.
    fs::remove_all(myOrbxFolder);
    fs::remove_all(myThirdpartyFolder);
    fs::remove_all(tbloFolder);
    putEarlierScan();
    // The exit case leaves the flag set; without this line the failing scan would stop before it
    // reached its error.
    exitRequested = false;
    std::atomic<std::size_t> started{0};
    addonScanHooks.suitableForOfflineLearning = [](const std::string&) { return true; };
    // The hook refers to locals of this pass of the loop. The next pass replaces it before it
    // scans again, and the fixture clears the last one.
    addonScanHooks.workerStarted = [&](std::size_t, const fs::path&) {
      ++started;
      if (c.exitAfterFirstWorker) exitRequested = true;
    };
    // The error has to reach the caller, and the checks below hold for it as well: no worker left
    // running, no build folder, the earlier files in place.
    if (c.throws) {
      EXPECT_THROW(gf_scanAddonAirports(c.automatic, c.folders), fs::filesystem_error);
    } else {
      EXPECT_FALSE(gf_scanAddonAirports(c.automatic, c.folders));
    }
    EXPECT_EQ(workerCount.load(), 0) << "every started worker has ended";
    if (c.exitAfterFirstWorker) {
      EXPECT_EQ(started.load(), 1u) << "the walk stops at the next file";
    }
    expectEarlierScanKept();
    EXPECT_FALSE(fs::exists(gf_scanBuildFolder()));
    EXPECT_TRUE(fs::exists(airportsScanLogFile)) << "the report is written all the same";
  }
}

// All eight files hold EDDK, and file i has i + 1 stands, so the count in the result names the
// file that won: 6 stands mean t5.bgl.
TEST_F(AddonScan, TheSameAirportInSeveralFilesGivesTheLastFileOfTheWalk) {
  const std::size_t files = 8;
  for (std::size_t i = 0; i < files; ++i) {
    // Spreads the files over three folders: t0, t3 and t6 at the top, t1, t4 and t7 in s1, t2 and
    // t5 in s2. The walk has to go in and out of subfolders, so its order is not simply that of
    // the names.
    const std::string sub = i % 3 == 0 ? "" : "s" + std::to_string(i % 3) + "/";
    writeBgl(drive("Addons/Twins/" + sub + "t" + std::to_string(i) + ".bgl"), "EDDK", i + 1);
  }
  // The walk's order is the directory listing's; the stand count names the file.
  std::size_t lastStands = 0;
  for (const auto& entry : fs::recursive_directory_iterator(drive("Addons/Twins"))) {
    if (entry.path().extension() != ".bgl") continue;
    const std::string stem = entry.path().stem().string();
    // Overwritten for each file, so the value of the last one stays. The stem t5 gives 5 + 1 = 6.
    lastStands = std::stoul(stem.substr(1)) + 1;
  }

  std::vector<std::string> generated;
  // A limit of 1 forces the files one after another, and 8 lets all of them run at once.
  for (const int limit : {1, 8}) {
    SCOPED_TRACE(limit);
    workerLimit = limit;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    // Earlier files of the walk take longer, so that with many workers they end last.
    addonScanHooks.workerStarted = [](std::size_t, const fs::path&) {};
    addonScanHooks.worker = [&](const fs::path& file) {
      const int now = ++running;
      int seen = most.load();
      // Raises most to now unless another worker has already stored more. A failed exchange loads
      // the current value into seen, so the loop ends as soon as that is at least now.
      while (now > seen && !most.compare_exchange_weak(seen, now)) {}
      const auto index = std::stoul(file.stem().string().substr(1));
      // t0 waits 24 ms and t7 waits 3 ms. The index is below 8, so the unsigned difference cannot
      // wrap around.
      std::this_thread::sleep_for(std::chrono::milliseconds(3 * (files - index)));
      --running;
      lf_toParkingPositions(file);
    };
    EXPECT_TRUE(gf_scanAddonAirports(false, {"D:\\Addons\\Twins"}));
    EXPECT_EQ(parkposCount(myThirdpartyFolder / "EDDK.xml"), lastStands);
    // Only an upper bound can be tested, as the scheduler need not ever have all the allowed
    // workers running together.
    EXPECT_LE(most.load(), limit);
    EXPECT_EQ(workerCount.load(), 0);
    generated.push_back(readFile(myThirdpartyFolder / "EDDK.xml"));
  }
  EXPECT_EQ(generated[0], generated[1]) << "one worker or many: the same file";
}

// The scan gets the installation folder itself. It must skip Scenery and still enter Addon Scenery
// beside it, so a test for the word Scenery in the path would not do.
TEST_F(AddonScan, TheWalkDoesNotEnterTheStockSceneryFolder) {
  writeBgl(sim_ / "Addon Scenery" / "KSEA" / "ksea.bgl", "KSEA", 2);
  writeBgl(sim_ / "Scenery" / "0601" / "scenery" / "eddk.bgl", "EDDK", 2);
  EXPECT_TRUE(gf_scanAddonAirports(false, {sim_.string()}));
  EXPECT_EQ(namesIn(myThirdpartyFolder), std::vector<std::string>{"KSEA.xml"});
  // A folder inside the stock scenery is passed over without a word.
  EXPECT_FALSE(gf_scanAddonAirports(false, {(sim_ / "Scenery" / "0601").string()}));
  // An ordinary folder without airports still gets its scanning line, as D:\Addons\Empty does
  // above; a stock folder gets none.
  EXPECT_TRUE(reportLines().empty());
}

TEST_F(AddonScan, FailedWorkerIsReportedItsFileDroppedAndTheScanGoesOn) {
  writeBgl(drive("Addons/Mixed/good.bgl"), "LFPG", 2);
  const fix::Written written = fix::write(fix::singleSection({airportWith("LFPO", 3)}));
  // Cut inside the airport record: the header test passes, the worker fails.
  const std::string cut = written.bytes.substr(0, written.layout.records.at(0) + 30);
  fix::writeBytes(drive("Addons/Mixed/cut.bgl"), cut);
  // Without this the test could pass for the wrong reason: a file turned away by the header test
  // never reaches a worker.
  ASSERT_TRUE(lf_hasAirportSection(drive("Addons/Mixed/cut.bgl")));

  EXPECT_TRUE(gf_scanAddonAirports(false, {"D:\\Addons\\Mixed"}));
  EXPECT_EQ(namesIn(myThirdpartyFolder), std::vector<std::string>{"LFPG.xml"});
  const std::vector<std::string> report = reportLines();
  // Either wording counts as the report of a failure, and there must be one such line in all, so
  // that one bad file is not reported twice.
  const auto failures = std::count_if(report.begin(), report.end(), [](const std::string& line) {
    return line.find("futs outer error") != std::string::npos || line.find("futs inner") != std::string::npos;
  });
  EXPECT_EQ(failures, 1);
  const std::vector<std::string> log = log_.lines();
  EXPECT_EQ(std::count_if(
                log.begin(), log.end(),
                [](const std::string& l) { return l.find("Exception in lf_toParkingPositions") != std::string::npos; }),
            1);
}

// The expectations come from the manifest that writeAddonScenery returns, so the test follows the
// demo scenery when that changes.
TEST_F(AddonScan, DemoInstallationsAddonAirportsAreFoundAndNothingElse) {
  const siminstall::SceneryManifest demo = siminstall::writeAddonScenery(log_.dir() / "drives", sim_, 5);
  // With no airports the loop below would check nothing and the empty lists would match.
  ASSERT_FALSE(demo.airports.empty());

  EXPECT_TRUE(gf_scanAddonAirports(true, {}));

  std::vector<std::string> orbx, third;
  const std::vector<std::string> report = reportLines();
  for (const siminstall::SceneryAirport& airport : demo.airports) {
    SCOPED_TRACE(airport.ident);
    const fs::path folder = airport.simaddon ? myOrbxFolder : myThirdpartyFolder;
    (airport.simaddon ? orbx : third).push_back(airport.ident + ".xml");
    // Helipads count as positions too: 10 stands and 2 helipads would give 12 parkpos elements and
    // a report line of 12 positions, of which 2 helipads.
    EXPECT_EQ(parkposCount(folder / (airport.ident + ".xml")), airport.stands + airport.helipads);
    EXPECT_THAT(report, testing::Contains("Scanning for addon airports in " + airport.folder));
    EXPECT_THAT(report,
                testing::Contains(hvl::format("Generated {}.xml: {} positions, of which {} helipads", airport.ident,
                                              airport.stands + airport.helipads, airport.helipads)));
  }
  std::sort(orbx.begin(), orbx.end());
  std::sort(third.begin(), third.end());
  // Comparing the whole lists shows that no airport outside the manifest was generated.
  EXPECT_EQ(namesIn(myOrbxFolder), orbx);
  EXPECT_EQ(namesIn(myThirdpartyFolder), third);
  for (const std::string& ident : demo.unreadIdents)
    EXPECT_THAT(report, testing::Not(testing::Contains(testing::HasSubstr(ident)))) << ident;
}

TEST(AddonScanNames, BglExtensionAndStockFolder) {
  // The extension is accepted in all capitals or all small letters, with its dot, and in no
  // mixture. That is why lowz_ap.Bgl is passed over in the first test.
  const std::vector<std::pair<std::string, bool>> extensions = {{".BGL", true},   {".bgl", true}, {".Bgl", false},
                                                                {".bglx", false}, {"BGL", false}, {"", false}};
  for (const auto& [extension, accepted] : extensions) EXPECT_EQ(lf_isBglExtension(extension), accepted) << extension;

  SIM_INSTALL_PATH.setLive("D:\\P3D");
  // The path is compared with its case, so the third entry is not stock although it differs from
  // the first in little else than small letters. The second shows that Addon Scenery is not taken
  // for Scenery.
  const std::vector<std::pair<std::string, bool>> paths = {
      {"D:\\P3D\\Scenery\\0103\\scenery", true}, {"D:\\P3D\\Addon Scenery\\X", false}, {"d:\\p3d\\scenery\\x", false}};
  for (const auto& [path, stock] : paths) EXPECT_EQ(lf_inStockSceneryFolder(path), stock) << path;
  SIM_INSTALL_PATH.setLive("");
  EXPECT_FALSE(lf_inStockSceneryFolder("D:\\P3D\\Scenery\\0103")) << "no installation, no stock folder";
}

}  // namespace
