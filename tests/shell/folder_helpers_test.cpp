#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "platform/os/clock.h"
#include "shell/folder_helpers.h"
#include "support/test_support.h"

using namespace hvl;
namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Expects fn to throw a file-system error with the operation name, error and path given.
void expectFilesystemError(const std::function<void()>& fn, const std::string& operation, std::errc code,
                           const fs::path& path) {
  try {
    fn();
    ADD_FAILURE() << "nothing thrown";
  } catch (const fs::filesystem_error& e) {
    EXPECT_NE(std::string(e.what()).find(operation + ":"), std::string::npos) << e.what();
    EXPECT_EQ(e.code(), std::make_error_code(code)) << e.what();
    EXPECT_EQ(e.path1(), path);
  }
}

// Spins until the condition holds; a bounded count of yields, so a fault fails instead of hanging.
bool spinUntil(const std::function<bool()>& condition) {
  for (long i = 0; i < 50'000'000; ++i) {
    if (condition()) return true;
    std::this_thread::yield();
  }
  return condition();
}

// Resets the worker counters around a test that uses them.
struct WorkerCounters {
  WorkerCounters(int limit, int count) {
    workerLimit = limit;
    workerCount = count;
  }
  ~WorkerCounters() {
    workerLimit = 1;
    workerCount = 0;
  }
};

}  // namespace

TEST(FolderHelpers, RemoveIfExists) {
  TempDir dir;
  const auto file = dir / "dbase.zip";
  writeFile(file, "zip");
  EXPECT_TRUE(gf_removeIfExists(file));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(gf_removeIfExists(file));
  EXPECT_TRUE(gf_removeIfExists(dir / "missing" / "x.zip"));

  const auto busy = dir / "busy";
  fs::create_directory(busy);
  writeFile(busy / "inside.txt", "x");
  expectFilesystemError([&] { gf_removeIfExists(busy); }, "remove", std::errc::directory_not_empty, busy);
  EXPECT_TRUE(fs::exists(busy / "inside.txt"));
}

TEST(FolderHelpers, CountFilesCountsRegularFilesDirectlyInTheFolder) {
  TempDir dir;
  writeFile(dir / "EHAM.xml", "a");
  writeFile(dir / "notes", "");
  fs::create_directory(dir / "sub");
  writeFile(dir / "sub" / "KJFK.xml", "b");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  EXPECT_EQ(gf_countFiles(dir.path()), 2u);
  EXPECT_EQ(gf_countFiles(dir / "sub"), 1u);

  fs::create_symlink(dir / "EHAM.xml", dir / "link.xml");  // a link to a file is a file
  EXPECT_EQ(gf_countFiles(dir.path()), 3u);

  EXPECT_EQ(gf_countFiles(dir / "missing"), 0u);
  EXPECT_EQ(gf_countFiles(dir / "missing" / "deeper"), 0u);
  // A file where the folder should be is a failure, not an empty folder.
  expectFilesystemError([&] { gf_countFiles(dir / "notes"); }, "directory_iterator::directory_iterator",
                        std::errc::not_a_directory, dir / "notes");
}

TEST(FolderHelpers, ListXmlFilesGivesFourCharacterNames) {
  TempDir dir;
  for (const char* name : {"EHAM.xml", "KJFK.XML", "LFPG.Xml", "EHAM.txt", "ABCDE.xml", "ABC.xml", ".xml",
                           "EGLL.xml.bak", "EDDF", "A B .xml",
                           "\xC3\x84"
                           "BCD.xml"})
    writeFile(dir / name, "x");
  fs::create_directory(dir / "LEMD.xml");
  fs::create_symlink(dir / "nowhere", dir / "LOWW.xml");

  auto names = gf_listXmlFiles(dir.path());
  // The order is that of the listing; compare as a set.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A B ", "EHAM", "KJFK", "LFPG",
                                             "\xC3\x84"
                                             "BCD"}));

  TempDir empty;
  EXPECT_TRUE(gf_listXmlFiles(empty.path()).empty());
  expectFilesystemError([&] { gf_listXmlFiles(dir / "missing"); }, "directory_iterator::directory_iterator",
                        std::errc::no_such_file_or_directory, dir / "missing");
}

TEST(FolderHelpers, WaitSleepsInTenMicrosecondStepsUntilASlotIsFree) {
  const struct {
    int limit, running;
    bool mustWait;
  } cases[] = {
      {2, 1, false}, {2, 2, true}, {2, 3, true}, {0, 0, false},  // a limit below 1 counts as 1...
      {0, 1, true},  // ...so it still waits for the running worker, and never for ever
      {-5, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + "/" + std::to_string(c.running));
    WorkerCounters counters(c.limit, c.running);
    os::ManualClock clock;
    os::ScopedClock scoped(clock);
    const auto start = clock.steadyNow();
    const int expectedAfter = std::max(c.limit, 1) - 1;
    // Workers end one by one, each only after the waiter has slept at least once more.
    std::thread workers([&] {
      auto seen = start;
      while (workerCount.load() > expectedAfter) {
        if (!spinUntil([&] { return clock.steadyNow() > seen; })) return;
        seen = clock.steadyNow();
        gf_workerDone();
      }
    });
    gf_waitForWorkerSlot();
    const auto countAtReturn = workerCount.load();
    workers.join();
    EXPECT_LT(countAtReturn, std::max(c.limit, 1));
    const auto slept = clock.steadyNow() - start;
    EXPECT_EQ(slept > std::chrono::nanoseconds(0), c.mustWait);
    EXPECT_EQ(slept % std::chrono::microseconds(10), std::chrono::nanoseconds(0));
  }
}

TEST(FolderHelpers, WorkersNeverExceedTheLimit) {
  constexpr int limit = 3;
  constexpr int jobs = 20;
  WorkerCounters counters(limit, 0);
  os::ManualClock clock;
  os::ScopedClock scoped(clock);

  std::atomic<int> running{0}, highest{0}, finished{0};
  std::counting_semaphore<jobs> release(0);
  std::vector<std::thread> threads;
  threads.reserve(jobs);
  // The scanning thread as the scans run it: wait for a slot, count the worker, start it.
  std::thread scanner([&] {
    for (int i = 0; i < jobs; ++i) {
      gf_waitForWorkerSlot();
      ++workerCount;
      threads.emplace_back([&] {
        const int now = ++running;
        int seen = highest.load();
        while (now > seen && !highest.compare_exchange_weak(seen, now)) {}
        release.acquire();
        --running;
        ++finished;
        gf_workerDone();
      });
    }
  });

  // Let the workers go one at a time, only once all slots are taken. On a fault the rest are
  // released at once, so the test fails instead of hanging.
  int released = 0;
  bool inStep = spinUntil([&] { return running.load() == limit; });
  EXPECT_TRUE(inStep) << "running " << running.load();
  for (int i = 0; inStep && i < jobs; ++i) {
    const int expected = std::min(limit, jobs - i);
    inStep = spinUntil([&] { return running.load() == expected; });
    EXPECT_TRUE(inStep) << i << ": running " << running.load();
    release.release();
    ++released;
    inStep = inStep && spinUntil([&] { return finished.load() == i + 1; });
  }
  if (released < jobs) release.release(jobs - released);
  scanner.join();
  for (auto& t : threads) t.join();
  EXPECT_EQ(highest.load(), limit);
  EXPECT_EQ(finished.load(), jobs);
  EXPECT_EQ(workerCount.load(), 0);
}
