/*
 * Works out where scripted aircraft are at a given moment, writes them as positional JSON arrays,
 * and builds, reads and writes the scenarios that script them. A scenario comes from
 * defaultScenario or from load, which parses a file and hands it to fromJson; toJson writes the
 * same names back. For a live record, scenarioTime turns an epoch into scenario time, stateAt
 * interpolates between the waypoints around that time, and liveArray lays out the result with the
 * epoch. Parked aircraft skip the interpolation and need only the epoch. stateAt relies on
 * waypoints in time order, which fromJson enforces.
 */
#include "fake_live_service/scenario.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace hvl::tools {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;

// Brings an angle into the range of one turn. fmod keeps the sign of its input, hence the
// correction: -90 becomes 270, and 540 becomes 180.
double normalized(double degrees) {
  double d = std::fmod(degrees, 360.0);
  if (d < 0) d += 360.0;
  return d;
}

// Short legs only: a flat earth around the middle of the leg is close enough.
double bearingDeg(double lat1, double lon1, double lat2, double lon2) {
  // A degree of longitude shrinks with the cosine of the latitude: at 52.3 degrees north it is
  // about 0.61 of a degree of latitude.
  const double dx = (lon2 - lon1) * std::cos((lat1 + lat2) / 2 * kDegToRad);
  const double dy = lat2 - lat1;
  // East goes in as the first argument of atan2, so that 0 is north and angles grow clockwise: dx
  // = 1, dy = 0 gives 90.
  return normalized(std::atan2(dx, dy) / kDegToRad);
}

double distanceNm(double lat1, double lon1, double lat2, double lon2) {
  const double dx = (lon2 - lon1) * std::cos((lat1 + lat2) / 2 * kDegToRad);
  const double dy = lat2 - lat1;
  return std::hypot(dx, dy) * 60.0;
}

struct LatLon {
  double lat;
  double lon;
};

LatLon offset(LatLon from, double bearing, double nm) {
  const double b = bearing * kDegToRad;
  return {from.lat + std::cos(b) * nm / 60.0, from.lon + std::sin(b) * nm / 60.0 / std::cos(from.lat * kDegToRad)};
}

// Rounds to a number of decimals, halves away from zero. The result is still a double, so JSON
// shows it as a fraction even when it is whole.
double rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

// The limit is a little under one metre. Below it a bearing would be made of rounding noise, so
// such a leg counts as standing still.
bool moves(const Waypoint& a, const Waypoint& b) { return distanceNm(a.lat, a.lon, b.lat, b.lon) > 0.0005; }

// The nose direction on leg i (from waypoint i to i + 1), if the aircraft moves on it.
std::optional<double> legHeading(const std::vector<Waypoint>& w, std::size_t i) {
  // Needs i + 1 to be a valid index; directionAround keeps to that for both leg functions.
  if (!moves(w[i], w[i + 1])) return std::nullopt;
  const double track = bearingDeg(w[i].lat, w[i].lon, w[i + 1].lat, w[i + 1].lon);
  // The pushback flag sits on the waypoint that ends the leg. Pushed along a track of 90, the nose
  // points to 270.
  return w[i + 1].pushback ? normalized(track + 180) : track;
}

// The direction of movement over the ground. It differs from legHeading only on a push-back leg.
std::optional<double> legTrack(const std::vector<Waypoint>& w, std::size_t i) {
  if (!moves(w[i], w[i + 1])) return std::nullopt;
  return bearingDeg(w[i].lat, w[i].lon, w[i + 1].lat, w[i + 1].lon);
}

// A standing aircraft keeps the direction of its last leg (or faces its next one).
template <typename Leg>
double directionAround(const std::vector<Waypoint>& w, std::size_t leg, Leg legValue) {
  // Searches backwards from the current leg, testing the unsigned index before lowering it, so
  // that leg 2 visits 2, 1, 0 and then stops without wrapping. For an aircraft that stopped after
  // push-back this finds the push-back leg, so the nose stays where it was.
  for (std::size_t i = leg + 1; i-- > 0;)
    if (auto v = legValue(w, i)) return *v;
  // Reached only if neither this leg nor an earlier one moves, as with an aircraft waiting at its
  // stand before its first movement.
  for (std::size_t i = leg + 1; i + 1 < w.size(); ++i)
    if (auto v = legValue(w, i)) return *v;
  // An aircraft that does not move on any leg faces north.
  return 0;
}

// Builders of the default scenario.
Waypoint wp(double t, LatLon at, double alt, double gs, bool ground, double roll = 0) {
  // The values follow the field order of Waypoint; the fixed false is the pushback flag, which
  // push sets afterwards.
  return Waypoint{t, at.lat, at.lon, alt, gs, ground, false, roll};
}
// The end of a push-back leg, on the ground at field level. The number repeats kField, which is
// declared further down.
Waypoint push(double t, LatLon at, double gs) {
  Waypoint w = wp(t, at, -11, gs, true);
  w.pushback = true;
  return w;
}

