#pragma once
// A busy session of hours on a stepped clock: the main loop's step against the simulated
// simulator, live replies of a repeating traffic scene handed to the feed every 2 s as the
// Traffic Reader hands them over, and the fake live service answering the parked-traffic
// requests of the static parking at a park airport under the user. The scene repeats every
// half hour: its flights push back and take off, land and taxi to their stands, taxi about or
// fly over, so that every live aircraft is created and removed again and again; the service
// reports parked aircraft on most of the stands, some of which the live flights claim for a
// while. The run lives in a folder of its own and puts every subsystem back at its end.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hvl::tools {

struct LongRunOptions {
  // Flights of the scene's half hour; about five in eight of them are in the feed at a time.
  int flights = 480;
  // Parked aircraft the service reports, each on a stand of its own.
  int parked = 150;
  // Stands of the park airport: the parked ones first, the live flights' from parked - overlap.
  int stands = 380;
  // Stands that the service's parked aircraft and the live flights share.
  int sharedStands = 20;
  std::uint32_t seed = 20240306;
};

// The sizes of the containers that must not grow, by name, at one moment of the run.
struct ContainerSizes {
  double simSeconds = 0.0;
  std::map<std::string, std::size_t> sizes;
};

class LongRun {
 public:
  explicit LongRun(LongRunOptions options = {});
  ~LongRun();
  LongRun(const LongRun&) = delete;
  LongRun& operator=(const LongRun&) = delete;

  // Connects, registers and starts the session with the user on the airport's apron.
  void start();
  // One step of the main loop, then 10 ms of the clock and the simulator's messages; the wall
  // time of the main loop's step, in microseconds.
  double step();
  void runSeconds(double seconds);
  // Ends the session's traffic as the exit does, with the simulator answering meanwhile.
  void removeSessionTraffic();

  double simSeconds() const;
  ContainerSizes sizes() const;
  // The scene's counts, for bounds.
  const LongRunOptions& options() const;
  // Objects the program created in the simulator: ever, and not removed now.
  std::size_t createdObjects() const;
  std::size_t livingObjects() const;
  // The program's AI objects the simulator holds now that stand still on a stand as static
  // aircraft (a callsign with "*").
  std::size_t livingStaticObjects() const;
  std::size_t refusedCreations() const;
  // The callsigns of the program's objects the simulator holds now, with the engine's view of
  // each ("live", "parked" or "unknown" when no record of the program holds its object id).
  std::vector<std::string> livingObjectsDescribed() const;
  // Log lines with the text, written since the start.
  std::vector<std::string> loggedWith(const std::string& part) const;
  const std::filesystem::path& folder() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace hvl::tools
