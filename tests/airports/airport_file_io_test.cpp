/*
 * Checks how an airport's stands pass through XML: gf_writeApf saves an AirportFile, and the
 * parsed result is compared attribute by attribute or handed to lf_readParkPositions. What a save
 * contains depends on its learned argument and on globals such as handmadeApf and MAX_LIVE, so
 * tests set these before they write. XML given as text covers input for the reader such as
 * repeated ids and tow callsigns. The last tests deal with link files, whose first line leads to
 * another file, and with the codes that may become file names.
 */
#include "airports/airport_file_io.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "airports/learned_parking.h"
#include "refdata/reference_database.h"
#include "shell/errors.h"
#include "shell/meta_block.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/shell_test_support.h"

namespace {

using namespace hvl;
using testing_support::LogFixture;
using testing_support::readFile;
using testing_support::writeFile;

HalfHourSet setOf(std::initializer_list<int> halfHours) {
  HalfHourSet set;
  for (int h : halfHours) set.set(h);
  return set;
}

// Airline and type are fixed at AAL and B738, so other values after reading back must come from
// dbaseRecords. The sequence is 1 unless a test says otherwise, because the writer passes over an
// option with sequence 0.
StandOption learnedOption(std::string registration, std::string callsign, std::string coupled, HalfHourSet hours,
                          std::int32_t sequence = 1) {
  return StandOption("AAL", "B738", std::move(registration), std::move(callsign), std::move(coupled), hours, sequence,
                     3, true, false);
}

// The heading goes in as radians and the radius as metres, while the stand's radius field is in
// nautical miles. All stands share one position; tests tell them apart by id.
ParkingPosition standAt(std::string id, double headingRadians = 0.0, double radiusMetres = 20.0) {
  return ParkingPosition::make(std::move(id), {}, 50.0333, 8.5706, headingRadians, radiusMetres, false, false, false);
}

// The publisher can be chosen because it decides what is written: with "unknown" the path of the
// scenery file is added to the parameters.
AirportFile fileOf(std::vector<ParkingPosition> stands, std::string publisher = "simaddon") {
  AirportFile file;
  file.ident = "EDDF";
  file.airportName = "Frankfurt Main";
  file.publisher = std::move(publisher);
  file.bglPath = "Scenery/world/APX.bgl";
  file.altitude = 364;
  file.stands = std::move(stands);
  return file;
}

// The file as the writer left it, parsed again.
pugi::xml_document writtenDocument(const AirportFile& file, bool learned) {
  // EXPECT and not ASSERT, because the ASSERT macros of GoogleTest return without a value and do
  // not compile in a function that returns one.
  EXPECT_TRUE(gf_writeApf(file, "out.xml", learned));
  pugi::xml_document document;
  EXPECT_TRUE(document.load_file("out.xml"));
  return document;
}

// The names come in document order, so a comparison with a list checks the order of the attributes
// as well as their presence.
std::vector<std::string> attributeNames(const pugi::xml_node& node) {
  std::vector<std::string> names;
  for (const pugi::xml_attribute attribute : node.attributes()) names.emplace_back(attribute.name());
  return names;
}

// Also in document order. The parameter tests therefore fail when a key moves, not just when it is
// absent.
std::vector<std::string> parameterKeys(const pugi::xml_document& document) {
  std::vector<std::string> keys;
  for (const pugi::xml_node parameter : document.child("parameters").children("parameter"))
    keys.emplace_back(parameter.attribute("name").value());
  return keys;
}

// Parses text directly, with no file involved. The stands are lost if the reader throws, so the
// test for duplicate ids calls lf_readParkPositions itself.
std::vector<ParkingPosition> readStands(const std::string& xml) {
  pugi::xml_document document;
  EXPECT_TRUE(document.load_string(xml.c_str()));
  std::vector<ParkingPosition> stands;
  lf_readParkPositions(document, stands);
  return stands;
}

TEST(AirportFileWriter, WritesThreeTopLevelElementsWithTheMetaBlockFirst) {
  LogFixture log;
  const pugi::xml_document document = writtenDocument(fileOf({standAt("A1"), standAt("A2")}), false);
  std::vector<std::string> elements;
  // The document has three siblings at the top and no common root element. pugixml loads that,
  // where a strict XML parser would refuse it.
  for (const pugi::xml_node child : document.children()) elements.emplace_back(child.name());
  EXPECT_EQ(elements, (std::vector<std::string>{"meta", "parameters", "parkpositions"}));
  EXPECT_TRUE(gf_checkMetaBlock(document));
  // The count is written from the stands in the file, two here.
  EXPECT_STREQ(document.select_node("/parameters/parameter[@name='num_parkpos']").node().attribute("value").value(),
               "2");
  EXPECT_TRUE(log.lines().empty()) << "the callers report the save";
}

// A stand holds radians and nautical miles; the file gets degrees and metres with one decimal, and
// coordinates with six. A radius of 0.0194384 nautical miles times 1852 is 35.9999 metres, written
// as 36.0, and 1.5707963 radians become 90.0 degrees.
TEST(AirportFileWriter, FullFormCarriesDegreesMetresAndTheKindFlags) {
  struct Case {
    const char* what;
    double latitude, longitude, headingRadians, radiusNm;
    bool cargo, ramp, heli, manual;
    std::vector<std::pair<std::string, std::string>> attributes;
  };
  // The rows also fix which flags are optional. cargo and ramp are written when false too, manual
  // appears only when it is set, and heli takes the place of cargo even though the last row has
  // cargo set.
  const std::vector<Case> cases = {
      {"a quarter turn of 36 m",
       50.0333,
       8.5706,
       1.5707963,
       0.0194384,
       false,
       false,
       false,
       false,
       {{"id", "S"},
        {"latitude", "50.033300"},
        {"longitude", "8.570600"},
        {"heading", "90.0"},
        {"radius", "36.0"},
        {"cargo", "false"},
        {"ramp", "false"}}},
      {"south-west, cargo ramp, manual",
       -33.9461,
       -118.4085,
       3.14159265358979,
       25.0 / 1852.0,
       true,
       true,
       false,
       true,
       {{"id", "S"},
        {"latitude", "-33.946100"},
        {"longitude", "-118.408500"},
        {"heading", "180.0"},
        {"radius", "25.0"},
        {"cargo", "true"},
        {"ramp", "true"},
        {"manual", "true"}}},
      {"a helipad writes heli instead of cargo",
       1.5,
       2.25,
       0.0,
       15.0 / 1852.0,
       true,
       false,
       true,
       false,
       {{"id", "S"},
        {"latitude", "1.500000"},
        {"longitude", "2.250000"},
        {"heading", "0.0"},
        {"radius", "15.0"},
        {"heli", "true"},
        {"ramp", "false"}}},
  };
  LogFixture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParkingPosition stand =
        ParkingPosition::make("S", {}, c.latitude, c.longitude, c.headingRadians, 0.0, c.cargo, c.ramp, c.heli);
    // The radius is set directly in nautical miles after make was given 0, so the row tests the
    // writer's conversion and not the one in make.
    stand.radius = c.radiusNm;
    stand.manual = c.manual;
    const pugi::xml_document document = writtenDocument(fileOf({stand}), false);
    const pugi::xml_node parkpos = document.child("parkpositions").child("parkpos");
    std::vector<std::pair<std::string, std::string>> written;
    for (const pugi::xml_attribute attribute : parkpos.attributes())
      written.emplace_back(attribute.name(), attribute.value());
    EXPECT_EQ(written, c.attributes);
  }
}

