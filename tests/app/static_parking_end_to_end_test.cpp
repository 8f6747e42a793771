// Static parking end to end: the main loop's step driven on a stepped clock against the
// simulated simulator, with the fake live service answering the parked-traffic request on its
// worker and live replies of the service's Schiphol scenario handed to the feed as the Traffic
// Reader hands them over. The park airport is chosen by the cycle from a parking file among the
// user's airports and a learned file below airports/learned; what the tests look at is what the
// simulator received and what the program logged and saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "airports/airport_file.h"
#include "airports/airport_file_io.h"
#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "app/main_loop.h"
#include "engine/engine_state.h"
#include "engine/feed_intake.h"
#include "fake_live_service/fake_live_service.h"
#include "fake_live_service/scenario.h"
#include "feed/feed_handover.h"
#include "feed/parked_traffic_request.h"
#include "feed/reply_json.h"
#include "feed/service_client.h"
#include "parking/parking_services.h"
#include "parking/plan/plan_hooks.h"
#include "parking/plan/static_plan.h"
#include "platform/format.h"
#include "refdata/airports_database.h"
#include "refdata/livery_indexes.h"
#include "refdata/reference_database.h"
#include "shell/file_layout.h"
#include "shell/geometry.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/time_slots.h"
#include "simlink/link_fixture.h"
#include "simlink/link_state.h"
#include "simlink/requests.h"
#include "simlink/user_aircraft.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
namespace tl = hvl::tools;
namespace fk = hvl::fakesim;
using namespace std::chrono_literals;

// Wednesday 6 March 2024, 10:05 UTC: half-hour 20 of weekday 3, and 20 minutes later still.
constexpr std::int64_t startEpoch = 1'709'719'500;
constexpr double fieldFt = -11.0;
constexpr hvl::LatLon schiphol{52.3086, 4.7639};
// The user's aircraft on the apron, on no stand and away from every taxi path of the scenario.
constexpr hvl::LatLon userApron{52.3000, 4.7800};
constexpr const char* publisher = "Pub";

struct StandSpec {
  const char* id;
  hvl::LatLon position;
  double radiusMetres;
};

// The scenario's stands at its positions (its parked aircraft and its arrival's E20), E21 close
// beside E20 so that the two overlap, and two remote stands that only learned options fill. The
// radii take the wingspans of the aircraft parked there, so that no stand is widened on the way.
const std::vector<StandSpec>& stands() {
  static const std::vector<StandSpec> list = {
      {"E18", {52.3098, 4.7694}, 31}, {"E20", {52.3104, 4.7703}, 31}, {"E21", {52.3106, 4.7708}, 31},
      {"E22", {52.3110, 4.7711}, 25}, {"F4", {52.3119, 4.7648}, 33},  {"F7", {52.3127, 4.7660}, 25},
      {"D3", {52.3088, 4.7612}, 25},  {"D7", {52.3082, 4.7628}, 30},  {"D14", {52.3073, 4.7667}, 25},
      {"H3", {52.3058, 4.7638}, 25},  {"D22", {52.3093, 4.7598}, 25}, {"B13", {52.3112, 4.7598}, 25},
      {"L1", {52.2950, 4.7900}, 25},  {"L2", {52.2940, 4.7920}, 25},
  };
  return list;
}

const StandSpec& standSpec(const std::string& id) {
  for (const StandSpec& s : stands())
    if (id == s.id) return s;
  throw std::runtime_error("no stand " + id);
}

// The liveries installed in the simulator and in the livery indexes, one per airline and type
// the parked aircraft and the arrival can show. The indexes keep views of these titles.
struct Livery {
  const char* airline;
  const char* type;
  const char* title;
};
const std::vector<Livery>& liveries() {
  static const std::vector<Livery> list = {
      {"KLM", "A332", "Parked KLM Airbus A330-200"},   {"KLM", "B789", "Parked KLM Boeing 787-9"},
      {"KLM", "B77W", "Parked KLM Boeing 777-300ER"},  {"TRA", "B738", "Parked Transavia Boeing 737-800"},
      {"EZY", "A320", "Parked easyJet Airbus A320"},   {"KLM", "E190", "Parked KLM Cityhopper E190"},
      {"DLH", "A321", "Parked Lufthansa Airbus A321"}, {"KLM", "B738", "Parked KLM Boeing 737-800"},
      {"PVT", "A320", "Parked Private Airbus A320"},
  };
  return list;
}

