#pragma once
// The traffic the fake live service replays: timed waypoints of flights around one airport,
// parked aircraft on its stands and the weather stations nearby. Positions between two
// waypoints are interpolated; times are seconds after the scenario's start.
//
// A scenario file is one JSON object (the same shape toJson writes):
//   {"airport": "EHAM", "startEpoch": 0, "period": 900,
//    "aircraft": [{"key": "484506", "hex": "484506", "callsign": "KLM1001", "registration": "PH-BXA",
//                  "type": "B738", "origin": "AMS", "destination": "LHR", "flight": "KL1001",
//                  "squawk": "1000", "category": "A3", "source": "X_adsb_icao", "marker": "X",
//                  "trueHeadingNull": false, "integerTimestamp": false, "integerSpeed": false,
//                  "ageSeconds": 0.8, "gnssOffsetFt": 125, "note": "...",
//                  "waypoints": [{"t": 0, "lat": 52.31, "lon": 4.76, "alt": -11, "gs": 0,
//                                 "ground": true, "pushback": false, "roll": 0}, ...]}],
//    "parked": [{"key": "484b21", "lat": 52.31, "lon": 4.77, "stand": "EHAM_E18", "type": "A332",
//                "registration": "PH-AOA", "callsign": "KLM591", "seenAgoSeconds": 1800,
//                "integerTime": true}],
//    "stations": [{"icao": "EHAM", "lat": 52.31, "lon": 4.76, "qnh": 1021, "metar": "..."}]}
// Required: an aircraft's "hex" or "key" and its "waypoints" (at least one, times not going
// back), each with "t", "lat" and "lon"; a parked aircraft's "key", "lat" and "lon"; a station's
// "icao", "lat" and "lon". The rest have the defaults of the structs below.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace hvl::tools {

struct Waypoint {
  double t = 0;    // seconds after the scenario start
  double lat = 0;  // degrees
  double lon = 0;
  double altFt = 0;  // pressure altitude
  double gsKt = 0;
  bool ground = false;
  // The leg that ends here is flown backwards (a push-back): the nose points against the track.
  bool pushback = false;
  double rollDeg = 0;  // bank at this point, right wing down positive
};

// Where an aircraft is and how it moves at one moment.
struct AircraftState {
  double lat = 0;
  double lon = 0;
  double altFt = 0;
  double gsKt = 0;
  double trackDeg = 0;
  double headingDeg = 0;
  double verticalRateFpm = 0;
  double rollDeg = 0;
  bool ground = false;
};

struct ScenarioAircraft {
  // The member name in the reply's "data"; the hex id unless two records share one.
  std::string key;
  std::string hex;  // as the array's position 0 sends it, valid or not
  std::string callsign;
  std::string registration;
  std::string type;
  std::string origin;  // IATA codes, as the real service sends routes
  std::string destination;
  std::string flight;  // flight number
  std::string squawk = "2000";
  std::string category = "A3";         // ADS-B emitter category
  std::string source = "X_adsb_icao";  // provider prefix and position source
  std::string marker = "X";
  bool trueHeadingNull = false;
  bool integerTimestamp = false;  // the timestamp goes out as a JSON integer
  bool integerSpeed = false;      // the ground speed goes out as a JSON integer
  double ageSeconds = 0.8;        // how old the position is when it is sent
  double gnssOffsetFt = 125;      // GNSS altitude above the pressure altitude
  std::string note;               // what it does, for people reading the scenario
  std::vector<Waypoint> waypoints;

  // The state at scenario time t; none before the first waypoint or after the last.
  std::optional<AircraftState> stateAt(double t) const;
};

struct ParkedAircraft {
  std::string key;  // the hex id, as the member name of the reply's "data"
  double lat = 0;
  double lon = 0;
  std::string stand;  // with the airport in front, "EHAM_E18"
  std::string type;
  std::string registration;
  std::string callsign;
  double seenAgoSeconds = 600;  // last seen this long before the request's time
  bool integerTime = true;      // the time seen goes out as a JSON integer
};

struct WeatherStation {
  std::string icao;
  double lat = 0;
  double lon = 0;
  nlohmann::json qnh = 1013;  // sent as it is: a number, or whatever a test wants to send
  std::string metar;
};

struct Scenario {
  std::string airport = "EHAM";
  // Epoch seconds of scenario time 0; 0 means the moment the service starts.
  double startEpoch = 0;
  // The scenario repeats after this many seconds; 0: it plays once.
  double period = 0;
  std::vector<ScenarioAircraft> aircraft;
  std::vector<ParkedAircraft> parked;
  std::vector<WeatherStation> stations;

  // Flights around Amsterdam Schiphol with the noise a client's filters have to drop.
  static Scenario defaultScenario();
  // Throws std::runtime_error naming what is wrong.
  static Scenario fromJson(const nlohmann::json& json);
  static Scenario load(const std::filesystem::path& file);
  nlohmann::json toJson() const;

  // Scenario time of an epoch time, folded into the period when there is one.
  double scenarioTime(double epoch, double serviceStartEpoch) const;
};

// The 48 fields of a live array as the service sends them, for the aircraft at epoch time
// `epoch` (the array's timestamp). Positions:
//   0 hex id, 1 latitude, 2 longitude, 3 track, 4 pressure altitude (ft, integer), 5 ground
//   speed (kt), 6 squawk, 7 marker, 8 type, 9 registration, 10 timestamp (epoch s), 11 origin,
//   12 destination, 13 callsign, 14 on ground (0/1), 15 pressure vertical rate (ft/min),
//   16 flight number, 17 source, 18 GNSS altitude (ft), 19 geometric vertical rate, 20 indicated
//   speed (kt, -1 unknown), 21 true airspeed, 22 Mach, 23 roll (deg), 24 magnetic heading,
//   25 true heading (null when not sent), 26 wind direction, 27 wind speed, 28 emitter category,
//   29 selected QNH, 30 selected altitude, 31 selected heading, 32 autopilot modes, 33 seconds
//   since seen, 34 signal level, 35 NIC, 36 NACp, 37 NACv, 38 SIL, 39 GVA, 40 SDA, 41 outside
//   air temperature, 42-47 not sent (null).
nlohmann::json liveArray(const ScenarioAircraft& aircraft, const AircraftState& state, double epoch);

// The 7 fields of a parked array: latitude, longitude, stand, type, registration, time seen
// (epoch s), callsign.
nlohmann::json parkedArray(const ParkedAircraft& aircraft, double epoch);

}  // namespace hvl::tools
