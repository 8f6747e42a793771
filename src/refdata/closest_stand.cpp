/*
 * Measures how far a position lies from the nearest stand in an airport's parking file. An
 * installed reader takes over the whole call; otherwise the airport code is checked as a file
 * name, looked for in the local folders, and the file's stands are scanned for the smallest
 * distance. A dead end on the local path gives a large distance instead of an error, so an airport
 * without usable data loses against one with a stand close by.
 */
#include "refdata/closest_stand.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include <pugixml.hpp>

#include "platform/format.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/xml_helpers.h"

namespace hvl {

namespace {

constexpr double noStandNm = 100.0;

// The code becomes a file name: letters and digits only, so it cannot leave the folder.
bool lf_isSafeFileName(std::string_view code) {
  // An empty code would pass the loop and ask for a file named ".xml".
  if (code.empty()) return false;
  for (const char c : code) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) return false;
  }
  return true;
}

bool lf_fileExists(const std::filesystem::path& file) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  // A missing file is an ordinary answer. Other failures are thrown, so that they are not taken
  // for absence; gf_readDestApfForClosestStand catches and logs them.
  if (ec && ec != std::errc::no_such_file_or_directory) throw std::filesystem::filesystem_error("exists", file, ec);
  return std::filesystem::exists(status);
}

// The airport's generated parking file in the local folders, other publishers first.
// The link files and the archive copy come with the airport parking data.
std::optional<std::filesystem::path> lf_localParkingFile(const std::string& code) {
  const std::filesystem::path name = code + ".xml";
  // The first folder that has the file wins; the two are not merged.
  for (const std::filesystem::path& folder : {myThirdpartyFolder, myOrbxFolder}) {
    if (lf_fileExists(folder / name)) return folder / name;
  }
  return std::nullopt;
}

}  // namespace

double (*closestStandReader)(const AirportRecord& airport, const LatLon& position, std::string& standId) = nullptr;

double gf_readDestApfForClosestStand(const AirportRecord& airport, const LatLon& position, std::string& standId) {
  // Outside the try block, so an exception from the installed reader goes on to the caller.
  if (closestStandReader != nullptr) return closestStandReader(airport, position, standId);
  try {
    if (!lf_isSafeFileName(airport.code)) return noStandNm;
    const auto file = lf_localParkingFile(airport.code);
    if (!file) return noStandNm;
    pugi::xml_document document;
    std::string problem;
    if (!gf_loadXmlFile(document, *file, problem)) return noStandNm;
    double best = noStandNm;
    // pugixml answers a missing element with an empty node, so a file without parkpositions runs
    // no pass and yields 100.
    for (const pugi::xml_node stand : document.child("parkpositions").children("parkpos")) {
      const double distance =
          gf_distanceNm(position, {stand.attribute("latitude").as_double(), stand.attribute("longitude").as_double()});
      // Strictly less: with distances 0.4, 0.1 and 0.1 the second stand is kept. The id changes
      // together with best, so the two describe the same stand.
      if (distance < best) {
        best = distance;
        standId = stand.attribute("id").as_string();
      }
    }
    return best;
  } catch (const std::exception& e) {
    gf_writeLog(hvl::format("exception in gf_readDestApfForClosestStand: {}", e.what()));
    return noStandNm;
  }
}

}  // namespace hvl