// A generated file carries the altitude and no settings. A learned save carries the settings and
// leaves the altitude out, unless the file is handmade.
TEST(AirportFileWriter, ParametersFollowTheKindOfSave) {
  struct Case {
    const char* what;
    bool learned, handmade;
    const char* publisher;
    std::int32_t maxLive;
    std::vector<std::string> keys;
  };
  // The run of settings common to the three learned rows, in the order in which they are written.
  const std::vector<std::string> learnedKeys = {"LATERAL_RANGE",     "AUTO_RANGE", "WEEK",
                                                "PARK_FAKE",         "PARK_SOFT",  "parking_percentage",
                                                "INITIAL_LOAD_ONLY", "MAX_FIT",    "RT_PARKTRAFFIC_ONLY"};
  // Takes its first list by value and returns it extended, so calls can be nested and learnedKeys
  // stays as it is for the next row.
  const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // A MAX_LIVE of -1 means no limit and the key is left out, while 0 is a real limit and is
  // written. The key goes before LEARN_SOFT, which is why LEARN_SOFT is not part of learnedKeys.
  const std::vector<Case> cases = {
      {"generated file", false, false, "simaddon", -1, {"airport_name", "publisher", "altitude", "num_parkpos"}},
      {"generated file of an unknown publisher names its scenery file",
       false,
       false,
       "unknown",
       -1,
       {"airport_name", "publisher", "altitude", "num_parkpos", "BGLpath"}},
      {"learned save without a live limit", true, false, "stock", -1,
       join(join({"airport_name", "publisher", "num_parkpos"}, learnedKeys), {"LEARN_SOFT"})},
      {"learned save with a live limit", true, false, "stock", 0,
       join(join({"airport_name", "publisher", "num_parkpos"}, learnedKeys), {"MAX_LIVE", "LEARN_SOFT"})},
      {"handmade learned save", true, true, "stock", 12,
       join(join({"airport_name", "publisher", "handmade", "altitude", "num_parkpos", "Qf_real", "Qf_soft"},
                 learnedKeys),
            {"MAX_LIVE", "LEARN_SOFT"})},
  };
  LogFixture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both globals are set for each row, so no row depends on the one before it.
    handmadeApf = c.handmade;
    MAX_LIVE.liveValue = c.maxLive;
    EXPECT_EQ(parameterKeys(writtenDocument(fileOf({standAt("A1")}, c.publisher), c.learned)), c.keys);
  }
}

