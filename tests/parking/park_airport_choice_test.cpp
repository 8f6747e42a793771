/*
 * Puts the user aircraft at chosen positions, runs the park airport cycle and checks which airport
 * is taken, when its stands are loaded, when it is left and what is then saved or cancelled. The
 * cycle works on global state, so the tests set that state, call gf_parkAirportCycle and read the
 * results from globals, the log and the notice. Engine actions are hooks that count their calls
 * here. Archive work runs on workers: the cycle starts it, and gf_parkAirportStep, repeated until
 * nothing is pending, takes the results over. The last tests use a slow update host to look at the
 * time in between.
 */
#include "parking/park_airport_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "airports/airport_files.h"
#include "airports/park_airport.h"
#include "airports/parking_file.h"
#include "airports/parking_position.h"
#include "fake_update_host/fake_update_host.h"
#include "feed/service_client.h"
#include "parking/park_airport_list.h"
#include "parking/park_airport_stands.h"
#include "parking/park_airport_work.h"
#include "parking/parking_services.h"
#include "parking/reset.h"
#include "parking/static_plan_data.h"
#include "platform/format.h"
#include "refdata/airports_database.h"
#include "refdata/closest_stand.h"
#include "shell/file_layout.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"
#include "shell/window_state.h"
#include "simlink/user_aircraft.h"

using namespace hvl;
using testing_support::LogFixture;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

namespace fs = std::filesystem;

// Longitudes that subtract exactly, so that a point between two airports is exactly as far
// from both.
constexpr LatLon eham{52.5, 4.75};
// On EHAM's latitude and half a degree east, so that at longitude 4.99 EHAM is 0.24 degrees away
// and EHYY 0.26.
constexpr LatLon ehyy{52.5, 5.25};
constexpr LatLon eddf{50.0, 8.5};
constexpr LatLon standA1{52.5, 4.75};
constexpr LatLon standA12{52.501, 4.752};

// One nautical mile is one minute of latitude, so 3 nm adds 0.05 degrees; the longitude stays the
// same.
LatLon northOf(const LatLon& p, double nm) { return {p.lat + nm / 60.0, p.lon}; }

std::string parkpos(const std::string& id, const LatLon& p) {
  return hvl::format("<parkpos id=\"{}\" latitude=\"{:.7f}\" longitude=\"{:.7f}\" heading=\"90\" radius=\"20\"/>", id,
                     p.lat, p.lon);
}

// The altitude differs from the 0.0 that the test's database gives EHAM, which shows whose value
// is in use. The publisher, Pub, becomes the folder of the learned file. Extra parameters go
// inside the parameters element.
std::string parkingFile(const std::string& stands, const std::string& extraParameters = "") {
  return "<meta><info name=\"author\" value=\"VNTR_P3D\"/><info name=\"version\" value=\"1.0.0\"/>"
         "<info name=\"date\" value=\"Jan  1, 2024\"/></meta><parameters>"
         "<parameter name=\"airport_name\" value=\"Schiphol\"/><parameter name=\"publisher\" value=\"Pub\"/>"
         "<parameter name=\"altitude\" value=\"-11\"/>" +
         extraParameters + "</parameters><parkpositions>" + stands + "</parkpositions>";
}

// A working folder with EHAM's parking file among the user's airports, EHYY listed without one,
// EDDF known but not listed, and a counter standing in for the engine's removal.
class ParkAirportChoice : public testing::Test {
 protected:
  void SetUp() override {
    savedAirports_ = std::exchange(airportList, {{"EDDF", "FRA", eddf.lat, eddf.lon, 364.0},
                                                 {"EHAM", "AMS", eham.lat, eham.lon, 0.0},
                                                 {"EHYY", "", ehyy.lat, ehyy.lon, 10.0}});
    fs::create_directories(myThirdpartyFolder);
    writeFile(myThirdpartyFolder / "EHAM.xml", parkingFile(parkpos("A1", standA1) + parkpos("A12", standA12)));
    // The list file names EHYY alone; EHAM is picked up through its file in the folder, so that
    // file has to exist before the list is read.
    writeFile(myParkAirportsFile, "EHYY\n");
    ASSERT_TRUE(gf_readParkAirports());
    removals = 0;
    // The hooks capture nothing; they count in static members, which live on from test to test and
    // are therefore set to zero here.
    removeStandTraffic = [] { ++removals; };
    calculations = finishes = locks = cancels = 0;
    calculateStaticParking = [] { ++calculations; };
    finishStaticPlacement = [] { ++finishes; };
    lockParkingControls = [] { ++locks; };
    cancelStaticParking = [] { ++cancels; };
    parkedTrafficPending = false;
    // Lets a test pretend that a calculation still waits for its parked traffic.
    staticParkingPending = [] { return parkedTrafficPending; };
    userPositionKnown = true;
  }
  void TearDown() override {
    removeStandTraffic = nullptr;
    calculateStaticParking = nullptr;
    finishStaticPlacement = nullptr;
    lockParkingControls = nullptr;
    cancelStaticParking = nullptr;
    staticParkingPending = nullptr;
    airportList = std::move(savedAirports_);
  }

