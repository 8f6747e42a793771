/*
 * Finds the parking file of an airport, downloads it when it is not in a local folder, and reads
 * it into stands and the state of the park airport. Lookup and download (gf_fetchApf) are separate
 * from reading (gf_readFetchedApf); gf_readApf joins a download to the reading for a path already
 * known. Reading needs the park airport to be set and changes globals and window state, while the
 * lookups leave these alone. Archive downloads share one memory of failed addresses. The
 * closest-stand search and the check for offline learning reach other code through hooks set by
 * gf_installAirportFileReaders.
 */
#include "airports/airport_files.h"

#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include <pugixml.hpp>

#include "airports/addon_scan.h"
#include "airports/airport_file_io.h"
#include "airports/learned_parking.h"
#include "airports/park_airport.h"
#include "airports/parking_file.h"
#include "platform/format.h"
#include "platform/os/clock.h"
#include "refdata/closest_stand.h"
#include "refdata/update_check.h"
#include "shell/download.h"
#include "shell/errors.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/meta_block.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/window_state.h"
#include "shell/xml_helpers.h"

namespace hvl {

// Not made from airportsFolder: globals of other files may not be made yet when this one is.
const std::filesystem::path parkAirportDownload = std::filesystem::path("airports") / "park_airport.xml";
// A file apart from parkAirportDownload, so that looking up a stand at another airport does not
// overwrite the park airport's file.
const std::filesystem::path closestStandDownload = "airport.xml";

namespace {

// Both the search limit and the answer for "no stand": a result of 100 means that nothing nearer
// was found or that no file could be read.
constexpr double noStandNm = 100.0;

// Addresses whose download failed, with the time of the failure. The scan's workers may ask
// too, so the memory has a lock of its own (a leaf).
std::mutex failedDownloadsMutex;
std::map<std::string, std::chrono::steady_clock::time_point> failedDownloads;

// Uses the steady clock, so setting the system time neither shortens nor stretches the wait. An
// entry that has reached the full period is erased, and the caller may ask the archive again.
bool lf_failedRecently(const std::string& url) {
  std::lock_guard lock(failedDownloadsMutex);
  const auto found = failedDownloads.find(url);
  if (found == failedDownloads.end()) return false;
  if (os::clock().steadyNow() - found->second < archiveRetryPeriod) return true;
  failedDownloads.erase(found);
  return false;
}

void lf_rememberFailure(const std::string& url) {
  std::lock_guard lock(failedDownloadsMutex);
  // Overwrites an older entry, so each new failure starts the period afresh.
  failedDownloads[url] = os::clock().steadyNow();
}

// One bounded download from the archive; false without asking when it failed within the period.
bool lf_fetchArchive(const std::string& relativePath, const std::filesystem::path& localPath) {
  const std::string url = gf_updateFolderUrl() + relativePath;
  // The lock is held only inside this check and not during the transfer, so a slow address does
  // not hold up other threads.
  if (lf_failedRecently(url)) return false;
  CurlHandle handle(archiveConnectTimeout, archiveStallTimeout, archiveTotalTimeout);
  if (gf_downloadFile(handle, url, localPath, false)) return true;
  lf_rememberFailure(url);
  return false;
}

bool lf_exists(const std::filesystem::path& file) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  // Only a missing file counts as "no". Other errors, such as denied access, are thrown, as they
  // would otherwise pass for an absent file and send the lookup on to the archive.
  if (ec && ec != std::errc::no_such_file_or_directory) throw std::filesystem::filesystem_error("exists", file, ec);
  return std::filesystem::exists(status);
}

void lf_removeIfThere(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

// Does not check the code itself; the callers here pass it through gf_xmlFilePath first.
std::string lf_stockArchivePath(const std::string& icao) { return std::string(stockArchiveFolder) + icao + ".xml"; }

// The prefix alone decides: paths made from the local folders begin with "airports", and whatever
// does not is taken as relative to the archive's update folder and downloaded.
bool lf_isLocalPath(std::string_view path) { return path.starts_with("airports"); }

std::optional<std::int32_t> lf_intParameter(const pugi::xml_document& document, const char* key) {
  return gf_getIntParameter(document, key);
}

double lf_nearestStand(const pugi::xml_document& document, const LatLon& position, std::string& standId) {
  double best = noStandNm;
  for (const pugi::xml_node stand : document.child("parkpositions").children("parkpos")) {
    const double distance =
        gf_distanceNm(position, {lf_readNumber(stand, "latitude"), lf_readNumber(stand, "longitude")});
    // Strictly less, so the first of two equally near stands wins. With distances 0.30, 0.02 and
    // 0.02 the second stand is chosen. If none lies within the limit, standId keeps what the
    // caller put in.
    if (distance < best) {
      best = distance;
      standId = stand.attribute("id").as_string();
    }
  }
  return best;
}

void lf_showParkFigures(const ApfHeader& header, std::pair<std::int32_t, std::int32_t> factors, std::size_t count) {
  mainWindowState.standCount = static_cast<std::int32_t>(count);
  mainWindowState.parkAirportPublisher.set(header.publisher);
  mainWindowState.handmadeFile = handmadeApf.load();
  mainWindowState.qualityText.set(lf_qualityText(factors));
  // Comes after the fields above are set, so that the redrawn band shows the new figures.
  gf_invalidateBand(statisticsBand);
}

}  // namespace

void lf_resetArchiveMemory() {
  std::lock_guard lock(failedDownloadsMutex);
  failedDownloads.clear();
}

bool lf_stockApfExists(const std::string& icao) {
  const std::filesystem::path local = gf_xmlFilePath(icao);
  if (local.empty()) return false;
  // Existence is found out by downloading the file, which is deleted again either way. A failed
  // connection, or a failure still remembered, therefore also answers false.
  const bool found = lf_fetchArchive(lf_stockArchivePath(icao), local);
  lf_removeIfThere(local);
  return found;
}

bool gf_localApfAvailable(const std::string& icao) {
  const std::filesystem::path xml = gf_xmlFilePath(icao);
  if (xml.empty()) return false;
  const std::filesystem::path txt = gf_txtFilePath(icao);
  // Only existence is asked; a link file counts without its line being read.
  for (const std::filesystem::path& file :
       {myThirdpartyFolder / xml, myThirdpartyFolder / txt, myOrbxFolder / xml, myOrbxFolder / txt}) {
    if (lf_exists(file)) return true;
  }
  return false;
}

bool gf_apfAvailable(const std::string& icao) {
  // Ends a bad code with one log line; otherwise both lookups below would log it again.
  if (gf_xmlFilePath(icao).empty()) return false;
  return gf_localApfAvailable(icao) || lf_stockApfExists(icao);
}

std::string gf_findLocalApf(const std::string& icao) {
  const std::filesystem::path xml = gf_xmlFilePath(icao);
  if (xml.empty()) return {};
  const std::filesystem::path txt = gf_txtFilePath(icao);
  // The order is the precedence: my_thirdparty before my_ORBX, and within a folder the link file
  // before the XML file. A link without a usable line falls through to the XML file beside it.
  for (const std::filesystem::path& folder : {myThirdpartyFolder, myOrbxFolder}) {
    std::string archivePath;
    if (lf_exists(folder / txt) && lf_readApfRedirect(folder / txt, archivePath)) return archivePath;
    if (lf_exists(folder / xml)) return (folder / xml).generic_string();
  }
  return {};
}

std::string gf_findApf(const std::string& icao) {
  if (gf_xmlFilePath(icao).empty()) return {};
  std::string path = gf_findLocalApf(icao);
  // The archive is asked only when no local file was found. The path returned is then an archive
  // path, which the caller still has to download.
  if (path.empty() && lf_stockApfExists(icao)) path = lf_stockArchivePath(icao);
  return path;
}

bool gf_isLocalApfPath(std::string_view path) { return lf_isLocalPath(path); }

// Three outcomes: an empty path means no file is known for the airport; a set file is ready to
// read; a set problem means the download failed, and file stays empty.
ApfFetch gf_fetchApf(const std::string& icao) {
  ApfFetch fetched;
  fetched.path = gf_findApf(icao);
  if (fetched.path.empty()) return fetched;
  if (lf_isLocalPath(fetched.path)) {
    fetched.file = fetched.path;
    return fetched;
  }
  std::error_code ec;
  // The error is ignored on purpose of the flow: if the folder cannot be made, the download into
  // it fails and reports the problem.
  std::filesystem::create_directories(parkAirportDownload.parent_path(), ec);
  fetched.problem = lf_downloadArchiveFile(fetched.path, parkAirportDownload);
  if (fetched.problem.empty()) fetched.file = parkAirportDownload;
  return fetched;
}

std::string lf_downloadArchiveFile(const std::string& relativePath, const std::filesystem::path& localPath) {
  // An empty text means success. An address skipped because of a recent failure gives the same
  // problem text as a download that has just failed.
  if (lf_fetchArchive(relativePath, localPath)) return {};
  std::string problem = hvl::format("failed to download: \"{}\"", gf_updateFolderUrl() + relativePath);
  gf_writeLogText(problem);
  return problem;
}

void lf_findNeighbourStands(std::vector<ParkingPosition>& stands) {
  for (ParkingPosition& a : stands) {
    a.neighbours.clear();
    for (const ParkingPosition& b : stands) {
      if (a.index == b.index) continue;
      // Circles must overlap clearly, not just touch. Radii of 0.02 and 0.02 sum to 0.04: at a
      // distance of 0.036 the right side is 0.0396 and the stands are neighbours, at 0.037 it is
      // 0.0407 and they are not. The test is symmetric, so each stand of a pair lists the other.
      if (a.radius + b.radius > 1.1 * gf_distanceNm(a.position, b.position)) a.neighbours.push_back(b.index);
    }
    a.neighbours.shrink_to_fit();
  }
}

void lf_findNeighbourStands() { lf_findNeighbourStands(parkingPositions); }

std::string gf_readApf(const std::string& path, ApfHeader& header,
                       std::pair<std::int32_t, std::int32_t>& qualityFactors, std::vector<ParkingPosition>& stands) {
  // Checked before the download as well as in gf_readFetchedApf, so that nothing is fetched
  // without a park airport.
  if (parkAirport.get().code.empty()) return "gf_readApf, no park airport set";
  std::filesystem::path file = path;
  if (!lf_isLocalPath(path)) {
    std::error_code ec;
    std::filesystem::create_directories(parkAirportDownload.parent_path(), ec);
    std::string problem = lf_downloadArchiveFile(path, parkAirportDownload);
    if (!problem.empty()) return problem;
    file = parkAirportDownload;
  }
  return gf_readFetchedApf({path, file, {}}, header, qualityFactors, stands);
}

std::string gf_readFetchedApf(const ApfFetch& fetched, ApfHeader& header,
                              std::pair<std::int32_t, std::int32_t>& qualityFactors,
                              std::vector<ParkingPosition>& stands) {
  AirportRecord airport = parkAirport.get();
  if (airport.code.empty()) return "gf_readApf, no park airport set";
  if (!fetched.problem.empty()) return fetched.problem;
  const std::string& path = fetched.path;
  const std::filesystem::path& file = fetched.file;

  // Cleared before anything is read, so the flag of the previous airport cannot survive;
  // lf_readLearned gets it by reference below.
  handmadeApf = false;
  pugi::xml_document document;
  std::string problem;
  if (!gf_loadXmlFile(document, file, problem)) return hvl::format("{} could not be loaded: {}", path, problem);
  if (!gf_checkMetaBlock(document)) return hvl::format("{} but refused to load, copyright problem", path);

  parkRtTrafficWeek = lf_intParameter(document, "RT_traffic_week").value_or(0);
  header.publisher = gf_getStringParameter(document, "publisher").value_or("");
  const std::optional<std::int32_t> altitude = lf_intParameter(document, "altitude");
  // The altitude is the one parameter that must be there. The others fall back to 0, -1 or an
  // empty text.
  if (!altitude) throw UserErrorException(65, std::string("Parameter ") + "altitude" + " not found");
  header.altitude = *altitude;
  airport.alt = *altitude;
  // The record is a local copy, so the new altitude reaches the park airport only through this
  // call.
  parkAirport.set(airport);
  header.airportName = gf_getStringParameter(document, "airport_name").value_or("");

  // Must precede the learned read, which is handed this list. Stands are appended, so the caller
  // should pass an empty vector.
  lf_readParkPositions(document, stands);
  qualityFactors = {lf_intParameter(document, "Qf_real").value_or(-1),
                    lf_intParameter(document, "Qf_soft").value_or(-1)};

  // Needs the publisher read above. The learned file is looked for only now that the base file has
  // been loaded.
  const std::filesystem::path learned = gf_locateLearnedApf(path, header.publisher);
  const bool learnedThere = !learned.empty() && lf_exists(learned);
  const LearnedRead read = learnedThere ? lf_readLearned(learned, header, stands, handmadeApf) : LearnedRead::absent;
  if (read == LearnedRead::used) {
    // Replaces the factors just read from the file, since they are now worked out from the stands
    // after the learned read.
    qualityFactors = lf_QualityFactor(stands);
    if (handmadeApf) gf_writeLogText("A handmade airport file overruled the archived file!");
  } else {
    // Without learned data the airport starts from the default share; the user sets it once there is some.
    parking_percentage.liveValue = 30;
    parking_percentage.showValue();
    parking_percentage.setEnabled(false);
    gf_writeLogIndented(hvl::format("{:24}: {}%", parking_percentage.name, 30));
  }

  std::int32_t index = 0;
  // Numbers run from 1 in the final order. This has to follow the learned read and precede the
  // neighbour search, which tells stands apart by index and would skip every pair if all were
  // equal.
  for (ParkingPosition& stand : stands) stand.index = ++index;
  lf_findNeighbourStands(stands);

  const std::string fileRead = handmadeApf ? learned.string() : path;
  gf_writeLogText(hvl::format("Airport file read from \"{}\" for {}", fileRead, header.airportName));
  lf_showParkFigures(header, qualityFactors, stands.size());
  gf_writeLogIndented(hvl::format("{:24}: {}", "publisher", header.publisher));
  gf_writeLogIndented(hvl::format("{:24}: {} ft", "altitude", header.altitude));
  gf_writeLogIndented(hvl::format("{:24}: {}", "num_parkpos", stands.size()));
  gf_writeLogIndented(hvl::format("{:24}: {}", "quality factor", lf_qualityText(qualityFactors)));
  gf_writeLogIndented(hvl::format("{:24}: {}", "RT traffic week", parkRtTrafficWeek.load()));

  // Reached only after a complete read; the earlier returns and the exception leave parkingActive
  // as it was.
  parkingActive = true;
  FLUSH_STATIC_BUTTON.enable();
  // An airport without stands still counts as read: all state above is set, and only the returned
  // text tells the caller.
  return stands.empty() ? "no stands found" : "";
}

double gf_readDestApfForClosestStand(const std::string& icao, const LatLon& position, std::string& standId) {
  // Errors end here as "no stand" plus a log line, including the file system errors lf_exists
  // throws, so a caller needs no handler for them.
  try {
    const std::string path = gf_findApf(icao);
    if (path.empty()) return noStandNm;
    std::filesystem::path file = path;
    const bool downloaded = !lf_isLocalPath(path);
    if (downloaded) {
      if (!lf_downloadArchiveFile(path, closestStandDownload).empty()) return noStandNm;
      file = closestStandDownload;
    }
    pugi::xml_document document;
    std::string problem;
    if (!gf_loadXmlFile(document, file, problem) || !document.child("parkpositions")) {
      // Only the downloaded copy is deleted; an unreadable file in a local folder is left in
      // place.
      if (downloaded) lf_removeIfThere(closestStandDownload);
      return noStandNm;
    }
    return lf_nearestStand(document, position, standId);
  } catch (const std::exception& e) {
    gf_writeLog(hvl::format("exception in gf_readDestApfForClosestStand: {}", e.what()));
    return noStandNm;
  }
}

bool gf_suitableForOfflineLearning(const std::string& icao) {
  // Named after the airport, so checks of different airports do not write to the same file.
  const std::filesystem::path local = gf_xmlFilePath(icao);
  pugi::xml_document document;
  std::string problem;
  const bool loaded =
      !local.empty() && lf_fetchArchive(lf_stockArchivePath(icao), local) && gf_loadXmlFile(document, local, problem);
  // The parsed document is held in memory, so the file can go before the values are read, and it
  // goes on failure too.
  if (!local.empty()) lf_removeIfThere(local);
  if (!loaded) {
    gf_writeLogWarning(hvl::format("{} Not suitable for offline learning", icao));
    return false;
  }
  const auto real = lf_intParameter(document, "Qf_real");
  const auto soft = lf_intParameter(document, "Qf_soft");
  const auto week = lf_intParameter(document, "WEEK");
  // One quality factor of at least 0 is enough, but the week is required: Qf_real -1, Qf_soft 40
  // and WEEK 12 pass, while WEEK 11 or no WEEK fails.
  return ((real && *real >= 0) || (soft && *soft >= 0)) && week && *week > 11;
}

// Has to run before the add-on scan, which copies nothing into TBLO while its hook is empty, and
// again after lf_resetAddonScanState has emptied the hooks.
void gf_installAirportFileReaders() {
  closestStandReader = [](const AirportRecord& airport, const LatLon& position, std::string& standId) {
    return gf_readDestApfForClosestStand(airport.code, position, standId);
  };
  addonScanHooks.suitableForOfflineLearning = gf_suitableForOfflineLearning;
}

}  // namespace hvl
