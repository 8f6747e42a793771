/*
 * Drives the program's real main loop for hours of simulated time against a fake simulator and a
 * fake live service, and reports how large its containers have become. A seeded scene of flights
 * and parked aircraft is built first; the constructor then redirects folders, environment and
 * clock, fills in the reference data and opens a session. After that start must connect to the
 * simulator before step is used: each step runs the loop once, replays live positions that are
 * due, moves the clock 10 ms and delivers the simulator's messages. The program's state, the
 * working folder and APPDATA belong to the whole process, so only one run can exist at a time, and
 * the destructor puts folder and environment back.
 */
#include "long_run/long_run.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "airports/airport_file.h"
#include "airports/airport_file_io.h"
#include "airports/park_airport.h"
#include "airports/parking_position.h"
#include "app/exit_restart.h"
#include "app/main_loop.h"
#include "app/reset.h"
#include "engine/engine_state.h"
#include "fake_live_service/fake_live_service.h"
#include "fake_live_service/scenario.h"
#include "feed/feed_handover.h"
#include "feed/parked_traffic_request.h"
#include "feed/reply_json.h"
#include "feed/service_client.h"
#include "liveries/matching_reports.h"
#include "parking/occupancy_learning.h"
#include "parking/parking_services.h"
#include "parking/plan/plan_hooks.h"
#include "parking/plan/static_plan.h"
#include "parking/static_plan_data.h"
#include "platform/fakesim/fake_simulator.h"
#include "platform/format.h"
#include "platform/os/clock.h"
#include "platform/simapi/simapi.h"
#include "refdata/airports_database.h"
#include "refdata/livery_indexes.h"
#include "refdata/reference_database.h"
#include "shell/file_layout.h"
#include "shell/geometry.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/time_slots.h"
#include "simlink/dispatch.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/requests.h"
#include "simlink/sim_notice_queue.h"
#include "simlink/unclaimed_objects.h"
#include "simlink/user_aircraft.h"

