/*
 * Feeds single aircraft arrays to trafficClient.processLine and checks which record lands in
 * liveTraffic, or that none does. A test usually swaps a few positions of the 48-field base array
 * with withFields and hands the result to parse, which puts it in jsonSlot, runs the parser and
 * returns the stored record. The parser's settings and side effects are global, so the fixture's
 * reset puts them back between tests, and some tables call it per row as well. A few tests call
 * gf_readHexAddress, gf_jsonRegistration or computeAltitude directly, without the filters around
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "airports/park_airport.h"
#include "airports/parking_file.h"
#include "feed/feed_handover.h"
#include "feed/live_traffic_record.h"
#include "feed/reply_json.h"
#include "feed/service_client.h"
#include "feed/weather_reader.h"
#include "shell/geometry.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"
#include "simlink/sim_notice_queue.h"
#include "simlink/user_aircraft.h"

using namespace hvl;
using nlohmann::json;

namespace {

// One aircraft of a live reply as the service sends it: 48 fields, numbers as floats and
// integers, nulls and strings. An airborne B738 2.6 nm from Schiphol.
const char* const baseArrayText = R"([
  "4ca7b5", 52.3412, 4.8123, 243.8, 3500, 185.2, "1234", "X", "B738", "EI-DWF",
  1709208000.52, "EHAM", "LEBL", "RYR1AB", "FR1AB", -640, 0, "X_adsb_icao", 3650, 3600,
  190.3, 0.78, 7, 2.5, 241.1, 241.5, 1012.8, 36000, "A3", 5.2,
  null, null, "none", 10, null, 1709208000.1, "1", 0, null, "MODE_S",
  0, 0, null, 186, 0, 8, null, 0])";

const LatLon schiphol{52.3086, 4.7639};

json baseArray() { return json::parse(baseArrayText); }

// Positions are zero-based indexes: 4 is the altitude, 5 the ground speed, 13 the callsign. They
// must stay below 48, because nlohmann::json grows an array when a position beyond its end is
// assigned.
json withFields(std::vector<std::pair<std::size_t, json>> changes) {
  json array = baseArray();
  for (auto& [position, value] : changes) array[position] = std::move(value);
  return array;
}

class LiveRecords : public ::testing::Test {
 protected:
  LiveRecords() { reset(); }
  ~LiveRecords() override { reset(); }

  // Restores the state the rows build on: 50 nm radius, long range, no blocked callsign, EHAM as
  // park airport. It leaves the log alone, so a test can assert after its loop that no row logged
  // anything.
  static void reset() {
    trafficClient.liveTraffic.clear();
    trafficClient.jsonValues->jsonSlot = nullptr;
    trafficClient.setReferencePosition(schiphol);
    // 1013 leaves altitudes uncorrected, so expected heights equal the raw ones unless a row sets
    // another pressure.
    trafficClient.qnh = 1013;
    trafficClient.parkElevation = 0.0;
    trafficClient.parkElevationSet = false;
    trafficClient.collectSeen = false;
    trafficClient.blockReportPending = true;
    // No array here carries this time, so the 0.0 that a null member leaves in dataTime is known
    // to come from the parser.
    trafficClient.dataTime = -1.0;
    {
      std::lock_guard lock(trafficClient.recentMutex);
      trafficClient.recentCallsigns.clear();
      trafficClient.recentHexIds.clear();
    }
    injectionRadiusNm = 50.0;
    autoRangeShort = false;
    parkingActive = false;
    parkAirport.set(AirportRecord{"EHAM", "AMS", schiphol.lat, schiphol.lon, -11.0});
    // An empty callsign parameter blocks nothing. lastBlockedCallsign is cleared with it, since a
    // remembered callsign could bring a "no longer blocked" report into the next test.
    BLOCK_CALLSIGN.setLive("");
    lastBlockedCallsign.clear();
    {
      std::lock_guard lock(simNoticeMutex);
      simNotices.clear();
    }
    gf_resetStatusLine();
  }

  // Runs the parser on one array; the stored record, or nothing.
  static std::optional<LiveTrafficRecord> parse(json array) {
    // Emptied first, so an empty list after the run means that the array was dropped. Settings,
    // status line and notices stay as they were, which lets a test chain several parses.
    trafficClient.liveTraffic.clear();
    trafficClient.jsonValues->jsonSlot = std::move(array);
    trafficClient.processLine();
    if (trafficClient.liveTraffic.empty()) return std::nullopt;
    // EXPECT rather than ASSERT: the fatal form does a plain return, which does not compile in a
    // function that returns a value.
    EXPECT_EQ(trafficClient.liveTraffic.size(), 1u);
    return trafficClient.liveTraffic.front();
  }

  testing_support::LogFixture log_;
};

TEST_F(LiveRecords, BaseArrayIsReadWhole) {
  // Guards the sample text itself: a field lost or added would shift the positions that the tests
  // name by number.
  ASSERT_EQ(baseArray().size(), 48u);
  const auto record = parse(baseArray());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->hexId, 0x4ca7b5u);
  EXPECT_EQ(record->identity.type, "B738");
  EXPECT_EQ(record->identity.registration, "EI-DWF");
  EXPECT_EQ(record->identity.callsign, "RYR1AB");
  EXPECT_EQ(record->identity.route.origin, "EHAM");
  EXPECT_EQ(record->identity.route.destination, "LEBL");
  EXPECT_EQ(record->identity.airline, "");
  EXPECT_DOUBLE_EQ(record->timestamp, 1709208000.52);
  EXPECT_DOUBLE_EQ(trafficClient.dataTime.load(), 1709208000.52);
  const TrackPoint& p = record->point;
  EXPECT_DOUBLE_EQ(p.lat, 52.3412);
  EXPECT_DOUBLE_EQ(p.lon, 4.8123);
  EXPECT_DOUBLE_EQ(p.altitude, 3500.0);
  EXPECT_TRUE(p.airborne);
  EXPECT_DOUBLE_EQ(p.groundSpeed, 185.2);
  EXPECT_DOUBLE_EQ(p.track, 243.8);
  EXPECT_DOUBLE_EQ(p.verticalRate, -640.0);
  EXPECT_DOUBLE_EQ(p.speed, 190.3);
  ASSERT_TRUE(p.roll);
  // The sign is reversed and degrees become radians: the service's 2.5 is stored as about -0.0436.
  // The track above stays in degrees.
  EXPECT_DOUBLE_EQ(*p.roll, -2.5 * degreesToRadians);
  EXPECT_TRUE(p.headingValid);
  EXPECT_TRUE(p.headingFromAdsb);
  EXPECT_DOUBLE_EQ(p.trueHeading, 241.5 * degreesToRadians);
  EXPECT_EQ(p.dueTick, 0);
  EXPECT_FALSE(p.stationary);
  EXPECT_TRUE(log_.lines().empty());
}

// The one registration rule of the live and the parked arrays.
TEST(TrafficArrays, RegistrationIsTheStringUnlessTooLongOrNull) {
  // Built from the constant, so the accepted length follows maxRegistrationLength. One character
  // more makes the registration read as empty, not cut short.
  const std::string twelve(maxRegistrationLength, 'A');
  const struct {
    const char* name;
    json field;
    std::string registration;
  } cases[] = {
      {"plain", "EI-DWF", "EI-DWF"},     {"empty", "", ""},
      {"12 characters", twelve, twelve}, {"13 characters", twelve + "B", ""},
      {"the text null", "null", ""},     {"null in capitals is a registration", "NULL", "NULL"},
      {"JSON null", nullptr, ""},        {"number", 1234, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json array = json::array({"x", c.field, "y"});
    EXPECT_EQ(gf_jsonRegistration(array, 1), c.registration);
  }
  EXPECT_EQ(gf_jsonRegistration(json::array({"EI-DWF"}), 1), "");  // beyond the end
  EXPECT_EQ(gf_jsonRegistration(json(nullptr), 0), "");            // a null array
}

// The automatic range chose its airport radius and the park airport's stands are loaded.
void shortRangeAt(double elevation) {
  // The ceiling applies when the range is short and the stands are loaded, and is measured from
  // this elevation. With 500 ft it lies at 3500 ft: 3500 - 500 = 3000 is stored, 3501 gives 3001
  // and is dropped.
  autoRangeShort = true;
  parkingActive = true;
  parkAirport.set(AirportRecord{"EHAM", "AMS", schiphol.lat, schiphol.lon, elevation});
}

// One row per filter: the base array with one field (rarely two) changed.
TEST_F(LiveRecords, EachFilterAcceptsOrDrops) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, json>> changes;
    bool stored;
    std::function<void()> setup = {};
  };
  // Adding "J" makes 13 characters, which reads as no registration. With the "F" marker that drops
  // the aircraft; without it a callsign is enough.
  const std::string thirteen = "PH-ABCDEFGHI";  // 12 characters
  // A row changes as little as it can, so a wrong result points at one filter. The hex texts "xyz"
  // and "" are readable with value 0 and fall to the lower bound, which drops 10000 (0x2710) and
  // keeps 10001 (0x2711). The ground rows set 12 kt, which counts as on the ground even at 3500 ft
  // while no park elevation is set.
  const std::vector<Case> cases = {
      // Registration and the "F" marker.
      {"registration of 12 characters", {{9, thirteen}}, true},
      {"registration of 13 characters with F", {{9, thirteen + "J"}, {7, "F"}}, false},
      {"registration null with F", {{9, "null"}, {7, "F"}}, false},
      {"registration null without F, callsign given", {{9, "null"}}, true},
      {"registration given with F", {{7, "F"}}, true},
      // Type.
      {"type 0", {{8, "0"}}, false},
      {"type ZZZZ", {{8, "ZZZZ"}}, false},
      {"type empty", {{8, ""}}, false},
      {"type of 5 characters", {{8, "B7378"}}, false},
      {"type GLID", {{8, "GLID"}}, false},
      {"type GRND", {{8, "GRND"}}, false},
      {"type EMER", {{8, "EMER"}}, false},
      {"type null", {{8, nullptr}}, false},
      // Emitter category.
      {"category C3", {{28, "C3"}}, true},
      // An unknown category is no reason to refuse.
      {"category empty", {{28, ""}}, true},
      {"category text null", {{28, "null"}}, true},
      {"category JSON null", {{28, nullptr}}, true},
      {"category a number", {{28, 3}}, true},
      {"category B1 glider", {{28, "B1"}}, false},
      {"category B2 balloon", {{28, "B2"}}, false},
      {"category B4 ultralight", {{28, "B4"}}, false},
      {"category C1 emergency vehicle", {{28, "C1"}}, false},
      {"category C2 service vehicle", {{28, "C2"}}, false},
      // Position.
      {"latitude 91", {{1, 91.0}}, false},
      {"longitude -180.5", {{2, -180.5}}, false},
      {"next to 0/0", {{1, 0.0005}, {2, 0.01}}, false},
      {"latitude as text", {{1, "52.34"}}, false},
      // Range from the reference position (50 nm).
      {"71 nm away", {{1, 53.5}}, false},
      // True heading of an ADS-B source.
      {"true heading 360", {{25, 360.0}}, true},
      {"true heading 360.5", {{25, 360.5}}, false},
      // Hex id.
      {"hex 2710 (10000)", {{0, "2710"}}, false},
      {"hex 2711", {{0, "2711"}}, true},
      {"hex empty", {{0, ""}}, false},
      {"hex xyz", {{0, "xyz"}}, false},
      {"hex -1", {{0, "-1"}}, false},
      {"hex FFFFFF", {{0, "FFFFFF"}}, true},
      {"hex 1000000 (25 bits)", {{0, "1000000"}}, false},
      {"hex 1FFFFFFFF", {{0, "1FFFFFFFF"}}, false},
      {"hex as number", {{0, 5023669}}, false},
      // Ceiling above the park airport only with the short automatic range and its stands.
      {"3000 ft above short range airport", {{4, 3500}}, true, [] { shortRangeAt(500.0); }},
      {"3001 ft above short range airport", {{4, 3501}}, false, [] { shortRangeAt(500.0); }},
      {"3001 ft above, long range",
       {{4, 3501}},
       true,
       [] {
         // Builds the full ceiling case and then takes one condition away, so the 3501 ft that was
         // dropped before is stored.
         shortRangeAt(500.0);
         autoRangeShort = false;
       }},
      {"3001 ft above, stands not loaded",
       {{4, 3501}},
       true,
       [] {
         shortRangeAt(500.0);
         parkingActive = false;
       }},
      // Callsign.
      {"callsign TOW 12", {{13, "TOW 12"}}, false},
      {"callsign TOW12", {{13, "TOW12"}}, true},
      {"callsign ERARMTR0", {{13, "ERARMTR0"}}, false},
      {"callsign AIRPORT1", {{13, "AIRPORT1"}}, false},
      {"callsign with at sign, registration given", {{13, "RYR@1"}}, true},
      // Identity: neither registration nor callsign.
      {"no registration, callsign null", {{9, "null"}, {13, "null"}}, false},
      {"no registration, callsign number", {{9, nullptr}, {13, 1234}}, false},
      // Ground traffic only near the park airport.
      {"on the ground 2.6 nm from park airport", {{5, 12.0}}, true},
      {"on the ground 6.7 nm from park airport", {{5, 12.0}, {1, 52.42}}, false},
      {"on the ground without park airport", {{5, 12.0}}, false, [] { parkAirport.set(AirportRecord{}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setups change globals; without a reset per row a short range or a cleared park airport would
    // leak into the rows after it.
    reset();
    if (c.setup) c.setup();
    const auto record = parse(withFields(c.changes));
    EXPECT_EQ(record.has_value(), c.stored);
  }
  // Filters drop silently: no row above logs anything.
  EXPECT_TRUE(log_.lines().empty());
}

// Two aircraft of a real reply of a provider that sends no emitter category: "null" texts for
// what it does not know, JSON nulls for missing numbers.
const char* const groundAirlinerText = R"([
  "485a32", 52.3103, 4.7605, 178.0, null, 3.1, "null", "X", "B737", "PH-BGD",
  1709208003.1, "null", "null", "KLM1393", "null", 0, 0, "X_adsb", null, null,
  null, null, null, null, null, 178.9, null, null, "null", null,
  null, null, "null", null, null, 1709208002.9, "null", null, null, "null",
  null, null, null, null, null, null, null, null])";
const char* const lightAircraftText = R"([
  "4843f1", 52.4512, 4.6011, 92.5, 1525, 96.0, "7000", "X", "C172", "PH-ABC",
  1709208004.7, "null", "null", "null", "null", 320, 0, "Y_adsb_icao", 1550, null,
  null, null, null, 0.0, null, null, null, null, "null", null,
  null, null, "null", null, null, 1709208004.2, "null", null, null, "null",
  null, null, null, null, null, null, null, null])";

TEST_F(LiveRecords, RealAircraftWithoutACategoryAreKept) {
  struct Case {
    const char* name;
    const char* array;
    std::vector<std::pair<std::size_t, json>> changes;
    bool stored;
    bool endsBeforeCategory = false;
  };
  const std::vector<Case> cases = {
      {"airliner on the ground, category \"null\"", groundAirlinerText, {}, true},
      {"light aircraft in flight, category \"null\"", lightAircraftText, {}, true},
      {"airliner, category JSON null", groundAirlinerText, {{28, nullptr}}, true},
      {"light aircraft, category empty", lightAircraftText, {{28, ""}}, true},
      {"light aircraft, array ends before the category", lightAircraftText, {}, true, true},
      // The categories that name no aircraft still refuse, and the type rules stay.
      {"airliner, category C2", groundAirlinerText, {{28, "C2"}}, false},
      {"light aircraft, category B4", lightAircraftText, {{28, "B4"}}, false},
      {"light aircraft, type GLID", lightAircraftText, {{8, "GLID"}}, false},
      {"airliner, type JSON null", groundAirlinerText, {{8, nullptr}}, false},
      {"airliner, type text empty", groundAirlinerText, {{8, ""}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    json array = json::parse(c.array);
    ASSERT_EQ(array.size(), 48u);
    for (auto& [position, value] : c.changes) array[position] = value;
    if (c.endsBeforeCategory) array.erase(array.begin() + 28, array.end());
    const auto record = parse(array);
    ASSERT_EQ(record.has_value(), c.stored);
    if (!record) continue;
    // Compares pointers, not text. It works because the rows carry the constant itself; a row with
    // a copy of the text would be taken for the light aircraft.
    const bool airliner = c.array == groundAirlinerText;
    EXPECT_EQ(record->identity.type, airliner ? "B737" : "C172");
    EXPECT_EQ(record->identity.callsign, airliner ? "KLM1393" : "");
    EXPECT_EQ(record->identity.registration, airliner ? "PH-BGD" : "PH-ABC");
    EXPECT_TRUE(record->identity.route.origin.empty());
    EXPECT_TRUE(record->identity.route.destination.empty());
    // Both altitude fields of the airliner are null, which gives 0 ft and so the ground. It is
    // stored all the same because it stands close to the park airport.
    EXPECT_EQ(record->point.airborne, !airliner);
    EXPECT_DOUBLE_EQ(record->point.altitude, airliner ? 0.0 : 1525.0);
  }
  EXPECT_TRUE(log_.lines().empty());
}

// Reading skips leading blanks and stops at the first character that is no hex digit, so
// "4ca7b5~x" gives 0x4ca7b5 and "xyz" succeeds with 0. Signs and values above 24 bits fail. The
// limit is on the value, not the length: "00ffffff" passes.
TEST_F(LiveRecords, HexIdTextReadLikeAStream) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"4ca7b5", true, 0x4ca7b5},
      {"  4CA7B5", true, 0x4ca7b5},
      {"4ca7b5~x", true, 0x4ca7b5},
      {"xyz", true, 0},
      {"", true, 0},
      {"00ffffff", true, 0xffffff},
      {"-1", false, 7},
      {"+1", false, 7},
      {"1000000", false, 7},
      {"ffffffffff", false, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts at 7 to show that a refused text leaves the caller's value untouched.
    std::uint32_t value = 7;
    EXPECT_EQ(gf_readHexAddress(c.text, value), c.ok);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(LiveRecords, ExactlyAtTheRadiusIsStored) {
  // The base array's own coordinates give its exact distance, about 2.6 nm, so a tiny step
  // decides: equal to the radius is stored, 1e-9 nm beyond it is dropped. The coordinates here
  // must follow baseArrayText.
  injectionRadiusNm = gf_distanceNm(schiphol, {52.3412, 4.8123});
  EXPECT_TRUE(parse(baseArray()));
  injectionRadiusNm = injectionRadiusNm.load() - 1e-9;
  EXPECT_FALSE(parse(baseArray()));
}

TEST_F(LiveRecords, ServiceShapesOfRealReplies) {
  // Whole numbers arrive as JSON integers: still numbers.
  auto record = parse(withFields({{1, 52}, {2, 5}, {10, 1709208000}, {5, 250}}));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->point.lat, 52.0);
  EXPECT_EQ(record->point.lon, 5.0);
  EXPECT_EQ(record->timestamp, 1709208000.0);
  EXPECT_EQ(trafficClient.dataTime.load(), 1709208000.0);
  EXPECT_EQ(record->point.groundSpeed, 250.0);

  // Route codes in IATA form stay as they are.
  record = parse(withFields({{11, "AMS"}, {12, "DUS"}}));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->identity.route.origin, "AMS");
  EXPECT_EQ(record->identity.route.destination, "DUS");
  record = parse(withFields({{11, "null"}, {12, nullptr}}));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->identity.route.routeText(), std::string(8, ' '));

  // Wrong kinds in a field read as absent, never throw.
  record = parse(withFields({{9, 42}, {13, json::object()}, {3, "243"}, {15, true}, {20, json::array()}}));
  ASSERT_FALSE(record);  // no registration, no callsign
  // The registration is EI-DWF again, so the aircraft is stored and the fallbacks show: empty
  // callsign, vertical rate 0, no roll, and a speed chosen by altitude, 220 for 3500 ft.
  record = parse(withFields({{13, json::object()}, {3, "243"}, {15, true}, {20, json::array()}, {23, "x"}}));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->identity.callsign, "");
  EXPECT_DOUBLE_EQ(record->point.track, 241.5);  // from the true heading
  EXPECT_EQ(record->point.verticalRate, 0.0);
  EXPECT_EQ(record->point.speed, 220.0);
  EXPECT_FALSE(record->point.roll);

  // A short array reads its missing positions as null.
  record = parse(json::parse(R"(["4ca7b5", 52.3412, 4.8123, 243.8, 3500, 185.2])"));
  // Type, registration and callsign lie beyond the end; the null type alone is enough to drop it.
  EXPECT_FALSE(record);
  EXPECT_TRUE(log_.lines().empty());
}

// When the source qualifies, a track that is 0 or missing is taken from the heading: 90 gives 90,
// while a given 12.5 stays. Heading 0 is stored as a full turn, 2 pi radians, with a track of 360
// degrees. A negative heading is ignored and the aircraft kept, unlike one above 360, which drops
// it.
TEST_F(LiveRecords, HeadingOnlyFromAdsbIcaoSources) {
  struct Case {
    const char* name;
    json source;
    json heading;
    json track;
    bool valid;
    double trueHeading;
    double expectedTrack;
  };
  const Case cases[] = {
      {"prefixed adsb_icao", "X_adsb_icao", 90.0, 0, true, M_PI / 2, 90.0},
      {"bare adsb_icao", "adsb_icao", 90.0, 0, true, M_PI / 2, 90.0},
      {"other provider", "T_adsb_icao", 90.0, 12.5, true, M_PI / 2, 12.5},
      {"adsb without icao", "T_adsb", 90.0, 0, false, 0.0, 0.0},
      {"mlat", "X_mlat", 90.0, 0, false, 0.0, 0.0},
      {"longer source", "X_adsb_icao_nt", 90.0, 0, false, 0.0, 0.0},
      {"null source", nullptr, 90.0, 0, false, 0.0, 0.0},
      {"heading 0 is north", "X_adsb_icao", 0, nullptr, true, twoPi, 360.0},
      {"heading null is missing", "X_adsb_icao", nullptr, 0, false, 0.0, 0.0},
      {"heading text is missing", "X_adsb_icao", "90", 33.0, false, 0.0, 33.0},
      {"negative heading", "X_adsb_icao", -5.0, 17.0, false, 0.0, 17.0},
      {"integer heading", "X_adsb_icao", 180, 0, true, M_PI, 180.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto record = parse(withFields({{17, c.source}, {25, c.heading}, {3, c.track}}));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->point.headingValid, c.valid);
    EXPECT_EQ(record->point.headingFromAdsb, c.valid);
    // Without a valid heading the record promises nothing about trueHeading, so the 0.0 of those
    // rows is not compared.
    if (c.valid) {
      EXPECT_DOUBLE_EQ(record->point.trueHeading, c.trueHeading);
    }
    EXPECT_NEAR(record->point.track, c.expectedTrack, 1e-9);
  }
}

// The pressure correction is 30 ft per unit: 1023 gives (1023 - 1013) * 30 = 300 ft, and 990 would
// take 200 ft to -490, which is held at 0. The closer an aircraft is to the airport's elevation,
// the more speed it needs to count as airborne: 40 ft above it 110 kt is still ground and 121 kt
// is not, while 100 ft above it 50 kt is enough.
TEST_F(LiveRecords, AltitudeCorrectedAndGroundTested) {
  struct Case {
    const char* name;
    json altitude;
    json secondAltitude;
    double groundSpeed;
    int qnh;
    std::optional<double> parkElevation;
    double expected;
  };
  // At 14000 ft the comparison with the airport is skipped: 13990 ft under an elevation of 14100
  // becomes 0, 14000 ft stays. The test for low speed still applies there, so 35 kt gives 0.
  const Case cases[] = {
      {"QNH 1023 adds 300 ft", 1000, nullptr, 200.0, 1023, std::nullopt, 1300.0},
      {"QNH 1003 takes 300 ft", 1000.0, nullptr, 200.0, 1003, std::nullopt, 700.0},
      {"correction never below 0", 200, nullptr, 200.0, 990, std::nullopt, 0.0},
      {"raw 0 is ground", 0, 3000, 200.0, 1013, std::nullopt, 0.0},
      {"negative raw is ground", -50.0, nullptr, 200.0, 1013, std::nullopt, 0.0},
      {"second altitude when first is null", nullptr, 3000, 200.0, 1013, std::nullopt, 3000.0},
      {"second altitude when first is text", "3500", 2000.0, 200.0, 1013, std::nullopt, 2000.0},
      {"neither altitude", nullptr, nullptr, 200.0, 1013, std::nullopt, 0.0},
      {"no airport, 200 kt", 100, nullptr, 200.0, 1013, std::nullopt, 100.0},
      {"no airport, 30 kt", 100, nullptr, 30.0, 1013, std::nullopt, 0.0},
      {"d=40 at 110 kt", 540, nullptr, 110.0, 1013, 500.0, 0.0},
      {"d=40 at 121 kt", 540, nullptr, 121.0, 1013, 500.0, 540.0},
      {"d=80 at 75 kt", 580, nullptr, 75.0, 1013, 500.0, 0.0},
      {"d=100 at 40 kt", 600, nullptr, 40.0, 1013, 500.0, 0.0},
      {"d=100 at 50 kt", 600, nullptr, 50.0, 1013, 500.0, 600.0},
      {"d<0 at 300 kt", 450, nullptr, 300.0, 1013, 500.0, 0.0},
      {"14000 ft not tested against airport", 14000, nullptr, 300.0, 1013, 14100.0, 14000.0},
      {"13990 ft tested against airport", 13990, nullptr, 300.0, 1013, 14100.0, 0.0},
      {"14000 ft at 35 kt", 14000, nullptr, 35.0, 1013, std::nullopt, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trafficClient.qnh = c.qnh;
    // The flag keeps a missing elevation from being taken for an airport at sea level.
    trafficClient.parkElevationSet = c.parkElevation.has_value();
    trafficClient.parkElevation = c.parkElevation.value_or(0.0);
    trafficClient.jsonValues->jsonSlot = withFields({{4, c.altitude}, {18, c.secondAltitude}});
    TrackPoint point;
    // computeAltitude takes the speed from the point, not from position 5, which still reads 185.2
    // here. A caller has to fill groundSpeed first.
    point.groundSpeed = c.groundSpeed;
    trafficClient.computeAltitude(point);
    EXPECT_DOUBLE_EQ(point.altitude, c.expected);
  }
}

TEST_F(LiveRecords, GroundRollAndDefaultSpeed) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, json>> changes;
    bool airborne;
    std::optional<double> rollDegrees;  // as the service gives it
    double speed;
  };
  // A roll of 0 or below reads as absent, and so does a roll on the ground. A speed of 0 is a
  // value and stays, but null or -1 takes a default by altitude: 180 at 2000 ft, 220 at 2001 ft,
  // 430 at 20001 ft. The ground rows end at altitude 0 and so get 180.
  const std::vector<Case> cases = {
      {"roll 10 airborne", {{23, 10}}, true, 10.0, 190.3},
      {"roll 0", {{23, 0.0}}, true, std::nullopt, 190.3},
      {"roll -1", {{23, -1}}, true, std::nullopt, 190.3},
      {"roll on the ground", {{23, 10.0}, {5, 20.0}}, false, std::nullopt, 190.3},
      {"speed 0", {{20, 0}}, true, 2.5, 0.0},
      {"speed -1 at 2000 ft", {{20, -1}, {4, 2000}}, true, 2.5, 180.0},
      {"speed null at 2001 ft", {{20, nullptr}, {4, 2001}}, true, 2.5, 220.0},
      {"speed null at 5001 ft", {{20, nullptr}, {4, 5001}}, true, 2.5, 250.0},
      {"speed null at 10001 ft", {{20, nullptr}, {4, 10001}}, true, 2.5, 350.0},
      {"speed null at 20001 ft", {{20, nullptr}, {4, 20001}}, true, 2.5, 430.0},
      {"speed null on the ground", {{20, nullptr}, {5, 20.0}}, false, std::nullopt, 180.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto record = parse(withFields(c.changes));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->point.airborne, c.airborne);
    if (!c.airborne) {
      EXPECT_EQ(record->point.altitude, 0.0);
    }
    ASSERT_EQ(record->point.roll.has_value(), c.rollDegrees.has_value());
    if (c.rollDegrees) {
      EXPECT_DOUBLE_EQ(*record->point.roll, -*c.rollDegrees * degreesToRadians);
    }
    EXPECT_DOUBLE_EQ(record->point.speed, c.speed);
  }
}

TEST_F(LiveRecords, FailuresAreCaughtAndNothingStored) {
  // parse would clear the list, so this test fills jsonSlot itself. The size of 1 at the end shows
  // that the failures neither added a record nor removed this one.
  trafficClient.liveTraffic.push_back({});
  // Impossible position and heading: dropped without a log line; dataTime already set.
  trafficClient.jsonValues->jsonSlot = withFields({{1, 95.0}, {10, 1709208111.5}});
  EXPECT_NO_THROW(trafficClient.processLine());
  // dataTime is set before the position is checked, so a dropped aircraft still moves it on.
  EXPECT_EQ(trafficClient.dataTime.load(), 1709208111.5);
  trafficClient.jsonValues->jsonSlot = withFields({{25, 400.0}});
  EXPECT_NO_THROW(trafficClient.processLine());
  EXPECT_TRUE(log_.lines().empty());
  // A member that is no array: logged.
  for (json member : {json::object({{"a", 1}}), json("4ca7b5"), json(12.5), json(true)}) {
    // processLine catches the error itself and writes one line per member, so its caller sees no
    // exception.
    trafficClient.jsonValues->jsonSlot = member;
    EXPECT_NO_THROW(trafficClient.processLine());
  }
  EXPECT_EQ(trafficClient.liveTraffic.size(), 1u);
  const auto lines = log_.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "exception in processLine: live array expected, got object");
  EXPECT_EQ(lines[1], "exception in processLine: live array expected, got string");
  // A null member is an array of nulls: dropped silently, dataTime 0.
  trafficClient.jsonValues->jsonSlot = nullptr;
  trafficClient.processLine();
  EXPECT_EQ(trafficClient.dataTime.load(), 0.0);
  EXPECT_EQ(log_.lines().size(), 4u);
}

// The sets are filled after the range filter and before the ground filter. An aircraft out of
// range leaves no trace, while one on the ground too far from the park airport is in the sets
// although no record is stored. A missing callsign adds the hex id alone.
TEST_F(LiveRecords, CollectSeenFillsTheRecentSets) {
  parse(withFields({{0, "4ca7b5"}, {13, "RYR1AB"}}));
  {
    std::lock_guard lock(trafficClient.recentMutex);
    EXPECT_TRUE(trafficClient.recentCallsigns.empty());
    EXPECT_TRUE(trafficClient.recentHexIds.empty());
  }
  trafficClient.collectSeen = true;
  parse(withFields({{0, "4ca7b5"}, {13, "RYR1AB"}}));
  parse(withFields({{0, "3c6444"}, {13, "null"}}));                         // stored, no callsign
  parse(withFields({{0, "3c6445"}, {13, "DLH5"}, {1, 53.6}}));              // out of range: not seen
  parse(withFields({{0, "3c6446"}, {13, "DLH6"}, {5, 10.0}, {1, 52.42}}));  // seen, then dropped
  // Held to the end of the test, so it is taken after the last parse.
  std::lock_guard lock(trafficClient.recentMutex);
  EXPECT_EQ(trafficClient.recentCallsigns, (std::set<std::string>{"DLH6", "RYR1AB"}));
  EXPECT_EQ(trafficClient.recentHexIds, (std::set<std::uint32_t>{0x3c6444, 0x3c6446, 0x4ca7b5}));
}

// The steps build on each other and must keep their order: parse clears just the traffic list, so
// what was reported earlier decides what the next sighting reports.
TEST_F(LiveRecords, BlockedCallsignReportedOncePerCallsign) {
  const auto noticeCount = [] {
    std::lock_guard lock(simNoticeMutex);
    return simNotices.size();
  };
  BLOCK_CALLSIGN.setLive("ABC123");
  EXPECT_FALSE(parse(withFields({{13, "ABC123"}, {0, "4ca7b5"}})));
  EXPECT_EQ(gf_statusLineSnapshot().noticeText, "Reader: Live aircraft ABC123 blocked");
  ASSERT_EQ(noticeCount(), 1u);
  {
    std::lock_guard lock(simNoticeMutex);
    EXPECT_EQ(simNotices[0].kind, SimNoticeKind::CallsignBlocked);
    EXPECT_EQ(simNotices[0].aux, 0x4ca7b5);
    EXPECT_EQ(simNotices[0].objectId, 0u);
  }
  // Emptied so that a repeated report would show; the second sighting is dropped without one.
  gf_resetStatusLine();
  EXPECT_FALSE(parse(withFields({{13, "ABC123"}})));
  EXPECT_TRUE(parse(withFields({{13, "ABC1234"}})));
  EXPECT_EQ(gf_statusLineSnapshot().noticeText, "");
  EXPECT_EQ(noticeCount(), 1u);

  BLOCK_CALLSIGN.setLive("DEF456");
  EXPECT_TRUE(parse(withFields({{13, "ABC123"}})));
  // DEF456 is dropped at its first sighting, but the status line then tells of the release of
  // ABC123, which adds no notice. Its own report and notice come with the second sighting.
  EXPECT_FALSE(parse(withFields({{13, "DEF456"}, {0, "3c6444"}})));
  EXPECT_EQ(gf_statusLineSnapshot().noticeText, "Reader: Live aircraft ABC123 no longer blocked");
  EXPECT_EQ(noticeCount(), 1u);
  EXPECT_FALSE(parse(withFields({{13, "DEF456"}, {0, "3c6444"}})));
  EXPECT_EQ(gf_statusLineSnapshot().noticeText, "Reader: Live aircraft DEF456 blocked");
  ASSERT_EQ(noticeCount(), 2u);
  {
    std::lock_guard lock(simNoticeMutex);
    EXPECT_EQ(simNotices[1].aux, 0x3c6444);
  }
  EXPECT_EQ(lastBlockedCallsign, "DEF456");
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{"Reader: Live aircraft ABC123 blocked",
                                                    "Reader: Live aircraft ABC123 no longer blocked",
                                                    "Reader: Live aircraft DEF456 blocked"}));
}

}  // namespace
