/*
 * Drives a fake traffic and weather service over real loopback HTTP and checks what a client
 * receives. A Form goes through encode and post and comes back as a Reply, which keeps the
 * transport result, the HTTP status, the raw body and the parsed JSON side by side. The fixture
 * gives each of its tests a new service on a fixed clock; a login must supply the GUID before data
 * can be asked for. Settings changed on a service persist between requests, so the order of steps
 * within a test matters. Other tests use the scenario directly or run the program as a child
 * process.
 */
#include "fake_live_service/fake_live_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "support/test_support.h"
#include "tools/program_runner.h"

using hvl::tools::FakeLiveService;
using hvl::tools::FakeLiveServiceOptions;
using hvl::tools::LiveEndpoint;
using hvl::tools::LiveFault;
using hvl::tools::LiveFaultKind;
using hvl::tools::Scenario;
using hvl::tools::ScenarioAircraft;
using nlohmann::json;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Services built with default options accept this licence, so no test has to register it first.
// Several tests below spell the same text out in raw form bodies.
constexpr const char* kLicence = "TEST-LICENCE-0001";
// The service's clock stands still at this time; the scenario starts 300 s (plus the usual age
// of a position) before it, so that the default flights are under way.
constexpr double kNow = 1'766'400'000.0;
constexpr double kScenarioTime = 300;

// Separates three results that can disagree: code is libcurl's view of the transfer, status is the
// number in the HTTP status line (0 when no response came), and parsed["status"] is what the
// service says in its JSON.
struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  json parsed;  // discarded when the body is not JSON
};

// libcurl may deliver a body in several pieces, so each call appends. Returning fewer bytes than
// were offered would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// A form POST the way the feed makes it: libcurl, one handle per request, compressed replies.
Reply post(const std::string& url, const std::string& body) {
  // The deleter frees the handle on each way out, including an exception from a later step.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw std::runtime_error("no curl handle");
  Reply reply;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // Some tests post from a second thread, where libcurl must not use signals for its time-outs.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  // Only so that a reply that never ends fails the test instead of hanging it.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
  // Naming encodings also makes libcurl decompress the reply, so reply.body and the size checks on
  // it deal with decoded bytes.
  curl_easy_setopt(curl.get(), CURLOPT_ACCEPT_ENCODING, "deflate,gzip");
  // libcurl keeps this pointer without copying the text, so body has to stay alive until
  // curl_easy_perform returns. Setting it also turns the request into a POST.
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, static_cast<void*>(&reply.body));
  // A failed transfer is recorded, not thrown, because the tests of dropped and cut-off replies
  // need to inspect the code.
  reply.code = curl_easy_perform(curl.get());
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  // With exceptions off, an empty or truncated body gives a discarded value that a test can check
  // with is_discarded().
  reply.parsed = json::parse(reply.body, nullptr, false);
  return reply;
}

// Percent-encodes a form value, so '&' becomes %26 and a blank %20. An empty value passes length
// 0, for which libcurl measures the text itself and returns an empty string; the requests with an
// empty GUID depend on that.
std::string escape(const std::string& value) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  char* escaped = curl_easy_escape(curl.get(), value.c_str(), static_cast<int>(value.size()));
  std::string text(escaped);
  // The text belongs to libcurl's allocator, so it is copied into a std::string first and then
  // released with curl_free.
  curl_free(escaped);
  return text;
}

using Form = std::vector<std::pair<std::string, std::string>>;

// Joins the pairs in their given order, escaping the values but not the names: {"license", "A&B"}
// and {"software", "X"} become "license=A%26B&software=X". Names must therefore contain no
// reserved characters.
std::string encode(const Form& form) {
  std::string body;
  for (const auto& [name, value] : form) body += (body.empty() ? "" : "&") + name + "=" + escape(value);
  return body;
}

// The default query box of the feed, around Schiphol.
const Form kBox = {{"top", "52.44"}, {"bottom", "52.17"}, {"left", "4.54"}, {"right", "4.98"}};

// Appends without replacing: a name present in both parts is sent twice. Tests that need another
// toffset or querytype therefore build their form directly instead of passing it to traffic(),
// which already sets both.
Form with(Form form, const Form& more) {
  form.insert(form.end(), more.begin(), more.end());
  return form;
}

FakeLiveServiceOptions fixedTimeOptions() {
  FakeLiveServiceOptions options;
  options.now = [] { return kNow; };
  // Puts the start at 1,766,399,699.2, so 300.8 s have passed at kNow. A position reported 0.8 s
  // old is then the one for scenario time 300 exactly, which lets a test compare it with a
  // waypoint without tolerance.
  options.scenario.startEpoch = kNow - kScenarioTime - 0.8;
  return options;
}

// The reference points into the given scenario, so callers keep that scenario in a local variable.
// An unknown key throws and ends the test, instead of returning something to dereference.
const ScenarioAircraft& aircraftNamed(const Scenario& scenario, const std::string& key) {
  for (const auto& a : scenario.aircraft)
    if (a.key == key) return a;
  throw std::runtime_error("no aircraft " + key);
}