// The settings are not passed to the writer: it reads the live values of the globals at the time
// of the save, so they have to be set before writtenDocument is called.
TEST(AirportFileWriter, LearnedSaveValuesAreTheCurrentSettings) {
  LogFixture log;
  LATERAL_RANGE.liveValue = 17;
  WEEK.liveValue = true;
  parking_percentage.liveValue = 55;
  MAX_LIVE.liveValue = 120;
  const pugi::xml_document document = writtenDocument(fileOf({standAt("A1")}), true);
  EXPECT_EQ(gf_getIntParameter(document, "LATERAL_RANGE"), 17);
  EXPECT_EQ(gf_getBoolParameter(document, "WEEK"), true);
  // Read once more as text, since a reader of booleans could also accept 1; the file must say
  // true.
  EXPECT_EQ(gf_getStringParameter(document, "WEEK"), "true");
  EXPECT_EQ(gf_getIntParameter(document, "parking_percentage"), 55);
  EXPECT_EQ(gf_getIntParameter(document, "MAX_LIVE"), 120);
  EXPECT_EQ(gf_getStringParameter(document, "airport_name"), "Frankfurt Main");
}

// In an ordinary learned save a stand is reduced to its id and whatever was learned about it. A
// handmade file or a manual stand gets the full form.
TEST(AirportFileWriter, LearnedSaveFormOfAStandFollowsHandmadeManualAndChanges) {
  struct Case {
    const char* what;
    bool handmade, manual, radiusChanged, cargoChanged;
    std::vector<std::string> attributes;
  };
  const std::vector<std::string> full = {"id", "latitude", "longitude", "heading", "radius", "cargo", "ramp"};
  // A learned value is written behind a mark of its own, radius_change or cargo_change. The full
  // form has no such marks, even when both values were learned, as it states radius and cargo in
  // any case.
  const std::vector<Case> cases = {
      {"unchanged stand: its id only", false, false, false, false, {"id"}},
      {"learned radius", false, false, true, false, {"id", "radius_change", "radius"}},
      {"learned cargo flag", false, false, false, true, {"id", "cargo_change", "cargo"}},
      {"both learned", false, false, true, true, {"id", "radius_change", "radius", "cargo_change", "cargo"}},
      {"manual stand",
       false,
       true,
       true,
       false,
       {"id", "latitude", "longitude", "heading", "radius", "cargo", "ramp", "manual"}},
      {"handmade file, learned radius in the full form", true, false, true, true, full},
  };
  LogFixture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    handmadeApf = c.handmade;
    // The radius of 30 metres differs from the 20 that standAt uses by default, so the value
    // checked at the end must come from this stand.
    ParkingPosition stand = standAt("B7", 0.0, 30.0);
    stand.manual = c.manual;
    stand.radiusChanged = c.radiusChanged;
    stand.cargoChanged = c.cargoChanged;
    stand.options.push_back(learnedOption("", "AAL12", "", setOf({4})));
    const pugi::xml_document document = writtenDocument(fileOf({stand}), true);
    const pugi::xml_node parkpos = document.child("parkpositions").child("parkpos");
    EXPECT_EQ(attributeNames(parkpos), c.attributes);
    EXPECT_TRUE(parkpos.child("opt")) << "a learned save keeps the options";
    if (c.radiusChanged) {
      EXPECT_STREQ(parkpos.attribute("radius").value(), "30.0");
    }
  }
}

