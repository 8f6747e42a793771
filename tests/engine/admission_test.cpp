// Admission and placement of new live aircraft, the stand search and the identity merge, as
// tables of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "engine/admission.h"
#include "engine/engine_state.h"
#include "engine/feed_intake.h"
#include "engine/flow_test_support.h"
#include "feed/feed_handover.h"
#include "liveries/matching_reports.h"
#include "refdata/reference_database.h"
#include "shell/parameters.h"
#include "simlink/user_aircraft.h"

using namespace hvl;
using testing_support::makeLive;

namespace {

constexpr double pi = std::numbers::pi;
// Stand radii, spans and distances are held in nautical miles. Multiplying by this turns metres
// into them, dividing turns them back.
constexpr double metre = 1.0 / 1852.0;  // nm

// An altitude of 0 means on the ground: the airborne flag is derived from it here. A case that
// changes the altitude later must change the flag as well.
TrackPoint point(LatLon at, double altitude, double groundSpeed, std::int32_t due) {
  TrackPoint p;
  p.lat = at.lat;
  p.lon = at.lon;
  p.altitude = altitude;
  p.airborne = altitude > 0.0;
  p.groundSpeed = groundSpeed;
  p.dueTick = due;
  p.track = 90.0;
  return p;
}

class Admission : public testing_support::FlowFixture {
 protected:
  // The user starts far away and at 35000 ft, so the rules about the user's aircraft stay out of
  // play until a case moves it.
  Admission() { placeUser({40.0, 0.0}, false, 35000.0); }

  // A new aircraft of two points, the first due now; airborne at 15000 ft unless on the ground.
  static LiveAct& newAircraft(std::uint32_t hexId, std::string callsign, bool ground = false) {
    const std::int32_t now = engineTick.load();
    const double altitude = ground ? 0.0 : 15000.0;
    const double speed = ground ? 10.0 : 300.0;
    AircraftProfile profile;
    profile.identity.callsign = std::move(callsign);
    profile.identity.airline = "DLH";
    profile.identity.type = "A320";
    profile.hexId = hexId;
    LiveAct act(point({50.0, 8.5}, altitude, speed, now), std::move(profile), 1.0);
    // 0.02 degrees further east, about 0.8 nm at this latitude, and due 800 ticks later. Two
    // points are needed, since an aircraft with one left is flagged instead of placed.
    act.points.push_back(point({50.0, 8.52}, altitude, speed, now + 800));
    // Remembers a livery for the hex id, so that the livery check passes and the rule under test
    // decides the outcome.
    giveLivery(hexId);
    // The reference points into the list of live aircraft, so look the aircraft up again after
    // another one has been appended.
    return gf_appendLiveAct(std::move(act));
  }
};

}  // namespace