// Collects the names into a set, so tests can compare whole replies regardless of member order and
// notice extra entries as well as absent ones.
std::set<std::string> keysOf(const json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

// GoogleTest constructs the fixture anew for each TEST_F, so sessions, faults, licence changes and
// the request log do not carry over from one test to the next.
class FakeLiveServiceTest : public ::testing::Test {
 protected:
  // The default argument is what lets GoogleTest construct the fixture without parameters.
  explicit FakeLiveServiceTest(FakeLiveServiceOptions options = fixedTimeOptions()) : service(std::move(options)) {}

  // The base URL ends in a slash, so path is given without a leading one, as in "v4/auth".
  Reply call(const std::string& path, const Form& form) { return post(service.baseUrl() + path, encode(form)); }

  // Returns the new GUID, or an empty string when the login is refused. The status check is an
  // EXPECT because an ASSERT cannot return from a function that yields a value; a refusal
  // therefore marks the test failed but lets it go on.
  std::string login(const std::string& licence = kLicence) {
    const Reply reply = call("v4/auth", {{"license", licence}, {"software", "VNTR_P3D_10.8.2"}});
    EXPECT_EQ(reply.status, 200) << reply.body;
    if (!reply.parsed.is_object() || !reply.parsed.contains("GUID")) return {};
    return reply.parsed["GUID"].get<std::string>();
  }

  // Asks for live traffic by default. Adding buffercount through more turns the same request into
  // one for history buffers, which the service counts and faults as a separate endpoint.
  Reply traffic(const std::string& guid, const Form& box = kBox, const Form& more = {}) {
    return call("v4/traffic",
                with(with({{"GUID", guid}}, box), with({{"querytype", "locationtraffic"}, {"toffset", "0"}}, more)));
  }

  FakeLiveService service;
};

TEST_F(FakeLiveServiceTest, LoginOpensASessionAndLogoutEndsIt) {
  EXPECT_EQ(service.baseUrl(), "http://127.0.0.1:" + std::to_string(service.port()) + "/");
  const Reply auth = call("v4/auth", {{"license", kLicence}, {"software", "VNTR_P3D_10.8.2"}});
  ASSERT_EQ(auth.status, 200) << auth.body;
  ASSERT_TRUE(auth.parsed.is_object());
  EXPECT_EQ(auth.parsed["status"], 200);
  EXPECT_TRUE(auth.parsed["rrl"].is_number_integer());
  EXPECT_TRUE(auth.parsed["wrrl"].is_number_integer());
  EXPECT_TRUE(auth.parsed["server"].is_string());
  const std::string guid = auth.parsed["GUID"].get<std::string>();
  // MatchesRegex has to match the whole text, so this also fixes the length: five groups of
  // lowercase hex digits, 8-4-4-4-12.
  EXPECT_THAT(guid, testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
  EXPECT_EQ(service.sessions(), std::vector<std::string>{guid});
  // Shows that the GUID works before the logout, so the 401 replies further down are due to the
  // ended session.
  EXPECT_EQ(traffic(guid).status, 200);

  const Reply deauth = call("v4/deauth", {{"GUID", guid}});
  EXPECT_EQ(deauth.status, 200);
  EXPECT_EQ(deauth.parsed["status"], 200);
  EXPECT_TRUE(deauth.parsed["message"].is_string());
  EXPECT_TRUE(deauth.parsed["server"].is_string());
  EXPECT_TRUE(service.sessions().empty());

  // Every request of the ended session, and one with a GUID never given, is refused with 401.
  const Form point = {{"toffset", "0"}, {"lat", "52.3"}, {"lon", "4.76"}};
  // Three kinds of dead identifier (ended, never issued, empty) meet five requests each, so
  // fifteen refusals are checked. The two nested traces tell which pair failed.
  for (const std::string& id : {guid, std::string("00000000-0000-0000-0000-000000000000"), std::string()}) {
    SCOPED_TRACE(id);
    for (const auto& [path, form] : std::vector<std::pair<std::string, Form>>{
             {"v4/deauth", {{"GUID", id}}},
             {"v4/traffic", with(with({{"GUID", id}}, kBox), {{"querytype", "locationtraffic"}, {"toffset", "0"}})},
             {"v4/traffic", with(with({{"GUID", id}}, kBox), {{"querytype", "parkedtraffic"}, {"toffset", "0"}})},
             {"v4/weather", with({{"GUID", id}, {"querytype", "locwx"}, {"alt", "0"}, {"airports", "EHAM"}}, point)},
             {"v4/nearestmetar", with({{"GUID", id}}, point)}}) {
      SCOPED_TRACE(path);
      const Reply reply = call(path, form);
      EXPECT_EQ(reply.status, 401);
      EXPECT_EQ(reply.parsed["status"], 401);
      EXPECT_TRUE(reply.parsed["message"].is_string());
    }
  }
  // A new login gets a new GUID.
  const std::string second = login();
  // The login itself could succeed because the logout freed the licence; with the first session
  // still open it would have been answered with 405.
  EXPECT_NE(second, guid);
  EXPECT_EQ(service.sessions(), std::vector<std::string>{second});
}

// The cases share one service and run in table order, and what a setUp changes stays changed. The
// second case moves unknown licences from 402 to 404, which the later ones do not notice, as they
// send a registered licence or leave a field out. The case that blocks kLicence must come after
// the one that expects 400 for it.
TEST_F(FakeLiveServiceTest, RefusedLicencesGetTheirStatusAndNoSession) {
  service.setLicenceStatus("EXPIRED-0001", 403);
  service.setLicenceStatus("OTHER-PRODUCT", 404);
  struct Case {
    // Runs just before its own request, not when the table is built; otherwise the changes of
    // later cases would already affect the first.
    std::function<void()> setUp;
    Form form;
    int status;
  };
  const std::vector<Case> cases = {
      {[] {}, {{"license", "UNKNOWN-9999"}, {"software", "VNTR_P3D_10.8.2"}}, 402},
      {[this] { service.setUnknownLicenceStatus(404); }, {{"license", "UNKNOWN-9999"}, {"software", "X"}}, 404},
      {[] {}, {{"license", "EXPIRED-0001"}, {"software", "VNTR_P3D_10.8.2"}}, 403},
      {[] {}, {{"license", "OTHER-PRODUCT"}, {"software", "VNTR_P3D_10.8.2"}}, 404},
      {[] {}, {{"software", "VNTR_P3D_10.8.2"}}, 400},
      {[] {}, {{"license", kLicence}}, 400},
      {[this] { service.setLicenceStatus(kLicence, 403); }, {{"license", kLicence}, {"software", "X"}}, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(encode(c.form));
    c.setUp();
    const Reply reply = call("v4/auth", c.form);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.parsed["status"], c.status);
    EXPECT_TRUE(reply.parsed["message"].is_string());
    // A refusal must neither hand out a GUID nor leave a session behind on the service's side.
    EXPECT_FALSE(reply.parsed.contains("GUID"));
    EXPECT_TRUE(service.sessions().empty());
  }
  // Lifting the block makes the same licence usable again, so a refusal leaves no lasting mark on
  // it.
  service.setLicenceStatus(kLicence, 200);
  EXPECT_FALSE(login().empty());
}

TEST_F(FakeLiveServiceTest, ASecondSessionForALicenceIs405UnlessAllowed) {
  const std::string first = login();
  const Reply second = call("v4/auth", {{"license", kLicence}, {"software", "VNTR_P3D_10.8.2"}});
  EXPECT_EQ(second.status, 405);
  EXPECT_EQ(second.parsed["status"], 405);
  // The refused login must not displace the session that is already open.
  EXPECT_EQ(service.sessions(), std::vector<std::string>{first});

  service.setAllowSecondSession(true);
  const std::string another = login();
  EXPECT_EQ(service.sessions().size(), 2u);
  // Forbidding second sessions again does not matter to the two already open, so both are logged
  // out before the last login; either one left over would bring back 405.
  service.setAllowSecondSession(false);
  call("v4/deauth", {{"GUID", first}});
  call("v4/deauth", {{"GUID", another}});
  EXPECT_FALSE(login().empty());
}

// The live arrays carry what the real service sends: 48 fields, numbers where numbers belong
// (some of them JSON integers), texts, nulls, provider-prefixed sources and IATA routes.
TEST_F(FakeLiveServiceTest, LiveReplyHasTheServicesShape) {
  const std::string guid = login();
  const Reply reply = traffic(guid);
  ASSERT_EQ(reply.status, 200);
  const json& body = reply.parsed;
  EXPECT_EQ(body["status"], 200);
  EXPECT_TRUE(body["rrl"].is_number_integer());
  EXPECT_TRUE(body["wrrl"].is_number_integer());
  ASSERT_TRUE(body["data"].is_object());
  const auto keys = keysOf(body["data"]);
  // Flights, and the noise a client has to drop; Frankfurt lies outside the box.
  for (const char* key : {"484506", "48520a", "4851a3", "3c6581", "4ca9a1", "400a0b", "4851f4", "4845ab", "484fe2",
                          "484ff0", "48520a-mlat", "-1", "4843c1"})
    EXPECT_TRUE(keys.count(key)) << key;
  // The key exists in the scenario, as the box around Frankfurt in the next test returns it, so
  // its absence here is the work of the box filter.
  EXPECT_FALSE(keys.count("3c66a9"));

  std::set<std::string> sources;
  for (const auto& [key, a] : body["data"].items()) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(a.is_array());
    // Stops the test before the fixed indexes below could reach past a shorter array.
    ASSERT_EQ(a.size(), 48u);
    EXPECT_TRUE(a[0].is_string());
    EXPECT_TRUE(a[1].is_number_float());
    EXPECT_TRUE(a[2].is_number_float());
    // is_number() accepts integers and fractions alike, while is_number_integer() and
    // is_number_float() pin down the JSON type. The looser check stands where providers differ in
    // how they write whole numbers.
    EXPECT_TRUE(a[3].is_number());
    EXPECT_TRUE(a[4].is_number_integer());
    EXPECT_TRUE(a[5].is_number());
    for (int i : {6, 7, 8, 9, 11, 12, 13, 16, 17, 28}) EXPECT_TRUE(a[i].is_string()) << i;
    EXPECT_TRUE(a[10].is_number());
    // Field 10 is the time of the position. It may differ from the service's clock by up to 5 s,
    // because the flights report with different ages.
    EXPECT_NEAR(a[10].get<double>(), kNow, 5);
    EXPECT_TRUE(a[15].is_number_integer());
    EXPECT_TRUE(a[18].is_number_integer());
    EXPECT_TRUE(a[20].is_number_integer());
    EXPECT_TRUE(a[23].is_number());
    EXPECT_TRUE(a[25].is_number() || a[25].is_null());
    for (int i : {11, 12}) {
      const std::string code = a[i].get<std::string>();
      // A route end may be unknown and then is an empty text. The cast is needed because isupper
      // is undefined for a negative char.
      EXPECT_TRUE(code.empty() || (code.size() == 3 && std::isupper(static_cast<unsigned char>(code[0])))) << code;
    }
    const double lat = a[1].get<double>(), lon = a[2].get<double>();
    EXPECT_TRUE(lat >= 52.17 && lat <= 52.44 && lon >= 4.54 && lon <= 4.98) << lat << " " << lon;
    sources.insert(a[17].get<std::string>());
  }
  // Comparing the whole set demands that each of the four sources occurs at least once and that no
  // other one does.
  EXPECT_EQ(sources, (std::set<std::string>{"X_adsb_icao", "T_adsb", "X_mlat", "X_adsb"}));

  const json& ryanair = body["data"]["4ca9a1"];
  EXPECT_EQ(ryanair[13], "RYR4GJ");
  EXPECT_EQ(ryanair[11], "DUB");
  EXPECT_EQ(ryanair[4], 37000);
  EXPECT_TRUE(ryanair[25].is_number_float());
  // Whole numbers as JSON integers and no true heading, as some providers send them.
  const json& british = body["data"]["400a0b"];
  EXPECT_TRUE(british[10].is_number_integer());
  EXPECT_TRUE(british[5].is_number_integer());
  EXPECT_TRUE(british[25].is_null());
  EXPECT_EQ(body["data"]["-1"][0], "-1");
  // Both entries carry the same first field under different keys, so a client that goes by the key
  // alone would take one aircraft for two.
  EXPECT_EQ(body["data"]["48520a-mlat"][0], body["data"]["48520a"][0]);
  EXPECT_EQ(body["data"]["484fe2"][28], "C2");

  // At scenario time 300 the departure to London is at its waypoint on the taxiway.
  const json& klm = body["data"]["484506"];
  // An exact comparison is possible because the position falls on a waypoint.
  EXPECT_DOUBLE_EQ(klm[1].get<double>(), 52.3085);
  EXPECT_DOUBLE_EQ(klm[2].get<double>(), 4.78);
  EXPECT_EQ(klm[14], 1);
  EXPECT_EQ(klm[20], -1);
  EXPECT_DOUBLE_EQ(klm[5].get<double>(), 18.0);
  // The 0.8 s that fixedTimeOptions() allows for shows up here as the age of the position.
  EXPECT_DOUBLE_EQ(klm[10].get<double>(), kNow - 0.8);
}

// Each case compares the full set of keys, so a stray aircraft fails it just as a lost one does.
// The second box is the first with top and bottom exchanged and must give the same answer.
TEST_F(FakeLiveServiceTest, OnlyAircraftInsideTheBoxAreReturned) {
  const std::string guid = login();
  struct Case {
    const char* name;
    Form box;
    std::set<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"the tower alone",
       {{"top", "52.3055"}, {"bottom", "52.3045"}, {"left", "4.7605"}, {"right", "4.7620"}},
       {"484ff0"}},
      {"top and bottom swapped",
       {{"top", "52.3045"}, {"bottom", "52.3055"}, {"left", "4.7605"}, {"right", "4.7620"}},
       {"484ff0"}},
      {"Frankfurt", {{"top", "51.0"}, {"bottom", "49.5"}, {"left", "7.0"}, {"right", "9.0"}}, {"3c66a9"}},
      {"the open sea", {{"top", "55.0"}, {"bottom", "54.0"}, {"left", "2.0"}, {"right", "3.0"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = traffic(guid, c.box);
    ASSERT_EQ(reply.status, 200);
    // Holds for the open sea too: a box without aircraft gets an empty object, not null or an
    // array.
    ASSERT_TRUE(reply.parsed["data"].is_object());
    EXPECT_EQ(keysOf(reply.parsed["data"]), c.keys);
  }
  // A box that is not a number is a parameter fault.
  EXPECT_EQ(traffic(guid, {{"top", "north"}, {"bottom", "52.17"}, {"left", "4.54"}, {"right", "4.98"}}).status, 400);
  // Leaving out three of the four edges is refused as well; the service does not fill in a default
  // box.
  EXPECT_EQ(traffic(guid, {{"top", "52.44"}}).status, 400);
}

TEST_F(FakeLiveServiceTest, HistoryBuffersHoldEarlierPositions) {
  const std::string guid = login();
  const Reply live = traffic(guid);
  // Five buffers 6 s apart cover the last 30 s: buffer_0 lies 6 s before the live reply and
  // buffer_4 lies 30 s before it.
  const Reply history = traffic(guid, kBox, {{"buffercount", "5"}, {"buffertime", "6"}});
  ASSERT_EQ(history.status, 200);
  const json& data = history.parsed["data"];
  ASSERT_TRUE(data.is_object());
  EXPECT_EQ(keysOf(data), (std::set<std::string>{"buffer_0", "buffer_1", "buffer_2", "buffer_3", "buffer_4"}));
  // The arrival on 18C flies south and descends: each older buffer has it further north and
  // higher, its timestamp 6 s earlier.
  const json* newer = &live.parsed["data"]["48520a"];
  // newer walks back in time: it starts at the live entry and then moves to each buffer just
  // checked. It points into live and history, which both outlive the loop.
  ASSERT_TRUE(newer->is_array());
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const json& buffer = data["buffer_" + std::to_string(k)];
    ASSERT_TRUE(buffer.is_object());
    const json& older = buffer["48520a"];
    ASSERT_TRUE(older.is_array());
    EXPECT_EQ(older.size(), 48u);
    // Measured against the live reply, not the neighbouring buffer: for k = 0 the difference is 6
    // s, for k = 4 it is 30 s.
    EXPECT_NEAR(older[10].get<double>(), live.parsed["data"]["48520a"][10].get<double>() - 6.0 * (k + 1), 1e-6);
    EXPECT_GT(older[1].get<double>(), (*newer)[1].get<double>());
    // Latitude must change strictly, but altitude may stay equal: the aircraft is on the ground in
    // the live reply and may already be there in the newest buffers.
    EXPECT_GE(older[4].get<int>(), (*newer)[4].get<int>());
    newer = &older;
  }
  const json& oldest = data["buffer_4"]["48520a"];
  EXPECT_GT(oldest[4].get<int>(), 0);  // still on final 30 s before
  EXPECT_EQ(live.parsed["data"]["48520a"][14], 1);

  const Reply three = traffic(guid, kBox, {{"buffercount", "3"}, {"buffertime", "10"}});
  EXPECT_EQ(keysOf(three.parsed["data"]), (std::set<std::string>{"buffer_0", "buffer_1", "buffer_2"}));
  // A count of zero is an error, not another way to ask for the live reply.
  EXPECT_EQ(traffic(guid, kBox, {{"buffercount", "0"}}).status, 400);
}

TEST_F(FakeLiveServiceTest, ParkedTrafficInTheBoxOnNamedStands) {
  const std::string guid = login();
  // Builds its own form because traffic() fixes the query type to live traffic. The reply has a
  // different layout too: seven fields per aircraft instead of 48.
  const auto parked = [&](const Form& box) {
    return call("v4/traffic", with(with({{"GUID", guid}}, box), {{"querytype", "parkedtraffic"}, {"toffset", "0"}}));
  };
  // 3 nm around Schiphol.
  const Reply reply = parked({{"top", "52.36"}, {"bottom", "52.26"}, {"left", "4.68"}, {"right", "4.84"}});
  ASSERT_EQ(reply.status, 200);
  const json& data = reply.parsed["data"];
  ASSERT_TRUE(data.is_object());
  EXPECT_EQ(data.size(), 7u);
  EXPECT_FALSE(data.contains("4845f0"));  // at Rotterdam
  // The loop accepts either number type for the time and notes which ones it met. Both flags must
  // end up true, so the data exercises integer and fractional timestamps in a client.
  bool integerTime = false, fractionTime = false;
  for (const auto& [key, a] : data.items()) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(a.is_array());
    ASSERT_EQ(a.size(), 7u);
    EXPECT_TRUE(a[0].is_number_float());
    EXPECT_TRUE(a[1].is_number_float());
    ASSERT_TRUE(a[2].is_string());
    EXPECT_THAT(a[2].get<std::string>(), testing::StartsWith("EHAM_"));
    EXPECT_TRUE(a[3].is_string());
    EXPECT_TRUE(a[4].is_string());
    ASSERT_TRUE(a[5].is_number());
    EXPECT_LT(a[5].get<double>(), kNow);
    (a[5].is_number_integer() ? integerTime : fractionTime) = true;
    EXPECT_TRUE(a[6].is_string());
  }
  EXPECT_TRUE(integerTime);
  EXPECT_TRUE(fractionTime);
  EXPECT_EQ(data["484b21"][2], "EHAM_E18");
  // Half an hour before the fixed clock: 1,766,400,000 - 1800 = 1,766,398,200, sent as an integer.
  EXPECT_EQ(data["484b21"][5], static_cast<std::int64_t>(kNow) - 1800);
  // This is a JSON string spelling the word, not a JSON null, so a client that tests for null does
  // not catch it.
  EXPECT_EQ(data["4841a5"][6], "null");

  const Reply rotterdam = parked({{"top", "52.0"}, {"bottom", "51.9"}, {"left", "4.4"}, {"right", "4.5"}});
  // Shows that the aircraft left out above is there and was dropped because of its position.
  EXPECT_EQ(keysOf(rotterdam.parsed["data"]), std::set<std::string>{"4845f0"});
}

TEST_F(FakeLiveServiceTest, WeatherAndNearestStation) {
  const std::string guid = login();
  // Fixes the altitude and query type, so the cases differ just in position and requested station.
  const auto weather = [&](const std::string& lat, const std::string& lon, const std::string& airports) {
    return call("v4/weather", {{"GUID", guid},
                               {"querytype", "locwx"},
                               {"toffset", "0"},
                               {"lat", lat},
                               {"lon", lon},
                               {"alt", "1200"},
                               {"airports", airports}});
  };
  Reply reply = weather("52.3000", "4.7600", "EHAM");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.parsed["data"]["QNH"], 1021);
  EXPECT_TRUE(reply.parsed["data"]["QNH"].is_number_integer());
  EXPECT_EQ(reply.parsed["data"]["ICAO"], "EHAM");
  EXPECT_TRUE(reply.parsed["wrrl"].is_number_integer());
  // A station the service does not know: the one nearest the position.
  EXPECT_EQ(weather("51.9500", "4.4500", "XXXX").parsed["data"]["ICAO"], "EHRD");
  // The override is passed on as given, whatever its JSON type, so a client can be tried with
  // text, a large number, a fraction, null and a boolean in the same field.
  for (const json& qnh : {json("1012"), json(2992), json(1012.5), json(nullptr), json(true)}) {
    SCOPED_TRACE(qnh.dump());
    service.setQnh(qnh);
    EXPECT_EQ(weather("52.3000", "4.7600", "EHAM").parsed["data"]["QNH"], qnh);
  }
  // Removes the override. This differs from json(nullptr) in the loop, which makes the service
  // send a null.
  service.setQnh(std::nullopt);
  EXPECT_EQ(call("v4/weather", {{"GUID", guid}, {"querytype", "metar"}, {"lat", "52.3"}, {"lon", "4.76"}}).status, 400);

  const Form near = {{"GUID", guid}, {"toffset", "0"}, {"lat", "52.4500"}, {"lon", "5.5000"}};
  reply = call("v4/nearestmetar", near);
  ASSERT_EQ(reply.status, 200);
  ASSERT_TRUE(reply.parsed["data"].is_array());
  ASSERT_FALSE(reply.parsed["data"].empty());
  EXPECT_EQ(reply.parsed["data"][0]["ICAO"], "EHLE");
  EXPECT_TRUE(reply.parsed["data"][0]["METAR"].is_string());
  // Each distance must be at least the one before, so the list runs from the nearest station
  // outward. Starting at 0 rules out a negative first distance as well.
  double previous = 0;
  for (const json& station : reply.parsed["data"]) {
    EXPECT_GE(station["Dist"].get<double>(), previous);
    previous = station["Dist"].get<double>();
  }
  // The setting changes the shape of data from a list to one bare station, which must still be the
  // nearest.
  service.setNearestMetarAsObject(true);
  reply = call("v4/nearestmetar", near);
  ASSERT_TRUE(reply.parsed["data"].is_object());
  EXPECT_EQ(reply.parsed["data"]["ICAO"], "EHLE");
  EXPECT_EQ(call("v4/nearestmetar", {{"GUID", guid}, {"toffset", "0"}}).status, 400);
}

