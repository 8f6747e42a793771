#pragma once
// What the add-on airport scan does with one airport record of a scenery file: a link into the
// update host's archive when it holds the airport's parking file, else (or when the scenery has
// more stands) an airport parking file generated from the scenery's stands.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "airports/airport_file.h"
#include "airports/bgl_reader.h"

namespace hvl {

// Set when any airport of the scan was linked or generated; the scan's result.
extern std::atomic<bool> airportFileGenerated;
// Serialises the publisher detection and the link writing of the workers; taken before
// scanReportMutex and logMutex.
extern std::mutex archiveLinkMutex;

// One airport record (its header as the walk read it, inside the file) of the file at path.
void lf_processAirportRecord(const BglRecordHeader& record, const BglData& data, bool laterLayout,
                             const std::string& ident, const std::string& path);

bool lf_linkToArchive(AirportFile& airport, std::int32_t& archivedCount, const std::string& bglPath);

std::string gf_publisherFromFileName(const std::string& path);

// Whether the pattern, an ECMAScript expression, matches somewhere in the text, letter case
// ignored. A pattern that is not a valid expression, or whose backtracking has no bound
// (nested or counted repetition, back references), is looked for as plain text; an empty
// pattern matches nothing.
bool gf_containsPattern(const std::string& text, const std::string& pattern);

// Four letters or digits: an ICAO code that may become a file name.
bool gf_isFileNameIdent(const std::string& ident);

std::optional<std::string> lf_simaddonArchivePath(const std::string& ident);
bool lf_linkSimaddonApf(const std::string& ident);
std::optional<std::string> lf_thirdPartyArchivePath(const std::string& publisher, const std::string& ident,
                                                    std::int32_t& archivedCount);
// Whether the archive item (ICAO code, then the stand count from character 4) is the airport's.
bool lf_matchThirdPartyAirport(const std::string& item, const std::string& publisher, const std::string& ident,
                               std::int32_t& archivedCount);
bool lf_linkThirdPartyApf(const std::string& publisher, const std::string& ident, std::int32_t& archivedCount);

void lf_renameDuplicateStands(AirportFile& airport);

void lf_generateApf(AirportFile& airport);

// The folders the calling thread's links and generated files go to. The add-on scan gives each
// worker folders of its own, so that it can take their files in walk order; without them a
// thread writes into airports\my_ORBX and airports\my_thirdparty.
struct GenerationFolders {
  std::filesystem::path simaddon;
  std::filesystem::path thirdparty;
};
// Not owned; must outlive its use on this thread. nullptr: the default folders.
void lf_setThreadGenerationFolders(const GenerationFolders* folders);
const std::filesystem::path& lf_simaddonTargetFolder();
const std::filesystem::path& lf_thirdpartyTargetFolder();

// Empties the per-path write locks.
void lf_resetGenerationState();

}  // namespace hvl
