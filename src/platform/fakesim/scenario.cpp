#include "platform/fakesim/scenario.h"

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

std::int64_t parseTime(const json& j) {
  if (j.is_number_integer()) return j.get<std::int64_t>();
  const std::string s = j.get<std::string>();
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  char z = 0;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &z) != 7 || z != 'Z')
    throw std::runtime_error(format("startTime \"{}\" is not YYYY-MM-DDTHH:MM:SSZ", s));
  const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(mo)),
                                        std::chrono::day(static_cast<unsigned>(d))};
  if (!ymd.ok() || h > 23 || mi > 59 || se > 59) throw std::runtime_error(format("startTime \"{}\" is no date", s));
  return std::chrono::sys_days(ymd).time_since_epoch().count() * 86400LL + h * 3600 + mi * 60 + se;
}

AircraftState parseAircraft(const json& j, AircraftState a) {
  a.title = j.value("title", a.title);
  a.atcId = j.value("atcId", a.atcId);
  a.model = j.value("model", a.model);
  a.pose.lat = j.value("lat", a.pose.lat);
  a.pose.lon = j.value("lon", a.pose.lon);
  a.pose.altitude = j.value("altitude", a.pose.altitude);
  a.pose.heading = j.value("heading", a.pose.heading / degToRad) * degToRad;
  a.pose.pitch = j.value("pitch", a.pose.pitch / degToRad) * degToRad;
  a.pose.bank = j.value("bank", a.pose.bank / degToRad) * degToRad;
  a.heightAboveGround = j.value("heightAboveGround", a.heightAboveGround);
  a.groundAltitude = j.value("groundAltitude", a.groundAltitude);
  a.groundSpeed = j.value("groundSpeed", a.groundSpeed);
  a.onGround = j.value("onGround", a.onGround);
  a.lights = j.value("lights", a.lights);
  return a;
}

}  // namespace

Scenario parseScenario(std::string_view text) {
  const json j = json::parse(text);
  if (!j.is_object()) throw std::runtime_error("a scenario is a JSON object");
  Scenario s;
  s.settings.frameRate = j.value("frameRate", s.settings.frameRate);
  if (!(s.settings.frameRate > 0.0 && s.settings.frameRate <= 1000.0))
    throw std::runtime_error("frameRate must be above 0 and at most 1000");
  s.settings.applicationName = j.value("applicationName", s.settings.applicationName);
  s.settings.maxAiObjects = j.value("maxAiObjects", s.settings.maxAiObjects);
  if (j.contains("startTime")) s.startTime = parseTime(j.at("startTime"));
  s.flightRunning = j.value("flightRunning", s.flightRunning);
  s.paused = j.value("paused", s.paused);
  if (j.contains("user")) s.user = parseAircraft(j.at("user"), s.user);
  for (const auto& t : j.value("installedTitles", json::array())) {
    if (t.is_string()) s.installedTitles.emplace_back(t.get<std::string>(), std::string{});
    else s.installedTitles.emplace_back(t.at("title").get<std::string>(), t.value("model", std::string{}));
  }
  for (const auto& a : j.value("traffic", json::array())) s.traffic.push_back(parseAircraft(a, AircraftState{}));
  return s;
}

Scenario loadScenario(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(format("scenario {} cannot be read", path.string()));
  std::ostringstream text;
  text << in.rdbuf();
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
  if (scenario.startTime) sim->setSimTime(*scenario.startTime);
  sim->setFlightRunning(scenario.flightRunning);
  sim->setPaused(scenario.paused);
  return sim;
}

namespace {

// The process's simulator; its trace is written when the process ends.
struct DefaultSimulator {
  std::unique_ptr<FakeSimulator> sim;
  std::filesystem::path trace;

  DefaultSimulator() {
    Scenario scenario;
    if (const char* path = std::getenv("VNTR_SIM_SCENARIO"); path != nullptr && *path != '\0') {
      try {
        scenario = loadScenario(path);
      } catch (const std::exception& e) {
        // No log of ours exists at this layer; the run goes on with the default scenario.
        std::fprintf(stderr, "fakesim: %s; using the default scenario\n", e.what());
      }
    }
    if (const char* path = std::getenv("VNTR_SIM_TRACE"); path != nullptr && *path != '\0') trace = path;
    sim = makeSimulator(scenario);
  }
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

Simulator& defaultSimulator() {
  static fakesim::DefaultSimulator instance;
  return *instance.sim;
}

}  // namespace hvl::simapi
