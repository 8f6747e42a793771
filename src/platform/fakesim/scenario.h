#pragma once
// Whole-program runs: the simulated simulator is set up from the scenario file named by
// VNTR_SIM_SCENARIO and writes its trace to VNTR_SIM_TRACE when the process ends.
//
// Scenario (JSON object; every key optional; a value of the wrong type or out of its range is
// an error that names the key):
//   "frameRate": 30 (above 0, at most 1000),
//   "startTime": 1709208000 or "2024-02-29T12:00:00Z" (1970 to 9999-12-31T23:59:59Z),
//   "flightRunning": true, "paused": false, "applicationName": "...",
//   "maxAiObjects": 1000 (0 to 1000000),
//   "answerCreations": true (false: creations are taken and never answered, nothing is created),
//   "answerRangeRequests": true (false: in-range requests are taken and never answered),
//   "groundElevation": -11 (feet, -100000 to 100000; a flat ground under the program's objects,
//       which then answer their height above it and whether they stand on it; absent: off),
//   "user": aircraft, "installedTitles": ["title", {"title": "...", "model": "B738"}, ...],
//   "traffic": [aircraft, ...]   (other aircraft already in the world),
//   "events": [{"at": 120, "kind": "quit"}, ...]   (changes at "at" seconds after the simulated
//       simulator started, the program's first call to it, 0 to 1e9; "kind" is one of
//       "quit" (the simulator closes: quit message, then every call and open fails),
//       "lost" (every connection breaks without a message; open fails from then on),
//       "stop" / "start" (the flight stops or runs again: the "Sim" event 0 or 1),
//       "pause" / "resume" (no frames or answers while paused, as the settings say);
//       each one is a "scheduled" line of the trace)
// aircraft: "title", "atcId", "model", "lat" (-90 to 90), "lon" (-180 to 180), "altitude" (feet),
//   "heading", "pitch", "bank" (degrees, -360 to 360), "heightAboveGround", "groundAltitude"
//   (feet, each within a million), "groundSpeed" (knots, 0 to 10000), "onGround", "lights"
//   (bit mask, 0 to 2^32-1).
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
  std::vector<ScheduledChange> events;  // in the order written
};

// Throws std::runtime_error naming the file when it cannot be read or is not a valid scenario.
Scenario loadScenario(const std::filesystem::path& path);
// Throws std::runtime_error or nlohmann's exceptions (malformed JSON, wrong value types).
Scenario parseScenario(std::string_view json);

// A running simulator set up as the scenario says.
std::unique_ptr<FakeSimulator> makeSimulator(const Scenario& scenario);

}  // namespace hvl::fakesim