namespace hvl::tools {

namespace {

namespace fs = std::filesystem;
namespace fk = fakesim;
using namespace std::chrono_literals;

// Wednesday 6 March 2024, 10:05 UTC.
constexpr std::int64_t startEpoch = 1'709'719'500;
// Shared by the waypoints on the ground, the user's aircraft, the simulator's terrain and the
// airport data; if one of them differed, aircraft would float or sink.
constexpr double fieldFt = -11.0;
constexpr LatLon reference{52.3086, 4.7639};
// replay folds the elapsed time with this same value, so each flight has to fit inside it;
// makeScenario shifts them accordingly.
constexpr double periodSeconds = 1800.0;
constexpr double replySeconds = 2.0;
constexpr const char* licence = "TEST-LICENCE-0001";
constexpr const char* publisher = "LongRun";
// Sixty nautical miles of 1852 m, one for each minute of latitude.
constexpr double metresPerDegree = 111'120.0;
constexpr double feetPerMetre = 3.28084;
constexpr double knot = 1852.0 / 3600.0;  // metres a second

// The airport in metres east (x) and north (y) of its reference: a runway along y = 0 flown
// westwards, taxiways parallel to it north of the runway with a row of stands on each side,
// connectors down to the runway at both ends. Stands are 50 m apart, rows 100 m: two narrow
// bodies never overlap, and a taxiing one passes the parked ones 50 m off their centres.
constexpr int standsPerRow = 80;
constexpr double standSpacing = 50.0;
// Half the runway's length: it reaches from x = -2100 to x = 2100, and flights land and depart
// from the eastern end.
constexpr double runwayEnd = 2100.0;
// The user's aircraft: on the apron between the runway and the first taxiway, on no stand.
constexpr double userX = 0.0;
constexpr double userY = 300.0;

struct Metres {
  double x = 0.0;
  double y = 0.0;
};

// Treats the earth as flat around the reference, with the longitude scale of its latitude
// everywhere: a degree of longitude is about 67.9 km here. All positions of the scene go through
// this one conversion, so distances between them stay consistent.
LatLon toLatLon(Metres m) {
  return {reference.lat + m.y / metresPerDegree,
          reference.lon + m.x / (metresPerDegree * std::cos(reference.lat * degreesToRadians))};
}

int rowOf(int stand) { return stand / standsPerRow; }
// Rows are centred on x = 0 and run from -1975 to 1975 m. Stand 85 is in row 1, column 5, which
// gives x = -1975 + 250 = -1725 and y = 700. Rows come in pairs, 300 m from one pair to the next.
Metres standAt(int stand) {
  const int row = rowOf(stand);
  return {-(standsPerRow - 1) * standSpacing / 2 + (stand % standsPerRow) * standSpacing,
          600.0 + 300.0 * (row / 2) + 100.0 * (row % 2)};
}
// Midway between the two rows of a pair: rows 0 and 1 at y = 600 and 700 share the taxiway at 650,
// rows 2 and 3 the one at 950.
double taxiwayOf(int stand) { return 650.0 + 300.0 * (rowOf(stand) / 2); }
// Nose in: facing away from its taxiway.
double standHeadingDegrees(int stand) { return rowOf(stand) % 2 == 0 ? 180.0 : 0.0; }
// Stand 0 is "A1", 79 is "A80" and 80 is "B1". The cast is needed because adding to a char gives
// an int, which would be printed as a number. Letters last for 26 rows, 2080 stands.
std::string standId(int stand) {
  return hvl::format("{}{}", static_cast<char>('A' + rowOf(stand)), stand % standsPerRow + 1);
}

// The constructor turns the half span into nautical miles for the program's table.
struct TypeData {
  const char* type;
  double halfSpanMetres;
};
constexpr TypeData types[] = {{"A320", 17.9}, {"B738", 17.9}, {"E190", 14.3}};
// makeScenario picks from this list modulo 4 and from the types by indexes 0 to 2, so changing the
// length of either list means changing those numbers.
constexpr const char* airlines[] = {"KLM", "TRA", "EZY", "DLH"};

std::string liveryTitle(const char* airline, const char* type) { return hvl::format("LongRun {} {}", airline, type); }

// Waypoints of one flight, each leg timed by the mean of the speeds at its ends.
class Path {
 public:
  // Keeps a reference to the aircraft and appends to its waypoints, so the aircraft must stay in
  // place until the path is finished. The first call has to be at, since to and wait continue from
  // the point before.
  Path(ScenarioAircraft& aircraft, double t) : a_(aircraft), t_(t) {}
  void at(Metres m, double altFt, double gsKt, bool ground) { push(m, altFt, gsKt, ground, false); }
  void to(Metres m, double altFt, double gsKt, bool ground, bool pushback = false) {
    const double metres = std::hypot(m.x - last_.x, m.y - last_.y);
    // The floor of 1 kt keeps a leg between two standing points from dividing by zero. Pushing
    // back 50 m from rest to 3 kt has a mean of 1.5 kt, or 0.77 m/s, and takes about 65 s.
    const double mean = std::max((lastGs_ + gsKt) / 2.0, 1.0) * knot;
    t_ += metres / mean;
    push(m, altFt, gsKt, ground, pushback);
  }
  void wait(double seconds) {
    t_ += seconds;
    // Speed 0 is also remembered for the next leg, which is therefore timed as starting from rest.
    push(last_, lastAlt_, 0.0, lastGround_, false);
  }
  double time() const { return t_; }