// Fills in what the default flights have in common. Category, source, marker and the format flags
// keep their defaults and are changed by the caller afterwards.
ScenarioAircraft flight(std::string key, std::string callsign, std::string registration, std::string type,
                        std::string origin, std::string destination, std::string flightNumber, std::string squawk,
                        std::string note, std::vector<Waypoint> waypoints) {
  ScenarioAircraft a;
  // The hex id is copied before key is moved from on the next line; the other way round it could
  // come out empty.
  a.hex = key;
  a.key = std::move(key);
  a.callsign = std::move(callsign);
  a.registration = std::move(registration);
  a.type = std::move(type);
  a.origin = std::move(origin);
  a.destination = std::move(destination);
  a.flight = std::move(flightNumber);
  a.squawk = std::move(squawk);
  a.note = std::move(note);
  a.waypoints = std::move(waypoints);
  return a;
}

// Schiphol, approximately: runway thresholds and stands. The field lies 11 ft below sea level.
constexpr double kField = -11;
// The line between these two points has a bearing of about 57.5 degrees and is 1.86 nm long, which
// matches the courses 58 and 238 used with them below.
constexpr LatLon kRwy06{52.2878, 4.7343}, kRwy24{52.3045, 4.7771};
constexpr LatLon kRwy09{52.3166, 4.7463};
constexpr LatLon kRwy18C{52.3315, 4.7400};
constexpr LatLon kStandE18{52.3098, 4.7694}, kStandE20{52.3104, 4.7703}, kStandE22{52.3110, 4.7711};
constexpr LatLon kStandF4{52.3119, 4.7648}, kStandF7{52.3127, 4.7660};
constexpr LatLon kStandD3{52.3088, 4.7612}, kStandD7{52.3082, 4.7628}, kStandD14{52.3073, 4.7667};
constexpr LatLon kStandH3{52.3058, 4.7638}, kStandB13{52.3112, 4.7598};
constexpr LatLon kTower{52.3050, 4.7612};

// Missing and null both give the fallback, but an empty text counts as given and is kept. A value
// of another type is an error and is not converted.
std::string text(const nlohmann::json& j, const char* name, const std::string& fallback = {}) {
  const auto it = j.find(name);
  if (it == j.end() || it->is_null()) return fallback;
  if (!it->is_string()) throw std::runtime_error(std::string("scenario: \"") + name + "\" is not a text");
  return it->get<std::string>();
}

// Without a fallback the field is required, and null counts as missing too.
double number(const nlohmann::json& j, const char* name, std::optional<double> fallback = std::nullopt) {
  const auto it = j.find(name);
  if (it == j.end() || it->is_null()) {
    if (fallback) return *fallback;
    throw std::runtime_error(std::string("scenario: \"") + name + "\" is missing");
  }
  if (!it->is_number()) throw std::runtime_error(std::string("scenario: \"") + name + "\" is not a number");
  const double value = it->get<double>();
  // A JSON value built in memory can hold NaN, which would slip through the comparisons in
  // checkPosition.
  if (!std::isfinite(value)) throw std::runtime_error(std::string("scenario: \"") + name + "\" is not finite");
  return value;
}

// Only JSON true and false are accepted; 0 and 1 are numbers and are refused.
bool flag(const nlohmann::json& j, const char* name, bool fallback) {
  const auto it = j.find(name);
  if (it == j.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) throw std::runtime_error(std::string("scenario: \"") + name + "\" is not true or false");
  return it->get<bool>();
}

// Returns a reference into j, or to one shared empty array if the list is missing or null, so
// callers can loop without a test. j has to live as long as the result is used.
const nlohmann::json& list(const nlohmann::json& j, const char* name) {
  static const nlohmann::json kEmpty = nlohmann::json::array();
  const auto it = j.find(name);
  if (it == j.end() || it->is_null()) return kEmpty;
  if (!it->is_array()) throw std::runtime_error(std::string("scenario: \"") + name + "\" is not a list");
  return *it;
}

// The limits themselves are allowed, so both 180 and -180 are valid longitudes.
void checkPosition(double lat, double lon) {
  if (lat < -90 || lat > 90 || lon < -180 || lon > 180)
    throw std::runtime_error("scenario: a position lies outside the earth");
}

}  // namespace

