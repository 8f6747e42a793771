#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "app/exit_restart.h"
#include "engine/engine_state.h"
#include "engine/sim_notices.h"
#include "feed/feed_handover.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "simlink/link_fixture.h"
#include "simlink/queues.h"

// The exit's removal of the session's traffic against the link and the simulated simulator,
// whose messages are dispatched while the exit waits.
using namespace std::chrono_literals;
using hvl::ActState;

namespace {

hvl::LiveAct live(std::uint32_t hexId, const std::string& callsign, ActState state, std::uint32_t objectId) {
  hvl::LiveAct act;
  act.hexId = hexId;
  act.identity.callsign = callsign;
  act.state = state;
  act.objectId = objectId;
  act.liveryTitle = link_testing::installedLivery;
  act.points.emplace_back();
  return act;
}

class ExitTraffic : public link_testing::LinkFixture {
 protected:
  ExitTraffic() {
    sim.installTitle(link_testing::installedLivery, "A320");
    hvl::injectionRadiusMeters = 100000;
    clearEngine();
  }
  ~ExitTraffic() override { clearEngine(); }
  static void clearEngine() {
    hvl::liveActs.clear();
    hvl::parkedActs.clear();
    hvl::liveCreateQueue.clear();
    hvl::pendingRemovals.clear();
    hvl::gf_resetNoticeState();
  }
};

TEST_F(ExitTraffic, NoObjectOfTheSessionIsLeftInTheSimulator) {
  connectAndRegister();
  // Active, within its activation window, sent but not yet named, and not yet sent.
  hvl::liveActs = {live(11001, "KLM1", ActState::createRequested, 0),
                   live(11002, "KLM2", ActState::createRequested, 0)};
  const auto first = createOne("KLM1", 11001);
  const auto second = createOne("KLM2", 11002);
  ASSERT_TRUE(first && second);
  askInRange();
  hvl::gf_drainSimNotices();
  ASSERT_EQ(hvl::newObjects.size(), 2u);
  for (int i = 0; i < hvl::activationTicks + 1; ++i) {
    if (i == 10) hvl::newObjects.pop_back();  // the second stays within its window
    hvl::gf_drainSimNotices();
  }
  ASSERT_EQ(hvl::liveActs[0].state, ActState::active);
  ASSERT_EQ(hvl::liveActs[1].state, ActState::createRequested);
  ASSERT_NE(hvl::liveActs[1].objectId, 0u);

  hvl::liveActs.push_back(live(11003, "KLM3", ActState::createRequested, 0));
  ASSERT_TRUE(createOne("KLM3", 11003));  // created, but no in-range answer has named it
  hvl::liveActs.push_back(live(11004, "KLM4", ActState::createRequested, 0));
  hvl::gf_queueCreateAi({link_testing::atEham(), "KLM4", link_testing::installedLivery, 11004});
  ASSERT_EQ(sim.aiObjects().size(), 3u);

  // The link answers while the exit waits: every pause of the exit lets the simulator's
  // messages through, as SimClient's thread does meanwhile in the program.
  hvl::os::DispatchingClock linkWhileWaiting(clock, [this] { dispatch(); });
  {
    const hvl::os::ScopedClock scoped(linkWhileWaiting);
    hvl::gf_removeSessionTraffic();
  }
  run(200ms);

  EXPECT_TRUE(sim.aiObjects().empty());
  std::size_t created = 0;
  for (const auto& o : sim.objects()) {
    if (!o.createdByClient) continue;
    ++created;
    EXPECT_TRUE(o.removedAt) << o.state.atcId;
    EXPECT_NE(o.state.atcId, "KLM4");  // never sent
  }
  EXPECT_EQ(created, 3u);
}

}  // namespace
