// Stand conflicts between live and parked aircraft, the live/parked test on the ground and the
// housekeeping of live aircraft at stands, as tables of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "engine/admission.h"
#include "engine/engine_state.h"
#include "engine/flow_test_support.h"
#include "engine/removal.h"
#include "engine/stand_conflicts.h"
#include "parking/static_plan_data.h"
#include "refdata/reference_database.h"
#include "shell/parameters.h"
#include "shell/time_slots.h"
#include "shell/window_state.h"
#include "simlink/user_aircraft.h"

using namespace hvl;
using testing_support::makeLive;
using testing_support::makeParked;
using testing_support::makeRequest;

// The per-second test runs for hundreds of pairs: the live aircraft, with its whole track, is
// never copied for it.
static_assert(std::is_same_v<decltype(&removeParkedIfColliding), bool (*)(const LiveAct&, Act&)>);

namespace {

// Spans, radii and distances are kept in nautical miles; multiplying by this turns metres into
// them, so 30 m becomes about 0.0162 nm.
constexpr double metre = 1.0 / 1852.0;  // nm
constexpr LatLon base{50.0, 8.5};
// One tick is 100 ns. Stand arrival times are counted in these ticks, so minutes times 60 times
// this value gives an age.
constexpr std::int64_t ticksPerSecond = 10'000'000;

// A degree of latitude has 60 nm, so the result is good for north and south alone. Negative metres
// lead south: -40 puts a stand 40 m south of the start.
LatLon northOf(LatLon from, double metres) { return {from.lat + metres * metre / 60.0, from.lon}; }

// Neighbours are named by stand index, not by their place in the list. The relation goes one way
// here: A1 names B2, while B2 names none, because the tests always ask from A1's side.
ParkingPosition makeStand(std::string id, std::int32_t index, LatLon position,
                          std::vector<std::int32_t> neighbours = {}) {
  ParkingPosition stand;
  stand.id = std::move(id);
  stand.index = index;
  stand.position = position;
  stand.radius = 30.0 * metre;
  stand.neighbours = std::move(neighbours);
  return stand;
}

// An active aircraft in phase atStand is what the conflict rules take as the occupant of a stand.
// The type matters too, since it selects the half span used against neighbours.
LiveAct liveAt(std::uint32_t hexId, std::string callsign, std::int32_t standIndex, std::string type = "A320") {
  LiveAct act = makeLive(hexId, std::move(callsign), ActState::active);
  act.phase = FlightPhase::atStand;
  act.standIndex = standIndex;
  act.identity.type = std::move(type);
  return act;
}

// Sets the type to A320, so a parked aircraft has the 17.9 m half span from which the 35.8 m limit
// between two of them follows.
Act parkedOn(std::uint32_t hexId, std::string callsign, ActState state, std::int32_t standIndex,
             std::string registration = {}) {
  Act act = makeParked(hexId, std::move(callsign), state, standIndex);
  act.identity.type = "A320";
  act.identity.registration = std::move(registration);
  return act;
}

// Looks at position 0 only, so a prefix that turns up later in the text does not count as a match.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::vector<std::uint32_t> pending() { return {pendingRemovals.begin(), pendingRemovals.end()}; }

// Adds the wingspans of two more types to the flow fixture and remembers how far the log has been
// read, so each case sees just its own lines.
class StandConflicts : public testing_support::FlowFixture {
 protected:
  StandConflicts() {
    // Half spans: A320 17.9 m (the fixture's), B744 32 m, C172 5.5 m.
    halfSpans["B744"] = 32.0 * metre;
    halfSpans["C172"] = 5.5 * metre;
  }

  // The log lines written since the last call.
  std::vector<std::string> newLines() {
    const std::vector<std::string> all = log.lines();
    // If the log has become shorter than what was read before, the start is held at its end, so
    // the range below stays valid and empty.
    const std::size_t from = std::min(seen_, all.size());
    seen_ = all.size();
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
  }

 private:
  // The number of log lines already handed out; newLines() moves it to the end of the log with
  // each call.
  std::size_t seen_ = 0;
};

}  // namespace

