#pragma once
// Whole-program runs: the simulated simulator is set up from the scenario file named by
// VNTR_SIM_SCENARIO and writes its trace to VNTR_SIM_TRACE when the process ends.
//
// Scenario (JSON object; every key optional):
//   "frameRate": 30, "startTime": 1709208000 or "2024-02-29T12:00:00Z",
//   "flightRunning": true, "paused": false, "applicationName": "...", "maxAiObjects": 1000,
//   "user": aircraft, "installedTitles": ["title", {"title": "...", "model": "B738"}, ...],
//   "traffic": [aircraft, ...]   (other aircraft already in the world)
// aircraft: "title", "atcId", "model", "lat", "lon", "altitude" (feet), "heading", "pitch",
//   "bank" (degrees), "heightAboveGround", "groundAltitude" (feet), "groundSpeed" (knots),
//   "onGround", "lights".
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fakesim/fake_simulator.h"

namespace hvl::fakesim {

struct Scenario {
  FakeSimSettings settings;
  AircraftState user = FakeSimulator::defaultUser();
  std::vector<std::pair<std::string, std::string>> installedTitles;  // title, model
  std::vector<AircraftState> traffic;
  std::optional<std::int64_t> startTime;  // seconds since 1970; the clock's now when absent
  bool flightRunning = true;
  bool paused = false;
};

// Throws std::runtime_error naming the file when it cannot be read or is not a valid scenario.
Scenario loadScenario(const std::filesystem::path& path);
// Throws std::runtime_error or nlohmann's exceptions (malformed JSON, wrong value types).
Scenario parseScenario(std::string_view json);

// A running simulator set up as the scenario says.
std::unique_ptr<FakeSimulator> makeSimulator(const Scenario& scenario);

}  // namespace hvl::fakesim
