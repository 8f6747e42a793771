/*
 * Checks that liveries parsed by tasks running at once end up in one list as if the files had been
 * read one by one in walk order. Each task hands its sections back through a future, and the
 * test's own thread merges them one result at a time. During the merge, the first section that
 * brings liveries claims its title in seenTitles, and later ones with that title only leave lines
 * in incompleteSections. workerCount must be set to the number of tasks before they start, since
 * each lowers it once.
 */
#include "liveries/file_merge.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "liveries/aircraft_cfg.h"
#include "liveries/scan_reports.h"
#include "scan_test_support.h"
#include "shell/folder_helpers.h"
#include "shell/shell_test_support.h"

using namespace hvl;
using namespace scan_testing;

namespace {

// The values f, m and t match the f.air, model.m and texture.t entries the tests create beside the
// file. Each valid code gives one livery, so "AAL,BAW" gives two.
std::string cfg(std::string_view title, std::string_view codes, std::string_view type = "B738") {
  return "[General]\natc_model=" + std::string(type) + "\n[fltsim.0]\ntitle=" + std::string(title) +
         "\nsim=f\nmodel=m\ntexture=t\natc_parking_codes=" + std::string(codes) + "\n";
}

std::vector<std::string> texts(const std::list<LiveryData>& liveries) {
  std::vector<std::string> out;
  for (const LiveryData& l : liveries) out.push_back(l.airl + "|" + l.title + "|" + std::to_string(l.priority));
  return out;
}

}  // namespace

TEST(MergeFileLiveries, TheFirstSectionInWalkOrderWinsWhicheverTaskEndedFirst) {
  struct Case {
    const char* name;
    // Serves as both the start order and the merge order.
    std::vector<std::string> walkOrder;
    std::vector<std::string> liveries;
    std::vector<std::string> incomplete;
  };
  const std::string dupA = "lib/a [fltsim.0] title \"Alpha\" already exists";
  const std::string dupB = "lib/b [fltsim.0] title \"Alpha\" already exists";
  // The number of lines depends on the loser. When b comes first, a loses its AAL and BAW liveries
  // and is reported twice; when a comes first, b loses only DLH and is reported once.
  const Case cases[] = {
      {"a before b", {"a", "b", "c"}, {"AAL|Alpha|1", "BAW|Alpha|1", "DLH|Charlie|1"}, {dupB}},
      // One line per livery that the later section would have given.
      {"b before a", {"b", "a", "c"}, {"DLH|Alpha|1", "DLH|Charlie|1"}, {dupA, dupA}},
      {"c first", {"c", "b", "a"}, {"DLH|Charlie|1", "DLH|Alpha|1"}, {dupA, dupA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::LogFixture log;
    // Without this, "Alpha" would still be claimed from the case before and both files would lose.
    lf_clearScanLists();
    setReferenceData();
    for (const char* name : {"a", "b", "c"})
      makeEntries(std::string("lib/") + name, {"model.m/", "texture.t/", "f.air"});
    testing_support::writeFile("lib/a/aircraft.cfg", cfg("Alpha", "AAL,BAW"));
    testing_support::writeFile("lib/b/aircraft.cfg", cfg("Alpha", "DLH"));
    testing_support::writeFile("lib/c/aircraft.cfg", cfg("Charlie", "DLH"));

    // The tasks run at once and may end in any order; the last one started is awaited first.
    workerCount = 3;
    std::vector<std::future<FileLiveries>> tasks;
    for (const std::string& name : c.walkOrder)
      tasks.push_back(std::async(std::launch::async, lf_searchLiveriesinFile, 1, "lib/" + name + "/aircraft.cfg"));
    tasks.back().wait();
    std::list<LiveryData> liveries;
    // Getting the futures in walk order is what fixes the winner; a task that ended early simply
    // waits with its result.
    for (auto& task : tasks) lf_mergeFileLiveries(task.get(), liveries);
    EXPECT_EQ(workerCount.load(), 0);

    EXPECT_EQ(texts(liveries), c.liveries);
    EXPECT_EQ(std::vector<std::string>(incompleteSections.begin(), incompleteSections.end()), c.incomplete);
    EXPECT_EQ(seenTitles, (std::unordered_set<std::string>{"Alpha", "Charlie"}));
  }
}

TEST(MergeFileLiveries, ASectionWithoutLiveriesClaimsNoTitle) {
  const LiveryData later{"AAL", "B738", "T", "", 2, false};
  // The first section is empty and leaves "T" free, the second claims it with one livery, and the
  // third loses all three of its own, giving three lines.
  FileLiveries result = {{"T", {}, "first"}, {"T", {later}, "second"}, {"T", {later, later, later}, "third"}};
  std::list<LiveryData> liveries = {LiveryData{"BAW", "A320", "Before", "", 1, false}};
  lf_mergeFileLiveries(std::move(result), liveries);
  EXPECT_EQ(texts(liveries), (std::vector<std::string>{"BAW|Before|1", "AAL|T|2"}));
  EXPECT_EQ(std::vector<std::string>(incompleteSections.begin(), incompleteSections.end()),
            (std::vector<std::string>{"third", "third", "third"}));
}

TEST(MergeFileLiveries, TasksRunningAtOnceLoseNoReportLine) {
  testing_support::LogFixture log;
  setReferenceData();
  constexpr int taskCount = 8;
  for (int i = 0; i < taskCount; ++i) {
    const std::string folder = "lib/p" + std::to_string(i);
    makeEntries(folder, {"model.m/", "texture.t/", "f.air"});
    // Titles differ per file so that no livery is dropped as a duplicate and the totals depend on
    // the tasks alone.
    testing_support::writeFile(folder + "/aircraft.cfg", cfg("Title" + std::to_string(i), "PRV,XXX", "B73H"));
  }
  workerCount = taskCount;
  std::vector<std::future<FileLiveries>> tasks;
  for (int i = 0; i < taskCount; ++i)
    tasks.push_back(
        std::async(std::launch::async, lf_searchLiveriesinFile, 1, "lib/p" + std::to_string(i) + "/aircraft.cfg"));
  std::list<LiveryData> liveries;
  for (auto& task : tasks) lf_mergeFileLiveries(task.get(), liveries);
  EXPECT_EQ(workerCount.load(), 0);
  EXPECT_EQ(liveries.size(), static_cast<std::size_t>(taskCount));
  // Per file a model fix and a private-code fix, and one invalid airline.
  EXPECT_EQ(codeFixes.size(), 2u * taskCount);
  // With eight tasks that makes 16 fixes and 8 invalid codes; a line lost between threads would
  // lower a total.
  EXPECT_EQ(invalidAirlineCodes.size(), static_cast<std::size_t>(taskCount));
}
