/*
 * Tests the path from the parked traffic request to the list that the static parking reads: a
 * service answers with aircraft on stands, gf_fetchParkedTraffic sends the form and filters the
 * reply, and the outcome shows in the global trafficClient, the log and the status line. The
 * clock, the aircraft position and the service are in place before a fetch, because the query box
 * and the ages depend on them. The fixture drives this path against the fake service, while the
 * scripted test calls requestParkedTraffic directly with replies written by hand. The client
 * outlives a single test, so a changed GUID has to be put back or set anew.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "airports/park_airport.h"
#include "fake_live_service/fake_live_service.h"
#include "feed/live_service_session.h"
#include "feed/parked_traffic_request.h"
#include "feed/service_client.h"
#include "feed/service_test_server.h"
#include "platform/format.h"
#include "platform/os/clock.h"
#include "refdata/reference_database.h"
#include "shell/errors.h"
#include "shell/geometry.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"
#include "simlink/user_aircraft.h"

using namespace hvl;
using feed_test::parkedNearSchiphol;
using hvl::tools::FakeLiveService;
using hvl::tools::LiveEndpoint;
using hvl::tools::LiveFault;
using hvl::tools::LiveFaultKind;

namespace {

// 2024-03-01 00:10:00 UTC: half hour 0, so that aircraft seen before midnight wrap around.
constexpr std::int64_t nowSeconds = 1'709'251'800;

// The age counts half-hour slots of the day, not elapsed time: at 00:10 the slot is 0 and 23:55
// lies in slot 47, so 0 - 47 + 48 = 1 although only 15 minutes have passed. The two rows with an
// empty callsign must both survive, since an empty callsign is no duplicate of another.
hvl::tools::Scenario parkedAtSchiphol() {
  return feed_test::parkedAtEham({
      parkedNearSchiphol("484b21", 0.001, "E18", "KLM591", 600),     // 00:00, age 0
      parkedNearSchiphol("4851b7", 0.002, "E18", "KLM871", 1800),    // 23:40, age 1, same stand: goes
      parkedNearSchiphol("484161", 0.003, "F4", "KLM591", 2400),     // 23:30, age 1, same callsign: goes
      parkedNearSchiphol("4841a5", 0.004, "D3", "", 900),            // 23:55, age 1
      parkedNearSchiphol("485f01", 0.005, "H3", "", 1200),           // 23:50, age 1, also without callsign
      parkedNearSchiphol("40621d", 0.006, "D22", "EZY7931", 10800),  // 21:10, age 6: older than MAX_FIT 4
      parkedNearSchiphol("3c4b26", 0.007, "B13", "DLH100", 7800),    // 22:00, age 4: just young enough
  });
}

class ParkedRequest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the log, the clock and the fake service
  // already exist when the aircraft is parked and the status line is cleared.
  ParkedRequest() {
    feed_test::parkAtSchiphol();
    gf_resetStatusLine();
  }

  // The halfHour of a listed record holds its age, not a time of day. Two records on one stand
  // would collapse into one entry here, which is why the test also compares the length of the list
  // itself.
  static std::map<std::string, int> agesByStand() {
    std::map<std::string, int> ages;
    for (const ParkedTrafficRecord& r : trafficClient.parkedTraffic) ages[r.standName] = r.halfHour;
    return ages;
  }

  // Whether a line from the first'th on holds the text.
  bool logged(const std::string& text, std::size_t first = 0) const {
    const std::vector<std::string> lines = log_.lines();
    for (std::size_t i = first; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return true;
    return false;
  }

  // Searches from the newest request back, so a test that fetches several times gets the form of
  // its latest fetch. Without such a request the map is empty and a later at() throws, which fails
  // the test.
  std::map<std::string, std::string> lastParkedFields() const {
    const auto requests = service_.requests();
    for (std::size_t i = requests.size(); i-- > 0;)
      if (requests[i].path == "/v4/traffic") return service_.formFields(i);
    return {};
  }

  // The order of these members matters: service_ is a reference into session_ and can be bound
  // only once session_ has been constructed.
  testing_support::LogFixture log_;
  feed_test::LiveServiceSession session_{nowSeconds, parkedAtSchiphol()};
  FakeLiveService& service_ = session_.service;
};

TEST_F(ParkedRequest, BoxAroundTheParkAirportAndTheListTheStaticParkingReads) {
  struct Case {
    bool parkedTrafficOnly;
    std::map<std::string, int> expected;  // stand -> age in half hours
  };
  const Case cases[] = {
      {false, {{"E18", 0}, {"D3", 1}, {"H3", 1}, {"B13", 4}}},
      {true, {{"E18", 0}, {"D3", 1}, {"H3", 1}, {"B13", 4}, {"D22", 6}}},
  };
  // Both cases run on the same client, so the second also shows that a fetch replaces the list:
  // appending would leave 4 + 5 records instead of 5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parkedTrafficOnly ? "parked traffic only" : "stale ones dropped");
    RT_PARKTRAFFIC_ONLY.liveValue = c.parkedTrafficOnly;
    ASSERT_TRUE(gf_fetchParkedTraffic());

    // 3 nm around Schiphol (52.3086, 4.7639), worked by hand: 3 x 1.852 / 111.2 = 0.049964
    // degrees of latitude; 3 / (60 x cos 52.3086) = 0.081778 degrees of longitude.
    const std::map<std::string, std::string> fields = lastParkedFields();
    EXPECT_EQ(fields.at("querytype"), "parkedtraffic");
    EXPECT_EQ(fields.at("GUID"), trafficClient.guid());
    EXPECT_EQ(fields.at("top"), "52.36");
    EXPECT_EQ(fields.at("bottom"), "52.26");
    EXPECT_EQ(fields.at("left"), "4.68");
    EXPECT_EQ(fields.at("right"), "4.85");
    EXPECT_EQ(fields.at("toffset"), "0");
    // The client keeps the box unrounded and only the form carries two decimals: 52.3086 +
    // 0.049964 = 52.358564 is sent as 52.36. Longitude gets the wider tolerance because its
    // hand-worked value depends on a cosine.
    const QueryBox& box = trafficClient.parkedBox;
    EXPECT_NEAR(box.top, 52.358564, 1e-6);
    EXPECT_NEAR(box.bottom, 52.258636, 1e-6);
    EXPECT_NEAR(box.left, 4.682122, 1e-5);
    EXPECT_NEAR(box.right, 4.845678, 1e-5);

    EXPECT_EQ(agesByStand(), c.expected);
    const std::vector<ParkedTrafficRecord>& list = trafficClient.parkedTraffic;
    EXPECT_EQ(list.size(), c.expected.size()) << "one record per stand";
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const auto& a, const auto& b) {
      return a.halfHour < b.halfHour;
    })) << "most recently seen first";
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().identity.callsign, "KLM591") << "the more recent of two with one callsign";
  }
}

TEST_F(ParkedRequest, FailuresReachTheStaticParkingAsTheyShould) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    bool result;
    const char* logged;          // a line of the log, or empty
    const char* errorLine = "";  // the start of the status line's error; empty: no error shown
  };
  // Returns a setup step that carries its own copy of the fault. The fault is set when the step is
  // called, after the good fetch, and not while the table is being built.
  const auto fault = [this](LiveFault f) { return [this, f] { service_.setFault(LiveEndpoint::parked, f); }; };
  // The result and the list are separate answers. With "data an array" the fetch still returns
  // true, but the exception is logged and the list ends up empty. A status that is no integer is
  // reported as 100, and a missing session as 0. Among these cases only the 404 also puts an error
  // on the status line.
  const Case cases[] = {
      {"401", fault(LiveFault::withStatus(401)), false,
       "===> RT Parked traffic: re-authentication to RT API is needed VNTR_P3D"},
      {"500", fault(LiveFault::withStatus(500)), false, "===> RT parkedtraffic error status: 500"},
      {"no integer status", fault(LiveFault::of(LiveFaultKind::statusAsText)), false,
       "===> RT parkedtraffic error status: 100"},
      {"reply cut off", fault(LiveFault::of(LiveFaultKind::dropped)), false, " curl parkedtraffic code_pt: "},
      {"reply not JSON", fault(LiveFault::of(LiveFaultKind::malformedJson)), false, "===> parkedtraffic exception: "},
      {"data an array", fault(LiveFault::of(LiveFaultKind::dataAsArray)), true, "===> parkedtraffic exception: "},
      {"licence refused", fault(LiveFault::withStatus(404)), false, "===> RT parkedtraffic error status: 404",
       "404: the RealTraffic service refused the parked traffic request for this licence"},
      {"no session", [] { trafficClient.setGuid({}); }, false, "===> RT parkedtraffic error status: 0"},
      // libcurl cannot encode a value this long: the request fails before anything is sent.
      {"request cannot be built", [] { trafficClient.setGuid(std::string(8'100'000, '&')); }, false,
       "===> parkedtraffic exception: std::bad_alloc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.clearFaults();
    // The last two cases overwrite the GUID, so it is taken again from the weather client, which
    // they leave alone. The good fetch that follows fills the list, without which the later check
    // for an empty list would prove nothing.
    trafficClient.setGuid(weatherClient.guid());
    gf_resetStatusLine();
    ASSERT_TRUE(gf_fetchParkedTraffic());
    ASSERT_FALSE(trafficClient.parkedTraffic.empty());
    c.setup();
    // Both counts are taken after the good fetch, so that its request and its log lines are not
    // mistaken for those of the failing one.
    const std::size_t before = service_.requestCount(LiveEndpoint::parked);
    const std::size_t firstLine = log_.lines().size();

    EXPECT_EQ(gf_fetchParkedTraffic(), c.result);
    if (std::string(c.name) == "no session") {
      // Nothing is sent and nothing changes; the false result tells the caller not to read it.
      EXPECT_EQ(service_.requestCount(LiveEndpoint::parked), before);
      EXPECT_FALSE(trafficClient.parkedTraffic.empty());
    } else {
      EXPECT_TRUE(trafficClient.parkedTraffic.empty()) << "nothing of the earlier answer is left";
    }
    EXPECT_TRUE(logged(c.logged, firstLine)) << testing::PrintToString(log_.lines());
    const std::string shown = gf_statusLineSnapshot().errorText;
    if (*c.errorLine == '\0') {
      EXPECT_EQ(shown, "");
    } else {
      // A search that may match only at position 0 is a test for the start of the text; the rest
      // of the error line is left open.
      EXPECT_EQ(shown.rfind(c.errorLine, 0), 0u) << shown;
    }
  }
}

// Replies written out by hand that the fake service does not send.
TEST(ParkedRequestScripted, RepliesOfEveryJsonKind) {
  // There is no fixture here, so the test builds its own log, clock and server. The scope object
  // comes after the clock it installs and is therefore destroyed before it.
  testing_support::LogFixture log;
  os::ManualClock clock(nowSeconds);
  os::ScopedClock scoped(clock);
  feed_test::ServiceTestServer server;
  SERVICE_HOST.setLive(server.baseUrl());
  struct Case {
    const char* reply;
    bool result;
    int status;
    const char* logged;  // empty: nothing logged
  };
  // A success leaves the status at 0, not at 200. The number 200.0 counts as whole and passes,
  // 200.5 does not and becomes 100, and a reply that is no object is logged as an exception with
  // the status still 0.
  const Case cases[] = {
      {R"({"status":200.0,"data":{}})", true, 0, ""},
      {R"({"status":200.5,"data":{}})", false, 100, ""},
      {R"({"status":404.0,"message":"not found"})", false, 404,
       "404: the RealTraffic service refused the parked traffic request for this licence (\"not found\")"},
      {"[1,2]", false, 0, "===> parkedtraffic exception: the reply is a JSON array where an object is expected"},
      {R"("x")", false, 0, "===> parkedtraffic exception: the reply is a JSON string where an object is expected"},
      {"5", false, 0, "===> parkedtraffic exception: the reply is a JSON number where an object is expected"},
  };
  // A client without a GUID would send nothing, and the scripted replies would never be read.
  trafficClient.setGuid("5f0c-guid");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    server.script("/v4/traffic", std::vector<std::string>{c.reply});
    const std::size_t first = log.lines().size();
    int status = 0;
    EXPECT_EQ(requestParkedTraffic(status), c.result);
    EXPECT_EQ(status, c.status);
    const std::vector<std::string> lines = log.lines();
    const std::vector<std::string> since(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
    if (*c.logged == '\0') {
      EXPECT_TRUE(since.empty()) << testing::PrintToString(since);
    } else {
      // Exactly one line is expected, so a failure that is reported twice is caught as well.
      ASSERT_EQ(since.size(), 1u) << testing::PrintToString(since);
      EXPECT_NE(since[0].find(c.logged), std::string::npos) << since[0];
    }
  }
  trafficClient.setGuid({});
}

TEST_F(ParkedRequest, ParameterFaultIsASystemErrorOfTheStaticParking) {
  // Status 400 leaves the fetch as an exception, unlike the statuses 401, 404 and 500, which come
  // back as a false result.
  service_.setFault(LiveEndpoint::parked, LiveFault::withStatus(400));
  try {
    gf_fetchParkedTraffic();
    FAIL() << "no exception";
  } catch (const SysErrorException& e) {
    EXPECT_EQ(std::string(e.what()), "sys error 400: RT API parameter fault");
  }
}

}  // namespace
