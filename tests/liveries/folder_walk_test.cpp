#include "liveries/folder_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "shell/exit_request.h"
#include "shell/folder_helpers.h"
#include "shell/shell_test_support.h"

using namespace hvl;
namespace fs = std::filesystem;

namespace {

void makeFile(const fs::path& file) {
  fs::create_directories(file.parent_path());
  testing_support::writeFile(file, "[fltsim.0]\n");
}

// What the walk's tasks saw and what reached the merge. Each task answers one section whose
// title is the file's path, so the merged titles show the merge order.
struct Recorder {
  std::mutex mutex;
  std::vector<std::pair<std::string, fs::path>> calls;  // task kind, file
  std::vector<std::string> merged;
  std::vector<int> priorities;
  std::atomic<int> running{0};
  std::atomic<int> mostRunning{0};
  std::atomic<int> finished{0};
  // Runs inside each task before it answers; may throw.
  std::function<void(const fs::path&)> work;
};

// Lowers the worker count however the task ends, as the parsing tasks do.
struct WorkerDoneGuard {
  ~WorkerDoneGuard() { gf_workerDone(); }
};

LiveryScanTasks::FileTask recordingTask(const std::shared_ptr<Recorder>& rec, std::string kind) {
  return [rec, kind](int priority, const fs::path& file) {
    WorkerDoneGuard done;
    const int now = ++rec->running;
    int most = rec->mostRunning.load();
    while (now > most && !rec->mostRunning.compare_exchange_weak(most, now)) {}
    {
      std::lock_guard lock(rec->mutex);
      rec->calls.emplace_back(kind, file);
      rec->priorities.push_back(priority);
    }
    struct Leave {
      Recorder& r;
      ~Leave() {
        --r.running;
        ++r.finished;
      }
    } leave{*rec};
    if (rec->work) rec->work(file);
    SectionLiveries section;
    section.title = file.string();
    return FileLiveries{section};
  };
}

LiveryScanTasks recordingTasks(const std::shared_ptr<Recorder>& rec) {
  LiveryScanTasks tasks;
  tasks.ordinary = recordingTask(rec, "ordinary");
  tasks.ivao = recordingTask(rec, "ivao");
  tasks.merge = [rec](FileLiveries&& result) {
    for (const SectionLiveries& s : result) rec->merged.push_back(s.title);
  };
  return tasks;
}

std::set<fs::path> calledFiles(Recorder& rec) {
  std::set<fs::path> files;
  for (const auto& call : rec.calls) files.insert(call.second);
  return files;
}

// The configuration files in the order the file system lists them, every folder entered.
std::vector<std::string> listingOrder(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().filename() == "aircraft.cfg") files.push_back(entry.path().string());
  return files;
}

class FolderWalk : public ::testing::Test {
 protected:
  // The log lines written since the log held mark lines.
  std::vector<std::string> linesSince(std::size_t mark) const {
    const std::vector<std::string> all = log_.lines();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end()};
  }
  // The limit is the shell's and no reset restores it.
  void SetUp() override {
    savedLimit_ = workerLimit.load();
    workerLimit = 4;
  }
  void TearDown() override { workerLimit = savedLimit_; }
  fs::path root() const { return log_.dir() / "liveries"; }
  testing_support::LogFixture log_;
  int savedLimit_ = 1;
};

}  // namespace

