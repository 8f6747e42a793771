#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "feed/service_client.h"

using hvl::trafficClient;
using hvl::weatherClient;

namespace {

void expectBox(const hvl::QueryBox& box, double top, double bottom, double left, double right) {
  EXPECT_EQ(box.top, top);
  EXPECT_EQ(box.bottom, bottom);
  EXPECT_EQ(box.left, left);
  EXPECT_EQ(box.right, right);
}

// Both clients as in the middle of a program session: every value the reset puts back is
// moved away from it, and so is every value it keeps.
void fillSession() {
  for (hvl::RtClient* client : {static_cast<hvl::RtClient*>(&trafficClient), static_cast<hvl::RtClient*>(&weatherClient)}) {
    client->setGuid("5f0c-guid");
    client->reply = R"({"status":200})";
    client->sessionReply = R"({"status":200,"GUID":"5f0c-guid"})";
    client->jsonSlot = nlohmann::json::array({"484506", 52.3, 4.7});
    client->toffset = 120;
    client->stopRequested = true;
    client->rrl = 5000;
    client->wrrl = 6000;
  }
  trafficClient.dataTime = 1709208000.5;
  {
    std::lock_guard lock(trafficClient.recentMutex);
    trafficClient.recentCallsigns = {"KLM1234", "DLH5"};
    trafficClient.recentHexIds = {0x484506, 0x3c6444};
  }
  trafficClient.collectSeen = true;
  trafficClient.liveTraffic.resize(3);
  trafficClient.liveCount = 3;
  trafficClient.parkElevation = -11.0;
  trafficClient.parkElevationSet = true;
  trafficClient.qnh = 998;
  trafficClient.boxInputRange = 40.0;
  trafficClient.setBoxInputPosition({50.03, 8.57});
  trafficClient.setLiveBox({50.7, 49.4, 7.5, 9.6});
  trafficClient.setReferencePosition({50.03, 8.57});
  trafficClient.trafficLightEdge = false;
  trafficClient.blockReportPending = false;

  weatherClient.lastQnh = 998;
  weatherClient.weatherOk = true;
  weatherClient.weatherLightEdge = false;
  weatherClient.nearestIcao.set("EDDF");
}

}  // namespace

TEST(ServiceClients, StartWithTheirConstructionValues) {
  EXPECT_EQ(trafficClient.guid(), "");
  EXPECT_FALSE(trafficClient.stopRequested);
  EXPECT_EQ(trafficClient.rrl, 2000);
  EXPECT_EQ(weatherClient.wrrl, 2000);
  EXPECT_GE(trafficClient.reply.capacity(), 16384u);
  EXPECT_GE(weatherClient.reply.capacity(), 16384u);
  EXPECT_GE(trafficClient.liveTraffic.capacity(), 384u);
  expectBox(trafficClient.liveBox(), 52.44, 52.17, 4.54, 4.98);
  EXPECT_EQ(trafficClient.qnh, 1013);
  EXPECT_EQ(trafficClient.boxInputRange, -1.0);
  EXPECT_TRUE(trafficClient.blockReportPending);
  // The light edges start clear; only a restart sets them.
  EXPECT_FALSE(trafficClient.trafficLightEdge);
  EXPECT_FALSE(weatherClient.weatherLightEdge);
  EXPECT_EQ(weatherClient.lastQnh, 1013);
  EXPECT_FALSE(weatherClient.weatherOk);
}

TEST(ServiceClients, RestartResetPutsBackBothClients) {
  fillSession();
  hvl::gf_resetFeedClients();

  for (const hvl::RtClient* client : {static_cast<const hvl::RtClient*>(&trafficClient), static_cast<const hvl::RtClient*>(&weatherClient)}) {
    EXPECT_EQ(client->guid(), "");
    EXPECT_EQ(client->reply, "");
    EXPECT_EQ(client->sessionReply, "");
    EXPECT_EQ(client->toffset, 0);
    EXPECT_FALSE(client->stopRequested);
    // The slot keeps its kind but loses its members.
    EXPECT_EQ(client->jsonSlot, nlohmann::json::array());
    // The pauses stay until the service sends new ones.
    EXPECT_EQ(client->rrl, 5000);
    EXPECT_EQ(client->wrrl, 6000);
  }

  EXPECT_EQ(trafficClient.dataTime, 0.0);
  {
    std::lock_guard lock(trafficClient.recentMutex);
    EXPECT_TRUE(trafficClient.recentCallsigns.empty());
    EXPECT_EQ(trafficClient.recentHexIds, (std::set<std::uint32_t>{0x484506, 0x3c6444}));
  }
  EXPECT_FALSE(trafficClient.collectSeen);
  EXPECT_TRUE(trafficClient.liveTraffic.empty());
  EXPECT_EQ(trafficClient.liveCount, 0);
  EXPECT_FALSE(trafficClient.parkElevationSet);
  EXPECT_EQ(trafficClient.qnh, 1013);
  EXPECT_EQ(trafficClient.boxInputRange, -1.0);
  EXPECT_EQ(trafficClient.boxInputPosition().lat, 0.0);
  EXPECT_EQ(trafficClient.boxInputPosition().lon, 0.0);
  expectBox(trafficClient.liveBox(), 52.44, 52.17, 4.54, 4.98);
  EXPECT_TRUE(trafficClient.trafficLightEdge);
  EXPECT_TRUE(trafficClient.blockReportPending);
  // Kept until the next session's position update.
  EXPECT_EQ(trafficClient.referencePosition().lat, 50.03);
  EXPECT_EQ(trafficClient.referencePosition().lon, 8.57);

  EXPECT_EQ(weatherClient.lastQnh, 1013);
  EXPECT_FALSE(weatherClient.weatherOk);
  EXPECT_TRUE(weatherClient.weatherLightEdge);
  EXPECT_EQ(weatherClient.nearestIcao.get(), "");
}

TEST(ServiceClients, ResetSessionEmptiesTheJsonSlotByItsKind) {
  struct Case {
    nlohmann::json before;
    nlohmann::json after;
  };
  const Case cases[] = {
      {nlohmann::json::object({{"buffer_0", 1}}), nlohmann::json::object()},
      {nlohmann::json::array({1, 2}), nlohmann::json::array()},
      {"484506", ""},
      {true, false},
      {52.3, 0.0},
      {7, 0},
      {nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.dump());
    weatherClient.jsonSlot = c.before;
    weatherClient.resetSession();
    EXPECT_EQ(weatherClient.jsonSlot, c.after);
    EXPECT_EQ(weatherClient.jsonSlot.type(), c.after.type());
  }
}

TEST(ServiceClients, DeauthenticateEndsTheTrafficClientsSession) {
  trafficClient.setGuid("5f0c-guid");
  hvl::gf_deauthenticate();
  EXPECT_EQ(trafficClient.guid(), "");
}

TEST(ServiceClients, ReferencePositionIsNeverSeenHalfWritten) {
  constexpr int updates = 20000;
  hvl::gf_setReferencePosition(0.0, 0.0);
  std::thread writer([] {
    for (int i = 1; i <= updates; ++i) hvl::gf_setReferencePosition(i, -i);
  });
  int torn = 0;
  for (int i = 0; i < updates; ++i) {
    const hvl::LatLon p = trafficClient.referencePosition();
    if (p.lat != -p.lon) ++torn;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(trafficClient.referencePosition().lat, updates);
  EXPECT_EQ(trafficClient.referencePosition().lon, -updates);
}