// Each case starts from an aircraft that would be placed and changes what one rule looks at, so
// the outcome belongs to that rule.
TEST_F(Admission, EachRuleWaitsDropsAFrontPointFlagsOrPlaces) {
  // Waiting changes nothing. Dropping the front point leaves the aircraft to try again from its
  // next point. Flagging marks it for removal without a creation request, and placing requests its
  // object.
  enum class Outcome { waits, frontDropped, flagged, placed };
  struct Case {
    const char* name;
    std::function<void(LiveAct&)> setup;
    Outcome outcome;
    bool heldBack = false;
  };
  const LatLon userOnRunway{50.0, 8.5005};  // 36 m from the first point
  // The lead is 100 ticks: a first point due at now + 100 is placed, one at now + 101 still waits.
  // The smallest possible due tick must count as long due, which a subtraction that overflows
  // would turn round.
  const std::vector<Case> cases = {
      {"placed", [](LiveAct&) {}, Outcome::placed},
      {"not due yet", [](LiveAct& a) { a.points.front().dueTick = engineTick.load() + 101; }, Outcome::waits},
      {"due within the lead", [](LiveAct& a) { a.points.front().dueTick = engineTick.load() + 100; }, Outcome::placed},
      {"one point left", [](LiveAct& a) { a.points.pop_back(); }, Outcome::flagged},
      {"a due tick at the bottom of its range",
       [](LiveAct& a) { a.points.front().dueTick = std::numeric_limits<std::int32_t>::min(); }, Outcome::placed},
      {"blocked second report",
       [](LiveAct& a) {
         // The trailing underscore marks a second report of a callsign. This one is on the blocked
         // list, so it is refused although no DLH9 is there.
         a.identity.callsign = "DLH9_";
         blockedCallsigns.push_back("DLH9_");
       },
       Outcome::flagged},
      {"a landing ahead",
       [](LiveAct& a) {
         // A third point at altitude 0 makes the track end on the ground while its first point is
         // at 15000 ft.
         a.points.push_back(point({50.0, 8.53}, 0.0, 120.0, 5000));
       },
       Outcome::frontDropped},
      {"user on the ground next to the point",
       [&](LiveAct& a) {
         // Altitude and airborne flag are changed together on both points, so that this is an
         // aircraft on the ground beside a user on the ground.
         a.points[0].altitude = a.points[1].altitude = 0.0;
         a.points[0].airborne = a.points[1].airborne = false;
         placeUser(userOnRunway, true);
       },
       Outcome::frontDropped},
      {"held back while the user rolls",
       [&](LiveAct& a) {
         // The user is put far from the aircraft, so it is the hold and the rolling speed that
         // count here, not the distance.
         a.heldBack = true;
         placeUser({41.0, 0.0}, true);
         engineUserState.groundSpeed = 20.0;
       },
       Outcome::frontDropped, true},
      {"in the airborne user's way",
       [](LiveAct& a) {
         // The user is about 1.9 nm away and 1000 ft below the aircraft's 15000 ft. Besides losing
         // its front point, the aircraft is now marked as held back.
         placeUser({50.0, 8.45}, false, 14000.0);
         a.legBearing = pi / 2.0;  // east, through the user's position
       },
       Outcome::frontDropped, true},
      {"out of the airborne user's way: 4000 ft higher",
       [](LiveAct& a) {
         // Same position and bearing as in the case before; only the height differs, and 15000 -
         // 11000 = 4000 ft is enough to place the aircraft.
         placeUser({50.0, 8.45}, false, 11000.0);
         a.legBearing = pi / 2.0;
       },
       Outcome::placed},
      {"a long creation queue",
       [](LiveAct&) {
         // Eleven waiting requests are enough to put the placement off. The aircraft loses its
         // front point but isn't marked as held back.
         for (int i = 0; i < 11; ++i) liveCreateQueue.push_back(testing_support::makeRequest("Q", 1));
       },
       Outcome::frontDropped},
      {"blocked callsign", [](LiveAct&) { BLOCK_CALLSIGN.setLive("DLH1"); }, Outcome::flagged},
      {"no callsign", [](LiveAct& a) { a.identity.callsign.clear(); }, Outcome::flagged},
      {"placeholder callsign", [](LiveAct& a) { a.identity.callsign = "@@@@@@@@"; }, Outcome::flagged},
      {"refused model", [](LiveAct& a) { refusedModels.insert(a.identity.typeRegistrationText()); }, Outcome::flagged},
      {"second report of a shown callsign",
       [](LiveAct& a) {
         a.identity.callsign = "DLH1_";
         gf_appendLiveAct(makeLive(0x499999, "DLH1", ActState::active));
       },
       Outcome::flagged},
      {"second report of a callsign that goes",
       [](LiveAct& a) {
         // The other aircraft has the same callsign as in the case before but is already being
         // removed, so it no longer stands in the way.
         a.identity.callsign = "DLH1_";
         gf_appendLiveAct(makeLive(0x499999, "DLH1", ActState::removing));
       },
       Outcome::placed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The setups change the user, the lists and the blocking parameter, which are all global, so
    // each case puts them back before it starts.
    EngineFixture::clearEngine();
    pendingCreateHexIds.clear();
    blockedCallsigns.clear();
    BLOCK_CALLSIGN.setLive("");
    placeUser({40.0, 0.0}, false, 35000.0);
    LiveAct& act = newAircraft(0x490001, "DLH1");
    c.setup(act);
    // A setup may append a second aircraft, which can make the earlier reference invalid, so the
    // aircraft is found again by its hex id.
    LiveAct& target = *gf_findLiveAct(0x490001);
    // Counted after the setup, because some cases add or remove a point themselves: one point in
    // one case, three in another.
    const std::size_t pointsBefore = target.points.size();
    admit(target);
    switch (c.outcome) {
      case Outcome::waits:
        EXPECT_EQ(target.state, ActState::toCreate);
        EXPECT_EQ(target.points.size(), pointsBefore);
        EXPECT_FALSE(target.removalFlag);
        break;
      case Outcome::frontDropped:
        EXPECT_EQ(target.state, ActState::toCreate);
        EXPECT_EQ(target.points.size(), pointsBefore - 1);
        EXPECT_FALSE(target.removalFlag);
        break;
      case Outcome::flagged:
        // Admission only marks the aircraft; it stays in the list with its state unchanged and
        // nothing is requested from the simulator.
        EXPECT_TRUE(target.removalFlag);
        EXPECT_EQ(target.state, ActState::toCreate);
        EXPECT_TRUE(pendingCreateHexIds.empty());
        break;
      case Outcome::placed:
        EXPECT_EQ(target.state, ActState::createRequested);
        EXPECT_FALSE(target.removalFlag);
        ASSERT_EQ(pendingCreateHexIds.size(), 1u);
        EXPECT_EQ(pendingCreateHexIds[0], 0x490001u);
        EXPECT_FALSE(target.heldBack) << "placement ends a hold";
        break;
    }
    if (c.outcome != Outcome::placed) {
      // Only the rolling user and the airborne user in the way leave a hold. A placed aircraft is
      // left out here, because placement clears the mark.
      EXPECT_EQ(target.heldBack, c.heldBack);
    }
  }
  BLOCK_CALLSIGN.setLive("");
}

// A given airline stays. Without one the reference data comes first, the operator before the
// airline, and then the callsign: ABC12 has three leading letters and gives ABC, AB123 has only
// two and gives PVT. KLM5 with a known registration becomes XYZ, not KLM.
TEST_F(Admission, IdentityFromTheReferenceDataAndTheCallsign) {
  struct Case {
    std::string airline;
    std::string callsign;
    std::string registration;
    std::string expectedAirline;
    std::string expectedCallsign;
  };
  // The first record names an operator, CLH, besides its airline DLH; the second leaves the
  // operator empty, so its airline XYZ is used.
  dbaseRecords["D-AIAB"] = DbaseRecord{"DLH", "A321", "CLH", true};
  dbaseRecords["D-EFGH"] = DbaseRecord{"XYZ", "A320", "", false};
  const std::vector<Case> cases = {
      {"", "ABC12", "", "ABC", "ABC12"},     {"", "AB123", "", "PVT", "AB123"},
      {"", "", "D-AIAB", "CLH", "D-AIAB"},  // the operator, and the registration as callsign
      {"", "KLM5", "D-EFGH", "XYZ", "KLM5"}, {"SWR", "SWR8", "", "SWR", "SWR8"},
  };
  std::uint32_t hex = 0x491000;
  for (const Case& c : cases) {
    LiveAct& act = newAircraft(++hex, c.callsign);
    // Overwrites the airline and registration that newAircraft filled in, so that the missing
    // parts have to be derived.
    act.identity.airline = c.airline;
    act.identity.registration = c.registration;
    admit(act);
    const LiveAct& placed = *gf_findLiveAct(hex);
    EXPECT_EQ(placed.state, ActState::createRequested) << c.callsign;
    EXPECT_EQ(placed.identity.airline, c.expectedAirline) << c.callsign;
    EXPECT_EQ(placed.identity.callsign, c.expectedCallsign);
  }
  // The third case, as the id is counted up before each use. Its type came in as A320, and the
  // reference record replaces it.
  const LiveAct& known = *gf_findLiveAct(0x491003);
  EXPECT_EQ(known.identity.type, "A321");
  EXPECT_TRUE(known.cargo);
}

TEST_F(Admission, FirstAttitudeAndHeading) {
  struct Case {
    const char* name;
    double altitude;
    double verticalRate;
    double pitchDegrees;
  };
  // Level flight has -3.0 degrees, and a climb lowers that by 2.2 per 600 ft/min: 2400 gives -3.0
  // - 8.8 = -11.8, and 4000 gives no more. A descent counts half: 1000 ft/min gives -3.0 + 500 /
  // 600 * 2.2, about -1.17, and the rise ends at 2.5. On the ground the pitch is a fixed 0.6.
  const std::vector<Case> cases = {
      {"on the ground", 0.0, 0.0, 0.6},
      {"level", 15000.0, 0.0, -3.0},
      {"climb of 2400 ft/min", 15000.0, 2400.0, -11.8},
      {"climb beyond the limit", 15000.0, 4000.0, -11.8},
      {"descent of 1000 ft/min", 15000.0, -1000.0, -(3.0 - 500.0 / 600.0 * 2.2)},
      {"descent beyond the limit", 15000.0, -8000.0, 2.5},
  };
  std::uint32_t hex = 0x492000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++hex;
    LiveAct& act = newAircraft(hex, "P" + std::to_string(hex), c.altitude == 0.0);
    act.points[0].verticalRate = c.verticalRate;
    placeOnStandOrTrack(act);
    EXPECT_NEAR(act.simState.pitch * 180.0 / pi, c.pitchDegrees, 1e-6);
    // The bearing along a great circle to a point on the same latitude isn't exactly 90 degrees:
    // over 0.02 degrees of longitude at 50 north it is off by about 0.008, hence the tolerance.
    EXPECT_NEAR(act.simState.heading * 180.0 / pi, 90.0, 0.01) << "towards the second point, due east";
    EXPECT_EQ(act.phase, c.altitude == 0.0 ? FlightPhase::taxi : FlightPhase::airborne);
    EXPECT_EQ(act.headingStep, c.altitude == 0.0 ? act.simState.heading : 0.0);
  }

  // Across the antimeridian the bearing still points east, inside one turn.
  LiveAct& east = newAircraft(0x492100, "E1");
  // The plain difference of these longitudes is -359.98 degrees, which would point west; it has to
  // be taken as 0.02 degrees east.
  east.points[0].lon = 179.99;
  east.points[1].lon = -179.99;
  placeOnStandOrTrack(east);
  EXPECT_NEAR(east.simState.heading * 180.0 / pi, 90.0, 0.01);

  LiveAct& kept = newAircraft(0x492101, "K1");
  // A heading kept from an earlier object goes before the bearing to the second point, so a
  // re-created aircraft faces as it did. 7.0 - 2 pi leaves about 0.717.
  kept.recreateHeading = 7.0;  // beyond one turn: brought into 0..2 pi
  placeOnStandOrTrack(kept);
  EXPECT_NEAR(kept.simState.heading, 7.0 - 2.0 * pi, 1e-12);

  LiveAct& still = newAircraft(0x492102, "S1", true);
  // An aircraft that stands still has no direction of travel, so its reported track gives the
  // heading. Both points lose their ground speed and the first becomes stationary too, or it would
  // start to roll.
  still.points[1].stationary = true;
  still.points[0].track = 270.0;
  placeOnStandOrTrack(still);
  EXPECT_NEAR(still.simState.heading * 180.0 / pi, 270.0, 1e-9);
  EXPECT_TRUE(still.points[0].stationary);
  EXPECT_EQ(still.points[0].groundSpeed, 0.0);
  EXPECT_EQ(still.points[1].groundSpeed, 0.0);
}