TEST_F(FolderWalk, TakesAircraftAndSimConfigFilesByName) {
  const struct {
    const char* name;
    bool taken;
  } cases[] = {
      {"aircraft.cfg", true}, {"Aircraft.CFG", true},      {"SIM.cfg", true},
      {"sim.CFG", true},      {"aircraft.cfg.bak", false}, {"aircraft_old.cfg", false},
      {"sim1.cfg", false},    {"aircraft.txt", false},     {"aircraft", false},
      {".cfg", false},        {"my_aircraft.cfg", false},
  };
  std::set<fs::path> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lf_isAircraftConfigFile(c.name), c.taken);
    const fs::path file = root() / (std::string("in_") + c.name) / c.name;
    makeFile(file);
    if (c.taken) expected.insert(file);
  }
  // A folder of that name is no file; a link to a file is followed, a link to a folder is not.
  fs::create_directories(root() / "folder" / "aircraft.cfg");
  makeFile(log_.dir() / "outside" / "aircraft.cfg");
  fs::create_directories(root() / "links");
  fs::create_symlink(log_.dir() / "outside" / "aircraft.cfg", root() / "links" / "aircraft.cfg");
  fs::create_directory_symlink(log_.dir() / "outside", root() / "folder_link");
  fs::create_symlink(log_.dir() / "missing.cfg", root() / "links" / "sim.cfg");
  expected.insert(root() / "links" / "aircraft.cfg");

  auto rec = std::make_shared<Recorder>();
  lf_searchLiveriesInFolder(3, root(), recordingTasks(rec));
  EXPECT_EQ(calledFiles(*rec), expected);
  EXPECT_EQ(rec->merged.size(), expected.size());
  EXPECT_TRUE(std::all_of(rec->priorities.begin(), rec->priorities.end(), [](int p) { return p == 3; }));
  EXPECT_EQ(log_.lines(), std::vector<std::string>{});  // a dangling link is no failure
  EXPECT_EQ(workerCount.load(), 0);
}

TEST_F(FolderWalk, ChoosesTheIvaoTaskByCaseSensitivePathWords) {
  const struct {
    const char* file;
    const char* kind;
  } cases[] = {
      {"IVAO_MTL/IVAO_B738/aircraft.cfg", "ivao"},  {"pack/ivao_x-csl/B738/aircraft.cfg", "ivao"},
      {"xIVAO_MTLx/aircraft.cfg", "ivao"},          {"ivao_mtl/IVAO_B738/aircraft.cfg", "ordinary"},
      {"IVAO_X-CSL/B738/aircraft.cfg", "ordinary"}, {"plain/B738/sim.cfg", "ordinary"},
  };
  std::map<fs::path, std::string> expected;
  for (const auto& c : cases) {
    makeFile(root() / c.file);
    expected[root() / c.file] = c.kind;
  }
  auto rec = std::make_shared<Recorder>();
  lf_searchLiveriesInFolder(1, root(), recordingTasks(rec));
  std::map<fs::path, std::string> seen;
  for (const auto& [kind, file] : rec->calls) seen[file] = kind;
  EXPECT_EQ(seen, expected);
}

TEST_F(FolderWalk, AirportInThePathStopsTheDescentOnly) {
  makeFile(root() / "a" / "aircraft.cfg");
  makeFile(root() / "my_airport_x" / "aircraft.cfg");
  makeFile(root() / "b" / "airport" / "deeper" / "aircraft.cfg");
  makeFile(root() / "Airports" / "aircraft.cfg");  // the word is case-sensitive
  auto rec = std::make_shared<Recorder>();
  lf_searchLiveriesInFolder(1, root(), recordingTasks(rec));
  EXPECT_EQ(calledFiles(*rec),
            (std::set<fs::path>{root() / "a" / "aircraft.cfg", root() / "Airports" / "aircraft.cfg"}));

  // A livery folder of that name: its own files are read, nothing below it.
  const fs::path named = log_.dir() / "ai_airport_traffic";
  makeFile(named / "aircraft.cfg");
  makeFile(named / "sub" / "aircraft.cfg");
  auto rec2 = std::make_shared<Recorder>();
  lf_searchLiveriesInFolder(1, named, recordingTasks(rec2));
  EXPECT_EQ(calledFiles(*rec2), std::set<fs::path>{named / "aircraft.cfg"});
}

