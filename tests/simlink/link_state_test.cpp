/*
 * Checks what a link reset puts back, what it leaves alone, and that the user aircraft's state can
 * be read while another thread writes it. The reset tests first move the program-wide state away
 * from its starting values with fillSessionState, then call gf_resetSimLink and compare. The
 * threaded test writes numbered states whose fields all follow from one number, so a single read
 * tells whether it is whole and which write it came from.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>

#include "shell/parameters.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/user_aircraft.h"

namespace {

// Every part of the link's state moved away from its starting value, as during a session.
void fillSessionState() {
  // The values differ from those expected after a reset, so a field the reset forgets fails its
  // check instead of passing by chance.
  hvl::simRunning = true;
  hvl::simNotConnected = false;
  hvl::simConnectError = true;
  hvl::simRequestErrors = 3;
  hvl::p3dMajorVersion = 5;
  hvl::userObjectId = 77;
  hvl::secondTick = true;
  hvl::userPositionKnown = true;
  hvl::userOnGround = true;
  hvl::simTimeEpoch = 1709208000;
  hvl::userHalfSpan = 0.0097;
  hvl::userTitle.set("Aerosoft A320 KLM");
  hvl::userStand.set("GATE D 7");

  hvl::UserAircraftState state;
  state.lat = 52.3;
  state.lon = 4.76;
  state.altitude = 12.0;
  state.groundSpeed = 1.5;
  state.zuluYear = 2024;
  state.lightStates = 5;
  hvl::gf_setUserState(state);
  hvl::lastUserPosition = {52.3, 4.76};

  auto& buffers = hvl::positionBuffers;
  // Exchanges the roles of the two buffers, so the reset has to restore the pointers as well as
  // empty the contents.
  std::swap(buffers.back, buffers.front);
  buffers.back->push_back({});
  buffers.front->push_back({});
  hvl::gf_queueCreateAi({{}, "KLM1", "Livery", 0x484506});
  hvl::gf_queueRemoveAi(1234);
  hvl::eventQueue.push_back({1234, 218, 1});
  hvl::engineLeversQueue.push_back({1234, 100.0, 100.0, 100.0});
  hvl::pendingCreates.push_back({55, 0x484506, "KLM1"});
}

}  // namespace

TEST(SimLinkReset, PutsBackEveryValueOfTheLink) {
  // fillSessionState sets the version to 5, so the 6 expected after the reset can only come from
  // this parameter.
  hvl::P3D_VERSION.setClamped(6);
  fillSessionState();

  hvl::gf_resetSimLink();

  EXPECT_FALSE(hvl::simRunning);
  EXPECT_TRUE(hvl::simNotConnected);
  EXPECT_EQ(hvl::simRequestErrors, 0);
  EXPECT_EQ(hvl::p3dMajorVersion, 6);
  EXPECT_EQ(hvl::userObjectId, 2u);
  EXPECT_FALSE(hvl::secondTick);
  EXPECT_FALSE(hvl::userPositionKnown);
  EXPECT_EQ(hvl::userTitle.get(), "");
  EXPECT_EQ(hvl::userStand.get(), "");

  const hvl::UserAircraftState state = hvl::gf_userStateCopy();
  EXPECT_EQ(state.lat, 0.0);
  EXPECT_EQ(state.lon, 0.0);
  EXPECT_EQ(state.altitude, 0.0);
  EXPECT_EQ(state.groundSpeed, 0.0);
  EXPECT_EQ(state.zuluYear, 0);
  EXPECT_EQ(state.lightStates, 0);
  EXPECT_EQ(hvl::lastUserPosition.lat, 0.0);
  EXPECT_EQ(hvl::lastUserPosition.lon, 0.0);

  auto& buffers = hvl::positionBuffers;
  EXPECT_TRUE(buffers.buffers[0].empty());
  EXPECT_TRUE(buffers.buffers[1].empty());
  EXPECT_EQ(buffers.back, &buffers.buffers[0]);
  EXPECT_EQ(buffers.front, &buffers.buffers[1]);
  EXPECT_TRUE(hvl::createQueue.empty());
  EXPECT_TRUE(hvl::removeQueue.empty());
  EXPECT_TRUE(hvl::eventQueue.empty());
  EXPECT_TRUE(hvl::engineLeversQueue.empty());
  EXPECT_TRUE(hvl::pendingCreates.empty());
}

TEST(SimLinkReset, KeepsWhatTheNextAnswersOrTheNextSessionStartSet) {
  fillSessionState();
  hvl::gf_resetSimLink();
  // Kept until the simulator answers again.
  EXPECT_TRUE(hvl::userOnGround);
  // Still the value from fillSessionState: the reset must not touch it.
  EXPECT_EQ(hvl::simTimeEpoch, 1709208000);
  EXPECT_EQ(hvl::userHalfSpan, 0.0097);
  // Cleared by the next session start, not here.
  EXPECT_TRUE(hvl::simConnectError);
}

TEST(UserAircraft, RequestReturnsACopyOfTheLastAnswer) {
  hvl::UserAircraftState state;
  state.lat = -33.9;
  state.lon = 151.2;
  state.heightAboveGround = 3000.0;
  state.zuluDayOfYear = 60;
  hvl::gf_setUserState(state);
  const hvl::UserAircraftState copy = hvl::gf_userStateCopy();
  EXPECT_EQ(copy.lat, -33.9);
  EXPECT_EQ(copy.lon, 151.2);
  EXPECT_EQ(copy.heightAboveGround, 3000.0);
  EXPECT_EQ(copy.zuluDayOfYear, 60);
}

namespace {

// Every field derived from one number, so that a read mixing two writes shows.
hvl::UserAircraftState stateNumber(std::int64_t n) {
  // For n = 3 this gives lat 3.0, lon 3.5, heading 9.0 and zuluYear 5. Whole and half numbers of
  // this size are exact in a double, so the fields can be compared with == later.
  hvl::UserAircraftState s;
  const double d = static_cast<double>(n);
  s.lat = d;
  s.lon = d + 0.5;
  s.pitch = -d;
  s.bank = d * 2.0;
  s.heading = d * 3.0;
  s.altitude = d * 4.0;
  s.heightAboveGround = d * 5.0;
  s.groundSpeed = d * 6.0;
  s.zuluTime = n;
  s.zuluDayOfYear = n + 1;
  s.zuluYear = n + 2;
  s.lightStates = n + 3;
  return s;
}

bool isStateNumber(const hvl::UserAircraftState& s, std::int64_t n) {
  const hvl::UserAircraftState e = stateNumber(n);
  return s.lat == e.lat && s.lon == e.lon && s.pitch == e.pitch && s.bank == e.bank && s.heading == e.heading &&
         s.altitude == e.altitude && s.heightAboveGround == e.heightAboveGround && s.groundSpeed == e.groundSpeed &&
         s.zuluTime == e.zuluTime && s.zuluDayOfYear == e.zuluDayOfYear && s.zuluYear == e.zuluYear &&
         s.lightStates == e.lightStates;
}

}  // namespace

// The dispatch thread writes the state while the main loop reads it: every read is one whole
// answer, never half of one and half of the next (ThreadSanitizer also sees an unguarded copy).
TEST(UserAircraft, ReadsDuringWritesSeeWholeAnswers) {
  constexpr std::int64_t writes = 200'000;
  // Written before the writer starts, so a read that comes before the first write finds number 0
  // and not the state another test left.
  hvl::gf_setUserState(stateNumber(0));
  std::atomic<bool> go{false}, done{false};
  std::thread writer([&] {
    while (!go.load()) std::this_thread::yield();
    for (std::int64_t n = 1; n <= writes; ++n) hvl::gf_setUserState(stateNumber(n));
    done = true;
  });
  go = true;
  std::int64_t reads = 0, torn = 0, last = 0, backwards = 0;
  // Reads for as long as the writer writes, and once more after.
  for (bool finished = false; !finished;) {
    // Read before the copy, not after it. Once done is true the last write is complete, so the
    // copy that follows must be number 200,000, which the check on last relies on.
    finished = done.load();
    const hvl::UserAircraftState s = hvl::gf_userStateCopy();
    ++reads;
    const std::int64_t n = s.zuluTime;
    // zuluTime carries the number itself, and the other fields are checked against it. A torn read
    // is left out of the order check, as its number means nothing.
    if (n < 0 || n > writes || !isStateNumber(s, n)) {
      ++torn;
      continue;
    }
    // Reading the same number twice is fine, since the reader may be faster than the writer; only
    // a smaller number counts as going back.
    if (n < last) ++backwards;
    last = n;
  }
  writer.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_EQ(backwards, 0);
  EXPECT_EQ(last, writes);
}