// The aircraft exists from its first waypoint to its last, both ends included; outside that there
// is no state. With a period of 900 and a last waypoint at 880, it is gone for the last 20 seconds
// of each round.
std::optional<AircraftState> ScenarioAircraft::stateAt(double t) const {
  const auto& w = waypoints;
  if (w.empty() || t < w.front().t || t > w.back().t) return std::nullopt;
  AircraftState s;
  // With one waypoint, the test above lets through only the exact time of that waypoint. There is
  // no leg to take a direction or a climb from, so those fields keep their defaults.
  if (w.size() == 1) {
    s.lat = w[0].lat;
    s.lon = w[0].lon;
    s.altFt = w[0].altFt;
    s.gsKt = w[0].gsKt;
    s.ground = w[0].ground;
    s.rollDeg = w[0].rollDeg;
    return s;
  }
  // Finds the leg from i to i + 1 that contains t. It stops at the last leg at the latest, so i +
  // 1 stays valid. A time on a waypoint belongs to the leg ending there: with waypoints at 0, 70
  // and 100, t = 70 gives leg 0 and t = 71 gives leg 1.
  std::size_t i = 0;
  while (i + 2 < w.size() && t > w[i + 1].t) ++i;
  const Waypoint& a = w[i];
  const Waypoint& b = w[i + 1];
  const double span = b.t - a.t;
  // Two waypoints may share a time, which makes the aircraft jump. Then there is nothing to divide
  // by, and the end of the leg counts.
  const double f = span > 0 ? std::clamp((t - a.t) / span, 0.0, 1.0) : 1.0;
  s.lat = a.lat + (b.lat - a.lat) * f;
  s.lon = a.lon + (b.lon - a.lon) * f;
  s.altFt = a.altFt + (b.altFt - a.altFt) * f;
  s.gsKt = a.gsKt + (b.gsKt - a.gsKt) * f;
  s.rollDeg = a.rollDeg + (b.rollDeg - a.rollDeg) * f;
  // Constant along a leg. From 1500 to 3200 ft in 60 seconds gives 1700 ft per minute.
  s.verticalRateFpm = span > 0 ? (b.altFt - a.altFt) / span * 60.0 : 0;
  // Between a ground and an air waypoint the aircraft counts as airborne: it leaves the ground
  // right after the last ground waypoint and is back on it only on reaching the next one.
  s.ground = f <= 0 ? a.ground : f >= 1 ? b.ground : a.ground && b.ground;
  // Directions belong to a leg and are not interpolated, so they change in one step where a new
  // leg begins.
  s.trackDeg = directionAround(w, i, legTrack);
  s.headingDeg = directionAround(w, i, legHeading);
  return s;
}

// A startEpoch of 0 means not set, and time 0 is then the start of the service. Without a period
// the time runs on past the last waypoints, and it is negative before the start.
double Scenario::scenarioTime(double epoch, double serviceStartEpoch) const {
  double t = epoch - (startEpoch != 0 ? startEpoch : serviceStartEpoch);
  if (period > 0) {
    t = std::fmod(t, period);
    // fmod keeps the sign, so a moment 100 seconds before the start, with a period of 900, becomes
    // 800.
    if (t < 0) t += period;
  }
  return t;
}

// Each value is known only by its place in the array, so the order of the calls is the format, and
// a value that does not apply still needs an entry. s should be the state at the scenario time
// that belongs to epoch.
nlohmann::json liveArray(const ScenarioAircraft& a, const AircraftState& s, double epoch) {
  using nlohmann::json;
  // Rounded once, so that the values derived from the altitude below agree with the one reported
  // at index 4.
  const double altitude = std::round(s.altFt);
  // The standard atmosphere, roughly: enough for a plausible Mach number and indicated speed.
  const double temperatureK = std::max(216.65, 288.15 - 0.0019812 * std::max(0.0, altitude));
  const double soundKt = 661.47 * std::sqrt(temperatureK / 288.15);
  // Ground speed stands in for true airspeed, as in still air.
  const double tas = s.gsKt;
  // Two percent less per 1000 ft: 455 kt at 37000 ft is divided by 1.74, which gives 261.
  const double ias = tas / (1.0 + std::max(0.0, altitude) / 1000.0 * 0.02);

  json array = json::array();
  array.push_back(a.hex);                                // 0
  array.push_back(rounded(s.lat, 6));                    // 1
  array.push_back(rounded(s.lon, 6));                    // 2
  array.push_back(rounded(s.trackDeg, 2));               // 3
  // The cast makes JSON show a whole number; a double would be written with a decimal point.
  array.push_back(static_cast<std::int64_t>(altitude));  // 4
  // The flag decides the number type in the JSON as well as the precision: 440 with it, 440.0
  // without.
  if (a.integerSpeed)                                    // 5
    array.push_back(static_cast<std::int64_t>(std::round(s.gsKt)));
  else array.push_back(rounded(s.gsKt, 1));
  array.push_back(a.squawk);        // 6
  array.push_back(a.marker);        // 7
  array.push_back(a.type);          // 8
  array.push_back(a.registration);  // 9
  // Whole seconds are rounded down, so the timestamp is not later than the moment asked for.
  if (a.integerTimestamp)           // 10
    array.push_back(static_cast<std::int64_t>(std::floor(epoch)));
  else array.push_back(rounded(epoch, 2));
  array.push_back(a.origin);                                                            // 11
  array.push_back(a.destination);                                                       // 12
  array.push_back(a.callsign);                                                          // 13
  array.push_back(s.ground ? 1 : 0);                                                    // 14
  // In steps of 64 here and of 32 at index 19, so the two can differ: 1700 ft per minute gives
  // 1728 here and 1696 there.
  array.push_back(static_cast<std::int64_t>(std::round(s.verticalRateFpm / 64) * 64));  // 15
  array.push_back(a.flight);                                                            // 16
  array.push_back(a.source);                                                            // 17
  array.push_back(static_cast<std::int64_t>(std::round(altitude + a.gnssOffsetFt)));    // 18
  array.push_back(static_cast<std::int64_t>(std::round(s.verticalRateFpm / 32) * 32));  // 19
  // On the ground this entry is -1 and not null, unlike the other entries that depend on being
  // airborne.
  if (s.ground)                                                                         // 20
    array.push_back(-1);
  else array.push_back(static_cast<std::int64_t>(std::round(ias)));
  array.push_back(static_cast<std::int64_t>(std::round(tas)));  // 21
  array.push_back(rounded(tas / soundKt, 3));                   // 22
  array.push_back(rounded(s.rollDeg, 2));                       // 23
  // Normalized again after the subtraction, so that a heading of 1 becomes 359 and not -1.
  array.push_back(rounded(normalized(s.headingDeg - 2.0), 2));  // 24 (variation 2 degrees east)
  // Only this entry becomes null; the magnetic heading before it is still given.
  if (a.trueHeadingNull)                                        // 25
    array.push_back(nullptr);
  else array.push_back(rounded(s.headingDeg, 2));
  // Both branches have to add two entries, or all later indices shift.
  if (s.ground) {  // 26, 27
    array.push_back(nullptr);
    array.push_back(nullptr);
  } else {
    array.push_back(240);
    // The cast cuts off the fraction: 1500 ft gives 13.5 and so 13.
    array.push_back(static_cast<std::int64_t>(12 + std::max(0.0, altitude) / 1000));
  }
  array.push_back(a.category);  // 28
  // Four entries in either branch, for the same reason as above.
  if (s.ground) {               // 29-32
    for (int i = 0; i < 4; ++i) array.push_back(nullptr);
  } else {
    array.push_back(1021.0);
    // The next full thousand feet upwards: 3150 gives 4000, while 37000 stays 37000.
    array.push_back(static_cast<std::int64_t>(std::ceil(std::max(0.0, altitude) / 1000) * 1000));
    array.push_back(rounded(s.headingDeg, 1));
    array.push_back("autopilot,althold");
  }
  array.push_back(rounded(a.ageSeconds, 1));  // 33
  // From here to index 40 the values are the same for each aircraft and do not depend on its
  // state.
  array.push_back(-18.4);                     // 34
  array.push_back(8);                         // 35
  array.push_back(10);                        // 36
  array.push_back(2);                         // 37
  array.push_back(3);                         // 38
  array.push_back(2);                         // 39
  array.push_back(2);                         // 40
  // The same fall in temperature as above, in whole degrees Celsius: 10000 ft gives -4.8 and so
  // -5.
  if (s.ground)                               // 41
    array.push_back(nullptr);
  else array.push_back(static_cast<std::int64_t>(std::round(15 - 0.0019812 * altitude)));
  while (array.size() < 48) array.push_back(nullptr);  // 42-47
  // Indices 0 to 41 were filled above whichever branches were taken, and the padding brings the
  // array to 48 entries.
  return array;
}

