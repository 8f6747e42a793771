/*
 * Turns scenario JSON into a configured simulated simulator and hands one such simulator to the
 * whole process. The small readers look a key up, return the fallback when it is absent and throw
 * with the key's name when the value does not fit, so parseScenario lays the file's values over
 * the defaults already in the structures. loadScenario adds the file's path to an error, and
 * makeSimulator applies the finished scenario. defaultSimulator runs this chain once, on its first
 * call, through a static object whose destructor writes the trace.
 */
#include "platform/fakesim/scenario.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/format.h"

namespace hvl::fakesim {
namespace {

using nlohmann::json;
constexpr double degToRad = 0.017453292519943295;

// 9999-12-31T23:59:59Z, the last second the date form can write; the simulator's clock counts
// on from the start time, which values near the integer limit would overflow.
constexpr std::int64_t latestTime = 253402300799;

// The prefix carries its own separator: "user." and "lat" give "user.lat", while top-level keys
// pass an empty prefix.
std::string key(std::string_view where, std::string_view name) { return std::string(where) + std::string(name); }

// The number under name, when there, within lo..hi.
double number(const json& j, std::string_view where, const char* name, double fallback, double lo, double hi) {
  const auto it = j.find(name);
  if (it == j.end()) return fallback;
  if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < lo || it->get<double>() > hi)
    throw std::runtime_error(format("{} must be a number from {:.10g} to {:.10g}", key(where, name), lo, hi));
  return it->get<double>();
}

// A whole number within lo..hi, checked before it is narrowed.
std::int64_t wholeNumber(const json& value, const std::string& label, std::int64_t lo, std::int64_t hi) {
  bool fits = false;
  if (value.is_number_unsigned()) {
    const std::uint64_t u = value.get<std::uint64_t>();
    // Compared as unsigned first: 2^63 would turn negative if it were cast before the test against
    // hi. Once u is at most hi, the cast for the test against lo cannot overflow.
    fits = u <= static_cast<std::uint64_t>(hi) && static_cast<std::int64_t>(u) >= lo;
  } else if (value.is_number_integer()) {
    const std::int64_t i = value.get<std::int64_t>();
    fits = i >= lo && i <= hi;
  }
  if (!fits) throw std::runtime_error(format("{} must be a whole number from {} to {}", label, lo, hi));
  return value.get<std::int64_t>();
}

std::int64_t integer(const json& j, std::string_view where, const char* name, std::int64_t fallback, std::int64_t lo,
                     std::int64_t hi) {
  const auto it = j.find(name);
  return it == j.end() ? fallback : wholeNumber(*it, key(where, name), lo, hi);
}

// Takes seconds directly or the UTC date form, and gives seconds since 1970 either way.
std::int64_t parseTime(const json& j) {
  if (j.is_number()) return wholeNumber(j, "startTime", 0, latestTime);
  if (!j.is_string()) throw std::runtime_error("startTime must be seconds since 1970 or YYYY-MM-DDTHH:MM:SSZ");
  const std::string s = j.get<std::string>();
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  char z = 0;
  // All seven conversions must succeed, the last being the character after the seconds. The width
  // of four keeps the year at 9999 or below, so the date form needs no test against latestTime.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &z) != 7 || z != 'Z')
    throw std::runtime_error(format("startTime \"{}\" is not YYYY-MM-DDTHH:MM:SSZ", s));
  const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(mo)),
                                        std::chrono::day(static_cast<unsigned>(d))};
  // ok() knows the month lengths and leap years: 2024-02-29 passes, 2023-02-29 does not. A
  // two-character field can still read as negative, hence the lower bounds; a leap second written
  // as 60 is refused.
  if (!ymd.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59)
    throw std::runtime_error(format("startTime \"{}\" is no date", s));
  if (y < 1970) throw std::runtime_error(format("startTime \"{}\" is before 1970", s));
  // Whole days since 1970 plus the time of day, widened to 64 bits by the LL factor. For
  // 2024-02-29T12:00:00Z that is 19782 * 86400 + 43200 = 1709208000.
  return std::chrono::sys_days(ymd).time_since_epoch().count() * 86400LL + h * 3600 + mi * 60 + se;
}

std::string text(const json& j, std::string_view where, const char* name, const std::string& fallback) {
  const auto it = j.find(name);
  if (it == j.end()) return fallback;
  if (!it->is_string()) throw std::runtime_error(format("{} must be a text", key(where, name)));
  return it->get<std::string>();
}

