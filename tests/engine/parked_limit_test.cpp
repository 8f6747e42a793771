// Ghost reports, the once-a-second parked twin check and the limit on parked aircraft.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "airports/parking_position.h"
#include "engine/engine_state.h"
#include "engine/engine_test_support.h"
#include "engine/removal.h"
#include "platform/os/clock.h"
#include "shell/parameters.h"
#include "shell/time_slots.h"
#include "shell/window_state.h"

using namespace hvl;
using testing_support::makeLive;
using testing_support::makeParked;

namespace {

// The manual clock starts at this second and stand times are counted back from it, so the ages
// come out the same on every run.
constexpr std::int64_t clockSeconds = 1'700'000'000;
constexpr std::int64_t ticksPerSecond = 10'000'000;  // standArrivalTicks counts 100 ns

class ParkedLimit : public testing_support::EngineFixture {
 protected:
  ParkedLimit() : clock_(clockSeconds), scoped_(clock_) {}

  // A stand time this many seconds before the manual clock's now.
  static std::int64_t secondsAgo(double seconds) {
    // Only the offset goes through double, so parts of a second survive while now stays an exact
    // integer. secondsAgo(3000) gives 17,000,000,000,000,000 - 30,000,000,000 =
    // 16,999,970,000,000,000 ticks, and secondsAgo(clockSeconds) gives 0, the value of a stand
    // time that was not set.
    return clockSeconds * ticksPerSecond - static_cast<std::int64_t>(seconds * ticksPerSecond);
  }

  // Declared before scoped_, which is built from it: members are constructed in this order and
  // destroyed in reverse, so the clock outlives its scope.
  os::ManualClock clock_;
  os::ScopedClock scoped_;
};

// The stand starts out occupied, so a removal that frees it shows as occupied turning false.
// Aircraft refer to a stand by this index, not by its place in parkingPositions.
ParkingPosition stand(std::string id, std::int32_t index) {
  ParkingPosition p;
  p.id = std::move(id);
  p.index = index;
  p.occupied = true;
  return p;
}

// The arrival is in 100 ns ticks, as secondsAgo returns it. A standIndex of 0 is used where the
// test needs no stand.
LiveAct liveAtStand(std::uint32_t hexId, std::string callsign, std::int32_t standIndex, std::int64_t arrival) {
  LiveAct act = makeLive(hexId, std::move(callsign), ActState::active);
  act.phase = FlightPhase::atStand;
  act.standIndex = standIndex;
  act.standArrivalTicks = arrival;
  return act;
}

// Hex ids of the live aircraft in state removing, in list order. Aircraft that were removing
// before the tested call are included, so an expected list has to name them too.
std::vector<std::uint32_t> removedLive() {
  std::vector<std::uint32_t> ids;
  for (const LiveAct& act : liveActs)
    if (act.state == ActState::removing) ids.push_back(act.hexId);
  return ids;
}

// The same for the static aircraft. The order is that of parkedActs at the time of the call, which
// the code under test may have changed.
std::vector<std::uint32_t> removedParked() {
  std::vector<std::uint32_t> ids;
  for (const Act& act : parkedActs)
    if (act.state == ActState::removing) ids.push_back(act.hexId);
  return ids;
}

}  // namespace