// The stand does have an option that a learned save would write; learned = false is what leaves it
// out.
TEST(AirportFileWriter, GeneratedFileHasNoOptions) {
  LogFixture log;
  ParkingPosition stand = standAt("A1");
  stand.options.push_back(learnedOption("", "AAL12", "", setOf({4})));
  const pugi::xml_document document = writtenDocument(fileOf({stand}), false);
  EXPECT_FALSE(document.child("parkpositions").child("parkpos").child("opt"));
}

// When the registration is known, the writer leaves airline and type out and the reader takes them
// from dbaseRecords. Otherwise both are written and come back as they were.
TEST(AirportFileWriter, OptionAttributesDependOnTheReferenceDatabase) {
  // The two records differ in their third field. Where it is filled, as with CLH, it comes back as
  // the airline; where it is empty, the first field does, here EZY.
  dbaseRecords["D-AIBD"] = DbaseRecord{"DLH", "A320", "CLH", false};
  dbaseRecords["G-EZAA"] = DbaseRecord{"EZY", "A319", "", false};
  struct Case {
    const char* what;
    std::string registration;
    bool airlineTypeWritten;
    std::string airlineRead, typeRead;  // after reading the file back
  };
  // DAIBD finds the record of D-AIBD, but the option keeps the registration as it was written: the
  // last check of the loop wants DAIBD back, without the hyphen.
  const std::vector<Case> cases = {
      {"empty registration", "", true, "AAL", "B738"},
      {"unknown registration", "N123AB", true, "AAL", "B738"},
      {"known registration: the operator comes back", "D-AIBD", false, "CLH", "A320"},
      {"known by a hyphen variant", "DAIBD", false, "CLH", "A320"},
      {"known without operator: the airline comes back", "G-EZAA", false, "EZY", "A319"},
  };
  LogFixture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParkingPosition stand = standAt("A1");
    stand.options.push_back(learnedOption(c.registration, "AAL12", "", setOf({4})));
    handmadeApf = true;  // the full form, so that the file reads back as an airport file
    const pugi::xml_document document = writtenDocument(fileOf({stand}), true);
    const pugi::xml_node opt = document.child("parkpositions").child("parkpos").child("opt");
    // A pugixml attribute that does not exist converts to false, so this compares whether it was
    // written and not what it holds.
    EXPECT_EQ(static_cast<bool>(opt.attribute("airl")), c.airlineTypeWritten);
    EXPECT_EQ(static_cast<bool>(opt.attribute("type")), c.airlineTypeWritten);
    std::vector<ParkingPosition> stands;
    lf_readParkPositions(document, stands);
    // The sizes are asserted because the lines below index the first stand and its first option.
    ASSERT_EQ(stands.size(), 1u);
    ASSERT_EQ(stands[0].options.size(), 1u);
    EXPECT_EQ(stands[0].options[0].airline, c.airlineRead);
    EXPECT_EQ(stands[0].options[0].type, c.typeRead);
    EXPECT_EQ(stands[0].options[0].registration, c.registration);
  }
}

