/*
 * Checks how answers about the user aircraft change the shared state in hvl: title, half wing
 * span, on-ground flag, position, simulated time and stand. Some tests build an answer block by
 * hand and pass it straight to the message handler; others set up the fake simulator and let
 * dispatch() or run() bring the answers. Order matters in both: the title has to arrive before a
 * model whose type is deduced from it, on-ground answers count only once a state answer has given
 * a position, and the first state answer is the reference for later jumps. The fixture fills the
 * type tables before each of its tests and clears them and the stands afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "airports/parking_position.h"
#include "link_fixture.h"
#include "platform/simapi/ids.h"
#include "refdata/reference_database.h"
#include "shell/errors.h"
#include "simlink/requests.h"
#include "simlink/stand_lookup.h"

namespace sa = hvl::simapi;
using link_testing::contains;
using link_testing::count;

namespace {

// Title and model lines are logged behind these ten spaces. linesStartingWith matches from the
// first character, so its prefixes have to include them.
const std::string indent = "          ";
// Compared whole with the notice on the status line, so any change to the wording must be made
// here too.
const std::string spanUnknownNotice =
    "User aircraft wing span unknown, max is taken instead, please report in my Forum!";

// A nautical mile is 1852 m, so a half span of 17.9 m becomes about 0.00967 nm. Log lines give the
// same span in metres.
constexpr double metresToNm(double metres) { return metres / 1852.0; }

// Near the stands of the fixture's park airport.
constexpr double homeLat = 52.3086;
constexpr double homeLon = 4.7639;

sa::RecvSimObjectData answerTo(std::uint32_t requestId, std::vector<std::byte> data, sa::ObjectId objectId = 1) {
  sa::RecvSimObjectData m;
  m.requestId = requestId;
  m.objectId = objectId;
  m.data = std::move(data);
  return m;
}

// Written with a variable-length string, unlike the model, so a test can send a title of any
// length.
sa::RecvSimObjectData titleAnswer(const std::string& title) {
  sa::DataWriter w;
  w.stringV(title);
  return answerTo(sa::REQ_USER_TITLE, w.take());
}

// The model travels in a fixed field of 32 bytes, so even an empty model gives a full-sized
// answer. That separates the empty case (error 71) from the truncated one (error 73).
sa::RecvSimObjectData modelAnswer(const std::string& model) {
  sa::DataWriter w;
  w.string32(model);
  return answerTo(sa::REQ_USER_MODEL, w.take());
}

sa::RecvSimObjectData onGroundAnswer(std::int64_t value) {
  sa::DataWriter w;
  w.int64(value);
  return answerTo(sa::REQ_USER_ON_GROUND, w.take());
}

// The answer block of the state definition, laid out as the simulator sends it.
sa::RecvSimObjectData stateAnswer(const hvl::UserAircraftState& s, sa::ObjectId objectId = 1) {
  // Fields are found by position alone: eight doubles, then four 64-bit integers, 12 * 8 = 96
  // bytes. Reordering either list would put values into the wrong fields without any error.
  sa::DataWriter w;
  for (double v : {s.lat, s.lon, s.pitch, s.bank, s.heading, s.altitude, s.heightAboveGround, s.groundSpeed})
    w.float64(v);
  for (std::int64_t v : {s.zuluTime, s.zuluDayOfYear, s.zuluYear, s.lightStates}) w.int64(v);
  return answerTo(sa::REQ_USER_STATE, w.take(), objectId);
}

// Gives a valid date, 1 January 2024, because a state answer also sets the simulated time. The
// fields not set here keep the defaults of the struct.
hvl::UserAircraftState at(double lat, double lon) {
  hvl::UserAircraftState s;
  s.lat = lat;
  s.lon = lon;
  s.zuluYear = 2024;
  s.zuluDayOfYear = 1;
  return s;
}

// Calls the handler directly on the test's own thread of control, so an exception it throws
// reaches the test, and its effects can be checked as soon as this returns.
void deliver(const sa::RecvSimObjectData& m) { hvl::lf_onSimObjectData(m); }

// A small type table: categories, own half spans and one category average.
void setReferenceData() {
  // The gaps in this table are deliberate inputs. B738 is Large but has no span of its own, so it
  // takes the Large average of 16.5 m. A388 has a span equal to maxHalfSpan, which makes it count
  // as unknown. A321 is in no list and ends up Light, a category given no average here.
  hvl::lf_clearDbase();
  hvl::largeTypes = {"A319", "A320", "B738", "E190"};
  hvl::heavyTypes = {"A388"};
  hvl::halfSpans = {
      {"A319", metresToNm(17.2)}, {"A320", metresToNm(17.9)}, {"E190", metresToNm(14.3)}, {"A388", metresToNm(39.9)}};
  hvl::maxHalfSpan = metresToNm(39.9);
  hvl::averageHalfSpans[static_cast<std::size_t>(hvl::AircraftCategory::Large)] = metresToNm(16.5);
}

class UserAircraftAnswers : public link_testing::LinkFixture {
 protected:
  UserAircraftAnswers() { setReferenceData(); }
  ~UserAircraftAnswers() override {
    // These tables are globals and would leak into the next test. Publishing after the clear
    // replaces the stands published by a test with an empty set.
    hvl::lf_clearDbase();
    hvl::parkingPositions.clear();
    hvl::gf_publishParkingStands();
  }
};

std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> r;
  // rfind with start position 0 can match only at the very beginning, so a line with the prefix
  // further in is not taken.
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) r.push_back(l);
  return r;
}

}  // namespace

// --- Title ---

TEST_F(UserAircraftAnswers, TitleIsKeptShownAndLoggedOnlyWhenItChanges) {
  const std::string sixty(60, 'T');
  const std::string first48(48, 'T');
  deliver(titleAnswer(sixty));
  EXPECT_EQ(hvl::userTitle.get(), first48);
  EXPECT_EQ(hvl::mainWindowState.userTitleText.get(), first48);

  // The same title, and one that differs only past the cut, change nothing.
  hvl::mainWindowState.userTitleText.set("untouched");
  // Both titles cut down to the same 48 bytes as the kept one. The comparison must therefore use
  // the cut title: comparing the full text would overwrite the marker and log a second line.
  deliver(titleAnswer(sixty));
  deliver(titleAnswer(first48 + "different tail"));
  EXPECT_EQ(hvl::mainWindowState.userTitleText.get(), "untouched");
  EXPECT_EQ(count(log.lines(), indent + "SimConnect: User aircraft title: " + first48), 1u);

  deliver(titleAnswer("Aerosoft A320 Lufthansa"));
  EXPECT_EQ(hvl::userTitle.get(), "Aerosoft A320 Lufthansa");
  EXPECT_EQ(hvl::mainWindowState.userTitleText.get(), "Aerosoft A320 Lufthansa");
  EXPECT_EQ(log.lines().back(), indent + "SimConnect: User aircraft title: Aerosoft A320 Lufthansa");
}

TEST_F(UserAircraftAnswers, AnEmptyTitleIsOnlyLogged) {
  // Seeding both places with an earlier title shows that an empty answer leaves them alone instead
  // of blanking them.
  hvl::userTitle.set("Previous title");
  hvl::mainWindowState.userTitleText.set("Previous title");
  deliver(titleAnswer(""));
  EXPECT_EQ(hvl::userTitle.get(), "Previous title");
  EXPECT_EQ(hvl::mainWindowState.userTitleText.get(), "Previous title");
  const auto lines = log.lines();
  EXPECT_EQ(count(lines, "! title of your ac is empty?"), 1u);
  EXPECT_TRUE(linesStartingWith(lines, indent + "SimConnect: User aircraft title").empty());
}

TEST_F(UserAircraftAnswers, ALongTitleIsCutAtACharacterBoundaryNeverInsideOne) {
  const std::string e2 = "\xC3\xA9";          // é, 2 bytes
  const std::string e3 = "\xE2\x82\xAC";      // €, 3 bytes
  const std::string e4 = "\xF0\x9F\x98\x80";  // 😀, 4 bytes
  struct Case {
    const char* what;
    std::string title;
    std::string kept;
  };
  // A character that would cross byte 48 is dropped whole, so the result may be shorter than 48
  // bytes. With 47 letters and a 2-byte character, byte 49 would be needed and 47 bytes remain;
  // with 46 letters the character ends exactly on byte 48 and stays. A 4-byte character starting
  // on byte 46 leaves 45. Kept text is thus valid UTF-8 whenever the title was.
  const std::vector<Case> cases = {
      // Byte positions count from 1; the first 48 bytes are kept.
      {"exactly 48 ASCII bytes", std::string(48, 'a'), std::string(48, 'a')},
      {"2-byte character on bytes 48-49", std::string(47, 'a') + e2 + "zz", std::string(47, 'a')},
      {"2-byte character on bytes 47-48", std::string(46, 'a') + e2 + "zz", std::string(46, 'a') + e2},
      {"3-byte character on bytes 47-49", std::string(46, 'a') + e3 + "zz", std::string(46, 'a')},
      {"3-byte character on bytes 48-50", std::string(47, 'a') + e3 + "zz", std::string(47, 'a')},
      {"3-byte character on bytes 46-48", std::string(45, 'a') + e3 + "zz", std::string(45, 'a') + e3},
      {"4-byte character on bytes 46-49", std::string(45, 'a') + e4 + "zz", std::string(45, 'a')},
      {"4-byte character on bytes 47-50", std::string(46, 'a') + e4 + "zz", std::string(46, 'a')},
      {"4-byte character on bytes 48-51", std::string(47, 'a') + e4 + "zz", std::string(47, 'a')},
      {"4-byte character on bytes 45-48", std::string(44, 'a') + e4 + "zz", std::string(44, 'a') + e4},
      {"multi-byte text throughout",
       [&] {
         std::string t;
         for (int i = 0; i < 20; ++i) t += e3;  // 60 bytes
         return t;
       }(),
       [&] {
         std::string t;
         for (int i = 0; i < 16; ++i) t += e3;  // 48 bytes
         return t;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An unchanged title is neither shown nor logged. Emptying the kept one makes each case a
    // change, so the last log line belongs to this case whatever the previous one left.
    hvl::userTitle.set({});
    deliver(titleAnswer(c.title));
    EXPECT_EQ(hvl::userTitle.get(), c.kept);
    EXPECT_EQ(hvl::mainWindowState.userTitleText.get(), c.kept);
    EXPECT_EQ(log.lines().back(), indent + "SimConnect: User aircraft title: " + c.kept);
  }
}

// --- Model ---

struct ModelCase {
  const char* name;
  std::string title;
  std::string model;
  std::optional<std::string> line;  // the model line after the indent; none for the camera kinds
  // Also decides the notice: a case with an unknown span expects it once in the log and on the
  // status line, a known one expects none.
  bool spanKnown;
  double halfSpan;  // nm; negative for maxHalfSpan
};

class UserModelAnswer : public UserAircraftAnswers, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(UserModelAnswer, SetsTheHalfSpanTheIndicatorAndOneLine) {
  const ModelCase& c = GetParam();
  // The title goes first because handling the model reads the kept title when it has to deduce a
  // type.
  deliver(titleAnswer(c.title));
  // The indicator starts at the opposite value so that both directions are seen.
  hvl::mainWindowState.userWingspanKnown = !c.spanKnown;
  deliver(modelAnswer(c.model));

  // An unknown span is replaced by the largest one in the table, 39.9 m or about 0.0215 nm, rather
  // than by zero.
  const double expectedSpan = c.halfSpan < 0 ? hvl::maxHalfSpan : c.halfSpan;
  EXPECT_DOUBLE_EQ(hvl::userHalfSpan.load(), expectedSpan);
  EXPECT_EQ(hvl::mainWindowState.userWingspanKnown.load(), c.spanKnown);

  const auto lines = log.lines();
  // The raw line is expected for the camera kinds too, although they get no model line.
  EXPECT_EQ(count(lines, indent + "model raw: " + c.model + " "), 1u);
  const auto modelLines = linesStartingWith(lines, indent + "SimConnect: User aircraft model");
  if (c.line) {
    EXPECT_EQ(modelLines, (std::vector<std::string>{indent + *c.line}));
  } else {
    EXPECT_TRUE(modelLines.empty());
  }
  const bool noticeExpected = !c.spanKnown;
  EXPECT_EQ(hvl::gf_statusLineSnapshot().noticeText, noticeExpected ? spanUnknownNotice : "");
  EXPECT_EQ(count(lines, spanUnknownNotice), noticeExpected ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Models, UserModelAnswer,
    ::testing::Values(
        ModelCase{"ShortModelWithItsOwnSpan", "Fake Airliner VNTR", "A320",
                  "SimConnect: User aircraft model: A320, half wing span: 17.9 meter, category: Large", true,
                  metresToNm(17.9)},
        ModelCase{"ShortModelTakesItsCategoryAverage", "Fake Airliner VNTR", "B738",
                  "SimConnect: User aircraft model: B738, half wing span: 16.5 meter, category: Large", true,
                  metresToNm(16.5)},
        ModelCase{"ShortModelWhoseSpanIsTheMaximumCountsAsUnknown", "Fake Airliner VNTR", "A388",
                  "SimConnect: User aircraft model: A388, category: Heavy", false, -1.0},
        ModelCase{"FiveCharactersIsNoTypeCode", "Fake Airliner VNTR", "A320N",
                  "SimConnect: User aircraft model: A320N, category: Light", false, -1.0},
        ModelCase{"LongModelWithoutAHelpfulTitle", "Fake Airliner VNTR", "Boeing 737-800",
                  "SimConnect: User aircraft model: Boeing 737-800, category: Light", false, -1.0},
        ModelCase{"LongModelDeducedFromAnAerosoftA320Title", "Aerosoft A320 Lufthansa D-AIZA", "AIRBUS-A320",
                  "SimConnect: User aircraft model deduced from title: A320, half wing span: 17.9 meter, "
                  "category: Large",
                  true, metresToNm(17.9)},
        ModelCase{"TitleOfExactlyThePrefixIsEnough", "Aerosoft A319", "AIRBUS-A319",
                  "SimConnect: User aircraft model deduced from title: A319, half wing span: 17.2 meter, "
                  "category: Large",
                  true, metresToNm(17.2)},
        ModelCase{"DeducedTypeWithoutASpanFallsBackToTheMaximum", "Aerosoft A321 Sharklets", "AIRBUS-A321",
                  "SimConnect: User aircraft model deduced from title: A321, category: Light", false, -1.0},
        ModelCase{"ThePrefixIsCaseSensitive", "AEROSOFT A320 Lufthansa", "AIRBUS-A320",
                  "SimConnect: User aircraft model: AIRBUS-A320, category: Light", false, -1.0},
        ModelCase{"CamerapodTakesTheE190Span", "Aerosoft A320 Lufthansa", "camerapod", std::nullopt, true,
                  metresToNm(14.3)},
        ModelCase{"CrewVesselTakesTheE190Span", "Fake Airliner VNTR", "Crew Vessel 2", std::nullopt, true,
                  metresToNm(14.3)}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

TEST_F(UserAircraftAnswers, AnEmptyModelIsTheUsersErrorSeventyOne) {
  try {
    deliver(modelAnswer(""));
    // Reached only if the handler returns normally. FAIL() records the failure and leaves the
    // test, so the catch below does not see it.
    FAIL() << "nothing thrown";
  } catch (const hvl::UserErrorException& e) {
    EXPECT_STREQ(e.what(), "71: atc_model= in [General] section of your aircraft.cfg is empty or missing");
  }
  // The empty model is rejected before the raw line is written.
  EXPECT_TRUE(linesStartingWith(log.lines(), indent + "model raw").empty());
}

TEST_F(UserAircraftAnswers, AMalformedModelAnswerIsTheUsersErrorSeventyThree) {
  // Shorter than the 32 bytes of the model text.
  for (std::size_t size : {std::size_t{0}, std::size_t{8}, std::size_t{31}}) {
    SCOPED_TRACE(size);
    try {
      deliver(answerTo(sa::REQ_USER_MODEL, std::vector<std::byte>(size, std::byte{'A'})));
      FAIL() << "nothing thrown";
    } catch (const hvl::UserErrorException& e) {
      EXPECT_STREQ(e.what(), "73: It looks like you have not selected an aircraft as user vehicle");
    }
  }
  // The answer is not mistaken for a short answer of another request.
  EXPECT_TRUE(linesStartingWith(log.lines(), "===> answer to request").empty());
}

TEST_F(UserAircraftAnswers, TitleAndModelThroughTheSimulatorDeduceTheTypeFromTheTitle) {
  auto user = hvl::fakesim::FakeSimulator::defaultUser();
  user.title = "Aerosoft A320 Lufthansa D-AIZA";
  user.model = "AIRBUS-A320";
  sim.setUserAircraft(user);
  // The steps depend on each other: connect, register the data definitions, send the requests,
  // then dispatch the answers. The aircraft is set before the request so that its title and model
  // are the ones answered.
  connect();
  hvl::lf_defineSimConnectData();
  hvl::gf_requestUserTitleAndModel();
  dispatch();
  EXPECT_EQ(hvl::userTitle.get(), "Aerosoft A320 Lufthansa D-AIZA");
  EXPECT_DOUBLE_EQ(hvl::userHalfSpan.load(), metresToNm(17.9));
  EXPECT_TRUE(contains(log.lines(), indent +
                                        "SimConnect: User aircraft model deduced from title: A320, half wing span: "
                                        "17.9 meter, category: Large"));
}

TEST_F(UserAircraftAnswers, AnEmptyModelFromTheSimulatorEndsTheDispatchWithErrorSeventyOne) {
  auto user = hvl::fakesim::FakeSimulator::defaultUser();
  user.model = "";
  sim.setUserAircraft(user);
  connect();
  hvl::lf_defineSimConnectData();
  hvl::gf_requestUserTitleAndModel();
  // The error passes out through dispatch() instead of being swallowed there, so the caller of the
  // dispatch has to deal with it.
  EXPECT_THROW(dispatch(), hvl::UserErrorException);
  // The title came first and was taken.
  EXPECT_EQ(hvl::userTitle.get(), user.title);
}

// --- The once-a-second answer ---

TEST(UserPosition, UnsetOnlyInsideTheSimulatorsStartingBox) {
  struct Case {
    double lat, lon;
    bool unset;
  };
  // The box runs from 0 to 0.0009 degrees of latitude and from 0 to 0.05 degrees of longitude,
  // edges included. Both coordinates must lie inside: 0.00091 north or 0.0501 east is already a
  // real position, and so is anything slightly negative.
  const std::vector<Case> cases = {
      {0.0, 0.0, true},     {0.0009, 0.05, true},  {0.0005, 0.02, true}, {0.00091, 0.0, false},
      {0.0, 0.0501, false}, {-0.0001, 0.0, false}, {0.0, -0.01, false},  {homeLat, homeLon, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << ", " << c.lon);
    EXPECT_EQ(hvl::gf_positionUnset(c.lat, c.lon), c.unset);
  }
}

TEST_F(UserAircraftAnswers, OnGroundAnswersTickWhileThePositionIsUnsetButChangeNothingElse) {
  for (std::int64_t value : {1, 0, 1}) {
    // Cleared before each answer, so a tick left by the previous one cannot satisfy the check.
    hvl::secondTick = false;
    deliver(onGroundAnswer(value));
    EXPECT_TRUE(hvl::secondTick);
    EXPECT_FALSE(hvl::userOnGround);
    EXPECT_FALSE(hvl::userPositionKnown);
  }
  // Gives the link a position outside the starting box. From here on the same on-ground answers
  // change the flag as well as the tick.
  deliver(stateAnswer(at(homeLat, homeLon)));
  for (std::int64_t value : {1, 0}) {
    hvl::secondTick = false;
    deliver(onGroundAnswer(value));
    EXPECT_TRUE(hvl::secondTick);
    EXPECT_EQ(hvl::userOnGround.load(), value != 0);
    EXPECT_TRUE(hvl::userPositionKnown);
  }
}

TEST_F(UserAircraftAnswers, ThePerSecondRequestTicksEverySecondThroughTheSimulator) {
  const sa::Handle h = connect();
  hvl::lf_defineSimConnectData();
  ASSERT_TRUE(sa::succeeded(sa::requestDataOnSimObject(h, sa::REQ_USER_ON_GROUND, sa::DEF_USER_ON_GROUND,
                                                       sa::OBJECT_ID_USER, sa::Period::second)));
  dispatch();
  // exchange(false) reads the tick and clears it in one step, so the next check sees only ticks
  // that came later.
  EXPECT_TRUE(hvl::secondTick.exchange(false));
  // The fake user stands on the ground, but its position is not known yet.
  EXPECT_FALSE(hvl::userOnGround);
  EXPECT_FALSE(hvl::userPositionKnown);

  // Stops one millisecond short of the period, then completes it, which pins the tick to a full
  // second rather than to every dispatch.
  run(std::chrono::milliseconds(999));
  EXPECT_FALSE(hvl::secondTick);
  run(std::chrono::milliseconds(1));
  EXPECT_TRUE(hvl::secondTick.exchange(false));
  EXPECT_FALSE(hvl::userOnGround);

  // Once a state answer has set the position, the next answer counts.
  hvl::gf_requestUserState();
  dispatch();
  run(std::chrono::milliseconds(1000));
  EXPECT_TRUE(hvl::secondTick.exchange(false));
  EXPECT_TRUE(hvl::userOnGround);
  EXPECT_TRUE(hvl::userPositionKnown);

  auto airborne = hvl::fakesim::FakeSimulator::defaultUser();
  airborne.onGround = false;
  sim.setUserAircraft(airborne);
  run(std::chrono::milliseconds(1000));
  EXPECT_TRUE(hvl::secondTick.exchange(false));
  EXPECT_FALSE(hvl::userOnGround);
}

// --- The state answer ---

TEST_F(UserAircraftAnswers, StateAnswerIsStoredFieldByFieldWithTheObjectIdAndSimTime) {
  // The eight doubles all differ, and so do the four integers, so two fields swapped within either
  // group would fail a comparison. Southern latitude and negative bank show that signs survive.
  hvl::UserAircraftState s;
  s.lat = -33.9461;
  s.lon = 151.1772;
  s.pitch = 0.05;
  s.bank = -0.1;
  s.heading = 3.0;
  s.altitude = 21.0;
  s.heightAboveGround = 4.5;
  s.groundSpeed = 12.25;
  s.zuluTime = 43200;
  s.zuluDayOfYear = 60;
  s.zuluYear = 2024;
  s.lightStates = 0x15;
  deliver(stateAnswer(s, 7));
  const hvl::UserAircraftState got = hvl::gf_userStateCopy();
  EXPECT_EQ(got.lat, s.lat);
  EXPECT_EQ(got.lon, s.lon);
  EXPECT_EQ(got.pitch, s.pitch);
  EXPECT_EQ(got.bank, s.bank);
  EXPECT_EQ(got.heading, s.heading);
  EXPECT_EQ(got.altitude, s.altitude);
  EXPECT_EQ(got.heightAboveGround, s.heightAboveGround);
  EXPECT_EQ(got.groundSpeed, s.groundSpeed);
  EXPECT_EQ(got.zuluTime, s.zuluTime);
  EXPECT_EQ(got.zuluDayOfYear, s.zuluDayOfYear);
  EXPECT_EQ(got.zuluYear, s.zuluYear);
  EXPECT_EQ(got.lightStates, s.lightStates);
  // The object id comes from the message itself, not from the data block. The helper's default is
  // 1, so 7 proves that it was taken over.
  EXPECT_EQ(hvl::userObjectId.load(), 7u);
  // 29 February 2024, 12:00:00 UTC.
  EXPECT_EQ(hvl::simTimeEpoch.load(), 1709208000);
}

TEST_F(UserAircraftAnswers, ANegativeAltitudeIsStoredAsZero) {
  for (double altitude : {-11.0, -0.5, -10000.0}) {
    SCOPED_TRACE(altitude);
    hvl::UserAircraftState s = at(homeLat, homeLon);
    s.altitude = altitude;
    deliver(stateAnswer(s));
    EXPECT_EQ(hvl::gf_userStateCopy().altitude, 0.0);
  }
  // Only values below zero are replaced. A small positive altitude must come through without
  // rounding.
  hvl::UserAircraftState s = at(homeLat, homeLon);
  s.altitude = 0.25;
  deliver(stateAnswer(s));
  EXPECT_EQ(hvl::gf_userStateCopy().altitude, 0.25);
}

TEST(ZuluDate, SecondsSince1970InTheGregorianCalendar) {
  struct Case {
    std::int64_t year, day, seconds, epoch;
  };
  // Days count from 1, so day 60 of 2024 is 59 full days after 1 January: 1704067200 + 59 * 86400
  // + 43200 = 1709208000. Dates before 1970 give negative values, and 1969 ends at -1.
  const std::vector<Case> cases = {
      {1970, 1, 0, 0},
      {2024, 60, 43200, 1709208000},  // 29 February of a leap year
      {2000, 366, 86399, 978307199},  // last second of a leap century year
      {2100, 60, 0, 4107542400},      // 1 March: 2100 is no leap year
      {1969, 365, 86399, -1},         // the last second before 1970
      {2023, 1, 1, 1672531201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << " day " << c.day);
    EXPECT_EQ(hvl::gf_zuluEpochSeconds(c.year, c.day, c.seconds), c.epoch);
  }
}

TEST_F(UserAircraftAnswers, AJumpOfMoreThanTenMilesRestartsTheSession) {
  struct Case {
    const char* what;
    hvl::UserAircraftState from;
    hvl::UserAircraftState to;
    bool teleport;
  };
  const double nmLat = 1.0 / 60.0;  // one nautical mile north, in degrees
  // The limit is bracketed closely, 9.95 against 10.05 nm. A degree of longitude shrinks with the
  // cosine of the latitude, so the eastward case divides by it to get a true 10.5 nm. Across the
  // date line the longitudes differ by 359.9 degrees, yet the real distance is 0.1 degree, about 6
  // nm, and must not restart anything.
  const std::vector<Case> cases = {
      {"first answer after a restart, far away", at(0.0, 0.0), at(-33.9461, 151.1772), false},
      {"9.95 nm north", at(homeLat, homeLon), at(homeLat + 9.95 * nmLat, homeLon), false},
      {"10.05 nm north", at(homeLat, homeLon), at(homeLat + 10.05 * nmLat, homeLon), true},
      {"10.5 nm south", at(homeLat, homeLon), at(homeLat - 10.5 * nmLat, homeLon), true},
      {"10.5 nm east near the equator", at(1.0, 10.0),
       at(1.0, 10.0 + 10.5 / 60.0 / std::cos(1.0 * 0.017453292519943295)), true},
      {"6 nm across the date line", at(0.5, 179.95), at(0.5, -179.95), false},
      {"to the other side of the earth", at(homeLat, homeLon), at(-homeLat, homeLon - 180.0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a link without a reference position or a pending exit from the case before.
    link_testing::resetLink();
    const testing_support::ExitRecorder exits;
    const auto before = log.lines();
    const std::size_t teleportsBefore = count(before, "Teleport");
    // The first answer sets the reference position (none for the unset one).
    if (!hvl::gf_positionUnset(c.from.lat, c.from.lon)) deliver(stateAnswer(c.from));
    deliver(stateAnswer(c.to));
    // The restart runs on the stepped clock and may be over already: look at what it left.
    hvl::gf_joinExitThreads();
    const auto lines = log.lines();
    // The log may still hold lines of earlier cases, so only the increase counts. The recorder is
    // new in each round and needs no such correction.
    EXPECT_EQ(count(lines, "Teleport") - teleportsBefore, c.teleport ? 1u : 0u);
    EXPECT_EQ(exits.count(hvl::ExitReason::RESTART, 30), c.teleport ? 1u : 0u);
    EXPECT_EQ(exits.exits().size(), c.teleport ? 1u : 0u);
  }
}

TEST_F(UserAircraftAnswers, TheFirstAnswerAfterAResetNeverCountsAsAJump) {
  deliver(stateAnswer(at(homeLat, homeLon)));
  hvl::gf_resetUserAircraft();
  deliver(stateAnswer(at(-33.9461, 151.1772)));
  // Without the reset this move from the northern to the southern hemisphere would be far beyond
  // 10 nm and would request an exit.
  EXPECT_FALSE(hvl::exitRequested);
  // The new position is the reference from now on.
  deliver(stateAnswer(at(-33.9461 + 5.0 / 60.0, 151.1772)));
  EXPECT_FALSE(hvl::exitRequested);
  hvl::gf_joinExitThreads();
  EXPECT_FALSE(contains(log.lines(), "Teleport"));
}

TEST_F(UserAircraftAnswers, ShortStateAndOnGroundAnswersAreSkippedWithoutChangingAnything) {
  deliver(stateAnswer(at(homeLat, homeLon), 5));
  struct Case {
    std::uint32_t requestId;
    std::size_t size;
  };
  // The state block is 96 bytes, the on-ground block 8.
  for (const Case& c : {Case{sa::REQ_USER_STATE, 0}, Case{sa::REQ_USER_STATE, 88}, Case{sa::REQ_USER_ON_GROUND, 4}}) {
    SCOPED_TRACE(testing::Message() << c.requestId << " with " << c.size << " bytes");
    hvl::secondTick = false;
    deliver(answerTo(c.requestId, std::vector<std::byte>(c.size, std::byte{0x7F}), 9));
    EXPECT_EQ(log.lines().back(),
              "===> answer to request " + std::to_string(c.requestId) + " shorter than its definition, skipped");
    const hvl::UserAircraftState kept = hvl::gf_userStateCopy();
    EXPECT_EQ(kept.lat, homeLat);
    EXPECT_EQ(kept.lon, homeLon);
    EXPECT_EQ(hvl::userObjectId.load(), 5u);
    EXPECT_FALSE(hvl::secondTick);
  }
}

TEST_F(UserAircraftAnswers, StandTextFollowsTheStandTheUserStandsOn) {
  hvl::parkingPositions = {
      {"G3", {homeLat, homeLon}, 0.0, 1, false},
      {"G5", {homeLat, homeLon + 0.0015}, 0.0, 2, false},  // about 100 m east
  };
  // Filling the table is followed by publishing it, as in the fixture's destructor after clearing;
  // the lookup is tested on published stands.
  hvl::gf_publishParkingStands();
  hvl::userOnGround = true;

  struct Step {
    const char* what;
    double lat, lon;
    bool onGround;
    std::string stand;
  };
  // 0.0001 degrees of latitude is about 11 m and still counts as on the stand, 0.0018 degrees is
  // about 200 m and does not. The last two steps share one position, so only the on-ground flag
  // can empty the text. All moves stay far below 10 nm and cause no restart.
  const std::vector<Step> steps = {
      {"away from every stand", homeLat + 0.01, homeLon, true, ""},
      {"on G3", homeLat, homeLon, true, "G3"},
      {"a few metres from G3", homeLat + 0.0001, homeLon, true, "G3"},
      {"on G5", homeLat, homeLon + 0.0015, true, "G5"},
      {"200 m north of G5", homeLat + 0.0018, homeLon + 0.0015, true, ""},
      {"back on G3", homeLat, homeLon, true, "G3"},
      {"on G3 but not on the ground", homeLat, homeLon, false, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Set directly, because no on-ground answers are delivered in this test.
    hvl::userOnGround = s.onGround;
    deliver(stateAnswer(at(s.lat, s.lon)));
    EXPECT_EQ(hvl::userStand.get(), s.stand);
    EXPECT_EQ(hvl::mainWindowState.userStandText.get(), s.stand);
  }
  EXPECT_FALSE(hvl::exitRequested);
}

TEST_F(UserAircraftAnswers, StateRequestAnswersTheFakeUserOnTheNextCall) {
  auto user = hvl::fakesim::FakeSimulator::defaultUser();  // altitude -11 ft
  user.groundSpeed = 3.5;
  user.heightAboveGround = 2.0;
  user.lights = 0x5;
  sim.setUserAircraft(user);
  sim.setSimTime(1709208000);
  connect();
  hvl::lf_defineSimConnectData();

  const auto before = sim.callLog().size();
  // The call sends one request and returns at once with the state already stored, so a caller sees
  // the answer to an earlier request, not to this one.
  const hvl::UserAircraftState first = hvl::gf_requestUserState();
  EXPECT_EQ(first.lat, 0.0);  // nothing has arrived yet
  EXPECT_EQ(first.lon, 0.0);
  auto calls = sim.callLog();
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back().name, "requestDataOnSimObject");
  EXPECT_EQ(calls.back().detail, "109 403 0 1");

  dispatch();
  // Returns what the dispatch has just stored. The altitude of -11 ft reads as 0, and the
  // simulated time 1709208000 comes back as year 2024, day 60, second 43200.
  const hvl::UserAircraftState second = hvl::gf_requestUserState();
  EXPECT_EQ(second.lat, user.pose.lat);
  EXPECT_EQ(second.lon, user.pose.lon);
  EXPECT_EQ(second.heading, user.pose.heading);
  EXPECT_EQ(second.altitude, 0.0);
  EXPECT_EQ(second.heightAboveGround, 2.0);
  EXPECT_EQ(second.groundSpeed, 3.5);
  EXPECT_EQ(second.lightStates, 0x5);
  EXPECT_EQ(second.zuluYear, 2024);
  EXPECT_EQ(second.zuluDayOfYear, 60);
  EXPECT_EQ(second.zuluTime, 43200);
  EXPECT_EQ(hvl::simTimeEpoch.load(), 1709208000);
  EXPECT_EQ(hvl::userObjectId.load(), sim.settings().userObjectId);
  EXPECT_EQ(hvl::simRequestErrors, 0);

  // A given-up link asks nothing more and still answers the last state.
  hvl::simConnectError = true;
  const auto asked = sim.callLog().size();
  const hvl::UserAircraftState third = hvl::gf_requestUserState();
  EXPECT_EQ(sim.callLog().size(), asked);
  EXPECT_EQ(third.lat, user.pose.lat);
  EXPECT_EQ(third.lon, user.pose.lon);
  EXPECT_EQ(third.zuluTime, 43200);
  EXPECT_FALSE(hvl::exitRequested);
}