// The aircraft's half span is 20 m. A stand of 18.5 m fits with the 1.8 m allowance, 20.3 in all,
// while 18.0 reaches only 19.8. Within 20 m of the stand the aircraft is taken to be really there:
// the stand is accepted and its radius raised to 19.0. Helipads and rotorcraft must match both
// ways.
TEST_F(Admission, StandSearchFitsSizesHelipadsAndLearnsARadius) {
  struct Case {
    const char* name;
    double radiusMetres;
    double distanceMetres;
    bool heli;
    bool rotorcraft;
    bool found;
    double radiusAfterMetres;
  };
  const std::vector<Case> cases = {
      {"fits within 1.8 m", 18.5, 40.0, false, false, true, 18.5},
      {"too small and too far", 18.0, 40.0, false, false, false, 18.0},
      {"too small but within 20 m: learns the size", 18.0, 15.0, false, false, true, 19.0},
      {"beyond the radius", 30.0, 60.0, false, false, false, 30.0},
      {"a helipad for an aeroplane", 30.0, 10.0, true, false, false, 30.0},
      {"a stand for a rotorcraft", 30.0, 10.0, false, true, false, 30.0},
      {"a helipad for a rotorcraft", 30.0, 10.0, true, true, true, 30.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parkingPositions.clear();
    ParkingPosition stand;
    stand.id = "S1";
    stand.index = 1;
    // Metres become nautical miles and then degrees of latitude, 60 nm to the degree, so the stand
    // lies due north of the searched position.
    stand.position = {50.0 + c.distanceMetres * metre / 60.0, 8.5};
    stand.radius = c.radiusMetres * metre;
    stand.heli = c.heli;
    parkingPositions.push_back(stand);
    LiveAct act;
    act.halfSpan = 20.0 * metre;
    act.category = static_cast<std::int32_t>(c.rotorcraft ? AircraftCategory::Rotorcraft : AircraftCategory::Large);
    act.identity.callsign = "DLH1";
    // The search reaches 55 m: the stand 60 m away isn't found, however large it is.
    const ParkingPosition* found = lf_findStandFor({50.0, 8.5}, act, nm55m, false);
    EXPECT_EQ(found != nullptr, c.found);
    EXPECT_NEAR(parkingPositions[0].radius / metre, c.radiusAfterMetres, 1e-6);
    // The flag marks a stand whose size was learned, so it must stay off when the search only read
    // the radius.
    EXPECT_EQ(parkingPositions[0].radiusChanged, c.radiusAfterMetres != c.radiusMetres);
  }
}

// A reservation counts only for the stand it names: with B7 reserved, A1 remains free. If the
// stand is refused, the aircraft is flagged for removal and leaves no trace on it, neither
// occupied nor learned.
TEST_F(Admission, ANewAircraftNeverStandsOnTheReservedStandOrUnderTheUser) {
  struct Case {
    const char* name;
    std::string reserved;
    bool userOnStand;
    bool placed;
  };
  const std::vector<Case> cases = {
      {"a free stand", "", false, true},
      {"the reserved stand", "A1", false, false},
      {"another stand reserved", "B7", false, true},
      {"the stand under the user", "", true, false},
  };
  const LatLon standAt{50.0, 8.5};
  std::uint32_t hex = 0x493000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture::clearEngine();
    AirportRecord park;
    park.code = "EDDX";
    park.lat = 50.01;
    park.lon = 8.5;
    parkAirport.set(park);
    reservedStand.set(c.reserved);
    ParkingPosition stand;
    stand.id = "A1";
    stand.index = 1;
    stand.position = standAt;
    stand.radius = 30.0 * metre;
    parkingPositions.push_back(stand);
    // Called after the stand list has been rebuilt, so that names looked up for the previous case
    // aren't used for this one.
    gf_resetStandNameCache();
    if (c.userOnStand) {
      placeUser(standAt, true);
    } else {
      placeUser({40.0, 0.0}, false, 35000.0);
    }
    ++hex;
    LiveAct& act = newAircraft(hex, "ST" + std::to_string(hex), true);
    // Two points at the same place, the second stationary and due 2000 ticks later, describe a
    // stay on the stand.
    act.points[1] = act.points[0];
    act.points[1].dueTick += 2000;
    act.points[1].stationary = true;
    act.identity.registration = "D-AIAB";
    COLLISION_USER_GND.liveValue = false;  // the stand rule alone decides
    // Day 3 and half-hour 22 are the slot the learned stay must carry; the checks below look for
    // the same two numbers.
    hh_now = gf_makeDaySlot(3, 22);
    softLearnSlots.clear();
    placeOnStandOrTrack(act);
    EXPECT_EQ(act.removalFlag, !c.placed);
    // Only a stay on the stand is learned, at the current half-hour.
    ASSERT_EQ(parkingPositions[0].options.size(), c.placed ? 1u : 0u);
    EXPECT_EQ(softLearnSlots.size(), c.placed ? 1u : 0u);
    if (c.placed) {
      EXPECT_EQ(parkingPositions[0].options[0].day, 3);
      EXPECT_TRUE(parkingPositions[0].options[0].halfHours.test(22));
    }
    EXPECT_EQ(act.phase == FlightPhase::atStand, c.placed);
    EXPECT_EQ(parkingPositions[0].occupied, c.placed);
    if (c.placed) {
      EXPECT_EQ(act.points.size(), 1u) << "only the stand point is left";
      EXPECT_EQ(act.standIndex, 1);
    }
  }
  reservedStand.set("");
}