struct TypeData {
  const char* type;
  double halfSpanMetres;
  bool heavy;
};
constexpr TypeData types[] = {{"A332", 30.2, true},  {"B789", 30.0, true},  {"B77W", 32.4, true}, {"B738", 17.9, false},
                              {"A320", 17.9, false}, {"E190", 14.3, false}, {"A321", 17.9, false}};

// A learned occupancy of a stand for the test's weekday, around the test's half-hours.
struct LearnedSpec {
  const char* stand;
  const char* airline;
  const char* type;
  const char* registration;
  const char* callsign;
};

double metresBetween(const hvl::LatLon& a, const hvl::LatLon& b) { return hvl::gf_distanceNm(a, b) * 1852.0; }

const hvl::ParkingPosition* standNamed(const std::string& id) {
  for (const hvl::ParkingPosition& s : hvl::parkingPositions)
    if (s.id == id) return &s;
  return nullptr;
}

bool endsWith(const std::string& text, char c) { return !text.empty() && text.back() == c; }

class StaticParkingEndToEnd : public link_testing::LinkFixture {
 protected:
  StaticParkingEndToEnd() : LinkFixture(groundSettings(), userOnApron()), cwd_(work_.path()) {
    clock.setSystemSeconds(startEpoch);
    hvl::gf_setEngineHooks();
    hvl::gf_setStaticParkingHooks();

    hvl::LOG.liveValue = true;
    hvl::WEEK.liveValue = false;
    hvl::SIM_TIME.liveValue = false;
    hvl::AUTO_RANGE.liveValue = false;
    hvl::MAX_LIVE.liveValue = -1;
    hvl::CUSTOM_PARKING_PERCENTAGE.setClamped(100);  // every stand may get an aircraft
    // The service's parked aircraft seen in the last two half-hours only (F4, E18, H3).
    hvl::MAX_FIT.setClamped(2);
    hvl::airportList = {{"EHAM", "AMS", schiphol.lat, schiphol.lon, fieldFt}};
    for (const TypeData& t : types) {
      hvl::validModels.insert(t.type);
      (t.heavy ? hvl::heavyTypes : hvl::largeTypes).insert(t.type);
      hvl::halfSpans[t.type] = t.halfSpanMetres / 1852.0;
    }
    for (const Livery& l : liveries()) {
      sim.installTitle(l.title, l.type);
      hvl::matchingMaps[0][l.airline][l.type].push_back(l.title);
      hvl::genericMaps[0][l.type].push_back(l.title);
    }

    hvl::SERVICE_HOST.setLive(service_.baseUrl());
    int status = 0;
    EXPECT_TRUE(hvl::requestAuth(status, "TEST-LICENCE-0001"));
    hvl::trafficClient.setGuid(hvl::weatherClient.guid());
    hvl::trafficClient.toffset = 0;
    hvl::trafficClient.setReferencePosition(schiphol);
    hvl::trafficClient.qnh = 1013;
    hvl::trafficClient.parkElevation = fieldFt;
    hvl::trafficClient.parkElevationSet = true;
    hvl::injectionRadiusNm = 50.0;
    hvl::injectionRadiusMeters = 50 * 1852;

    writeAirportFile();
  }
  ~StaticParkingEndToEnd() override {
    // Closed while the working folder is still the test's: a test that stopped half-way would
    // otherwise have its learned file saved by the next test's reset into the folder it ran from.
    hvl::lf_closeParkAirport();
    hvl::gf_cancelStaticParking();
    // A parked-traffic request still under way reads the clock and the service of this test.
    hvl::gf_waitParkedTrafficFetch();
    hvl::trafficClient.setGuid({});
    hvl::trafficClient.liveTraffic.clear();
    hvl::liveActs.clear();
    hvl::parkedActs.clear();
    hvl::parkingPositions.clear();
    hvl::gf_resetLiveIndex();
  }

  static fk::FakeSimSettings groundSettings() {
    fk::FakeSimSettings s;
    s.groundElevationFeet = fieldFt;
    return s;
  }
  static fk::AircraftState userOnApron() {
    fk::AircraftState user = fk::FakeSimulator::defaultUser();
    user.pose.lat = userApron.lat;
    user.pose.lon = userApron.lon;
    user.pose.altitude = fieldFt;
    user.onGround = true;
    user.heightAboveGround = 0.0;
    user.groundSpeed = 0.0;
    return user;
  }

