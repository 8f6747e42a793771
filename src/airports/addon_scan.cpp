#include "airports/addon_scan.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "airports/airport_generation.h"
#include "airports/bgl_reader.h"
#include "airports/scan_report.h"
#include "airports/scenery_lists.h"
#include "platform/format.h"
#include "platform/os/windows_path.h"
#include "shell/errors.h"
#include "shell/exit_request.h"
#include "shell/file_layout.h"
#include "shell/folder_helpers.h"
#include "shell/log.h"
#include "shell/status_line.h"
#include "shell/text_files.h"
#include "shell/window_state.h"

namespace hvl {

namespace fs = std::filesystem;

std::atomic<std::int32_t> tbloAirportCount{0};
fs::path gf_scanBuildFolder() { return airportsFolder / "scan_build"; }
AddonScanHooks addonScanHooks;

namespace {

constexpr std::size_t reservedReportLines = 2048;
const fs::path simaddonName = "my_ORBX";
const fs::path thirdpartyName = "my_thirdparty";

// One started worker: its result and the folders it wrote into.
struct PendingWorker {
  std::future<void> result;
  std::unique_ptr<GenerationFolders> folders;
};
using PendingWorkers = std::deque<PendingWorker>;

// Whatever ends a folder's walk, no worker may outlive it: it would write into folders that
// are about to be taken or removed.
struct AwaitPending {
  explicit AwaitPending(PendingWorkers& p) : pending(p) {}
  ~AwaitPending() {
    for (PendingWorker& worker : pending)
      if (worker.result.valid()) worker.result.wait();
  }
  AwaitPending(const AwaitPending&) = delete;
  AwaitPending& operator=(const AwaitPending&) = delete;
  PendingWorkers& pending;
};

// What one scan carries from folder to folder.
struct ScanRun {
  fs::path build;              // the new my_ORBX and my_thirdparty are built below it
  std::size_t nextIndex = 0;   // walk index of the next worker
  std::size_t takenFiles = 0;  // files the workers left that were taken into build
  // The stock scenery folder as text and as a local path, found once: every entry is tested.
  std::string stockText = lf_stockSceneryText();
  std::string stockLocal = stockText.empty() ? std::string() : os::localPath(stockText).string();
  bool inStock(std::string_view path) const {
    return !stockText.empty() &&
           (path.find(stockText) != std::string_view::npos || path.find(stockLocal) != std::string_view::npos);
  }
};

// Removes the build folder however the scan ends.
struct BuildFolder {
  explicit BuildFolder(fs::path p) : path(std::move(p)) {
    std::error_code ec;
    fs::remove_all(path, ec);
    fs::create_directories(path / simaddonName);
    fs::create_directories(path / thirdpartyName);
  }
  ~BuildFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  BuildFolder(const BuildFolder&) = delete;
  BuildFolder& operator=(const BuildFolder&) = delete;
  fs::path path;
};

std::size_t lf_pendingLimit() { return static_cast<std::size_t>(std::max(workerLimit.load(), 1)); }

// The files a worker left go into the build folders; a later file of the walk replaces an
// earlier one's, as if the files had been read one after the other.
void lf_takeWorkerFiles(ScanRun& run, const GenerationFolders& folders) {
  for (const auto& [from, name] : {std::pair{folders.simaddon, simaddonName}, {folders.thirdparty, thirdpartyName}}) {
    std::error_code ec;
    if (!fs::is_directory(from, ec)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
      fs::rename(entry.path(), run.build / name / entry.path().filename());
      ++run.takenFiles;
    }
  }
}

// Waits for the oldest worker and takes its files; a failed worker's files are dropped.
// Returns the failure's text, empty when the worker succeeded.
std::string lf_collectOldest(ScanRun& run, PendingWorkers& pending) {
  PendingWorker oldest = std::move(pending.front());
  pending.pop_front();
  std::string failure;
  try {
    oldest.result.get();
  } catch (...) {
    failure = gf_exceptionText(std::current_exception());
  }
  const fs::path workerFolder = oldest.folders->simaddon.parent_path();
  if (failure.empty()) lf_takeWorkerFiles(run, *oldest.folders);
  std::error_code ec;
  fs::remove_all(workerFolder, ec);
  return failure;
}

void lf_startWorker(ScanRun& run, const fs::path& file, PendingWorkers& pending) {
  const fs::path workerFolder = run.build / "workers" / std::to_string(run.nextIndex);
  auto folders = std::make_unique<GenerationFolders>(
      GenerationFolders{workerFolder / simaddonName, workerFolder / thirdpartyName});
  std::function<void(const fs::path&)> body = addonScanHooks.worker;
  if (!body) body = [](const fs::path& f) { lf_toParkingPositions(f); };
  std::packaged_task<void()> job([body = std::move(body), file, target = folders.get()] {
    lf_setThreadGenerationFolders(target);
    body(file);
  });
  pending.push_back(PendingWorker{job.get_future(), std::move(folders)});
  // A thread that cannot be started destroys the job unrun; its result then reports a broken
  // promise when it is collected.
  std::thread(std::move(job)).detach();
  ++workerCount;
  const std::size_t index = run.nextIndex++;
  if (addonScanHooks.workerStarted) addonScanHooks.workerStarted(index, file);
}

// Whether the file is one for a worker: a .BGL outside the static objects and heliports with an
// airport section. Throws what fails on this entry alone.
bool lf_isAirportBgl(const fs::directory_entry& entry) {
  std::error_code ec;
  const fs::file_status status = entry.status(ec);
  if (ec && status.type() != fs::file_type::not_found) throw fs::filesystem_error("status", entry.path(), ec);
  if (!fs::is_regular_file(status)) return false;
  if (!lf_isBglExtension(entry.path().extension().string())) return false;
  const std::string text = entry.path().string();
  if (text.find("statics") != std::string::npos || text.find("_heliports") != std::string::npos) return false;
  return lf_hasAirportSection(entry.path());
}

void lf_scanFolderForAirportBgls(ScanRun& run, const fs::path& folder, const std::string& shownAs) {
  gf_addScanReportLine("Scanning for addon airports in " + shownAs);
  const auto iteratorProblem = [&shownAs](const std::error_code& ec) {
    gf_addScanReportLine(hvl::format("{} airports search in folder {} aborted because of iterator problem: {}",
                                     logWarningPrefix, shownAs, ec.message()));
  };
  PendingWorkers pending;
  const AwaitPending awaited(pending);
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  if (ec) {
    iteratorProblem(ec);
    return;
  }
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry entry = *it;
    try {
      if (run.inStock(entry.path().string())) {
        it.disable_recursion_pending();
        continue;
      }
      if (!lf_isAirportBgl(entry)) continue;
      if (gf_exitPending()) break;
      gf_waitForWorkerSlot();
      lf_startWorker(run, entry.path(), pending);
      if (pending.size() > lf_pendingLimit()) {
        const std::size_t held = pending.size();
        const std::string failure = lf_collectOldest(run, pending);
        if (!failure.empty())
          gf_addScanReportLine(hvl::format("{} airports search aborted, futs inner, \n{}\n{}\n{}", logWarningPrefix,
                                           failure, held, entry.path().string()));
      }
    } catch (const fs::filesystem_error& e) {
      // The scan's own build folder failing is no fault of this entry.
      if (e.path1().string().starts_with(run.build.string()) || e.path2().string().starts_with(run.build.string()))
        throw;
      gf_addScanReportLine(
          hvl::format("{} airports search in folder {} aborted, cause: {}", logWarningPrefix, shownAs, e.what()));
    } catch (const std::exception& e) {
      gf_addScanReportLine(
          hvl::format("{} airports search in folder {} aborted, cause: {}", logWarningPrefix, shownAs, e.what()));
    }
    if (ec) break;
  }
  if (ec) iteratorProblem(ec);
  // Also after an iterator problem or an exit: a worker still running would write into folders
  // that are about to be listed, taken or removed.
  while (!pending.empty()) {
    const std::string failure = lf_collectOldest(run, pending);
    if (!failure.empty())
      gf_addScanReportLine(
          hvl::format("{} airports search in {} aborted, futs outer error: {}", logWarningPrefix, shownAs, failure));
  }
}

void lf_checkAndScanFolder(ScanRun& run, const std::string& folder) {
  if (folder.empty()) return;
  const fs::path local = os::localPath(folder);
  std::error_code ec;
  const fs::file_status status = fs::status(local, ec);
  if (status.type() == fs::file_type::not_found) {
    gf_showNotice(folder + " does not exist, skipped!", true);
    return;
  }
  if (ec) throw fs::filesystem_error("status", local, ec);
  if (fs::is_directory(status)) {
    if (run.inStock(folder) || run.inStock(local.string())) return;
    lf_scanFolderForAirportBgls(run, local, folder);
    return;
  }
  gf_showNotice(folder + " is not a folder name, skipped!", true);
}

// The new folders take the place of the old ones; the old ones are removed only then.
void lf_replaceFolder(const fs::path& built, const fs::path& target, const fs::path& aside) {
  fs::create_directories(target.parent_path());
  if (fs::exists(target)) fs::rename(target, aside);
  try {
    fs::rename(built, target);
  } catch (...) {
    std::error_code ec;
    if (fs::exists(aside, ec)) fs::rename(aside, target, ec);
    throw;
  }
  fs::remove_all(aside);
}

bool lf_suitable(const std::string& icao) {
  return addonScanHooks.suitableForOfflineLearning && addonScanHooks.suitableForOfflineLearning(icao);
}

// Copies the suitable names of one folder into TBLO; returns the number copied and counts the
// unsuitable ones.
std::int32_t lf_copyForOfflineLearning(const fs::path& folder, const std::vector<std::string>& names,
                                       std::int32_t& notSuitable, bool simaddon) {
  if (!fs::is_directory(tbloFolder)) fs::create_directory(tbloFolder);
  std::int32_t copied = 0;
  for (const std::string& name : names) {
    if (!lf_suitable(name)) {
      ++notSuitable;
      continue;
    }
    const fs::path source = folder / (name + ".xml");
    const fs::path target = tbloFolder / (name + ".xml");
    if (fs::copy_file(source, target, fs::copy_options::overwrite_existing)) {
      gf_writeLog(hvl::format("{} copied to {}", name, target.string()));
      ++copied;
      if (fs::exists(folder / (name + ".txt"))) fs::remove(source);
    } else if (simaddon) {
      gf_writeLogWarning(hvl::format("failed to copy {}", source.string()));
    } else {
      gf_writeLogWarning(hvl::format("\"{}\" failed to copy \"{}\"", source.string(), target.string()));
    }
  }
  return copied;
}

void lf_offlineLearningCopies() {
  const std::vector<std::string> orbx = gf_listXmlFiles(myOrbxFolder);
  const std::vector<std::string> third = gf_listXmlFiles(myThirdpartyFolder);
  mainWindowState.simaddonScanComplete = orbx.empty();
  gf_invalidateBand(statusPanelBand);
  fs::remove_all(tbloFolder);
  tbloAirportCount = 0;
  if (!addonScanHooks.suitableForOfflineLearning && !(orbx.empty() && third.empty()))
    gf_addScanReportLine("no test for offline learning available: no file copied to " + tbloFolder.string());
  if (!orbx.empty()) {
    std::int32_t notSuitable = 0;
    const std::int32_t copied = lf_copyForOfflineLearning(myOrbxFolder, orbx, notSuitable, true);
    mainWindowState.simaddonScanComplete = static_cast<std::size_t>(copied + notSuitable) == orbx.size();
    gf_invalidateBand(statusPanelBand);
    if (copied > 0) {
      tbloAirportCount = copied;
    } else {
      gf_writeLog("All your ORBX airports are done, no off line learning needed.");
      fs::remove_all(tbloFolder);
    }
  }
  if (!third.empty()) {
    std::int32_t notSuitable = 0;
    const std::int32_t copied = lf_copyForOfflineLearning(myThirdpartyFolder, third, notSuitable, false);
    if (copied > 0) {
      tbloAirportCount += copied;
    } else {
      gf_writeLog("All your third party airports are done, no off line learning needed.");
      if (tbloAirportCount == 0) fs::remove_all(tbloFolder);
    }
  }
}

void lf_writeScanReport() {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(scanReportMutex);
    lines.swap(scanReport);
  }
  std::error_code ec;
  fs::create_directories(airportsScanLogFile.parent_path(), ec);
  if (!gf_writeLines(lines, airportsScanLogFile))
    gf_writeLogWarning(hvl::format("could not write {}", airportsScanLogFile.string()));
  gf_writeLog(airportsScanLogFile.string() + " written");
  gf_clearNotice();
}

}  // namespace