// A ghost is the given callsign with '_' added, and the match is exact: neither ABC1234_ nor
// ABC12_ is a ghost of ABC123. One call deals with one ghost and blocks its callsign, even where
// the ghost was only waiting to be created.
TEST_F(ParkedLimit, GhostsAreRemovedAndBlocked) {
  struct Case {
    const char* name;
    std::vector<LiveAct> live;
    bool log;
    std::string callsign;
    std::vector<std::uint32_t> removed;  // removing afterwards
    std::vector<std::uint32_t> flagged;  // never handed to the simulator: only flagged
    std::vector<std::string> blocked;
    // The stand name is padded to eight characters before the colon. Without a stand, ten blanks
    // take the place of "B4      : ", so the callsigns stay in one column.
    std::vector<std::string> lines;
    bool freesStandB4 = false;
  };
  LiveAct atStand = makeLive(2, "ABC123_", ActState::active);
  atStand.phase = FlightPhase::atStand;
  // Index 4 is that of B4, which sits at place 1 in parkingPositions.
  atStand.standIndex = 4;
  // Listed before the other ghosts in its row, this one must be passed over: 4 goes next, and 5
  // stays because the call stops after one.
  LiveAct alreadyGoing = makeLive(3, "ABC123_", ActState::removing);
  const Case cases[] = {
      {"ghost at a stand",
       {makeLive(1, "ABC123", ActState::active), atStand},
       true,
       "ABC123",
       {2},
       {},
       {"ABC123_"},
       {"B4      : ABC123_  is a ghost and will be removed, continue with ABC123"},
       true},
      {"ghost taxiing",
       {makeLive(1, "ABC123", ActState::active), makeLive(2, "ABC123_", ActState::active)},
       true,
       "ABC123",
       {2},
       {},
       {"ABC123_"},
       {"          ABC123_  is a ghost and will be removed, continue with ABC123"}},
      {"the first ghost not yet removing",
       {alreadyGoing, makeLive(4, "ABC123_", ActState::active), makeLive(5, "ABC123_", ActState::active)},
       true,
       "ABC123",
       {3, 4},
       {},
       {"ABC123_"},
       {"          ABC123_  is a ghost and will be removed, continue with ABC123"}},
      {"ghost not yet created",
       {makeLive(6, "ABC123_", ActState::toCreate)},
       false,
       "ABC123",
       {},
       {6},
       {"ABC123_"},
       {}},
      {"no ghost of that callsign",
       {makeLive(1, "ABC123", ActState::active), makeLive(7, "ABC1234_", ActState::active),
        makeLive(8, "ABC12_", ActState::active)},
       true,
       "ABC123",
       {},
       {},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearEngine();
    blockedCallsigns.clear();
    parkingPositions = {stand("A1", 1), stand("B4", 4)};
    LOG.liveValue = c.log;
    liveActs = c.live;
    // The log keeps growing over the rows, so the count before the call marks where this row's own
    // lines begin.
    const std::size_t linesBefore = log.lines().size();
    lf_removeGhosts(c.callsign);
    EXPECT_EQ(removedLive(), c.removed);
    std::vector<std::uint32_t> flagged;
    for (const LiveAct& act : liveActs)
      if (act.removalFlag) flagged.push_back(act.hexId);
    // The two ways out exclude each other: an active ghost turns to removing without the flag,
    // while one still in toCreate keeps its state and gets only the flag.
    EXPECT_EQ(flagged, c.flagged);
    EXPECT_EQ(blockedCallsigns, c.blocked);
    const std::vector<std::string> all = log.lines();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(linesBefore), all.end()), c.lines);
    EXPECT_EQ(parkingPositions[1].occupied, !c.freesStandB4);
  }
}