  tl::FakeLiveServiceOptions serviceOptions() {
    tl::FakeLiveServiceOptions options;
    options.now = [this] { return systemSeconds(); };
    return options;
  }
  // The simulated simulator counts its seconds from its start, when the stepped clock stood at 0.
  double simSeconds() { return std::chrono::duration<double>(clock.steadyNow().time_since_epoch()).count(); }
  double systemSeconds() { return std::chrono::duration<double>(clock.systemNow().time_since_epoch()).count(); }

  static fs::path airportFilePath() { return hvl::myThirdpartyFolder / "EHAM.xml"; }
  static fs::path learnedFilePath() { return hvl::learnedThirdpartyFolder / publisher / "EHAM.xml"; }

  static std::vector<hvl::ParkingPosition> standRecords() {
    std::vector<hvl::ParkingPosition> records;
    for (const StandSpec& s : stands())
      records.push_back(hvl::ParkingPosition::make(s.id, {}, s.position.lat, s.position.lon, 0.0, s.radiusMetres, false,
                                                   false, false));
    return records;
  }

  static void writeAirportFile() {
    fs::create_directories(hvl::myThirdpartyFolder);
    hvl::AirportFile file;
    file.ident = "EHAM";
    file.airportName = "Schiphol";
    file.publisher = publisher;
    file.altitude = static_cast<std::int32_t>(fieldFt);
    file.stands = standRecords();
    ASSERT_TRUE(hvl::gf_writeApf(file, airportFilePath(), false));
  }

  // The learned file of an earlier visit: each option holds today's half-hours 16 to 26.
  static void writeLearnedFile(const std::vector<LearnedSpec>& learned) {
    const hvl::DaySlot today = hvl::gf_currentDaySlot();
    hvl::HalfHourSet hours;
    for (int h = 16; h <= 26; ++h) hours.set(static_cast<std::size_t>(h));
    std::vector<hvl::ParkingPosition> records = standRecords();
    for (const LearnedSpec& l : learned) {
      auto it = std::find_if(records.begin(), records.end(), [&](const auto& s) { return s.id == l.stand; });
      ASSERT_NE(it, records.end()) << l.stand;
      it->options.emplace_back(l.airline, l.type, l.registration, l.callsign, hours,
                               static_cast<std::int32_t>(it->options.size()) + 1,
                               static_cast<std::int32_t>(hvl::gf_daySlotWeekday(today)), true, false);
    }
    records.erase(std::remove_if(records.begin(), records.end(), [](const auto& s) { return s.options.empty(); }),
                  records.end());
    fs::create_directories(learnedFilePath().parent_path());
    hvl::AirportFile file;
    file.ident = "EHAM";
    file.airportName = "Schiphol";
    file.publisher = publisher;
    file.altitude = static_cast<std::int32_t>(fieldFt);
    file.stands = std::move(records);
    ASSERT_TRUE(hvl::gf_writeApf(file, learnedFilePath(), true));
  }

  // One step of the main loop as the program runs it: the step, 10 ms, the simulator's messages.
  // A parked-traffic answer under way is waited for in real time while the simulated time stands
  // still, so that the plan is the one of an answer that came at once.
  void step() {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (hvl::gf_parkedTrafficFetchPending() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(1ms);
      hvl::gf_staticParkingStep();
    }
    hvl::lf_mainLoopStep();
    if (replay_) replay_();
    clock.advance(10ms);
    dispatch();
    afterStep();
  }
  void runSeconds(double seconds) {
    const auto steps = static_cast<long>(std::lround(seconds * 100));
    for (long i = 0; i < steps; ++i) step();
  }
  // Runs until the condition holds, at most the given simulated seconds; whether it held.
  bool runUntil(const std::function<bool()>& reached, double seconds) {
    const auto steps = static_cast<long>(std::lround(seconds * 100));
    for (long i = 0; i < steps; ++i) {
      if (reached()) return true;
      step();
    }
    return reached();
  }

  // After every step: the simulator objects the program holds as static aircraft, and the first
  // step at which a live aircraft turns into a stand, with the watched parked object's state then.
  void afterStep() {
    for (const hvl::Act& a : hvl::parkedActs)
      if (a.objectId != 0) parkedObjectIds_.insert(a.objectId);
    if (enteringAt_ || watchedObject_ == 0) return;
    for (const hvl::LiveAct& a : hvl::liveActs) {
      if (a.phase != hvl::FlightPhase::enteringStand) continue;
      enteringAt_ = simSeconds();
      watchedStillThere_ = std::any_of(hvl::parkedActs.begin(), hvl::parkedActs.end(), [&](const hvl::Act& p) {
        return p.objectId == watchedObject_ && p.state != hvl::ActState::removing;
      });
    }
  }