bool lf_isBglExtension(std::string_view extension) { return extension == ".BGL" || extension == ".bgl"; }

bool lf_inStockSceneryFolder(std::string_view path) {
  const std::string stock = lf_stockSceneryText();
  if (stock.empty()) return false;
  if (path.find(stock) != std::string_view::npos) return true;
  const std::string local = os::localPath(stock).string();
  return path.find(local) != std::string_view::npos;
}

bool gf_scanAddonAirports(bool automatic, const std::vector<std::string>& givenFolders) {
  try {
    if (fs::exists(airportsScanLogFile)) fs::remove(airportsScanLogFile);
  } catch (const std::exception&) {
    gf_writeLog("problems with removing previous files (maybe still open?)");
  }
  airportFileGenerated = false;
  {
    std::lock_guard lock(scanReportMutex);
    scanReport.clear();
    scanReport.reserve(reservedReportLines);
  }
  std::vector<std::string> folders = givenFolders;
  bool listFound = !automatic;
  if (automatic) {
    const bool cfgRead = lf_readSceneryCfg(folders);
    const bool xmlRead = lf_readSceneryAddonsXml(folders);
    listFound = cfgRead || xmlRead;
  }
  std::size_t takenFiles = 0;
  {
    const BuildFolder build(gf_scanBuildFolder());
    ScanRun run;
    run.build = build.path;
    try {
      for (const std::string& folder : folders) {
        if (gf_exitPending()) break;
        lf_checkAndScanFolder(run, folder);
      }
    } catch (...) {
      lf_writeScanReport();
      throw;
    }
    lf_writeScanReport();
    takenFiles = run.takenFiles;
    if (!listFound || gf_exitPending()) {
      gf_writeLog(hvl::format("{} and {} kept as they were: the scan {}", myOrbxFolder.string(),
                              myThirdpartyFolder.string(), listFound ? "was stopped" : "found no scenery list"));
      airportFileGenerated = false;
      if (fs::is_directory(tbloFolder))
        tbloAirportCount = static_cast<std::int32_t>(gf_listXmlFiles(tbloFolder).size());
      return false;
    }
    lf_replaceFolder(run.build / simaddonName, myOrbxFolder, run.build / "old_my_ORBX");
    lf_replaceFolder(run.build / thirdpartyName, myThirdpartyFolder, run.build / "old_my_thirdparty");
  }
  lf_offlineLearningCopies();
  // Files of a failed worker were dropped: only what reached the folders counts.
  const bool generated = takenFiles > 0;
  airportFileGenerated = generated;
  if (generated) gf_writeLog("Airports scan successful");
  return generated;
}

void lf_resetAddonScanState() {
  addonScanHooks = AddonScanHooks{};
  tbloAirportCount = 0;
}

}  // namespace hvl
