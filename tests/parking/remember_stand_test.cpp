/*
 * Checks when the stand under the user's aircraft is stored as the reserved stand of the first
 * airport in the list and written to its file. The scene places a slow aircraft on D7, each case
 * changes one condition, and lf_rememberUserStand then either updates both the list and the file
 * or leaves them alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "parking/park_airport_list.h"
#include "shell/file_layout.h"
#include "simlink/link_fixture.h"
#include "simlink/stand_lookup.h"
#include "support/test_support.h"

namespace {

// The user aircraft standing still on stand D7 of the park airport, EHAM.
class RememberStand : public link_testing::LinkFixture {
 protected:
  // The hook is a global pointer, so the destructor sets it back to null for other tests.
  RememberStand() {
    hvl::keepReservedStand = hvl::gf_keepReservedStand;
    scene();
  }
  // Runs again before each case, because the cases change this shared state. The user is less than
  // 3 m from D7, and 1.5 is under the limit of 2 kt.
  void scene() {
    hvl::parkingPositions = {{"D6", {52.3090, 4.7610}, 0.0, 1, false}, {"D7", {52.3098, 4.7621}, 0.0, 2, false}};
    hvl::gf_publishParkingStands();
    hvl::parkAirport.set(hvl::AirportRecord{"EHAM", "AMS", 52.3086, 4.7639, -11.0});
    hvl::userOnGround = true;
    hvl::userPositionKnown = true;
    hvl::UserAircraftState user;
    user.lat = 52.30982;
    user.lon = 4.76212;
    user.groundSpeed = 1.5;
    hvl::gf_setUserState(user);
    std::filesystem::create_directories(log.dir() / "airports");
    std::lock_guard lock(hvl::parkAirportsMutex);
    hvl::parkAirports = {{"EHAM", "", {52.3086, 4.7639}, 0.0}};
  }
  ~RememberStand() override {
    hvl::keepReservedStand = nullptr;
    hvl::parkingPositions.clear();
    hvl::gf_publishParkingStands();
    hvl::parkAirport.set({});
    std::lock_guard lock(hvl::parkAirportsMutex);
    hvl::parkAirports.clear();
  }
  std::filesystem::path file() const { return log.dir() / "airports" / "my_park_airports.txt"; }
};

}  // namespace

TEST_F(RememberStand, TheUsersStandBecomesTheReservedStandOfTheParkAirport) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string reserved;  // the first entry's stand afterwards
    bool written;
  };
  const std::vector<Case> cases = {
      {"standing on D7", {}, "D7", true},
      {"rolling faster than 2 kt",
       [] {
         auto user = hvl::gf_userStateCopy();
         user.groundSpeed = 2.5;
         hvl::gf_setUserState(user);
       },
       "", false},
      {"position not yet known", [] { hvl::userPositionKnown = false; }, "", false},
      {"beside the stands",
       [] {
         auto user = hvl::gf_userStateCopy();
         // This is about 200 m east of D7, too far for a stand to match.
         user.lon = 4.7650;
         hvl::gf_setUserState(user);
       },
       "", false},
      {"the first list airport is not the park airport",
       [] {
         hvl::parkAirport.set(hvl::AirportRecord{"EHRD", "RTM", 51.95, 4.44, -15.0});
       },
       "", false},
      {"the stand is already reserved",
       [] {
         std::lock_guard lock(hvl::parkAirportsMutex);
         hvl::parkAirports.front().reservedStand = "D7";
       },
       "D7", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file left by the case before would make the check for an unwritten file fail.
    std::filesystem::remove(file());
    scene();
    if (c.change) c.change();
    hvl::lf_rememberUserStand();
    {
      // The lock has its own block, so it is released before the file is checked.
      std::lock_guard lock(hvl::parkAirportsMutex);
      EXPECT_EQ(hvl::parkAirports.front().reservedStand, c.reserved);
    }
    EXPECT_EQ(std::filesystem::exists(file()), c.written);
    if (c.written) {
      EXPECT_EQ(testing_support::readFile(file()), "EHAM,D7\r\n");
    }
  }
}
