// The scenery file reader against files made by the fixture writer: exact stands for each field
// the reader decodes, and files that are cut short or carry overflowing sizes, which fail or are
// skipped without reading outside the file.
#include "airports/bgl_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "airports/scan_report.h"
#include "bgl_writer/bgl_writer.h"
#include "bgl_writer/scenery_set.h"
#include "shell/folder_helpers.h"
#include "shell/shell_test_support.h"
#include "support/test_support.h"

namespace {

using namespace hvl;
namespace fix = hvl::bglfix;

constexpr double pi = std::numbers::pi;

bool anyLineContains(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// One airport record holding the given subrecords, written and read back as file data.
struct OneRecord {
  fix::Written written;
  BglData data;
  std::uint64_t recordEnd = 0;

  // Decoders called with recordEnd are bounded by the end of the written bytes, not by the end of
  // their own subrecord. Tests that want a tighter bound pass their own.
  explicit OneRecord(std::vector<fix::Subrecord> subrecords, bool later = false) {
    fix::Airport airport;
    airport.laterLayout = later;
    airport.subrecords = std::move(subrecords);
    written = fix::write(fix::singleSection({airport}));
    data = BglData(written.bytes);
    recordEnd = written.bytes.size();
  }
  // Gives the file offset of subrecord i, counted in the order in which the constructor received
  // them. An index too high throws instead of reading at a wrong place.
  std::uint64_t sub(std::size_t i) const { return written.layout.subrecords.at(0).at(i); }
};

fix::Parking parkingAt(double lat, double lon) {
  fix::Parking p;
  p.latitude = lat;
  p.longitude = lon;
  return p;
}

TEST(BglCoordinates, DecodeTheEndWordsAndTheWriterRoundTrips) {
  struct Case {
    std::uint32_t latWord;
    std::uint32_t lonWord;
    double lat;
    double lon;
  };
  // Latitude runs down from 90 over 2^29 steps for 180 degrees, longitude runs up from -180 over 3
  // * 2^28 steps for 360 degrees. The third row is half of each: 2^28 gives 90 - 90 = 0, and 3 *
  // 2^27 gives -180 + 180 = 0.
  const std::vector<Case> cases = {
      {0, 0, 90.0, -180.0},
      {536870912U, 805306368U, -90.0, 180.0},
      {268435456U, 402653184U, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    const LatLon p = lf_bglPosition(c.latWord, c.lonWord);
    EXPECT_DOUBLE_EQ(p.lat, c.lat);
    EXPECT_DOUBLE_EQ(p.lon, c.lon);
  }
  const LatLon back = lf_bglPosition(fix::latitudeWord(50.86529), fix::longitudeWord(7.14274));
  // One step is about 0.00000034 degrees of latitude and 0.00000045 of longitude, so the tolerance
  // leaves room for the rounding to a whole word and little more.
  EXPECT_NEAR(back.lat, 50.86529, 1e-6);
  EXPECT_NEAR(back.lon, 7.14274, 1e-6);
}

TEST(BglCoordinates, ValidityRefusesOutsideTheGlobeAndTheBoxAtZero) {
  struct Case {
    LatLon p;
    bool valid;
  };
  // The limits of the globe belong to it. Near zero a position is refused when both values are
  // small: latitude 0.001 is already enough to pass, and so is longitude 0.06 with latitude
  // 0.0005. NaN compares false with any limit, so a check that merely looks for values outside
  // would let it through.
  const std::vector<Case> cases = {
      {{90.0, -180.0}, true},       {{-90.0, 180.0}, true},
      {{0.0005, 0.01}, false},      {{0.0, 0.0}, false},
      {{0.001, 0.01}, true},        {{0.0005, 0.06}, true},
      {{-90.1, 0.0}, false},        {{0.0, 180.1}, false},
      {{std::nan(""), 1.0}, false}, {{1.0, std::numeric_limits<double>::infinity()}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(lf_isValidBglPosition(c.p), c.valid) << c.p.lat << "," << c.p.lon;
}

TEST(BglIdent, DecodesFourCharactersOnlyAndRefusesBlanks) {
  struct Case {
    std::uint32_t word;
    std::string text;
    bool valid;
  };
  // Digits (16, 1, 15, 22) hold the digit 1, which the decoder shows as '6'.
  const std::uint32_t digitOne = ((((16U * 38 + 1) * 38 + 15) * 38) + 22) << 5;
  // A blank digit (0) in the second place.
  const std::uint32_t blank = ((((16U * 38 + 0) * 38 + 15) * 38) + 22) << 5;
  // Text and validity are separate answers: "EDK" and "EDDKX" decode properly and are refused for
  // their length alone. Five characters can occur because 38^5 still fits in the 27 bits above the
  // low five.
  const std::vector<Case> cases = {
      {fix::identWord("EDDK"), "EDDK", true},
      {fix::identWord("EDDK", 31), "EDDK", true},  // the low five bits are not part of it
      {fix::identWord("K2J3"), "K2J3", true},
      {fix::identWord("EDK"), "EDK", false},  // a three-letter field is never scanned
      {fix::identWord("EDDKX"), "EDDKX", false},
      {digitOne, "E6DK", true},
      {blank, "E DK", false},
      {37U << 5, "", false},
  };
  for (const Case& c : cases) {
    const auto [text, valid] = lf_decodeIdentifierOrRegionCode(c.word);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(valid, c.valid) << c.text;
  }
}

TEST(BglAltitude, FeetFromMillimetresWithZeroAboveTenThousandAndBelowSeaLevel) {
  struct Case {
    std::int64_t millimetres;
    std::int32_t feet;
  };
  // 3048000 mm is exactly 10000 feet and is kept, while 3048200 mm is 10000.66 feet and gives 0
  // rather than the limit. Below sea level the result is 0 too: -3000 mm would be about -10 feet.
  const std::vector<Case> cases = {{100000, 328}, {3048000, 10000}, {3048200, 0}, {-3000, 0}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(lf_bglAltitudeFeet(fix::altitudeWord(c.millimetres)), c.feet) << c.millimetres;
}

TEST(BglParkingName, PrefixTable) {
  // From code 12 on, the prefix is the character with the value code + 53: 12 gives 65 ('A') and
  // 37 gives 90 ('Z'). The sum simply goes on past the letters, so 38 gives '[' and 63 gives 't'.
  // Code 11 has no prefix, like code 0.
  const std::vector<std::pair<std::uint32_t, std::string>> cases = {
      {0, ""},   {1, "r"},   {2, "p"},  {3, "np"}, {4, "ep"}, {5, "sep"}, {6, "sp"}, {7, "swp"},
      {8, "wp"}, {9, "nwp"}, {10, "g"}, {11, ""},  {12, "A"}, {37, "Z"},  {38, "["}, {63, "t"},
  };
  for (const auto& [code, prefix] : cases) EXPECT_EQ(lf_bglParkingNamePrefix(code), prefix) << code;
}

// Each entry is read in both layouts and behind an entry with airline codes, so that the entry
// lengths (9 + n words, one more in the later layout) are exercised too.
struct ParkingCase {
  std::string what;
  fix::Parking entry;
  // When this is false, the expected id, flags and heading are fillers that the test does not look
  // at; it checks the number of stands and the report.
  bool kept;
  std::string id;
  bool cargo;
  bool ramp;
  double headingRadians;
  std::string reportPart;  // empty: no report line
};

std::vector<ParkingCase> parkingCases() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<ParkingCase> cases;
  // Every case starts from the same acceptable entry and changes only what its name says, so a
  // refusal has one cause. The parameter "change" is auto because each lambda has a type of its
  // own.
  const auto add = [&](std::string what, auto change, bool kept, std::string id, bool cargo, bool ramp, double heading,
                       std::string report) {
    fix::Parking p = parkingAt(50.5, 7.25);
    change(p);
    cases.push_back({std::move(what), p, kept, std::move(id), cargo, ramp, heading, std::move(report)});
  };
  // The heading the fixture writes by default, 90 degrees, in the radians that the stand stores.
  const double half = pi / 2;
  // Both limits are themselves refused: a radius has to be above 1.0 and below 200.0 metres. NaN
  // and infinity must go the same way, and each refusal for the radius leaves a line in the
  // report.
  add(
      "radius 1.0", [](fix::Parking& p) { p.radius = 1.0F; }, false, "", false, false, 0, "radius 1.0 meters");
  add(
      "radius 1.5", [](fix::Parking& p) { p.radius = 1.5F; }, true, "g1", false, true, half, "");
  add(
      "radius 199.9", [](fix::Parking& p) { p.radius = 199.9F; }, true, "g1", false, true, half, "");
  add(
      "radius 200.0", [](fix::Parking& p) { p.radius = 200.0F; }, false, "", false, false, 0, "radius 200.0 meters");
  add(
      "radius NaN", [nan](fix::Parking& p) { p.radius = nan; }, false, "", false, false, 0, "radius NAN meters");
  add(
      "radius inf", [inf](fix::Parking& p) { p.radius = inf; }, false, "", false, false, 0, "radius INF meters");
  // Types 0 and 12 are dropped without a report line, unlike a bad radius, heading or position. Of
  // the kept types here, 5 sets cargo and ramp, 1 sets ramp alone, and 8 and 11 set neither.
  add(
      "type 0", [](fix::Parking& p) { p.type = 0; }, false, "", false, false, 0, "");
  add(
      "type 5", [](fix::Parking& p) { p.type = 5; }, true, "g1", true, true, half, "");
  add(
      "type 8", [](fix::Parking& p) { p.type = 8; }, true, "g1", false, false, half, "");
  add(
      "type 11", [](fix::Parking& p) { p.type = 11; }, true, "g1", false, false, half, "");
  add(
      "type 12", [](fix::Parking& p) { p.type = 12; }, false, "", false, false, 0, "");
  add(
      "type 1", [](fix::Parking& p) { p.type = 1; }, true, "g1", false, true, half, "");
  add(
      "code 10 number 12", [](fix::Parking& p) { p.number = 12; }, true, "g12", false, true, half, "");
  add(
      "code 13 number 4",
      [](fix::Parking& p) {
        p.nameCode = 13;
        p.number = 4;
      },
      true, "B4", false, true, half, "");
  add(
      "code 0 number 7",
      [](fix::Parking& p) {
        p.nameCode = 0;
        p.number = 7;
      },
      true, "7", false, true, half, "");
  add(
      "code 5 number 4095",
      [](fix::Parking& p) {
        p.nameCode = 5;
        p.number = 4095;
      },
      true, "sep4095", false, true, half, "");
  // A heading of 0 is stored as a full turn, 2 pi, and not as 0. A comparison with north has to
  // allow for that.
  add(
      "heading 0", [](fix::Parking& p) { p.heading = 0.0F; }, true, "g1", false, true, 2 * pi, "");
  add(
      "heading NaN", [nan](fix::Parking& p) { p.heading = nan; }, false, "", false, false, 0, "heading NAN");
  add(
      "heading -inf", [inf](fix::Parking& p) { p.heading = -inf; }, false, "", false, false, 0, "heading -INF");
  add(
      "position next to 0,0",
      [](fix::Parking& p) {
        p.latitude = 0.0005;
        p.longitude = 0.01;
      },
      false, "", false, false, 0, "lat/lon: 0.000500,0.010000, incorrect (skipped)");
  // The raw word is given because an angle could not express it exactly. 100 steps past the last
  // one is only about 0.00003 degrees beyond the pole, and still has to be refused.
  add(
      "latitude word past -90", [](fix::Parking& p) { p.latitudeWord = 536870912U + 100; }, false, "", false, false, 0,
      "incorrect (skipped)");
  // The largest word stands for 1740 degrees (1920 - 180), so nothing may wrap it back into the
  // valid range.
  add(
      "longitude word past 180", [](fix::Parking& p) { p.longitudeWord = 0xFFFFFFFFU; }, false, "", false, false, 0,
      "incorrect (skipped)");
  return cases;
}

TEST(BglTaxiwayParking, EachFieldDecodesAsTheTableSaysInBothLayouts) {
  for (const bool later : {false, true}) {
    for (const ParkingCase& c : parkingCases()) {
      SCOPED_TRACE(c.what + (later ? " (later layout)" : ""));
      fix::Parking lead = parkingAt(51.0, 8.0);
      lead.nameCode = 2;
      lead.number = 99;
      // These three codes make the first entry 9 + 3 = 12 words long, 13 in the later layout. If
      // the reader took a wrong length for it, the second entry would be read from the wrong place
      // and its fields would not match.
      lead.airlineCodes = {0x11111111, 0x22222222, 0x33333333};
      fix::ParkingList list;
      list.entries = {lead, c.entry};
      const OneRecord rec({list}, later);
      AirportFile airport;
      std::set<std::string> ids;
      bool duplicate = false;
      lf_readTaxiwayParking(rec.data, rec.sub(0), rec.recordEnd, airport, ids, duplicate, later, "x.bgl");
      EXPECT_FALSE(duplicate);
      ASSERT_EQ(airport.stands.size(), c.kept ? 2U : 1U);
      EXPECT_EQ(airport.stands[0].id, "p99");
      EXPECT_NEAR(airport.stands[0].position.lat, 51.0, 1e-6);
      EXPECT_NEAR(airport.stands[0].position.lon, 8.0, 1e-6);
      if (c.kept) {
        const ParkingPosition& s = airport.stands[1];
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.cargo, c.cargo);
        EXPECT_EQ(s.ramp, c.ramp);
        EXPECT_FALSE(s.heli);
        EXPECT_FALSE(s.duplicateMark);
        EXPECT_NEAR(s.heading, c.headingRadians, 1e-9);
        EXPECT_NEAR(s.radiusMetres(), static_cast<double>(c.entry.radius), 1e-9);
        EXPECT_NEAR(s.position.lat, 50.5, 1e-6);
        EXPECT_NEAR(s.position.lon, 7.25, 1e-6);
      }
      const auto report = gf_scanReportLines();
      if (c.reportPart.empty()) {
        // report.front() is evaluated only when the expectation fails, and then there is a line to
        // show. With an empty report it is not reached.
        EXPECT_TRUE(report.empty()) << report.front();
      } else {
        ASSERT_EQ(report.size(), 1U);
        EXPECT_NE(report[0].find(c.reportPart), std::string::npos) << report[0];
      }
      // Cleared after the checks, so that the next case can count its lines from zero. The lock
      // lasts until the end of the round, which is why it is taken after the report has been read.
      std::lock_guard lock(scanReportMutex);
      scanReport.clear();
    }
  }
}

TEST(BglTaxiwayParking, SameIdsTakeSuffixesAndTheEighthIsDropped) {
  fix::ParkingList list;
  for (int i = 0; i < 8; ++i) {
    fix::Parking p = parkingAt(50.0 + i * 0.001, 7.0);
    p.number = 12;
    list.entries.push_back(p);
  }
  const OneRecord rec({list});
  AirportFile airport;
  std::set<std::string> ids;
  bool duplicate = false;
  lf_readTaxiwayParking(rec.data, rec.sub(0), rec.recordEnd, airport, ids, duplicate, false, "dir/x.bgl");
  EXPECT_TRUE(duplicate);
  // The first stand keeps the plain id and the next six take the letters a to f. For the eighth
  // there is no letter left, so it is dropped and the report names the plain id and the file.
  const std::vector<std::string> expected = {"g12", "g12a", "g12b", "g12c", "g12d", "g12e", "g12f"};
  ASSERT_EQ(airport.stands.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(airport.stands[i].id, expected[i]);
    EXPECT_EQ(airport.stands[i].duplicateMark, i > 0);
  }
  // The comparison is with the whole report: one warning in all, and nothing for the seven stands
  // that were kept.
  EXPECT_EQ(gf_scanReportLines(), std::vector<std::string>{"===> Warning more then 6 the same ids g12, in dir/x.bgl"});
}

TEST(BglHelipad, DoublesAreSkippedAndTheRestNumberedWithoutGaps) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  fix::Helipad first{50.1, 7.1, 30.0F, 0.0F, {}, {}};
  fix::Helipad second{50.2, 7.2, 20.0F, 90.0F, {}, {}};
  fix::Helipad nanWidth{50.3, 7.3, nan, 90.0F, {}, {}};
  fix::Helipad nanHeading{50.4, 7.4, 10.0F, nan, {}, {}};
  fix::Helipad nowhere{0.0005, 0.01, 10.0F, 0.0F, {}, {}};
  // Only the first and the last helipad are acceptable. The second is an exact copy of the first,
  // and the three in between each have a single bad value.
  const OneRecord rec({first, first, nanWidth, nowhere, nanHeading, second});
  AirportFile airport;
  airport.airportName = "Field";
  HelipadState state;
  // One state goes through all calls, since it carries the numbering from one helipad to the next.
  // A state made inside the loop would call every helipad "helipad1".
  for (std::size_t i = 0; i < 6; ++i) lf_readHelipad(rec.data, rec.sub(i), rec.recordEnd, airport, state);
  ASSERT_EQ(airport.stands.size(), 2U);
  EXPECT_EQ(airport.stands[0].id, "helipad1");
  EXPECT_EQ(airport.stands[1].id, "helipad2");
  EXPECT_NEAR(airport.stands[0].radiusMetres(), 15.0, 1e-9);
  EXPECT_NEAR(airport.stands[0].heading, 2 * pi, 1e-12);
  EXPECT_NEAR(airport.stands[1].heading, pi / 2, 1e-9);
  EXPECT_NEAR(airport.stands[1].position.lat, 50.2, 1e-6);
  for (const auto& s : airport.stands) {
    EXPECT_TRUE(s.heli);
    EXPECT_FALSE(s.ramp);
    EXPECT_FALSE(s.cargo);
  }
  // Two helipads were kept, so the counter stands at the next free number. The four skipped ones
  // did not move it, which is what keeps the ids without gaps.
  EXPECT_EQ(state.counter, 3);
  const auto report = gf_scanReportLines();
  ASSERT_EQ(report.size(), 4U);
  // The airport's name appears in this line, so it has to be known before the helipads are read;
  // here the test sets it by hand. The report follows the order of the subrecords.
  EXPECT_EQ(report[0], "double helipad Field (skipped) 50.100000,7.100000");
  EXPECT_NE(report[1].find("width NAN"), std::string::npos) << report[1];
  EXPECT_EQ(report[2], "lat/lon helipad incorrect (skipped): 0.000500,0.010000");
  EXPECT_NE(report[3].find("heading NAN"), std::string::npos) << report[3];
}

TEST(BglName, LengthIsCappedTrailingNulsGoAndShortSizesGiveNothing) {
  struct Case {
    std::string what;
    fix::Name name;
    std::string expected;
  };
  // 54 letters and the 6 bytes ahead of the text make up the 60-byte subrecord.
  const std::string sixty(54, 'N');
  // The size less 6 gives the length of the text, cut off at 45 characters: 48 leaves 42, while 60
  // leaves 54 and is cut. Sizes 4 and 5 would give a negative length and must come out as empty
  // text, not as a huge unsigned number.
  const std::vector<Case> cases = {
      {"48-byte subrecord", {std::string(42, 'x'), 48}, std::string(42, 'x')},
      {"60-byte subrecord", {sixty, 60}, std::string(45, 'N')},
      {"padding removed, inner NUL kept", {std::string("Ab\0c", 4), {}}, std::string("Ab\0c", 4)},
      {"size 6", {"", 6}, ""},
      {"size 5", {"", 5}, ""},
      {"size 4", {"", 4}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OneRecord rec({c.name});
    EXPECT_EQ(lf_decodeAirportNAME(rec.data, rec.sub(0), rec.recordEnd), c.expected);
  }
}

TEST(BglName, ANameCutByItsBoundGivesWhatWasReadAndALogLine) {
  testing_support::LogFixture log;
  const OneRecord rec({fix::Name{"Konrad", {}}});
  // A bound 9 bytes in leaves 9 - 6 = 3 characters. Running into it does not throw to the caller:
  // the letters read so far are returned and the log records the exception.
  EXPECT_EQ(lf_decodeAirportNAME(rec.data, rec.sub(0), rec.sub(0) + 9), "Kon");
  EXPECT_TRUE(anyLineContains(log.lines(), "lf_decodeAirportNAMEEXCEPTION"));
}

TEST(BglHeaderProbe, ChoosesOnlyFilesWhoseSectionsFitAndHoldAnAirportSection) {
  testing_support::TempDir dir;
  const auto base = fix::write(fix::singleSection({fix::Airport{}})).bytes;
  fix::File other = fix::singleSection({fix::Airport{}});
  // Nothing but the section type differs from the accepted file, so the type alone is what turns
  // it down.
  other.sections[0].type = 0x25;
  struct Case {
    std::string what;
    std::string bytes;
    bool expected;
  };
  std::vector<Case> cases = {
      {"airport section", base, true},
      {"no airport section", fix::write(other).bytes, false},
      {"14 bytes", base.substr(0, 14), false},
      {"header only", base.substr(0, 56), false},
  };
  std::string none = base;
  fix::putU32(none, 20, 0);
  cases.push_back({"no section", none, false});
  std::string wraps = base;
  fix::putU32(wraps, 20, 214748362U);  // 56 + 20 n is 2^32: 0 in 32 bits
  cases.push_back({"count whose header end wraps", wraps, false});
  std::string huge = base;
  fix::putU32(huge, 20, 0xFFFFFFFFU);
  cases.push_back({"huge count", huge, false});
  // 56 bytes of file header and 20 of the one section header. The airport section is announced in
  // full, but nothing follows it, and the probe refuses such a file.
  std::string exact = base.substr(0, 76);
  cases.push_back({"section header ends at the file end", exact, false});
  for (const Case& c : cases) {
    const auto file = dir / "probe.bgl";
    fix::writeBytes(file, c.bytes);
    EXPECT_EQ(lf_hasAirportSection(file), c.expected) << c.what;
  }
  // A file that cannot be opened is answered with false and not with an exception, so one vanished
  // file does not stop a walk over a folder.
  EXPECT_FALSE(lf_hasAirportSection(dir / "missing.bgl"));
}

// A small valid file of both layouts with every subrecord kind the reader decodes.
std::string smallValidFile() {
  fix::Airport a;
  a.ident = "EDDK";
  a.altitudeMillimetres = 100000;
  // Both stands carry the default number, so they end up as g1 and g1a. The airline code makes the
  // first entry longer than the second. With the helipad each airport has 3 positions, which the
  // truncation test checks before it cuts.
  fix::ParkingList list;
  fix::Parking p1 = parkingAt(50.86, 7.14);
  p1.airlineCodes = {0x41414141};
  list.entries = {p1, parkingAt(50.87, 7.15)};
  a.subrecords = {fix::Name{"Koeln", {}}, fix::Helipad{50.861, 7.141, 20.0F, 45.0F, {}, {}}, list};
  // A copy with another ident and layout, so a difference between the two results can come only
  // from the layout.
  fix::Airport b = a;
  b.laterLayout = true;
  b.ident = "EDDL";
  fix::File file = fix::singleSection({a, b});
  fix::Section second;
  second.type = 0x22;
  second.records.emplace_back(fix::OtherRecord{0x22, std::string(10, 'z'), {}});
  file.sections.push_back(second);
  return fix::write(file).bytes;
}

// What a file may do: be read to its end, or fail with the reader's own error.
enum class Outcome { read, failed };

// Outcome::read means merely that no error came out; a file that was skipped or refused for its
// size gives it as well. Exceptions of other types pass through and fail the test that called.
Outcome lf_readFile(const std::filesystem::path& file) {
  try {
    lf_toParkingPositions(file);
    return Outcome::read;
  } catch (const BglFormatError&) {
    return Outcome::failed;
  }
}

TEST(BglRobustness, TruncationAtEveryOffsetFailsOrReadsButNeverReadsPastTheEnd) {
  testing_support::LogFixture log;
  const std::string bytes = smallValidFile();
  const auto file = log.dir() / "cut.bgl";
  fix::writeBytes(file, bytes);
  // The whole file has to be read, and both airports found in it, before any cutting. Otherwise a
  // fixture that was wrong from the start would fail at every offset and look like a success.
  ASSERT_EQ(lf_readFile(file), Outcome::read);
  ASSERT_TRUE(anyLineContains(gf_scanReportLines(), "Generated EDDK.xml: 3 positions, of which 1 helipad"));
  ASSERT_TRUE(anyLineContains(gf_scanReportLines(), "Generated EDDL.xml: 3 positions, of which 1 helipad"));
  std::size_t failed = 0;
  // The cuts run from an empty file to one that lacks just its last byte. The same path is
  // overwritten each time.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    fix::writeBytes(file, bytes.substr(0, cut));
    EXPECT_NO_THROW((void)lf_hasAirportSection(file)) << cut;
    // Any exception other than the reader's own fails the test here.
    if (lf_readFile(file) == Outcome::failed) ++failed;
  }
  // Cut inside a record that is read, a file fails; only a cut before any header ends quietly.
  EXPECT_GT(failed, bytes.size() / 2);
}

TEST(BglRobustness, OverflowingCountsAndSizesFailOrEndTheWalk) {
  testing_support::LogFixture log;
  fix::Airport a;
  fix::ParkingList list;
  list.entries = {parkingAt(50.0, 7.0)};
  a.subrecords = {fix::Name{"Alpha", {}}, fix::Helipad{}, list};
  const fix::Written base = fix::write(fix::singleSection({a}));
  // The offsets come from the writer's own layout, so each case hits the field it names even if
  // the lengths of the parts ahead of it change.
  const std::uint64_t section = base.layout.sectionHeaders[0];
  const std::uint64_t table = base.layout.subsectionTables[0];
  const std::uint64_t record = base.layout.records[0];
  const std::uint64_t name = base.layout.subrecords[0][0];
  const std::uint64_t pad = base.layout.subrecords[0][1];
  const std::uint64_t parking = base.layout.subrecords[0][2];
  struct Case {
    std::string what;
    std::uint64_t offset;
    std::uint32_t value;
    bool sixteenBits;
    Outcome expected;
  };
  // Negative and oversized values end differently. 0xFFFFFFF0 is -16 as a signed size and ends the
  // walk quietly, as does 0x80000000. A positive size that reaches past the file or the record, or
  // is too small for the fixed fields, fails.
  const std::vector<Case> cases = {
      {"section count wrapping 56 + 20 n", 20, 214748362U, false, Outcome::failed},
      {"section count 2^32 - 1", 20, 0xFFFFFFFFU, false, Outcome::failed},
      {"table offset near 2^32", section + 12, 0xFFFFFFFCU, false, Outcome::failed},
      {"data offset past the end", table + 8, 0xFFFFFFF0U, false, Outcome::failed},
      {"record size negative", record + 2, 0xFFFFFFF0U, false, Outcome::read},
      {"record size 2^31 - 1", record + 2, 0x7FFFFFFFU, false, Outcome::failed},
      {"record size below the fixed part", record + 2, 40, false, Outcome::failed},
      {"subrecord size negative", name + 2, 0x80000000U, false, Outcome::read},
      {"subrecord size past the record", name + 2, 0x00FFFFF0U, false, Outcome::failed},
      {"helipad shorter than its fields", pad + 2, 8, false, Outcome::failed},
      {"parking count 65535", parking + 6, 0xFFFF, true, Outcome::failed},
      {"airline code count 255", parking + 8 + 3, 0xFF, true, Outcome::failed},
      {"parking size 4", parking + 2, 4, false, Outcome::failed},
  };
  const auto file = log.dir() / "over.bgl";
  for (const Case& c : cases) {
    // Each case starts from an untouched copy, so exactly one field is wrong at a time.
    std::string bytes = base.bytes;
    if (c.sixteenBits) {
      if (c.value <= 0xFF) {
        // The airline code count is a single byte. Writing 16 bits there would also overwrite the
        // byte after it and spoil a second field.
        bytes[c.offset] = static_cast<char>(c.value);
      } else {
        fix::putU16(bytes, c.offset, static_cast<std::uint16_t>(c.value));
      }
    } else {
      fix::putU32(bytes, c.offset, c.value);
    }
    fix::writeBytes(file, bytes);
    EXPECT_EQ(lf_readFile(file), c.expected) << c.what;
  }
}

TEST(BglFile, SmallAndForeignFilesAreSkippedOrFailAsTheirSizeSays) {
  testing_support::LogFixture log;
  fix::File twenty = fix::singleSection({fix::Airport{}});
  twenty.sections[0].twentyByteEntries = true;
  fix::File wrongHeader = fix::singleSection({fix::Airport{}});
  wrongHeader.headerSize = 0x40;
  struct Case {
    std::string what;
    std::string bytes;
    Outcome expected;
  };
  // Four bytes are too few and fail. Eight bytes, with a header size of 0x38 but no more, end
  // quietly, as do the complete files whose header size or subsection entries are of another kind.
  // The lengths are given because the text would otherwise end at its first NUL.
  const std::vector<Case> cases = {
      {"4 bytes", std::string("\x01\x02\x92\x19", 4), Outcome::failed},
      {"8 bytes", std::string("\x01\x02\x92\x19\x38\0\0\0", 8), Outcome::read},
      {"20-byte subsection entries", fix::write(twenty).bytes, Outcome::read},
      {"wrong header size", fix::write(wrongHeader).bytes, Outcome::read},
  };
  const auto file = log.dir() / "small.bgl";
  for (const Case& c : cases) {
    fix::writeBytes(file, c.bytes);
    EXPECT_EQ(lf_readFile(file), c.expected) << c.what;
  }
  // Not one of them gave an airport.
  EXPECT_FALSE(anyLineContains(gf_scanReportLines(), "Generated"));
  const auto lines = log.lines();
  // One line for the one case that failed: the files that are merely skipped must not put an
  // exception in the log.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.find("Exception in lf_toParkingPositions: ") != std::string::npos;
                          }),
            1);
}

