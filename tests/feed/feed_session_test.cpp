// A whole feed session against the fake live service: login, both readers, the replay's
// traffic and weather, logout; and what the log must never hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "airports/park_airport.h"
#include "fake_live_service/fake_live_service.h"
#include "feed/feed_handover.h"
#include "feed/service_client.h"
#include "feed/traffic_reader.h"
#include "feed/weather_reader.h"
#include "platform/os/clock.h"
#include "shell/exit_request.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"
#include "simlink/sim_notice_queue.h"
#include "simlink/user_aircraft.h"

using namespace hvl;

namespace {

// Holds every character that a form body would break if it went unencoded.
const std::string licence = "VNTR-9&Z+Q=1 KEY";

TEST(FeedSession, WholeSessionAgainstTheFakeServiceKeepsTheCredentialOutOfTheLog) {
  testing_support::LogFixture log;
  testing_support::TempDir appData;
  testing_support::ScopedEnv appDataEnv("APPDATA", appData.path().string());
  testing_support::ScopedEnv key("VNTR_SERVICE_KEY", licence);
  os::ManualClock clock(1'709'208'000);
  os::ScopedClock scopedClock(clock);

  // The readers end once a few replies of each kind were handled (a reader sends its next
  // request only after it has handled the last reply), as a session's exit would end them.
  std::atomic<int> trafficRequests{0};
  std::atomic<int> weatherRequests{0};
  tools::FakeLiveServiceOptions options;
  options.licences = {licence};
  options.now = [&clock] { return std::chrono::duration<double>(clock.systemNow().time_since_epoch()).count(); };
  options.onRequest = [&](const std::string& line) {
    if (line.find("/v4/traffic") != std::string::npos) ++trafficRequests;
    if (line.find("/v4/weather") != std::string::npos) ++weatherRequests;
    if (trafficRequests >= 4 && weatherRequests >= 2) {
      trafficClient.stopRequested = true;
      weatherClient.stopRequested = true;
    }
  };
  tools::FakeLiveService service(options);
  SERVICE_HOST.setLive(service.baseUrl());

  const LatLon schiphol{52.3086, 4.7639};
  UserAircraftState user;
  user.lat = schiphol.lat;
  user.lon = schiphol.lon;
  user.altitude = 0;
  gf_setUserState(user);
  engineUserState = user;
  parkAirport.set(AirportRecord{"EHAM", "AMS", schiphol.lat, schiphol.lon, -11.0});
  trafficClient.setReferencePosition(schiphol);
  gf_updateQueryBox();
  {
    std::lock_guard lock(feedBufferMutex);
    feedBufferOpen = true;
  }

  gf_authenticate();
  ASSERT_FALSE(weatherClient.guid().empty());
  EXPECT_EQ(trafficClient.guid(), weatherClient.guid());
  ASSERT_EQ(service.sessions().size(), 1u);
  // The credential arrived whole: encoded on the way, decoded by the service.
  EXPECT_EQ(service.formFields(0).at("license"), licence);

  std::thread weather(gf_weatherReader);
  std::thread traffic(gf_trafficReader);
  traffic.join();
  weather.join();

  // The replay's QNH at Schiphol reached the engine and the altitude correction.
  EXPECT_EQ(engineQnh.load(), 1021);
  EXPECT_EQ(trafficClient.qnh.load(), 1021);
  {
    std::lock_guard lock(feedBufferMutex);
    EXPECT_FALSE(historyBuffer.empty()) << "the history went to the engine";
    EXPECT_FALSE(feedBuffer.empty()) << "a live reply went to the engine";
    for (const LiveTrafficRecord& record : feedBuffer) EXPECT_NE(record.identity.callsign, "VEH12");
  }
  EXPECT_FALSE(readerError.load()) << "a stop is a normal end";

  gf_deauthenticate();
  EXPECT_TRUE(service.sessions().empty());

  const std::string text = testing_support::readFile(log.dir() / "Log.txt");
  EXPECT_EQ(text.find(licence), std::string::npos);
  for (const char* part : {"VNTR-9", "Z+Q=1"}) EXPECT_EQ(text.find(part), std::string::npos) << part;
  for (const std::string& line : service.requestLines()) EXPECT_EQ(line.find("Z+Q"), std::string::npos) << line;
}

}  // namespace