// Seven entries in a fixed order. p.key is not among them. The time seen is counted back from
// epoch, so it moves along with the clock and the aircraft stays equally long ago.
nlohmann::json parkedArray(const ParkedAircraft& p, double epoch) {
  using nlohmann::json;
  const double seen = epoch - p.seenAgoSeconds;
  json array = json::array();
  array.push_back(rounded(p.lat, 6));
  array.push_back(rounded(p.lon, 6));
  array.push_back(p.stand);
  array.push_back(p.type);
  array.push_back(p.registration);
  if (p.integerTime) array.push_back(static_cast<std::int64_t>(std::floor(seen)));
  else array.push_back(rounded(seen, 2));
  array.push_back(p.callsign);
  return array;
}

// Builds the scenario in code. The order of the aircraft matters in places: back() changes the one
// just added, and the MLAT duplicate copies the second.
Scenario Scenario::defaultScenario() {
  Scenario s;
  s.airport = "EHAM";
  // The script starts again after 15 minutes; the waypoint times below all lie within 0 to 900.
  s.period = 900;

  // Departure to London from F7: push-back, taxi to runway 24, take-off, climb out south-west.
  {
    const LatLon pushed{52.3132, 4.7647};
    // Points on the runway line, 0.85 and 1.05 nm from the threshold, so that the take-off run
    // stays straight.
    const LatLon roll = offset(kRwy24, 238, 0.85), liftOff = offset(kRwy24, 238, 1.05);
    // The equal positions at 70 and 100 make the aircraft stand after push-back. The waypoint at
    // 106 lies a tenth of the way to the next one, so that the speed rises from 0 to 13 kt within
    // 6 seconds and not over the whole minute.
    s.aircraft.push_back(flight(
        "484506", "KLM1001", "PH-BXA", "B738", "AMS", "LHR", "KL1001", "1000",
        "departure: pushes back from F7, taxis to runway 24, takes off and climbs south-west",
        {wp(0, kStandF7, kField, 0, true), push(70, pushed, 2), wp(100, pushed, kField, 0, true),
         wp(106, {pushed.lat + (52.3145 - pushed.lat) * 0.1, pushed.lon + (4.7700 - pushed.lon) * 0.1}, kField, 13,
            true),
         wp(160, {52.3145, 4.7700}, kField, 15, true), wp(300, {52.3085, 4.7800}, kField, 18, true),
         wp(350, {52.3052, 4.7785}, kField, 10, true), wp(380, kRwy24, kField, 5, true),
         wp(420, kRwy24, kField, 0, true), wp(462, roll, kField, 145, true), wp(470, liftOff, 0, 155, false),
         wp(510, offset(kRwy24, 238, 3.0), 1500, 175, false), wp(570, offset(kRwy24, 238, 6.0), 3200, 200, false, 18),
         wp(700, offset(offset(kRwy24, 238, 6.0), 255, 8.0), 8000, 260, false),
         wp(880, offset(offset(kRwy24, 238, 6.0), 260, 22.0), 14000, 300, false)}));
    // back() is the flight just added, so this has to come before the next one is pushed.
    s.aircraft.back().category = "A3";
  }

  // Arrival from Barcelona on 18C: a 3 degree final from 10 nm, roll-out, taxi in to E20.
  {
    // The approach comes in along 183, so the start lies on the opposite bearing 3. From 3150 to
    // 50 ft over 10 nm is a slope of about 2.9 degrees.
    const LatLon start = offset(kRwy18C, 3, 10.0);
    const LatLon touchDown = offset(kRwy18C, 183, 0.3), rolled = offset(kRwy18C, 183, 0.95);
    // This has to stay at index 1, because the MLAT duplicate below copies it from there. The
    // second waypoint's time follows from the speed: 5 nm at 158 kt take 113.9 seconds, which
    // gives 173.9. The last two waypoints keep the aircraft at its stand for a minute before it
    // disappears.
    s.aircraft.push_back(
        flight("48520a", "TRA6262", "PH-HXA", "B738", "BCN", "AMS", "HV6262", "4521",
               "arrival: 3 degree final on runway 18C from 10 nm, roll-out, taxi in to stand E20",
               {wp(60, start, 3150, 160, false), wp(60 + 5 * 3600.0 / 158, offset(kRwy18C, 3, 5.0), 1560, 155, false),
                wp(285, kRwy18C, 50, 140, false), wp(293, touchDown, kField, 135, true),
                wp(330, rolled, kField, 30, true), wp(360, {52.3165, 4.7450}, kField, 15, true),
                wp(450, {52.3150, 4.7600}, kField, 18, true), wp(560, {52.3118, 4.7715}, kField, 12, true),
                wp(600, kStandE20, kField, 0, true), wp(660, kStandE20, kField, 0, true)}));
  }

  // Arrival from New York on 06, from the south-west: final, roll-out, taxi in to D7.
  {
    // The final starts at time 0, 8 nm out; reaching the threshold at 175 means about 165 kt, in
    // line with the speeds given.
    const LatLon touchDown = offset(kRwy06, 58, 0.3), rolled = offset(kRwy06, 58, 1.3);
    s.aircraft.push_back(
        flight("4851a3", "KLM644", "PH-BVA", "B77W", "JFK", "AMS", "KL644", "3261",
               "arrival: final on runway 06 from 8 nm, roll-out, taxi in to stand D7",
               {wp(0, offset(kRwy06, 238, 8.0), 2540, 165, false), wp(175, kRwy06, 50, 145, false),
                wp(183, touchDown, kField, 140, true), wp(235, rolled, kField, 30, true),
                wp(300, {52.3020, 4.7560}, kField, 16, true), wp(380, {52.3060, 4.7600}, kField, 14, true),
                wp(430, kStandD7, kField, 0, true), wp(480, kStandD7, kField, 0, true)}));
    s.aircraft.back().category = "A5";
  }

  // Departure to Frankfurt from D14 on runway 09, turning south-east.
  {
    const LatLon pushed{52.3066, 4.7657};
    const LatLon roll = offset(kRwy09, 87, 0.9), liftOff = offset(kRwy09, 87, 1.05);
    // The first waypoint is at 200, so this flight is absent before that in each round. It stands
    // at the threshold from 480 to 520 before the take-off run.
    s.aircraft.push_back(
        flight("3c6581", "DLH2303", "D-AIZA", "A320", "AMS", "FRA", "LH2303", "1021",
               "departure: pushes back from D14, taxis to runway 09, takes off and turns south-east",
               {wp(200, kStandD14, kField, 0, true), push(260, pushed, 2), wp(280, pushed, kField, 0, true),
                wp(340, {52.3080, 4.7580}, kField, 16, true), wp(450, {52.3150, 4.7470}, kField, 18, true),
                wp(480, kRwy09, kField, 0, true), wp(520, kRwy09, kField, 0, true), wp(560, roll, kField, 150, true),
                wp(566, liftOff, 0, 155, false), wp(600, offset(kRwy09, 87, 3.0), 1500, 175, false, -20),
                wp(680, offset(offset(kRwy09, 87, 3.0), 125, 6.0), 4500, 220, false),
                wp(850, offset(offset(kRwy09, 87, 3.0), 125, 20.0), 11000, 290, false)}));
    s.aircraft.back().source = "T_adsb";
  }

  // Overflights at cruise level.
  s.aircraft.push_back(flight("4ca9a1", "RYR4GJ", "EI-HGA", "B38M", "DUB", "WAW", "FR1012", "6042",
                              "overflight at FL370 from west to east",
                              {wp(150, {52.45, 4.20}, 37000, 455, false), wp(563, {52.30, 5.60}, 37000, 455, false)}));
  s.aircraft.push_back(flight("400a0b", "BAW946", "G-EUUA", "A320", "LHR", "HAM", "BA946", "5533",
                              "overflight at FL340 to the north-east; ADS-B without a true heading, whole-second "
                              "timestamps and speeds",
                              {wp(100, {52.10, 4.20}, 34000, 440, false), wp(640, {52.55, 5.60}, 34000, 440, false)}));
  s.aircraft.back().source = "T_adsb";
  // Together these flags change indices 25, 10 and 5 of the live array, so a client meets null and
  // whole numbers where other aircraft have fractions.
  s.aircraft.back().trueHeadingNull = true;
  s.aircraft.back().integerTimestamp = true;
  s.aircraft.back().integerSpeed = true;

  // A trauma helicopter from the city across the field towards Leiden at 1000 ft.
  s.aircraft.push_back(flight("4851f4", "LIFE01", "PH-ULP", "EC35", "", "", "", "0020",
                              "helicopter at 1000 ft from Amsterdam across the field towards Leiden (MLAT)",
                              {wp(120, {52.372, 4.895}, 1000, 110, false), wp(320, {52.313, 4.780}, 1000, 110, false),
                               wp(560, {52.160, 4.490}, 1200, 110, false)}));
  s.aircraft.back().category = "A7";
  s.aircraft.back().source = "X_mlat";
  s.aircraft.back().trueHeadingNull = true;

  // The noise: records that a client's filters have to drop.
  {
    // Empty texts are still written as empty texts in the live array, not as null.
    ScenarioAircraft a =
        flight("4845ab", "", "", "C172", "", "", "", "7000", "noise: no callsign and no registration (marker F)",
               {wp(0, {52.38, 4.64}, 1500, 95, false), wp(900, {52.26, 4.95}, 1500, 95, false)});
    a.marker = "F";
    a.category = "A1";
    a.source = "X_adsb";
    s.aircraft.push_back(std::move(a));
  }
  {
    // Drives to the second point and back, so its direction turns round at 300; after 600 it is
    // gone until the next round.
    ScenarioAircraft a = flight(
        "484fe2", "VEH12", "", "GRND", "", "", "", "", "noise: service vehicle on the apron (emitter C2, type GRND)",
        {wp(0, {52.3070, 4.7600}, kField, 15, true), wp(300, {52.3115, 4.7720}, kField, 15, true),
         wp(600, {52.3070, 4.7600}, kField, 15, true)});
    a.category = "C2";
    s.aircraft.push_back(std::move(a));
  }
  {
    // Two equal waypoints at 0 and 900 keep it present for the whole period; a single one would
    // show it at one moment only. As it does not move, its track and heading are 0.
    ScenarioAircraft a = flight("484ff0", "AIRPORT1", "", "ZZZZ", "", "", "", "",
                                "noise: fixed emitter on the tower (emitter C3, no type, callsign AIRPORT1)",
                                {wp(0, kTower, kField, 0, true), wp(900, kTower, kField, 0, true)});
    a.category = "C3";
    s.aircraft.push_back(std::move(a));
  }
  {
    // The same aircraft as TRA6262 heard again by multilateration, older and a little off.
    ScenarioAircraft a = s.aircraft[1];
    // The key has to differ to tell the two records apart, while the hex id stays the same in
    // both.
    a.key = "48520a-mlat";
    a.source = "X_mlat";
    a.ageSeconds = 3.5;
    a.note = "noise: TRA6262 a second time under another key (MLAT, same hex id)";
    // About 136 m to the east at this latitude. The whole track is shifted, so directions and
    // speeds stay those of the first record.
    for (auto& w : a.waypoints) w.lon += 0.002;
    s.aircraft.push_back(std::move(a));
  }
  s.aircraft.push_back(flight("3c66a9", "DLH400", "D-ABYA", "B748", "FRA", "JFK", "LH400", "2301",
                              "noise: climbing out of Frankfurt, far outside any box around Schiphol",
                              {wp(0, {50.05, 8.57}, 3000, 200, false), wp(900, {50.60, 7.40}, 24000, 420, false)}));
  {
    // flight uses its first argument for both key and hex, so the key is -1 too.
    ScenarioAircraft a =
        flight("-1", "KLM1779", "PH-EXA", "E190", "BLL", "AMS", "KL1779", "2236", "noise: hex id -1, not an address",
               {wp(0, {52.42, 4.60}, 4000, 210, false), wp(900, {52.20, 4.90}, 4000, 210, false)});
    s.aircraft.push_back(std::move(a));
  }
  {
    ScenarioAircraft a =
        flight("4843c1", "PH1407", "PH-1407", "GLID", "", "", "", "", "noise: glider (emitter B1, type GLID)",
               {wp(0, {52.25, 4.60}, 2500, 50, false), wp(900, {52.27, 4.70}, 1800, 50, false)});
    a.category = "B1";
    a.source = "X_adsb";
    s.aircraft.push_back(std::move(a));
  }

  // Adds to s through the captured reference. ago is the time in seconds since the aircraft was
  // last seen, and integerTime drops the fraction of the resulting epoch.
  const auto parked = [&](std::string key, LatLon at, std::string stand, std::string type, std::string reg,
                          std::string callsign, double ago, bool integerTime) {
    s.parked.push_back(ParkedAircraft{std::move(key), at.lat, at.lon, std::move(stand), std::move(type), std::move(reg),
                                      std::move(callsign), ago, integerTime});
  };
  parked("484b21", kStandE18, "EHAM_E18", "A332", "PH-AOA", "KLM591", 1800, true);
  parked("4851b7", kStandE22, "EHAM_E22", "B789", "PH-BHA", "KLM871", 5400.5, false);
  parked("484161", kStandF4, "EHAM_F4", "B77W", "PH-BVB", "KLM691", 300, true);
  // The callsign here is the four-letter text null, not a JSON null.
  parked("4841a5", kStandD3, "EHAM_D3", "E190", "PH-EZA", "null", 900, true);
  parked("485f01", kStandH3, "EHAM_H3", "B738", "PH-HSB", "TRA5123", 2400.25, false);
  parked("40621d", {52.3093, 4.7598}, "EHAM_D22", "A320", "G-EZOA", "EZY7931", 7200, true);
  parked("3c4b26", kStandB13, "EHAM_B13", "A321", "D-AISB", "", 1200, true);
  // At Rotterdam: outside a box around Schiphol.
  parked("4845f0", {51.9536, 4.4395}, "EHRD_3", "B737", "PH-XRA", "TRA5801", 600, true);

  s.stations = {
      {"EHAM", 52.3086, 4.7639, 1021, "EHAM 221225Z 24012KT 9999 FEW030 08/04 Q1021 NOSIG"},
      {"EHKD", 52.9234, 4.7806, 1020, "EHKD 221225Z 25014KT 9999 SCT025 08/05 Q1020"},
      {"EHRD", 51.9569, 4.4372, 1022, "EHRD 221225Z 23010KT 9999 FEW035 09/04 Q1022"},
      {"EHLE", 52.4603, 5.5272, 1021, "EHLE 221225Z 24009KT 9999 BKN040 07/03 Q1021"},
  };
  return s;
}