TEST(BglFile, TheWorkerSlotIsReleasedOnEveryEnd) {
  testing_support::LogFixture log;
  const auto good = log.dir() / "good.bgl";
  const auto bad = log.dir() / "bad.bgl";
  fix::writeBytes(good, smallValidFile());
  fix::writeBytes(bad, "abc");
  // Set by hand to one slot for each of the three calls below, since the reader gives a slot back
  // but does not take it. If the end by exception or the missing file kept its slot, the count
  // would stay above 0.
  workerCount = 3;
  EXPECT_EQ(lf_readFile(good), Outcome::read);
  EXPECT_EQ(lf_readFile(bad), Outcome::failed);
  // Called directly, without the helper that catches errors, so an exception for a missing file
  // would fail the test.
  lf_toParkingPositions(log.dir() / "missing.bgl");
  EXPECT_EQ(workerCount.load(), 0);
}

TEST(BglFile, AFileAboveTheBoundIsReportedAndNotRead) {
  testing_support::LogFixture log;
  const auto file = log.dir() / "huge.bgl";
  fix::writeBytes(file, smallValidFile());
  std::filesystem::resize_file(file, bglFileSizeLimit + 1);  // sparse: nothing is written
  EXPECT_EQ(lf_readFile(file), Outcome::read);
  const auto report = gf_scanReportLines();
  // The only line is the one about the size, so nothing was generated although the start of the
  // file holds two good airports.
  ASSERT_EQ(report.size(), 1U);
  EXPECT_NE(report[0].find("more than the 256 MiB"), std::string::npos) << report[0];
  // At the bound the file is read.
  std::filesystem::resize_file(file, 4096);
  EXPECT_EQ(lf_readFile(file), Outcome::read);
  EXPECT_TRUE(anyLineContains(gf_scanReportLines(), "Generated EDDK.xml"));
}

