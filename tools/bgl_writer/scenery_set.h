#pragma once
// A generated scenery set for benchmarks and demos: many .BGL files in nested folders, some of
// them with one airport each, the rest with sections the airport reader passes over.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "bgl_writer/bgl_writer.h"

namespace hvl::bglfix {

struct ScenerySet {
  std::size_t files = 1000;
  std::size_t airportFiles = 100;
  std::size_t standsPerAirport = 40;
  std::size_t filesPerFolder = 50;
  std::uint32_t seed = 1;
};

// An airport with the given number of stands and two helipads around lat/lon; the ident is
// made from the index (letters only, never a three-letter field).
Airport generatedAirport(std::size_t index, std::size_t stands, double latitude, double longitude);

// Writes the set below root and returns the paths of the files with an airport.
std::vector<std::filesystem::path> writeScenerySet(const std::filesystem::path& root, const ScenerySet& set);

// The command line: make_bgl --dir DIR [--files N] [--airports M] [--stands S] [--seed X]
//                   make_bgl --out FILE [--ident ICAO] [--stands S] [--later]
int runMakeBgl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hvl::bglfix