// Throws a runtime_error at the first thing that does not fit. Unknown names are ignored, and
// missing lists leave the scenario without such entries. Where a field itself is passed as the
// fallback, its default from the struct stays in force.
Scenario Scenario::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw std::runtime_error("scenario: not a JSON object");
  Scenario s;
  s.airport = text(json, "airport", s.airport);
  s.startEpoch = number(json, "startEpoch", 0.0);
  s.period = number(json, "period", 0.0);
  // scenarioTime repeats only for a period above 0, so a negative one would silently mean no
  // repetition.
  if (s.period < 0) throw std::runtime_error("scenario: \"period\" is negative");
  for (const auto& item : list(json, "aircraft")) {
    if (!item.is_object()) throw std::runtime_error("scenario: an aircraft is not an object");
    ScenarioAircraft a;
    a.hex = text(item, "hex");
    // The hex id serves as key only if "key" is missing or null; an empty "key" is refused by the
    // next check even with a hex id.
    a.key = text(item, "key", a.hex);
    if (a.key.empty()) throw std::runtime_error("scenario: an aircraft has neither \"key\" nor \"hex\"");
    a.callsign = text(item, "callsign");
    a.registration = text(item, "registration");
    a.type = text(item, "type");
    a.origin = text(item, "origin");
    a.destination = text(item, "destination");
    a.flight = text(item, "flight");
    a.squawk = text(item, "squawk", a.squawk);
    a.category = text(item, "category", a.category);
    a.source = text(item, "source", a.source);
    a.marker = text(item, "marker", a.marker);
    a.trueHeadingNull = flag(item, "trueHeadingNull", false);
    a.integerTimestamp = flag(item, "integerTimestamp", false);
    a.integerSpeed = flag(item, "integerSpeed", false);
    a.ageSeconds = number(item, "ageSeconds", a.ageSeconds);
    a.gnssOffsetFt = number(item, "gnssOffsetFt", a.gnssOffsetFt);
    a.note = text(item, "note");
    for (const auto& w : list(item, "waypoints")) {
      if (!w.is_object()) throw std::runtime_error("scenario: a waypoint of " + a.key + " is not an object");
      Waypoint p;
      // Time and position are required; the remaining waypoint fields fall back to 0 or false.
      p.t = number(w, "t");
      p.lat = number(w, "lat");
      p.lon = number(w, "lon");
      checkPosition(p.lat, p.lon);
      p.altFt = number(w, "alt", 0.0);
      p.gsKt = number(w, "gs", 0.0);
      p.ground = flag(w, "ground", false);
      p.pushback = flag(w, "pushback", false);
      p.rollDeg = number(w, "roll", 0.0);
      // The search in stateAt needs times in rising order. Equal times are allowed and make the
      // aircraft jump.
      if (!a.waypoints.empty() && p.t < a.waypoints.back().t)
        throw std::runtime_error("scenario: the waypoints of " + a.key + " go back in time");
      a.waypoints.push_back(p);
    }
    // Without waypoints stateAt has no state at any time, so the aircraft would silently never
    // appear.
    if (a.waypoints.empty()) throw std::runtime_error("scenario: " + a.key + " has no waypoints");
    s.aircraft.push_back(std::move(a));
  }
  for (const auto& item : list(json, "parked")) {
    if (!item.is_object()) throw std::runtime_error("scenario: a parked aircraft is not an object");
    ParkedAircraft p;
    // Unlike a flying aircraft, a parked one has no hex id to fall back on.
    p.key = text(item, "key");
    if (p.key.empty()) throw std::runtime_error("scenario: a parked aircraft has no \"key\"");
    p.lat = number(item, "lat");
    p.lon = number(item, "lon");
    checkPosition(p.lat, p.lon);
    p.stand = text(item, "stand");
    p.type = text(item, "type");
    p.registration = text(item, "registration");
    p.callsign = text(item, "callsign");
    p.seenAgoSeconds = number(item, "seenAgoSeconds", p.seenAgoSeconds);
    p.integerTime = flag(item, "integerTime", true);
    s.parked.push_back(std::move(p));
  }
  for (const auto& item : list(json, "stations")) {
    if (!item.is_object()) throw std::runtime_error("scenario: a station is not an object");
    WeatherStation w;
    w.icao = text(item, "icao");
    if (w.icao.empty()) throw std::runtime_error("scenario: a station has no \"icao\"");
    w.lat = number(item, "lat");
    w.lon = number(item, "lon");
    checkPosition(w.lat, w.lon);
    // Not read through number, so a null is not treated as missing here. Without the field w.qnh
    // keeps its initial value.
    if (const auto it = item.find("qnh"); it != item.end()) w.qnh = *it;
    w.metar = text(item, "metar");
    s.stations.push_back(std::move(w));
  }
  return s;
}

