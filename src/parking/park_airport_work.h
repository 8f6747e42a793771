#pragma once
// The parts of the park airport cycle that may wait for the update host (the stock archive's
// probe, the download of an archived parking file) run on a worker of their own, so that the
// 10 ms loop never waits for them; the start-up thread takes their results when they are there.
// The workers touch only files, the archive's memory of failed downloads and the log.
#include <optional>
#include <string>

#include "airports/airport_files.h"

namespace hvl {

// Starts the test whether an airport parking file exists for icao (gf_apfAvailable).
void lf_startAvailabilityTest(const std::string& icao, bool now);
// The test's answer once it is there, with the airport and the now of its start; a failure of
// the test is raised here.
struct AvailabilityAnswer {
  std::string icao;
  bool now = false;
  bool available = false;
};
std::optional<AvailabilityAnswer> lf_takeAvailability();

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
