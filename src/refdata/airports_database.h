#pragma once
// The world's airports: read once per process from input/airports_p3d.xml, sorted by ICAO
// code, read-only afterwards.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "refdata/airport_record.h"
#include "shell/geometry.h"

namespace hvl {

// Sorted by code (byte order) once read. Other subsystems walk it; nobody changes it after
// gf_readAirports.
extern std::vector<AirportRecord> airportList;

// Reads the airports database once per process (start-up thread); true when the list is not
// empty. A later call answers at once, unless the earlier read failed. Failures raise
// UserErrorException 88.
bool gf_readAirports();

// Empties the list and its index: the next gf_readAirports reads the file again.
void lf_forgetAirports();

// Replaces the list's content by the file's airports, stably sorted by code, capacity trimmed
// to the size. Throws UserErrorException 88 with the failure text; the records read before a
// failure stay in the list. Always true when it returns.
bool lf_loadAirportList(const std::filesystem::path& file, std::vector<AirportRecord>& list);

// The first record whose code is exactly the given text (case counts); empty when none.
std::optional<AirportRecord> gf_findAirport(const std::string& code);

// The airport at which a position on the ground lies: the nearest within 5 nm, or a
// neighbour within 5 nm that has a stand nearer to the position; empty when none is that near.
std::optional<AirportRecord> gf_closestAirport(const LatLon& position);
// gf_closestAirport compares the nearest stands of two airports at this position, reading their
// parking files (which may come from the update host).
bool gf_closestAirportReadsStands(const LatLon& position);

}  // namespace hvl
