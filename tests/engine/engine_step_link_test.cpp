// The engine step against the link and the simulated simulator: a feed record becomes an
// object with its livery and its callsign as ATC id, created at a 50-tick mark.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "engine/engine_state.h"
#include "engine/engine_step.h"
#include "engine/feed_intake.h"
#include "feed/feed_handover.h"
#include "refdata/reference_database.h"
#include "shell/parameters.h"
#include "simlink/link_fixture.h"
#include "simlink/user_aircraft.h"

using namespace std::chrono_literals;

namespace {

class EngineStepLink : public link_testing::LinkFixture {
 protected:
  EngineStepLink() {
    sim.installTitle(link_testing::installedLivery, "A320");
    hvl::validModels.insert("A320");
    hvl::largeTypes.insert("A320");
    hvl::MAX_LIVE.liveValue = -1;
  }
  ~EngineStepLink() override {
    hvl::liveActs.clear();
    hvl::gf_resetLiveIndex();
  }

  hvl::LiveTrafficRecord airborne(double timestamp, double lon, std::int32_t due) {
    hvl::LiveTrafficRecord record;
    record.hexId = 0x484506;
    record.timestamp = timestamp;
    record.identity.callsign = "KLM1234";
    record.identity.type = "A320";
    record.identity.airline = "KLM";
    record.point.lat = 52.6;
    record.point.lon = lon;
    record.point.altitude = 12000.0;
    record.point.airborne = true;
    record.point.groundSpeed = 300.0;
    record.point.track = 90.0;
    record.point.speed = 300.0;
    record.point.dueTick = due;
    return record;
  }

  std::optional<hvl::fakesim::FakeObject> created() const {
    for (const auto& o : sim.aiObjects())
      if (o.state.atcId == "KLM1234") return o;
    return std::nullopt;
  }
};

}  // namespace

TEST_F(EngineStepLink, AFeedRecordBecomesAnObjectWithItsLiveryAndCallsignAtAFiftyTickMark) {
  connectAndRegister();
  hvl::engineTick = 1000;
  hvl::liveryByHexId[0x484506] = link_testing::installedLivery;
  hvl::lf_takeFeedRecord(airborne(1'700'000'000.0, 4.9, 1000));
  hvl::lf_takeFeedRecord(airborne(1'700'000'010.0, 4.95, 2000));
  ASSERT_NE(hvl::gf_findLiveAct(0x484506), nullptr);

  std::int32_t createdAfterTick = -1;
  while (hvl::engineTick.load() < 1120 && createdAfterTick < 0) {
    const std::int32_t t = hvl::engineTick.load();
    hvl::gf_trafficStep();
    run(10ms);  // the link's frames in the step's 10 ms
    if (created()) createdAfterTick = t;
  }
  // Admitted at 1000, its request built in the same step, handed over at the next mark; the
  // simulator answers a few frames later.
  EXPECT_GE(createdAfterTick, 1050);
  EXPECT_LT(createdAfterTick, 1060);
  const auto object = created();
  ASSERT_TRUE(object);
  EXPECT_EQ(object->state.title, link_testing::installedLivery);
  EXPECT_NEAR(object->state.pose.lat, 52.6, 1e-9);
  EXPECT_NEAR(object->state.pose.heading, 3.14159265 / 2.0, 0.01) << "towards the second point, due east";
  EXPECT_EQ(hvl::gf_findLiveAct(0x484506)->state, hvl::ActState::createRequested);
}