TEST_F(FakeLiveServiceTest, TimeOffsetShiftsTheTrafficAndCanBeRefused) {
  const std::string guid = login();
  // Ten minutes earlier the arrival from Barcelona has not appeared yet; the scenario repeats
  // every 900 s, so 600 s back is scenario time 600.
  const Reply now = traffic(guid);
  // The offset is in minutes: 10 means 600 s. Scenario time 300 - 600 = -300 wraps by the 900 s
  // period to 600. The form is built here because traffic() would add its own toffset of 0.
  const Reply earlier =
      call("v4/traffic", with(with({{"GUID", guid}}, kBox), {{"querytype", "locationtraffic"}, {"toffset", "10"}}));
  ASSERT_EQ(earlier.status, 200);
  EXPECT_EQ(earlier.parsed["dataepoch"], static_cast<std::int64_t>(kNow) - 600);
  EXPECT_NE(keysOf(earlier.parsed["data"]), keysOf(now.parsed["data"]));
  // The times inside the positions must move with the offset too, not just dataepoch.
  for (const auto& [key, a] : earlier.parsed["data"].items()) EXPECT_NEAR(a[10].get<double>(), kNow - 600, 5) << key;

  // With a limit of 5 minutes the same request for 10 is refused, while the offset of 0 sent by
  // traffic() below still passes.
  service.setMaxTimeOffset(5);
  const Reply refused =
      call("v4/traffic", with(with({{"GUID", guid}}, kBox), {{"querytype", "locationtraffic"}, {"toffset", "10"}}));
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.parsed["status"], 403);
  EXPECT_THAT(refused.parsed["message"].get<std::string>(), testing::HasSubstr("time offset"));
  EXPECT_EQ(traffic(guid).status, 200);
}

