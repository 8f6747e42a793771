#pragma once
// What the program learns at an airport: the learned parking file below airports/learned, the
// parking settings it carries, its merge into the stands of the airport file, and the quality
// factors of the merged data. The airport file itself is never changed by learning.
//
// Learned data is never lost: a learned file that cannot be used is renamed aside (never over
// an earlier kept file) before anything could be saved in its place, every save is atomic, and
// the file is saved to the path it was looked for at, whatever kind of file the stands came from.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "airports/airport_file.h"
#include "airports/parking_position.h"
#include "airports/stand_option.h"

namespace hvl {

// The park airport's learned file is handmade: its stands replaced those of the airport file.
// Cleared at the start of every read of the park airport's file; read by the writer.
extern std::atomic<bool> handmadeApf;

// A learned file that cannot be used is kept as ICAO0.xml, then ICAO0.2.xml ... up to this many.
inline constexpr int maxKeptLearnedFiles = 100;

// What applying a learned AUTO_RANGE asks of the application, which lies above: set at
// start-up; unset, the manual range is the current LATERAL_RANGE and no automatic range is
// computed. Start-up thread.
struct LearnedRangeHooks {
  void (*keepManualRange)(std::int32_t nm) = nullptr;  // AUTO_RANGE on: the range to go back to
  std::int32_t (*manualRange)() = nullptr;             // AUTO_RANGE off: that range
  void (*computeAutoRange)() = nullptr;
};
extern LearnedRangeHooks learnedRangeHooks;

// A name read from a file may become one folder name: not empty, not only dots, no '/', '\',
// ':' (a drive) and no control character.
bool gf_isSafePathComponent(std::string_view name);

// The learned file of an airport file: an archive path "archive/<kind>/.../ICAO.xml" maps to
// the same folders below airports/learned ("%20" read as a blank); airports/my_thirdparty
// (and my_thirdparty2024) to learned/thirdparty/<publisher>, airports/my_ORBX to
// learned/simaddon. The empty path, with a log line, for any other path or when a folder or
// file name taken from it or from the publisher is not safe (gf_isSafePathComponent, the file
// name an ICAO code + ".xml").
std::filesystem::path lf_learnedApfPath(std::string_view airportFilePath, const std::string& publisher);

// The learned file of the park airport: where it was looked for when the airport's file was
// read, and whether a save may replace what is there (false when an unusable file could not
// be kept aside). Start-up thread.
struct LearnedApfPlace {
  bool located = false;        // set by gf_locateLearnedApf; until then a save goes by publisher
  std::filesystem::path path;  // empty: no learned file for this airport
  bool saveAllowed = false;
};
extern LearnedApfPlace parkLearnedApf;

// Sets parkLearnedApf for the park airport's file and returns its path (empty when refused).
std::filesystem::path gf_locateLearnedApf(std::string_view airportFilePath, const std::string& publisher);

// How lf_readLearned ended.
enum class LearnedRead {
  absent,     // no file at the path
  used,       // read and applied
  keptAside,  // unusable (would not load, meta block incomplete, failed while read): renamed aside
  notKept,    // unusable and could not be renamed: left in place, no save may replace it
};

// Reads the learned file, applies its settings to the running program and merges its stands
// into stands (a handmade file replaces them). Never throws: errors are logged.
LearnedRead lf_readLearned(const std::filesystem::path& path, const ApfHeader& header,
                           std::vector<ParkingPosition>& stands, std::atomic<bool>& handmade);

// When the stand's id is the element's: merges the element's changes and options into it, true.
bool lf_mergeLearnedStand(const pugi::xml_node& parkpos, ParkingPosition& stand);

// Same day, soft flag, registration, airline and type, and at least one half-hour in common.
bool lf_isDuplicateOption(const StandOption& added, const StandOption& existing);

// (real, soft), each 0..100; (-1, -1) when no stand has an option.
std::pair<std::int32_t, std::int32_t> lf_QualityFactor(const std::vector<ParkingPosition>& stands);
std::pair<std::int32_t, std::int32_t> lf_QualityFactor();
// Two blanks for none; "{:2}/{:2}" while the real factor is below 45; else the real one alone.
std::string lf_qualityText(std::pair<std::int32_t, std::int32_t> factors);

// MAX_FIT := v within its limits, MAX_FIT_FL := MAX_FIT x 0.5 + 0.5 hours; both shown, logged.
void lf_setMaxFit(std::int32_t halfHours);

// The file side of the park airport's learned save: renumbers every stand's options 1..n (an
// option the plan dropped with sequence 0 is still learned data), keeps the learned options
// only unless the file is handmade, keeps the stands worth saving, and writes them to the place
// of parkLearnedApf (or, when none was located, the learned folder of the publisher), creating
// its folder. False, with a log line, when the save is refused or fails. The stands are changed
// in place, as the airport is being closed.
bool gf_writeLearnedApf(const std::string& icao, const ApfHeader& header, std::vector<ParkingPosition>& stands);

}  // namespace hvl