 private:
  // The only place that adds a waypoint, so the remembered point always matches the last one in
  // the list.
  void push(Metres m, double altFt, double gsKt, bool ground, bool pushback) {
    const LatLon p = toLatLon(m);
    Waypoint w;
    w.t = t_;
    w.lat = p.lat;
    w.lon = p.lon;
    w.altFt = altFt;
    w.gsKt = gsKt;
    w.ground = ground;
    w.pushback = pushback;
    a_.waypoints.push_back(w);
    last_ = m;
    lastGs_ = gsKt;
    lastAlt_ = altFt;
    lastGround_ = ground;
  }
  ScenarioAircraft& a_;
  double t_;
  Metres last_;
  double lastGs_ = 0.0;
  double lastAlt_ = 0.0;
  bool lastGround_ = true;
};

// Stand, push-back to the taxiway, eastwards to the runway's end, take-off to the west and climb
// out to about 60 km.
void departure(Path& p, int stand, double waitSeconds) {
  const Metres s = standAt(stand);
  const double taxiY = taxiwayOf(stand);
  p.at(s, fieldFt, 0.0, true);
  p.wait(waitSeconds);
  p.to({s.x, taxiY}, fieldFt, 3.0, true, true);
  p.wait(20.0);
  p.to({runwayEnd, taxiY}, fieldFt, 15.0, true);
  p.to({runwayEnd, 0.0}, fieldFt, 15.0, true);
  p.to({runwayEnd - 50.0, 0.0}, fieldFt, 5.0, true);
  p.wait(10.0);
  // The roll: 1400 m to 150 kt at a steady acceleration.
  for (int k = 1; k <= 8; ++k) {
    // Distance grows with the square of f and speed with f itself, which is constant acceleration:
    // at k = 4 the aircraft has rolled 350 m and does 75 kt. Timing each leg by its mean speed is
    // then exact.
    const double f = k / 8.0;
    p.to({runwayEnd - 50.0 - 1400.0 * f * f, 0.0}, fieldFt, 150.0 * f, true);
  }
  // 250 m beyond the western end of the runway, 3000 m after lifting off.
  p.to({runwayEnd - 4450.0, 0.0}, fieldFt + 800.0, 170.0, false);
  p.to({-30'000.0, 3000.0}, 6000.0, 250.0, false);
  p.to({-60'000.0, 8000.0}, 11000.0, 290.0, false);
}

void arrival(Path& p, int stand, double stayingSeconds) {
  const Metres s = standAt(stand);
  const double taxiY = taxiwayOf(stand);
  // Feet of height per metre of distance on a three degree slope, about 0.172. The first point, 15
  // nm or 27,780 m out, is thus some 4,780 ft above the field.
  const double glide = std::tan(3.0 * degreesToRadians) * feetPerMetre;
  const double threshold = runwayEnd;
  const double from = 15 * 1852.0;
  p.at({threshold + from, 0.0}, fieldFt + from * glide, 160.0, false);
  for (int nm = 12; nm >= 3; nm -= 3) p.to({threshold + nm * 1852.0, 0.0}, fieldFt + nm * 1852.0 * glide, 145.0, false);
  p.to({threshold, 0.0}, fieldFt + 50.0, 140.0, false);
  p.to({threshold - 400.0, 0.0}, fieldFt, 130.0, true);
  // The roll-out: 1500 m down to 20 kt.
  for (int k = 1; k <= 6; ++k) {
    // Most of the distance is covered early, while the aircraft is fast: at k = 3 it has used 1125
    // of the 1500 m and still does 75 kt. The roll-out ends at x = 200.
    const double f = k / 6.0;
    p.to({threshold - 400.0 - 1500.0 * (1 - (1 - f) * (1 - f)), 0.0}, fieldFt, 130.0 - 110.0 * f, true);
  }
  p.to({-runwayEnd, 0.0}, fieldFt, 15.0, true);
  p.to({-runwayEnd, taxiY}, fieldFt, 15.0, true);
  p.to({s.x, taxiY}, fieldFt, 15.0, true);
  p.to(s, fieldFt, 4.0, true);
  // A leg of no length adds no time but sets the speed to 0. Without it the stay would begin with
  // a point at 4 kt, and the parked aircraft would still seem to move.
  p.to(s, fieldFt, 0.0, true);
  p.wait(stayingSeconds);
}

// Runs back and forth between x = -1500 and 1500 on one taxiway. The first 3000 m leg is at 15 kt
// throughout and takes 389 s; the second starts from rest after the wait, has a mean of 7.5 kt and
// takes 778 s. Two legs with their waits come to about 1227 s, which fits the period.
void taxiAbout(Path& p, double taxiY, int legs) {
  p.at({-1500.0, taxiY}, fieldFt, 15.0, true);
  for (int leg = 0; leg < legs; ++leg) {
    p.to({leg % 2 == 0 ? 1500.0 : -1500.0, taxiY}, fieldFt, 15.0, true);
    p.wait(30.0);
  }
}

void overflight(Path& p, std::mt19937& rng, double seconds) {
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const double knots = uniform(250.0, 460.0);
  const double altitude = std::round(uniform(5000.0, 37000.0) / 100.0) * 100.0;
  const double bearing = uniform(0.0, 2 * M_PI);
  const double off = uniform(-15.0, 15.0) * 1852.0;
  // Up to 80 nm from the user at either end (15 + 65 nm): some are created beyond the radius of
  // the in-range answers and are never named, which the link must clean up by itself.
  const double half = std::min(knots * knot * seconds / 2, 65 * 1852.0);
  // The centre lies off to the side of the user, at right angles to the direction of flight: with
  // bearing 0 the flight goes north and the centre is moved along x only. The offset is therefore
  // the closest distance to the reference.
  const Metres centre{off * std::cos(bearing), -off * std::sin(bearing)};
  const Metres along{std::sin(bearing), std::cos(bearing)};
  p.at({centre.x - along.x * half, centre.y - along.y * half}, altitude, knots, false);
  p.to({centre.x + along.x * half, centre.y + along.y * half}, altitude, knots, false);
}

// One generator seeded by the options supplies all random values, so the same seed gives the same
// scene again. A draw that is added, dropped or moved changes every flight after it.
Scenario makeScenario(const LongRunOptions& o) {
  // These bounds also keep the first flight's stand number below from becoming negative.
  if (o.parked > o.stands || o.sharedStands > o.parked) throw std::invalid_argument("long run: stands");
  std::mt19937 rng(o.seed);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Scenario s;
  s.airport = "EHAM";
  s.period = periodSeconds;
  // Flights take stands in ascending order, beginning with the last sharedStands of the occupied
  // ones. With 100 parked and 10 shared, the first ten get stands 90 to 99, where a parked
  // aircraft is reported too, and the next gets the free stand 100.
  int nextStand = o.parked - o.sharedStands;
  for (int i = 0; i < o.flights; ++i) {
    ScenarioAircraft a;
    // Starts well above the ids of the parked aircraft, which count up from 0x3c0000, so that no
    // id occurs in both groups.
    a.hex = hvl::format("{:06x}", 0x480000 + i);
    a.key = a.hex;
    const char* airline = airlines[i % 4];
    a.callsign = hvl::format("{}{}", airline, 100 + i);
    a.registration = hvl::format("PH-{:03d}", i);
    a.type = types[pick(0, 2)].type;
    a.flight = a.callsign;
    // Two in eight depart, two arrive, one taxies about, three fly over.
    const int kind = i % 8;
    Path draft(a, 0.0);
    if (kind <= 3) {
      if (nextStand >= o.stands) throw std::invalid_argument("long run: more flights than stands");
      const int stand = nextStand++;
      if (kind <= 1) departure(draft, stand, uniform(60.0, 240.0));
      else arrival(draft, stand, uniform(120.0, 400.0));
    } else if (kind == 4) {
      // Picks among the taxiways that have stands: with 240 stands the last row is 2, so y is 650
      // or 950.
      taxiAbout(draft, 650.0 + 300.0 * pick(0, (rowOf(o.stands - 1)) / 2), pick(1, 2));
    } else {
      overflight(draft, rng, uniform(1100.0, 1500.0));
    }
    // Inside its half hour, with a little room before the period repeats.
    const double length = a.waypoints.back().t;
    // Flights are drafted from time 0 because their length is only known once the path is
    // complete. One of 1200 s may begin anywhere from 0 to 540 s; one longer than 1740 s stays at
    // 0.
    const double offset = uniform(0.0, std::max(0.0, periodSeconds - length - 60.0));
    for (Waypoint& w : a.waypoints) w.t += offset;
    s.aircraft.push_back(std::move(a));
  }
  for (int i = 0; i < o.parked; ++i) {
    ParkedAircraft p;
    p.key = hvl::format("{:06x}", 0x3c0000 + i);
    const LatLon at = toLatLon(standAt(i));
    p.lat = at.lat;
    p.lon = at.lon;
    p.stand = "EHAM_" + standId(i);
    p.type = types[i % 3].type;
    // The airline changes after every three aircraft and the type with each one, so twelve in a
    // row cover all pairs of airline and type.
    const char* airline = airlines[(i / 3) % 4];
    p.registration = hvl::format("PH-P{:03d}", i);
    p.callsign = hvl::format("{}{}", airline, 5000 + i);
    p.seenAgoSeconds = 600;
    s.parked.push_back(std::move(p));
  }
  s.stations.push_back({"EHAM", reference.lat, reference.lon, 1013, "EHAM 061025Z 24012KT 9999 FEW030 08/04 Q1013"});
  return s;
}

// A folder of its own below the system's temporary folder, removed at the end.
fs::path makeFolder() {
  // mkdtemp writes the name it chose over the six X characters, so it needs a string of our own
  // that can be changed; the same string is then the result.
  std::string pattern = (fs::temp_directory_path() / "vntr-longrun-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("long run: no temporary folder");
  return pattern;
}

fk::FakeSimSettings simSettings() {
  fk::FakeSimSettings s;
  s.groundElevationFeet = fieldFt;
  s.keepHistory = false;
  return s;
}

// Altitude equals the simulator's ground elevation, which is what makes a height above ground of 0
// consistent.
fk::AircraftState userOnApron() {
  fk::AircraftState user = fk::FakeSimulator::defaultUser();
  const LatLon at = toLatLon({userX, userY});
  user.pose.lat = at.lat;
  user.pose.lon = at.lon;
  user.pose.altitude = fieldFt;
  user.onGround = true;
  user.heightAboveGround = 0.0;
  user.groundSpeed = 0.0;
  return user;
}

}  // namespace

// Members are initialised in the order of their declaration: the scenario comes before the folder,
// so options that makeScenario refuses throw before anything is created on disk.
struct LongRun::State {
  explicit State(LongRunOptions o)
      : options(o), scenario(makeScenario(o)), root(makeFolder()), previousCwd(fs::current_path()) {}

  LongRunOptions options;
  Scenario scenario;
  fs::path root;
  fs::path previousCwd;
  std::string previousAppData;
  // Tells an APPDATA that was not set from an empty one, so the destructor can restore either.
  bool hadAppData = false;
  os::ManualClock clock{startEpoch};
  std::unique_ptr<os::ScopedClock> scopedClock;
  std::unique_ptr<fk::FakeSimulator> sim;
  std::unique_ptr<simapi::ScopedSimulator> scopedSim;
  std::unique_ptr<FakeLiveService> service;
  double nextReply = 0.0;

  // Simulated seconds that only advance with the clock; replay uses them as the scene's time.
  double steadySeconds() const {
    return std::chrono::duration<double>(const_cast<os::ManualClock&>(clock).steadyNow().time_since_epoch()).count();
  }
  double systemSeconds() const {
    return std::chrono::duration<double>(const_cast<os::ManualClock&>(clock).systemNow().time_since_epoch()).count();
  }
  void dispatch() { simapi::callDispatch(simConnectHandle.load(), lf_onSimConnectDispatch, nullptr); }

  // Every 2 s a live reply with every flight of the scene in the air or on the ground then, as
  // the Traffic Reader hands its replies over: each position as old as the flight's age.
  void replay() {
    const double elapsed = steadySeconds();
    // The small allowance keeps a rounding error in the summed 10 ms steps from delaying a reply
    // by one step.
    if (elapsed + 1e-9 < nextReply) return;
    // Counted on from the planned time and not from now, so that replies stay on a fixed 2 s grid.
    nextReply += replySeconds;
    const double now = systemSeconds();
    const double inPeriod = std::fmod(elapsed, periodSeconds);
    for (const ScenarioAircraft& a : scenario.aircraft) {
      // Looked up at the moment the position was measured, and sent below with that same moment as
      // timestamp. Just after the period restarts this time is negative, before any waypoint, and
      // the flight is left out.
      const auto state = a.stateAt(inPeriod - a.ageSeconds);
      if (!state) continue;
      trafficClient.jsonValues->jsonSlot = liveArray(a, *state, now - a.ageSeconds);
      trafficClient.processLine();
    }
    // Scheduled once, after all positions of the reply have been processed, and also when no
    // flight was present.
    gf_scheduleTrafficReply(trafficClient, liveReplyDelaySeconds);
  }
};

LongRun::LongRun(LongRunOptions options) : state_(std::make_unique<State>(options)) {
  State& s = *state_;
  if (const char* appData = std::getenv("APPDATA")) {
    s.hadAppData = true;
    s.previousAppData = appData;
  }
  // Both folders must exist before the environment and the working folder point to them. From then
  // on files the program writes by relative path, such as its log, land in the temporary folder.
  fs::create_directories(s.root / "appdata");
  fs::create_directories(s.root / "work");
  setenv("APPDATA", (s.root / "appdata").c_str(), 1);
  fs::current_path(s.root / "work");
  // Installed before the reset and the log, so that they already see the simulated time.
  s.scopedClock = std::make_unique<os::ScopedClock>(s.clock);
  gf_resetProgramState(ResetScope::whole);
  gf_startLog();
  s.sim = std::make_unique<fk::FakeSimulator>(simSettings(), userOnApron());
  s.scopedSim = std::make_unique<simapi::ScopedSimulator>(*s.sim);

  FakeLiveServiceOptions serviceOptions;
  serviceOptions.scenario = s.scenario;
  serviceOptions.scenario.aircraft.clear();  // the live replies go straight to the feed
  serviceOptions.lifetime = std::chrono::hours(24);
  State* raw = &s;
  // Makes the service date its answers by simulated time, as the live replies are. The pointer
  // stays valid because the state is on the heap and the destructor ends the service first.
  serviceOptions.now = [raw] { return raw->systemSeconds(); };
  s.service = std::make_unique<FakeLiveService>(serviceOptions);

  gf_setEngineHooks();
  gf_setStaticParkingHooks();
  LOG.liveValue = false;
  WEEK.liveValue = false;
  SIM_TIME.liveValue = false;
  AUTO_RANGE.liveValue = false;
  MAX_LIVE.liveValue = -1;
  CUSTOM_PARKING_PERCENTAGE.setClamped(100);
  MAX_FIT.setClamped(2);
  airportList = {{"EHAM", "AMS", reference.lat, reference.lon, fieldFt}};
  for (const TypeData& t : types) {
    validModels.insert(t.type);
    largeTypes.insert(t.type);
    halfSpans[t.type] = t.halfSpanMetres / 1852.0;
  }
  for (const char* airline : airlines) {
    for (const TypeData& t : types) {
      const std::string title = liveryTitle(airline, t.type);
      s.sim->installTitle(title, t.type);
      // The maps receive the view that the title store returns. A view of the local title would
      // dangle after this turn of the loop.
      const std::string_view stored = gf_storeLiveryTitle(title, true);
      matchingMaps[0][airline][t.type].push_back(stored);
      genericMaps[0][t.type].push_back(stored);
    }
  }

  // Has to come before the session request, which is meant for the fake service.
  SERVICE_HOST.setLive(s.service->baseUrl());
  int status = 0;
  if (!requestAuth(status, licence)) throw std::runtime_error(hvl::format("long run: no session ({})", status));
  // The session was opened through the weather side; the traffic client has to use the same id.
  trafficClient.setGuid(weatherClient.guid());
  trafficClient.toffset = 0;
  trafficClient.setReferencePosition(reference);
  trafficClient.qnh = 1013;
  trafficClient.parkElevation = fieldFt;
  trafficClient.parkElevationSet = true;
  injectionRadiusNm = 50.0;
  // The same radius as the line above in another unit; the two must change together.
  injectionRadiusMeters = 50 * 1852;

  fs::create_directories(myThirdpartyFolder);
  AirportFile file;
  file.ident = "EHAM";
  file.airportName = "Long run";
  file.publisher = publisher;
  file.altitude = static_cast<std::int32_t>(fieldFt);
  // Half the spacing of the stands, so neighbouring circles touch without overlapping.
  const double radiusMetres = 25.0;
  for (int i = 0; i < options.stands; ++i) {
    const LatLon at = toLatLon(standAt(i));
    file.stands.push_back(ParkingPosition::make(
        standId(i), {}, at.lat, at.lon, standHeadingDegrees(i) * degreesToRadians, radiusMetres, false, false, false));
  }
  if (!gf_writeApf(file, myThirdpartyFolder / "EHAM.xml", false))
    throw std::runtime_error("long run: the airport file was not written");
}

// Takes things down from the users to what they use. The parked-traffic fetch is waited for while
// its service still runs, and the program's state is reset while simulator and clock are still
// there.
LongRun::~LongRun() {
  State& s = *state_;
  lf_closeParkAirport();
  gf_cancelStaticParking();
  gf_waitParkedTrafficFetch();
  trafficClient.setGuid({});
  gf_resetProgramState(ResetScope::whole);
  gf_closeLog();
  s.service.reset();
  s.scopedSim.reset();
  s.sim.reset();
  s.scopedClock.reset();
  std::error_code ignored;
  // Leaves the temporary folder before it is deleted. Errors are ignored here and below because a
  // destructor must not throw.
  fs::current_path(s.previousCwd, ignored);
  if (s.hadAppData) setenv("APPDATA", s.previousAppData.c_str(), 1);
  else unsetenv("APPDATA");
  fs::remove_all(s.root, ignored);
}

void LongRun::start() {
  State& s = *state_;
  simapi::Handle h = simapi::nullHandle;
  if (!simapi::succeeded(simapi::open(h, "VNTR_P3D", 0))) throw std::runtime_error("long run: no simulator");
  simConnectHandle = h;
  simNotConnected = false;
  lf_defineSimConnectData();
  gf_requestUserState();
  // Gives the simulator five short turns to answer the requests above before the next one is made.
  for (int i = 0; i < 5; ++i) {
    s.clock.advance(1ms);
    s.dispatch();
  }
  gf_requestUserOnGround();
  gf_reserveTrafficContainers();
  simRunning = true;
  gf_setFeedBufferGate(true);
  hh_now = gf_currentDaySlot();
  // Makes the first step replay a reply at once.
  s.nextReply = s.steadySeconds();
}

// Returns the real microseconds spent in the main loop step alone; the wait before it and the
// replay and dispatch after it are not counted.
double LongRun::step() {
  State& s = *state_;
  // A parked-traffic answer under way is waited for in real time while the simulated time
  // stands still, so that the plan is the one of an answer that came at once.
  const auto limit = std::chrono::steady_clock::now() + 30s;
  // Bounded to 30 s of real time, so an answer that never arrives slows the run but cannot hang
  // it.
  while (gf_parkedTrafficFetchPending() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(1ms);
    gf_staticParkingStep();
  }
  const auto begin = std::chrono::steady_clock::now();
  lf_mainLoopStep();
  const auto end = std::chrono::steady_clock::now();
  s.replay();
  s.clock.advance(10ms);
  s.dispatch();
  return std::chrono::duration<double, std::micro>(end - begin).count();
}

void LongRun::runSeconds(double seconds) {
  // A hundred steps make one second. Rounding matters: 0.29 * 100 is slightly below 29 as a
  // double, and cutting it off would lose a step.
  const auto steps = static_cast<long>(std::lround(seconds * 100));
  for (long i = 0; i < steps; ++i) step();
}

void LongRun::removeSessionTraffic() {
  State& s = *state_;
  // The removal may wait on the clock, and in a single thread nobody else would deliver the
  // simulator's messages meanwhile. This clock does so while it waits; it is only installed for
  // the inner block.
  os::DispatchingClock whileWaiting(s.clock, [&s] { s.dispatch(); });
  {
    const os::ScopedClock scoped(whileWaiting);
    gf_removeSessionTraffic();
  }
  // Another 200 ms of simulated time for messages that are still on their way.
  for (int i = 0; i < 200; ++i) {
    s.clock.advance(1ms);
    s.dispatch();
  }
}

double LongRun::simSeconds() const { return state_->steadySeconds(); }

const LongRunOptions& LongRun::options() const { return state_->options; }

// Containers with a mutex are read under it, one mutex at a time and never nested.
ContainerSizes LongRun::sizes() const {
  ContainerSizes c;
  c.simSeconds = simSeconds();
  auto& z = c.sizes;
  z["liveActs"] = liveActs.size();
  z["parkedActs"] = parkedActs.size();
  z["liveCreateQueue"] = liveCreateQueue.size();
  z["staticCreateQueue"] = staticCreateQueue.size();
  z["pendingRemovals"] = pendingRemovals.size();
  z["parkedCheckHexIds"] = parkedCheckHexIds.size();
  z["liveryByHexId"] = liveryByHexId.size();
  z["blockedCallsigns"] = blockedCallsigns.size();
  z["pendingCreateHexIds"] = pendingCreateHexIds.size();
  z["newObjects"] = newObjects.size();
  z["refusedModels"] = refusedModels.size();
  z["addedObjectIds"] = addedObjectIds.size();
  z["assignedCreations"] = assignedCreations.size();
  // Both the sum and the largest single track are kept: one track that grows without end would
  // hardly show in the sum.
  std::size_t points = 0, mostPoints = 0;
  for (const LiveAct& a : liveActs) {
    points += a.points.size();
    mostPoints = std::max(mostPoints, a.points.size());
  }
  z["trackPoints"] = points;
  z["trackPointsOfOne"] = mostPoints;
  {
    std::lock_guard lock(simMutex);
    z["createQueue"] = createQueue.size();
    z["eventQueue"] = eventQueue.size();
    z["engineLeversQueue"] = engineLeversQueue.size();
    z["removeQueue"] = removeQueue.size();
    z["pendingCreates"] = pendingCreates.size();
    std::size_t records = 0;
    // The fullest of the buffers, not their total.
    for (const auto& buffer : positionBuffers.buffers) records = std::max(records, buffer.size());
    z["positionRecords"] = records;
  }
  {
    std::lock_guard lock(simNoticeMutex);
    z["simNotices"] = simNotices.size();
  }
  {
    std::lock_guard lock(feedBufferMutex);
    z["feedBuffer"] = feedBuffer.size();
    z["historyBuffer"] = historyBuffer.size();
  }
  z["staticPlan"] = staticPlan.size();
  z["liveStandList"] = liveStandList.size();
  z["stayerList"] = stayerList.size();
  z["parkedRemovals"] = parkedRemovals.size();
  z["softLearnSlots"] = softLearnSlots.size();
  // Totals over all stands, so growth in the lists of single stands shows although the number of
  // stands stays the same.
  std::size_t real = 0, soft = 0, options = 0;
  for (const ParkingPosition& p : parkingPositions) {
    real += p.realSeen.size();
    soft += p.softSeen.size();
    options += p.options.size();
  }
  z["parkingPositions"] = parkingPositions.size();
  z["realSeen"] = real;
  z["softSeen"] = soft;
  z["standOptions"] = options;
  return c;
}

std::size_t LongRun::createdObjects() const { return state_->sim->clientCreations(); }

std::size_t LongRun::livingObjects() const { return state_->sim->aiObjects().size(); }

// Static aircraft are told apart by an ATC id ending in '*'. The test for an empty id comes first,
// since back() on an empty string is undefined.
std::size_t LongRun::livingStaticObjects() const {
  std::size_t n = 0;
  for (const fk::FakeObject& o : state_->sim->aiObjects())
    if (!o.state.atcId.empty() && o.state.atcId.back() == '*') ++n;
  return n;
}

// Looks each simulator object up in the program's own lists. "unknown" means that neither list
// holds it, so an object the program has lost track of shows up here.
std::vector<std::string> LongRun::livingObjectsDescribed() const {
  std::vector<std::string> found;
  for (const fk::FakeObject& o : state_->sim->aiObjects()) {
    const char* kind = "unknown";
    for (const LiveAct& a : liveActs)
      if (a.objectId == o.id) kind = "live";
    for (const Act& a : parkedActs)
      if (a.objectId == o.id) kind = "parked";
    found.push_back(hvl::format("{} {} ({})", o.id, o.state.atcId, kind));
  }
  return found;
}

std::size_t LongRun::refusedCreations() const { return state_->sim->refusals().size(); }

std::vector<std::string> LongRun::loggedWith(const std::string& part) const {
  std::vector<std::string> found;
  // The log lies in the folder the constructor made current. Opened as binary, it keeps its
  // carriage returns, which are removed below so that callers get bare lines. A file that cannot
  // be opened gives an empty result.
  std::ifstream in(state_->root / "work" / "Log.txt", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

const fs::path& LongRun::folder() const { return state_->root; }

}  // namespace hvl::tools
