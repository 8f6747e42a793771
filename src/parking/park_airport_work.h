#pragma once
// The parts of the park airport cycle that may wait for the update host (the ground choice,
// which may probe the stock archive, and the download of an archived parking file) run on a worker of their own, so
// that the 10 ms loop never waits for them; the start-up thread takes their results when they are there. The workers
// touch only files, the archive's memory of failed downloads, the log and the airports database, which nobody changes
// while they run (the resets wait for them).
#include <optional>
#include <string>

#include "airports/airport_files.h"
#include "shell/geometry.h"

namespace hvl {

// Starts the ground choice's test on the worker: the airport at the position
// (gf_closestAirport, which may read two airports' files) and whether it has a parking file
// (gf_apfAvailable).
void lf_startGroundTest(const LatLon& position, bool now);
// The test's answer once it is there, with the now of its start; a failure of the test is
// raised here.
struct GroundAnswer {
  std::string icao;  // empty: no airport in sight
  bool now = false;
  bool available = false;
};
std::optional<GroundAnswer> lf_takeGroundTest();

// Starts finding and fetching the park airport's file (gf_fetchApf).
void lf_startStandsFetch(const std::string& icao);
// The fetch once it is there; a failure of the finding is raised here.
std::optional<ApfFetch> lf_takeStandsFetch();

// A test or a fetch runs whose result has not been taken.
bool lf_parkAirportWorkPending();
// Their results are lost (the park airport was left); a worker still running ends on its own,
// and a later one waits for it first (they may write the same download file).
void lf_dropParkAirportWork();
// Drops the results and waits for every worker (exit, restart, reset).
void lf_waitParkAirportWork();

}  // namespace hvl