// The remembered livery is found through the hex id. Once its title is among those the simulator
// refused, admission forgets it, flags the aircraft and notes the model as refused, so that the
// next aircraft of that model is turned away at once.
TEST_F(Admission, RememberedLiveryAndRefusedModel) {
  LiveAct& remembered = newAircraft(0x494001, "L1");
  EXPECT_TRUE(checkLivery(remembered));
  EXPECT_EQ(remembered.liveryTitle, testing_support::testTitle);
  const std::vector<std::string> lines = log.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find(" =c= Airbus A320 Test Livery") != std::string::npos;
  }));

  // A title the simulator refused is forgotten; without installed liveries no other is found.
  LiveAct& refused = newAircraft(0x494002, "L2");
  // This is the title newAircraft remembered for the hex id, so the refusal hits the aircraft's
  // only choice.
  notCreatedTitles.push_back(testing_support::testTitle);
  admit(refused);
  EXPECT_TRUE(refused.removalFlag);
  EXPECT_FALSE(liveryByHexId.contains(0x494002));
  EXPECT_TRUE(refusedModels.contains(refused.identity.typeRegistrationText()));
  notCreatedTitles.clear();
}

// A changed callsign on a shown aircraft means a new object: the old one is queued for removal,
// the state becomes recreate and the record isn't accepted. With the changes switched off the
// callsign is simply replaced. After take-off, or when the new callsign is just the registration,
// the old one stays.
TEST_F(Admission, MergingANewerRecord) {
  struct Case {
    const char* name;
    ActState state;
    bool guidChanges;
    bool tookOff;
    std::string newCallsign;
    bool accepted;
    ActState stateAfter;
    std::string callsignAfter;
    bool removalQueued;
  };
  const std::vector<Case> cases = {
      {"same callsign", ActState::active, true, false, "DLH1", true, ActState::active, "DLH1", false},
      {"new callsign", ActState::active, true, false, "DLH2", false, ActState::recreate, "DLH2", true},
      {"new callsign, changes off", ActState::active, false, false, "DLH2", true, ActState::active, "DLH2", false},
      {"the registration as callsign", ActState::active, true, false, "D-AIAB", true, ActState::active, "DLH1", false},
      {"after take-off", ActState::active, true, true, "DLH2", true, ActState::active, "DLH1", false},
      {"second report of a shown callsign", ActState::active, true, false, "KLM7_", false, ActState::active, "KLM7_",
       false},
      {"not created yet", ActState::toCreate, true, false, "DLH2", true, ActState::toCreate, "DLH1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture::clearEngine();
    GUID_CHANGES.liveValue = c.guidChanges;
    // A shown KLM7 makes the incoming callsign KLM7_ a second report. The aircraft takes the
    // callsign but keeps its object and its state.
    gf_appendLiveAct(makeLive(0x495999, "KLM7", ActState::active));
    LiveAct& act = newAircraft(0x495001, "DLH1");
    act.state = c.state;
    act.objectId = 77;
    act.identity.registration = "D-AIAB";
    act.tookOffSeen = c.tookOff;
    act.simState.heading = 1.25;
    LiveTrafficRecord record = testing_support::makeRecord(testing_support::RecordSpec().withCallsign(c.newCallsign));
    EXPECT_EQ(mergeFeedIdentity(act, record), c.accepted);
    EXPECT_EQ(act.state, c.stateAfter);
    EXPECT_EQ(act.identity.callsign, c.callsignAfter);
    // The list can be empty, so that is tested before its last entry is read; 77 is the object id
    // given to the aircraft above.
    EXPECT_EQ(!pendingRemovals.empty() && pendingRemovals.back() == 77u, c.removalQueued);
    if (c.removalQueued) {
      ASSERT_TRUE(act.recreateHeading.has_value());
      // The heading is kept over the change of object, and placement uses it in place of the
      // bearing between the points.
      EXPECT_EQ(*act.recreateHeading, 1.25);
      EXPECT_EQ(act.identity.earlierCallsign, "DLH2");
    }
  }
  GUID_CHANGES.liveValue = true;

  // Not created yet: missing parts are filled from the newer record, nothing else changes.
  LiveAct& fresh = newAircraft(0x495002, "");
  // Each end of the route is merged by itself: the origin EDDF is kept and the empty destination
  // is filled with LFPG, while the record's empty origin must not erase anything.
  fresh.identity.route = {"EDDF", ""};
  LiveTrafficRecord record = testing_support::makeRecord(testing_support::RecordSpec().withCallsign("AFR9"));
  record.identity.registration = "F-GKXA";
  record.identity.route = {"", "LFPG"};
  EXPECT_TRUE(mergeFeedIdentity(fresh, record));
  EXPECT_EQ(fresh.identity.callsign, "AFR9");
  EXPECT_EQ(fresh.identity.registration, "F-GKXA");
  EXPECT_EQ(fresh.identity.route.origin, "EDDF");
  EXPECT_EQ(fresh.identity.route.destination, "LFPG");
}

// A placed aircraft removes the ghost that is a second report of its callsign; an aircraft that
// is itself such a report removes nothing.
TEST_F(Admission, PlacementRemovesTheGhostOfItsCallsign) {
  struct Case {
    const char* name;
    std::string placed;
    bool ghostRemoved;
  };
  const Case cases[] = {
      {"the callsign of the ghost", "DLH7", true},
      {"another callsign", "DLH8", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The checks below go by position: the ghost is appended first and is liveActs[0], the placed
    // aircraft liveActs[1]. Both the list and its index have to start empty for that.
    liveActs.clear();
    gf_resetLiveIndex();
    blockedCallsigns.clear();
    LiveAct& ghost = newAircraft(0x495001, "DLH7_");
    // The ghost is made a shown aircraft with an object of its own, so its removal shows as a
    // change of state and not as a vanished record.
    ghost.state = ActState::active;
    ghost.objectId = 4242;
    newAircraft(0x495002, c.placed);
    admit(liveActs[1]);
    EXPECT_EQ(liveActs[1].state, ActState::createRequested);
    EXPECT_EQ(liveActs[0].state == ActState::removing, c.ghostRemoved);
    // The ghost's callsign is also blocked, so the next report of DLH7_ is flagged at admission
    // instead of appearing again.
    EXPECT_EQ(std::find(blockedCallsigns.begin(), blockedCallsigns.end(), "DLH7_") != blockedCallsigns.end(),
              c.ghostRemoved);
  }
}
