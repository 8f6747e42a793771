/*
 * Checks how live traffic travels from the service's replies through the Traffic Reader into the
 * engine's feed and history buffers, and how the reader ends when something fails. The first tests
 * call the query box, light and hand-over functions directly; the later ones run gf_trafficReader
 * on a thread of its own against a local HTTP service. The clients, lights, buffers and stop hook
 * are globals shared by the tests, so each fixture puts them into a known state before a run and
 * restores the hook afterwards. Time comes from a manual clock, which lets request gaps be
 * compared exactly. A run is usually stopped from the service's request callback, and results are
 * read after the reader has been joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "airports/park_airport.h"
#include "fake_live_service/fake_live_service.h"
#include "feed/feed_handover.h"
#include "feed/service_client.h"
#include "feed/service_test_server.h"
#include "feed/traffic_reader.h"
#include "feed/weather_reader.h"
#include "platform/format.h"
#include "platform/os/clock.h"
#include "shell/exit_request.h"
#include "shell/geometry.h"
#include "shell/lifecycle_threads.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"
#include "shell/window_state.h"
#include "simlink/sim_notice_queue.h"
#include "simlink/user_aircraft.h"

using namespace hvl;
using hvl::tools::FakeLiveService;
using hvl::tools::FakeLiveServiceOptions;
using hvl::tools::LiveEndpoint;
using hvl::tools::LiveFault;
using hvl::tools::LiveFaultKind;

namespace {

const LatLon schiphol{52.3086, 4.7639};
constexpr std::int64_t startSeconds = 1'709'208'000;  // 2024-02-29 12:00:00 UTC
const char* const licence = "TEST-LICENCE-0001";

// What the reader reported through gf_onReaderStopped; written by the reader thread before
// the test joins it.
std::vector<bool> reportedStops;
// True stands for a stop that asks for a restart (the 401 case), false for a stop with a plain
// error. An empty list after a run means the hook was not called.
void recordStop(bool restart) { reportedStops.push_back(restart); }

// Matches a part of a line, so callers can pass just the stable start of a message and leave out
// the detail that follows it.
bool contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

LiveTrafficRecord recordAt(double timestamp, std::uint32_t hexId = 0x484506) {
  LiveTrafficRecord record;
  record.timestamp = timestamp;
  record.hexId = hexId;
  return record;
}

// Three airliners crossing the box at 10000 ft for an hour around the test's start.
hvl::tools::Scenario crossingTraffic() {
  hvl::tools::Scenario scenario;
  scenario.airport = "EHAM";
  // The flights begin ten minutes before the clock's start, so the history the reader asks for
  // first already finds them under way.
  scenario.startEpoch = static_cast<double>(startSeconds - 600);
  const char* const keys[] = {"484506", "3c6581", "4ca9a1"};
  const char* const callsigns[] = {"KLM1001", "DLH2303", "RYR4GJ"};
  const char* const registrations[] = {"PH-BXA", "D-AIZA", "EI-HGA"};
  for (int i = 0; i < 3; ++i) {
    hvl::tools::ScenarioAircraft a;
    a.key = a.hex = keys[i];
    a.callsign = callsigns[i];
    a.registration = registrations[i];
    a.type = "B738";
    a.origin = "AMS";
    a.destination = "LHR";
    // The tracks lie 0.05 degrees, about 3 nm, apart. The 40 nm box around Schiphol spans about
    // 3.67 to 5.85 degrees east, so the whole way from 4.2 to 5.4 stays inside it and no aircraft
    // drops out during a run.
    const double lat = schiphol.lat + 0.05 * i;
    a.waypoints = {{0, lat, 4.2, 10000, 250}, {3600, lat, 5.4, 10000, 250}};
    scenario.aircraft.push_back(a);
  }
  return scenario;
}

// Empties both buffers and opens the gate in one step under the lock. The open gate matters: with
// it closed, the first live reply would be dropped and feedBuffer would stay empty.
void clearFeed() {
  std::lock_guard lock(feedBufferMutex);
  feedBuffer.clear();
  historyBuffer.clear();
  feedBufferOpen = true;
}

// The Traffic Reader against the fake live service around Schiphol, with a session open and
// time stepped by a manual clock.
class TrafficReaderTest : public ::testing::Test {
 protected:
  // The service is already answering when the body runs. The order in the body counts: the host
  // must be set before requestAuth, and the GUID can be copied to the traffic client only after
  // requestAuth has opened the session on the weather client.
  TrafficReaderTest() : clock_(startSeconds), scopedClock_(clock_), service_(serviceOptions()) {
    SERVICE_HOST.setLive(service_.baseUrl());
    int status = 0;
    requestAuth(status, licence);
    trafficClient.setGuid(weatherClient.guid());
    trafficClient.stopRequested = false;
    weatherClient.stopRequested = false;
    trafficClient.toffset = 0;
    trafficClient.liveTraffic.clear();
    trafficClient.liveCount = 0;
    trafficClient.collectSeen = false;
    trafficClient.setReferencePosition(schiphol);
    injectionRadiusNm = 40.0;
    parkAirport.set(AirportRecord{"EHAM", "AMS", schiphol.lat, schiphol.lon, -11.0});
    engineUserState.lat = schiphol.lat;
    engineUserState.lon = schiphol.lon;
    // Needs the user position and the radius set above, since it derives the box that the reader's
    // requests carry from them.
    gf_updateQueryBox();
    clearFeed();
    // Starts from a value other than 3, so that a 3 after the first run shows the reader set the
    // light as it ended.
    mainWindowState.trafficLight = 2;
    reportedStops.clear();
    // Stands in for the real report, which would raise readerError; the destructor puts the real
    // one back.
    trafficReaderStopped = recordStop;
    gf_resetStatusLine();
  }
  ~TrafficReaderTest() override {
    trafficReaderStopped = gf_onTrafficReaderStopped;
    trafficClient.setGuid({});
  }

  FakeLiveServiceOptions serviceOptions() {
    FakeLiveServiceOptions options;
    options.scenario = crossingTraffic();
    // The service reads the same manual clock as the reader, so the aircraft positions and stamps
    // it sends move on exactly as far as the reader's waits do.
    options.now = [this] { return std::chrono::duration<double>(clock_.systemNow().time_since_epoch()).count(); };
    options.onRequest = [this](const std::string& line) {
      // The history and the live requests share this path, so both are counted; the authentication
      // made by the constructor is not.
      if (line.find("/v4/traffic") == std::string::npos) return;
      std::lock_guard lock(requestsMutex_);
      trafficRequestTimes_.push_back(clock_.steadyNow());
      // The count moves only while a limit is set. With a limit of 4 the first three requests pass
      // and the fourth raises the stop while it is being served, so exactly that many requests can
      // be expected in the log.
      if (stopAfter_ > 0 && ++trafficRequests_ >= stopAfter_) trafficClient.stopRequested = true;
    };
    return options;
  }

  // Runs the reader on its own thread, as the session does, until it ends.
  void runReader() {
    // The join comes before any check, so what the reader thread wrote can be read afterwards
    // without a race.
    std::thread reader(gf_trafficReader);
    reader.join();
  }

  std::size_t logSize() const { return log_.lines().size(); }
  std::vector<std::string> logSince(std::size_t first) const {
    const std::vector<std::string> lines = log_.lines();
    // The start is capped at the log's size, so a mark beyond the end gives an empty list instead
    // of an invalid range.
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(first, lines.size())), lines.end()};
  }

  testing_support::LogFixture log_;
  os::ManualClock clock_;
  os::ScopedClock scopedClock_;
  // The traffic requests as they arrive, on the service's thread.
  std::mutex requestsMutex_;
  // Keeps growing over several runs in one test; stopAfter does not clear it.
  std::vector<std::chrono::steady_clock::time_point> trafficRequestTimes_;
  // Stop the reader once this many traffic requests have arrived (0: never).
  int stopAfter_ = 0;
  int trafficRequests_ = 0;

  // Starts the count again from zero, so every run in a loop of cases gets its full number of
  // requests. It must be called before the reader starts.
  void stopAfter(int requests) {
    std::lock_guard lock(requestsMutex_);
    stopAfter_ = requests;
    trafficRequests_ = 0;
  }
  std::vector<std::chrono::steady_clock::time_point> requestTimes() {
    std::lock_guard lock(requestsMutex_);
    return trafficRequestTimes_;
  }
  // Declared last, so it is built after the clock, the mutex and the counters that its callbacks
  // use, and is destroyed before them. Moved further up, a callback could touch a member that does
  // not exist yet or no longer does.
  FakeLiveService service_;
};

// ---- The query box ----

TEST(QueryBox, FollowsTheUserAndTheRadius) {
  // Half widths worked by hand: nm / (60 x cos(lat)) degrees of longitude (the box edges lie on
  // great circles, which differs from this by less than 1e-4 degrees at 40 nm). Half heights:
  // nm x 1.852 / 111.2 degrees of latitude.
  struct Step {
    const char* name;
    double lat, lon, radius;
    // False means the call must leave the box exactly as it was; the half sizes are then not
    // looked at.
    bool recomputed;
    double halfHeight, halfWidth;  // of the box afterwards
  };
  // The steps build on each other, because a move is measured from the position of the last
  // recomputed box. 52.30014 is 0.00014 degrees from 52.3 and changes nothing; 52.30034 is 0.0002
  // from 52.30014, where the radius change had just moved the reference. For 40 nm the half height
  // is 40 x 1.852 / 111.2 = 0.66619, and at 52.3 degrees the half width is 40 / (60 x 0.6115) =
  // 1.0902.
  const Step steps[] = {
      {"no position yet", 0.0005, 0.01, 40, false, 0.0, 0.0},
      {"first position", 52.3, 4.76, 40, true, 0.66619, 1.0902},
      {"moved less than 0.00015 degrees", 52.30014, 4.76014, 40, false, 0.66619, 1.0902},
      {"same place, other radius", 52.30014, 4.76014, 20, true, 0.33309, 0.54509},
      {"moved 0.0002 degrees north", 52.30034, 4.76014, 20, true, 0.33309, 0.54509},
      {"west of Greenwich", 51.47, -0.4543, 40, true, 0.66619, 1.0702},
  };
  // The client is shared, so the box may hold values from an earlier test. The first step
  // therefore compares with what is there now and not with zero.
  QueryBox before = trafficClient.liveBox();
  LatLon centre{};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    engineUserState.lat = step.lat;
    engineUserState.lon = step.lon;
    injectionRadiusNm = step.radius;
    gf_updateQueryBox();
    const QueryBox box = trafficClient.liveBox();
    // Compared for exact equality, since a recomputation from the slightly moved position would
    // shift the edges by about 0.00014 degrees, which a tolerance could hide.
    if (!step.recomputed) {
      EXPECT_EQ(box.top, before.top);
      EXPECT_EQ(box.bottom, before.bottom);
      EXPECT_EQ(box.left, before.left);
      EXPECT_EQ(box.right, before.right);
      continue;
    }
    centre = {step.lat, step.lon};
    // The inputs are remembered along with the box; they show that this step's radius and position
    // were the ones used.
    EXPECT_EQ(trafficClient.boxInputRange.load(), step.radius);
    EXPECT_EQ(trafficClient.boxInputPosition().lat, step.lat);
    EXPECT_NEAR(box.top, centre.lat + step.halfHeight, 1e-5);
    EXPECT_NEAR(box.bottom, centre.lat - step.halfHeight, 1e-5);
    EXPECT_NEAR(box.left, centre.lon - step.halfWidth, 2e-4);
    EXPECT_NEAR(box.right, centre.lon + step.halfWidth, 2e-4);
    before = box;
  }
  // 40 nm: the box reaches 0.66619 degrees north and south.
  engineUserState.lat = 10.0;
  // The half height does not depend on the latitude, so at 10 degrees it must be the same as at
  // Schiphol, here checked to a tighter tolerance.
  engineUserState.lon = 10.0;
  injectionRadiusNm = 40;
  gf_updateQueryBox();
  EXPECT_NEAR(trafficClient.liveBox().top - 10.0, 0.66619, 5e-6);
  EXPECT_NEAR(10.0 - trafficClient.liveBox().bottom, 0.66619, 5e-6);
}

// ---- The lights ----

TEST(ReaderLights, FollowTheDataOnlyWhileAuthenticated) {
  struct Step {
    const char* name;
    bool authenticated;
    bool weatherOk;
    std::int64_t liveCount;
    int weatherLight, trafficLight;
  };
  mainWindowState.weatherLight = 2;
  mainWindowState.trafficLight = 2;
  // The lights follow changes, so the remembered states must start as "no data" to match the
  // lights set to 2 above. Otherwise the first arrival of data would not count as a change.
  weatherClient.weatherLightEdge = false;
  trafficClient.trafficLightEdge = false;
  // The second step has the same data as the first and still turns the lights to 1, so a call
  // without a session must not use up the change. In the last step only the traffic recovers,
  // which shows that the two lights move independently.
  const Step steps[] = {
      {"no session: nothing changes", false, true, 5, 2, 2},
      {"data arrive", true, true, 5, 1, 1},
      {"still arriving", true, true, 7, 1, 1},
      {"weather fails, traffic empty", true, false, 0, 2, 2},
      {"still nothing", true, false, 0, 2, 2},
      {"traffic back", true, false, 3, 2, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    mainWindowState.serviceAuthenticated = step.authenticated;
    weatherClient.weatherOk = step.weatherOk;
    trafficClient.liveCount = step.liveCount;
    gf_updateReaderLights();
    EXPECT_EQ(mainWindowState.weatherLight.load(), step.weatherLight);
    EXPECT_EQ(mainWindowState.trafficLight.load(), step.trafficLight);
  }
  // An idle light set by someone else is not overwritten while nothing changes.
  mainWindowState.trafficLight = 3;
  gf_updateReaderLights();
  EXPECT_EQ(mainWindowState.trafficLight.load(), 3);
}

// ---- The hand-over to the engine ----

TEST(FeedHandover, LiveRepliesPassTheGateWholeHistoryGoesAtOnce) {
  struct Case {
    const char* name;
    int delay;
    bool gateOpen;
    bool bufferBusy;
    // A closed gate or a full buffer drops a live reply, because a newer one follows; history
    // comes once and so goes into the intake whatever the gate says.
    bool intoBuffer;  // else into the intake (history) or dropped (live)
  };
  const Case cases[] = {
      {"live reply, gate open, buffer free", 30, true, false, true},
      {"live reply, gate closed", 30, false, false, false},
      {"live reply, buffer still full", 30, true, true, false},
      {"history buffer, gate closed", 12, false, false, false},
  };
  const std::int32_t tick = 500;
  engineTick = tick;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The lock is held for this block only and is released before the hand-over below works on
      // the same buffers.
      std::lock_guard lock(feedBufferMutex);
      historyBuffer.clear();
      feedBuffer.clear();
      if (c.bufferBusy) feedBuffer.push_back(recordAt(1.0, 0x111111));
      feedBufferOpen = c.gateOpen;
    }
    // Median of the sorted stamps {100, 100.5, 101.25} is 100.5.
    trafficClient.liveTraffic = {recordAt(101.25, 0x3), recordAt(100.0, 0x1), recordAt(100.5, 0x2)};
    // The records are out of order on purpose. Taking the middle one without sorting would give
    // 100.0 as the median and move all due ticks by half a second.
    gf_scheduleTrafficReply(trafficClient, c.delay);
    EXPECT_TRUE(trafficClient.liveTraffic.empty());
    // The reader fills this list again with the next reply, so it must come back empty but with
    // its room reserved.
    EXPECT_GE(trafficClient.liveTraffic.capacity(), 384u);

    std::lock_guard lock(feedBufferMutex);
    const std::vector<LiveTrafficRecord>& target = c.intoBuffer ? feedBuffer : historyBuffer;
    // A delay of 30 marks a live reply in these cases. It counts as delivered only if it reached
    // the feed buffer, while history is delivered in either case.
    const bool delivered = c.intoBuffer || c.delay != 30;
    if (!delivered) {
      EXPECT_TRUE(historyBuffer.empty());
      // A dropped reply must neither spill into the history nor replace the one record that was
      // already waiting.
      EXPECT_EQ(feedBuffer.size(), c.bufferBusy ? 1u : 0u);
      continue;
    }
    ASSERT_EQ(target.size(), 3u);
    // Keyed by aircraft, so the check does not depend on the order in which the records were
    // handed over.
    const std::map<std::uint32_t, std::int32_t> due = {{target[0].hexId, target[0].point.dueTick},
                                                       {target[1].hexId, target[1].point.dueTick},
                                                       {target[2].hexId, target[2].point.dueTick}};
    // A tick is a hundredth of a second, so a delay of 30 s at tick 500 gives 3500 for the median
    // record. The stamp 100.0 is 0.5 s earlier, giving 3450. The stamp 101.25 is 0.75 s later but
    // counts as 0.7 s, giving 3570 and not 3575.
    EXPECT_EQ(due.at(0x1), c.delay * 100 + tick - 50);
    EXPECT_EQ(due.at(0x2), c.delay * 100 + tick);
    EXPECT_EQ(due.at(0x3), c.delay * 100 + tick + 70);
  }
}

TEST(FeedHandover, EmptyReplyClearsDataTimeAndAWildTimestampCannotOverflow) {
  // Set to a real time first, so that the zero below can only come from the empty reply.
  trafficClient.dataTime = 1709208000.0;
  trafficClient.liveTraffic.clear();
  gf_scheduleTrafficReply(trafficClient, 30);
  EXPECT_EQ(trafficClient.dataTime.load(), 0.0);

  // An offset beyond the range of the 32-bit tick is held at the nearest limit, in both
  // directions; converting such a double directly would be undefined behaviour.
  EXPECT_EQ(lf_dueTick(30, 100, 1e300, 0.0), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(lf_dueTick(30, 100, -1e300, 0.0), std::numeric_limits<std::int32_t>::min());
  // A stamp that is not a number counts as no offset at all: 6 x 100 + 100 = 700.
  EXPECT_EQ(lf_dueTick(6, 100, std::nan(""), 0.0), 700);
}

// ---- The reader against the service ----

TEST_F(TrafficReaderTest, HistoryFirstThenLiveTrafficAtTheServicePace) {
  // The first number is the traffic gap in milliseconds, which the request times below must show.
  service_.setRateLimits(3000, 2000);
  engineTick = 1000;
  stopAfter(4);  // the history and three live requests
  runReader();

  const std::vector<hvl::tools::LoggedRequest> requests = service_.requests();
  std::vector<std::map<std::string, std::string>> traffic;
  // The index must stay that of the full request list, because formFields looks requests up by it
  // and the list also holds the authentication.
  for (std::size_t i = 0; i < requests.size(); ++i)
    if (requests[i].path == "/v4/traffic") traffic.push_back(service_.formFields(i));
  ASSERT_EQ(traffic.size(), 4u);
  const QueryBox box = trafficClient.liveBox();
  for (std::size_t i = 0; i < traffic.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(traffic[i]["GUID"], trafficClient.guid());
    EXPECT_EQ(traffic[i]["querytype"], "locationtraffic");
    EXPECT_EQ(traffic[i]["top"], hvl::format("{:.2F}", box.top));
    EXPECT_EQ(traffic[i]["bottom"], hvl::format("{:.2F}", box.bottom));
    EXPECT_EQ(traffic[i]["left"], hvl::format("{:.2F}", box.left));
    EXPECT_EQ(traffic[i]["right"], hvl::format("{:.2F}", box.right));
    EXPECT_EQ(traffic[i]["toffset"], "0");
    // Asked with count, because reading a missing field with [] would create it. Only the first
    // request, the history, may carry the buffer fields.
    EXPECT_EQ(traffic[i].count("buffercount"), i == 0 ? 1u : 0u);
  }
  EXPECT_EQ(traffic[0]["buffercount"], "5");
  EXPECT_EQ(traffic[0]["buffertime"], "6");
  // Each request waits the service's 3 s after the one before.
  const auto times = requestTimes();
  ASSERT_EQ(times.size(), 4u);
  for (std::size_t i = 1; i < times.size(); ++i)
    EXPECT_EQ(times[i] - times[i - 1], std::chrono::milliseconds(3000)) << i;

  std::lock_guard lock(feedBufferMutex);
  // The five history buffers went to the engine at once, 6 s apart, oldest first.
  ASSERT_FALSE(historyBuffer.empty());
  std::map<std::uint32_t, std::vector<std::int32_t>> dueByAircraft;
  for (const LiveTrafficRecord& record : historyBuffer) dueByAircraft[record.hexId].push_back(record.point.dueTick);
  bool seenInAllBuffers = false;
  for (const auto& [hexId, dues] : dueByAircraft) {
    // An aircraft missing from some buffers has no fixed place in the sequence and is skipped.
    // seenInAllBuffers then makes sure that at least one was checked, as the loop would otherwise
    // pass without testing anything.
    if (dues.size() != 5) continue;
    seenInAllBuffers = true;
    // From tick 1000 the five buffers are due at 1000, 1600, 2200, 2800 and 3400. The 60 ticks of
    // play allow for each record's own stamp lying up to 0.6 s from its buffer's median.
    for (std::size_t k = 0; k < dues.size(); ++k)
      EXPECT_NEAR(dues[k], 1000 + 600 * static_cast<int>(k), 60) << std::hex << hexId << " buffer " << k;
  }
  EXPECT_TRUE(seenInAllBuffers) << historyBuffer.size() << " records of " << dueByAircraft.size() << " aircraft";
  // The first live reply passed the open gate whole, due 30 s later; the next ones found the
  // buffer still full.
  ASSERT_FALSE(feedBuffer.empty());
  // A delay of 30 s from tick 1000 gives 1000 + 3000 = 4000.
  for (const LiveTrafficRecord& record : feedBuffer) EXPECT_NEAR(record.point.dueTick, 4000, 60);
  EXPECT_EQ(trafficClient.liveCount.load(), static_cast<std::int64_t>(feedBuffer.size()));
  // Replies that found the buffer full were dropped, but the reader's own list must be emptied for
  // them too, or the next reply would be added to old records.
  EXPECT_TRUE(trafficClient.liveTraffic.empty());
  EXPECT_TRUE(trafficClient.collectSeen.load());

  // Stopped on request: nothing reported, the Weather Reader left alone.
  EXPECT_TRUE(reportedStops.empty());
  EXPECT_FALSE(weatherClient.stopRequested.load());
  EXPECT_EQ(mainWindowState.trafficLight.load(), 3);
  EXPECT_EQ(activeThreads.load(), 0);
  const std::vector<std::string> lines = log_.lines();
  EXPECT_TRUE(contains(lines, "          Traffic Reader connected"));
  EXPECT_FALSE(contains(lines, "RT API"));
}

TEST_F(TrafficReaderTest, EachFailureLeadsToItsAction) {
  // goesOn keeps the live loop running. restart and readerError both end the reader through the
  // hook and differ only in the flag passed. userMessage ends it without the hook and tells the
  // user through the status line.
  enum class Action { goesOn, restart, readerError, userMessage };
  struct Case {
    const char* name;
    LiveEndpoint endpoint;
    LiveFault fault;
    Action action;
    const char* logged;
  };
  // A failed history never ends the reader, whatever the cause; in the live loop it depends on the
  // status. A status that is not an integer is treated as 100, which the loop handles as an error,
  // while a reply that cannot be parsed at all is just logged and followed by the next request.
  const Case cases[] = {
      {"live 406", LiveEndpoint::traffic, LiveFault::withStatus(406), Action::goesOn, "===> curl traffic msg "},
      {"live reply not JSON", LiveEndpoint::traffic, LiveFault::of(LiveFaultKind::malformedJson), Action::goesOn,
       "===> traffic exception: "},
      {"live reply empty", LiveEndpoint::traffic, LiveFault::of(LiveFaultKind::emptyBody), Action::goesOn,
       "===> traffic receive: empty content"},
      {"live data an array", LiveEndpoint::traffic, LiveFault::of(LiveFaultKind::dataAsArray), Action::goesOn,
       "===> traffic exception: "},
      {"live reply cut off", LiveEndpoint::traffic, LiveFault::of(LiveFaultKind::dropped), Action::goesOn,
       " curl traffic code_t: "},
      {"history 500", LiveEndpoint::history, LiveFault::withStatus(500), Action::goesOn, "===> buffer failed 500"},
      {"history not JSON", LiveEndpoint::history, LiveFault::of(LiveFaultKind::malformedJson), Action::goesOn,
       "===> buffer traffic exception: "},
      {"history no integer status", LiveEndpoint::history, LiveFault::of(LiveFaultKind::statusAsText), Action::goesOn,
       "===> buffer failed 100"},
      {"live 401", LiveEndpoint::traffic, LiveFault::withStatus(401), Action::restart,
       "===> re-authentication to RT API is needed, restart VNTR_P3D"},
      {"live 400", LiveEndpoint::traffic, LiveFault::withStatus(400), Action::readerError,
       "===> Traffic RT API: parameter fault"},
      {"live 500", LiveEndpoint::traffic, LiveFault::withStatus(500), Action::readerError,
       "===> Traffic RT API error: 500"},
      {"live no integer status", LiveEndpoint::traffic, LiveFault::of(LiveFaultKind::statusAsText), Action::readerError,
       "===> Traffic RT API error: 100"},
      {"live 402", LiveEndpoint::traffic, LiveFault::withStatus(402), Action::userMessage,
       "402: the RealTraffic service refused the traffic request for this licence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.clearFaults();
    const bool goesOn = c.action == Action::goesOn;
    // A failure that goes on comes once; one that ends the reader comes every time.
    service_.setFault(c.endpoint, c.fault, goesOn ? 1 : FakeLiveService::kPersistent);
    // A reader that goes on needs the stop after four requests, or the join would never return.
    // The other cases get no limit, so the reader can only end through its own handling of the
    // failure.
    stopAfter(goesOn ? 4 : 0);
    // The previous case leaves these raised, and the reader would then stop before it met the new
    // fault.
    trafficClient.stopRequested = false;
    weatherClient.stopRequested = false;
    reportedStops.clear();
    gf_resetStatusLine();
    // The service and the log keep counting across the cases, so each case is measured from the
    // values noted before its run.
    const std::size_t before = service_.requestCount(LiveEndpoint::traffic);
    const std::size_t logged = logSize();

    runReader();

    const std::vector<std::string> lines = logSince(logged);
    EXPECT_TRUE(contains(lines, c.logged)) << testing::PrintToString(lines);
    EXPECT_EQ(mainWindowState.trafficLight.load(), 3);
    switch (c.action) {
      case Action::goesOn:
        EXPECT_GE(service_.requestCount(LiveEndpoint::traffic) - before, 2u) << "the live loop went on";
        EXPECT_TRUE(reportedStops.empty());
        EXPECT_FALSE(weatherClient.stopRequested.load());
        break;
      case Action::restart:
      case Action::readerError:
        ASSERT_EQ(reportedStops.size(), 1u);
        EXPECT_EQ(reportedStops[0], c.action == Action::restart);
        EXPECT_TRUE(weatherClient.stopRequested.load()) << "a failing reader stops the other";
        // The fault is persistent, so one live request means that the reader gave up at once and
        // did not retry.
        EXPECT_EQ(service_.requestCount(LiveEndpoint::traffic) - before, 1u);
        break;
      case Action::userMessage:
        EXPECT_TRUE(reportedStops.empty()) << "no system error for a refused licence";
        EXPECT_TRUE(weatherClient.stopRequested.load());
        // A search from position 0 that returns 0 means that the text starts with this message.
        EXPECT_EQ(gf_statusLineSnapshot().errorText.rfind("402: the RealTraffic service refused", 0), 0u)
            << gf_statusLineSnapshot().errorText;
        break;
    }
  }
}

TEST_F(TrafficReaderTest, TimeShiftTheLicenceDoesNotAllowIsNamedToTheUser) {
  service_.setMaxTimeOffset(60);
  // Twice what the service was just told to allow. No stop is arranged, so the refusal itself has
  // to end the reader.
  trafficClient.toffset = 120;
  runReader();
  EXPECT_TRUE(reportedStops.empty());
  EXPECT_FALSE(readerError.load());
  EXPECT_TRUE(weatherClient.stopRequested.load());
  const std::string error = gf_statusLineSnapshot().errorText;
  EXPECT_NE(error.find("time shift of 120 minutes"), std::string::npos) << error;
  EXPECT_TRUE(contains(log_.lines(), "===> 403: the RealTraffic licence does not allow the traffic request"));
}

TEST_F(TrafficReaderTest, TheRealReportEndsTheProgramThroughTheReaderError) {
  // Puts the real report back in place of the recording one, to follow the failure as far as the
  // program's error flag.
  trafficReaderStopped = gf_onTrafficReaderStopped;
  service_.setFault(LiveEndpoint::traffic, LiveFault::withStatus(500));
  runReader();
  EXPECT_TRUE(readerError.load());
  EXPECT_FALSE(exitRequested.load());
  // Named as itself, not as the other reader.
  EXPECT_TRUE(contains(log_.lines(), "The TrafficReader has stopped with an error"));
  EXPECT_FALSE(contains(log_.lines(), "WeatherReader"));
  EXPECT_FALSE(trafficClient.readerRunning.load()) << "the exit would wait for it";
}

// The exit stops both readers and waits until they have ended, at most for its bound; the
// program clock tells how long it waited.
TEST_F(TrafficReaderTest, TheExitWaitsForTheReadersOnlyUntilTheyHaveEnded) {
  service_.setFault(LiveEndpoint::traffic, LiveFault::slowBy(std::chrono::minutes(10)));
  // Taken after the constructor's authentication, so two more requests mean that the history has
  // been answered and the live request has arrived.
  const std::size_t sent = service_.requests().size();
  std::thread reader(gf_trafficReader);
  ASSERT_TRUE(service_.waitForRequests(sent + 2, std::chrono::seconds(20)));
  // The reader waits for the live reply.
  EXPECT_TRUE(trafficClient.readerRunning.load());
  auto before = clock_.steadyNow();
  gf_stopReaders(std::chrono::seconds(3));
  EXPECT_TRUE(weatherClient.stopRequested.load());
  EXPECT_TRUE(trafficClient.stopRequested.load());
  reader.join();
  EXPECT_FALSE(trafficClient.readerRunning.load());
  EXPECT_LE(clock_.steadyNow() - before, std::chrono::seconds(3));
  EXPECT_TRUE(reportedStops.empty());

  // Nothing runs: no wait at all.
  before = clock_.steadyNow();
  gf_stopReaders(std::chrono::seconds(3));
  // The manual clock moves only when something waits on it, so an unchanged time proves that there
  // was no wait.
  EXPECT_EQ(clock_.steadyNow(), before);
  // A reader that does not end: the bound.
  weatherClient.readerRunning = true;
  // Only the flag is raised and no thread stands behind it, so nothing will ever lower it and the
  // wait must run to exactly 3 s.
  before = clock_.steadyNow();
  gf_stopReaders(std::chrono::seconds(3));
  EXPECT_EQ(clock_.steadyNow() - before, std::chrono::seconds(3));
  // Lowered again because the flag is global; any later stop of the readers would otherwise wait
  // its full bound.
  weatherClient.readerRunning = false;
}

TEST_F(TrafficReaderTest, StopEndsAReaderWaitingForAReply) {
  // The live reply would take a minute; the stop must not wait for it.
  service_.setFault(LiveEndpoint::traffic, LiveFault::slowBy(std::chrono::minutes(1)));
  const std::size_t sent = service_.requests().size();
  std::thread reader(gf_trafficReader);
  // The history and the live request that hangs.
  const bool waiting = service_.waitForRequests(sent + 2, std::chrono::seconds(20));
  trafficClient.stopRequested = true;
  reader.join();
  ASSERT_TRUE(waiting);
  EXPECT_TRUE(reportedStops.empty());
  EXPECT_FALSE(weatherClient.stopRequested.load());
  // The broken-off request must not be taken for a failure of the service, which would be logged
  // with these words and reported.
  EXPECT_FALSE(contains(log_.lines(), "RT API"));
  EXPECT_EQ(mainWindowState.trafficLight.load(), 3);
}

TEST_F(TrafficReaderTest, WithoutASessionTheReaderStopsWithAnError) {
  trafficClient.setGuid({});
  runReader();
  ASSERT_EQ(reportedStops.size(), 1u);
  EXPECT_FALSE(reportedStops[0]);
  // The 0 means that no reply gave a status: without a GUID the reader ends before it sends
  // anything, as the request counts below confirm.
  EXPECT_TRUE(contains(log_.lines(), "===> Traffic RT API error: 0"));
  EXPECT_EQ(service_.requestCount(LiveEndpoint::traffic) + service_.requestCount(LiveEndpoint::history), 0u);
}

// The Traffic Reader against replies written out by hand, with a session open and time stepped by
// a manual clock.
class ScriptedTrafficReader : public ::testing::Test {
 protected:
  // No authentication takes place here. The scripted server does not look at the GUID, so any text
  // that is not empty will do.
  ScriptedTrafficReader() : clock_(startSeconds), scoped_(clock_) {
    SERVICE_HOST.setLive(server_.baseUrl());
    trafficClient.setGuid("5f0c-guid");
    trafficClient.stopRequested = false;
    weatherClient.stopRequested = false;
    trafficClient.rrl = 2000;
    trafficClient.liveTraffic.clear();
    trafficClient.setReferencePosition(schiphol);
    injectionRadiusNm = 40.0;
    parkAirport.set(AirportRecord{"EHAM", "AMS", schiphol.lat, schiphol.lon, -11.0});
    clearFeed();
    engineTick = 100;
    reportedStops.clear();
    trafficReaderStopped = recordStop;
  }
  ~ScriptedTrafficReader() override {
    trafficReaderStopped = gf_onTrafficReaderStopped;
    trafficClient.setGuid({});
    // A scripted reply can change the pace kept in the shared client, so it is set back for the
    // tests that follow.
    trafficClient.rrl = 2000;
  }

  // Runs the reader on its own thread; the traffic request with this index (the history being
  // the first) stops it, unless a failure ends it before.
  void runUntilRequest(std::size_t stopIndex) {
    server_.onRequest([stopIndex](const std::string& path, std::size_t index) {
      // The index counts from zero with the history as 0, so a stop index of 3 gives four
      // requests: the history and three live ones. The hook runs before the reply goes out, so the
      // stop is already raised when the reader receives it.
      if (path == "/v4/traffic" && index >= stopIndex) trafficClient.stopRequested = true;
    });
    std::thread reader(gf_trafficReader);
    reader.join();
  }

  testing_support::LogFixture log_;
  os::ManualClock clock_;
  os::ScopedClock scoped_;
  feed_test::ServiceTestServer server_;
};

// An airborne B738 2.6 nm from Schiphol, as the service sends it.
const char* const scriptedAircraft = R"([
    "4ca7b5", 52.3412, 4.8123, 243.8, 3500, 185.2, "1234", "X", "B738", "EI-DWF",
    1709208000.52, "EHAM", "LEBL", "RYR1AB", "FR1AB", -640, 0, "X_adsb_icao", 3650, 3600,
    190.3, 0.78, 7, 2.5, 241.1, 241.5, 1012.8, 36000, "A3", 5.2,
    null, null, "none", 10, null, 1709208000.1, "1", 0, null, "MODE_S",
    0, 0, null, 186, 0, 8, null, 0])";

TEST_F(ScriptedTrafficReader, WholeNumbersWrittenAsFloatsKeepTheLoopGoing) {
  const std::string history =
      std::string(R"({"status":200.0,"rrl":2500.0,"data":{"buffer_0":{"4ca7b5":)") + scriptedAircraft + "}}}";
  const std::string live = std::string(R"({"status":200.0,"rrl":2500.0,"data":{"4ca7b5":)") + scriptedAircraft + "}}";
  // The second reply serves all the live requests, because the server repeats its last one.
  server_.script("/v4/traffic", std::vector<std::string>{history, live});
  runUntilRequest(3);

  const auto requests = server_.requests("/v4/traffic");
  ASSERT_EQ(requests.size(), 4u) << "the history and three live requests";
  // The gap after the history is included, so the pace must already come from the history's reply:
  // the client started at 2000 ms and the replies say 2500.
  for (std::size_t i = 1; i < requests.size(); ++i)
    EXPECT_EQ(requests[i].at - requests[i - 1].at, std::chrono::milliseconds(2500)) << i;
  EXPECT_TRUE(reportedStops.empty());
  EXPECT_FALSE(weatherClient.stopRequested.load());
  EXPECT_FALSE(contains(log_.lines(), "RT API"));
  EXPECT_FALSE(contains(log_.lines(), "buffer failed"));
  EXPECT_TRUE(trafficClient.collectSeen.load());
  std::lock_guard lock(feedBufferMutex);
  ASSERT_EQ(historyBuffer.size(), 1u) << "the history";
  // The later live replies carry the same aircraft but find the buffer still full, so the count
  // stays at one.
  ASSERT_EQ(feedBuffer.size(), 1u) << "the first live reply";
  EXPECT_EQ(feedBuffer[0].hexId, 0x4ca7b5u);
}

TEST_F(ScriptedTrafficReader, AStatusWithAFractionIsNoStatus) {
  server_.script("/v4/traffic", std::vector<std::string>{R"({"status":200,"data":{}})", R"({"status":200.5})"});
  // Index 10 is only a backstop against an endless run. The reader has to end by itself at the
  // second request, as the count below checks.
  runUntilRequest(10);
  ASSERT_EQ(reportedStops.size(), 1u);
  EXPECT_FALSE(reportedStops[0]);
  EXPECT_TRUE(contains(log_.lines(), "===> Traffic RT API error: 100"));
  EXPECT_EQ(server_.requests("/v4/traffic").size(), 2u);
}

TEST_F(ScriptedTrafficReader, RepliesThatAreNoObjectsAreLoggedAndTheLoopGoesOn) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;  // history first
    const char* logged;
  };
  const std::string good = R"({"status":200,"data":{}})";
  const Case cases[] = {
      {"history an array",
       {"[1,2]", good},
       "===> buffer traffic exception: the reply is a JSON array where an object is expected"},
      {"live a number",
       {good, "5", good},
       "===> traffic exception: the reply is a JSON number where an object is expected"},
      {"live a text",
       {good, R"("x")", good},
       "===> traffic exception: the reply is a JSON string where an object is expected"},
      {"live null",
       {good, "null", good},
       "===> traffic exception: the reply is a JSON null where an object is expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case, because the position in the reply list is counted per server
    // and would otherwise start at the last reply of the script.
    feed_test::ServiceTestServer server;
    SERVICE_HOST.setLive(server.baseUrl());
    server.script("/v4/traffic", c.replies);
    server.onRequest([](const std::string& path, std::size_t index) {
      // Stops at the history and three live requests, so at least one good reply follows the bad
      // one and shows that the loop survived it.
      if (path == "/v4/traffic" && index >= 3) trafficClient.stopRequested = true;
    });
    trafficClient.stopRequested = false;
    weatherClient.stopRequested = false;
    reportedStops.clear();
    const std::size_t logged = log_.lines().size();
    // Started directly, since runUntilRequest would set its hook on the fixture's server and not
    // on this one.
    std::thread reader(gf_trafficReader);
    reader.join();
    const std::vector<std::string> lines = log_.lines();
    const std::vector<std::string> since(lines.begin() + static_cast<std::ptrdiff_t>(logged), lines.end());
    EXPECT_TRUE(contains(since, c.logged)) << testing::PrintToString(since);
    EXPECT_FALSE(contains(since, "RT API")) << testing::PrintToString(since);
    EXPECT_EQ(server.requests("/v4/traffic").size(), 4u) << "the live loop went on";
    EXPECT_TRUE(reportedStops.empty());
    EXPECT_FALSE(weatherClient.stopRequested.load());
  }
}

// A value the request carries that cannot be URL-encoded (libcurl's limit on one value):
// building the request fails before anything is sent.
const std::string unencodableGuid(8'100'000, '&');

TEST_F(ScriptedTrafficReader, ARequestThatCannotBeBuiltIsLoggedAndTheReaderGoesOn) {
  // Checks the premise first: if this value could be encoded, the requests would go out and the
  // rest of the test would prove nothing.
  ASSERT_THROW(gf_formBody({{"GUID", unencodableGuid}}), std::bad_alloc);
  server_.script("/v4/traffic", std::vector<std::string>{R"({"status":200,"data":{}})"});
  trafficClient.setGuid(unencodableGuid);
  // Once the live loop has logged its failure, the session is given a usable GUID again: the
  // loop must still be there to send with it.
  std::atomic<bool> done{false};
  std::thread watcher([this, &done] {
    // Measured in real time, because the manual clock says nothing about how long the test has
    // been running.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < until) {
      // The history's own line reads "===> buffer traffic exception: " and does not match, so the
      // GUID is replaced only after the live loop has failed too.
      if (contains(log_.lines(), "===> traffic exception: ")) {
        trafficClient.setGuid("5f0c-guid");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Reached when the time runs out or the run is over. After a timeout this is what lets the
    // reader end, so the join does not hang.
    trafficClient.stopRequested = true;
  });
  // The failed requests never reach the server and are not counted there, so index 0 and 1 are
  // both live requests sent with the usable GUID.
  runUntilRequest(1);
  done = true;
  watcher.join();

  const std::vector<std::string> lines = log_.lines();
  EXPECT_TRUE(contains(lines, "===> buffer traffic exception: std::bad_alloc")) << testing::PrintToString(lines);
  // The status stays 0 because no reply was ever received.
  EXPECT_TRUE(contains(lines, "===> buffer failed 0"));
  EXPECT_TRUE(contains(lines, "===> traffic exception: std::bad_alloc"));
  EXPECT_FALSE(contains(lines, "RT API"));
  EXPECT_EQ(server_.requests("/v4/traffic").size(), 2u) << "live requests sent after the failures";
  EXPECT_TRUE(reportedStops.empty());
  EXPECT_FALSE(weatherClient.stopRequested.load());
}

// Replies written out by hand: the history's missing buffer and members, and an empty live reply.
TEST(TrafficReaderScripted, MissingBufferKeepsTheDelaysEmptyLiveReplyClearsTheCount) {
  testing_support::LogFixture log;
  os::ManualClock clock(startSeconds);
  os::ScopedClock scoped(clock);
  feed_test::ServiceTestServer server;
  SERVICE_HOST.setLive(server.baseUrl());
  // An airborne B738 2.6 nm from Schiphol, as the service sends it.
  const std::string aircraft = R"([
    "4ca7b5", 52.3412, 4.8123, 243.8, 3500, 185.2, "1234", "X", "B738", "EI-DWF",
    1709208000.52, "EHAM", "LEBL", "RYR1AB", "FR1AB", -640, 0, "X_adsb_icao", 3650, 3600,
    190.3, 0.78, 7, 2.5, 241.1, 241.5, 1012.8, 36000, "A3", 5.2,
    null, null, "none", 10, null, 1709208000.1, "1", 0, null, "MODE_S",
    0, 0, null, 186, 0, 8, null, 0])";
  // buffer_2 is left out altogether, and the null and the empty array stand for aircraft without
  // data, which must be skipped without losing the good record beside them.
  const std::string history = R"({"status": 200, "rrl": 2000, "data": {
      "buffer_0": {"4ca7b5": )" +
                              aircraft + R"(, "000001": null},
      "buffer_1": {"4ca7b5": )" +
                              aircraft + R"(},
      "buffer_3": {"4ca7b5": )" +
                              aircraft + R"(},
      "buffer_4": {"4ca7b5": )" +
                              aircraft + R"(, "000002": []}}})";
  server.script("/v4/traffic", std::vector<std::string>{history, R"({"status": 200, "rrl": 2000, "data": {}})"});
  server.onRequest([](const std::string& path, std::size_t index) {
    // Index 2 is the second live request, so the empty live reply has been received once before
    // the reader is told to stop.
    if (path == "/v4/traffic" && index == 2) trafficClient.stopRequested = true;
  });
  trafficClient.setGuid("5f0c-guid");
  trafficClient.stopRequested = false;
  weatherClient.stopRequested = false;
  trafficClient.setReferencePosition(schiphol);
  injectionRadiusNm = 40.0;
  parkAirport.set(AirportRecord{"EHAM", "AMS", schiphol.lat, schiphol.lon, -11.0});
  clearFeed();
  engineTick = 100;
  reportedStops.clear();
  trafficReaderStopped = recordStop;

  std::thread reader(gf_trafficReader);
  reader.join();
  trafficReaderStopped = gf_onTrafficReaderStopped;

  std::lock_guard lock(feedBufferMutex);
  std::vector<std::int32_t> dues;
  for (const LiveTrafficRecord& record : historyBuffer) dues.push_back(record.point.dueTick);
  // Each buffer holds one record, which is its own median, so the due tick is 100 + 600 x the
  // buffer's number: 0, 1, 3 and 4 give 100, 700, 1900 and 2500. Closing the gap instead would
  // give 1300 and 1900 for the last two.
  EXPECT_EQ(dues, (std::vector<std::int32_t>{100, 700, 1900, 2500})) << "buffer_2 is missing, its delay skipped";
  EXPECT_TRUE(feedBuffer.empty());
  EXPECT_EQ(trafficClient.liveCount.load(), 0);
  EXPECT_EQ(trafficClient.dataTime.load(), 0.0);
  EXPECT_TRUE(reportedStops.empty());
  EXPECT_EQ(server.requests("/v4/traffic").size(), 3u);
  trafficClient.setGuid({});
}

}  // namespace