TEST_F(FakeLiveServiceTest, RateLimitsAreInEveryReply) {
  service.setRateLimits(4500, 3100);
  const std::string guid = login();
  // The braces evaluate their calls from left to right, so the logout comes last and the GUID is
  // still valid for the first two requests. The third is refused on purpose: refusals must carry
  // the limits too.
  for (const Reply& reply :
       {traffic(guid), call("v4/nearestmetar", {{"GUID", guid}, {"toffset", "0"}, {"lat", "52.3"}, {"lon", "4.7"}}),
        call("v4/traffic", {{"GUID", "unknown"}}), call("v4/deauth", {{"GUID", guid}})}) {
    SCOPED_TRACE(reply.body.substr(0, 200));
    EXPECT_EQ(reply.parsed["rrl"], 4500);
    EXPECT_EQ(reply.parsed["wrrl"], 3100);
  }
}

TEST_F(FakeLiveServiceTest, EachFaultAsTheClientSeesIt) {
  const std::string guid = login();
  struct Case {
    const char* name;
    LiveFault fault;
    // Receives the reply to the faulted request. An ASSERT inside such a function leaves just that
    // function, so the loop still runs its remaining checks and the later cases.
    std::function<void(const Reply&)> check;
  };
  const std::vector<Case> cases = {
      {"status", LiveFault::withStatus(500),
       [](const Reply& r) {
         EXPECT_EQ(r.status, 500);
         EXPECT_EQ(r.parsed["status"], 500);
         EXPECT_TRUE(r.parsed["message"].is_string());
       }},
      {"malformed", LiveFault::of(LiveFaultKind::malformedJson),
       [](const Reply& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_FALSE(r.body.empty());
         // The body arrives complete as far as HTTP is concerned; it is the JSON parser that gives
         // up on it.
         EXPECT_TRUE(r.parsed.is_discarded());
       }},
      {"empty", LiveFault::of(LiveFaultKind::emptyBody),
       [](const Reply& r) {
         EXPECT_EQ(r.code, CURLE_OK);
         EXPECT_EQ(r.status, 200);
         EXPECT_EQ(r.body, "");
       }},
      {"status as text", LiveFault::of(LiveFaultKind::statusAsText),
       [](const Reply& r) {
         // The comparison is with a JSON string; the number 200 would not be equal to it.
         EXPECT_EQ(r.parsed["status"], "200");
         EXPECT_TRUE(r.parsed["data"].is_object());
       }},
      {"data as text", LiveFault::of(LiveFaultKind::dataAsText),
       [](const Reply& r) {
         EXPECT_EQ(r.parsed["status"], 200);
         EXPECT_TRUE(r.parsed["data"].is_string());
       }},
      {"data as array", LiveFault::of(LiveFaultKind::dataAsArray),
       [](const Reply& r) {
         ASSERT_TRUE(r.parsed["data"].is_array());
         EXPECT_FALSE(r.parsed["data"].empty());
       }},
      {"slow", LiveFault::slowBy(20ms),
       [](const Reply& r) {
         EXPECT_EQ(r.parsed["status"], 200);
         EXPECT_TRUE(r.parsed["data"].contains("484506"));
       }},
      {"dropped", LiveFault::of(LiveFaultKind::dropped),
       [](const Reply& r) {
         // Which code appears depends on how the break shows: fewer bytes than announced, or a
         // failed read on the connection.
         EXPECT_TRUE(r.code == CURLE_PARTIAL_FILE || r.code == CURLE_RECV_ERROR) << curl_easy_strerror(r.code);
         EXPECT_TRUE(r.parsed.is_discarded());
       }},
      {"oversized", LiveFault{LiveFaultKind::oversized, 200, 0ms, 3u << 20},
       [](const Reply& r) {
         EXPECT_EQ(r.code, CURLE_OK);
         // Exactly 3 x 2^20 = 3,145,728 bytes, and yet valid JSON with a normal status, so size is
         // the one thing wrong with it.
         EXPECT_EQ(r.body.size(), 3u << 20);
         EXPECT_EQ(r.parsed["status"], 200);
       }},
      {"stall", LiveFault::stallFor(20ms),
       [](const Reply& r) {
         EXPECT_EQ(r.code, CURLE_OK);
         EXPECT_EQ(r.parsed["status"], 200);
         EXPECT_TRUE(r.parsed["data"].contains("484506"));
       }},
      {"wrrl", LiveFault::askingPause(LiveFaultKind::wrrl, 120000),
       [](const Reply& r) {
         EXPECT_EQ(r.parsed["wrrl"], 120000);
         // Just the chosen limit is altered; the other keeps its default of 2000.
         EXPECT_EQ(r.parsed["rrl"], 2000);
         EXPECT_TRUE(r.parsed["data"].contains("484506"));
       }},
      {"rrl", LiveFault::askingPause(LiveFaultKind::rrl, -5),
       [](const Reply& r) {
         // A negative pause goes out unclamped, leaving it to the client to cope.
         EXPECT_EQ(r.parsed["rrl"], -5);
         EXPECT_EQ(r.parsed["wrrl"], 2000);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument is the number of replies to spoil, so the fault uses itself up and the
    // next case starts clean.
    service.setFault(LiveEndpoint::traffic, c.fault, 1);
    c.check(traffic(guid));
    // One use only: the next reply is sound again.
    const Reply next = traffic(guid);
    EXPECT_EQ(next.parsed["status"], 200);
    EXPECT_TRUE(next.parsed["data"].is_object());
    const auto logged = service.requests();
    ASSERT_GE(logged.size(), 2u);
    // The log keeps growing from case to case, so the two requests just made are found from its
    // end: the spoilt one second to last, the sound one last.
    EXPECT_FALSE(logged[logged.size() - 2].fault.empty());
    EXPECT_TRUE(logged.back().fault.empty());
  }
}

TEST_F(FakeLiveServiceTest, FaultsStayOnTheirEndpointForTheirCount) {
  const std::string guid = login();
  const Form parkedForm = with(with({{"GUID", guid}}, kBox), {{"querytype", "parkedtraffic"}, {"toffset", "0"}});
  // Two uses are set, and the requests for live traffic and history in between must not consume
  // them: parked requests get 406, 406 and then 200.
  service.setFault(LiveEndpoint::parked, LiveFault::withStatus(406), 2);
  EXPECT_EQ(call("v4/traffic", parkedForm).status, 406);
  EXPECT_EQ(traffic(guid).status, 200);  // live traffic shares the path, not the fault
  EXPECT_EQ(traffic(guid, kBox, {{"buffercount", "5"}, {"buffertime", "6"}}).status, 200);
  EXPECT_EQ(call("v4/traffic", parkedForm).status, 406);
  EXPECT_EQ(call("v4/traffic", parkedForm).status, 200);

  // Without a count the fault stays until it is cleared, as the three failures in a row show.
  service.setFault(LiveEndpoint::history, LiveFault::withStatus(500));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(traffic(guid, kBox, {{"buffercount", "5"}}).status, 500);
  EXPECT_EQ(traffic(guid).status, 200);
  service.clearFault(LiveEndpoint::history);
  EXPECT_EQ(traffic(guid, kBox, {{"buffercount", "5"}}).status, 200);

  // A faulted login opens no session.
  service.setFault(LiveEndpoint::auth, LiveFault::of(LiveFaultKind::dropped));
  EXPECT_NE(post(service.baseUrl() + "v4/auth", encode({{"license", "TEST-LICENCE-0001"}, {"software", "X"}})).code,
            CURLE_OK);
  service.clearFaults();
  EXPECT_EQ(service.sessions(), std::vector<std::string>{guid});
  // Faulted requests count like others. Parked had 406, 406 and 200; history had one good request,
  // three failures and one good again; auth had the login and the dropped attempt.
  EXPECT_EQ(service.requestCount(LiveEndpoint::parked), 3u);
  EXPECT_EQ(service.requestCount(LiveEndpoint::history), 5u);
  EXPECT_EQ(service.requestCount(LiveEndpoint::auth), 2u);
}

TEST(FakeLiveService, StatusCanStayOutOfTheHttpStatusLine) {
  FakeLiveServiceOptions options = fixedTimeOptions();
  options.statusInHttp = false;
  FakeLiveService service(options);
  const Reply refused = post(service.baseUrl() + "v4/auth", encode({{"license", "NOPE"}, {"software", "X"}}));
  EXPECT_EQ(refused.status, 200);
  EXPECT_EQ(refused.parsed["status"], 402);
  // The log records the status of the HTTP reply, not the 402 inside the body.
  EXPECT_EQ(service.requests().at(0).status, 200);
}

// A licence with the characters a form gives meaning to arrives whole when the client encodes
// it, and is never written to the request log.
TEST(FakeLiveService, EncodedLicenceArrivesIntactAndTheLogMasksIt) {
  // In a form body '&' separates fields, '=' ends a name, '+' stands for a blank and '%' starts an
  // escape, which "%F/" does not complete.
  const std::string licence = "AB&C+D=E %F/1";
  FakeLiveServiceOptions options = fixedTimeOptions();
  options.licences = {licence};
  // The callback may run on another thread than the test, hence the lock. Both objects are
  // declared before the service so that they are destroyed after it, since the callback refers to
  // them.
  std::mutex linesMutex;
  std::vector<std::string> lines;
  options.onRequest = [&](const std::string& line) {
    std::lock_guard lock(linesMutex);
    lines.push_back(line);
  };
  FakeLiveService service(options);

  // Unencoded, the value falls apart into other fields and the licence is unknown.
  const Reply raw = post(service.baseUrl() + "v4/auth", "license=" + licence + "&software=VNTR_P3D_10.8.2");
  EXPECT_EQ(raw.parsed["status"], 402);
  // The first '&' ends the value early, so license arrives as "AB" and the rest becomes a field of
  // its own.
  EXPECT_NE(service.formFields(0).at("license"), licence);

  const Reply encoded =
      post(service.baseUrl() + "v4/auth", encode({{"license", licence}, {"software", "VNTR_P3D_10.8.2"}}));
  EXPECT_EQ(encoded.parsed["status"], 200);
  // formFields takes the request's position in order of arrival, from 0, and gives the values
  // unmasked, unlike requests() and requestLines().
  EXPECT_EQ(service.formFields(1),
            (std::map<std::string, std::string>{{"license", licence}, {"software", "VNTR_P3D_10.8.2"}}));
  // '+' in a form is a blank.
  post(service.baseUrl() + "v4/deauth", "GUID=a+b%20c");
  EXPECT_EQ(service.formFields(2).at("GUID"), "a b c");
  // Asking beyond the last request yields an empty map, not an exception.
  EXPECT_TRUE(service.formFields(3).empty());

  const auto logged = service.requests();
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[1].method, "POST");
  EXPECT_EQ(logged[1].path, "/v4/auth");
  EXPECT_EQ(logged[1].status, 200);
  EXPECT_EQ(logged[1].fields,
            (std::vector<std::pair<std::string, std::string>>{{"license", "***"}, {"software", "VNTR_P3D_10.8.2"}}));
  EXPECT_EQ(service.requestLines()[1], "POST /v4/auth 200 license=*** software=VNTR_P3D_10.8.2");
  EXPECT_EQ(service.requestLines()[2], "POST /v4/deauth 401 GUID=a b c");
  // Fetched before the lock is taken, so the test does not call into the service while holding the
  // mutex that its callback needs.
  const auto expected = service.requestLines();
  std::lock_guard lock(linesMutex);
  EXPECT_EQ(lines, expected);
  // The encoded request's lines never show the licence (the unencoded one spread it over other
  // fields, which is the client's fault the test above shows).
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].find("AB&C"), std::string::npos) << lines[i];
  EXPECT_EQ(lines[1].find("D=E"), std::string::npos);
}

