/*
 * Checks the flight plan files kept per object id: their exact bytes, their names, and the life of
 * the folder that holds them. The fixture points APPDATA at a private temporary folder and then
 * creates the plan folder, so the paths handed out by gf_flightPlanPath lie below it. Creation
 * comes first because it sets the shared hvl::flightPlanFolder on which the later path, write and
 * remove calls depend. Tests about creation or removal itself prepare their surroundings by hand
 * instead, since they need the state before the folder exists or with something else in its place.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "refdata/reference_database.h"
#include "shell/shell_test_support.h"
#include "simlink/flight_plans.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using hvl::AircraftCategory;
using hvl::Route;
using testing_support::LogFixture;
using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// A session's flight plan folder below a private application data folder, with Log.txt open.
class FlightPlanFiles : public ::testing::Test {
 protected:
  // The members are constructed before SetUp runs, so APPDATA already names the temporary folder
  // here. A fatal failure in SetUp keeps the test body from running without a folder.
  void SetUp() override { ASSERT_TRUE(hvl::gf_createFlightPlanFolders()); }

  // Spelled out from literal names rather than read from hvl::flightPlanFolder, so a wrong
  // location in the code under test shows up as a difference.
  fs::path folder() const { return appData_ / "VNTR_P3D" / "orig_dest"; }
  // A directory iterator gives no promised order, so a comparison with more than one expected name
  // would need sorting first. The tests here expect a single name.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder())) names.push_back(entry.path().filename().string());
    return names;
  }

  LogFixture log_;
  TempDir appData_;
  // Must stay below appData_, whose path it reads on construction. Members are destroyed in
  // reverse, so the variable's scope ends before the folder it names is destroyed.
  ScopedEnv env_{"APPDATA", appData_.path().string()};
};

TEST_F(FlightPlanFiles, IfrPlanIsWrittenByteForByte) {
  const fs::path path = hvl::gf_flightPlanPath(1234);
  EXPECT_EQ(path, folder() / "1234.pln");
  ASSERT_TRUE(hvl::gf_writeFlightPlan(path, Route{"EHAM", "LEMD"}, AircraftCategory::Large));
  // The literals carry \r\n, so the comparison also fails when line ends are written as a bare \n.
  EXPECT_EQ(readFile(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<SimBase.Document Type=\"AceXML\" version=\"4,3\">\r\n"
            "<FlightPlan.FlightPlan>\r\n"
            "<FPType>IFR</FPType>\r\n"
            "<DepartureID>EHAM</DepartureID>\r\n"
            "<DestinationID>LEMD</DestinationID>\r\n"
            "</FlightPlan.FlightPlan>\r\n"
            "</SimBase.Document>\r\n");
  // Nothing left beside it by the write.
  EXPECT_EQ(entries(), std::vector<std::string>{"1234.pln"});
}

TEST_F(FlightPlanFiles, VfrPlanIsWrittenByteForByte) {
  // IATA codes from the feed go in as they are.
  const fs::path path = hvl::gf_flightPlanPath(7);
  // Rotorcraft leads to VFR in the FPType element. The file is read back through folder() below,
  // which also ties the returned path to the expected name.
  ASSERT_TRUE(hvl::gf_writeFlightPlan(path, Route{"AMS", "RTM"}, AircraftCategory::Rotorcraft));
  EXPECT_EQ(readFile(folder() / "7.pln"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<SimBase.Document Type=\"AceXML\" version=\"4,3\">\r\n"
            "<FlightPlan.FlightPlan>\r\n"
            "<FPType>VFR</FPType>\r\n"
            "<DepartureID>AMS</DepartureID>\r\n"
            "<DestinationID>RTM</DestinationID>\r\n"
            "</FlightPlan.FlightPlan>\r\n"
            "</SimBase.Document>\r\n");
}

// Categories are listed as numbers so that 6 and -1, which have no listed name, can be cast as
// well; both fall back to VFR.
TEST(FlightRule, InstrumentRulesOnlyForBusinessJetsLargeAndHeavy) {
  const struct {
    std::int32_t category;
    const char* rule;
  } cases[] = {
      {0, "VFR"},  // Light
      {1, "IFR"},  // Buzjets
      {2, "IFR"},  // Large
      {3, "IFR"},  // Heavy
      {4, "VFR"},  // HighPerf
      {5, "VFR"},  // Rotorcraft
      {6, "VFR"}, {-1, "VFR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.category);
    EXPECT_EQ(hvl::gf_flightRule(static_cast<AircraftCategory>(c.category)), c.rule);
  }
}

TEST_F(FlightPlanFiles, RouteTextIsEscapedSoTheFileStaysWellFormed) {
  // Raw file text is paired with what a parser gives back. A line end inside a code is written as
  // &#13;&#10;, which keeps the file at eight lines and lets the code survive reading. Quotes may
  // stand unescaped in element text. The literal with \x01 is split in two because a hex escape
  // would otherwise swallow the following E.
  const struct {
    const char* code;
    const char* written;  // between the tags of line 5
    const char* read;     // what an XML reader gets back
  } cases[] = {
      {"A&B", "A&amp;B", "A&B"},
      {"<X>", "&lt;X&gt;", "<X>"},
      {"</DepartureID>", "&lt;/DepartureID&gt;", "</DepartureID>"},
      {"\"'", "\"'", "\"'"},
      {"LE\r\nMD", "LE&#13;&#10;MD", "LE\r\nMD"},
      {"\x01"
       "EH\x1f",
       "EH", "EH"},  // no form of these control characters is allowed in XML
      {"", "", ""},
      {"Z\xc3\xbcrich", "Z\xc3\xbcrich", "Z\xc3\xbcrich"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const fs::path path = hvl::gf_flightPlanPath(99);
    ASSERT_TRUE(hvl::gf_writeFlightPlan(path, Route{c.code, "LEMD"}, AircraftCategory::Heavy));
    const std::vector<std::string> lines = testing_support::readCrlfLines(path);
    // Counting the lines first makes the indexes below valid: index 4 is the departure and index 5
    // the destination.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4], std::string("<DepartureID>") + c.written + "</DepartureID>");
    EXPECT_EQ(lines[5], "<DestinationID>LEMD</DestinationID>");

    pugi::xml_document document;
    // By default pugixml turns raw CR LF into LF while reading. With parse_eol off, the text
    // compared below is what the file really holds.
    ASSERT_TRUE(document.load_file(path.c_str(), pugi::parse_default & ~pugi::parse_eol));
    const pugi::xml_node plan = document.child("SimBase.Document").child("FlightPlan.FlightPlan");
    // child_value gives an empty string for an element without text, which is what the case with
    // the empty code expects.
    EXPECT_STREQ(plan.child_value("DepartureID"), c.read);
    EXPECT_STREQ(plan.child_value("FPType"), "IFR");
  }
}

TEST(FlightPlanFileName, IsTheObjectIdInDecimal) {
  EXPECT_EQ(hvl::gf_flightPlanFileName(1234), fs::path("1234.pln"));
  EXPECT_EQ(hvl::gf_flightPlanFileName(0), fs::path("0.pln"));
  // 4294967295 is the largest 32-bit unsigned value; formatted as a signed number it would come
  // out as -1.
  EXPECT_EQ(hvl::gf_flightPlanFileName(4294967295u), fs::path("4294967295.pln"));
}

TEST_F(FlightPlanFiles, SecondWriteReplacesTheFirstWhole) {
  const fs::path path = hvl::gf_flightPlanPath(42);
  ASSERT_TRUE(hvl::gf_writeFlightPlan(path, Route{"EDDF-LONG-ORIGIN", "KJFK-LONG-DEST"}, AircraftCategory::Heavy));
  // The change from Heavy to Light turns IFR into VFR, so the rule as well as both codes must come
  // from the second call.
  ASSERT_TRUE(hvl::gf_writeFlightPlan(path, Route{"EHAM", "EGLL"}, AircraftCategory::Light));
  // The second file is shorter: nothing of the first may trail it.
  EXPECT_EQ(readFile(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<SimBase.Document Type=\"AceXML\" version=\"4,3\">\r\n"
            "<FlightPlan.FlightPlan>\r\n"
            "<FPType>VFR</FPType>\r\n"
            "<DepartureID>EHAM</DepartureID>\r\n"
            "<DestinationID>EGLL</DestinationID>\r\n"
            "</FlightPlan.FlightPlan>\r\n"
            "</SimBase.Document>\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"42.pln"});
}

TEST_F(FlightPlanFiles, WriteIntoAMissingFolderFails) {
  ASSERT_TRUE(hvl::gf_removeFlightPlanFolder());
  const fs::path path = hvl::gf_flightPlanPath(5);
  // The write reports failure and does not bring the folder back, so a write that comes after the
  // removal leaves nothing on disk.
  EXPECT_FALSE(hvl::gf_writeFlightPlan(path, Route{"EHAM", "LEMD"}, AircraftCategory::Large));
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(FlightPlanFiles, RemovingAnObjectsFileLeavesTheOthers) {
  ASSERT_TRUE(hvl::gf_writeFlightPlan(hvl::gf_flightPlanPath(1), Route{"EHAM", "LEMD"}, AircraftCategory::Large));
  ASSERT_TRUE(hvl::gf_writeFlightPlan(hvl::gf_flightPlanPath(12), Route{"EHAM", "LEBL"}, AircraftCategory::Large));
  EXPECT_TRUE(hvl::gf_removeFlightPlanFile(1));
  EXPECT_EQ(entries(), std::vector<std::string>{"12.pln"});
  // No file (any more): nothing to do.
  EXPECT_TRUE(hvl::gf_removeFlightPlanFile(1));
  EXPECT_EQ(entries(), std::vector<std::string>{"12.pln"});
}

TEST(FlightPlanFolders, CreatedBelowTheDataFolderAndRemovedWithEverythingInIt) {
  LogFixture log;
  TempDir appData;
  ScopedEnv env("APPDATA", appData.path().string());
  const fs::path data = appData / "VNTR_P3D";
  const fs::path folder = data / "orig_dest";

  // Neither folder there yet.
  ASSERT_TRUE(hvl::gf_createFlightPlanFolders());
  EXPECT_EQ(hvl::flightPlanFolder.get(), folder);
  EXPECT_TRUE(fs::is_directory(folder));
  // Both there already: nothing to do, still a success.
  EXPECT_TRUE(hvl::gf_createFlightPlanFolders());

  ASSERT_TRUE(hvl::gf_writeFlightPlan(hvl::gf_flightPlanPath(1234), Route{"EHAM", "LEMD"}, AircraftCategory::Large));
  // A subfolder with a file in it makes a plain, non-recursive removal fail. The file beside
  // orig_dest shows that the removal stops at that folder and spares its parent.
  fs::create_directory(folder / "inner");
  writeFile(folder / "inner" / "x.pln", "plan\r\n");
  writeFile(data / "parameters.xml", "<keep/>");

  EXPECT_TRUE(hvl::gf_removeFlightPlanFolder());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(readFile(data / "parameters.xml"), "<keep/>");
  // Gone already: removes nothing and reports nothing.
  EXPECT_TRUE(hvl::gf_removeFlightPlanFolder());
  EXPECT_TRUE(log.lines().empty());

  // A restart creates it again, empty, for the next session.
  EXPECT_TRUE(hvl::gf_createFlightPlanFolders());
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST(FlightPlanFolders, RemovalBeforeAnyCreationTouchesNothing) {
  LogFixture log;  // the working folder is a fresh temporary folder
  // Both entries are decoys in the working folder, where a relative path would lead. The two
  // removals must report success and still leave them alone.
  writeFile("Log0.txt", "old");
  fs::create_directory("orig_dest");
  EXPECT_TRUE(hvl::gf_removeFlightPlanFolder());
  EXPECT_EQ(hvl::gf_removeFlightPlanFile(3), true);
  EXPECT_TRUE(fs::exists("Log0.txt"));
  EXPECT_TRUE(fs::is_directory("orig_dest"));
}

TEST(FlightPlanFolders, AFolderThatCannotBeCreatedThrowsForTheSession) {
  TempDir root;
  ScopedEnv env("APPDATA", (root / "missing").string());
  try {
    // Creating a single directory needs an existing parent, and here the APPDATA folder itself is
    // absent. The exception names VNTR_P3D, the first folder tried, and the missing parent is not
    // created on the way.
    hvl::gf_createFlightPlanFolders();
    FAIL() << "no exception";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.path1(), root / "missing" / "VNTR_P3D");
  }
  EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST(FlightPlanFolders, AFileWhereTheFolderBelongsIsNoFolder) {
  TempDir appData;
  ScopedEnv env("APPDATA", appData.path().string());
  fs::create_directory(appData / "VNTR_P3D");
  writeFile(appData / "VNTR_P3D" / "orig_dest", "not a folder");
  // With the parent present but a file in the way, the result is false, not an exception as for a
  // missing APPDATA folder.
  EXPECT_FALSE(hvl::gf_createFlightPlanFolders());
  EXPECT_EQ(readFile(appData / "VNTR_P3D" / "orig_dest"), "not a folder");
}

}  // namespace
