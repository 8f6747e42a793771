/*
 * Runs the weather loop against a scripted local server and checks what it publishes, what it
 * requests, how it paces itself and which replies end it. Replies are scripted per path and a
 * request callback is set before weatherLoop is called; the call blocks until a reply ends the
 * loop or the callback sets weatherClient.stopRequested at a chosen request. Results are then read
 * from global objects such as weatherClient, trafficClient, mainWindowState and engineQnh. These
 * outlive a run, so tests that run the loop several times clear the stop and the values they check
 * before each run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "feed/feed_handover.h"
#include "feed/service_client.h"
#include "feed/weather_reader.h"
#include "platform/format.h"
#include "platform/os/clock.h"
#include "service_test_server.h"
#include "shell/exit_request.h"
#include "shell/lifecycle_threads.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"
#include "shell/window_state.h"
#include "simlink/sim_notice_queue.h"
#include "simlink/user_aircraft.h"

namespace os = hvl::os;

using feed_test::ScriptedReply;
using feed_test::ServiceTestServer;
using hvl::trafficClient;
using hvl::weatherClient;
using namespace std::chrono_literals;

namespace {

// Gives the station as a list of one. Expectations that name EHAM, such as the airports= field of
// the weather request, depend on this text.
const std::string station = R"({"status":200,"data":[{"ICAO":"EHAM","distance":1.2}]})";

// The QNH goes in as raw JSON, so a caller that wants a text passes the quotes too. The extra part
// lands directly behind the status and must start with its own comma: "1020" with ,"wrrl":5000
// gives {"status":200,"wrrl":5000,"data":{"QNH":1020,"wind":"270/5"}}. Doubled braces are the
// format escape for a single one.
std::string weatherReply(const std::string& qnh, const std::string& extra = "") {
  return hvl::format(R"({{"status":200{},"data":{{"QNH":{},"wind":"270/5"}}}})", extra, qnh);
}

// The Weather Reader against a service on this computer, with the program clock stepped by
// hand so that the pauses take no time. A session is open and the user stands at Schiphol.
class WeatherReader : public ::testing::Test {
 protected:
  WeatherReader() : clockScope_(clock_) {
    hvl::SERVICE_HOST.setLive(server_.baseUrl());
    hvl::gf_resetFeedClients();
    // Session and pace are set after the reset, so they hold whatever the reset does to the
    // clients. The wrrl is in milliseconds.
    weatherClient.setGuid("5f0c-guid");
    weatherClient.wrrl = 2000;
    hvl::UserAircraftState user;
    user.lat = 52.3;
    user.lon = 4.76;
    // Below zero on purpose: the request test expects this altitude to be sent as 0.
    user.altitude = -20.0;
    hvl::gf_setUserState(user);
    resetPublished();
  }

  // Puts the QNH state back to before the first reply. Zero in the three outputs stands for
  // "nothing published", which no accepted QNH can be. lastQnh starts at 1013 because that value
  // is published even when unchanged, so a first reply gets through whichever valid QNH it
  // carries.
  static void resetPublished() {
    weatherClient.lastQnh = 1013;
    weatherClient.realQnhKnown = false;
    trafficClient.qnh = 0;
    hvl::engineQnh = 0;
    hvl::mainWindowState.qnhShown = 0;
  }

  // Runs `cycles` whole cycles: the stop comes with the next station request, which it ends.
  int runCycles(std::size_t cycles) { return runCycles(server_, cycles); }
  static int runCycles(ServiceTestServer& server, std::size_t cycles) {
    // The index counts the requests of one path from 0, so index == cycles is the station request
    // after the last wanted cycle. With cycles = 1 the server sees station, weather, station, and
    // the stop keeps a second weather request from following. The count is captured by value
    // because the callback stays with the server after this function returns.
    server.onRequest([cycles](const std::string& path, std::size_t index) {
      // The bound keeps a loop that missed its stop from running on.
      if (path == "/v4/nearestmetar" && (index == cycles || index > 50)) weatherClient.stopRequested = true;
    });
    int status = 0;
    EXPECT_FALSE(weatherClient.weatherLoop(status));
    return status;
  }

  // Matches part of a line, so an expected text can end before the variable rest, such as the
  // reply quoted in the message.
  bool logHas(const std::string& text) const {
    const auto lines = log_.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  testing_support::LogFixture log_;
  // The clock is declared before the scope that installs it, and the server after both.
  // Destruction runs in reverse, so the server is gone before the scope ends, and the scope before
  // the clock it refers to.
  os::ManualClock clock_;
  os::ScopedClock clockScope_;
  ServiceTestServer server_;
};

}  // namespace

TEST_F(WeatherReader, QnhIsReadConvertedAndChecked) {
  struct Case {
    std::string qnh;
    int published;  // 0: nothing published
    // Empty means the log is not checked, not that nothing was logged.
    std::string logged;
  };
  // Values from 930 to 1080 are taken as hPa, both ends included. Larger ones are read as
  // hundredths of an inch of mercury: 2992 * 0.33864 is about 1013.2, published as 1013, while
  // 1081 becomes 366 and is refused. 929 is refused unconverted. Fractions are rounded, 1012.5 to
  // 1013. A text counts by its leading number, so " 1009hPa" gives 1009. An unreadable text, a
  // boolean or an object falls back to 1013, but null publishes nothing.
  const std::vector<Case> cases = {
      {"1021", 1021, ""},
      {"2992", 1013, ""},
      {"3100", 1050, ""},
      {"1081", 0, "===> Strange QNH 366 found in "},
      {"930", 930, ""},
      {"1080", 1080, ""},
      {"929", 0, "===> Strange QNH 929 found in "},
      {"\"1012\"", 1012, ""},
      {"\" 1009hPa\"", 1009, ""},
      {"\"high\"", 1013, "===> QNH string invalid arg: invalid stoi argument"},
      {"\"99999999999\"", 1013, "===> QNH string out of range: stoi argument out of range"},
      {"1012.5", 1013, ""},
      {"1017.4", 1017, ""},
      {"true", 1013, "===> No QNH found in "},
      {"{\"v\":1}", 1013, "===> No QNH found in "},
      {"null", 0, "===> No QNH found in "},
      {"18446744073709551615", 0, "===> Strange QNH "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qnh);
    resetPublished();
    // The run before ended by setting the stop, so it must be cleared or this run would not get
    // through its cycle.
    weatherClient.stopRequested = false;
    weatherClient.weatherOk = false;
    // A new server per case starts its request counts at 0, which the stop in runCycles relies on.
    ServiceTestServer server;
    hvl::SERVICE_HOST.setLive(server.baseUrl());
    server.script("/v4/nearestmetar", std::vector<std::string>{station});
    server.script("/v4/weather", std::vector<std::string>{weatherReply(c.qnh)});
    EXPECT_EQ(runCycles(server, 1), hvl::serviceStatusStopped);
    // Holds for the refused values too: weatherOk does not depend on a usable QNH.
    EXPECT_TRUE(weatherClient.weatherOk);
    EXPECT_EQ(hvl::mainWindowState.qnhShown.load(), c.published);
    EXPECT_EQ(trafficClient.qnh.load(), c.published);
    EXPECT_EQ(hvl::engineQnh.load(), c.published);
    if (!c.logged.empty()) {
      EXPECT_TRUE(logHas(c.logged));
    }
  }
}

// An unchanged QNH is skipped, except 1013, which is published each time it arrives.
TEST_F(WeatherReader, OnlyAChangeOr1013IsPublishedAgain) {
  server_.script("/v4/nearestmetar", std::vector<std::string>{station});
  server_.script("/v4/weather",
                 std::vector<std::string>{weatherReply("1020"), weatherReply("1020"), weatherReply("1013"),
                                          weatherReply("1013"), weatherReply("1013")});
  // Starts at a value other than the expected 1, so that the check at the end proves the loop
  // changed it.
  hvl::mainWindowState.weatherLight = 2;
  // Before each weather reply goes out: what the previous one published, then clear it.
  std::mutex publishedMutex;
  std::vector<int> published;
  server_.onRequest([&](const std::string& path, std::size_t index) {
    if (path == "/v4/nearestmetar" && index == 5) weatherClient.stopRequested = true;
    // No weather reply has been handled before the first weather request, so there is nothing to
    // record at index 0.
    if (path != "/v4/weather" || index == 0) return;
    std::lock_guard lock(publishedMutex);
    // Reading and clearing in one step makes a skipped publication visible: if the next reply
    // publishes nothing, the following read finds 0.
    published.push_back(hvl::mainWindowState.qnhShown.exchange(0));
  });
  int status = 0;
  weatherClient.weatherLoop(status);
  EXPECT_EQ(status, hvl::serviceStatusStopped);
  {
    std::lock_guard lock(publishedMutex);
    // The requests at index 1 to 4 record replies 0 to 3: 1020 is new, the second 1020 is skipped,
    // and both 1013s are published. The fifth reply has no weather request after it, so its result
    // is read from the window state below.
    EXPECT_EQ(published, (std::vector<int>{1020, 0, 1013, 1013}));
  }
  EXPECT_EQ(hvl::mainWindowState.qnhShown.load(), 1013);
  // The idle light goes on with the first QNH.
  EXPECT_EQ(hvl::mainWindowState.weatherLight.load(), 1);
}

std::string stationReply(const std::string& icao) {
  return hvl::format(R"({{"status":200,"data":[{{"ICAO":"{}","Dist":4.2}}]}})", icao);
}

// A real sequence: the station near the user, then the service's answer for no station near
// the user, whose QNH is a placeholder.
TEST_F(WeatherReader, PlaceholderQnhOfNoStationNeverReplacesARealOne) {
  struct Case {
    const char* name;
    std::vector<std::string> stations;
    std::vector<std::string> weather;
    std::vector<int> published;  // the QNH shown after each cycle
  };
  // Names the station in the weather reply itself, which weatherReply does not. The cases can thus
  // tell whether UNKN is recognised from the weather reply or from the station request before it.
  const auto withStation = [](const char* icao, int qnh) {
    return hvl::format(R"({{"status":200,"data":{{"ICAO":"{}","QNH":{},"METAR":"{} 121150Z"}}}})", icao, qnh, icao);
  };
  const std::string unknown = withStation("UNKN", 1013);
  // Scripts shorter than the run rely on the last reply being repeated. In "a real station again
  // after UNKN" the fourth station reply is therefore EDDK again, yet the weather reply says UNKN
  // and 1019 stays: the station in the weather reply decides. In the last case the shown 1013 is a
  // real one, so the UNKN reply with 1009 must not replace it; the number 1013 alone does not mark
  // a placeholder.
  const Case cases[] = {
      {"EDDL 1022, then UNKN three times",
       {stationReply("EDDL"), stationReply("UNKN")},
       {withStation("EDDL", 1022), unknown, unknown, unknown},
       {1022, 1022, 1022, 1022}},
      {"station named only by the station request",
       {stationReply("EDDL"), stationReply("UNKN")},
       {weatherReply("1022"), weatherReply("1013"), weatherReply("1013"), weatherReply("1013")},
       {1022, 1022, 1022, 1022}},
      {"UNKN before any real QNH: the placeholder is all there is",
       {stationReply("UNKN"), stationReply("UNKN"), stationReply("EDDL"), stationReply("UNKN")},
       {unknown, unknown, withStation("EDDL", 1022), unknown},
       {1013, 1013, 1022, 1022}},
      {"a real station again after UNKN",
       {stationReply("EDDL"), stationReply("UNKN"), stationReply("EDDK")},
       {withStation("EDDL", 1022), unknown, withStation("EDDK", 1019), unknown},
       {1022, 1022, 1019, 1019}},
      {"a real 1013 is published",
       {stationReply("EDDL"), stationReply("EDDL"), stationReply("UNKN")},
       {withStation("EDDL", 1022), withStation("EDDL", 1013), withStation("UNKN", 1009)},
       {1022, 1013, 1013}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Also clears realQnhKnown. Without that, the case starting with UNKN would hold back its 1013
    // because of the real QNH of an earlier case.
    resetPublished();
    weatherClient.stopRequested = false;
    ServiceTestServer server;
    hvl::SERVICE_HOST.setLive(server.baseUrl());
    server.script("/v4/nearestmetar", c.stations);
    server.script("/v4/weather", c.weather);
    // Before each station request: what the cycle before published.
    std::mutex publishedMutex;
    std::vector<int> published;
    std::vector<int> engine;
    const std::size_t cycles = c.published.size();
    server.onRequest([&](const std::string& path, std::size_t index) {
      if (path != "/v4/nearestmetar") return;
      // Station request i comes after cycle i - 1 has published, so index 0 has nothing to record.
      // The request at index == cycles records the last cycle and then sets the stop, which gives
      // exactly one entry per cycle.
      if (index > 0) {
        std::lock_guard lock(publishedMutex);
        published.push_back(hvl::mainWindowState.qnhShown.load());
        engine.push_back(hvl::engineQnh.load());
        EXPECT_EQ(trafficClient.qnh.load(), hvl::mainWindowState.qnhShown.load());
      }
      if (index >= cycles) weatherClient.stopRequested = true;
    });
    int status = 0;
    weatherClient.weatherLoop(status);
    EXPECT_EQ(status, hvl::serviceStatusStopped);
    std::lock_guard lock(publishedMutex);
    EXPECT_EQ(published, c.published);
    EXPECT_EQ(engine, c.published);
    // One weather request per cycle shows that UNKN does not keep the loop from asking for the
    // weather.
    EXPECT_EQ(server.requests("/v4/weather").size(), cycles);
  }
}

TEST_F(WeatherReader, RequestsCarryTheSessionAndTheUserPosition) {
  weatherClient.toffset = 90;
  server_.script("/v4/nearestmetar", std::vector<std::string>{station});
  server_.script("/v4/weather", std::vector<std::string>{weatherReply("1020")});
  runCycles(1);
  const auto nearest = server_.requests("/v4/nearestmetar");
  const auto weather = server_.requests("/v4/weather");
  // The second station request is the one that carries the stop. The sizes are asserted because
  // the lines below index into the lists.
  ASSERT_EQ(nearest.size(), 2u);
  ASSERT_EQ(weather.size(), 1u);
  // Latitude and longitude go out with four decimals, so 52.3 becomes 52.3000.
  EXPECT_EQ(nearest[0].body, "GUID=5f0c-guid&toffset=90&lat=52.3000&lon=4.7600");
  // A user below sea level is sent at 0 ft.
  EXPECT_EQ(weather[0].body, "GUID=5f0c-guid&querytype=locwx&toffset=90&lat=52.3000&lon=4.7600&alt=0&airports=EHAM");
}

TEST_F(WeatherReader, PacedByTheServicesWrrl) {
  server_.script("/v4/nearestmetar", std::vector<std::string>{station});
  server_.script("/v4/weather", std::vector<std::string>{weatherReply("1020", R"(,"wrrl":5000)")});
  runCycles(2);
  const auto requests = server_.requests();
  // Two cycles of station and weather, plus the station request that ends the run.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].path, "/v4/nearestmetar");
  EXPECT_EQ(requests[1].path, "/v4/weather");
  EXPECT_EQ(requests[2].path, "/v4/nearestmetar");
  EXPECT_EQ(requests[3].path, "/v4/weather");
  // The station request pauses the old wrrl, the weather reply sets the new one.
  EXPECT_GE(requests[1].at - requests[0].at, 2000ms);
  // The times come from the stepped clock, so these gaps are the pauses the loop asked for. From
  // the first weather reply on, the new wrrl applies after both kinds of request.
  EXPECT_GE(requests[2].at - requests[1].at, 5000ms);
  EXPECT_GE(requests[3].at - requests[2].at, 5000ms);
  EXPECT_EQ(weatherClient.wrrl.load(), 5000);
}

// The station may come as a list or as a single object. Without a usable ICAO no weather is
// requested, and the loop goes back to asking for the station.
TEST_F(WeatherReader, StationRepliesOfBothShapes) {
  struct Case {
    const char* name;
    std::string reply;
    std::string icao;  // the station afterwards
    bool weatherAsked;
  };
  const Case cases[] = {
      {"list", station, "EHAM", true},
      {"one object", R"({"status":200,"data":{"ICAO":"EGLL"}})", "EGLL", true},
      {"empty list", R"({"status":200,"data":[]})", "", false},
      {"no data", R"({"status":200})", "", false},
      {"no ICAO", R"({"status":200,"data":[{"name":"x"}]})", "", false},
      {"ICAO not a text", R"({"status":200,"data":[{"ICAO":7}]})", "", false},
      // A fault of the reply: logged, the station stays as it was.
      {"data a text", R"({"status":200,"data":"EHAM"})", "OLD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceTestServer server;
    hvl::SERVICE_HOST.setLive(server.baseUrl());
    weatherClient.stopRequested = false;
    // A known old value tells the two failures apart: a reply that names no station empties it,
    // while a reply that raises an exception leaves OLD in place.
    weatherClient.nearestIcao.set("OLD");
    weatherClient.weatherOk = false;
    server.script("/v4/nearestmetar", std::vector<std::string>{c.reply});
    server.script("/v4/weather", std::vector<std::string>{weatherReply("1020")});
    // Ends with the second station request.
    server.onRequest([](const std::string& path, std::size_t index) {
      if (path == "/v4/nearestmetar" && index == 1) weatherClient.stopRequested = true;
    });
    int status = 0;
    weatherClient.weatherLoop(status);
    EXPECT_EQ(status, hvl::serviceStatusStopped);
    EXPECT_EQ(weatherClient.nearestIcao.get(), c.icao);
    const auto weather = server.requests("/v4/weather");
    // weatherOk was cleared before the run, so it shows whether this station reply led on to the
    // weather request.
    EXPECT_EQ(weatherClient.weatherOk.load(), c.weatherAsked);
    if (c.weatherAsked) {
      ASSERT_EQ(weather.size(), 1u);
      EXPECT_TRUE(weather[0].body.ends_with("&airports=" + c.icao)) << weather[0].body;
    } else {
      EXPECT_TRUE(weather.empty());
    }
  }
  // Belongs to the case whose data is a text; the replies that merely lack a station are not
  // checked for a log line.
  EXPECT_TRUE(logHas("===> nearestmetar exception: "));
}

TEST_F(WeatherReader, FailuresEndTheLoopOrLetItGoOn) {
  struct Case {
    const char* name;
    std::vector<std::string> stations;
    std::vector<std::string> weather;
    // The literal is the value of serviceStatusStopped, which the other tests compare with by
    // name.
    int status;  // how the loop ends; 9999 when it went on until stopped
    // Empty when the case does not check the log.
    const char* logged;
    bool weatherOk;
  };
  // Station statuses 401 and 400 end the loop before weatherOk is set, and so does a weather 400,
  // though with weatherOk already true. A missing whole-number status is treated differently by
  // request: the station request logs it and goes on, the weather request ends the loop with 100.
  // 200.0 passes as 200, but 200.5 does not. Replies that are empty, not JSON or not an object are
  // logged and the loop goes on.
  const std::vector<Case> cases = {
      {"station 401", {R"({"status":401})"}, {weatherReply("1020")}, 401, "", false},
      {"station 400", {R"({"status":400})"}, {weatherReply("1020")}, 400, "", false},
      {"station 406 goes on",
       {R"({"status":406,"message":"later"})", station},
       {weatherReply("1020")},
       9999,
       "===> 406 json nearestmetar later",
       true},
      // Any other refusal is named in the log as well, and the loop goes on.
      {"station 403 goes on",
       {R"({"status":403,"message":"not for this licence"})", station},
       {weatherReply("1020")},
       9999,
       "===> 403 json nearestmetar not for this licence",
       true},
      {"station status a text goes on",
       {R"({"status":"busy"})", station},
       {weatherReply("1020")},
       9999,
       "===> nearest metar: reply without a status number",
       true},
      {"station not JSON goes on",
       {"<html>", station},
       {weatherReply("1020")},
       9999,
       "===> nearestmetar exception: ",
       true},
      {"station empty goes on", {"", station}, {weatherReply("1020")}, 9999, "===> nearest metar: empty content", true},
      {"weather 500 goes on",
       {station},
       {R"({"status":500,"message":"no db"})", weatherReply("1020")},
       9999,
       "===> 500 json weather no db",
       true},
      {"weather 400 ends", {station}, {R"({"status":400})"}, 400, "", true},
      {"weather without data goes on",
       {station},
       {R"({"status":200})"},
       9999,
       "===> No QNH found in {\"status\":200}",
       true},
      {"weather without status ends", {station}, {R"({"status":"x"})"}, 100, "", true},
      {"weather status with a fraction ends", {station}, {R"({"status":200.5,"data":{"QNH":1020}})"}, 100, "", true},
      // Whole numbers written as floats are whole numbers.
      {"station and weather statuses as floats go on",
       {R"({"status":200.0,"data":[{"ICAO":"EHAM"}]})"},
       {R"({"status":200.0,"wrrl":2000.0,"data":{"QNH":1020}})"},
       9999,
       "",
       true},
      {"station reply a text goes on",
       {R"("x")", station},
       {weatherReply("1020")},
       9999,
       "===> nearestmetar exception: the reply is a JSON string where an object is expected",
       true},
      {"weather reply an array goes on",
       {station},
       {"[1,2]", weatherReply("1020")},
       9999,
       "===> weather exception: the reply is a JSON array where an object is expected",
       true},
      {"weather reply a number goes on",
       {station},
       {"5", weatherReply("1020")},
       9999,
       "===> weather exception: the reply is a JSON number where an object is expected",
       true},
      {"weather empty goes on",
       {station},
       {"", weatherReply("1020")},
       9999,
       "===> Empty content?, no QNH to be found",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceTestServer server;
    hvl::SERVICE_HOST.setLive(server.baseUrl());
    weatherClient.stopRequested = false;
    weatherClient.weatherOk = false;
    server.script("/v4/nearestmetar", c.stations);
    server.script("/v4/weather", c.weather);
    // A loop that goes on is stopped at its third station request.
    server.onRequest([](const std::string& path, std::size_t index) {
      if (path == "/v4/nearestmetar" && index == 2) weatherClient.stopRequested = true;
    });
    int status = 0;
    weatherClient.weatherLoop(status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(weatherClient.weatherOk.load(), c.weatherOk);
    if (*c.logged != '\0') {
      EXPECT_TRUE(logHas(c.logged));
    }
  }
}

// The loop returns before any request, and the status is 0 rather than the one a stop gives.
TEST_F(WeatherReader, WithoutASessionTheLoopEndsAtOnce) {
  weatherClient.setGuid({});
  int status = 0;
  EXPECT_FALSE(weatherClient.weatherLoop(status));
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(WeatherReader, AFailingReaderStopsTheTrafficReader) {
  server_.script("/v4/nearestmetar", std::vector<std::string>{R"({"status":400})"});
  // Both flags are global and are what this test expects to see set, so they start out false.
  hvl::readerError = false;
  trafficClient.stopRequested = false;
  // Compared with the count before the call, since the reader has to give back exactly what it
  // added to it.
  const int threadsBefore = hvl::activeThreads.load();
  // Runs the whole reader on this thread and returns when its loop has ended, so the checks below
  // need no waiting.
  hvl::gf_weatherReader();
  EXPECT_EQ(hvl::activeThreads.load(), threadsBefore);
  EXPECT_EQ(hvl::mainWindowState.weatherLight.load(), 3);
  EXPECT_TRUE(logHas("          Weather Reader connected"));
  EXPECT_TRUE(logHas("===> Weather RT API: parameter fault"));
  EXPECT_TRUE(logHas("The WeatherReader has stopped with an error"));
  // The other reader is stopped through its flag alone, and the log does not mention it.
  EXPECT_FALSE(logHas("TrafficReader"));
  EXPECT_TRUE(trafficClient.stopRequested);
  EXPECT_TRUE(hvl::readerError);
  EXPECT_FALSE(weatherClient.readerRunning.load()) << "the exit would wait for it";
}

// The counterpart of the failing reader: the light ends at 3 here as well, but a requested stop is
// no error, so the traffic reader keeps running and no fault is logged. The replies are good ones,
// which leaves the stop as the sole reason for the end.
TEST_F(WeatherReader, AStoppedReaderReportsNothing) {
  server_.script("/v4/nearestmetar", std::vector<std::string>{station});
  server_.script("/v4/weather", std::vector<std::string>{weatherReply("1020")});
  // The exit's stop comes while the weather request waits for its reply.
  server_.onRequest([](const std::string& path, std::size_t) {
    if (path == "/v4/weather") weatherClient.stopRequested = true;
  });
  hvl::readerError = false;
  trafficClient.stopRequested = false;
  hvl::gf_weatherReader();
  EXPECT_EQ(hvl::mainWindowState.weatherLight.load(), 3);
  EXPECT_FALSE(trafficClient.stopRequested);
  EXPECT_FALSE(hvl::readerError);
  EXPECT_FALSE(logHas("Weather RT API"));
}