TEST(FakeLiveService, UnknownPathsAndMethodsAre404AndLogged) {
  FakeLiveService service(fixedTimeOptions());
  EXPECT_EQ(post(service.baseUrl() + "v3/auth", "license=x").status, 404);
  EXPECT_EQ(post(service.baseUrl() + "v4/traffics", "GUID=x").status, 404);
  // Requests to unknown paths are logged as well, and the licence is masked there too.
  EXPECT_EQ(service.requestLines(),
            (std::vector<std::string>{"POST /v3/auth 404 license=***", "POST /v4/traffics 404 GUID=x"}));
  EXPECT_TRUE(service.waitForRequests(2, 0ms));
  // With a wait of zero the call answers at once: two requests have arrived, so waiting for a
  // third reports false.
  EXPECT_FALSE(service.waitForRequests(3, 0ms));
}

// A reply held up for ten minutes: the service's end lets it go at once, so that neither the
// service nor its client waits for it (the client's own time-out is a minute).
TEST(FakeLiveService, DestructionDuringAHeldUpReplyEndsItAtOnce) {
  struct Case {
    const char* name;
    LiveFault fault;
  };
  const Case cases[] = {
      {"slow", LiveFault::slowBy(10min)},
      {"stall", LiveFault::stallFor(10min)},
      {"drip", LiveFault::dripEvery(10min)},
  };
  // One limit for three waits: the request's arrival, the destruction and the client's return. It
  // is far below the ten-minute hold, so staying under it proves that the hold was cut short.
  constexpr auto bound = 5s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::promise<void> arrived;
    // Setting a promise twice throws, so call_once guards against a second matching line.
    std::once_flag once;
    FakeLiveServiceOptions options = fixedTimeOptions();
    options.onRequest = [&](const std::string& line) {
      // The log line names the fault, and it is written while the reply is still held back. That
      // makes it the sign that the request has reached the service.
      if (line.find(std::string("fault:") + c.name) != std::string::npos)
        std::call_once(once, [&] { arrived.set_value(); });
    };
    // Held by pointer so that the test can destroy the service in the middle of the scope and time
    // it.
    auto service = std::make_unique<FakeLiveService>(options);
    service->setFault(LiveEndpoint::auth, c.fault);
    const std::string url = service->baseUrl() + "v4/auth";
    // std::launch::async forces a thread of its own; a deferred call would not start until get().
    // The URL is captured by value, so the client does not touch the service object while it is
    // being destroyed.
    std::future<Reply> reply =
        std::async(std::launch::async, [url] { return post(url, "license=TEST-LICENCE-0001&software=X"); });
    ASSERT_EQ(arrived.get_future().wait_for(bound), std::future_status::ready);
    // The reply is under way, and stays so while the service lives.
    EXPECT_EQ(reply.wait_for(300ms), std::future_status::timeout);
    const auto started = std::chrono::steady_clock::now();
    service.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, bound);
    ASSERT_EQ(reply.wait_for(bound), std::future_status::ready) << "the client still waits";
    EXPECT_NE(reply.get().code, CURLE_OPERATION_TIMEDOUT);
  }
}

