/*
 * Runs members of a parked reply through trafficClient.processLine(key), where the key carries the
 * hex id, and checks the record that lands in parkedTraffic. The parser combines the seven fields
 * of an array with global reference tables, class switches, the park airport, stands and the
 * user's position, so the fixture sets these up afresh. parse stores the array in parkedJson and
 * returns the record or nothing. Further tests cover logged time errors and two steps on finished
 * lists: lf_dropStaleParked by half hour and lf_dedupeParked by stand and callsign.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "feed/parked_traffic_record.h"
#include "feed/reply_json.h"
#include "feed/service_client.h"
#include "refdata/reference_database.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"
#include "simlink/stand_lookup.h"
#include "simlink/user_aircraft.h"

using namespace hvl;
using nlohmann::json;

namespace {

// One member of a parked reply as the service sends it; seen 2024-02-29 12:00:00.5 UTC.
const char* const baseArrayText = R"([52.3098, 4.7621, "EHAM_D7", "B738", "PH-BXA", 1709208000.5, "KLM1234"])";
const char* const baseKey = "484506";

// Positions: 0 latitude, 1 longitude, 2 stand, 3 type, 4 registration, 5 time seen, 6 callsign.
json withFields(std::vector<std::pair<std::size_t, json>> changes) {
  json array = json::parse(baseArrayText);
  for (auto& [position, value] : changes) array[position] = std::move(value);
  return array;
}

class ParkedRecords : public ::testing::Test {
 protected:
  ParkedRecords() { reset(); }
  ~ParkedRecords() override {
    reset();
    // reset fills the reference tables with the sample data again, so they have to be emptied
    // after it, not before.
    lf_clearDbase();
  }

  static void reset() {
    lf_clearDbase();
    // C172 is in none of the class lists below and falls under the LIGHT_AIRCRAFT switch.
    validModels = {"B738", "A388", "B763", "B744", "B752", "C172", "EC35", "F16", "C56X", "B77W"};
    largeTypes = {"B738", "B752"};
    heavyTypes = {"A388", "B763", "B744", "B77W"};
    buzjetTypes = {"C56X"};
    rotorcraftTypes = {"EC35"};
    highPerfTypes = {"F16"};
    // D-ABYA has an operator besides its airline and G-NOTY has no type; rows of the large table
    // rely on both.
    dbaseRecords = {
        {"PH-BXA", {"KLM", "B738", "", false}},
        {"D-ABYA", {"DLH", "B744", "CLH", false}},
        {"G-NOTY", {"BAW", "", "", false}},
    };
    LIGHT_AIRCRAFT.liveValue = true;
    HELICOPTERS.liveValue = true;
    HIGH_PERF_AIRCRAFT.liveValue = true;
    parkAirport.set(AirportRecord{"EHAM", "AMS", 52.3086, 4.7639, -11.0});
    reservedStand.set("");
    parkingPositions.clear();
    gf_publishParkingStands();
    userOnGround = false;
    gf_setUserState({});
    trafficClient.parkedTraffic.clear();
    trafficClient.jsonValues->parkedJson = nullptr;
  }

  static std::optional<ParkedTrafficRecord> parse(json array, const std::string& key = baseKey) {
    trafficClient.parkedTraffic.clear();
    trafficClient.jsonValues->parkedJson = std::move(array);
    trafficClient.processLine(key);
    if (trafficClient.parkedTraffic.empty()) return std::nullopt;
    EXPECT_EQ(trafficClient.parkedTraffic.size(), 1u);
    return trafficClient.parkedTraffic.front();
  }

  testing_support::LogFixture log_;
};

TEST_F(ParkedRecords, BaseArrayIsReadWhole) {
  const auto record = parse(json::parse(baseArrayText));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->hexId, 0x484506u);
  EXPECT_DOUBLE_EQ(record->lat, 52.3098);
  EXPECT_DOUBLE_EQ(record->lon, 4.7621);
  // Counts half hours from midnight UTC: 12:00 gives 12 * 2 = 24, and the fraction of a second
  // plays no part.
  EXPECT_EQ(record->halfHour, 24);
  EXPECT_EQ(record->standName, "D7");
  EXPECT_EQ(record->identity.registration, "PH-BXA");
  // Comes from the reference record of PH-BXA; the array itself names no airline.
  EXPECT_EQ(record->identity.airline, "KLM");
  EXPECT_EQ(record->identity.type, "B738");
  EXPECT_EQ(record->identity.callsign, "KLM1234");
  EXPECT_EQ(record->identity.route.routeText(), std::string(8, ' '));
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(ParkedRecords, AcceptedAndDropped) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, json>> changes;
    // Null: dropped; else a check of the stored record.
    std::function<void(const ParkedTrafficRecord&)> check;
    std::function<void()> setup = {};
    std::string key = baseKey;
  };
  const auto callsign = [](std::string expected) {
    return [expected](const ParkedTrafficRecord& r) { EXPECT_EQ(r.identity.callsign, expected); };
  };
  const auto type = [](std::string expected) {
    return [expected](const ParkedTrafficRecord& r) { EXPECT_EQ(r.identity.type, expected); };
  };
  // Checks nothing further; being non-null, it marks the row as accepted.
  const auto stored = [](const ParkedTrafficRecord&) {};
  // Many rows set the registration to "" or "X" on purpose: a known one would bring its own type
  // and fill a missing callsign, hiding what the row tests. One leading dot is taken off a
  // callsign, so "..ABC" becomes ".ABC". The time 1709209800 is 12:30 UTC, hence half hour 25.
  const std::vector<Case> cases = {
      // Key.
      {"key 2710 (10000)", {}, nullptr, {}, "2710"},
      {"key 2711", {}, [](const ParkedTrafficRecord& r) { EXPECT_EQ(r.hexId, 10001u); }, {}, "2711"},
      {"key -1", {}, nullptr, {}, "-1"},
      {"key beyond 24 bits", {}, nullptr, {}, "1000000"},
      {"key empty", {}, nullptr, {}, ""},
      // Time seen.
      {"seen with fraction", {{5, 1709208000.9}}, [](const ParkedTrafficRecord& r) { EXPECT_EQ(r.halfHour, 24); }},
      {"seen as integer", {{5, 1709209800}}, [](const ParkedTrafficRecord& r) { EXPECT_EQ(r.halfHour, 25); }},
      {"seen at 23:59", {{5, 1709251199.0}}, [](const ParkedTrafficRecord& r) { EXPECT_EQ(r.halfHour, 47); }},
      // Registration.
      {"registration null, type kept",
       {{4, "null"}},
       [](const ParkedTrafficRecord& r) {
         // Without a usable registration there is no lookup: the airline stays empty and the
         // array's own type decides.
         EXPECT_EQ(r.identity.registration, "");
         EXPECT_EQ(r.identity.airline, "");
       }},
      {"registration of 13 characters",
       {{4, "PH-ABCDEFGHIJ"}},
       [](const ParkedTrafficRecord& r) { EXPECT_EQ(r.identity.registration, ""); }},
      {"registration as number",
       {{4, 1234}},
       [](const ParkedTrafficRecord& r) { EXPECT_EQ(r.identity.registration, ""); }},
      // Type.
      {"A380 stored as A388", {{3, "A380"}, {4, ""}}, type("A388")},
      {"B767 stored as B763", {{3, "B767"}, {4, ""}}, type("B763")},
      {"B747 stored as B744", {{3, "B747"}, {4, ""}}, type("B744")},
      {"B757 stored as B752", {{3, "B757"}, {4, ""}}, type("B752")},
      {"a380 unchanged, not a model", {{3, "a380"}, {4, ""}}, nullptr},
      {"ZZZZ without registration", {{3, "ZZZZ"}, {4, ""}}, nullptr},
      {"type 0 but known registration", {{3, "0"}}, type("B738")},
      // Callsign.
      {"callsign .ABC123", {{6, ".ABC123"}}, callsign("ABC123")},
      {"callsign ..ABC", {{6, "..ABC"}}, callsign(".ABC")},
      {"callsign ABC00000", {{6, "ABC00000"}, {4, "X"}}, callsign("")},
      {"callsign with at sign", {{6, "AB@C"}, {4, "X"}}, callsign("")},
      {"callsign null", {{6, "null"}, {4, "X"}}, callsign("")},
      {"callsign of 9 characters", {{6, "ABCDEFGHI"}, {4, "X"}}, callsign("")},
      {"callsign of 8 characters", {{6, "ABCDEFGH"}}, callsign("ABCDEFGH")},
      {"callsign from found registration", {{6, nullptr}}, callsign("PH-BXA")},
      {"no callsign, registration unknown", {{6, nullptr}, {4, "PH-ZZZ"}}, callsign("")},
      // Reference data.
      {"registration written without dash",
       {{4, "PHBXA"}, {3, "0"}},
       [](const ParkedTrafficRecord& r) {
         // The lookup finds PH-BXA in spite of the missing dash, and its type replaces the
         // unusable "0". The registration is kept as the service wrote it.
         EXPECT_EQ(r.identity.airline, "KLM");
         EXPECT_EQ(r.identity.type, "B738");
         EXPECT_EQ(r.identity.registration, "PHBXA");
       }},
      {"operator before airline",
       {{4, "D-ABYA"}},
       [](const ParkedTrafficRecord& r) {
         // The operator CLH goes before the airline DLH, and the record's B744 replaces the
         // array's B738. An empty type replaces it too, which is why G-NOTY in the next row is
         // dropped.
         EXPECT_EQ(r.identity.airline, "CLH");
         EXPECT_EQ(r.identity.type, "B744");
       }},
      {"found record without type", {{4, "G-NOTY"}}, nullptr},
      // Class switches.
      {"light on", {{3, "C172"}, {4, ""}}, stored},
      {"light off", {{3, "C172"}, {4, ""}}, nullptr, [] { LIGHT_AIRCRAFT.liveValue = false; }},
      {"large with light off", {}, stored, [] { LIGHT_AIRCRAFT.liveValue = false; }},
      {"helicopter off", {{3, "EC35"}, {4, ""}}, nullptr, [] { HELICOPTERS.liveValue = false; }},
      {"high performance off", {{3, "F16"}, {4, ""}}, nullptr, [] { HIGH_PERF_AIRCRAFT.liveValue = false; }},
      {"bizjet with every switch off",
       {{3, "C56X"}, {4, ""}},
       stored,
       [] {
         // C56X is listed in buzjetTypes, which none of these three switches governs.
         LIGHT_AIRCRAFT.liveValue = false;
         HELICOPTERS.liveValue = false;
         HIGH_PERF_AIRCRAFT.liveValue = false;
       }},
      // Stand.
      {"stand as number", {{2, 7}}, nullptr},
      {"stand null", {{2, nullptr}}, nullptr},
      {"empty stand, no reserved stand", {{2, ""}}, nullptr},
      {"empty stand, reserved stand set", {{2, ""}}, nullptr, [] { reservedStand.set("D7"); }},
      {"reserved stand under the airport prefix", {}, nullptr, [] { reservedStand.set("D7"); }},
      {"other stand than reserved",
       {{2, "EHAM_D8"}},
       [](const ParkedTrafficRecord& r) { EXPECT_EQ(r.standName, "D8"); },
       [] { reservedStand.set("D7"); }},
      {"stand of another airport keeps its prefix",
       {{2, "EHLE_D7"}},
       [](const ParkedTrafficRecord& r) { EXPECT_EQ(r.standName, "EHLE_D7"); },
       [] { reservedStand.set("D7"); }},
      {"stand without prefix", {{2, "D7"}}, [](const ParkedTrafficRecord& r) { EXPECT_EQ(r.standName, "D7"); }},
      {"stand named only the prefix",
       {{2, "EHAM_"}},
       [](const ParkedTrafficRecord& r) { EXPECT_EQ(r.standName, "EHAM_"); }},
      {"user aircraft on the stand",
       {},
       nullptr,
       [] {
         // The user is on the ground within 3 m of D7, so that stand counts as taken and its
         // parked aircraft is dropped.
         parkingPositions = {{"D6", {52.3090, 4.7610}, 0.0, 1, false}, {"D7", {52.3098, 4.7621}, 0.0, 2, false}};
         userOnGround = true;
         UserAircraftState user;
         user.lat = 52.30982;
         user.lon = 4.76212;
         gf_setUserState(user);
       }},
      {"user aircraft airborne above the stand",
       {},
       stored,
       [] {
         // userOnGround is still false from reset, so being right above the stand does not take
         // it.
         parkingPositions = {{"D7", {52.3098, 4.7621}, 0.0, 1, false}};
         UserAircraftState user;
         user.lat = 52.3098;
         user.lon = 4.7621;
         gf_setUserState(user);
       }},
      {"user aircraft on another stand",
       {},
       stored,
       [] {
         parkingPositions = {{"D6", {52.3090, 4.7610}, 0.0, 1, false}, {"D7", {52.3098, 4.7621}, 0.0, 2, false}};
         userOnGround = true;
         UserAircraftState user;
         user.lat = 52.3090;
         user.lon = 4.7610;
         gf_setUserState(user);
       }},
      // Position.
      {"impossible latitude", {{0, 91.0}}, nullptr},
      {"next to 0/0", {{0, 0.0005}, {1, 0.01}}, nullptr},
      {"whole degrees read as numbers",
       {{0, 52}, {1, 5}},
       [](const ParkedTrafficRecord& r) {
         EXPECT_EQ(r.lat, 52.0);
         EXPECT_EQ(r.lon, 5.0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    if (c.setup) c.setup();
    // A setup may have replaced parkingPositions after reset published the empty list, so the
    // stands are published again before the parse.
    gf_publishParkingStands();
    const auto record = parse(withFields(c.changes), c.key);
    // Has to be fatal: if a row expected a drop and a record came, the next line would call an
    // empty std::function, which throws.
    ASSERT_EQ(record.has_value(), c.check != nullptr);
    if (record) c.check(*record);
  }
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(ParkedRecords, BadTimeIsLoggedAndDropped) {
  // Null and text fail the conversion to a number; the two huge values are numbers but no usable
  // time. Their log lines, the third and fourth, are counted and not compared.
  for (json seen : {json(nullptr), json("1709208000"), json(1e300), json(-1e300)}) {
    SCOPED_TRACE(seen.dump());
    EXPECT_FALSE(parse(withFields({{5, seen}})));
  }
  EXPECT_FALSE(parse(json::object({{"a", 1}})));
  EXPECT_FALSE(parse(nullptr));  // the time is required
  const auto lines = log_.lines();
  ASSERT_EQ(lines.size(), 6u);
  // The text after the prefix is nlohmann::json's own wording, so a change of library can require
  // a change here.
  EXPECT_EQ(lines[0], "exception in processLine: [json.exception.type_error.302] type must be number, but is null");
  EXPECT_EQ(lines[1], "exception in processLine: [json.exception.type_error.302] type must be number, but is string");
  EXPECT_EQ(lines[4], "exception in processLine: parked array expected, got object");
  // In a null array position 5 reads as null, so the message is the same as for a null time.
  EXPECT_EQ(lines[5], lines[0]);
}

ParkedTrafficRecord parked(std::string stand, std::string callsign, std::int32_t halfHour = 0) {
  ParkedTrafficRecord record;
  record.standName = std::move(stand);
  record.identity.callsign = std::move(callsign);
  record.halfHour = halfHour;
  return record;
}

TEST_F(ParkedRecords, DropStaleKeepsOrder) {
  const std::vector<ParkedTrafficRecord> records = {parked("A", "", 0), parked("B", "", 3), parked("C", "", 47),
                                                    parked("D", "", 2), parked("E", "", 4)};
  // The one list is thinned step by step, so the limits have to fall, 47, 3, 0; a record once
  // removed does not come back.
  std::vector<ParkedTrafficRecord> list = records;
  MAX_FIT.liveValue = 47;
  EXPECT_EQ(lf_dropStaleParked(list), 0u);
  EXPECT_EQ(list.size(), 5u);
  MAX_FIT.liveValue = 3;
  // C (47) and E (4) exceed 3 and go, while B with exactly 3 stays: the limit is inclusive. The
  // return value is the number removed.
  EXPECT_EQ(lf_dropStaleParked(list), 2u);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].standName, "A");
  EXPECT_EQ(list[1].standName, "B");
  EXPECT_EQ(list[2].standName, "D");
  MAX_FIT.liveValue = 0;
  EXPECT_EQ(lf_dropStaleParked(list), 2u);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].standName, "A");
}

TEST_F(ParkedRecords, DedupeKeepsTheFirstPerStandAndCallsign) {
  struct Case {
    const char* name;
    std::vector<ParkedTrafficRecord> records;
    std::vector<std::string> keptStands;
    bool changed;
  };
  // A record is left out when its stand or its callsign was already kept. Empty callsigns do not
  // count as equal, so both stands stay, but empty stand names do, so the second goes. The flag
  // tells whether something was left out.
  const std::vector<Case> cases = {
      {"nothing left out", {parked("D7", "KLM1"), parked("D8", "KLM2"), parked("D9", "")}, {"D7", "D8", "D9"}, false},
      {"same stand", {parked("D7", "KLM1"), parked("D7", "KLM2"), parked("D8", "KLM3")}, {"D7", "D8"}, true},
      {"same callsign", {parked("D7", "KLM1"), parked("D8", "KLM1")}, {"D7"}, true},
      {"empty callsigns on two stands", {parked("D7", ""), parked("D8", "")}, {"D7", "D8"}, false},
      {"two empty stand names", {parked("", "KLM1"), parked("", "KLM2")}, {""}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ParkedTrafficRecord> target;
    bool changed = false;
    lf_dedupeParked(c.records.cbegin(), c.records.cend(), target, changed);
    EXPECT_EQ(changed, c.changed);
    std::vector<std::string> stands;
    for (const auto& r : target) stands.push_back(r.standName);
    EXPECT_EQ(stands, c.keptStands);
    if (!target.empty()) {
      // The stand names cannot tell which of two records on D7 was kept; the callsign, KLM1 and
      // not KLM2, shows that it was the first.
      EXPECT_EQ(target[0].identity.callsign, c.records[0].identity.callsign);
    }
  }
}

}  // namespace
