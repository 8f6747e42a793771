/*
 * Checks when the link hands the name of the user's stand to the hook hvl::keepReservedStand. The
 * fixture points that hook at keepStand, which collects names in keptStands, then publishes two
 * stands and puts a slow user aircraft on one of them. Each table row changes one condition, calls
 * lf_rememberUserStand and compares what was collected.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "airports/parking_position.h"
#include "link_fixture.h"
#include "simlink/stand_lookup.h"
#include "simlink/user_aircraft.h"

namespace {

std::vector<std::string> keptStands;

void keepStand(const std::string& stand) { keptStands.push_back(stand); }

// The user aircraft standing still on stand D7; the stand goes to the hook, whoever set it.
class KeepStandHook : public link_testing::LinkFixture {
 protected:
  KeepStandHook() { scene(); }
  // Runs again before each table row, because a row leaves its change in program-wide state and
  // its names in keptStands.
  void scene() {
    keptStands.clear();
    hvl::keepReservedStand = keepStand;
    hvl::parkingPositions = {{"D6", {52.3090, 4.7610}, 0.0, 1, false}, {"D7", {52.3098, 4.7621}, 0.0, 2, false}};
    hvl::gf_publishParkingStands();
    hvl::userOnGround = true;
    hvl::userPositionKnown = true;
    hvl::UserAircraftState user;
    // About 2.6 m from D7 (0.00002 degrees each way) but over 100 m from D6, so only D7 can match.
    user.lat = 52.30982;
    user.lon = 4.76212;
    user.groundSpeed = 1.5;
    hvl::gf_setUserState(user);
  }
  ~KeepStandHook() override {
    hvl::keepReservedStand = nullptr;
    hvl::parkingPositions.clear();
    hvl::gf_publishParkingStands();
  }
};

void changeUser(const std::function<void(hvl::UserAircraftState&)>& change) {
  auto user = hvl::gf_userStateCopy();
  change(user);
  hvl::gf_setUserState(user);
}

}  // namespace

TEST_F(KeepStandHook, OnlyAStillStandingUserOnAKnownStandIsHandedOn) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> kept;
  };
  const std::vector<Case> cases = {
      {"standing on D7", {}, {"D7"}},
      {"exactly 2 kt", [] { changeUser([](auto& u) { u.groundSpeed = 2.0; }); }, {"D7"}},
      {"rolling faster than 2 kt", [] { changeUser([](auto& u) { u.groundSpeed = 2.5; }); }, {}},
      {"position not yet known", [] { hvl::userPositionKnown = false; }, {}},
      {"beside the stands", [] { changeUser([](auto& u) { u.lon = 4.7650; }); }, {}},
      {"airborne", [] { hvl::userOnGround = false; }, {}},
      {"no stands loaded",
       [] {
         hvl::parkingPositions.clear();
         hvl::gf_publishParkingStands();
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene();
    // The first row has an empty function, and calling one throws std::bad_function_call.
    if (c.change) c.change();
    hvl::lf_rememberUserStand();
    EXPECT_EQ(keptStands, c.kept);
  }
}

TEST_F(KeepStandHook, WithoutAHookNothingIsKept) {
  hvl::keepReservedStand = nullptr;
  hvl::lf_rememberUserStand();
  EXPECT_TRUE(keptStands.empty());
}