  static void fly(const LatLon& position, double heightFt, bool onGround = false) {
    userOnGround = onGround;
    engineUserState.lat = position.lat;
    engineUserState.lon = position.lon;
    // On the ground the height is zero, whatever the caller passes; tables with one height for
    // both kinds of row rely on this.
    engineUserState.heightAboveGround = onGround ? 0.0 : heightFt;
  }
  // On the ground at EHAM, its stands loaded at once.
  static void standAtEham(const LatLon& position = standA1, std::size_t standCount = 2) {
    // The argument true loads the stands in the same cycle as the choice; with false they would
    // wait for the next one. A failed assertion here ends this helper, not the calling test.
    fly(position, 0.0, true);
    gf_parkAirportCycle(true);
    ASSERT_EQ(parkAirport.get().code, "EHAM");
    ASSERT_EQ(parkingPositions.size(), standCount);
  }
  // Steps as the main loop does until the workers have brought what they were asked for.
  static void stepUntilSettled() {
    // The limit keeps a worker that does not finish from hanging the test; the assertion after the
    // loop then reports it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lf_parkAirportWorkPending() && std::chrono::steady_clock::now() < deadline) {
      gf_parkAirportStep();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(lf_parkAirportWorkPending());
  }

  static std::string notice() { return gf_statusLineSnapshot().noticeText; }
  bool logged(const std::string& part) const { return loggedCount(part) > 0; }
  // Counts the lines that contain the part. The log runs on through the cases of a test, so a case
  // that expects no new line compares the count before and after.
  std::size_t loggedCount(const std::string& part) const {
    const std::vector<std::string> lines = log_.lines();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; }));
  }

  static inline int removals = 0;
  static inline int calculations = 0;
  static inline int finishes = 0;
  static inline int locks = 0;
  static inline int cancels = 0;
  static inline bool parkedTrafficPending = false;
  LogFixture log_;
  std::vector<AirportRecord> savedAirports_;
};