TEST_F(FolderWalk, LongFolderPathsStopTheDescentButLongFilePathsAreRead) {
  // Folders whose own paths are 249 and 250 bytes long, each holding a configuration file.
  const auto folderOfLength = [this](std::size_t length, char fill) {
    fs::path folder = root() / std::string(1, fill);
    while (folder.string().size() + 1 + 100 < length) folder /= std::string(100, fill);
    folder /= std::string(length - folder.string().size() - 1, fill);
    EXPECT_EQ(folder.string().size(), length);
    return folder;
  };
  const fs::path visited = folderOfLength(249, 'v');
  const fs::path skipped = folderOfLength(250, 's');
  makeFile(visited / "aircraft.cfg");
  makeFile(visited / "below" / "aircraft.cfg");
  makeFile(skipped / "aircraft.cfg");
  auto rec = std::make_shared<Recorder>();
  lf_searchLiveriesInFolder(1, root(), recordingTasks(rec));
  EXPECT_EQ(calledFiles(*rec), std::set<fs::path>{visited / "aircraft.cfg"});
}

TEST_F(FolderWalk, MergesInWalkOrderWhenTasksFinishInReverse) {
  for (int i = 0; i < 6; ++i) makeFile(root() / ("t" + std::to_string(i)) / "x" / "aircraft.cfg");
  makeFile(root() / "t9" / "aircraft.cfg");
  const std::vector<std::string> order = listingOrder(root());
  ASSERT_EQ(order.size(), 7u);
  workerLimit = 8;

  // Each task waits until every file after it in walk order has finished.
  auto rec = std::make_shared<Recorder>();
  std::mutex m;
  std::condition_variable cv;
  std::set<std::string> done;
  std::vector<std::string> completion;
  rec->work = [&](const fs::path& file) {
    const auto at = std::find(order.begin(), order.end(), file.string());
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(10), [&] {
      return std::all_of(at + 1, order.end(), [&](const std::string& f) { return done.count(f) == 1; });
    });
    done.insert(file.string());
    completion.push_back(file.string());
    cv.notify_all();
  };
  lf_searchLiveriesInFolder(1, root(), recordingTasks(rec));
  EXPECT_EQ(completion, std::vector<std::string>(order.rbegin(), order.rend()));
  EXPECT_EQ(rec->merged, order);
  EXPECT_EQ(workerCount.load(), 0);
}

TEST_F(FolderWalk, NeverRunsMoreThanWorkerLimitTasks) {
  for (int i = 0; i < 10; ++i) makeFile(root() / ("f" + std::to_string(i)) / "aircraft.cfg");
  for (const int limit : {1, 4}) {
    SCOPED_TRACE(limit);
    workerLimit = limit;
    // The first tasks hold their slots until the limit is reached, and every task stays a
    // little, so a walk that starts too many shows it.
    auto rec = std::make_shared<Recorder>();
    std::atomic<bool> full{false};
    rec->work = [&](const fs::path&) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!full && std::chrono::steady_clock::now() < until) {
        if (rec->running.load() >= limit) full = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    lf_searchLiveriesInFolder(1, root(), recordingTasks(rec));
    EXPECT_EQ(rec->mostRunning.load(), limit);
    EXPECT_EQ(rec->merged, listingOrder(root()));
    EXPECT_EQ(workerCount.load(), 0);
  }
}

