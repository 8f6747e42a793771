/*
 * Obtains the livery list, from the cache or by walking the folders, and hands it to
 * lf_processScannedLiveries. A rescan reads the titles never to use, walks the folders in list
 * order, corrects the liveries from the database, drops those of worse rank if asked, and writes
 * the reports and the cache. scannedLiveries carries the data through these steps and is emptied
 * once the indexes are built.
 */
#include "liveries/scan_driver.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "liveries/addon_packages.h"
#include "liveries/folder_walk.h"
#include "liveries/livery_cache.h"
#include "liveries/livery_processing.h"
#include "liveries/regcodes.h"
#include "liveries/scan_reports.h"
#include "platform/format.h"
#include "platform/os/windows_path.h"
#include "refdata/reference_lookups.h"
#include "refdata/update_check.h"
#include "shell/errors.h"
#include "shell/exit_request.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/status_line.h"
#include "shell/window_state.h"

namespace hvl {

namespace {

namespace fs = std::filesystem;

bool lf_exitAsked() { return exitRequested || userClosed; }

// Errors count as no file: a missing folder or a failed step of the iteration gives false rather
// than an exception.
bool lf_holdsRegularFile(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) return true;
  return false;
}

std::string lf_plural(std::int64_t count) { return count > 1 ? "s" : ""; }

}  // namespace

void lf_scanLiveryFolder(ScanContext& context, const std::string& folder) {
  if (folder.empty()) return;
  const fs::path local = os::localPath(folder);
  // A status failure other than absence ends the start-up; absence skips the folder.
  const fs::file_status status = fs::status(local);
  if (status.type() == fs::file_type::not_found) {
    gf_writeLog(folder + " does not exist, skipped!");
    return;
  }
  if (status.type() != fs::file_type::directory) {
    gf_writeLog(folder + " is not a folder name, skipped!");
    return;
  }
  // A skipped folder takes no rank, as both checks return before this line. The rank stops rising
  // at 10, so later folders share it and do not displace each other's liveries.
  if (context.rank < 10) ++context.rank;
  if (lf_exitAsked()) return;
  lf_searchLiveriesInFolder(context.rank, local);
  const auto size = static_cast<std::int64_t>(scannedLiveries.size());
  if (size == 0) {
    gf_writeLog(hvl::format("No liveries {}", "found in " + folder));
    return;
  }
  // The list grows over all folders, so this folder's share is the difference: 150 liveries now
  // and 120 before give 30.
  const std::int64_t count = size - context.previousSize;
  gf_writeLog(hvl::format("{} liverie{} {}", count, lf_plural(count), "found in " + folder));
  context.total += count;
  context.previousSize = size;
}

void lf_removeOldReports() {
  const fs::path files[] = {aircraftCfgWithNoFltsimSectionFile,
                            liveriesSkippedOnPriorityFile,
                            inlineRegcodesFile,
                            invalidAirlineCodesFile,
                            invalidAircraftCodesFile,
                            fixesFile,
                            invalidAircraftCfgFilesFile,
                            incompleteFltsimSectionsFile};
  try {
    for (const fs::path& file : files)
      if (fs::exists(file)) fs::remove(file);
    // fs::remove takes only an empty folder, so the reports must go first. If other files are left
    // in it, the call throws, the problem is logged and the folder stays.
    if (fs::exists(outputErrorsFolder)) fs::remove(outputErrorsFolder);
  } catch (const std::exception& e) {
    gf_writeLog(hvl::format("problems with removing previous files: {}", e.what()));
  }
}

void lf_readDontUseTitles() {
  if (gf_downloadAigRegcodes(aigRegcodesFile)) {
    lf_readDontUseTitlesFile(aigRegcodesFile);
    std::error_code ec;
    fs::remove(aigRegcodesFile, ec);
  } else {
    gf_writeLogWarning(hvl::format("reading {} failed?", aigRegcodesFile.string()));
  }
  if (lf_holdsRegularFile(myRegcodesFolder)) lf_readDontUseTitlesFolder();
}

