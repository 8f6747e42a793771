#pragma once
// Where an airport's parking file is and how it is read: the generated and link files of the
// local folders, the archive on the update host, the reading of the park airport's file with its
// learned data, and the two small readers other subsystems ask (the nearest stand of an airport,
// and whether the archived file is fit for offline learning).
//
// Every download from the archive is bounded (archiveTotalTimeout) and a file the archive did
// not give is not asked for again within archiveRetryPeriod (a memory under its own lock). The
// finding and fetching functions touch only files, that memory and the log, so they may run on
// a worker; reading the park airport's file fills the start-up thread's state and runs there.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "airports/airport_file.h"
#include "airports/parking_position.h"
#include "shell/geometry.h"

namespace hvl {

// Bounds of one archive download. A park airport's file is a few hundred kilobytes at most,
// which a working line delivers well within the total.
inline constexpr std::chrono::seconds archiveConnectTimeout{1};
inline constexpr std::chrono::seconds archiveStallTimeout{1};
inline constexpr std::chrono::seconds archiveTotalTimeout{2};
// A failed archive download (missing file, slow or silent host) is answered from memory for
// this long: the park airport cycle asks every 16 s at an airport without a file.
inline constexpr std::chrono::minutes archiveRetryPeriod{10};

// Downloads below the update host's downloads folder.
inline constexpr std::string_view stockArchiveFolder = "archive/stock/";
// The local copies of archived files.
extern const std::filesystem::path parkAirportDownload;   // airports/park_airport.xml
extern const std::filesystem::path closestStandDownload;  // airport.xml

// The airport's parking file: a link's archive path or a generated file of my_thirdparty, then
// of my_ORBX (a link before a file in each), else the stock archive file when the archive has
// one; the empty text when none, or when the code cannot name a file. A failure to test for a
// file throws std::filesystem::filesystem_error "exists".
std::string gf_findApf(const std::string& icao);

// The airport's file from the local folders only (steps of gf_findApf before the stock archive):
// a link's archive path or a generated file's path; empty when neither folder has one.
std::string gf_findLocalApf(const std::string& icao);

// One of my_thirdparty/ICAO.xml, .txt, my_ORBX/ICAO.xml, .txt exists.
bool gf_localApfAvailable(const std::string& icao);

// A path gf_findApf answered names a local file (else an archive path to download).
bool gf_isLocalApfPath(std::string_view path);

// The park airport's file found and, when archived, downloaded into parkAirportDownload.
struct ApfFetch {
  std::string path;            // what gf_findApf answered; empty: no file for the airport
  std::filesystem::path file;  // the local file to read
  std::string problem;         // the download's failure text
};
// gf_findApf and the download of an archived file; safe on a worker. Throws as gf_findApf.
ApfFetch gf_fetchApf(const std::string& icao);

// An airport parking file exists for the airport: one of my_thirdparty/ICAO.xml, .txt,
// my_ORBX/ICAO.xml, .txt, else the stock archive has one. Link files are not opened.
bool gf_apfAvailable(const std::string& icao);

// The stock archive holds a file for the airport (downloaded into ICAO.xml and removed again).
bool lf_stockApfExists(const std::string& icao);

// Downloads the archive path (relative to the update host's folder) into the local path: the
// empty text on success, else "failed to download: \"<address>\"", also logged.
std::string lf_downloadArchiveFile(const std::string& relativePath, const std::filesystem::path& localPath);

// Reads the park airport's file (a local path that begins with "airports", or an archive path)
// into the stands, with the learned file merged on top: the header, the quality factors, the
// stands numbered 1..n with their neighbours, the window's figures and the log lines. The empty
// text on success, else what went wrong ("no stands found" for a file without stands). A missing
// altitude throws UserErrorException 65, a stand id seen twice UserErrorException 94 (the stands
// read before stay). The caller (the loading of the park airport's stands) empties the stands and
// the header before, and afterwards hands the elevation to the traffic client and clears the
// pending parking changes, which lie above this subsystem.
std::string gf_readApf(const std::string& path, ApfHeader& header,
                       std::pair<std::int32_t, std::int32_t>& qualityFactors, std::vector<ParkingPosition>& stands);

// gf_readApf for a file that gf_fetchApf brought (its problem, when there is one, is the result).
std::string gf_readFetchedApf(const ApfFetch& fetched, ApfHeader& header,
                              std::pair<std::int32_t, std::int32_t>& qualityFactors,
                              std::vector<ParkingPosition>& stands);

// The great-circle distance (nm) from the position to the nearest stand of the airport's file,
// whose id goes to standId; 100 without a file, without a stand nearer than 100 nm, or on an
// error (logged "exception in gf_readDestApfForClosestStand: ..."). standId is left alone then.
double gf_readDestApfForClosestStand(const std::string& icao, const LatLon& position, std::string& standId);

// The stock archive's file of the airport carries learned data of enough weeks to be copied for
// offline learning: a quality factor of 0 or more and a WEEK above 11.
bool gf_suitableForOfflineLearning(const std::string& icao);

// Fills every stand's neighbours: the stands whose circle overlaps its own by more than a
// tenth of their distance, in the order of the list.
void lf_findNeighbourStands(std::vector<ParkingPosition>& stands);
void lf_findNeighbourStands();

// Installs the nearest-stand reader for the closest-airport search of the reference data, which
// lies below this subsystem, and the add-on scan's test for offline learning. Called once at
// start-up.
void gf_installAirportFileReaders();

// Forgets the failed archive downloads.
void lf_resetArchiveMemory();

}  // namespace hvl