  void startSession() {
    connectAndRegister();
    hvl::gf_requestUserOnGround();
    hvl::gf_reserveTrafficContainers();
    hvl::simRunning = true;
    hvl::gf_setFeedBufferGate(true);
    hvl::hh_now = hvl::gf_currentDaySlot();
  }

  // The parked aircraft the simulator holds now, by object id.
  std::vector<fk::FakeObject> parkedObjects() const {
    std::vector<fk::FakeObject> found;
    for (const fk::FakeObject& o : sim.objects())
      if (parkedObjectIds_.contains(o.id)) found.push_back(o);
    return found;
  }
  std::vector<fk::FakeObject> livingParkedObjects() const {
    std::vector<fk::FakeObject> found;
    for (const fk::FakeObject& o : parkedObjects())
      if (!o.removedAt) found.push_back(o);
    return found;
  }
  static std::size_t activeParked() {
    return static_cast<std::size_t>(std::count_if(hvl::parkedActs.begin(), hvl::parkedActs.end(),
                                                  [](const hvl::Act& a) { return a.state == hvl::ActState::active; }));
  }
  // The placement has emptied the plan and every aircraft it placed is active in the simulator.
  static bool placementDone() {
    if (!hvl::staticPlan.empty() || hvl::parkedActs.empty() || !hvl::staticCreateQueue.empty()) return false;
    return std::all_of(hvl::parkedActs.begin(), hvl::parkedActs.end(),
                       [](const hvl::Act& a) { return a.state == hvl::ActState::active; });
  }

  // The parked-traffic requests the service has answered.
  std::size_t parkedRequests() const {
    std::size_t count = 0;
    const std::vector<tl::LoggedRequest> requests = service_.requests();
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const auto fields = service_.formFields(i);
      const auto query = fields.find("querytype");
      if (query != fields.end() && query->second == "parkedtraffic") ++count;
    }
    return count;
  }

  bool logged(const std::string& part) const {
    for (const std::string& line : log.lines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> loggedWith(const std::string& part) const {
    std::vector<std::string> found;
    for (const std::string& line : log.lines())
      if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
  }

  void setUser(const hvl::LatLon& at, bool onGround, double heightFt) {
    fk::AircraftState user = userOnApron();
    user.pose.lat = at.lat;
    user.pose.lon = at.lon;
    user.pose.altitude = fieldFt + heightFt;
    user.onGround = onGround;
    user.heightAboveGround = heightFt;
    user.groundSpeed = onGround ? 0.0 : 250.0;
    sim.setUserAircraft(user);
  }
  // Flies the user from the apron straight north at 1 nm a second (the link takes a jump of more
  // than 10 nm between two answers for a teleport) until it is the given distance away.
  void flyNorth(double nm, double heightFt) {
    for (double d = 1.0; d <= nm; d += 1.0) {
      setUser({userApron.lat + d / 60.0, userApron.lon}, false, heightFt);
      runSeconds(1.0);
    }
  }
  void flyBack(double fromNm) {
    for (double d = fromNm - 1.0; d >= 0.0; d -= 1.0) {
      setUser({userApron.lat + d / 60.0, userApron.lon}, d <= 0.0, d <= 0.0 ? 0.0 : 3000.0);
      runSeconds(1.0);
    }
  }

  // The scenario's flight with its callsign (its first key), its livery installed.
  const tl::ScenarioAircraft& liveFlight(const char* callsign, const char* title) {
    for (const tl::ScenarioAircraft& a : scenario_.aircraft) {
      if (a.callsign != callsign || a.key != a.hex) continue;
      sim.installTitle(title, a.type);
      hvl::liveryByHexId[hexOf(a)] = title;
      return a;
    }
    throw std::runtime_error(std::string("no flight ") + callsign);
  }
  static std::uint32_t hexOf(const tl::ScenarioAircraft& a) {
    return static_cast<std::uint32_t>(std::stoul(a.hex, nullptr, 16));
  }
  // From now on every 2 s a live reply with the flight at scenario time from + elapsed, as the
  // Traffic Reader hands its replies over (30 s late).
  void replayLive(const tl::ScenarioAircraft& flight, double from) {
    const double startSeconds = systemSeconds();
    replay_ = [this, &flight, from, startSeconds, next = 0.0]() mutable {
      const double elapsed = systemSeconds() - startSeconds;
      if (elapsed + 1e-9 < next) return;
      next += 2.0;
      const double at = from + elapsed - flight.ageSeconds;
      const auto state = flight.stateAt(at);
      if (!state) return;
      hvl::trafficClient.jsonValues->jsonSlot = tl::liveArray(flight, *state, systemSeconds() - flight.ageSeconds);
      hvl::trafficClient.processLine();
      hvl::gf_scheduleTrafficReply(hvl::trafficClient, hvl::liveReplyDelaySeconds);
    };
  }

  testing_support::TempDir work_;
  testing_support::ScopedCwd cwd_;
  const tl::Scenario scenario_ = tl::Scenario::defaultScenario();
  tl::FakeLiveService service_{serviceOptions()};
  std::set<std::uint32_t> parkedObjectIds_;
  std::function<void()> replay_;
  // The parked object a live arrival must clear, when it first entered a stand (in the
  // simulator's seconds) and whether that object was still standing in the program then.
  std::uint32_t watchedObject_ = 0;
  std::optional<double> enteringAt_;
  bool watchedStillThere_ = false;
};

// The learned options of the tests: two remote stands that the service's parked traffic leaves
// free.
const std::vector<LearnedSpec> remoteLearned = {
    {"L1", "KLM", "B738", "PH-BXL", "KLM1111"},
    {"L2", "TRA", "B738", "PH-HXL", "TRA2222"},
};

// The service's parked aircraft that the plan takes: within MAX_FIT, with a callsign, on a stand.
struct ExpectedParked {
  const char* stand;
  const char* callsign;  // as the simulator shows it
  const char* type;
};
const std::vector<ExpectedParked> parkedFromService = {
    {"F4", "KLM691*", "B77W"},
    {"E18", "KLM591*", "A332"},
    {"H3", "TRA5123*", "B738"},
};
const std::vector<ExpectedParked> parkedFromLearning = {
    {"L1", "KLM1111*", "B738"},
    {"L2", "TRA2222*", "B738"},
};

}  // namespace