bool flag(const json& j, std::string_view where, const char* name, bool fallback) {
  const auto it = j.find(name);
  if (it == j.end()) return fallback;
  if (!it->is_boolean()) throw std::runtime_error(format("{} must be true or false", key(where, name)));
  return it->get<bool>();
}

// The aircraft passed in supplies the value of every absent key, so the user's entry changes only
// what it names, while traffic starts from a blank state. The prefix must end in a separator,
// which is cut off when the message is about the object itself.
AircraftState parseAircraft(const json& j, std::string_view where, AircraftState a) {
  if (!j.is_object()) throw std::runtime_error(format("{} must be an object", where.substr(0, where.size() - 1)));
  // Generous bounds: enough for any aircraft, far from overflowing what is computed from them.
  constexpr double feet = 1e6, knots = 1e4;
  a.title = text(j, where, "title", a.title);
  a.atcId = text(j, where, "atcId", a.atcId);
  a.model = text(j, where, "model", a.model);
  a.pose.lat = number(j, where, "lat", a.pose.lat, -90.0, 90.0);
  a.pose.lon = number(j, where, "lon", a.pose.lon, -180.0, 180.0);
  a.pose.altitude = number(j, where, "altitude", a.pose.altitude, -feet, feet);
  // Angles are degrees in the file and radians in the pose. The fallback is converted to degrees
  // first so that one multiplication serves both cases: 90 in the file is stored as about 1.5708.
  a.pose.heading = number(j, where, "heading", a.pose.heading / degToRad, -360.0, 360.0) * degToRad;
  a.pose.pitch = number(j, where, "pitch", a.pose.pitch / degToRad, -360.0, 360.0) * degToRad;
  a.pose.bank = number(j, where, "bank", a.pose.bank / degToRad, -360.0, 360.0) * degToRad;
  a.heightAboveGround = number(j, where, "heightAboveGround", a.heightAboveGround, -feet, feet);
  a.groundAltitude = number(j, where, "groundAltitude", a.groundAltitude, -feet, feet);
  a.groundSpeed = number(j, where, "groundSpeed", a.groundSpeed, 0.0, knots);
  a.onGround = flag(j, where, "onGround", a.onGround);
  a.lights = integer(j, where, "lights", a.lights, 0, 0xFFFFFFFF);
  return a;
}

// Both keys are required, so the fallbacks given to the readers below are not reached.
ScheduledChange parseChange(const json& j, const std::string& where) {
  if (!j.is_object()) throw std::runtime_error(format("{} must be an object", where.substr(0, where.size() - 1)));
  if (!j.contains("at") || !j.contains("kind"))
    throw std::runtime_error(format("{} needs \"at\" and \"kind\"", where.substr(0, where.size() - 1)));
  ScheduledChange c;
  c.at = number(j, where, "at", 0.0, 0.0, ScheduledChange::maxAt);
  const std::string kind = text(j, where, "kind", {});
  const auto known = scheduledKindFromName(kind);
  if (!known)
    throw std::runtime_error(
        format("{} \"{}\" is none of quit, lost, stop, start, pause, resume", key(where, "kind"), kind));
  c.kind = *known;
  return c;
}

// Returns a reference into j, so j must outlive its use. An absent key gives the shared static
// empty array, which lets callers loop without a special case.
const json& list(const json& j, const char* name) {
  static const json empty = json::array();
  const auto it = j.find(name);
  if (it == j.end()) return empty;
  if (!it->is_array()) throw std::runtime_error(format("{} must be a list", name));
  return *it;
}

}  // namespace

