// The engine's aircraft teach the park airport's stands: a stay at a stand becomes a real
// option, an aircraft leaving without a known stand a soft one.
#include <gtest/gtest.h>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "engine/air_movement.h"
#include "engine/engine_state.h"
#include "engine/feed_intake.h"
#include "engine/ground_movement.h"
#include "engine/takeoff_landing.h"
#include "engine/track_intake.h"
#include "engine_test_support.h"
#include "parking/occupancy_learning.h"
#include "shell/parameters.h"
#include "shell/window_state.h"

using namespace hvl;

namespace {

// The airport's reference point, the stand and the aircraft all share this position, so the stand
// guess in the take-off and track-end tests never has to bridge a distance.
constexpr LatLon standAt{52.3, 4.76};
constexpr std::uint32_t hex = 0x3C6444;

class StandLearning : public testing_support::EngineFixture {
 protected:
  StandLearning() {
    parkAirport.set(AirportRecord{"EDDX", "", standAt.lat, standAt.lon, 0.0});
    parkingPositions.push_back(
        ParkingPosition::make("B4", {}, standAt.lat, standAt.lon, 0.0, 30.0, false, false, false));
    // This is the number the tests pass as standIndex to put an aircraft on B4; they pass 0 for an
    // aircraft without a known stand.
    parkingPositions.back().index = 1;
  }
  // The park airport and LEARN_SOFT are globals that outlive the fixture, so a test that turns
  // soft learning on would otherwise pass it to the next one.
  ~StandLearning() override {
    parkAirport.set({});
    LEARN_SOFT.resetToDefault();
  }