// The park airport's life without its parked aircraft: chosen on the ground by the cycle, its
// stands loaded with the learned options of the earlier visit, left when the user flies out of
// sight, chosen and loaded again when the user is back on the ground.
TEST_F(StaticParkingEndToEnd, ChosenOnTheGroundLoadedWithItsLearnedOptionsLeftOutOfSightAndChosenAgain) {
  writeLearnedFile(remoteLearned);
  startSession();
  const auto learnedOptionsThere = [] {
    for (const LearnedSpec& l : remoteLearned) {
      SCOPED_TRACE(l.stand);
      const hvl::ParkingPosition* stand = standNamed(l.stand);
      ASSERT_NE(stand, nullptr);
      EXPECT_TRUE(std::any_of(stand->options.begin(), stand->options.end(), [&](const hvl::StandOption& o) {
        return o.callsign == l.callsign && o.type == l.type && o.registration == l.registration && o.isLearned;
      }));
    }
  };

  // The cycle of second 16 chooses EHAM, the one of second 32 loads its stands.
  ASSERT_TRUE(runUntil([] { return hvl::gf_parkAirport().code == "EHAM"; }, 20.0));
  EXPECT_GE(hvl::secondCount, 16);
  EXPECT_TRUE(logged("User aircraft on the ground at EHAM"));
  ASSERT_TRUE(runUntil([] { return !hvl::parkingPositions.empty(); }, 20.0));
  EXPECT_EQ(hvl::parkingPositions.size(), stands().size());
  learnedOptionsThere();
  // Stands without learned options got none from anywhere else.
  const hvl::ParkingPosition* plain = standNamed("D14");
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->options.empty());

  // Out of sight beyond AIRPORT_RANGE (20 nm): the airport is left, its stands forgotten.
  flyNorth(25.0, 3000.0);
  ASSERT_TRUE(runUntil([] { return hvl::gf_parkAirport().code.empty(); }, 20.0));
  EXPECT_TRUE(hvl::parkingPositions.empty());
  EXPECT_TRUE(logged("is out of sight"));

  // Back on the ground: chosen and loaded again, with the learned options.
  flyBack(25.0);
  ASSERT_TRUE(runUntil([] { return !hvl::parkingPositions.empty(); }, 40.0));
  EXPECT_EQ(hvl::gf_parkAirport().code, "EHAM");
  learnedOptionsThere();
}