// The four options are a pair of callsigns, an option with nothing in it, a soft one, and one with
// sequence 0. The XML is checked first and then what the reader makes of it, so a failure shows
// which side is wrong.
TEST(AirportFileWriter, OptionsRoundTripWithTheirCallsignsHalfHoursAndKind) {
  LogFixture log;
  handmadeApf = true;
  ParkingPosition stand = standAt("A1");
  stand.options.push_back(learnedOption("", "AAL12", "AAL13", setOf({0, 5, 47})));
  stand.options.push_back(learnedOption("", "", "", HalfHourSet{}, 2));
  StandOption soft = learnedOption("", "AAL14", "", setOf({9}), 3);
  soft.soft = true;
  soft.day = 7;
  stand.options.push_back(soft);
  // Added last, so that leaving it out does not shift the others.
  StandOption dropped = learnedOption("", "DROPPED", "", setOf({9}), 0);
  stand.options.push_back(dropped);
  const pugi::xml_document document = writtenDocument(fileOf({stand}), true);

  std::vector<pugi::xml_node> opts;
  for (const pugi::xml_node opt : document.child("parkpositions").child("parkpos").children("opt")) opts.push_back(opt);
  ASSERT_EQ(opts.size(), 3u) << "the option with sequence 0 is passed over";
  // The two callsigns are joined by a colon into one attribute, which the reader splits again.
  EXPECT_STREQ(opts[0].attribute("cs").value(), "AAL12:AAL13");
  EXPECT_STREQ(opts[0].attribute("hh").value(), "0,5,47");
  EXPECT_FALSE(opts[0].attribute("soft"));
  EXPECT_FALSE(opts[1].attribute("cs")) << "no callsigns, no cs";
  // pugixml returns an empty text for an attribute that does not exist, so its presence has to be
  // checked apart from its value. An option without half hours still has an hh, unlike cs, which
  // is left out when there are no callsigns.
  EXPECT_TRUE(opts[1].attribute("hh"));
  EXPECT_STREQ(opts[1].attribute("hh").value(), "");
  EXPECT_STREQ(opts[2].attribute("soft").value(), "true");
  EXPECT_STREQ(opts[2].attribute("day").value(), "7");

  std::vector<ParkingPosition> stands;
  lf_readParkPositions(document, stands);
  ASSERT_EQ(stands.size(), 1u);
  const std::vector<StandOption>& read = stands[0].options;
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].callsign, "AAL12");
  EXPECT_EQ(read[0].coupledCallsign, "AAL13");
  EXPECT_EQ(read[0].halfHours, setOf({0, 5, 47}));
  EXPECT_TRUE(read[1].halfHours.none());
  EXPECT_TRUE(read[2].soft);
  EXPECT_EQ(read[2].day, 7);
  // The reader numbers the options from 1 in file order, so the three that were written come back
  // as 1, 2 and 3.
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].sequence, static_cast<std::int32_t>(i + 1));
    EXPECT_FALSE(read[i].isLearned) << "options of an airport file are not learned";
  }
}

// The target lies in a folder that does not exist. The writer reports this by its result and does
// not create the folder.
TEST(AirportFileWriter, FailedSaveAnswersFalseAndLeavesTheOldFile) {
  LogFixture log;
  writeFile("kept.xml", "old");
  EXPECT_FALSE(gf_writeApf(fileOf({standAt("A1")}), "missing-folder/EDDF.xml", false));
  EXPECT_FALSE(std::filesystem::exists("missing-folder"));
  EXPECT_EQ(readFile("kept.xml"), "old");
}

// A single colon separates callsign and coupled callsign, and either side may be empty. With more
// than one colon just the first part is used: A:B:C gives A and no coupled callsign.
TEST(StandReader, SplitsTheCallsignText) {
  struct Case {
    const char* cs;
    const char* callsign;
    const char* coupled;
  };
  const std::vector<Case> cases = {
      {"ABC1:ABC2", "ABC1", "ABC2"}, {"ABC1:", "ABC1", ""}, {"A:B:C", "A", ""},
      {":ABC2", "", "ABC2"},         {"ABC1", "ABC1", ""},  {"", "", ""},
  };
  // The cases become the options of one stand, in order, so option i belongs to case i. None of
  // them may be dropped, not even the one with an empty cs, or the indexes would no longer match.
  std::string xml = "<parkpositions><parkpos id=\"A\">";
  for (const Case& c : cases) xml += std::string("<opt reg=\"\" day=\"1\" hh=\"2\" cs=\"") + c.cs + "\"/>";
  xml += "</parkpos></parkpositions>";
  const std::vector<ParkingPosition> stands = readStands(xml);
  ASSERT_EQ(stands.size(), 1u);
  ASSERT_EQ(stands[0].options.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].cs);
    EXPECT_EQ(stands[0].options[i].callsign, cases[i].callsign);
    EXPECT_EQ(stands[0].options[i].coupledCallsign, cases[i].coupled);
  }
}