Scenario parseScenario(std::string_view source) {
  const json j = json::parse(source);
  if (!j.is_object()) throw std::runtime_error("a scenario is a JSON object");
  Scenario s;
  s.settings.frameRate = j.value("frameRate", s.settings.frameRate);
  // Written as a negated range so that a NaN, which fails every comparison, would be refused as
  // well.
  if (!(s.settings.frameRate > 0.0 && s.settings.frameRate <= 1000.0))
    throw std::runtime_error("frameRate must be above 0 and at most 1000");
  s.settings.applicationName = text(j, "", "applicationName", s.settings.applicationName);
  s.settings.maxAiObjects = static_cast<int>(integer(j, "", "maxAiObjects", s.settings.maxAiObjects, 0, 1'000'000));
  s.settings.answerCreations = flag(j, "", "answerCreations", s.settings.answerCreations);
  s.settings.answerRangeRequests = flag(j, "", "answerRangeRequests", s.settings.answerRangeRequests);
  // Tested for presence first because absent and 0 differ: without the key the optional stays
  // empty and the ground is off, while 0 puts a flat ground at elevation zero.
  if (j.contains("groundElevation")) s.settings.groundElevationFeet = number(j, "", "groundElevation", 0.0, -1e5, 1e5);
  if (j.contains("startTime")) s.startTime = parseTime(j.at("startTime"));
  s.flightRunning = flag(j, "", "flightRunning", s.flightRunning);
  s.paused = flag(j, "", "paused", s.paused);
  if (j.contains("user")) s.user = parseAircraft(j.at("user"), "user.", s.user);
  for (const auto& t : list(j, "installedTitles")) {
    // A plain string is a title with an empty model. An object must have "title", since at()
    // throws without it; "model" may be left out.
    if (t.is_string()) s.installedTitles.emplace_back(t.get<std::string>(), std::string{});
    else s.installedTitles.emplace_back(t.at("title").get<std::string>(), t.value("model", std::string{}));
  }
  const json& traffic = list(j, "traffic");
  // The index goes into the prefix, so a bad latitude in the third entry is reported as
  // "traffic[2].lat".
  for (std::size_t i = 0; i < traffic.size(); ++i)
    s.traffic.push_back(parseAircraft(traffic[i], format("traffic[{}].", i), AircraftState{}));
  const json& events = list(j, "events");
  for (std::size_t i = 0; i < events.size(); ++i) s.events.push_back(parseChange(events[i], format("events[{}].", i)));
  return s;
}

Scenario loadScenario(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(format("scenario {} cannot be read", path.string()));
  std::ostringstream text;
  text << in.rdbuf();
  // The library's exceptions derive from std::exception too, so malformed JSON, an empty file and
  // an out-of-range value all leave here as a runtime_error that names the file.
  try {
    return parseScenario(text.str());
  } catch (const std::exception& e) {
    throw std::runtime_error(format("scenario {}: {}", path.string(), e.what()));
  }
}

std::unique_ptr<FakeSimulator> makeSimulator(const Scenario& scenario) {
  auto sim = std::make_unique<FakeSimulator>(scenario.settings, scenario.user);
  for (const auto& [title, model] : scenario.installedTitles) sim->installTitle(title, model);
  for (const auto& a : scenario.traffic) sim->addForeignAircraft(a);
  // Set only when the scenario gives a time; otherwise the simulator keeps the one it has.
  if (scenario.startTime) sim->setSimTime(*scenario.startTime);
  sim->setFlightRunning(scenario.flightRunning);
  sim->setPaused(scenario.paused);
  for (const auto& change : scenario.events) sim->schedule(change);
  return sim;
}

namespace {

// The process's simulator; its trace is written when the process ends.
struct DefaultSimulator {
  std::unique_ptr<FakeSimulator> sim;
  // Empty when no trace is wanted.
  std::filesystem::path trace;

  DefaultSimulator() {
    Scenario scenario;
    if (const char* path = std::getenv("VNTR_SIM_SCENARIO"); path != nullptr && *path != '\0') {
      try {
        // The assignment happens only after loading has succeeded, so a failed load leaves the
        // default scenario whole rather than half filled.
        scenario = loadScenario(path);
      } catch (const std::exception& e) {
        // No log of ours exists at this layer; the run goes on with the default scenario.
        std::fprintf(stderr, "fakesim: %s; using the default scenario\n", e.what());
      }
    }
    if (const char* path = std::getenv("VNTR_SIM_TRACE"); path != nullptr && *path != '\0') trace = path;
    sim = makeSimulator(scenario);
  }
  // The simulator still exists here, as members are destroyed after this body. A failed write is
  // only reported and leaves the exit status alone.
  ~DefaultSimulator() {
    if (!trace.empty() && !sim->writeTrace(trace))
      std::fprintf(stderr, "fakesim: trace %s cannot be written\n", trace.string().c_str());
  }
  DefaultSimulator(const DefaultSimulator&) = delete;
  DefaultSimulator& operator=(const DefaultSimulator&) = delete;
};

}  // namespace

}  // namespace hvl::fakesim

namespace hvl::simapi {

// The static is built on the first call, guarded by the language against concurrent first calls,
// so the environment variables must be set before then. The reference is good until static
// destruction; a process that ends through abort or _exit skips the destructor and leaves no
// trace.
Simulator& defaultSimulator() {
  static fakesim::DefaultSimulator instance;
  return *instance.sim;
}

}  // namespace hvl::simapi