TEST_F(StaticParkingEndToEnd, ParkedAircraftAppearOneByOneOnTheirStandsRenewAndLeaveWithTheAirport) {
  writeLearnedFile(remoteLearned);
  startSession();

  // On the ground at EHAM: the cycle of second 16 chooses it, the one of second 32 loads it.
  ASSERT_TRUE(runUntil([] { return hvl::gf_parkAirport().code == "EHAM"; }, 20.0));
  EXPECT_TRUE(logged("User aircraft on the ground at EHAM"));
  ASSERT_TRUE(runUntil([] { return !hvl::parkingPositions.empty(); }, 20.0));
  EXPECT_EQ(hvl::parkingPositions.size(), stands().size());
  ASSERT_TRUE(runUntil(&placementDone, 120.0)) << hvl::parkedActs.size() << " parked, plan " << hvl::staticPlan.size();
  // The plan asked the service once for its parked aircraft.
  EXPECT_EQ(parkedRequests(), 1u);

  // What the simulator holds: every expected aircraft once, on its stand, and nothing else.
  std::vector<ExpectedParked> expected = parkedFromService;
  expected.insert(expected.end(), parkedFromLearning.begin(), parkedFromLearning.end());
  const std::vector<fk::FakeObject> objects = livingParkedObjects();
  ASSERT_EQ(objects.size(), expected.size());
  for (const ExpectedParked& e : expected) {
    SCOPED_TRACE(e.stand);
    const auto object = std::find_if(objects.begin(), objects.end(),
                                     [&](const fk::FakeObject& o) { return o.state.atcId == e.callsign; });
    ASSERT_NE(object, objects.end());
    // The creation carries the stand's position as the file holds it (7 decimals, about 1 cm):
    // a metre is far below the distance between two stands and above any rounding.
    EXPECT_LE(metresBetween({object->initial.lat, object->initial.lon}, standSpec(e.stand).position), 1.0);
    EXPECT_TRUE(endsWith(object->state.atcId, '*'));
    // Its livery is one installed for its type.
    EXPECT_EQ(object->state.model, e.type);
    EXPECT_TRUE(std::any_of(liveries().begin(), liveries().end(), [&](const Livery& l) {
      return object->state.title == l.title && e.type == l.type;
    })) << object->state.title;
    // Never moved: no position and no other value set on it since its creation.
    EXPECT_TRUE(object->positions.empty()) << object->positions.size() << " positions";
    EXPECT_TRUE(sim.positionHistory(object->id).empty());
    // The program knows it as a static aircraft: a parked id of 10000 or less.
    const auto act = std::find_if(hvl::parkedActs.begin(), hvl::parkedActs.end(),
                                  [&](const hvl::Act& a) { return a.objectId == object->id; });
    ASSERT_NE(act, hvl::parkedActs.end());
    EXPECT_GE(act->hexId, 1u);
    EXPECT_LE(act->hexId, 10000u);
    const hvl::ParkingPosition* stand = standNamed(e.stand);
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(act->standIndex, stand->index);
  }
  // One by one: the engine hands over one static creation per turn of 50 ticks (0.5 s), and the
  // link sends each at its next frame; the margin of 11 ms takes one tick of frame timing.
  std::vector<double> createdAt;
  for (const fk::FakeObject& o : objects) createdAt.push_back(o.createdAt);
  std::sort(createdAt.begin(), createdAt.end());
  for (std::size_t i = 1; i < createdAt.size(); ++i) EXPECT_GE(createdAt[i] - createdAt[i - 1], 0.5 - 0.011) << i;

  // The 20-minute renewal: requested by the 30-second work of second 1200, run at 1230. The
  // learned aircraft may stay, and the service reports its parked aircraft again, each the same
  // airframe on its own stand: nothing is removed or created, every object stays as it is.
  std::map<std::string, std::uint32_t> objectsBefore;
  for (const fk::FakeObject& o : livingParkedObjects()) objectsBefore[o.state.atcId] = o.id;
  ASSERT_EQ(objectsBefore.size(), expected.size());
  ASSERT_TRUE(runUntil([] { return hvl::secondCount >= 1200; }, 1300.0));
  EXPECT_TRUE(loggedWith("Parking adjustments").empty());
  ASSERT_TRUE(runUntil([&] { return !loggedWith("Parking adjustments: ").empty(); }, 40.0));
  EXPECT_EQ(hvl::secondCount, 1230);
  EXPECT_EQ(parkedRequests(), 2u) << "the renewal asks for the parked traffic again";
  EXPECT_EQ(loggedWith("Parking adjustments: ")[0], "Parking adjustments: 0 to be removed, 0 to be added");
  ASSERT_TRUE(runUntil(&placementDone, 60.0));
  runSeconds(2.0);  // a removal's notice would reach the engine by now
  const std::vector<fk::FakeObject> renewed = livingParkedObjects();
  ASSERT_EQ(renewed.size(), expected.size());
  EXPECT_EQ(parkedObjects().size(), expected.size()) << "an aircraft was created again";
  for (const ExpectedParked& e : expected) {
    SCOPED_TRACE(e.callsign);
    const auto now = std::find_if(renewed.begin(), renewed.end(),
                                  [&](const fk::FakeObject& o) { return o.state.atcId == e.callsign; });
    ASSERT_NE(now, renewed.end());
    EXPECT_LE(metresBetween({now->initial.lat, now->initial.lon}, standSpec(e.stand).position), 1.0);
    EXPECT_EQ(now->id, objectsBefore[e.callsign]) << "an aircraft that may stay was re-created";
  }
  std::set<std::int32_t> standsUsed;
  for (const hvl::Act& a : hvl::parkedActs) {
    EXPECT_EQ(a.state, hvl::ActState::active) << a.identity.callsign;
    EXPECT_TRUE(standsUsed.insert(a.standIndex).second) << "two parked aircraft on stand " << a.standIndex;
  }
  EXPECT_EQ(hvl::parkedActs.size(), expected.size());
  for (const fk::FakeObject& o : parkedObjects()) EXPECT_TRUE(o.positions.empty()) << o.state.atcId;

  // Airborne out of sight (beyond AIRPORT_RANGE, 20 nm): every parked aircraft goes. Nothing was
  // learned and no parking setting changed, so the learned file stays as it was.
  const std::string learnedBefore = testing_support::readFile(learnedFilePath());
  flyNorth(25.0, 3000.0);
  ASSERT_TRUE(runUntil([&] { return livingParkedObjects().empty(); }, 20.0)) << livingParkedObjects().size();
  runSeconds(2.0);
  EXPECT_TRUE(hvl::gf_parkAirport().code.empty());
  EXPECT_TRUE(hvl::parkedActs.empty());
  EXPECT_TRUE(hvl::staticPlan.empty());
  EXPECT_TRUE(logged("is out of sight"));
  EXPECT_FALSE(logged("saved with"));
  EXPECT_EQ(testing_support::readFile(learnedFilePath()), learnedBefore);
  for (const fk::FakeObject& o : parkedObjects()) EXPECT_TRUE(o.positions.empty()) << o.state.atcId;
}