// An option is dropped when its callsign text starts with TOW and a blank. TOWER1 and a bare TOW
// do not, and they stay.
TEST(StandReader, DropsTowOptionsWithoutTakingTheirSequence) {
  const std::vector<ParkingPosition> stands = readStands(
      "<parkpositions><parkpos id=\"A\">"
      "<opt reg=\"\" day=\"1\" hh=\"1\" cs=\"TOW 1\"/>"
      "<opt reg=\"\" day=\"1\" hh=\"2\" cs=\"AAL1\"/>"
      "<opt reg=\"\" day=\"1\" hh=\"3\" cs=\"TOW 2:AAL9\"/>"
      "<opt reg=\"\" day=\"1\" hh=\"4\" cs=\"TOWER1\"/>"
      "<opt reg=\"\" day=\"1\" hh=\"5\" cs=\"TOW\"/>"
      "</parkpos><parkpos id=\"B\"><opt reg=\"\" day=\"2\" hh=\"6\" cs=\"AAL2\"/></parkpos></parkpositions>");
  ASSERT_EQ(stands.size(), 2u);
  // Of the five options the first and the third go. The rest are numbered 1, 2 and 3, without gaps
  // where the dropped ones stood.
  std::vector<std::pair<std::string, std::int32_t>> kept;
  for (const StandOption& option : stands[0].options) kept.emplace_back(option.callsign, option.sequence);
  EXPECT_EQ(kept, (std::vector<std::pair<std::string, std::int32_t>>{{"AAL1", 1}, {"TOWER1", 2}, {"TOW", 3}}));
  ASSERT_EQ(stands[1].options.size(), 1u);
  EXPECT_EQ(stands[1].options[0].sequence, 1) << "every stand counts from 1";
}

// The first stand has good values, the second has numbers that cannot be used and lacks its id.
// nan, inf and x all become 0 and the stand is kept.
TEST(StandReader, ReadsStandFieldsWithDefaultsForMissingOrBadNumbers) {
  const std::vector<ParkingPosition> stands = readStands(
      "<parkpositions>"
      "<parkpos id=\"A\" latitude=\"50.5\" longitude=\"-8.25\" heading=\"90\" radius=\"36\" cargo=\"true\" "
      "ramp=\"yes\" manual=\"true\" radius_change=\"true\"/>"
      "<parkpos latitude=\"nan\" longitude=\"inf\" heading=\"x\" heli=\"1\"/>"
      "</parkpositions>");
  ASSERT_EQ(stands.size(), 2u);
  EXPECT_EQ(stands[0].id, "A");
  EXPECT_DOUBLE_EQ(stands[0].position.lat, 50.5);
  EXPECT_DOUBLE_EQ(stands[0].position.lon, -8.25);
  // The file's 90 degrees are held as radians and its 36 metres as nautical miles, which
  // radiusMetres turns back. Hence the comparison with a tolerance.
  EXPECT_NEAR(stands[0].heading, 1.5707963, 1e-7);
  EXPECT_NEAR(stands[0].radiusMetres(), 36.0, 1e-9);
  EXPECT_TRUE(stands[0].cargo);
  // yes counts as true, as does 1 for heli below, so a flag need not be spelled true in the file.
  EXPECT_TRUE(stands[0].ramp);
  EXPECT_FALSE(stands[0].manual) << "manual is a learned file's mark, not read here";
  EXPECT_FALSE(stands[0].radiusChanged);
  EXPECT_EQ(stands[1].id, "");
  EXPECT_EQ(stands[1].position.lat, 0.0);
  EXPECT_EQ(stands[1].position.lon, 0.0);
  EXPECT_EQ(stands[1].heading, 0.0);
  EXPECT_TRUE(stands[1].heli);
  // The index stays 0 for the second stand too: the reader does not number the stands.
  EXPECT_EQ(stands[1].index, 0);
}