TEST(BglFile, ThreeLetterIdentsAndTwoAirportSectionsWalkAsTheFileSays) {
  testing_support::LogFixture log;
  fix::Airport small;
  small.ident = "EDK";
  fix::ParkingList list;
  list.entries = {parkingAt(50.0, 7.0)};
  small.subrecords = {list};
  // The two airports differ in nothing but the ident, so the missing file for the first is due to
  // its three letters. It stands ahead of the other, which shows that skipping it does not end the
  // walk.
  fix::Airport big = small;
  big.ident = "EDDK";
  fix::File file = fix::singleSection({small, big});
  const auto file1 = log.dir() / "two.bgl";
  fix::writeBytes(file1, fix::write(file).bytes);
  EXPECT_EQ(lf_readFile(file1), Outcome::read);
  const auto report = gf_scanReportLines();
  // "EDK.xml" is not contained in "EDDK.xml", so the file generated for the second airport cannot
  // trip this check.
  EXPECT_FALSE(anyLineContains(report, "EDK.xml"));
  EXPECT_EQ(std::count_if(report.begin(), report.end(),
                          [](const std::string& l) { return l.find("Generated EDDK.xml") != std::string::npos; }),
            1);
}

}  // namespace

namespace {

TEST(BglScenerySet, TheHeaderProbePicksTheAirportFilesAndEachGivesAllItsStands) {
  testing_support::LogFixture log;
  hvl::bglfix::ScenerySet set;
  set.files = 60;
  set.airportFiles = 6;
  set.standsPerAirport = 12;
  // 60 files at 25 to a folder do not fit into one, so the walk below has to go into subfolders.
  set.filesPerFolder = 25;
  const auto airports = hvl::bglfix::writeScenerySet(log.dir() / "set", set);
  ASSERT_EQ(airports.size(), 6U);
  std::size_t probed = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(log.dir() / "set")) {
    if (!entry.is_regular_file()) continue;
    const bool chosen = hvl::lf_hasAirportSection(entry.path());
    // Checked in both directions: no airport file may be missed and no other file may be chosen.
    // The paths can be compared as they are, because both sides start from the same folder.
    EXPECT_EQ(chosen, std::find(airports.begin(), airports.end(), entry.path()) != airports.end()) << entry.path();
    if (chosen) {
      hvl::lf_toParkingPositions(entry.path());
      ++probed;
    }
  }
  EXPECT_EQ(probed, 6U);
  const auto report = hvl::gf_scanReportLines();
  // 12 stands and 2 helipads make the 14 positions. rfind with position 0 tests the beginning of
  // the line only, where the ident starts with Z. All six airports must be complete, since a lost
  // stand would change the number.
  EXPECT_EQ(std::count_if(report.begin(), report.end(),
                          [](const std::string& l) {
                            return l.rfind("Generated Z", 0) == 0 &&
                                   l.find(".xml: 14 positions, of which 2 helipads") != std::string::npos;
                          }),
            6);
}

}  // namespace