// Dripping a byte at a time keeps every byte of the reply, so only a bound on the whole time
// can end it.
TEST(FakeLiveService, DripSendsTheWholeReplyAByteAtATime) {
  FakeLiveService service(fixedTimeOptions());
  service.setFault(LiveEndpoint::auth, LiveFault::dripEvery(2ms));
  const auto started = std::chrono::steady_clock::now();
  const Reply reply = post(service.baseUrl() + "v4/auth", "license=TEST-LICENCE-0001&software=X");
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(reply.code, CURLE_OK);
  EXPECT_EQ(reply.parsed["status"], 200);
  EXPECT_TRUE(reply.parsed["GUID"].is_string());
  // n bytes have n - 1 gaps between them, so a body of 101 bytes takes at least 100 x 2 ms = 200
  // ms.
  EXPECT_GE(took, (reply.body.size() - 1) * 2ms);
  EXPECT_EQ(service.sessions().size(), 1u) << "the login took effect";
}

TEST(FakeLiveService, FaultsAsTheyAreWrittenOnTheCommandLine) {
  struct Case {
    const char* text;
    LiveEndpoint endpoint;
    LiveFault fault;
  };
  // Numbers after the colon are milliseconds for slow, stall and drip, so stall:600000 is ten
  // minutes. Without one, slow means 2 s and drip 500 ms. "drop" and "dropped" are two spellings
  // of one fault.
  const Case good[] = {
      {"auth=403", LiveEndpoint::auth, LiveFault::withStatus(403)},
      {"traffic=500", LiveEndpoint::traffic, LiveFault::withStatus(500)},
      {"history=malformed", LiveEndpoint::history, LiveFault::of(LiveFaultKind::malformedJson)},
      {"parked=empty", LiveEndpoint::parked, LiveFault::of(LiveFaultKind::emptyBody)},
      {"weather=status-text", LiveEndpoint::weather, LiveFault::of(LiveFaultKind::statusAsText)},
      {"nearestmetar=data-text", LiveEndpoint::nearestMetar, LiveFault::of(LiveFaultKind::dataAsText)},
      {"traffic=data-array", LiveEndpoint::traffic, LiveFault::of(LiveFaultKind::dataAsArray)},
      {"deauth=drop", LiveEndpoint::deauth, LiveFault::of(LiveFaultKind::dropped)},
      {"deauth=dropped", LiveEndpoint::deauth, LiveFault::of(LiveFaultKind::dropped)},
      {"traffic=oversized:1000", LiveEndpoint::traffic, LiveFault{LiveFaultKind::oversized, 500, 2s, 1000}},
      {"auth=slow", LiveEndpoint::auth, LiveFault::slowBy(2s)},
      {"auth=slow:250", LiveEndpoint::auth, LiveFault::slowBy(250ms)},
      {"deauth=stall:600000", LiveEndpoint::deauth, LiveFault::stallFor(10min)},
      {"auth=drip", LiveEndpoint::auth, LiveFault::dripEvery(500ms)},
      {"auth=drip:20", LiveEndpoint::auth, LiveFault::dripEvery(20ms)},
      {"weather=wrrl:120000", LiveEndpoint::weather, LiveFault::askingPause(LiveFaultKind::wrrl, 120000)},
      {"traffic=rrl:0", LiveEndpoint::traffic, LiveFault::askingPause(LiveFaultKind::rrl, 0)},
  };
  for (const Case& c : good) {
    SCOPED_TRACE(c.text);
    const hvl::tools::LiveFaultSetting setting = hvl::tools::parseLiveFault(c.text);
    EXPECT_EQ(setting.endpoint, c.endpoint);
    EXPECT_EQ(setting.fault.kind, c.fault.kind);
    // The status is compared for status faults alone, but delay, size and pause are compared for
    // all. That is why the oversized row has to carry the 2 s the parser leaves in a fault that
    // has no use for a delay.
    if (c.fault.kind == LiveFaultKind::status) {
      EXPECT_EQ(setting.fault.status, c.fault.status);
    }
    EXPECT_EQ(setting.fault.delay, c.fault.delay);
    EXPECT_EQ(setting.fault.size, c.fault.size);
    EXPECT_EQ(setting.fault.pause, c.fault.pause);
  }
  // Covers a missing or unknown endpoint, a missing or unknown fault, statuses just outside the
  // range (99 and 600), an argument where none belongs, unreadable or negative numbers, a pause
  // without its value, and a capital letter in the endpoint.
  for (const char* text :
       {"", "auth", "=500", "auth=", "login=500", "auth=99", "auth=600", "auth=401:5", "auth=sometimes",
        "auth=malformed:3", "auth=slow:soon", "auth=stall:-1", "weather=wrrl", "weather=wrrl:many", "Auth=500"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(hvl::tools::parseLiveFault(text), std::invalid_argument);
  }
}

TEST(FakeLiveService, StopsByItselfWhenItsLifetimeEnds) {
  FakeLiveServiceOptions options = fixedTimeOptions();
  options.lifetime = 200ms;
  FakeLiveService service(options);
  // Blocks until the lifetime is over; no other call stops the service.
  service.waitUntilStopped();
  EXPECT_FALSE(service.running());
  // The address can still be read after the stop, but nobody listens there any more, so the
  // connection itself fails and no request is logged.
  EXPECT_EQ(post(service.baseUrl() + "v4/auth", "license=TEST-LICENCE-0001&software=X").code, CURLE_COULDNT_CONNECT);
  EXPECT_FALSE(service.waitForRequests(1, 0ms));
}

TEST(FakeLiveService, APortInUseIsRefused) {
  // Has to stay alive through the test, since its open port is what the second service collides
  // with.
  FakeLiveService first(fixedTimeOptions());
  FakeLiveServiceOptions taken = fixedTimeOptions();
  taken.port = first.port();
  EXPECT_THROW(FakeLiveService{taken}, std::runtime_error);
}

TEST(FakeLiveScenario, InterpolatesBetweenWaypointsAndIsAbsentOutsideThem) {
  const Scenario s = Scenario::defaultScenario();
  const ScenarioAircraft& arrival = aircraftNamed(s, "48520a");
  const auto& w = arrival.waypoints;
  ASSERT_GE(w.size(), 3u);
  // Halfway through the first leg, linear interpolation must give the mean of both ends for
  // latitude, longitude and altitude.
  const double middle = (w[0].t + w[1].t) / 2;
  const auto state = arrival.stateAt(middle);
  ASSERT_TRUE(state);
  EXPECT_NEAR(state->lat, (w[0].lat + w[1].lat) / 2, 1e-9);
  EXPECT_NEAR(state->lon, (w[0].lon + w[1].lon) / 2, 1e-9);
  EXPECT_NEAR(state->altFt, (w[0].altFt + w[1].altFt) / 2, 1e-9);
  EXPECT_LT(state->verticalRateFpm, -600);  // on the 3 degree path
  EXPECT_NEAR(state->trackDeg, 183, 2);     // runway 18C
  EXPECT_FALSE(state->ground);
  EXPECT_FALSE(arrival.stateAt(w.front().t - 1));
  EXPECT_FALSE(arrival.stateAt(w.back().t + 1));
  // The last waypoint still belongs to the flight; one second later the state is absent.
  EXPECT_TRUE(arrival.stateAt(w.back().t)->ground);

  // During the push-back the nose points against the motion.
  const ScenarioAircraft& departure = aircraftNamed(s, "484506");
  const auto pushing = departure.stateAt(35);
  ASSERT_TRUE(pushing);
  EXPECT_TRUE(pushing->ground);
  // Adding 360 keeps fmod's argument from going negative: a heading of 90 and a track of 270 give
  // -180 + 360 = 180, where fmod alone would return -180.
  EXPECT_NEAR(std::fmod(pushing->headingDeg - pushing->trackDeg + 360, 360), 180, 1e-6);

  // The second argument is the start used when the scenario has none: 1950 - 1000 = 950, less one
  // period of 900, gives 50.
  EXPECT_DOUBLE_EQ(s.scenarioTime(1000 + 950, 1000), 50);  // repeats every 900 s
  Scenario fixed = s;
  fixed.startEpoch = 5000;
  // The scenario's own start takes precedence over the argument: 5100 - 5000 = 100.
  EXPECT_DOUBLE_EQ(fixed.scenarioTime(5100, 1000), 100);
}

TEST(FakeLiveScenario, ReadsTheJsonItWritesAndRefusesBadFiles) {
  const Scenario s = Scenario::defaultScenario();
  // Comparing the JSON of both sides checks the round trip without needing an equality operator on
  // Scenario.
  EXPECT_EQ(Scenario::fromJson(s.toJson()).toJson(), s.toJson());

  TempDir dir;
  // Leaves out what may be left out: source, airport, parked aircraft, and altitude and speed of
  // the second waypoint. The checks below show some of the defaults that take their place.
  writeFile(dir / "small.json",
            R"({"period": 60, "aircraft": [{"hex": "4b1234", "callsign": "SWR1", "waypoints": [{"t": 0, "lat": 52.1,
                "lon": 4.5, "alt": 5000, "gs": 250}, {"t": 60, "lat": 52.2, "lon": 4.6}]}]})");
  const Scenario small = Scenario::load(dir / "small.json");
  ASSERT_EQ(small.aircraft.size(), 1u);
  EXPECT_EQ(small.aircraft[0].key, "4b1234");
  EXPECT_EQ(small.aircraft[0].source, "X_adsb_icao");
  EXPECT_EQ(small.airport, "EHAM");
  EXPECT_TRUE(small.parked.empty());

  // Each text is valid JSON with one thing wrong: not an object, no waypoints, times running
  // backwards, no latitude, a latitude of 95, no hex, a hex that is a number, a parked latitude
  // that is text, or a negative period.
  for (const char* text : {
           R"([])",
           R"({"aircraft": [{"hex": "1", "waypoints": []}]})",
           R"({"aircraft": [{"hex": "1", "waypoints": [{"t": 5, "lat": 1, "lon": 1}, {"t": 4, "lat": 1, "lon": 1}]}]})",
           R"({"aircraft": [{"hex": "1", "waypoints": [{"t": 0, "lon": 1}]}]})",
           R"({"aircraft": [{"hex": "1", "waypoints": [{"t": 0, "lat": 95, "lon": 1}]}]})",
           R"({"aircraft": [{"waypoints": [{"t": 0, "lat": 1, "lon": 1}]}]})",
           R"({"aircraft": [{"hex": 17, "waypoints": [{"t": 0, "lat": 1, "lon": 1}]}]})",
           R"({"parked": [{"key": "1", "lat": "north", "lon": 1}]})",
           R"({"period": -5})",
       }) {
    SCOPED_TRACE(text);
    // The exception type matters: nlohmann's own exceptions do not derive from std::runtime_error,
    // so one that leaked out of the reader would fail this check.
    EXPECT_THROW(Scenario::fromJson(json::parse(text)), std::runtime_error);
  }
  writeFile(dir / "broken.json", "{\"aircraft\": [");
  EXPECT_THROW(Scenario::load(dir / "broken.json"), std::runtime_error);
  EXPECT_THROW(Scenario::load(dir / "missing.json"), std::runtime_error);
}