// Throws a runtime_error if the file cannot be opened or is not JSON, and passes on what fromJson
// throws.
Scenario Scenario::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("scenario: cannot read " + file.string());
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The last argument turns off the parser's exceptions. Bad input then gives a discarded value,
  // and the message below can name the file.
  nlohmann::json json = nlohmann::json::parse(bytes, nullptr, false);
  if (json.is_discarded()) throw std::runtime_error("scenario: " + file.string() + " is not JSON");
  return fromJson(json);
}

// Writes the names that fromJson reads, so the result can be loaded again; a name changed in one
// has to be changed in the other. Fields are written even when they hold their defaults.
nlohmann::json Scenario::toJson() const {
  using nlohmann::json;
  json out = {{"airport", airport}, {"startEpoch", startEpoch}, {"period", period}};
  // Made an array explicitly, so that a scenario without aircraft gives an empty list and not
  // null. The lists below do the same.
  json planes = json::array();
  for (const auto& a : aircraft) {
    json waypointList = json::array();
    for (const auto& w : a.waypoints)
      waypointList.push_back({{"t", w.t},
                              {"lat", w.lat},
                              {"lon", w.lon},
                              {"alt", w.altFt},
                              {"gs", w.gsKt},
                              {"ground", w.ground},
                              {"pushback", w.pushback},
                              {"roll", w.rollDeg}});
    // The waypoints are moved in, as the list is made afresh for the next aircraft.
    planes.push_back({{"key", a.key},
                      {"hex", a.hex},
                      {"callsign", a.callsign},
                      {"registration", a.registration},
                      {"type", a.type},
                      {"origin", a.origin},
                      {"destination", a.destination},
                      {"flight", a.flight},
                      {"squawk", a.squawk},
                      {"category", a.category},
                      {"source", a.source},
                      {"marker", a.marker},
                      {"trueHeadingNull", a.trueHeadingNull},
                      {"integerTimestamp", a.integerTimestamp},
                      {"integerSpeed", a.integerSpeed},
                      {"ageSeconds", a.ageSeconds},
                      {"gnssOffsetFt", a.gnssOffsetFt},
                      {"note", a.note},
                      {"waypoints", std::move(waypointList)}});
  }
  out["aircraft"] = std::move(planes);
  json parkedList = json::array();
  for (const auto& p : parked)
    parkedList.push_back({{"key", p.key},
                          {"lat", p.lat},
                          {"lon", p.lon},
                          {"stand", p.stand},
                          {"type", p.type},
                          {"registration", p.registration},
                          {"callsign", p.callsign},
                          {"seenAgoSeconds", p.seenAgoSeconds},
                          {"integerTime", p.integerTime}});
  out["parked"] = std::move(parkedList);
  json stationList = json::array();
  for (const auto& w : stations)
    stationList.push_back({{"icao", w.icao}, {"lat", w.lat}, {"lon", w.lon}, {"qnh", w.qnh}, {"metar", w.metar}});
  out["stations"] = std::move(stationList);
  return out;
}

}  // namespace hvl::tools
