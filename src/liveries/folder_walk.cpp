#include "liveries/folder_walk.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <exception>
#include <future>
#include <string>
#include <thread>
#include <utility>

#include "platform/format.h"
#include "shell/errors.h"
#include "shell/exit_request.h"
#include "shell/folder_helpers.h"
#include "shell/log.h"
#include "shell/string_helpers.h"

namespace hvl {

namespace fs = std::filesystem;

namespace {

// A path this long, or one naming an airport folder, is not descended into: airport scenery
// holds no aircraft, and deeper paths break the simulator's own tools.
constexpr std::size_t descentPathLimit = 250;
constexpr std::string_view noDescentWord = "airport";

// The results of the started tasks not yet merged, oldest first.
using PendingResults = std::deque<std::future<FileLiveries>>;

std::size_t lf_pendingLimit() { return static_cast<std::size_t>(std::max(workerLimit.load(), 1)); }

// where: "inner" while the walk still starts tasks, "outer" in the final collection.
void lf_mergeOldest(PendingResults& pending, const LiveryScanTasks& tasks, std::string_view where) {
  std::future<FileLiveries> oldest = std::move(pending.front());
  pending.pop_front();
  try {
    tasks.merge(oldest.get());
  } catch (...) {
    gf_writeLogWarning(
        hvl::format("liveries search aborted, futs {}, {}", where, gf_exceptionText(std::current_exception())));
  }
}

// The walk ends early: its tasks must not outlive it, but what they found is not wanted.
void lf_discardPending(PendingResults& pending) {
  for (std::future<FileLiveries>& result : pending) result.wait();
  pending.clear();
}

void lf_startTask(int priority, const fs::path& file, const LiveryScanTasks::FileTask& task, PendingResults& pending) {
  std::packaged_task<FileLiveries()> job([task, priority, file] { return task(priority, file); });
  pending.push_back(job.get_future());
  // A thread that cannot be started destroys the job unrun; its result then reports a broken
  // promise when it is collected.
  std::thread(std::move(job)).detach();
  ++workerCount;
}

// One entry of the walk: switches the descent off where it must, starts a task for a
// configuration file. Throws what fails on this entry alone.
void lf_examineEntry(int priority, fs::recursive_directory_iterator& it, const LiveryScanTasks& tasks,
                     PendingResults& pending) {
  const fs::path path = it->path();
  const std::string text = path.string();
  if (text.find(noDescentWord) != std::string::npos || text.size() >= descentPathLimit) it.disable_recursion_pending();

  // The name first: the status costs a system call, and only configuration files need it.
  if (!lf_isAircraftConfigFile(path)) return;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::none) throw fs::filesystem_error("status", path, ec);
  if (status.type() == fs::file_type::unknown)
    throw fs::filesystem_error("status", path, std::make_error_code(std::errc::not_supported));
  if (!fs::is_regular_file(status)) return;

  gf_waitForWorkerSlot();
  if (gf_exitPending()) return;
  lf_startTask(priority, path, lf_isIvaoPath(text) ? tasks.ivao : tasks.ordinary, pending);
  if (pending.size() > lf_pendingLimit()) lf_mergeOldest(pending, tasks, "inner");
}

}  // namespace

bool lf_isAircraftConfigFile(const fs::path& file) {
  if (!gf_equalsUpper(".CFG", file.extension().string())) return false;
  const std::string name = file.stem().string();
  return gf_equalsUpper("AIRCRAFT", name) || gf_equalsUpper("SIM", name);
}

bool lf_isIvaoPath(std::string_view pathText) {
  return pathText.find("ivao_x-csl") != std::string_view::npos || pathText.find("IVAO_MTL") != std::string_view::npos;
}

void lf_searchLiveriesInFolder(int priority, const fs::path& folder, const LiveryScanTasks& tasks) {
  const auto iteratorProblem = [&folder](const std::error_code& ec) {
    gf_writeLogWarning(hvl::format("liveries search in folder {} aborted because of iterator problem: {}",
                                   folder.string(), ec.message()));
  };
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  if (ec) {
    iteratorProblem(ec);
    return;
  }
  PendingResults pending;
  while (it != fs::recursive_directory_iterator()) {
    if (gf_exitPending()) {
      lf_discardPending(pending);
      return;
    }
    const fs::path entry = it->path();
    try {
      lf_examineEntry(priority, it, tasks, pending);
    } catch (...) {
      gf_writeLogWarning(hvl::format("liveries search in {} aborted, cause: {}", entry.string(),
                                     gf_exceptionText(std::current_exception())));
    }
    if (tasks.advanceFault) ec = tasks.advanceFault(entry);
    if (!ec) it.increment(ec);
    if (ec) {
      iteratorProblem(ec);
      lf_discardPending(pending);
      return;
    }
  }
  if (gf_exitPending()) {
    lf_discardPending(pending);
    return;
  }
  while (!pending.empty()) lf_mergeOldest(pending, tasks, "outer");
}

}  // namespace hvl