namespace {

// A live arrival that ends its taxi on stand E20 while a learned A330 stands on the given stand:
// that aircraft is removed before the live one enters E20; the other parked aircraft stay.
class LiveArrival : public StaticParkingEndToEnd {
 protected:
  void arrivesWhileParkedOn(const char* parkedStand) {
    std::vector<LearnedSpec> learned = remoteLearned;
    learned.push_back({parkedStand, "KLM", "A332", "PH-AOX", "KLM4444"});
    writeLearnedFile(learned);
    startSession();
    ASSERT_TRUE(runUntil(&placementDone, 180.0))
        << hvl::parkedActs.size() << " parked, plan " << hvl::staticPlan.size();
    const auto parkedA330 = [&]() -> std::optional<fk::FakeObject> {
      for (const fk::FakeObject& o : parkedObjects())
        if (o.state.atcId == "KLM4444*") return o;
      return std::nullopt;
    };
    const std::optional<fk::FakeObject> blocker = parkedA330();
    ASSERT_TRUE(blocker) << "nothing parked on " << parkedStand;
    ASSERT_LE(metresBetween({blocker->initial.lat, blocker->initial.lon}, standSpec(parkedStand).position), 1.0);
    std::set<std::uint32_t> others;
    for (const fk::FakeObject& o : livingParkedObjects())
      if (o.id != blocker->id) others.insert(o.id);
    ASSERT_EQ(others.size(), parkedFromService.size() + parkedFromLearning.size());

    // The scenario's arrival from its taxi-in on: at 600 s it stops on E20.
    const tl::ScenarioAircraft& arrival = liveFlight("TRA6262", "Live Transavia Boeing 737-800");
    watchedObject_ = blocker->id;
    replayLive(arrival, 360.0);
    const std::uint32_t hex = hexOf(arrival);
    ASSERT_TRUE(runUntil(
        [&] {
          const hvl::LiveAct* act = hvl::gf_findLiveAct(hex);
          return act != nullptr && act->phase == hvl::FlightPhase::atStand;
        },
        400.0))
        << "the arrival never parked";
    runSeconds(5.0);
    const hvl::LiveAct* act = hvl::gf_findLiveAct(hex);
    ASSERT_NE(act, nullptr);
    const hvl::ParkingPosition* e20 = standNamed("E20");
    ASSERT_NE(e20, nullptr);
    EXPECT_EQ(act->standIndex, e20->index);

    // The parked aircraft is gone from the simulator and from the program.
    const std::optional<fk::FakeObject> removed = sim.object(blocker->id);
    ASSERT_TRUE(removed);
    ASSERT_TRUE(removed->removedAt) << "the parked aircraft is still there";
    EXPECT_TRUE(std::none_of(hvl::parkedActs.begin(), hvl::parkedActs.end(),
                             [&](const hvl::Act& a) { return a.objectId == blocker->id; }));
    // Before the live one entered: when the arrival took the stand and turned in, the parked
    // aircraft was already on its way out, and the simulator removed it within one removal turn
    // of the engine (10 ticks) and the frame that sends it; long before the arrival stood on the
    // stand (its centre within a metre).
    ASSERT_TRUE(enteringAt_) << "the arrival never entered a stand";
    EXPECT_FALSE(watchedStillThere_) << "the parked aircraft still stood when the arrival entered";
    EXPECT_LE(*removed->removedAt, *enteringAt_ + 0.15);
    std::optional<fk::FakeObject> live;
    for (const fk::FakeObject& o : sim.objects())
      if (o.createdByClient && o.state.atcId == "TRA6262") live = o;
    ASSERT_TRUE(live);
    std::optional<double> onStand;
    for (const fk::PositionSample& p : live->positions) {
      if (metresBetween({p.pose.lat, p.pose.lon}, standSpec("E20").position) <= 1.0) {
        onStand = p.t;
        break;
      }
    }
    ASSERT_TRUE(onStand) << "the arrival never reached the centre of E20";
    EXPECT_LT(*removed->removedAt, *onStand);
    // Every other parked aircraft stays where it was.
    std::set<std::uint32_t> staying;
    for (const fk::FakeObject& o : livingParkedObjects()) staying.insert(o.id);
    EXPECT_EQ(staying, others);

    // The user flies out of sight: the parked aircraft and the live one at its stand go, and what
    // was learned of the arrival on E20 is saved into the learned file.
    flyNorth(25.0, 3000.0);
    ASSERT_TRUE(runUntil([&] { return livingParkedObjects().empty(); }, 20.0)) << livingParkedObjects().size();
    runSeconds(2.0);
    EXPECT_TRUE(hvl::parkedActs.empty());
    EXPECT_TRUE(hvl::gf_parkAirport().code.empty());
    const std::optional<fk::FakeObject> liveAfter = sim.object(live->id);
    ASSERT_TRUE(liveAfter);
    EXPECT_TRUE(liveAfter->removedAt) << "the live aircraft at its stand stays";
    // One update: the arrival's stay on E20.
    const std::vector<std::string> saves = loggedWith(" saved with ");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_TRUE(saves[0].ends_with("\"" + learnedFilePath().generic_string() + "\" saved with 1 update ")) << saves[0];
    const std::string saved = testing_support::readFile(learnedFilePath());
    EXPECT_NE(saved.find("TRA6262"), std::string::npos) << saved;

    // Back on the ground the next visit reads it: E20 holds the arrival's option.
    flyBack(25.0);
    ASSERT_TRUE(runUntil([] { return !hvl::parkingPositions.empty(); }, 40.0));
    const hvl::ParkingPosition* again = standNamed("E20");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(std::any_of(again->options.begin(), again->options.end(), [](const hvl::StandOption& o) {
      return o.callsign == "TRA6262" && o.type == "B738" && o.isLearned;
    }));
  }
};

}  // namespace

TEST_F(LiveArrival, RemovesTheParkedAircraftOnItsStandBeforeItEnters) { arrivesWhileParkedOn("E20"); }

// E21 lies 41 m from E20: the A330's half span (30.2 m) and the arrival's (17.9 m) overlap.
TEST_F(LiveArrival, RemovesTheParkedAircraftOfAnOverlappingNeighbourBeforeItEnters) { arrivesWhileParkedOn("E21"); }