// The reader appends each stand as it goes and throws at the repeated id. A1 and A2 stay in the
// list, and A3 is not reached. A caller that catches the error therefore holds a partly filled
// list.
TEST(StandReader, DuplicateIdRaisesError94AfterTheEarlierStands) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(
      "<parkpositions><parkpos id=\"A1\"/><parkpos id=\"A2\"/><parkpos id=\"A1\"/><parkpos id=\"A3\"/>"
      "</parkpositions>"));
  std::vector<ParkingPosition> stands;
  // A stand from before the call shows that the reader adds to the list and does not clear it.
  stands.push_back(standAt("EARLIER"));
  // The exception is caught by hand because the test needs its text, with the error number in
  // front and the id inside.
  try {
    lf_readParkPositions(document, stands);
    FAIL() << "no error raised";
  } catch (const UserErrorException& e) {
    EXPECT_STREQ(e.what(), "94: Parking position A1 appears more than once?");
  }
  std::vector<std::string> ids;
  for (const ParkingPosition& stand : stands) ids.push_back(stand.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"EARLIER", "A1", "A2"}));
}

TEST(StandReader, ReadsOnlyTheFirstTopLevelParkpositions) {
  // A document without parkpositions gives no stands and raises no error.
  EXPECT_TRUE(readStands("<meta/><parameters/>").empty());
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string("<parkpositions><parkpos id=\"P\"/></parkpositions>"));
  // Called without a list, the reader fills the global parkingPositions. The size of 2 below
  // counts on that list being empty when the test starts.
  parkingPositions.push_back(standAt("KEPT"));
  lf_readParkPositions(document);
  ASSERT_EQ(parkingPositions.size(), 2u) << "the park airport's stands are appended to";
  EXPECT_EQ(parkingPositions[1].id, "P");
  const std::vector<ParkingPosition> stands = readStands(
      "<parkpositions><parkpos id=\"A\"/></parkpositions><parkpositions><parkpos id=\"B\"/></parkpositions>");
  ASSERT_EQ(stands.size(), 1u);
  EXPECT_EQ(stands[0].id, "A");
}

// Blanks and carriage returns after the path are cut off, and later lines are ignored. The path is
// otherwise returned as it stands, so %20 is not turned into a blank. A first line without the
// letter l is refused.
TEST(LinkFile, ReadsTheArchivePathOfTheFirstLine) {
  struct Case {
    const char* what;
    std::optional<std::string> content;  // none: no file
    bool read;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"carriage return and blanks", std::string("archive/thirdparty/Big%20Co/LOWW.xml\r  \r\n"), true,
       "archive/thirdparty/Big%20Co/LOWW.xml"},
      {"plain line end", std::string("archive/simaddon/EGLC.xml\n"), true, "archive/simaddon/EGLC.xml"},
      {"no line end, a second line", std::string("archive/stock/EDDF.xml \nsecond.xml\n"), true,
       "archive/stock/EDDF.xml"},
      {"empty file", std::string(""), false, ""},
      {"a line without l", std::string("ABC\n"), false, ""},
      {"no file", std::nullopt, false, ""},
  };
  LogFixture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the file of the row before; otherwise the row without a file would still find one.
    std::filesystem::remove("EDDF.txt");
    if (c.content) writeFile("EDDF.txt", *c.content);
    // The starting text proves that a refused file leaves the caller's path alone.
    std::string path = "unchanged";
    EXPECT_EQ(lf_readApfRedirect("EDDF.txt", path), c.read);
    EXPECT_EQ(path, c.read ? c.path : "unchanged");
  }
}

// A code that could lead to another folder or drive must not become a path. The path functions
// answer with an empty path, so a caller has to test for that before opening anything.
TEST(IcaoFileNames, OnlyLettersAndDigitsMakeAFileName) {
  LogFixture log;
  EXPECT_EQ(gf_xmlFilePath("EDDF"), std::filesystem::path("EDDF.xml"));
  EXPECT_EQ(gf_txtFilePath("K2A1"), std::filesystem::path("K2A1.txt"));
  // The last entry has nothing but letters and is refused for its length of nine; the others
  // contain a character that is not allowed, or are empty.
  for (const char* bad : {"", "..", "../EDDF", "ED/DF", "ED\\DF", "C:", "ED DF", "EDDF.", "ABCDEFGHI"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(gf_isFileNameIcao(bad));
    EXPECT_TRUE(gf_xmlFilePath(bad).empty());
    EXPECT_TRUE(gf_txtFilePath(bad).empty());
  }
  // Nine bad codes through two path functions make 18 lines, so gf_isFileNameIcao, also called for
  // each of them, adds none of its own.
  EXPECT_EQ(log.lines().size(), 18u) << "each refusal is logged";
}

}  // namespace