// Two live aircraft compete for one stand. Equal callsigns are settled first, then the ghost mark
// at the end of either callsign, then whether the existing aircraft is still reported at the
// stand. Only if none of these applies does it have to go for the newcomer.
TEST_F(StandConflicts, WhoGetsAWantedStand) {
  struct Case {
    const char* name;
    std::string existing;
    std::string newcomer;
    // Protects the existing aircraft against a stranger: with ABC1 on the stand and DEF2 arriving,
    // true refuses the newcomer and false removes ABC1.
    bool standPointSeen;
    // Refusal and removal exclude each other: in each case either the newcomer keeps its claim and
    // the existing aircraft goes, or the claim is lost and it stays.
    bool claimAfter;
    bool existingRemoved;
    std::string line;  // the whole line, or its start when it ends with the time
    bool lineEndsWithTime;
  };
  const std::vector<Case> cases = {
      {"same callsign", "DLH1", "DLH1", false, true, true,
       "A1      : DLH1     ac with same callsign DLH1 wants it, remove existing ... ", false},
      {"the newcomer is a ghost of it", "ABC123", "ABC123_", false, false, false,
       "A1      : ABC123   ghost ABC123_ wants it, but don't do it ... ", false},
      {"it is a ghost of the newcomer", "ABC123_", "ABC123", false, true, true,
       "A1      : ABC123_  ghost, replace by ABC123", false},
      {"it is a second report", "XYZ9_", "ABC1", false, true, true, "A1      : XYZ9_    ghost, replace by ABC1", false},
      {"the newcomer is a second report", "ABC1", "XYZ9_", false, false, false,
       "A1      : ABC1     ghost XYZ9_ wants it, refused ", false},
      {"another aircraft, still reported there", "ABC1", "DEF2", true, false, false,
       "A1      : ABC1     other live DEF2 wants it? ", true},
      {"another aircraft", "ABC1", "DEF2", false, true, true, "A1      : ABC1     removed because of new DEF2", false},
      {"an empty newcomer callsign", "ABC1", "", false, true, true, "A1      : ABC1     removed because of new ",
       false},
      {"both callsigns empty", "", "", false, true, true,
       "A1      :          ac with same callsign  wants it, remove existing ... ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reads away what was logged before, so that the count of one line below belongs to this case.
    newLines();
    parkingPositions = {makeStand("A1", 1, base)};
    LiveAct e = liveAt(0x400001, c.existing, 1);
    e.standPointSeen = c.standPointSeen;
    // Starts as granted. The function can only take the claim away, which allows one claim to be
    // passed along several aircraft.
    bool claim = true;
    // The answer says that the aircraft had a say about the stand, not that the newcomer won; who
    // won is read from claim.
    EXPECT_TRUE(lf_standWanted(claim, 1, c.newcomer, e));
    EXPECT_EQ(claim, c.claimAfter);
    EXPECT_EQ(e.state, c.existingRemoved ? ActState::removing : ActState::active);
    const std::vector<std::string> lines = newLines();
    ASSERT_EQ(lines.size(), 1u);
    if (c.lineEndsWithTime) {
      EXPECT_TRUE(startsWith(lines[0], c.line)) << lines[0];
      // The time differs from run to run, so only the start, the last blank and the fact that
      // something stands between them can be checked.
      EXPECT_EQ(lines[0].back(), ' ') << "the blank after the time belongs to the line";
      EXPECT_GT(lines[0].size(), c.line.size());
    } else {
      EXPECT_EQ(lines[0], c.line);
    }
  }

  // Aircraft that have no say: elsewhere, not yet at the stand, or already going.
  const std::vector<std::function<void(LiveAct&)>> bystanders = {
      [](LiveAct& e) { e.standIndex = 2; },
      [](LiveAct& e) { e.phase = FlightPhase::enteringStand; },
      [](LiveAct& e) { e.state = ActState::removing; },
      [](LiveAct& e) { e.state = ActState::createRequested; },
  };
  newLines();
  for (const auto& change : bystanders) {
    // Carries the newcomer's own callsign, which would get it removed at once if it counted as the
    // occupant. So each single change alone has to keep it out of the decision.
    LiveAct e = liveAt(0x400002, "DLH1", 1);
    change(e);
    // Read after the change, because two of the changes alter the state itself.
    const ActState before = e.state;
    bool claim = true;
    EXPECT_FALSE(lf_standWanted(claim, 1, "DLH1", e));
    EXPECT_TRUE(claim);
    EXPECT_EQ(e.state, before);
  }
  EXPECT_TRUE(newLines().empty());
}

// Placement gives way to a live neighbour. The stands' distance is compared with the sum of both
// half spans: 30 m is less than 35.8 m and blocks, 40 m is enough for two A320s but not for the
// 49.9 m a B744 needs.
TEST_F(StandConflicts, NeighbourBlockedUnlessTheWingspansFit) {
  struct Case {
    const char* name;
    double neighbourMetres;  // from the claimed stand
    std::string existingType;
    std::string existingCallsign;
    std::int32_t existingStand;
    // True means that this neighbour blocks, and claim is then false. In the other cases false
    // leaves the claim as it was.
    bool answer;
    bool claimAfter;
    // A neighbour that fits is logged as well; silence is expected only where no comparison takes
    // place, with the same callsign or on another stand.
    std::string lineStart;  // empty: no line
  };
  // The newcomer is an A320: 17.9 m + 17.9 m = 35.8 m against an A320, 49.9 m against a B744.
  const std::vector<Case> cases = {
      {"A320s 30 m apart", 30.0, "A320", "DLH2", 2, true, false,
       "B2      : DLH2     at adjacent and colliding, A1 blocks live KLM1 parking"},
      {"A320s 40 m apart", 40.0, "A320", "DLH2", 2, false, true,
       "B2      : DLH2     stays, while live KLM1 at adjacent, and possibly colliding A1, is parking, but wingspans "
       "fit "},
      {"a B744 40 m away", 40.0, "B744", "DLH2", 2, true, false,
       "B2      : DLH2     at adjacent and colliding, A1 blocks live KLM1 parking"},
      {"the same callsign", 30.0, "A320", "KLM1", 2, false, true, ""},
      {"on another stand", 30.0, "A320", "DLH2", 3, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    newLines();
    // The distance under test is that between the two stands, since both aircraft are judged by
    // where they will park and not by their own positions.
    parkingPositions = {makeStand("A1", 1, base, {2}), makeStand("B2", 2, northOf(base, c.neighbourMetres))};
    LiveAct newcomer = makeLive(0x400010, "KLM1", ActState::toCreate);
    newcomer.identity.type = "A320";
    // The case whose aircraft is on stand 3 while 2 is asked for shows that the neighbour's index
    // is compared before any wingspan.
    LiveAct e = liveAt(0x400011, c.existingCallsign, c.existingStand, c.existingType);
    bool claim = true;
    EXPECT_EQ(lf_adjacentBlocks(2, newcomer, parkingPositions[0], claim, e), c.answer);
    EXPECT_EQ(claim, c.claimAfter);
    EXPECT_EQ(e.state, ActState::active) << "a neighbour at placement is never removed";
    const std::vector<std::string> lines = newLines();
    if (c.lineStart.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_TRUE(startsWith(lines[0], c.lineStart)) << lines[0];
    }
  }
}

// After taxiing the newcomer really is there, so the rule is the reverse of placement: the live
// aircraft on its stand goes, and so does an overlapping neighbour. What fits stays, like the
// C172, which needs 17.9 + 5.5 = 23.4 m of the 30 m.
TEST_F(StandConflicts, EndOfTaxiingClearsTheStandAndOverlappingNeighbours) {
  struct Case {
    const char* name;
    // Changes the neighbour alone; the aircraft on the stand is the same in all cases and goes in
    // each.
    std::function<void(LiveAct&)> setup;
    bool atStandRemoved;
    std::string atStandLineStart;
    bool neighbourRemoved;
    std::string neighbourLineStart;
  };
  const std::vector<Case> cases = {
      {"both in the way", [](LiveAct&) {}, true, "A1      : DLH1     removed ", true,
       "B2      : DLH2     removed by adjacent parking KLM1 "},
      {"a small neighbour fits", [](LiveAct& neighbour) { neighbour.identity.type = "C172"; }, true,
       "A1      : DLH1     removed ", false,
       "B2      : DLH2     stays, while live KLM1 at adjacent, and possibly colliding A1, is parking, but wingspans "
       "fit"},
      // No callsign test at the end of taxiing: the same callsign on the neighbour goes too.
      {"the neighbour has the newcomer's callsign", [](LiveAct& neighbour) { neighbour.identity.callsign = "KLM1"; },
       true, "A1      : DLH1     removed ", true, "B2      : KLM1     removed by adjacent parking KLM1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    newLines();
    parkingPositions = {makeStand("A1", 1, base, {2}), makeStand("B2", 2, northOf(base, 30.0))};
    LiveAct newcomer = makeLive(0x400020, "KLM1", ActState::active);
    newcomer.identity.type = "A320";
    newcomer.phase = FlightPhase::taxi;
    LiveAct onStand = liveAt(0x400021, "DLH1", 1);
    LiveAct neighbour = liveAt(0x400022, "DLH2", 2);
    c.setup(neighbour);
    // The neighbour is on stand 2, so clearing stand 1 must leave it alone. It is needed unharmed
    // for the adjacency calls below.
    EXPECT_FALSE(lf_removeLiveAtStand(1, neighbour));
    EXPECT_FALSE(lf_removeLiveAtStand(1, newcomer)) << "a taxiing aircraft has no stand to clear";
    EXPECT_EQ(lf_removeLiveAtStand(1, onStand), c.atStandRemoved);
    lf_adjacentLiveParking(2, newcomer, parkingPositions[0], onStand);  // not on the neighbour
    lf_adjacentLiveParking(2, newcomer, parkingPositions[0], neighbour);
    EXPECT_EQ(onStand.state, c.atStandRemoved ? ActState::removing : ActState::active);
    EXPECT_EQ(neighbour.state, c.neighbourRemoved ? ActState::removing : ActState::active);
    const std::vector<std::string> lines = newLines();
    // Four calls and two lines: the two that find the wrong aircraft, and the one on the taxiing
    // newcomer itself is among the three that must stay silent except where a line is due.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(startsWith(lines[0], c.atStandLineStart)) << lines[0];
    if (c.neighbourRemoved) EXPECT_TRUE(startsWith(lines[1], c.neighbourLineStart)) << lines[1];
    else EXPECT_EQ(lines[1], c.neighbourLineStart);
  }
}

// Clears parked aircraft off a stand and its overlapping neighbours for a live one. How one goes
// depends on how far its creation has come: an active one is queued for removal, a waiting request
// is dropped, and one already sent is marked to go once it exists.
TEST_F(StandConflicts, ParkedAircraftMakePlaceForALiveOne) {
  struct Case {
    const char* name;
    std::function<void()> setup;  // parkedActs and staticCreateQueue
    // Object ids in the order they are queued: the aircraft on the stand comes before those on its
    // neighbours.
    std::vector<std::uint32_t> removedObjects;
    // A removed aircraft keeps its record until the simulator confirms, so it is still listed
    // here. Only a dropped creation loses its record at once.
    std::vector<std::uint32_t> remainingHexIds;  // parkedActs afterwards, in order
    std::vector<std::uint32_t> removeWhenCreated;
    std::vector<std::string> lineStarts;
  };
  // Stand A1 (1) with neighbours B2 (2) 30 m away and C3 (3) 40 m away; the live KLM7 is an A320.
  const std::vector<Case> cases = {
      {"an active aircraft on the stand",
       [] { parkedActs = {parkedOn(1, "AFR1*", ActState::active, 1, "F-GKXA")}; },
       {2001},
       {1},
       {},
       {"A1      : AFR1*    F-GKXA makes place for KLM7 PH-BXA "}},
      {"the same airframe as the live one",
       [] {
         // Same registration and same callsign as the live aircraft, so the stand is cleared as
         // before and just the log wording changes to "the same live version".
         parkedActs = {parkedOn(1, "KLM7*", ActState::active, 1, "PH-BXA")};
         parkedActs[0].identity.earlierCallsign = "KLM7";
       },
       {2001},
       {1},
       {},
       {"A1      : KLM7*    PH-BXA makes place for the same live version KLM7 PH-BXA "}},
      {"its creation still queued: dropped, the last record takes its place",
       [] {
         // Erasing the first record moves the second into place 0. The neighbour check must still
         // find it there: B2 is 30 m away, less than 35.8 m, so 2002 goes.
         parkedActs = {parkedOn(1, "AFR1*", ActState::createRequested, 1, "F-GKXA"),
                       parkedOn(2, "AFR2*", ActState::active, 2, "F-GKXB")};
         staticCreateQueue = {makeRequest("AFR1*", 1)};
       },
       {2002},
       {2},
       {},
       {"queued A1      : AFR1*    F-GKXA makes place for KLM7 PH-BXA ",
        "B2      : AFR2*    removed by adjacent parking KLM7 at 1"}},
      {"its creation already with the simulator",
       [] { parkedActs = {parkedOn(1, "AFR1*", ActState::createRequested, 1, "F-GKXA")}; },
       {},
       {1},
       {1},
       {}},
      {"a record going and its successor on the same stand",
       [] {
         // Two records name the same stand, and the first is already going. The search must not
         // end at it, or AFR3* would stay under the live aircraft.
         parkedActs = {parkedOn(1, "AFR1*", ActState::removing, 1), parkedOn(3, "AFR3*", ActState::active, 1)};
       },
       {2003},
       {1, 3},
       {},
       {"A1      : AFR3*    "}},
      {"neighbours: the overlapping one goes, one per neighbour, the fitting one stays",
       [] {
         // AFR5* shares B2 with AFR4* but stays, since one aircraft per neighbour is taken. AFR6*
         // on C3 has 40 m, more than the 35.8 m needed, and stand 9 is no neighbour at all.
         parkedActs = {parkedOn(4, "AFR4*", ActState::active, 2), parkedOn(5, "AFR5*", ActState::active, 2),
                       parkedOn(6, "AFR6*", ActState::active, 3), parkedOn(7, "AFR7*", ActState::active, 9)};
       },
       {2004},
       {4, 5, 6, 7},
       {},
       {"B2      : AFR4*    removed by adjacent parking KLM7 at 1"}},
      {"a neighbour not yet active stays",
       [] { parkedActs = {parkedOn(4, "AFR4*", ActState::createRequested, 2)}; },
       {},
       {4},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed ahead of the setup: clearing afterwards would wipe the records it has just put in,
    // and leaving it out would carry queued removals into the next case.
    EngineFixture::clearEngine();
    newLines();
    // C3 lies south of A1 and B2 north, so a distance taken without regard to direction is part of
    // the test.
    parkingPositions = {makeStand("A1", 1, base, {2, 3}), makeStand("B2", 2, northOf(base, 30.0)),
                        makeStand("C3", 3, northOf(base, -40.0))};
    c.setup();
    LiveAct live = makeLive(0x400030, "KLM7", ActState::toCreate);
    live.identity.type = "A320";
    live.identity.registration = "PH-BXA";
    lf_makePlaceForLive(live, parkingPositions[0]);
    EXPECT_EQ(pending(), c.removedObjects);
    std::vector<std::uint32_t> remaining;
    std::vector<std::uint32_t> whenCreated;
    for (const Act& parked : parkedActs) {
      remaining.push_back(parked.hexId);
      if (parked.removeWhenCreated) whenCreated.push_back(parked.hexId);
    }
    EXPECT_EQ(remaining, c.remainingHexIds);
    EXPECT_EQ(whenCreated, c.removeWhenCreated);
    // Holds in all the cases: the one request that was waiting has to be dropped, and no new one
    // may appear.
    EXPECT_TRUE(staticCreateQueue.empty());
    const std::vector<std::string> lines = newLines();
    // Equal counts come first, because the loop below uses one index for both lists.
    ASSERT_EQ(lines.size(), c.lineStarts.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(startsWith(lines[i], c.lineStarts[i])) << lines[i];
  }
}

// Computes the time at a stand as days times 48 plus the difference in slots, with Monday as day 1
// and 48 half-hours a day. Tuesday 02:30 to Thursday 01:00 is 2 x 48 - 3 = 93. A result below zero
// adds nothing, and the one step across the week's end that counts is Sunday to Monday.
TEST_F(StandConflicts, HalfHoursAtTheStandAroundTheWeek) {
  struct Case {
    const char* name;
    DaySlot parkedSince;
    DaySlot now;
    bool withHours;
    FlightPhase phase;
    ActState state;
    // Separate from the hours: an aircraft at its stand counts even if it adds nothing, while one
    // that is entering or going does neither.
    bool counted;
    std::int64_t added;
  };
  const auto slot = gf_makeDaySlot;
  const std::vector<Case> cases = {
      {"Sunday 23:30 to Monday 00:00", slot(7, 47), slot(1, 0), true, FlightPhase::atStand, ActState::active, true, 1},
      {"the same slot", slot(3, 20), slot(3, 20), true, FlightPhase::atStand, ActState::active, true, 0},
      {"Saturday to Monday: counted, nothing added", slot(6, 10), slot(1, 0), true, FlightPhase::atStand,
       ActState::active, true, 0},
      {"Monday to Sunday: a Sunday is never after a Monday", slot(1, 0), slot(7, 47), true, FlightPhase::atStand,
       ActState::active, true, 0},
      {"Wednesday to Sunday", slot(3, 4), slot(7, 6), true, FlightPhase::atStand, ActState::active, true, 4 * 48 + 2},
      {"now before it on the same day", slot(3, 20), slot(3, 19), true, FlightPhase::atStand, ActState::active, true,
       0},
      {"Tuesday 02:30 to Thursday 01:00", slot(2, 5), slot(4, 2), true, FlightPhase::atStand, ActState::active, true,
       2 * 48 - 3},
      {"never parked", 0, slot(4, 2), true, FlightPhase::atStand, ActState::active, true, 0},
      {"without hours", slot(1, 0), slot(1, 9), false, FlightPhase::atStand, ActState::active, true, 0},
      {"entering its stand", slot(1, 0), slot(1, 9), true, FlightPhase::enteringStand, ActState::active, false, 0},
      {"going", slot(1, 0), slot(1, 9), true, FlightPhase::atStand, ActState::removing, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveAct e = makeLive(0x400040, "DLH4", c.state);
    e.phase = c.phase;
    e.parkedSince = c.parkedSince;
    // Starts at 100 instead of 0 to show that the function adds to the sum and does not overwrite
    // it.
    std::int64_t sum = 100;
    EXPECT_EQ(lf_liveParkedHalfHours(sum, c.now, c.withHours, e), c.counted);
    EXPECT_EQ(sum, 100 + c.added);
  }
}

// Removes live aircraft that stood longer than their category allows and lists those that remain,
// the shortest time first. Only whole minutes count: a Heavy may reach 180 and goes at 181, a
// Large may reach 90 and goes at 91.
TEST_F(StandConflicts, LiveAircraftThatStoodTooLong) {
  struct Aircraft {
    std::string callsign;
    AircraftCategory category;
    double minutesAgo;
    // An aircraft still reported at its stand is not ageing: SEEN arrived 500 minutes ago but is
    // listed with 0 and stays.
    bool standPointSeen;
  };
  const std::vector<Aircraft> scene = {
      {"HVY1", AircraftCategory::Heavy, 180.99, false},  // 180 whole minutes
      {"HVY2", AircraftCategory::Heavy, 181.0, false},  {"LRG1", AircraftCategory::Large, 91.0, false},
      {"LRG2", AircraftCategory::Large, 90.5, false},   {"SEEN", AircraftCategory::Large, 500.0, true},
      {"LRG3", AircraftCategory::Large, 5.0, false},
  };
  struct Case {
    const char* name;
    // Switches off the removal but not the list, so HVY2 and LRG1 then appear with their 181 and
    // 91 minutes.
    bool initialLoadOnly;
    std::vector<std::string> removed;
    std::vector<std::pair<std::string, std::int32_t>> listed;
  };
  const std::vector<Case> cases = {
      {"limits applied", false, {"HVY2", "LRG1"}, {{"SEEN", 0}, {"LRG3", 5}, {"LRG2", 90}, {"HVY1", 180}}},
      {"INITIAL_LOAD_ONLY",
       true,
       {},
       {{"SEEN", 0}, {"LRG3", 5}, {"LRG2", 90}, {"LRG1", 91}, {"HVY1", 180}, {"HVY2", 181}}},
  };
  // Both cases count back from this one reading. HVY1 at 180.99 minutes is 0.6 seconds short of
  // 181, and HVY2 at 181.0 can only grow older, so each stays on its side of the limit while the
  // clock runs on.
  const std::int64_t now = gf_standClockTicks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture::clearEngine();
    INITIAL_LOAD_ONLY.liveValue = c.initialLoadOnly;
    // A leftover entry that belongs to no aircraft in the scene: it must vanish, because the list
    // is built anew and not added to.
    liveStandList = {{"STALE", 0, 9, 1}};
    std::int32_t standIndex = 0;
    for (const Aircraft& a : scene) {
      ++standIndex;
      LiveAct e = liveAt(0x400100 + static_cast<std::uint32_t>(standIndex), a.callsign, standIndex);
      e.category = static_cast<std::int32_t>(a.category);
      // For 181 minutes this goes back 181 x 60 x 10,000,000 = 108,600,000,000 ticks.
      e.standArrivalTicks = now - static_cast<std::int64_t>(a.minutesAgo * 60.0 * ticksPerSecond);
      e.standPointSeen = a.standPointSeen;
      liveActs.push_back(e);
    }
    // Not at a stand, or already going: neither listed nor removed.
    LiveAct taxiing = liveAt(0x400200, "TAXI", 0);
    taxiing.phase = FlightPhase::taxi;
    // An arrival at tick 0 would look older than any limit, so the phase alone keeps this aircraft
    // from being removed.
    taxiing.standArrivalTicks = 0;
    liveActs.push_back(taxiing);
    LiveAct going = liveAt(0x400201, "GONE", 20);
    going.state = ActState::removing;
    liveActs.push_back(going);

    lf_liveParkedAge();
    std::vector<std::string> removed;
    // GONE was set to removing by the scene and not by the call, so it is left out of the result.
    for (const LiveAct& e : liveActs)
      if (e.state == ActState::removing && e.identity.callsign != "GONE") removed.push_back(e.identity.callsign);
    EXPECT_EQ(removed, c.removed);
    std::vector<std::pair<std::string, std::int32_t>> listed;
    for (const LiveStandEntry& entry : liveStandList) {
      listed.emplace_back(entry.callsign, entry.minutesParked);
      EXPECT_EQ(entry.unused, 0u);
      // The list is sorted by minutes and liveActs is not, so the owner is looked up by callsign,
      // which is unique in this scene.
      const auto owner = std::find_if(liveActs.begin(), liveActs.end(),
                                      [&](const LiveAct& e) { return e.identity.callsign == entry.callsign; });
      ASSERT_NE(owner, liveActs.end());
      EXPECT_EQ(entry.standIndex, owner->standIndex);
    }
    EXPECT_EQ(listed, c.listed);
  }
  INITIAL_LOAD_ONLY.liveValue = false;
}

// Only an active aircraft that moves on the ground before its take-off is tested against parked
// ones, and only if it has moved since its last test. Each case after the first two breaks one of
// these conditions.
TEST_F(StandConflicts, OncePerSecondLivePassedParked) {
  struct Case {
    const char* name;
    std::function<void(LiveAct&)> setup;
    // Decides two things at once: whether a parked aircraft goes, and whether the position is
    // remembered as tested.
    bool tested;
  };
  const std::vector<Case> cases = {
      {"taxiing", [](LiveAct&) {}, true},
      {"entering its stand", [](LiveAct& l) { l.phase = FlightPhase::enteringStand; }, true},
      {"at its stand", [](LiveAct& l) { l.phase = FlightPhase::atStand; }, false},
      {"taking off", [](LiveAct& l) { l.phase = FlightPhase::takeOff; }, false},
      {"not on the ground", [](LiveAct& l) { l.onGround = false; }, false},
      {"rolling out", [](LiveAct& l) { l.rollingOut = true; }, false},
      {"after its take-off", [](LiveAct& l) { l.tookOffSeen = true; }, false},
      {"not active", [](LiveAct& l) { l.state = ActState::createRequested; }, false},
      {"not moved since its last test", [](LiveAct& l) { l.lastCollisionCheckPosition = l.simPosition(); }, false},
      {"COLLISION_LIVE_PARKED_GND off", [](LiveAct&) { COLLISION_LIVE_PARKED_GND.liveValue = false; }, false},
  };
  // Builds the state from nothing for each case and turns the switch on again, because one of the
  // cases turns it off.
  const auto scene = [] {
    EngineFixture::clearEngine();
    COLLISION_LIVE_PARKED_GND.liveValue = true;
    parkingPositions = {makeStand("A1", 1, base), makeStand("A2", 2, base)};
    // Both parked aircraft touch the live one: only the first in order goes.
    parkedActs = {parkedOn(1, "AFR1*", ActState::active, 1), parkedOn(2, "AFR2*", ActState::active, 2)};
    for (Act& parked : parkedActs) {
      parked.standPosition = base;
      parked.halfSpan = 17.9 * metre;
    }
    LiveAct live = makeLive(0x400300, "KLM3", ActState::active, base);
    live.phase = FlightPhase::taxi;
    live.onGround = true;
    live.halfSpan = 17.9 * metre;
    return live;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveAct live = scene();
    // Has to follow scene(), or the switch that this change may turn off would be turned on again.
    c.setup(live);
    // Taken after the change, since one case sets this very position to the aircraft's current
    // one.
    const LatLon checkedBefore = live.lastCollisionCheckPosition;
    liveActs.push_back(live);
    gf_liveParkedCollisionPass();
    // Two parked aircraft are in reach, but one pass takes a single one per live aircraft, the
    // first in the list.
    EXPECT_EQ(pending(), c.tested ? std::vector<std::uint32_t>{2001} : std::vector<std::uint32_t>{});
    const LatLon checked = liveActs[0].lastCollisionCheckPosition;
    if (c.tested) {
      EXPECT_EQ(checked.lat, base.lat);
      EXPECT_EQ(checked.lon, base.lon);
    } else {
      // An aircraft that was not tested must keep its old position. Storing the new one would make
      // it look tested, and it would be skipped once its phase allows the test.
      EXPECT_EQ(checked.lat, checkedBefore.lat);
      EXPECT_EQ(checked.lon, checkedBefore.lon);
    }
  }

  // Standing still after its test: not tested again until it moves.
  liveActs = {scene()};
  gf_liveParkedCollisionPass();
  EXPECT_EQ(pending(), std::vector<std::uint32_t>{2001});
  // AFR2* is still in reach, but the live aircraft has not moved, so the pass skips it and the
  // queue stays as it was.
  gf_liveParkedCollisionPass();
  EXPECT_EQ(pending(), std::vector<std::uint32_t>{2001});
  // About 11 cm of latitude: any change at all counts as a move. AFR1* is going by now, so this
  // time AFR2* is the first active one in reach.
  liveActs[0].simState.lat += 1e-6;
  gf_liveParkedCollisionPass();
  EXPECT_EQ(pending(), (std::vector<std::uint32_t>{2001, 2002}));
  COLLISION_LIVE_PARKED_GND.liveValue = false;
}

// The pass must choose the same aircraft as a plain walk through the list, whatever way it uses to
// narrow the search. The cases put the chosen one behind, before and between others in latitude,
// at the edge of reach and across the date line.
TEST_F(StandConflicts, LivePassRemovesTheFirstParkedAircraftInListOrder) {
  struct Parked {
    // Offsets are measured from the live aircraft, first north and then east, so each case can be
    // read as a distance.
    double northNm;
    double eastNm;
    double halfSpan;
    ActState state;
  };
  struct Case {
    const char* name;
    LatLon live;
    std::vector<Parked> parked;
    int removedIndex;  // -1: none
  };
  constexpr double narrow = 0.01;  // nm: two of them reach 0.022 nm
  // At 50 degrees north, 0.012 nm east is about 0.00031 degrees, which leads from 179.99999 to
  // 180.0003 and so to -179.9997. The two longitudes differ by almost 360, though the aircraft are
  // within the 0.022 nm reach.
  const LatLon nearDateLine{50.0, 179.99999};
  const std::vector<Case> cases = {
      {"list order, not latitude order",
       base,
       {{1.0, 0.0, narrow, ActState::active},
        {0.015, 0.0, narrow, ActState::active},
        {-0.015, 0.0, narrow, ActState::active}},
       1},
      {"the first in the list lies north of others in reach",
       base,
       {{0.015, 0.0, narrow, ActState::active},
        {-0.015, 0.0, narrow, ActState::active},
        {0.0, 0.0, narrow, ActState::active}},
       0},
      {"just within reach", base, {{0.021995, 0.0, narrow, ActState::active}}, 0},
      {"just out of reach", base, {{0.022005, 0.0, narrow, ActState::active}}, -1},
      {"east of it, within reach", base, {{0.0, 0.021995, narrow, ActState::active}}, 0},
      {"east of it, out of reach", base, {{0.0, 0.022005, narrow, ActState::active}}, -1},
      {"going ones are passed over",
       base,
       {{0.0, 0.0, narrow, ActState::removing},
        {0.0, 0.0, narrow, ActState::createRequested},
        {0.001, 0.0, narrow, ActState::active}},
       2},
      {"a wide wingspan reaches farther",
       base,
       {{0.03, 0.0, narrow, ActState::active}, {0.06, 0.0, 0.05, ActState::active}},
       1},
      {"across the date line", nearDateLine, {{0.0, 0.012, narrow, ActState::active}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture::clearEngine();
    COLLISION_LIVE_PARKED_GND.liveValue = true;
    for (std::size_t i = 0; i < c.parked.size(); ++i) {
      const Parked& p = c.parked[i];
      Act parked = parkedOn(static_cast<std::uint32_t>(i + 1), "P*", p.state, 1);
      LatLon at = gf_destinationPoint(c.live, 0.0, p.northNm * feetPerNm);
      // The east step starts from the point already moved north, so the two offsets stand at right
      // angles.
      at = gf_destinationPoint(at, std::numbers::pi / 2.0, p.eastNm * feetPerNm);
      // Brings the longitude back into the range up to 180, which is how a stand beyond the date
      // line would be stored.
      if (at.lon > 180.0) at.lon -= 360.0;
      // The stand index plays no part here: all of them name stand 1, and only this position
      // separates them.
      parked.standPosition = at;
      parked.halfSpan = p.halfSpan;
      parkedActs.push_back(parked);
    }
    // The plain rule: the first active one within the two half spans and a tenth.
    LiveAct live = makeLive(0x400350, "KLM5", ActState::active, c.live);
    live.phase = FlightPhase::taxi;
    live.onGround = true;
    live.halfSpan = narrow;
    // The reference answer: the pair test applied in list order, stopping at the first hit. With a
    // half span of 0.05 the reach is (0.01 + 0.05) x 1.1 = 0.066 nm, so the aircraft at 0.06 nm is
    // chosen while the narrow one at 0.03 nm is not.
    int plain = -1;
    for (std::size_t i = 0; i < parkedActs.size() && plain < 0; ++i)
      if (lf_parkedInTheWay(live, parkedActs[i])) plain = static_cast<int>(i);
    // Checks the table before the pass is run, so a wrong case is not mistaken for an error in the
    // pass.
    EXPECT_EQ(plain, c.removedIndex) << "the case itself";
    liveActs.push_back(live);
    gf_liveParkedCollisionPass();
    std::vector<std::uint32_t> expected;
    if (c.removedIndex >= 0) expected.push_back(parkedActs[static_cast<std::size_t>(c.removedIndex)].objectId);
    EXPECT_EQ(pending(), expected);
  }
  COLLISION_LIVE_PARKED_GND.liveValue = false;
}

// A new airborne aircraft is in the way if it is within about 6 nm, its line passes within about
// 4000 ft of the user, and the altitudes differ by less than 3000 ft. All three must hold, and
// each limit has a case on both sides.
TEST_F(StandConflicts, NewAirborneAircraftInTheUsersWay) {
  // A new aircraft's leg bearing is 0: its line runs north and south through its first point.
  struct Case {
    const char* name;
    double northNm;
    // Becomes the distance from the aircraft's line, because the line runs due north; northNm
    // moves the aircraft along it and leaves that distance unchanged.
    double eastNm;
    // The user is at 5000 ft, so 7999 differs by 2999 and counts, while 8000 and 2000 differ by
    // exactly 3000 and do not.
    double altitude;
    bool inTheWay;
  };
  const std::vector<Case> cases = {
      {"5.9 nm north", 5.9, 0.0, 5000.0, true},
      {"5.9 nm south", -5.9, 0.0, 5000.0, true},
      {"6.1 nm north", 6.1, 0.0, 5000.0, false},
      {"3900 ft beside the line", 0.0, 3900.0 / feetPerNm, 5000.0, true},
      {"4100 ft beside", 0.0, 4100.0 / feetPerNm, 5000.0, false},
      {"2999 ft higher", 3.0, 0.0, 7999.0, true},
      {"3000 ft higher", 3.0, 0.0, 8000.0, false},
      {"3000 ft lower", 3.0, 0.0, 2000.0, false},
  };
  const LatLon user{50.0, 8.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    placeUser(user, false, 5000.0);
    LatLon p = gf_destinationPoint(user, 0.0, c.northNm * feetPerNm);
    p = gf_destinationPoint(p, std::numbers::pi / 2.0, c.eastNm * feetPerNm);
    // The aircraft is not created yet, so the case's position and altitude are given in its first
    // track point and nowhere else.
    TrackPoint first;
    first.lat = p.lat;
    first.lon = p.lon;
    first.altitude = c.altitude;
    first.airborne = true;
    LiveAct act = makeLive(0x400400, "SAS4", ActState::toCreate);
    act.points = {first};
    act.legBearing = 0.0;
    EXPECT_EQ(isInUsersWayAirborne(act), c.inTheWay);
  }
}

// Runs the stand rules through their real callers, placeOnStandOrTrack() and takeStand(), to show
// that the claim is settled among the live aircraft before any parked one is touched.
TEST_F(StandConflicts, PlacementOnAStandRemovesTheParkedAircraftInTheWay) {
  AirportRecord park;
  park.code = "EDDX";
  park.lat = base.lat;
  park.lon = base.lon;
  // Used three times, so it also reads away the log and rebuilds the stands and parked aircraft
  // that the part before has changed.
  const auto scene = [&] {
    EngineFixture::clearEngine();
    newLines();
    parkAirport.set(park);
    // Room for every aircraft: the parked limit stays out of the way.
    mainWindowState.maxParkShown = 100;
    // The stands have been replaced since the last part, so names remembered from the old list
    // must not be used.
    gf_resetStandNameCache();
    // Far from the stands and high up, so that no rule about the user's surroundings takes part in
    // the placement.
    placeUser({40.0, 0.0}, false, 35000.0);
    parkingPositions = {makeStand("A1", 1, base, {2, 3}), makeStand("B2", 2, northOf(base, 30.0)),
                        makeStand("C3", 3, northOf(base, -40.0))};
    parkedActs = {parkedOn(1, "AFR1*", ActState::active, 1), parkedOn(2, "AFR2*", ActState::active, 2),
                  parkedOn(3, "AFR3*", ActState::active, 3)};
  };
  // Builds an aircraft with two track points at the same spot, the second 500 ticks later. The
  // stationary mark makes the difference between one that is placed on the stand and one that
  // still taxis.
  const auto newAircraft = [](std::uint32_t hexId, std::string callsign, LatLon at, bool stationary) {
    AircraftProfile profile;
    profile.identity.callsign = std::move(callsign);
    profile.identity.airline = "KLM";
    profile.identity.type = "A320";
    profile.hexId = hexId;
    profile.halfSpan = 17.9 * metre;
    TrackPoint p;
    p.lat = at.lat;
    p.lon = at.lon;
    p.dueTick = engineTick.load();
    p.stationary = stationary;
    p.track = 90.0;
    LiveAct act(p, std::move(profile), 1.0);
    act.points.push_back(p);
    act.points.back().dueTick += 500;
    giveLivery(hexId);
    return act;
  };

  // Placed standing on the stand: the parked aircraft on it and on the overlapping neighbour go,
  // the one 40 m away stays.
  scene();
  liveActs.push_back(newAircraft(0x400500, "KLM5", base, true));
  placeOnStandOrTrack(liveActs[0]);
  EXPECT_FALSE(liveActs[0].removalFlag);
  EXPECT_EQ(liveActs[0].phase, FlightPhase::atStand);
  EXPECT_EQ(liveActs[0].standIndex, 1);
  // The aircraft on the stand goes before the one on B2. B2 is 30 m away, less than the 35.8 m two
  // A320s need, while C3 at 40 m leaves room.
  EXPECT_EQ(pending(), (std::vector<std::uint32_t>{2001, 2002}));
  EXPECT_EQ(parkedActs[2].state, ActState::active);

  // A live aircraft on an overlapping neighbour refuses the claim: nobody goes.
  scene();
  liveActs.push_back(liveAt(0x400501, "DLH1", 2));
  liveActs.push_back(newAircraft(0x400502, "KLM6", base, true));
  placeOnStandOrTrack(liveActs[1]);
  // Without the stand the new aircraft is not placed elsewhere but flagged for removal, while DLH1
  // on the neighbour keeps its place.
  EXPECT_TRUE(liveActs[1].removalFlag);
  EXPECT_NE(liveActs[1].phase, FlightPhase::atStand);
  // AFR1* stands on the very stand that was wanted, yet it stays: a refused claim must not cost a
  // parked aircraft its place.
  EXPECT_TRUE(pending().empty());
  EXPECT_EQ(liveActs[0].state, ActState::active);
  EXPECT_FALSE(parkingPositions[0].occupied);

  // At the end of taxiing: the live aircraft left on the stand, the live one on the overlapping
  // neighbour and the parked ones there go before it enters.
  scene();
  parkedActs[1].state = ActState::removing;  // its turn comes from the live neighbour below
  // A second aircraft on B2, needed because AFR2* is already going. The search on the neighbour
  // has to step over that record and take this one.
  parkedActs.push_back(parkedOn(4, "AFR4*", ActState::active, 2));
  liveActs.push_back(liveAt(0x400503, "DLH3", 1));
  liveActs.push_back(liveAt(0x400504, "DLH4", 2));
  // Starts 200 m south of the stand; its last track point is then moved onto A1, so the track ends
  // where it is to park.
  LiveAct taxiing = newAircraft(0x400505, "KLM7", northOf(base, -200.0), false);
  taxiing.state = ActState::active;
  // An active aircraft has an object in the simulator, so the hand-made one needs an id as well.
  // 77 must not turn up among the removals.
  taxiing.objectId = 77;
  taxiing.phase = FlightPhase::taxi;
  taxiing.points.back().lat = base.lat;
  taxiing.points.back().lon = base.lon;
  liveActs.push_back(taxiing);
  // The checks below describe an aircraft that got its stand, so the test stops if it was refused.
  ASSERT_TRUE(takeStand(liveActs[2], false));
  // It only begins to enter: atStand comes later, but the stand index is already set and the
  // others have to be gone by now.
  EXPECT_EQ(liveActs[2].phase, FlightPhase::enteringStand);
  EXPECT_EQ(liveActs[2].standIndex, 1);
  EXPECT_EQ(liveActs[0].state, ActState::removing);
  EXPECT_EQ(liveActs[1].state, ActState::removing);
  // Live first, then the parked aircraft on the stand and the first active one on the neighbour.
  EXPECT_EQ(pending(), (std::vector<std::uint32_t>{0x400503 + 1000, 0x400504 + 1000, 2001, 2004}));
  EXPECT_EQ(parkedActs[2].state, ActState::active);
}