// Each call stands for one second and takes at most one hex id from the front of
// parkedCheckHexIds. The live aircraft with that id is compared with the static ones, and the
// first static twin found is removed.
TEST_F(ParkedLimit, OncePerSecondParkedTwinCheck) {
  struct Case {
    const char* name;
    std::vector<LiveAct> live;
    std::vector<Act> parked;
    std::vector<std::uint32_t> checks;
    std::vector<std::uint32_t> removedParked;
    std::vector<std::uint32_t> checksLeft;
  };
  LiveAct ghostReport = makeLive(0x3C0001, "ABC123_", ActState::active);
  Act parkedEarlier = makeParked(11, "XYZ1*", ActState::active);
  // The static aircraft's own callsign XYZ1* has nothing in common with the report. The match
  // rests on this earlier callsign and on ignoring the '_' at the end of ABC123_.
  parkedEarlier.identity.earlierCallsign = "ABC123";
  Act parkedTraffic = makeParked(12, "QQQ9*", ActState::active);
  parkedTraffic.fromParkedTraffic = true;
  // Equal to the live KLM7's hex id, which is the only link between the two. The similar KLM7X*
  // stands before it in the row and must not be taken instead.
  parkedTraffic.ptHexId = 0x3C0002;
  Act sameCallsign = makeParked(13, "DLH1*", ActState::active);
  sameCallsign.identity.earlierCallsign = "DLH1";
  Act sameCallsignToo = makeParked(14, "DLH1*", ActState::active);
  // Tied to DLH1 by the coupled callsign where the one before uses the earlier callsign, so two
  // candidates compete and list order decides for 13.
  sameCallsignToo.identity.coupledCallsign = "DLH1";
  const Case cases[] = {
      {"callsign with '_' matches the earlier callsign", {ghostReport}, {parkedEarlier}, {0x3C0001}, {11}, {}},
      {"parked traffic by hex id, callsigns differ",
       {makeLive(0x3C0002, "KLM7", ActState::active)},
       {makeParked(15, "KLM7X*", ActState::active), parkedTraffic},
       {0x3C0002},
       {12},
       {}},
      {"only the first match goes",
       {makeLive(0x3C0003, "DLH1", ActState::active)},
       {sameCallsign, sameCallsignToo},
       {0x3C0003},
       {13},
       {}},
      {"one id a second, the next waits",
       {makeLive(0x3C0003, "DLH1", ActState::active)},
       {sameCallsign, sameCallsignToo},
       {0x3C0003, 0x3C0003},
       {13},
       {0x3C0003}},
      {"an id whose aircraft went is dropped",
       {makeLive(0x3C0003, "DLH1", ActState::active)},
       {sameCallsign},
       {0x3C0009, 0x3C0003},
       {},
       {0x3C0003}},
      {"no callsign: nothing compared", {makeLive(0x3C0004, "", ActState::active)}, {sameCallsign}, {0x3C0004}, {}, {}},
      {"no live aircraft: the id waits", {}, {sameCallsign}, {0x3C0003}, {}, {0x3C0003}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearEngine();
    liveActs = c.live;
    parkedActs = c.parked;
    // The same id may wait twice: {0x3C0003, 0x3C0003} leaves one entry, so a call takes off a
    // single entry and does not clear its duplicates.
    parkedCheckHexIds.assign(c.checks.begin(), c.checks.end());
    gf_checkNextParkedTwin();
    EXPECT_EQ(removedParked(), c.removedParked);
    // An id with no matching aircraft uses up its second: 0x3C0009 is dropped and 0x3C0003 is not
    // tried until the next call. With no live aircraft at all, nothing is taken off and the id
    // stays in front.
    EXPECT_EQ(std::vector<std::uint32_t>(parkedCheckHexIds.begin(), parkedCheckHexIds.end()), c.checksLeft);
    // The check removes the static twin only; the live aircraft must stay.
    EXPECT_TRUE(removedLive().empty());
    // The coupled search ran for the aircraft of the id taken this second, and only for it.
    for (const LiveAct& act : liveActs) {
      // This holds for the aircraft without a callsign too: its search is marked done although
      // nothing is compared.
      EXPECT_EQ(act.identity.coupledSearchDone, act.hexId == c.checks.front());
    }
  }
}

// The aircraft parked, plus one if newAct is set, are held against the wanted count. Three parked
// with a new one make 4, over a limit of 3 but not of 4; without the new one, 3 is over a limit of
// 2 but not of 3. One call removes one live aircraft, the longest at its stand, however far the
// count is over.
TEST_F(ParkedLimit, LiveAircraftOverTheLimit) {
  struct Case {
    const char* name;
    std::int32_t wanted;
    bool newAct;
    bool initialLoadOnly;
    std::vector<double> secondsAtStand;  // one live aircraft at stand k + 1 each, hex id 101 + k
    std::vector<std::uint32_t> removed;
  };
  const Case cases[] = {
      {"three parked, a fourth placed", 3, true, false, {600, 3000, 1200}, {102}},
      {"no wanted count", 0, true, false, {600, 3000, 1200}, {}},
      {"the new one fits", 4, true, false, {600, 3000, 1200}, {}},
      {"arrived, already counted", 3, false, false, {600, 3000, 1200}, {}},
      {"arrived, over the limit", 2, false, false, {600, 3000, 1200}, {102}},
      {"initial load only keeps the live ones", 1, true, true, {600, 3000, 1200}, {}},
      // Whole seconds: the second stands 0.6 s longer but in the same second, so the first goes.
      {"equal whole seconds keep the list order", 1, true, false, {3000.2, 3000.8}, {101}},
      {"a stand time never set counts as longest", 1, true, false, {60, clockSeconds, 30}, {102}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearEngine();
    mainWindowState.maxParkShown = c.wanted;
    // Written for each row, so the one row that sets it does not change those after it.
    INITIAL_LOAD_ONLY.liveValue = c.initialLoadOnly;
    for (std::size_t k = 0; k < c.secondsAtStand.size(); ++k) {
      const auto index = static_cast<std::int32_t>(k + 1);
      parkingPositions.push_back(stand("S" + std::to_string(index), index));
      liveActs.push_back(liveAtStand(static_cast<std::uint32_t>(101 + k), "LIV" + std::to_string(index), index,
                                     secondsAgo(c.secondsAtStand[k])));
    }
    // Others that never count: not at a stand, not active.
    liveActs.push_back(makeLive(200, "TAXI1", ActState::active));
    // Arrival 0 would make this the longest parked of all if it were counted, so a missing state
    // check would show at once.
    LiveAct going = liveAtStand(201, "GONE1", 0, 0);
    going.state = ActState::removing;
    liveActs.push_back(going);
    lf_maxParkExceeded(c.newAct);
    std::vector<std::uint32_t> expected = c.removed;
    // It was removing before the call and is last in liveActs, so it closes the expected list in
    // every row.
    expected.push_back(201);
    EXPECT_EQ(removedLive(), expected);
    EXPECT_TRUE(parkedActs.empty());
  }
}

// Now minus the lowest arrival is about 1.7e16 + 9.2e18, more than an int64 holds. If that wrapped
// to a negative age, OLD1 would seem the newest and another would go; it has to count as the
// longest parked.
TEST_F(ParkedLimit, StandTimesAtTheEndsOfTheirRangeDoNotOverflow) {
  mainWindowState.maxParkShown = 1;
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  liveActs = {liveAtStand(101, "LATE1", 0, highest), liveAtStand(102, "OLD1", 0, lowest),
              liveAtStand(103, "NOW1", 0, secondsAgo(0))};
  lf_maxParkExceeded(true);
  EXPECT_EQ(removedLive(), (std::vector<std::uint32_t>{102}));
}

TEST_F(ParkedLimit, MaxParkExceededLogsTheStand) {
  mainWindowState.maxParkShown = 1;
  parkingPositions = {stand("A12", 7)};
  // DLH2 has stood longest, 3000 s against 600 s. Both are already counted, so the call without a
  // new aircraft finds 2 over a limit of 1 and removes one.
  liveActs = {liveAtStand(101, "DLH2", 7, secondsAgo(3000)), liveAtStand(102, "AFR1", 8, secondsAgo(600))};
  lf_maxParkExceeded(false);
  // The stand name is found through index 7. Unlike in the ghost lines it is not padded, while the
  // callsign still is.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"A12: DLH2     max park exceeded, removed"}));
  EXPECT_FALSE(parkingPositions[0].occupied);
  // Pending removals hold object ids, not the hex ids used for matching elsewhere.
  EXPECT_EQ(pendingRemovals, (std::deque<std::uint32_t>{liveActs[0].objectId}));
}

// Both the hex id and the active state must fit. Otherwise the call returns false and queues
// nothing, so a second request for an aircraft already removing does no harm.
TEST_F(ParkedLimit, RemoveOverMaxParkOnlyTheActiveOneWithTheHexId) {
  struct Case {
    std::uint32_t hexId;
    ActState state;
    bool removed;
  };
  for (const Case& c : {Case{101, ActState::active, true}, Case{102, ActState::active, false},
                        Case{101, ActState::createRequested, false}, Case{101, ActState::removing, false}}) {
    SCOPED_TRACE(c.hexId);
    // The first row queues a removal, which would spoil the count in the rows after it.
    pendingRemovals.clear();
    LiveAct live = liveAtStand(101, "DLH2", 0, 0);
    live.state = c.state;
    EXPECT_EQ(lf_removeOverMaxPark(c.hexId, live), c.removed);
    EXPECT_EQ(pendingRemovals.size(), c.removed ? 1u : 0u);
  }
}

// Static aircraft count towards the limit together with the live ones, and the one parked earliest
// goes, one a call. A wanted count of 0 removes a static aircraft on each call, although it leaves
// the live ones alone.
TEST_F(ParkedLimit, StaticAircraftParkedEarliestGoes) {
  struct Parked {
    std::uint32_t hexId;
    ActState state;
    DaySlot since;
  };
  struct Case {
    const char* name;
    std::int32_t wanted;
    bool newAct;
    bool parkTrafficOnly;
    int liveParked;
    DaySlot now;
    std::vector<Parked> parked;
    std::vector<std::uint32_t> removedStatic;
    std::vector<std::uint32_t> removedLive;
  };
  // The arguments are the weekday, 1 for Monday to 7 for Sunday, and the half-hour of the day: 2
  // is 01:00 and 47 is 23:30. Seen from Monday 01:00, Sunday 23:30 is three half-hours back and
  // Monday 00:30 one, so Sunday is earlier despite its higher day number.
  const DaySlot monday0100 = gf_makeDaySlot(1, 2);
  const DaySlot sunday2330 = gf_makeDaySlot(7, 47);
  const DaySlot monday0030 = gf_makeDaySlot(1, 1);
  const DaySlot saturday = gf_makeDaySlot(6, 20);
  const Case cases[] = {
      {"Sunday night before Monday morning",
       2,
       false,
       false,
       0,
       monday0100,
       {{1, ActState::active, monday0030}, {2, ActState::active, sunday2330}, {3, ActState::active, monday0030}},
       {2},
       {}},
      {"the limit holds them all",
       3,
       false,
       false,
       0,
       monday0100,
       {{1, ActState::active, monday0030}, {2, ActState::active, sunday2330}, {3, ActState::active, monday0030}},
       {},
       {}},
      {"the new live one tips it",
       3,
       true,
       false,
       0,
       monday0100,
       {{1, ActState::active, monday0030}, {2, ActState::active, sunday2330}, {3, ActState::active, monday0030}},
       {2},
       {}},
      {"removing ones count, and the earliest goes only when active",
       2,
       false,
       false,
       0,
       monday0100,
       {{1, ActState::active, monday0030}, {2, ActState::removing, sunday2330}, {3, ActState::active, monday0030}},
       {},
       {}},
      {"live and static over it: one of each",
       1,
       false,
       false,
       2,
       monday0100,
       {{1, ActState::active, saturday}, {2, ActState::active, monday0030}},
       {1},
       {101}},
      {"no wanted count: every call one static",
       0,
       false,
       false,
       0,
       monday0100,
       {{1, ActState::active, monday0030}, {2, ActState::active, saturday}},
       {2},
       {}},
      {"parked traffic only: nothing",
       1,
       true,
       true,
       2,
       monday0100,
       {{1, ActState::active, saturday}, {2, ActState::active, monday0030}},
       {},
       {}},
      {"no static aircraft", 1, true, false, 0, monday0100, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearEngine();
    hh_now = c.now;
    mainWindowState.maxParkShown = c.wanted;
    RT_PARKTRAFFIC_ONLY.liveValue = c.parkTrafficOnly;
    // Hex id 101 has stood 100 s and 102 has stood 99 s, so 101 is the live one to go.
    for (int k = 0; k < c.liveParked; ++k)
      liveActs.push_back(liveAtStand(static_cast<std::uint32_t>(101 + k), "LIV", 0, secondsAgo(100.0 - k)));
    for (const Parked& p : c.parked) {
      Act act = makeParked(p.hexId, "P*", p.state);
      act.parkedSince = p.since;
      parkedActs.push_back(act);
    }
    lf_maxParkExceeded(c.newAct);
    std::vector<std::uint32_t> removed = removedParked();
    std::vector<std::uint32_t> expected = c.removedStatic;
    // Static aircraft that were removing beforehand turn up in removedParked as well. In the row
    // with aircraft 2 already removing, 2 is all that is expected: no other goes in its place.
    for (const Parked& p : c.parked)
      if (p.state == ActState::removing) expected.push_back(p.hexId);
    // Both lists are sorted, so the check does not depend on the order in which the call leaves
    // parkedActs.
    std::sort(removed.begin(), removed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    EXPECT_EQ(removedLive(), c.removedLive);
    // Removal only marks the entries here; none leaves the list.
    EXPECT_EQ(parkedActs.size(), c.parked.size());
  }
}

// Slots hold no date, so the order depends on hh_now: a slot later in the week than now belongs to
// last week. From Wednesday 12:00, Wednesday 11:30 is 1 half-hour ago, but Thursday 10:00 is 336 -
// 44 = 292 ago and comes last.
TEST_F(ParkedLimit, SortByParkedSinceAroundTheWeek) {
  struct Case {
    const char* name;
    DaySlot now;
    std::vector<DaySlot> slots;
    std::vector<DaySlot> latestFirst;
  };
  const auto slot = gf_makeDaySlot;
  const Case cases[] = {
      {"Monday after Sunday", slot(1, 2), {slot(7, 47), slot(1, 1)}, {slot(1, 1), slot(7, 47)}},
      {"every weekday, the week ending Wednesday noon",
       slot(3, 24),
       {slot(6, 5), slot(1, 16), slot(3, 23), slot(5, 40), slot(7, 47), slot(2, 0), slot(4, 20)},
       // Thursday lies after now: parked since last Thursday.
       {slot(3, 23), slot(2, 0), slot(1, 16), slot(7, 47), slot(6, 5), slot(5, 40), slot(4, 20)}},
      {"equal slots keep their order, a slot never set comes last",
       slot(2, 10),
       {0, slot(2, 3), slot(2, 3), slot(2, 9)},
       {slot(2, 9), slot(2, 3), slot(2, 3), 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must be set before the sort, which measures each slot back from it.
    hh_now = c.now;
    std::vector<Act> acts;
    for (std::size_t k = 0; k < c.slots.size(); ++k) {
      Act act = makeParked(static_cast<std::uint32_t>(k + 1), "P*", ActState::active);
      act.parkedSince = c.slots[k];
      acts.push_back(act);
    }
    lf_sortByParkedSince(acts);
    std::vector<DaySlot> sorted;
    for (const Act& act : acts) sorted.push_back(act.parkedSince);
    EXPECT_EQ(sorted, c.latestFirst);
  }
  // Stable: of the two equal slots the one listed first stays first.
  hh_now = slot(2, 10);
  // The rows above compare slots only, where two equal ones cannot be told apart, so the hex ids
  // have to show this.
  std::vector<Act> acts = {makeParked(1, "A*", ActState::active), makeParked(2, "B*", ActState::active)};
  acts[0].parkedSince = acts[1].parkedSince = slot(2, 3);
  lf_sortByParkedSince(acts);
  EXPECT_EQ(acts[0].hexId, 1u);
  EXPECT_EQ(acts[1].hexId, 2u);
}
