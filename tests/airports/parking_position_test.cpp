/*
 * Checks how a stand is built from the values of the airport file, how its radius is converted,
 * how stands are found by index and when a reset drops them. The factory takes metres and stores
 * nautical miles, and radiusMetres() turns them back. The lookup tests work on the global
 * parkingPositions list, so each one assigns the whole list before it calls anything.
 */
#include "airports/parking_position.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "airports/reset.h"

namespace {

using namespace hvl;

TEST(ParkingPosition, MakeTakesTheFileFormAndClearsTheState) {
  std::vector<StandOption> options = {StandOption("DLH", "A320", "D-AIBD", "DLH1", {}, 1, 1, false, false)};
  const ParkingPosition stand =
      ParkingPosition::make("B12", std::move(options), 50.05, 8.57, std::numbers::pi / 2, 36.0, true, false, true);
  EXPECT_EQ(stand.id, "B12");
  ASSERT_EQ(stand.options.size(), 1u);
  EXPECT_EQ(stand.options[0].callsign, "DLH1");
  EXPECT_DOUBLE_EQ(stand.position.lat, 50.05);
  EXPECT_DOUBLE_EQ(stand.position.lon, 8.57);
  EXPECT_DOUBLE_EQ(stand.heading, std::numbers::pi / 2);
  // 36 / 1852 is 0.01943844..., so the seven-digit literal is off by about 4.5e-8, just inside the
  // tolerance.
  EXPECT_NEAR(stand.radius, 0.0194384, 5e-8);
  EXPECT_DOUBLE_EQ(stand.radiusMetres(), 36.0);
  EXPECT_TRUE(stand.cargo);
  EXPECT_FALSE(stand.ramp);
  EXPECT_TRUE(stand.heli);
  EXPECT_EQ(stand.index, 0);
  for (bool flag : {stand.manual, stand.radiusChanged, stand.cargoChanged, stand.duplicateMark, stand.chosen,
                    stand.occupied, stand.blocked, stand.taken})
    EXPECT_FALSE(flag);
  EXPECT_TRUE(stand.realSeen.empty());
  EXPECT_TRUE(stand.softSeen.empty());
  EXPECT_TRUE(stand.neighbours.empty());
  // The list is empty yet already has room for eight entries, so the factory must reserve the
  // space itself.
  EXPECT_GE(stand.neighbours.capacity(), 8u);
}

TEST(ParkingPosition, RadiusRoundTripsThroughNauticalMiles) {
  for (double metres : {0.0, 7.5, 36.0, 52.25, 1852.0}) {
    SCOPED_TRACE(metres);
    const ParkingPosition stand = ParkingPosition::make("A1", {}, 0, 0, 0, metres, false, false, false);
    EXPECT_NEAR(stand.radius, metres / 1852.0, 1e-15);
    EXPECT_NEAR(stand.radiusMetres(), metres, 1e-9);
  }
}

TEST(ParkingPosition, FoundByIndexAndNamedForTheLog) {
  parkingPositions = {ParkingPosition::make("A1", {}, 1, 1, 0, 20, false, false, false),
                      ParkingPosition::make("A2", {}, 1, 1, 0, 20, false, false, false)};
  // make() leaves the index at 0, which the lookup treats as no stand, so usable indexes are given
  // here by hand.
  parkingPositions[0].index = 1;
  parkingPositions[1].index = 2;
  EXPECT_EQ(gf_findStandByIndex(2), &parkingPositions[1]);
  EXPECT_EQ(gf_findStandByIndex(0), nullptr);
  EXPECT_EQ(gf_findStandByIndex(3), nullptr);
  EXPECT_EQ(gf_standNameText(1), "A1");
  EXPECT_EQ(gf_standNameText(0), "sid==0?");
  EXPECT_EQ(gf_standNameText(9), "unknown");
}

TEST(ParkingPosition, TheWholeResetEmptiesTheStands) {
  parkingPositions = {ParkingPosition::make("A1", {}, 1, 1, 0, 20, false, false, false)};
  gf_resetAirportsState(ResetScope::restart);
  // A restart keeps the stands; the whole reset below removes them.
  EXPECT_EQ(parkingPositions.size(), 1u);
  gf_resetAirportsState(ResetScope::whole);
  EXPECT_TRUE(parkingPositions.empty());
}

}  // namespace