TEST_F(ParkAirportChoice, ChoosesOnTheGroundOrInSight) {
  struct Case {
    const char* name;
    bool onGround;
    LatLon position;
    double heightFt;
    bool now;
    std::string destination;  // put first, which stops the sorting by distance
    std::string chosen;
    bool loaded;  // the stands are read in this cycle
    std::string notice;
  };
  const double ceiling = AIRPORT_HEIGHT.value();
  // The rows at 19 and 21 nm lie on either side of the range in the air, and those 1000 ft below
  // and 500 ft above on either side of the ceiling. On the ground an airport without a file is not
  // chosen, hence the notice at EDDF. With EDDF put in front as the destination, EHAM is passed
  // over even at 5 nm. Position 0, 0 counts as unknown.
  const std::vector<Case> cases = {
      {"ground within 5 nm of a file", true, northOf(eham, 3.0), 0, true, "", "EHAM", true, ""},
      {"ground, loaded by the next cycle", true, northOf(eham, 3.0), 0, false, "", "EHAM", false, ""},
      {"ground at an airport without a file", true, northOf(eddf, 3.0), 0, true, "", "", false,
       "User aircraft on the ground at EDDF, no airport file found"},
      {"ground far from any airport",
       true,
       {40.0, -30.0},
       0,
       true,
       "",
       "",
       false,
       "User aircraft on the ground, no airport in sight"},
      {"no position yet", true, {0.0, 0.0}, 0, true, "", "", false, ""},
      {"airborne 19 nm, 1000 ft below the ceiling", false, northOf(eham, 19.0), ceiling - 1000, false, "", "EHAM",
       false, "EHAM in sight at 19.0 nm"},
      {"airborne 21 nm", false, northOf(eham, 21.0), ceiling - 1000, false, "", "", false, ""},
      {"airborne 19 nm, 500 ft above the ceiling", false, northOf(eham, 19.0), ceiling + 500, false, "", "", false, ""},
      {"airborne near EHAM with EDDF the destination", false, northOf(eham, 5.0), 3000, false, "EDDF", "", false, ""},
      {"airborne near EDDF with it the destination", false, northOf(eddf, 5.0), 3000, false, "EDDF", "EDDF", false,
       "EDDF in sight at 5.0 nm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the case before left behind: airport, notice and remembered position. The list
    // of airports is not read again, so the rows that put EDDF in front come last.
    lf_closeParkAirport();
    gf_clearNotice();
    cycleUserPosition = {};
    DESTINATION.setLive(c.destination);
    if (!c.destination.empty()) gf_destinationToFront(c.destination, eddf);
    fly(c.position, c.heightFt, c.onGround);
    gf_parkAirportCycle(c.now);
    // Only the stock archive could tell about EDDF; its answer comes by the main loop's steps.
    stepUntilSettled();
    EXPECT_EQ(parkAirport.get().code, c.chosen);
    EXPECT_EQ(parkingPositions.empty(), !c.loaded);
    EXPECT_EQ(parkingActive.load(), c.loaded);
    EXPECT_EQ(parkLoadPending, !c.chosen.empty() && !c.loaded);
    EXPECT_EQ(notice(), c.notice);
    if (!c.chosen.empty()) {
      EXPECT_TRUE(logged("The park airport is " + c.chosen));
    }
  }
  // The destination is a global setting and would steer the next test.
  DESTINATION.setLive(std::string());
}

TEST_F(ParkAirportChoice, PendingLoadReadsTheStandsAtTheNextCycle) {
  fly(northOf(eham, 10.0), 3000);
  gf_parkAirportCycle(false);
  ASSERT_TRUE(parkLoadPending);
  EXPECT_TRUE(parkingPositions.empty());
  // Called with false as before: the pending load alone makes this cycle read the stands.
  gf_parkAirportCycle(false);
  EXPECT_FALSE(parkLoadPending);
  EXPECT_EQ(parkingPositions.size(), 2u);
  EXPECT_EQ(notice(), "");
  // The file's altitude replaces the database's, for the feed as well.
  EXPECT_EQ(parkAirport.get().alt, -11.0);
  EXPECT_TRUE(trafficClient.parkElevationSet.load());
  EXPECT_EQ(trafficClient.parkElevation.load(), -11.0);
  EXPECT_TRUE(mainWindowState.parkAirportLoaded.load());
  EXPECT_EQ(mainWindowState.parkAirportName.get(), "Schiphol");
}

TEST_F(ParkAirportChoice, LeavesOnlyWhileAirborneOutOfSightOrForANearerListedAirport) {
  struct Case {
    const char* name;
    bool onGround;
    LatLon position;
    double heightFt;
    std::string first;  // put first, with the position it is listed at
    bool left;
    std::string logPart;
  };
  // 25 nm is beyond the range, and 5 nm above the ceiling is out of sight too. EHZZ is listed at
  // EHAM's own position, so both are 10.0 nm away, and a tie is enough to leave. At longitude 4.99
  // EHYY is the farther one. At 4.5 it is 0.75 degrees east, about 27 nm, and does not count.
  const std::vector<Case> cases = {
      {"on the ground far away", true, northOf(eham, 40.0), 0, "", false, ""},
      {"in sight, the park airport first", false, northOf(eham, 10.0), 3000, "", false, ""},
      {"out of range", false, northOf(eham, 25.0), 3000, "", true,
       "EHAM (AMS) is out of sight (25.0 nm), parked aircraft will be removed"},
      {"above the ceiling", false, northOf(eham, 5.0), AIRPORT_HEIGHT.value() + 500.0, "", true,
       "EHAM (AMS) is out of sight (5.0 nm)"},
      {"another listed airport exactly as far", false, northOf(eham, 10.0), 3000, "EHZZ", true,
       "EHZZ is in sight (10.0 nm), parked aircraft at EHAM (AMS) will be removed first"},
      {"another listed airport farther", false, {52.5, 4.99}, 3000, "EHYY", false, ""},
      {"another listed airport out of range", false, {52.5, 4.5}, 3000, "EHYY", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The destination is cleared before standing at EHAM, so that the row's own one comes into
    // play after the stands are loaded.
    DESTINATION.setLive(std::string());
    lf_closeParkAirport();
    standAtEham();
    removals = 0;
    if (!c.first.empty()) {
      DESTINATION.setLive(c.first);
      gf_destinationToFront(c.first, c.first == "EHZZ" ? eham : ehyy);
    }
    fly(c.position, c.heightFt, c.onGround);
    gf_parkAirportCycle(false);
    EXPECT_EQ(parkAirport.get().code, c.left ? "" : "EHAM");
    EXPECT_EQ(removals, c.left ? 1 : 0);
    EXPECT_EQ(parkingPositions.empty(), c.left);
    EXPECT_EQ(parkingActive.load(), !c.left);
    if (!c.logPart.empty()) {
      EXPECT_TRUE(logged(c.logPart));
    }
  }
  DESTINATION.setLive(std::string());
}

TEST_F(ParkAirportChoice, ReturningWithinRangeChoosesTheAirportAgain) {
  standAtEham();
  fly(northOf(eham, 25.0), 3000);
  gf_parkAirportCycle(false);
  ASSERT_EQ(parkAirport.get().code, "");
  fly(northOf(eham, 15.0), 3000);
  // Coming back takes two cycles: this one chooses the airport, the next loads its stands.
  gf_parkAirportCycle(false);
  EXPECT_EQ(parkAirport.get().code, "EHAM");
  gf_parkAirportCycle(false);
  EXPECT_EQ(parkingPositions.size(), 2u);
}

TEST_F(ParkAirportChoice, DestinationGoesFirstAndIsWrittenOnlyWhenNew) {
  gf_destinationToFront("EDDF", eddf);
  {
    // Holds the lock just for the look at the list; the block ends it before the next call changes
    // the list.
    std::lock_guard lock(parkAirportsMutex);
    ASSERT_FALSE(parkAirports.empty());
    EXPECT_EQ(parkAirports.front().icao, "EDDF");
  }
  EXPECT_NE(readFile(myParkAirportsFile).find("EDDF"), std::string::npos);
  // With the file gone, a new one would show that it was written. EHYY is already listed, so it
  // moves to the front without a write and stays listed once.
  fs::remove(myParkAirportsFile);
  gf_destinationToFront("EHYY", ehyy);
  {
    std::lock_guard lock(parkAirportsMutex);
    EXPECT_EQ(parkAirports.front().icao, "EHYY");
    EXPECT_EQ(std::count_if(parkAirports.begin(), parkAirports.end(),
                            [](const ParkAirportEntry& e) { return e.icao == "EHYY"; }),
              1);
  }
  EXPECT_FALSE(fs::exists(myParkAirportsFile));
}

TEST_F(ParkAirportChoice, StandingOnAStandMakesItTheReservedOne) {
  // The user stands on A12 and no stand is reserved, so A12 is taken over, blocked and written to
  // the list file behind the airport's code.
  standAtEham(standA12);
  EXPECT_EQ(reservedStand.get(), "A12");
  EXPECT_TRUE(mainWindowState.reservedStandOk.load());
  EXPECT_TRUE(parkingPositions[1].blocked);
  EXPECT_FALSE(parkingPositions[0].blocked);
  EXPECT_NE(readFile(myParkAirportsFile).find("EHAM,A12"), std::string::npos);
}

TEST_F(ParkAirportChoice, AListedStandTheAirportLacksIsDropped) {
  writeFile(myParkAirportsFile, "EHAM,B99\n");
  ASSERT_TRUE(gf_readParkAirports());
  userPositionKnown = false;  // no stand under the user to take over
  standAtEham();
  // The name B99 is not kept although the list file gives it, and with no stand reserved none is
  // blocked.
  EXPECT_EQ(reservedStand.get(), "");
  EXPECT_FALSE(mainWindowState.reservedStandOk.load());
  for (const ParkingPosition& stand : parkingPositions) EXPECT_FALSE(stand.blocked) << stand.id;
}

TEST_F(ParkAirportChoice, AFileWithoutStandsClosesTheAirport) {
  // A learned file from an earlier visit.
  standAtEham();
  parkingPositions[0].options.push_back(
      StandOption("KLM", "B738", "PH-BXA", "KLM1601", HalfHourSet::of(10), 1, 3, true, false));
  // An update count above zero makes the close write the learned file.
  learnedUpdateCount = 1;
  lf_closeParkAirport();
  const fs::path learned = learnedThirdpartyFolder / "Pub" / "EHAM.xml";
  const std::string learnedText = readFile(learned);
  ASSERT_FALSE(learnedText.empty());

  writeFile(myThirdpartyFolder / "EHAM.xml", parkingFile(""));
  // A change that would otherwise make a close save the file. Here the airport closes without
  // stands, and writing would replace what was learned with nothing; the text must stay the same.
  apfChanged = true;
  fly(standA1, 0.0, true);
  gf_parkAirportCycle(true);
  EXPECT_EQ(readFile(learned), learnedText);
  EXPECT_EQ(notice(), "no stands found");
  EXPECT_EQ(parkAirport.get().code, "");
  EXPECT_FALSE(parkingActive.load());
  EXPECT_FALSE(trafficClient.parkElevationSet.load());
}

TEST_F(ParkAirportChoice, LearningIsRefusedAtAWellKnownAirportWithManyStands) {
  struct Case {
    int stands;
    int qualityReal;
    bool allowed;
  };
  // Refusal needs both limits: 19 stands are allowed even at quality 90, and 20 stands at 44, but
  // 20 stands at 45 are refused.
  for (const Case c : {Case{19, 90, true}, Case{20, 44, true}, Case{20, 45, false}}) {
    SCOPED_TRACE(hvl::format("{} stands, quality {}", c.stands, c.qualityReal));
    lf_closeParkAirport();
    std::string stands;
    for (int i = 0; i < c.stands; ++i) stands += parkpos(hvl::format("S{}", i), {52.5 + i * 0.01, 4.75});
    writeFile(myThirdpartyFolder / "EHAM.xml",
              parkingFile(stands, hvl::format("<parameter name=\"Qf_real\" value=\"{}\"/>", c.qualityReal)));
    LEARN_SOFT.liveValue = true;
    // Cleared first, since a refusal also switches LEARN_SOFT off and marks the airport file as
    // changed.
    apfChanged = false;
    standAtEham(standA1, static_cast<std::size_t>(c.stands));
    EXPECT_EQ(learningAllowed, c.allowed);
    EXPECT_EQ(LEARN_SOFT.value(), c.allowed);
    EXPECT_EQ(apfChanged.load(), !c.allowed);
  }
}

TEST_F(ParkAirportChoice, ReReadTakesOverAReservedStandChangedByHand) {
  writeFile(myParkAirportsFile, "EHAM,A1\n");
  ASSERT_TRUE(gf_readParkAirports());
  // Without a known position the stand under the user cannot replace the reserved one while the
  // airport loads.
  userPositionKnown = false;
  standAtEham();
  ASSERT_EQ(reservedStand.get(), "A1");
  userPositionKnown = true;

  writeFile(myParkAirportsFile, "EHAM,A12\n");
  std::string message;
  // The user is still on A1, but the stand written in the list file wins, and the block moves with
  // it.
  EXPECT_TRUE(gf_setReservedStand(true, message));
  EXPECT_EQ(message, "reserved stand changed from \"A1\" to \"A12\"");
  EXPECT_EQ(reservedStand.get(), "A12");
  EXPECT_FALSE(parkingPositions[0].blocked);
  EXPECT_TRUE(parkingPositions[1].blocked);

  message.clear();
  EXPECT_TRUE(gf_setReservedStand(true, message));
  EXPECT_EQ(message, "park airports and stands are okay");

  // A list that cannot be read again changes nothing.
  fs::remove_all(myThirdpartyFolder);
  message.clear();
  EXPECT_FALSE(gf_setReservedStand(true, message));
  EXPECT_EQ(message, "");
  EXPECT_EQ(reservedStand.get(), "A12");
}

// The flag true marks the option as learned, which is what puts it into the learned file when the
// airport is left.
StandOption learnedOption(const std::string& registration) {
  return StandOption("KLM", "B738", registration, "KLM1601", HalfHourSet::of(10), 1, 3, true, false);
}

TEST_F(ParkAirportChoice, WhatWasLearnedIsSavedWhenLeavingAndReadOnTheNextVisit) {
  standAtEham();
  parkingPositions[0].options.push_back(learnedOption("PH-BXA"));
  // Not learned: the airport file's own options stay out of the learned file.
  parkingPositions[1].options.push_back(
      StandOption("KLM", "B738", "PH-BXB", "KLM1602", HalfHourSet::of(11), 1, 3, false, false));
  learnedUpdateCount = 1;
  // 25 nm is out of sight, so the cycle leaves the airport and saves on the way.
  fly(northOf(eham, 25.0), 3000);
  gf_parkAirportCycle(false);
  ASSERT_EQ(parkAirport.get().code, "");

  const fs::path learned = learnedThirdpartyFolder / "Pub" / "EHAM.xml";
  ASSERT_TRUE(fs::exists(learned));
  EXPECT_NE(notice().find(hvl::format("\"{}\" saved with 1 update ", learned.string())), std::string::npos) << notice();
  EXPECT_EQ(learnedUpdateCount.load(), 0);

  // The second visit reads the airport file and the learned file together: A1 has its option back,
  // marked as learned, and A12 has none, because PH-BXB was not saved.
  standAtEham();
  ASSERT_EQ(parkingPositions[0].options.size(), 1u);
  EXPECT_EQ(parkingPositions[0].options[0].registration, "PH-BXA");
  EXPECT_TRUE(parkingPositions[0].options[0].isLearned);
  EXPECT_TRUE(parkingPositions[1].options.empty());
}

TEST_F(ParkAirportChoice, TheSaveNoticeCountsUpdatesAndSettingChanges) {
  struct Case {
    int updates;
    bool settingChanged;
    std::optional<std::string> ending;  // none: nothing is saved
  };
  // Either an update or a changed setting causes a save; one update is written in the singular.
  // With neither, no file and no notice appear.
  const std::vector<Case> cases = {
      {1, false, "saved with 1 update "},
      {5, false, "saved with 5 updates "},
      {0, true, "saved with 0 updates and one or more parameter changes"},
      {0, false, std::nullopt},
  };
  const fs::path learned = learnedThirdpartyFolder / "Pub" / "EHAM.xml";
  for (const Case& c : cases) {
    SCOPED_TRACE(hvl::format("{} updates, changed {}", c.updates, c.settingChanged));
    // The file of the case before would pass for one saved by this case.
    fs::remove(learned);
    standAtEham();
    parkingPositions[0].options.push_back(learnedOption("PH-BXA"));
    gf_clearNotice();
    learnedUpdateCount = c.updates;
    apfChanged = c.settingChanged;
    lf_closeParkAirport();
    EXPECT_EQ(fs::exists(learned), c.ending.has_value());
    if (c.ending) {
      EXPECT_TRUE(notice().ends_with(*c.ending)) << notice();
      EXPECT_TRUE(logged(*c.ending));
    } else {
      EXPECT_EQ(notice(), "");
    }
    EXPECT_FALSE(apfChanged.load());
  }
}

TEST_F(ParkAirportChoice, TheCycleFinishesThePlacementOnlyWhenNothingWaits) {
  struct Case {
    const char* name;
    bool planned;        // the plan still holds an entry to place
    bool parkedTraffic;  // a calculation waits for its parked traffic
    int finishes;
  };
  // The finish belongs after the last aircraft is placed, so either kind of waiting holds it back.
  const std::vector<Case> cases = {
      {"plan placed, nothing waits", false, false, 1},
      {"entries left to place", true, false, 0},
      {"waiting for the parked traffic", false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    finishes = 0;
    staticPlan.clear();
    if (c.planned) staticPlan.push_back(ParkPlanEntry{});
    parkedTrafficPending = c.parkedTraffic;
    fly({0.0, 0.0}, 0.0, true);  // no position: the cycle ends after its first steps
    gf_parkAirportCycle(false);
    EXPECT_EQ(finishes, c.finishes);
  }
  staticPlan.clear();
}

TEST_F(ParkAirportChoice, ACalculationIsAnnouncedOnlyWhenTheLoadWaitsForTheNextCycle) {
  struct Case {
    const char* name;
    bool onGround;
    LatLon position;
    bool now;
    bool announced;
    int calculations;  // in this cycle
  };
  // A load in the same cycle goes straight to the calculation. When it waits for the next cycle,
  // the controls are locked and collectSeen is set in the meantime, and the calculation follows
  // there.
  const std::vector<Case> cases = {
      {"ground, loaded at once", true, northOf(eham, 3.0), true, false, 1},
      {"ground, loaded by the next cycle", true, northOf(eham, 3.0), false, true, 0},
      {"airborne in sight", false, northOf(eham, 10.0), false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lf_closeParkAirport();
    cycleUserPosition = {};
    locks = calculations = 0;
    trafficClient.collectSeen = false;
    fly(c.position, 3000, c.onGround);
    gf_parkAirportCycle(c.now);
    ASSERT_EQ(parkAirport.get().code, "EHAM");
    EXPECT_EQ(locks, c.announced ? 1 : 0);
    EXPECT_EQ(trafficClient.collectSeen.load(), c.announced);
    EXPECT_EQ(calculations, c.calculations);
    // The pending load calculates in the next cycle, once.
    gf_parkAirportCycle(false);
    EXPECT_EQ(calculations, 1);
  }
}

TEST_F(ParkAirportChoice, LeavingForgetsThePlanAndAWaitingCalculation) {
  standAtEham();
  staticPlan.push_back(ParkPlanEntry{});
  parkedRemovals.push_back(ParkedRemoval{"KLM1*", 1});
  // Set to zero after the loading, so the one cancel counted is the one made on leaving.
  cancels = 0;
  fly(northOf(eham, 25.0), 3000);
  gf_parkAirportCycle(false);
  ASSERT_EQ(parkAirport.get().code, "");
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(staticPlan.empty());
  EXPECT_TRUE(parkedRemovals.empty());
}

// EHAM's file comes from the update host's archive, through a link or from the stock archive,
// and the host answers slowly: the cycle goes on without it and takes the stands once they are
// there.
class ParkAirportArchive : public ParkAirportChoice {
 protected:
  void SetUp() override {
    ParkAirportChoice::SetUp();
    // The base writes EHAM's file into the user's folder; if it stayed, the archive would not be
    // needed.
    fs::remove(myThirdpartyFolder / "EHAM.xml");
    tools::FakeUpdateHostOptions options;
    options.root = root_.path();
    host_ = std::make_unique<tools::FakeUpdateHost>(options);
    UPDATE_HOST.setLive(host_->baseUrl());
    lf_resetArchiveMemory();
  }
  void TearDown() override {
    // The worker may still be talking to the host, so it has to end before the host goes and
    // before the base empties the hooks.
    lf_waitParkAirportWork();
    host_.reset();
    ParkAirportChoice::TearDown();
  }

  void serve(const std::string& relativePath, const std::string& content) {
    // The program asks below P3D, so files are stored there, and faults and request counts use the
    // path with that prefix.
    const fs::path file = root_.path() / "P3D" / relativePath;
    fs::create_directories(file.parent_path());
    writeFile(file, content);
  }
  void serveSlowly(const std::string& relativePath) {
    serve(relativePath, parkingFile(parkpos("A1", standA1) + parkpos("A12", standA12)));
    host_->setFault("P3D/" + relativePath, tools::HostFault::slow, slowAnswer);
  }
  // Well within the download's bounds, and far longer than a cycle that does not wait.
  static constexpr std::chrono::milliseconds slowAnswer{700};
  static inline const std::string linkPath = "archive/thirdparty/Pub/EHAM.xml";
  static inline const std::string stockPath = "archive/stock/EHAM.xml";
  TempDir root_;
  std::unique_ptr<tools::FakeUpdateHost> host_;
};

TEST_F(ParkAirportArchive, ASlowDownloadDoesNotHoldUpTheCycle) {
  struct Case {
    const char* name;
    bool link;  // else the stock archive, which the ground choice must probe first
    bool onGround;
    LatLon position;
    int cyclesToChoose;  // airborne: the choice, then the load at the next cycle
  };
  const std::vector<Case> cases = {
      {"ground, a link to the archive", true, true, northOf(eham, 3.0), 1},
      {"ground, the stock archive", false, true, northOf(eham, 3.0), 1},
      {"airborne, a link to the archive", true, false, northOf(eham, 10.0), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lf_closeParkAirport();
    lf_resetArchiveMemory();
    // A link left by the case before would send the stock case to the link's path.
    fs::remove(myThirdpartyFolder / "EHAM.txt");
    if (c.link) writeFile(myThirdpartyFolder / "EHAM.txt", linkPath + "\n");
    serveSlowly(c.link ? linkPath : stockPath);
    cycleUserPosition = {};
    calculations = 0;
    fly(c.position, 3000, c.onGround);
    // In the air the first cycle chooses and the second starts the load, even with the argument
    // true, which on the ground does both at once.
    for (int i = 0; i < c.cyclesToChoose; ++i) gf_parkAirportCycle(true);
    // Back from the cycle before the host has answered.
    EXPECT_TRUE(lf_parkAirportWorkPending());
    EXPECT_TRUE(parkingPositions.empty());
    EXPECT_EQ(calculations, 0);
    // The load is no longer waiting for a cycle; it is under way on a worker.
    EXPECT_FALSE(parkLoadPending);
    // A cycle meanwhile neither starts another download nor finishes a placement not yet made.
    finishes = 0;
    // The count taken before the extra cycle must stand after it, which shows that the load is not
    // started twice.
    const std::size_t asked = host_->requestCount("P3D/" + (c.link ? linkPath : stockPath));
    gf_parkAirportCycle(false);
    EXPECT_EQ(finishes, 0);
    EXPECT_EQ(host_->requestCount("P3D/" + (c.link ? linkPath : stockPath)), asked);

    stepUntilSettled();
    EXPECT_EQ(parkAirport.get().code, "EHAM");
    EXPECT_EQ(parkingPositions.size(), 2u);
    EXPECT_TRUE(parkingActive.load());
    EXPECT_EQ(calculations, 1);
    EXPECT_EQ(notice(), "");
    EXPECT_EQ(parkAirport.get().alt, -11.0);
    EXPECT_TRUE(logged(hvl::format("Airport file read from \"{}\" for Schiphol", c.link ? linkPath : stockPath)));
    if (c.onGround) {
      EXPECT_TRUE(logged("User aircraft on the ground at EHAM"));
    }
  }
}

TEST_F(ParkAirportArchive, AFailedDownloadClosesTheAirportWithItsText) {
  // The link points to a file the host was not given, so the download fails. The airport is chosen
  // first and closed when the steps take over the failure, with the address in the notice.
  writeFile(myThirdpartyFolder / "EHAM.txt", linkPath + "\n");
  fly(northOf(eham, 3.0), 0.0, true);
  gf_parkAirportCycle(true);
  ASSERT_EQ(parkAirport.get().code, "EHAM");
  stepUntilSettled();
  EXPECT_EQ(notice(), hvl::format("failed to download: \"{}P3D/{}\"", host_->baseUrl(), linkPath));
  EXPECT_EQ(parkAirport.get().code, "");
  EXPECT_EQ(calculations, 0);
  EXPECT_FALSE(parkingActive.load());
}

TEST_F(ParkAirportArchive, AnAnswerForAnAirportLeftMeanwhileIsDropped) {
  struct Case {
    const char* name;
    bool link;
  };
  // Two kinds of archive work can be open when the airport is left: loading the stands through a
  // link, and asking the stock archive whether it has the airport.
  for (const Case c : {Case{"stands on their way", true}, Case{"the stock probe on its way", false}}) {
    SCOPED_TRACE(c.name);
    lf_closeParkAirport();
    lf_resetArchiveMemory();
    fs::remove(myThirdpartyFolder / "EHAM.txt");
    if (c.link) writeFile(myThirdpartyFolder / "EHAM.txt", linkPath + "\n");
    serveSlowly(c.link ? linkPath : stockPath);
    calculations = 0;
    fly(northOf(eham, 3.0), 0.0, true);
    gf_parkAirportCycle(true);
    ASSERT_TRUE(lf_parkAirportWorkPending());
    // Counted before leaving, because starting the work may have logged these lines already.
    const std::size_t onGroundLines = loggedCount("User aircraft on the ground at EHAM");
    const std::size_t readLines = loggedCount("Airport file read from");
    // Leaving (or the reset) comes before the answer.
    lf_closeParkAirport();
    // Nothing is pending from the moment of leaving, although the worker may still run. Waiting
    // for it and stepping once more gives a late answer its chance to appear, and nothing may
    // change.
    EXPECT_FALSE(lf_parkAirportWorkPending());
    lf_waitParkAirportWork();
    gf_parkAirportStep();
    EXPECT_EQ(parkAirport.get().code, "");
    EXPECT_TRUE(parkingPositions.empty());
    EXPECT_FALSE(parkingActive.load());
    EXPECT_EQ(calculations, 0);
    EXPECT_EQ(loggedCount("User aircraft on the ground at EHAM"), onGroundLines);
    EXPECT_EQ(loggedCount("Airport file read from"), readLines);
  }
}

TEST_F(ParkAirportArchive, AResetWaitsForTheWorkerAndDropsItsResult) {
  writeFile(myThirdpartyFolder / "EHAM.txt", linkPath + "\n");
  serveSlowly(linkPath);
  fly(northOf(eham, 3.0), 0.0, true);
  gf_parkAirportCycle(true);
  ASSERT_TRUE(lf_parkAirportWorkPending());
  // The download is still missing here and present after the reset, so the reset must have waited
  // for the worker. Its result is dropped all the same, as the step at the end shows.
  ASSERT_FALSE(fs::exists(parkAirportDownload));
  gf_resetParkingState(ResetScope::restart);
  EXPECT_FALSE(lf_parkAirportWorkPending());
  // The download had ended before the reset returned.
  EXPECT_TRUE(fs::exists(parkAirportDownload));
  gf_parkAirportStep();
  EXPECT_TRUE(parkingPositions.empty());
  EXPECT_EQ(calculations, 0);
}

TEST_F(ParkAirportArchive, TheStandsOfNeighbouringAirportsAreComparedOnTheWorker) {
  // EHXX, a little east of EHAM, lies nearer to the user but has no file; EHAM's stand, from the
  // archive, decides.
  const LatLon ehxx{52.5, 4.80};
  // Inserted between EHAM and EHYY, which keeps the codes in alphabetical order.
  airportList.insert(airportList.begin() + 2, AirportRecord{"EHXX", "", ehxx.lat, ehxx.lon, 0.0});
  writeFile(myThirdpartyFolder / "EHAM.txt", linkPath + "\n");
  serveSlowly(linkPath);
  // 3 nm north of both, but 0.01 degrees of longitude from EHXX and 0.04 from EHAM, so by the
  // airports' positions EHXX would win.
  const LatLon user{eham.lat + 3.0 / 60.0, 4.79};
  ASSERT_LT(gf_distanceNm(user, ehxx), gf_distanceNm(user, eham));
  // The program's own reader of the nearest stand, as installed at start-up.
  closestStandReader = [](const AirportRecord& airport, const LatLon& position, std::string& standId) {
    return gf_readDestApfForClosestStand(airport.code, position, standId);
  };
  fly(user, 0.0, true);
  // The comparison needs EHAM's file, which is still on its way when the cycle returns, so no
  // airport is chosen yet.
  gf_parkAirportCycle(true);
  EXPECT_TRUE(lf_parkAirportWorkPending());
  EXPECT_EQ(parkAirport.get().code, "");

  stepUntilSettled();
  EXPECT_TRUE(logged("Airport EHXX is closest, neighbour is EHAM"));
  EXPECT_TRUE(logged("User aircraft on the ground at EHAM"));
  EXPECT_EQ(parkAirport.get().code, "EHAM");
  EXPECT_EQ(parkingPositions.size(), 2u);
  EXPECT_EQ(calculations, 1);
  // The stands' file was fetched once for the comparison and once for the load.
  EXPECT_EQ(host_->requestCount("P3D/" + linkPath), 2u);
  // TearDown does not reset this hook, so the test does.
  closestStandReader = nullptr;
}

}  // namespace
