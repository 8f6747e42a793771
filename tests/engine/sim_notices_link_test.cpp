/*
 * Follows one live aircraft through its whole life between the engine and a simulated simulator.
 * Its record has to wait in liveActs as createRequested before the creation notice is drained; the
 * drain then stores the object id and writes and sends a flight plan. Removing the object brings a
 * last notice, and draining that one deletes the plan file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/engine_state.h"
#include "engine/sim_notices.h"
#include "platform/simapi/ids.h"
#include "shell/parameters.h"
#include "simlink/flight_plans.h"
#include "simlink/link_fixture.h"
#include "simlink/queues.h"
#include "simlink/requests.h"
#include "simlink/sim_notice_queue.h"

// The engine's side of the notices, against the link and the simulated simulator.
namespace sa = hvl::simapi;
using namespace std::chrono_literals;
using hvl::SimNoticeKind;
using link_testing::takeNotices;

namespace {

class EngineNotices : public link_testing::LinkFixture {
 protected:
  EngineNotices() {
    sim.installTitle(link_testing::installedLivery, "A320");
    hvl::SIM_INSTALL_PATH.setLive("C:\\Lockheed Martin\\Prepar3D v5");
  }
};

}  // namespace

TEST_F(EngineNotices, ACreatedLiveAircraftGetsItsFlightPlanWhichGoesWithItsObject) {
  ASSERT_TRUE(hvl::gf_createFlightPlanFolders());
  connectAndRegister();
  hvl::LiveAct act;
  act.hexId = 0x484506;
  act.category = 2;
  act.identity.callsign = "KLM1234";
  act.identity.route = {"EHAM", "LEMD"};
  act.state = hvl::ActState::createRequested;
  hvl::liveActs = {act};

  const auto id = createOne("KLM1234", 0x484506);
  // The id is used unchecked from here on, so the test stops if the creation failed.
  ASSERT_TRUE(id);
  askInRange();
  hvl::gf_drainSimNotices();
  ASSERT_EQ(hvl::liveActs.size(), 1u);
  EXPECT_EQ(hvl::liveActs[0].objectId, *id);
  const auto file = hvl::gf_flightPlanPath(*id);
  EXPECT_TRUE(std::filesystem::exists(file));
  const auto plans = sim.object(*id)->flightPlans;
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].path, file.string());
  EXPECT_NE(plans[0].content.find("<DestinationID>LEMD</DestinationID>"), std::string::npos);

  // Its static attitude was asked for and comes back as a notice.
  run(5ms);
  // Taking the notice out here also leaves the queue empty, so the removal notice can be counted
  // alone further down.
  const auto cg = takeNotices();
  ASSERT_EQ(cg.size(), 1u);
  EXPECT_EQ(cg[0].kind, SimNoticeKind::StaticCg);
  EXPECT_EQ(cg[0].objectId, *id);
  EXPECT_EQ(cg[0].a, sim.settings().staticCgToGroundFeet);

  hvl::gf_queueRemoveAi(*id);
  run(100ms);
  EXPECT_TRUE(sim.aiObjects().empty());
  const auto removed = takeNotices();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].kind, SimNoticeKind::ObjectRemoved);
  EXPECT_EQ(removed[0].objectId, *id);
  {
    std::lock_guard lock(hvl::simNoticeMutex);
    // takeNotices() emptied the queue for the checks above, so the notice is put back for the
    // engine to drain.
    hvl::simNotices = removed;
  }
  hvl::gf_drainSimNotices();
  EXPECT_FALSE(std::filesystem::exists(file));
  hvl::liveActs.clear();
  hvl::gf_removeFlightPlanFolder();
}