TEST_F(FolderWalk, FailuresAreLoggedAndLeaveNoWorkerRunning) {
  // Four files, walked one task at a time. Every task takes a while, so a walk that returns
  // before its tasks end is seen by the worker count and the finished tasks.
  for (const char* name : {"f0", "f1", "f2", "f3"}) makeFile(root() / name / "aircraft.cfg");
  const std::vector<std::string> order = listingOrder(root());
  const auto w = [](const std::string& text) { return "===> " + text; };

  struct Case {
    const char* name;
    std::set<std::size_t> failing;  // positions in walk order of tasks that throw
    int advanceFailsAfter;          // position after which advancing fails, -1 never
    int exitAfter;                  // position whose task asks for the exit, -1 never
    std::vector<std::size_t> merged;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"all well", {}, -1, -1, {0, 1, 2, 3}, {}},
      {"first task fails", {0}, -1, -1, {1, 2, 3}, {w("liveries search aborted, futs inner, bad file")}},
      {"last task fails", {3}, -1, -1, {0, 1, 2}, {w("liveries search aborted, futs outer, bad file")}},
      {"advancing fails", {}, 1, -1, {0}, {}},
      {"exit asked", {}, -1, 1, {0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t mark = log_.lines().size();
    exitRequested = false;
    workerLimit = 1;
    auto rec = std::make_shared<Recorder>();
    rec->work = [&](const fs::path& file) {
      const auto at = static_cast<std::size_t>(std::find(order.begin(), order.end(), file.string()) - order.begin());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (static_cast<int>(at) == c.exitAfter) exitRequested = true;
      if (c.failing.count(at) != 0) throw std::runtime_error("bad file");
    };
    LiveryScanTasks tasks = recordingTasks(rec);
    std::vector<std::string> lines = c.lines;
    if (c.advanceFailsAfter >= 0) {
      const fs::path failAt = fs::path(order[static_cast<std::size_t>(c.advanceFailsAfter)]);
      tasks.advanceFault = [failAt](const fs::path& entry) {
        return entry == failAt ? std::make_error_code(std::errc::io_error) : std::error_code();
      };
      lines.push_back(w("liveries search in folder " + root().string() + " aborted because of iterator problem: " +
                        std::make_error_code(std::errc::io_error).message()));
    }
    lf_searchLiveriesInFolder(1, root(), tasks);
    EXPECT_EQ(workerCount.load(), 0);
    EXPECT_EQ(rec->finished.load(), static_cast<int>(rec->calls.size()));
    std::vector<std::string> merged;
    for (std::size_t i : c.merged) merged.push_back(order[i]);
    EXPECT_EQ(rec->merged, merged);
    EXPECT_EQ(linesSince(mark), lines);
  }
  exitRequested = false;
}

TEST_F(FolderWalk, AnExitStopsStartingTasksAndDropsThePendingOnes) {
  for (int i = 0; i < 8; ++i) makeFile(root() / ("f" + std::to_string(i)) / "aircraft.cfg");
  workerLimit = 4;
  auto rec = std::make_shared<Recorder>();
  std::atomic<bool> firstMerge{true};
  LiveryScanTasks tasks = recordingTasks(rec);
  rec->work = [](const fs::path&) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
  // The window is closed while the first result is merged: four tasks are pending then.
  const auto merge = tasks.merge;
  tasks.merge = [&, merge](FileLiveries&& result) {
    merge(std::move(result));
    if (firstMerge.exchange(false)) userClosed = true;
  };
  lf_searchLiveriesInFolder(1, root(), tasks);
  userClosed = false;
  EXPECT_EQ(rec->merged.size(), 1u);
  EXPECT_EQ(rec->calls.size(), 5u);
  EXPECT_EQ(rec->finished.load(), 5);
  EXPECT_EQ(workerCount.load(), 0);
}

TEST_F(FolderWalk, AMissingFolderGivesOneWarning) {
  auto rec = std::make_shared<Recorder>();
  const fs::path missing = log_.dir() / "gone";
  lf_searchLiveriesInFolder(1, missing, recordingTasks(rec));
  EXPECT_TRUE(rec->calls.empty());
  EXPECT_TRUE(rec->merged.empty());
  EXPECT_EQ(log_.lines(),
            std::vector<std::string>{"===> liveries search in folder " + missing.string() +
                                     " aborted because of iterator problem: " +
                                     std::make_error_code(std::errc::no_such_file_or_directory).message()});
  EXPECT_EQ(workerCount.load(), 0);
}