  static LiveAct aircraft(const std::string& airline, std::int32_t standIndex) {
    LiveAct act = testing_support::makeLive(hex, "DLH4", ActState::active, standAt);
    act.identity.airline = airline;
    act.identity.type = "A320";
    act.identity.registration = "D-AIZA";
    act.standIndex = standIndex;
    act.standPosition = standAt;
    // The track is one point lying on the stand, with its remaining fields at their defaults.
    act.points = {TrackPoint{}};
    act.points.front().lat = standAt.lat;
    act.points.front().lon = standAt.lon;
    return act;
  }
  static const std::vector<StandOption>& options() { return parkingPositions.front().options; }
};

TEST_F(StandLearning, ArrivalLearnsTheStayOnlyOfAnAirlineAircraftOnItsKindOfStand) {
  struct Case {
    const char* name;
    std::string airline;
    bool cargo;
    bool cargoStand;
    bool learns;
  };
  const std::vector<Case> cases{
      {"airline aircraft on a passenger stand", "DLH", false, false, true},
      {"cargo aircraft on a cargo stand", "DLH", true, true, true},
      {"passenger aircraft on a cargo stand", "DLH", false, true, false},
      {"no airline", "", false, false, false},
  };
  const DaySlot slot = gf_makeDaySlot(6, 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stand and the counters are global, so each case starts from nothing learned. Otherwise
    // the option of the first case would still be there when the third expects none.
    parkingPositions.front().options.clear();
    parkingPositions.front().realSeen.clear();
    parkingPositions.front().cargo = c.cargoStand;
    softLearnSlots.clear();
    learnedUpdateCount = 0;
    hh_now = slot;
    LiveAct act = aircraft(c.airline, 1);
    act.phase = FlightPhase::enteringStand;
    act.cargo = c.cargo;
    act.cargoStand = c.cargoStand;
    arrivedAtStand(act);
    ASSERT_EQ(act.phase, FlightPhase::atStand);
    // This must stop the test on a mismatch, because options()[0] is read below.
    ASSERT_EQ(options().size(), c.learns ? 1u : 0u);
    EXPECT_EQ(learnedUpdateCount, c.learns ? 1 : 0);
    EXPECT_EQ(softLearnSlots.size(), c.learns ? 1u : 0u);
    if (c.learns) {
      EXPECT_EQ(options()[0].day, 6);
      EXPECT_TRUE(options()[0].halfHours.test(30));
      EXPECT_EQ(softLearnSlots[0].halfHour, 30);
    }
  }
}

// The arriving aircraft is already one of the live aircraft counted against the parked limit.
TEST_F(StandLearning, ALearnedArrivalHoldsTheParkedLimitCountingItselfOnce) {
  // The aircraft is appended to the live list before it arrives. Counted once it gives 1 parked
  // against a limit of 1 and stays active; counted again as a newcomer it would give 2 and exceed
  // the limit.
  mainWindowState.maxParkShown = 1;
  hh_now = gf_makeDaySlot(4, 12);
  LiveAct& act = gf_appendLiveAct(aircraft("DLH", 1));
  act.phase = FlightPhase::enteringStand;
  arrivedAtStand(act);
  ASSERT_EQ(options().size(), 1u);
  EXPECT_EQ(act.state, ActState::active) << "one parked live aircraft is within a limit of one";
  mainWindowState.maxParkShown = 0;
}

TEST_F(StandLearning, ResumingAfterAHoldFillsTheStayAndForgetsTheSighting) {
  LiveAct act = aircraft("DLH", 1);
  act.phase = FlightPhase::enteringStand;
  hh_now = gf_makeDaySlot(2, 16);
  arrivedAtStand(act);
  ASSERT_TRUE(parkingPositions.front().realSeen.contains(hex));
  // The stay runs from half-hour 16 to 19. The arrival marks 16 and records the sighting under the
  // hex id; resuming marks the slots up to 19, so 17 and 18 are filled although nothing happened
  // in them.
  hh_now = gf_makeDaySlot(2, 19);
  act.holdState = 1;
  resumeAfterHold(act);
  ASSERT_EQ(options().size(), 1u);
  for (int h = 16; h <= 19; ++h) EXPECT_TRUE(options()[0].halfHours.test(h)) << h;
  EXPECT_FALSE(parkingPositions.front().realSeen.contains(hex));
  EXPECT_FALSE(parkingPositions.front().occupied);
  // The arrival and the departure each count as one update, and the window's own counter must
  // agree.
  EXPECT_EQ(learnedUpdateCount, 2);
  EXPECT_EQ(mainWindowState.learnUpdateCount.load(), 2);
}

TEST_F(StandLearning, TakeOffLearnsASoftStandOnlyForAnAirlineAircraft) {
  LEARN_SOFT.liveValue = true;
  learningAllowed = true;
  // The order matters because the options are not cleared in between: the empty airline must leave
  // none, then DLH adds the one checked after the loop.
  for (const std::string airline : {"", "DLH"}) {
    SCOPED_TRACE(airline);
    LiveAct act = aircraft(airline, 0);
    act.agl = 5000.0;  // forced: the height does not count at take-off
    takeOffEvents(act);
    ASSERT_EQ(options().size(), airline.empty() ? 0u : 1u);
  }
  EXPECT_TRUE(options()[0].soft);
  EXPECT_TRUE(parkingPositions.front().softSeen.contains(hex));
}

// A track that runs dry without a stand: the stand it used is guessed, the height counting
// only while airborne.
TEST_F(StandLearning, ATrackThatEndsLearnsASoftStandUnlessAtAStand) {
  struct Case {
    const char* name;
    FlightPhase phase;
    std::int32_t standIndex;
    double agl;
    bool learns;
  };
  const std::vector<Case> cases{
      {"taxiing, high above ground as the simulator last said", FlightPhase::taxi, 0, 5000.0, true},
      {"airborne low", FlightPhase::airborne, 0, 1000.0, true},
      {"airborne at 2600 ft", FlightPhase::airborne, 0, 2600.0, false},
      {"at its stand", FlightPhase::atStand, 1, 0.0, false},
  };
  LEARN_SOFT.liveValue = true;
  learningAllowed = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reuses the same hex id, so the list and its index are emptied together before the
    // next aircraft is appended.
    liveActs.clear();
    gf_resetLiveIndex();
    parkingPositions.front().options.clear();
    // A soft sighting is kept by hex id, so one left by the previous case would belong to this
    // aircraft too.
    parkingPositions.front().softSeen.clear();
    softLearnSlots.clear();
    LiveAct act = aircraft("DLH", c.standIndex);
    act.phase = c.phase;
    act.agl = c.agl;
    act.holdState = -1;  // the track ends here
    // From here on only the live entry counts, as act has been moved from.
    LiveAct& live = gf_appendLiveAct(std::move(act));
    advanceTrack(live);
    EXPECT_EQ(options().size(), c.learns ? 1u : 0u);
  }
}

}  // namespace