// The program, run as a child process.
class ServiceProgram : public tools_testing::ProgramRunner {
 public:
  explicit ServiceProgram(const std::vector<std::string>& arguments)
      : ProgramRunner(FAKE_LIVE_SERVICE_EXE, arguments) {}
};

TEST(FakeLiveServiceProgram, ServesItsScenarioUntilSigterm) {
  TempDir work;
  const fs::path portFile = work / "port.txt", logFile = work / "requests.log", scenarioFile = work / "scenario.json";
  writeFile(scenarioFile, R"({"aircraft": [{"hex": "4b1234", "callsign": "SWR1", "waypoints": [
              {"t": 0, "lat": 52.30, "lon": 4.70, "alt": 5000, "gs": 250},
              {"t": 100000, "lat": 52.31, "lon": 4.71, "alt": 5000, "gs": 250}]}]})");
  ServiceProgram program({"--port-file", portFile.string(), "--log", logFile.string(), "--licence", "KEY-A",
                          "--licence", "KEY-B", "--scenario", scenarioFile.string(), "--start-epoch", "1000000000"});
  // Waits for the program's announcement and must come before the port file is read, since the
  // file may not exist any earlier.
  const std::string line = program.firstLine();
  const std::string port = readFile(portFile);
  ASSERT_FALSE(port.empty());
  // The port file ends in a newline, which is cut off here: "40123\n" becomes "40123". The check
  // for an empty text above keeps size() - 1 from wrapping around.
  const std::string base = "http://127.0.0.1:" + port.substr(0, port.size() - 1) + "/";
  EXPECT_EQ(line, "fake live service: " + base);

  // The default licence is replaced by the given ones.
  EXPECT_EQ(post(base + "v4/auth", "license=TEST-LICENCE-0001&software=X").parsed["status"], 402);
  // The second of the two licences is used, which shows that a repeated --licence adds to the
  // list.
  const Reply auth = post(base + "v4/auth", "license=KEY-B&software=X");
  ASSERT_EQ(auth.parsed["status"], 200);
  const std::string guid = auth.parsed["GUID"];
  // A start long past, and no period: the one flight has ended.
  const Reply reply = post(base + "v4/traffic", "GUID=" + guid +
                                                    "&top=52.44&bottom=52.17&left=4.54&right=4.98"
                                                    "&querytype=locationtraffic&toffset=0");
  ASSERT_EQ(reply.parsed["status"], 200);
  // The flight runs from 1,000,000,000 to 1,000,100,000 and does not repeat, so the reply is valid
  // but empty.
  EXPECT_TRUE(reply.parsed["data"].empty());

  program.signal(SIGTERM);
  // Status 0 means that the program handled the signal and returned normally. Waiting here also
  // ensures that the log is complete before it is read.
  EXPECT_EQ(program.wait(), 0);
  EXPECT_EQ(program.errorText(), "");
  const std::string log = readFile(logFile);
  EXPECT_THAT(log, testing::StartsWith("POST /v4/auth 402 license=*** software=X\nPOST /v4/auth 200 license=***"));
  EXPECT_EQ(log.find("KEY-B"), std::string::npos);
  EXPECT_EQ(post(base + "v4/auth", "license=KEY-A&software=X").code, CURLE_COULDNT_CONNECT);
}