void lf_applyDbaseToLivery(LiveryData& livery) {
  if (livery.atcid.empty()) return;
  std::optional<DbaseRecord> record;
  // The first written form of the registration that has a record decides; without a record the
  // livery stays as scanned.
  for (const std::string& form : gf_registrationVariants(livery.atcid))
    if (gf_findDbaseRecord(record, form)) break;
  if (!record) return;
  const auto flag = [](bool value) { return value ? "true" : "false"; };
  if (livery.cargo != record->cargo) {
    dbaseFixes.push_back(
        hvl::format("{:80} {} cargo {} => {}", livery.title, livery.atcid, flag(livery.cargo), flag(record->cargo)));
    livery.cargo = record->cargo;
  }
  // The record's opr goes before its airl, which is used only when opr is empty.
  const std::string& airline = record->opr.empty() ? record->airl : record->opr;
  if (livery.airl != airline) {
    dbaseFixes.push_back(hvl::format("{:80} {} airl {} => {}", livery.title, livery.atcid, livery.airl, airline));
    livery.airl = airline;
  }
  if (livery.type != record->type) {
    dbaseFixes.push_back(hvl::format("{:80} {} model {} => {}", livery.title, livery.atcid, livery.type, record->type));
    livery.type = record->type;
  }
}

// Needs two passes, since a better rank may come later in the list. With ranks 2, 1 and 2 for one
// airline and type only the 1 stays; liveries of equal best rank all stay.
std::int64_t lf_skipLiveriesOnPriority() {
  // The best (lowest) rank of every airline and type decides, whatever the list order.
  std::unordered_map<std::string, std::unordered_map<std::string, std::int32_t>> best;
  for (const LiveryData& livery : scannedLiveries) {
    auto [it, added] = best[livery.airl].try_emplace(livery.type, livery.priority);
    if (!added && livery.priority < it->second) it->second = livery.priority;
  }
  std::int64_t removed = 0;
  for (auto it = scannedLiveries.begin(); it != scannedLiveries.end();) {
    if (it->priority > best[it->airl][it->type]) {
      skippedOnPriority.push_back(hvl::format("{:3} {:4} \"{}\"", it->airl, it->type, it->title));
      it = scannedLiveries.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

bool gf_scanLiveries(bool rescan, bool withAddOnPackages, bool skipOnPriority, std::vector<std::string>& folders) {
  // The cached list needs no folder walk or correction, as it was written after those steps.
  if (!rescan) {
    lf_readLiveriesScanned();
    lf_processScannedLiveries();
    scannedLiveries.clear();
    return true;
  }
  scannedLiveries.clear();
  // The previous scan's files stay until this one has its replacement: an exit during the walk
  // or a scan without liveries leaves the user the cache and the reports they had.
  lf_readDontUseTitles();
  if (withAddOnPackages) {
    lf_readAddOnsCfg(folders);
    lf_readSimObjectsCfg(folders);
  }
  ScanContext context;
  for (const std::string& folder : folders) lf_scanLiveryFolder(context, folder);
  // Comes before the check for an empty list, so an exit during the walk is not reported as a scan
  // without liveries. The cache is not written from the partial list.
  if (lf_exitAsked()) return true;
  if (scannedLiveries.empty()) {
    mainWindowState.liveryCountShown = 0;
    gf_invalidateBand(statusPanelBand);
    lf_clearScanLists();
    gf_clearNotice();
    throw UserErrorException(53, "no liveries found");
  }
  lf_removeOldReports();
  if (folders.size() > 1) gf_writeLog(hvl::format("{} in total", context.total));
  // Must come before the priority step: it can change the airline and type by which that step
  // groups the liveries.
  for (LiveryData& livery : scannedLiveries) lf_applyDbaseToLivery(livery);
  if (skipOnPriority) lf_skipLiveriesOnPriority();
  // Has to run before lf_clearScanLists, which empties the lists collected by the steps above.
  lf_writeScanReport();
  lf_sortAndUniqueLiveries(scannedLiveries);
  lf_clearScanLists();
  gf_clearNotice();
  // Written while the list is still filled; the next start without a rescan reads it back.
  lf_writeLiveriesScanned();
  lf_processScannedLiveries();
  scannedLiveries.clear();
  return true;
}

}  // namespace hvl
