#pragma once
// The walk of one livery folder: every aircraft configuration file below it is parsed as a task
// of its own on a worker thread, at most workerLimit at once, and the results are merged on the
// calling thread in the order in which the walk met the files.
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <utility>

#include "liveries/file_liveries.h"
#include "liveries/file_tasks.h"

namespace hvl {

// What the walk runs. The program uses lf_fileScanTasks(); tests and benchmarks pass their own.
struct LiveryScanTasks {
  using FileTask = std::function<FileLiveries(int priority, const std::filesystem::path& file)>;
  // Both tasks run on worker threads and must call gf_workerDone as they end, also by an
  // exception, as the real ones do.
  FileTask ordinary;
  FileTask ivao;
  std::function<void(FileLiveries&&)> merge;
  // Asked after each entry; an error it returns is taken as a failure to advance the walk.
  // Empty in the program: the file system's own failures are too rare to reproduce at will.
  std::function<std::error_code(const std::filesystem::path& entry)> advanceFault;
};

// The configuration file names the walk takes: extension .cfg, name aircraft or sim (ASCII
// letters in any case).
bool lf_isAircraftConfigFile(const std::filesystem::path& file);
// The IVAO model-matching packages are told by their folder names ("ivao_x-csl", "IVAO_MTL").
bool lf_isIvaoPath(std::string_view pathText);

// Walks the folder and merges the result of every file, in walk order, through tasks.merge.
// Returns once no task it started runs any more: after the last entry, after a failure of the
// walk and after an exit request (the results still pending then are discarded).
void lf_searchLiveriesInFolder(int priority, const std::filesystem::path& folder, const LiveryScanTasks& tasks);

inline LiveryScanTasks lf_fileScanTasks() {
  return {&lf_searchLiveriesinFile,
          &lf_searchLiveriesInIvaoFile,
          [](FileLiveries&& result) { lf_mergeFileLiveries(std::move(result)); },
          {}};
}

// The scan of one livery folder with the real parsing tasks.
inline void lf_searchLiveriesInFolder(int priority, const std::filesystem::path& folder) {
  lf_searchLiveriesInFolder(priority, folder, lf_fileScanTasks());
}

}  // namespace hvl
