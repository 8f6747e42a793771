/*
 * Tests the two global service clients and the requests made through them: their start values and
 * reset, form encoding, transfer limits, login, logout, masking of the licence in logged text, and
 * the way an exit ends waiting. Most request tests script replies on a local HTTP server, call the
 * real client functions and then check the returned outcome, the client state, the log and what
 * the server received. A login stores its GUID in both clients, and later requests and the logout
 * rely on it. Clients, limits, exit flags and the masked licence are global, so the tests reset or
 * restore what they change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "feed/reply_json.h"
#include "feed/service_client.h"
#include "feed/traffic_reader.h"
#include "platform/format.h"
#include "platform/os/app_data.h"
#include "platform/os/clock.h"
#include "service_test_server.h"
#include "shell/errors.h"
#include "shell/exit_request.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"
#include "shell/version.h"
#include "shell/window_state.h"

namespace os = hvl::os;

using hvl::trafficClient;
using hvl::weatherClient;

namespace {

// Compares for exact equality, which suits boxes whose corners are stored constants; a computed
// box would need a tolerance. The argument order is that of the QueryBox initialisers: top,
// bottom, left, right.
void expectBox(const hvl::QueryBox& box, double top, double bottom, double left, double right) {
  EXPECT_EQ(box.top, top);
  EXPECT_EQ(box.bottom, bottom);
  EXPECT_EQ(box.left, left);
  EXPECT_EQ(box.right, right);
}

// Both clients as in the middle of a program session: every value the reset puts back is
// moved away from it, and so is every value it keeps.
void fillSession() {
  // The casts give both pointers the common base type; a braced list of two different pointer
  // types has no single element type to loop over.
  for (hvl::RtClient* client :
       {static_cast<hvl::RtClient*>(&trafficClient), static_cast<hvl::RtClient*>(&weatherClient)}) {
    client->setGuid("5f0c-guid");
    client->reply = R"({"status":200})";
    client->sessionReply = R"({"status":200,"GUID":"5f0c-guid"})";
    client->jsonValues->jsonSlot = nlohmann::json::array({"484506", 52.3, 4.7});
    client->toffset = 120;
    client->stopRequested = true;
    client->rrl = 5000;
    client->wrrl = 6000;
  }
  trafficClient.dataTime = 1709208000.5;
  {
    // The recent sets are shared under this mutex, and the surrounding block releases it before
    // the remaining fields are filled.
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
  // The edge flags and blockReportPending are set to false because the reset makes them true; with
  // true here the later checks would pass even if the reset did nothing.
  trafficClient.trafficLightEdge = false;
  trafficClient.blockReportPending = false;

  weatherClient.lastQnh = 998;
  weatherClient.realQnhKnown = true;
  weatherClient.weatherOk = true;
  weatherClient.weatherLightEdge = false;
  weatherClient.nearestIcao.set("EDDF");
}

}  // namespace

// Reads the global clients as they stand, without a reset, so nothing in the process may have
// changed them before. A reset beforehand would not give the same state: it sets both light edges,
// which are expected to be clear here.
TEST(ServiceClients, StartWithTheirConstructionValues) {
  EXPECT_EQ(trafficClient.guid(), "");
  EXPECT_FALSE(trafficClient.stopRequested);
  EXPECT_EQ(trafficClient.rrl, 2000);
  EXPECT_EQ(weatherClient.wrrl, 2000);
  // Capacity, not size, is checked: the buffers are reserved in advance, while the number of
  // elements in use is a separate matter.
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

// The reset is selective. The request pauses, the recent hex ids and the reference position
// survive it, whereas the recent callsigns, the live traffic and the session texts are cleared.
// fillSession moves kept values away from their defaults too, so that keeping a value can be told
// from resetting it.
TEST(ServiceClients, RestartResetPutsBackBothClients) {
  fillSession();
  hvl::gf_resetFeedClients();

  for (const hvl::RtClient* client :
       {static_cast<const hvl::RtClient*>(&trafficClient), static_cast<const hvl::RtClient*>(&weatherClient)}) {
    EXPECT_EQ(client->guid(), "");
    EXPECT_EQ(client->reply, "");
    EXPECT_EQ(client->sessionReply, "");
    EXPECT_EQ(client->toffset, 0);
    EXPECT_FALSE(client->stopRequested);
    // The slot keeps its kind but loses its members.
    EXPECT_EQ(client->jsonValues->jsonSlot, nlohmann::json::array());
    // The pauses stay until the service sends new ones.
    EXPECT_EQ(client->rrl, 5000);
    EXPECT_EQ(client->wrrl, 6000);
  }

  EXPECT_EQ(trafficClient.dataTime, 0.0);
  {
    std::lock_guard lock(trafficClient.recentMutex);
    EXPECT_TRUE(trafficClient.recentCallsigns.empty());
    // The ids stay although the callsigns next to them are cleared, so the two sets must not be
    // treated as one unit.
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
  EXPECT_FALSE(weatherClient.realQnhKnown);
  EXPECT_FALSE(weatherClient.weatherOk);
  EXPECT_TRUE(weatherClient.weatherLightEdge);
  EXPECT_EQ(weatherClient.nearestIcao.get(), "");
}

TEST(ServiceClients, ResetSessionEmptiesTheJsonSlotByItsKind) {
  struct Case {
    nlohmann::json before;
    nlohmann::json after;
  };
  // The slot turns into the empty value of the kind it held: a string becomes an empty string,
  // true becomes false, 52.3 becomes 0.0 and 7 becomes 0. Null has nothing to lose and stays null.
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
    weatherClient.jsonValues->jsonSlot = c.before;
    weatherClient.resetSession();
    EXPECT_EQ(weatherClient.jsonValues->jsonSlot, c.after);
    // The equality check alone is not enough, because the JSON library compares numbers by value
    // across their types: an integer 0 would equal the expected 0.0. Comparing the types tells
    // them apart.
    EXPECT_EQ(weatherClient.jsonValues->jsonSlot.type(), c.after.type());
  }
}

TEST(ServiceClients, ReferencePositionIsNeverSeenHalfWritten) {
  constexpr int updates = 20000;
  // Sets a pair that already obeys lat = -lon before the writer starts; a position left by an
  // earlier test would otherwise be counted as torn.
  hvl::gf_setReferencePosition(0.0, 0.0);
  std::thread writer([] {
    for (int i = 1; i <= updates; ++i) hvl::gf_setReferencePosition(i, -i);
  });
  int torn = 0;
  // The writer stores only pairs such as (5, -5), so a mixture of two updates, say latitude 5 with
  // longitude -4, breaks the relation and is counted. The reader needs no knowledge of which
  // update it happened to see.
  for (int i = 0; i < updates; ++i) {
    const hvl::LatLon p = trafficClient.referencePosition();
    if (p.lat != -p.lon) ++torn;
  }
  // The writer must have finished before the last pair is checked, and a joinable thread must not
  // reach its destructor.
  writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(trafficClient.referencePosition().lat, updates);
  EXPECT_EQ(trafficClient.referencePosition().lon, -updates);
}

namespace {

using feed_test::ScriptedReply;
using feed_test::ServiceTestServer;
using namespace std::chrono_literals;

// Form encoding leaves these characters unchanged, so the same text can be expected in a request
// body and searched for in the log.
constexpr const char* licence = "ABCD-1234-EFGH";

// A service on this computer, the program clock stepped by hand, a log to read, a licence in
// the environment and a data folder of the test's own.
class ServiceSession : public ::testing::Test {
 protected:
  // Members are initialised in the order of their declaration: log_ has to come before appData_,
  // whose folder lies inside the log's folder, and clock_ before the scope that installs it. Only
  // then does the body point the client at the running server and clear what an earlier test left
  // in the clients.
  ServiceSession()
      : appData_("APPDATA", (log_.dir() / "appdata").string()),
        key_("VNTR_SERVICE_KEY", std::string(licence)),
        clockScope_(clock_) {
    hvl::SERVICE_HOST.setLive(server_.baseUrl());
    hvl::gf_resetFeedClients();
  }
  // The limits are global and several tests lower or raise them; restoring them here works even
  // when a test ends early on a failed assertion.
  ~ServiceSession() override { hvl::serviceRequestLimits = {}; }

  // Searches the lines of the whole test, so inside a loop a line written by an earlier case is
  // found as well.
  bool logHas(const std::string& text) const {
    const auto lines = log_.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  std::string logText() const { return testing_support::readFile(log_.dir() / "Log.txt"); }

  testing_support::LogFixture log_;
  testing_support::ScopedEnv appData_;
  testing_support::ScopedEnv key_;
  os::ManualClock clock_;
  os::ScopedClock clockScope_;
  ServiceTestServer server_;
};

// The doubled braces are literal braces to the formatter. The comma is added only when there are
// extra members: authReply(405) gives {"status":405}, and with "GUID":"g-2" as extra text the
// result is {"status":200,"GUID":"g-2"}.
std::string authReply(int status, const std::string& extra = "") {
  return hvl::format(R"({{"status":{}{}}})", status, extra.empty() ? "" : "," + extra);
}

}  // namespace

TEST(ServiceRequests, FormValuesAreEncodedAndPlainValuesStayAsTheyAre) {
  struct Case {
    std::string value;
    std::string sent;
  };
  // A space must become %20 and a plus sign %2B, because a form decoder reads a bare plus as a
  // space. Letters, digits, hyphens, dots and underscores pass unchanged, which keeps GUIDs,
  // coordinates and the software name readable.
  const Case cases[] = {
      {"3f2b9c1e-7d4a-4e8b-9c2d-1a2b3c4d5e6f", "3f2b9c1e-7d4a-4e8b-9c2d-1a2b3c4d5e6f"},
      {"-12.3456", "-12.3456"},
      {"40320", "40320"},
      {"EHAM", "EHAM"},
      {"ABCD-1234-EFGH", "ABCD-1234-EFGH"},
      {"VNTR_P3D_10.8.2", "VNTR_P3D_10.8.2"},
      {"a&b=c+d e", "a%26b%3Dc%2Bd%20e"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(hvl::gf_formBody({{"x", c.value}}), "x=" + c.sent);
  }
  // The fields are joined in the order given, not sorted by name.
  EXPECT_EQ(hvl::gf_formBody({{"GUID", "g-1"}, {"toffset", "0"}, {"lat", "52.3000"}}),
            "GUID=g-1&toffset=0&lat=52.3000");
}

TEST_F(ServiceSession, RequestSendsTheFormAsTheServiceReadsIt) {
  std::map<std::string, std::string> received;
  server_.script("/v4/weather", std::vector<std::string>{R"({"status":200})"});
  CURL* slot = nullptr;
  std::string reply;
  const hvl::RequestResult result = hvl::gf_performServiceRequest(
      slot, reply, "/v4/weather", {{"GUID", "g-1"}, {"license", "a&b=c+d e"}, {"airports", "EHAM"}}, nullptr);
  ASSERT_EQ(result.outcome, hvl::RequestOutcome::Replied) << result.errorText;
  EXPECT_EQ(reply, R"({"status":200})");
  // The slot starts out null and is null again on return, so the caller is left with no handle
  // that it would have to release or could use by mistake.
  EXPECT_EQ(slot, nullptr);
  const auto requests = server_.requests("/v4/weather");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, "GUID=g-1&license=a%26b%3Dc%2Bd%20e&airports=EHAM");
  EXPECT_EQ(requests[0].contentType, "application/x-www-form-urlencoded");
  EXPECT_NE(requests[0].acceptEncoding.find("deflate"), std::string::npos);
  EXPECT_NE(requests[0].acceptEncoding.find("gzip"), std::string::npos);
  // The service decodes exactly what was meant.
  httplib::Params params;
  // Decoding with an independent parser shows that the encoding can be undone: the ampersand and
  // the equals sign inside the value do not split it into further fields.
  httplib::detail::parse_query_text(requests[0].body, params);
  EXPECT_EQ(params.find("license")->second, "a&b=c+d e");
}

TEST_F(ServiceSession, RepliesAreBoundedInSize) {
  hvl::serviceRequestLimits.maxReplyBytes = 1000;
  struct Case {
    const char* name;
    ScriptedReply reply;
    hvl::RequestOutcome outcome;
  };
  // The JSON around the filler takes 21 bytes, so this reply has 5021 bytes and the small one 921,
  // on either side of the bound of 1000.
  const std::string big = R"({"status":200,"x":")" + std::string(5000, 'x') + R"("})";
  const std::string small = R"({"status":200,"x":")" + std::string(900, 'x') + R"("})";
  // A reply with a length can be judged by its header, but one sent in chunks announces no total,
  // so the bound also has to hold while the bytes arrive. Both forms are tried on both sides of
  // it.
  const Case cases[] = {
      {"too large with a length", {big}, hvl::RequestOutcome::TransportFailure},
      {"too large in chunks", {big, true}, hvl::RequestOutcome::TransportFailure},
      {"within the bound", {small}, hvl::RequestOutcome::Replied},
      {"within the bound in chunks", {small, true}, hvl::RequestOutcome::Replied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.script("/v4/traffic", {c.reply});
    CURL* slot = nullptr;
    std::string reply;
    const hvl::RequestResult result =
        hvl::gf_performServiceRequest(slot, reply, "/v4/traffic", {{"GUID", "g"}}, nullptr);
    EXPECT_EQ(result.outcome, c.outcome) << result.errorText;
    // A refused reply must leave the caller's string empty; a truncated one could otherwise be
    // parsed as if it were the answer.
    if (c.outcome == hvl::RequestOutcome::Replied) EXPECT_EQ(reply, small);
    else EXPECT_TRUE(reply.empty());
  }
}

TEST_F(ServiceSession, StalledServerEndsTheRequest) {
  // The default stall bound is 15 s, which cannot end the request in less; libcurl notices a
  // configured 1 s stall only after a few seconds (its speed is an average over the last
  // seconds), so 12 s tells the two apart with room for slow builds.
  ASSERT_GE(hvl::ServiceRequestLimits{}.stallTimeout, 15s);
  hvl::serviceRequestLimits.stallTimeout = 1s;
  server_.script("/v4/traffic", {ScriptedReply{"", false, true}});
  CURL* slot = nullptr;
  std::string reply;
  const auto started = std::chrono::steady_clock::now();
  const hvl::RequestResult result = hvl::gf_performServiceRequest(slot, reply, "/v4/traffic", {{"GUID", "g"}}, nullptr);
  EXPECT_EQ(result.outcome, hvl::RequestOutcome::TransportFailure);
  EXPECT_FALSE(result.errorText.empty());
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // The lower bound rules out a failure for another reason, such as a refused connection, which
  // would return almost at once.
  EXPECT_GE(elapsed, 900ms);
  EXPECT_LT(elapsed, 12s);
}

TEST_F(ServiceSession, StopRequestEndsATransferInProgress) {
  // Atomic because the server's callback writes it while this thread is inside the request and
  // reads it through the pointer passed in.
  std::atomic<bool> stop{false};
  // Only the stop can end this request: the peer never answers and the bounds are far away.
  hvl::serviceRequestLimits.stallTimeout = 300s;
  hvl::serviceRequestLimits.totalTimeout = 300s;
  server_.script("/v4/traffic", {ScriptedReply{"", false, true}});
  // The flag rises only when the server has received the request, so the stop meets a transfer
  // under way and not one that has yet to start.
  server_.onRequest([&stop](const std::string&, std::size_t) { stop = true; });
  CURL* slot = nullptr;
  std::string reply;
  const auto started = std::chrono::steady_clock::now();
  const hvl::RequestResult result = hvl::gf_performServiceRequest(slot, reply, "/v4/traffic", {{"GUID", "g"}}, &stop);
  EXPECT_EQ(result.outcome, hvl::RequestOutcome::Stopped);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(ServiceSession, PlainHttpElsewhereIsRefusedBeforeAnythingIsSent) {
  // The reserved .invalid domain never resolves, so the test cannot reach a real host. Plain http
  // itself is not the obstacle: the fixture's local server is used that way.
  hvl::SERVICE_HOST.setLive("http://service.invalid/");
  CURL* slot = nullptr;
  std::string reply;
  const hvl::RequestResult result =
      hvl::gf_performServiceRequest(slot, reply, "/v4/auth", {{"license", licence}}, nullptr);
  EXPECT_EQ(result.outcome, hvl::RequestOutcome::TransportFailure);
  EXPECT_NE(result.errorText.find("https is required"), std::string::npos);
  try {
    // The login turns this refusal into a user error that names the setting to change. A service
    // that merely cannot be reached is reported differently, as a returned text.
    hvl::gf_authenticate();
    ADD_FAILURE() << "no exception";
  } catch (const hvl::UserErrorException& e) {
    EXPECT_NE(std::string(e.what()).find("SERVICE_HOST"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST(ServiceRequests, CallbackWriterAppendsWithinTheBound) {
  char data[] = "abcdef";
  std::string target = "x";
  // libcurl treats a return value other than the number of bytes offered as a write error and ends
  // the transfer, so 0 is how the writer refuses data. Without a target string there is nowhere to
  // append, and it refuses.
  EXPECT_EQ(hvl::callbackwriter(data, 1, 6, nullptr), 0u);
  // The byte count is the product of both arguments: 2 x 3 = 6.
  EXPECT_EQ(hvl::callbackwriter(data, 2, 3, &target), 6u);
  EXPECT_EQ(target, "xabcdef");
  hvl::serviceRequestLimits.maxReplyBytes = 10;
  // The target holds 7 bytes: 4 more would make 11 and are refused as a whole, leaving it
  // unchanged, while 3 more make exactly 10 and are accepted. The bound itself is therefore still
  // allowed.
  EXPECT_EQ(hvl::callbackwriter(data, 1, 4, &target), 0u);
  EXPECT_EQ(target, "xabcdef");
  EXPECT_EQ(hvl::callbackwriter(data, 1, 3, &target), 3u);
  // The product does not fit: SIZE_MAX x 2 wraps round to SIZE_MAX - 1. The writer has to refuse
  // instead of working with a wrapped size.
  EXPECT_EQ(hvl::callbackwriter(data, SIZE_MAX, 2, &target), 0u);
  // This test has no fixture whose destructor would restore the limits.
  hvl::serviceRequestLimits = {};
}

TEST_F(ServiceSession, LoginOutcomes) {
  struct Case {
    const char* name;
    std::string reply;
    bool session;
    int thrownCode;  // 0: nothing thrown; 500 the system error
    const char* messagePart;
  };
  // Refusals that the user can act on, and a 200 without a usable GUID, are thrown as user errors
  // with their code in front; status 500 is a system error. A 400, a missing or fractional status
  // and a reply that is no object throw nothing and simply leave no session.
  const Case cases[] = {
      {"session", authReply(200, R"("GUID":"5f0c-guid","wrrl":3000,"server":"rtw02")"), true, 0, ""},
      // Some servers write their whole numbers as floats.
      {"session, numbers as floats", R"({"status":200.0,"GUID":"5f0c-guid","wrrl":3000.0,"server":"rtw02"})", true, 0,
       ""},
      {"status with a fraction", R"({"status":200.5,"GUID":"5f0c-guid"})", false, 0, ""},
      {"200 without GUID", authReply(200, R"("server":"rtw02")"), false, 200,
       "200: The RealTraffic service accepted the login but sent no session GUID"},
      {"200 with an empty GUID", authReply(200, R"("GUID":"","message":"try later")"), false, 200,
       "sent no session GUID (\"try later\")"},
      {"200 with a GUID that is no text", R"({"status":200.0,"GUID":7})", false, 200, "sent no session GUID"},
      {"no status", R"({"GUID":"5f0c-guid"})", false, 0, ""},
      {"reply an array", R"([200,"5f0c-guid"])", false, 0, ""},
      {"parameters", authReply(400, R"("message":"bad")"), false, 0, ""},
      {"expired", authReply(402, R"("message":"expired on 2026-01-01")"), false, 402,
       "402: The RealTraffic licence has expired (\"expired on 2026-01-01\")"},
      {"data not included", authReply(403, R"("message":"history needs a professional licence")"), false, 403,
       "403: The RealTraffic licence type does not include the data asked for (for example the history or a time "
       "shift with a standard licence) (\"history needs a professional licence\")"},
      {"not found", authReply(404, R"("message":"no such licence")"), false, 404,
       "404: The RealTraffic licence is not found; check the licence key (\"no such licence\")"},
      {"database", authReply(500), false, 500, "No RT database connection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hvl::gf_resetFeedClients();
    // Set by hand before each login, so that a case without a session cannot pass or fail because
    // of the one before it. The pause needs this in particular: the client reset keeps it, and the
    // 3000 from a successful case would remain.
    hvl::mainWindowState.serviceAuthenticated = false;
    weatherClient.wrrl = 2000;
    server_.script("/v4/auth", std::vector<std::string>{c.reply});
    int thrown = 0;
    std::string message;
    try {
      hvl::gf_authenticate();
    } catch (const hvl::UserErrorException& e) {
      // The text of a user error begins with its code, and atoi stops at the colon: "402: The
      // RealTraffic ..." gives 402. The system error carries no leading number, so its branch
      // enters 500 itself.
      thrown = std::atoi(e.what());
      message = e.what();
    } catch (const hvl::SysErrorException& e) {
      thrown = 500;
      message = e.what();
    }
    EXPECT_EQ(thrown, c.thrownCode) << message;
    EXPECT_NE(message.find(c.messagePart), std::string::npos) << message;
    EXPECT_EQ(hvl::mainWindowState.serviceAuthenticated.load(), c.session);
    // Never a made-up session: a GUID only from a 200 that carries one.
    EXPECT_EQ(weatherClient.guid(), c.session ? "5f0c-guid" : "");
    EXPECT_EQ(trafficClient.guid(), c.thrownCode == 0 ? weatherClient.guid() : "");
    EXPECT_EQ(weatherClient.wrrl, c.session ? 3000 : 2000);
  }
  const auto requests = server_.requests("/v4/auth");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].body, "license=ABCD-1234-EFGH&software=VNTR_P3D_" + hvl::programVersion.toString());
  EXPECT_TRUE(logHas("Authenticated at RT server \"rtw02\""));
  EXPECT_TRUE(logHas("===> authentication exception: the reply is a JSON array where an object is expected"));
  EXPECT_TRUE(logHas("===> authentication reply without a status: {\"status\":200.5,"));
}

TEST_F(ServiceSession, SecondSessionIsRetriedAfterTenSeconds) {
  // The first reply reports that another session is open and the second accepts the login, so one
  // call of gf_authenticate has to make both requests.
  server_.script("/v4/auth", std::vector<std::string>{authReply(405), authReply(200, R"("GUID":"g-2")")});
  hvl::gf_authenticate();
  const auto requests = server_.requests("/v4/auth");
  ASSERT_EQ(requests.size(), 2u);
  // Measured between the arrivals that the server recorded, so it covers the wait itself and not
  // just the log line announcing it.
  EXPECT_GE(requests[1].at - requests[0].at, 10s);
  EXPECT_EQ(weatherClient.guid(), "g-2");
  EXPECT_EQ(trafficClient.guid(), "g-2");
  EXPECT_TRUE(logHas("More than one RealTraffic session is not possible, do not run the RealTraffic app"));
}

TEST_F(ServiceSession, SecondSessionThatStaysIsAUserError) {
  // One scripted reply answers all four requests, since the server repeats the last one it was
  // given.
  server_.script("/v4/auth", std::vector<std::string>{authReply(405)});
  EXPECT_THROW(
      {
        try {
          hvl::gf_authenticate();
        } catch (const hvl::UserErrorException& e) {
          EXPECT_STREQ(e.what(),
                       "405: More than one RealTraffic session is not possible, do not run the RealTraffic app");
          // Rethrown so that the outer check still sees the exception type after the text has been
          // compared.
          throw;
        }
      },
      hvl::UserErrorException);
  // One attempt and three repeats; after the fourth 405 the login gives up and leaves both clients
  // without a session.
  EXPECT_EQ(server_.requests("/v4/auth").size(), 4u);
  EXPECT_EQ(weatherClient.guid(), "");
  EXPECT_EQ(trafficClient.guid(), "");
}

TEST_F(ServiceSession, MissingLicenceSaysWhereToPutIt) {
  // Removes the key that the fixture placed in the environment. The fixture's data folder holds no
  // key file of this test either, so the login finds no licence and fails before it sends a
  // request.
  testing_support::ScopedEnv noKey("VNTR_SERVICE_KEY", std::nullopt);
  try {
    hvl::gf_authenticate();
    ADD_FAILURE() << "no exception";
  } catch (const hvl::UserErrorException& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find((log_.dir() / "appdata" / "VNTR_P3D" / "service_key").string()), std::string::npos) << text;
    EXPECT_NE(text.find("VNTR_SERVICE_KEY"), std::string::npos) << text;
    EXPECT_NE(text.find("chmod 600"), std::string::npos) << text;
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ServiceSession, LicenceNeverReachesTheLog) {
  // The service quotes the licence in its refusal, in its server name, and in a reply the
  // log shows whole.
  server_.script("/v4/auth", std::vector<std::string>{
                                 hvl::format(R"({{"status":403,"message":"licence {} expired"}})", licence),
                                 hvl::format(R"({{"GUID":"{}"}})", licence),
                                 hvl::format(R"({{"status":401,"message":"{}"}})", licence),
                                 hvl::format(R"({{"status":200,"GUID":"g-3","server":"rtw02 for {}"}})", licence),
                             });
  // Each login takes the next scripted reply. Only the 403 comes back as a user error, whose text
  // is checked here; the reply without a status and the 401 leave no session, and the last one
  // opens it.
  for (int i = 0; i < 4; ++i) {
    try {
      hvl::gf_authenticate();
    } catch (const hvl::UserErrorException& e) {
      EXPECT_EQ(std::string(e.what()).find(licence), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(weatherClient.guid(), "g-3");
  hvl::gf_closeLog();
  const std::string text = logText();
  // The masked server name has to be present: it shows that the quoted text did reach the log, so
  // that the absence of the licence below means something.
  EXPECT_NE(text.find("Authenticated at RT server \"rtw02 for ***\""), std::string::npos) << text;
  EXPECT_EQ(text.find(licence), std::string::npos) << text;
}

TEST_F(ServiceSession, LicenceQuotedByAReaderReplyIsMaskedInTheLogAndOnTheStatusLine) {
  server_.script("/v4/auth", std::vector<std::string>{authReply(200, R"("GUID":"g-4")")});
  hvl::gf_authenticate();
  const std::string quoted = hvl::format(R"("message":"licence {} refused")", licence);
  server_.script("/v4/nearestmetar", std::vector<std::string>{authReply(406, quoted)});
  server_.script("/v4/weather", std::vector<std::string>{
                                    authReply(500, quoted),
                                    hvl::format(R"({{"status":200,"data":{{"QNH":null,"licence":"{}"}}}})", licence),
                                    hvl::format(R"({{"status":200,"data":{{"QNH":5,"licence":"{}"}}}})", licence)});
  int status = 0;
  weatherClient.requestNearestMetar(status);
  // The three rounds consume the three weather replies in turn: a refusal with a message, a QNH of
  // null and a QNH of 5. The last two are logged together with the reply data, which also contains
  // the licence.
  for (int i = 0; i < 3; ++i) {
    bool endLoop = false;
    bool threw = false;
    weatherClient.requestWeather(status, endLoop, threw);
  }
  // Live 406, then the licence refusal that the Traffic Reader shows to the user.
  server_.script("/v4/traffic", std::vector<std::string>{authReply(200, R"("data":{})"), authReply(406, quoted),
                                                         authReply(402, quoted)});
  // The reader calls this hook when it stops; an empty one keeps the program's usual reaction out
  // of the test. The reader runs on this thread and returns after the 402, and then the usual hook
  // is put back.
  hvl::trafficReaderStopped = [](bool) {};
  hvl::gf_trafficReader();
  hvl::trafficReaderStopped = hvl::gf_onTrafficReaderStopped;
  const std::string shown = hvl::gf_statusLineSnapshot().errorText;
  EXPECT_NE(shown.find("402: "), std::string::npos) << shown;
  EXPECT_NE(shown.find("licence *** refused"), std::string::npos) << shown;
  EXPECT_EQ(shown.find(licence), std::string::npos) << shown;

  hvl::gf_closeLog();
  const std::string text = logText();
  // One expected line for each route by which the server's text gets into the log. They are
  // checked first, because a route that logged nothing would satisfy the final search for the
  // licence without having been tested.
  for (const char* line : {"406 json nearestmetar licence *** refused", "500 json weather licence *** refused",
                           "No QNH found in {", "Strange QNH 5 found in {", "curl traffic msg licence *** refused",
                           "402: the RealTraffic service refused the traffic request"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  EXPECT_EQ(text.find(licence), std::string::npos) << text;
}

TEST(ServiceRequests, LoggedServerTextMasksTheLicenceAsSentAndEncodedThenCuts) {
  hvl::gf_setMaskedLicence("AB CD&12");
  struct Case {
    std::string text;
    std::string logged;
  };
  // Two licences in a row give two masks, the percent-encoded form is masked like the plain one,
  // and a text that lacks the last character of the licence is left as it is.
  const Case cases[] = {
      {"key AB CD&12 expired", "key *** expired"},
      {"AB CD&12AB CD&12", "******"},
      {"sent as AB%20CD%2612", "sent as ***"},
      {"AB CD&1", "AB CD&1"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hvl::gf_loggedServerText(c.text), c.logged);
  }
  // Masked before the cut, so that a licence across the cut leaves no part behind.
  const std::string longText = std::string(hvl::maxLoggedServerText - 4, 'x') + "AB CD&12 and more";
  // The masked text is four characters short of the limit plus "*** and more", 12 characters.
  // Cutting first would have left "AB C" at the end, which no longer matches the licence and would
  // have stayed readable.
  const std::string logged = hvl::gf_loggedServerText(longText);
  EXPECT_EQ(logged.find("AB CD"), std::string::npos) << logged;
  // The cut leaves the filler and four more characters, the three stars and the space after them.
  EXPECT_EQ(logged.substr(0, hvl::maxLoggedServerText), std::string(hvl::maxLoggedServerText - 4, 'x') + "*** ");
  EXPECT_TRUE(logged.ends_with(hvl::format("... ({} characters)", hvl::maxLoggedServerText - 4 + 12))) << logged;
  // A character across the cut goes whole, so that the log line stays valid UTF-8.
  const std::string across = std::string(hvl::maxLoggedServerText - 1, 'x') + "\xC3\xA9" + "yy";
  // The two-byte character begins at the last byte within the limit, so it is dropped and one byte
  // less than the limit remains. The number in the suffix is the size in bytes of the text before
  // the cut.
  EXPECT_EQ(hvl::gf_loggedServerText(across),
            std::string(hvl::maxLoggedServerText - 1, 'x') + hvl::format("... ({} characters)", across.size()));
  // The masked text is global; clearing it keeps later tests unaffected, and the check after it
  // shows that nothing is masked any more.
  hvl::gf_setMaskedLicence("");
  EXPECT_EQ(hvl::gf_loggedServerText("key AB CD&12"), "key AB CD&12");
}

TEST(ServiceRequests, WholeNumbersOfAReplyAsIntegersOrWholeFloats) {
  struct Case {
    const char* reply;
    std::optional<int> status;
    int pause;  // what gf_replyPause makes of "rrl"
  };
  // A status outside the range of int counts as absent instead of being shortened: 4294967496 is
  // 2^32 + 200 and would turn into 200 if cut to 32 bits. A pause that is missing, zero,
  // fractional or a string falls back to 2000.
  const Case cases[] = {
      {R"({"status":200,"rrl":3000})", 200, 3000},
      {R"({"status":200.0,"rrl":3000.0})", 200, 3000},
      {R"({"status":2e2,"rrl":3e3})", 200, 3000},
      {R"({"status":-0.0})", 0, 2000},
      {R"({"status":200.5,"rrl":2999.5})", std::nullopt, 2000},
      {R"({"status":"200","rrl":"3000"})", std::nullopt, 2000},
      {R"({"status":3e9,"rrl":1e300})", std::nullopt, 60000},  // a huge pause is cut, not thrown away
      {R"({"status":-3e9})", std::nullopt, 2000},
      {R"({"status":4294967496})", std::nullopt, 2000},
      {R"({"status":true,"rrl":0.0})", std::nullopt, 2000},
      {R"({"status":null})", std::nullopt, 2000},
      {R"({})", std::nullopt, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const nlohmann::json parsed = nlohmann::json::parse(c.reply);
    EXPECT_EQ(hvl::gf_replyInteger(parsed, "status"), c.status);
    EXPECT_EQ(hvl::gf_replyPause(parsed, "rrl"), c.pause);
  }
}

TEST(ServiceRequests, AReplyThatIsNoObjectIsAFaultOfTheReply) {
  struct Case {
    const char* text;
    const char* error;  // empty: read as a reply
  };
  const Case cases[] = {
      {R"({"status":200})", ""},
      {R"({})", ""},
      {R"([1,2])", "the reply is a JSON array where an object is expected"},
      {R"("x")", "the reply is a JSON string where an object is expected"},
      {R"(5)", "the reply is a JSON number where an object is expected"},
      {R"(null)", "the reply is a JSON null where an object is expected"},
      {R"(true)", "the reply is a JSON boolean where an object is expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      const nlohmann::json parsed = hvl::gf_parseReply(c.text);
      // Reached only when the parse succeeds, so a row that expects an error fails here instead of
      // passing unnoticed.
      EXPECT_STREQ(c.error, "");
      EXPECT_TRUE(parsed.is_object());
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
  // Text that is not JSON at all keeps the parser's own exception type, distinct from the error
  // for valid JSON of the wrong kind.
  EXPECT_THROW(hvl::gf_parseReply("<html>"), nlohmann::json::parse_error);
}

TEST_F(ServiceSession, LogoutEndsTheSessionOnlyWhenTheServiceAgrees) {
  struct Case {
    const char* name;
    std::string reply;
    bool ended;
    const char* logged;
  };
  // Only an agreed logout clears the GUID and the authenticated flag. After a refusal or an
  // unreadable reply both stay, since the session may still be open at the service. A status that
  // is no integer is logged as 100.
  const Case cases[] = {
      {"agreed", R"({"status":200,"message":"Bye","server":"rtw02"})", true, "Bye RT server \"rtw02\""},
      {"no integer status", R"({"status":"ok"})", false, "===> Deauthentication failed, status: 100"},
      {"refused", R"({"status":401})", false, "===> Deauthentication failed, status: 401"},
      {"not JSON", "<html>", false, "===> deauthentication exception: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.script("/v4/deauth", std::vector<std::string>{c.reply});
    // Restored for each case, because the agreed logout clears both and a logout without a GUID
    // sends nothing.
    trafficClient.setGuid("5f0c-guid");
    hvl::mainWindowState.serviceAuthenticated = true;
    hvl::gf_deauthenticate();
    EXPECT_EQ(trafficClient.guid(), c.ended ? "" : "5f0c-guid");
    EXPECT_EQ(hvl::mainWindowState.serviceAuthenticated.load(), !c.ended);
    EXPECT_TRUE(logHas(c.logged));
  }
  const auto requests = server_.requests("/v4/deauth");
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].body, "GUID=5f0c-guid");
  // Without a session nothing is sent.
  trafficClient.setGuid({});
  hvl::gf_deauthenticate();
  EXPECT_EQ(server_.requests("/v4/deauth").size(), 4u);
}

TEST(ServiceClients, SeenAircraftAreHandedOverOnce) {
  trafficClient.collectSeen = true;
  {
    // The lock ends with this block, before the call that takes over the same sets.
    std::lock_guard lock(trafficClient.recentMutex);
    trafficClient.recentCallsigns = {"KLM1234", "DLH5"};
    trafficClient.recentHexIds = {0x484506};
  }
  hvl::gf_takeSeenAircraft();
  EXPECT_FALSE(trafficClient.collectSeen);
  EXPECT_EQ(hvl::seenCallsigns, (std::set<std::string>{"DLH5", "KLM1234"}));
  EXPECT_EQ(hvl::seenHexIds, (std::set<std::uint32_t>{0x484506}));
  // The second call finds nothing new and empties the handed-over sets, so a call replaces the
  // earlier result and does not add to it.
  hvl::gf_takeSeenAircraft();
  EXPECT_TRUE(hvl::seenCallsigns.empty());
  EXPECT_TRUE(hvl::seenHexIds.empty());
}

TEST(ServiceRequests, ServicePausesAreWholeMillisecondsCutToAMinute) {
  struct Case {
    const char* reply;
    int pause;
  };
  // Values too large for int are cut to the maximum and not wrapped: 18446744073709551615 is 2^64
  // - 1 and would read as -1 in a signed type, which would select the default. Zero and negative
  // values get the default, so that requests never follow each other without a pause. A reply that
  // is an array counts as one without the member.
  const Case cases[] = {
      {R"({"wrrl":3000})", 3000},
      {R"({"wrrl":1})", 1},
      {R"({"wrrl":60000})", hvl::maxRequestPause},
      {R"({"wrrl":120000})", hvl::maxRequestPause},
      {R"({"wrrl":3600000})", hvl::maxRequestPause},
      {R"({"wrrl":99999999999999})", hvl::maxRequestPause},
      {R"({"wrrl":18446744073709551615})", hvl::maxRequestPause},
      {R"({"wrrl":0})", hvl::defaultRequestPause},
      {R"({"wrrl":-5})", hvl::defaultRequestPause},
      {R"({"wrrl":-99999999999999})", hvl::defaultRequestPause},
      {R"({"wrrl":2500.5})", hvl::defaultRequestPause},
      {R"({"wrrl":"3000"})", hvl::defaultRequestPause},
      {R"({"wrrl":null})", hvl::defaultRequestPause},
      {R"({})", hvl::defaultRequestPause},
      {R"([3000])", hvl::defaultRequestPause},
  };
  // Ties the table to the constant: the rows at and just above 60000 test the bound only while it
  // has this value.
  static_assert(hvl::maxRequestPause == 60000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(hvl::gf_replyPause(nlohmann::json::parse(c.reply), "wrrl"), c.pause);
  }
}

namespace {

// Sets the program's exit flag for the test's length, as an exit under way would.
class ExitUnderWay {
 public:
  // Constructing the object leaves the flag alone; now() raises it, and the destructor lowers it
  // again even when an assertion ends the test early. The flag is held by reference and must
  // outlive the object.
  explicit ExitUnderWay(std::atomic<bool>& flag) : flag_(flag) {}
  ~ExitUnderWay() { flag_ = false; }
  void now() { flag_ = true; }

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

// A request the service never answers and bounds far away: only the exit can end it, within
// about a second; the logout alone goes on, within its own short bound.
TEST_F(ServiceSession, AnExitRequestEndsEveryRequestButTheLogout) {
  hvl::serviceRequestLimits.stallTimeout = 300s;
  hvl::serviceRequestLimits.totalTimeout = 300s;
  // Short, because the logout is left to run into this bound; the other two bounds are so long
  // that they cannot be what ends the traffic request.
  hvl::serviceRequestLimits.logoutTimeout = 300ms;
  server_.script("/v4/traffic", {ScriptedReply{"", false, true}});
  server_.script("/v4/deauth", {ScriptedReply{"", false, true}});
  for (std::atomic<bool>* flag : {&hvl::exitRequested, &hvl::userClosed}) {
    SCOPED_TRACE(flag == &hvl::exitRequested ? "exitRequested" : "userClosed");
    ExitUnderWay pending(*flag);
    // Raises the flag once the traffic request has arrived, so the exit meets a request in
    // progress. The logout uses another path and does not trigger it.
    server_.onRequest([&pending](const std::string& path, std::size_t) {
      if (path == "/v4/traffic") pending.now();
    });
    // The exit has to end a request whether or not the caller supplied a stop flag of its own, so
    // both forms are tried. The exit flag is lowered before each, since the previous request left
    // it up.
    for (const std::atomic<bool>* stopFlag : {static_cast<const std::atomic<bool>*>(nullptr),
                                              static_cast<const std::atomic<bool>*>(&trafficClient.stopRequested)}) {
      *flag = false;
      CURL* slot = nullptr;
      std::string reply;
      const auto started = std::chrono::steady_clock::now();
      const hvl::RequestResult result =
          hvl::gf_performServiceRequest(slot, reply, "/v4/traffic", {{"GUID", "g"}}, stopFlag);
      EXPECT_EQ(result.outcome, hvl::RequestOutcome::Stopped) << result.errorText;
      EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
      EXPECT_EQ(slot, nullptr);
    }

    // The logout is made during the exit.
    trafficClient.setGuid("5f0c-guid");
    const auto started = std::chrono::steady_clock::now();
    // The flag is still up from the last traffic request, which is the condition under which the
    // logout must be allowed to continue.
    hvl::gf_deauthenticate();
    const auto took = std::chrono::steady_clock::now() - started;
    // libcurl's timer may fire a little before the bound; an end at the exit request comes at once.
    EXPECT_GE(took, 250ms) << "the logout ended at the exit request";
    EXPECT_LT(took, 10s);
    EXPECT_TRUE(logHas("Deauthentication code: Timeout was reached")) << logText();
    // The logout timed out without an answer, so the session is not regarded as ended and the GUID
    // is kept.
    EXPECT_EQ(trafficClient.guid(), "5f0c-guid");
  }
  EXPECT_EQ(server_.requests("/v4/deauth").size(), 2u);
}

// The pauses of the feed end at the exit request: the program clock does not move on.
TEST_F(ServiceSession, AnExitRequestEndsThePausesAndTheLoginWithItsWait) {
  for (std::atomic<bool>* flag : {&hvl::exitRequested, &hvl::userClosed}) {
    ExitUnderWay pending(*flag);
    pending.now();
    for (hvl::RtClient* client :
         {static_cast<hvl::RtClient*>(&trafficClient), static_cast<hvl::RtClient*>(&weatherClient)}) {
      const auto before = clock_.steadyNow();
      // Asks for the longest pause, 60 seconds of program time. An advance of less than one second
      // shows that the pause gave way to the exit and was not merely short.
      client->pauseMilliseconds(hvl::maxRequestPause);
      EXPECT_LT(clock_.steadyNow() - before, 1s);
      EXPECT_TRUE(client->stopWanted());
    }
  }
  // Both flags are down again by now, so the wish to stop follows the flags and is not remembered
  // by the client.
  EXPECT_FALSE(weatherClient.stopWanted());

  // A second session would be waited for 10 s and tried again: the exit request ends the wait
  // and the login, which needs no reason then.
  ExitUnderWay pending(hvl::exitRequested);
  server_.script("/v4/auth", std::vector<std::string>{authReply(405)});
  server_.onRequest([&pending](const std::string&, std::size_t) { pending.now(); });
  const auto before = clock_.steadyNow();
  // An empty text does not prove that a session exists: it is also the answer when an exit ends
  // the login, as the empty GUIDs below show.
  EXPECT_EQ(hvl::gf_authenticate(), "");
  EXPECT_LT(clock_.steadyNow() - before, 1s);
  // A single request, where a 405 that stays is otherwise asked four times.
  EXPECT_EQ(server_.requests("/v4/auth").size(), 1u);
  EXPECT_EQ(weatherClient.guid(), "");
  EXPECT_EQ(trafficClient.guid(), "");
  // The callback refers to a local object that is destroyed before the fixture's server, so it is
  // removed while that object still exists.
  server_.onRequest({});
}

// The session is the traffic client's too as soon as it is open, so that an exit during the
// pause after the login logs it out.
TEST_F(ServiceSession, ALoginGivesBothClientsTheSessionAtOnce) {
  server_.script("/v4/auth", std::vector<std::string>{authReply(200, R"("GUID":"g-9","wrrl":60000)")});
  int status = 0;
  // Calls the single login step and not gf_authenticate, so the GUIDs are checked before the pause
  // that follows a login.
  EXPECT_TRUE(hvl::requestAuth(status, licence));
  EXPECT_EQ(weatherClient.guid(), "g-9");
  EXPECT_EQ(trafficClient.guid(), "g-9");
  EXPECT_EQ(weatherClient.wrrl.load(), hvl::maxRequestPause);
}

TEST_F(ServiceSession, ALoginWithoutASessionSaysWhy) {
  struct Case {
    const char* name;
    std::string reply;
    const char* problem;
  };
  // These failures come back as a text giving the reason and not as an exception. A message from
  // the service is added in brackets, and where the text ends with an open bracket the details
  // that follow are left unchecked.
  const Case cases[] = {
      {"session not valid", authReply(401, R"("message":"GUID not valid")"),
       "the service refused the login with status 401 (\"GUID not valid\")"},
      {"parameters", authReply(400), "the service refused the login with status 400"},
      {"no status", R"({"GUID":"5f0c-guid"})", "the login reply has no status"},
      {"not JSON", "<html>", "the login reply could not be read ("},
      {"empty", "", "the login reply could not be read ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears both clients, so that no GUID from before can hide a failed login.
    hvl::gf_resetFeedClients();
    server_.script("/v4/auth", std::vector<std::string>{c.reply});
    const std::string problem = hvl::gf_authenticate();
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
    EXPECT_EQ(weatherClient.guid(), "");
  }
  server_.script("/v4/auth", std::vector<std::string>{authReply(200, R"("GUID":"g-1")")});
  EXPECT_EQ(hvl::gf_authenticate(), "");

  // Nobody listens there.
  hvl::gf_resetFeedClients();
  // A local address passes the check for https, so this login fails at the connection itself and
  // returns a reason, whereas plain http to another host throws a user error.
  hvl::SERVICE_HOST.setLive("http://127.0.0.1:1/");
  const std::string unreached = hvl::gf_authenticate();
  EXPECT_EQ(unreached.rfind("the login reply did not arrive (", 0), 0u) << unreached;
}