// A fault can be tried by hand: given on the command line, it spoils every reply of its endpoint.
TEST(FakeLiveServiceProgram, TakesItsFaultsOnTheCommandLine) {
  TempDir work;
  const fs::path portFile = work / "port.txt";
  // --fault can be repeated, one endpoint at a time. Auth gets none, so that the login below can
  // supply a GUID.
  ServiceProgram program({"--port-file", portFile.string(), "--fault", "weather=wrrl:120000", "--fault", "traffic=503",
                          "--fault", "deauth=stall:600000"});
  ASSERT_THAT(program.firstLine(), testing::StartsWith("fake live service: "));
  const std::string port = readFile(portFile);
  const std::string base = "http://127.0.0.1:" + port.substr(0, port.size() - 1) + "/";

  const Reply auth = post(base + "v4/auth", "license=TEST-LICENCE-0001&software=X");
  ASSERT_EQ(auth.parsed["status"], 200);
  EXPECT_EQ(auth.parsed["wrrl"], 2000) << "only the weather is spoilt";
  const std::string guid = auth.parsed["GUID"];
  // Sent without the airports field, which the service accepts.
  const Reply weather =
      post(base + "v4/weather", "GUID=" + guid + "&querytype=locwx&toffset=0&lat=52.3&lon=4.76&alt=0");
  EXPECT_EQ(weather.parsed["status"], 200);
  EXPECT_EQ(weather.parsed["wrrl"], 120000);
  // Two rounds show that a fault from the command line does not wear off after one reply.
  for (int i = 0; i < 2; ++i) {
    const Reply traffic = post(base + "v4/traffic", "GUID=" + guid +
                                                        "&top=52.44&bottom=52.17&left=4.54&right=4.98"
                                                        "&querytype=locationtraffic&toffset=0");
    EXPECT_EQ(traffic.status, 503);
    EXPECT_EQ(traffic.parsed["status"], 503);
  }

  // The stalled logout is let go when the program ends.
  std::future<Reply> logout = std::async(std::launch::async, [&] { return post(base + "v4/deauth", "GUID=" + guid); });
  EXPECT_EQ(logout.wait_for(500ms), std::future_status::timeout);
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(), 0);
  ASSERT_EQ(logout.wait_for(5s), std::future_status::ready);
  // The transfer was cut off by the program's end, so the client must see an error and not a
  // finished reply.
  EXPECT_NE(logout.get().code, CURLE_OK);
  EXPECT_EQ(program.errorText(), "");
}

TEST(FakeLiveServiceProgram, BadArgumentsEndWithStatusTwo) {
  TempDir work;
  writeFile(work / "bad.json", "{\"aircraft\": 5}");
  // Covers options without a value, values that are not numbers, a port above 65535, a zero
  // lifetime, an empty licence, scenario files that are absent or of the wrong shape, an unknown
  // option and faults that do not parse.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--port"},
           {"--port", "http"},
           {"--port", "70000"},
           {"--lifetime", "0"},
           {"--licence", ""},
           {"--start-epoch", "soon"},
           {"--scenario", (work / "missing.json").string()},
           {"--scenario", (work / "bad.json").string()},
           {"--verbose", "yes"},
           {"--fault", "nowhere=500"},
           {"--fault", "auth=sometimes"},
           {"--fault", "weather=wrrl"},
           {"--fault"},
       }) {
    std::string shown;
    for (const auto& a : arguments) shown += a + " ";
    SCOPED_TRACE(shown);
    ServiceProgram program(arguments);
    // An empty first line means that the program gave up before announcing an address; the usage
    // text goes to the error stream instead.
    EXPECT_EQ(program.firstLine(), "");
    EXPECT_EQ(program.wait(), 2);
    EXPECT_THAT(program.errorText(), testing::HasSubstr("usage: fake_live_service"));
  }
}

}  // namespace
