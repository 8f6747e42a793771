/*
 * Checks what is reported about aircraft the simulator could not create and about the steps at
 * which liveries were matched. Each refusal adds to notCreatedTitles and notCreatedLines and shows
 * a notice, and from the twentieth on it also throws. The summary then reads notCreatedLines and
 * matchCounts, sorting the former in place. These lists and counters are global, and the exact
 * sizes expected here hold only if a test starts with them empty.
 */
#include "liveries/matching_reports.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "liveries/livery_matching.h"
#include "shell/errors.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"

using namespace hvl;
using testing_support::LogFixture;
using Lines = std::vector<std::string>;

namespace {

// The text with its two spaces is 38 characters, so 31 + 38 + 31 makes this line as wide as the
// closing one of 100.
const std::string openingBanner =
    std::string(31, '*') + " live traffic livery matching summary " + std::string(31, '*');
const std::string closingBanner(100, '*');
const std::string tooMany = "there are too many liveries that could not be created by P3D!";

// Pass a title whose text outlives the returned profile. notCreatedTitles holds views, and the
// tests read them after the temporary profile is gone.
AircraftProfile refusedAircraft(const std::string& callsign, const std::string& airline, const std::string& type,
                                std::string_view title) {
  AircraftProfile aircraft;
  aircraft.identity.callsign = callsign;
  aircraft.identity.airline = airline;
  aircraft.identity.type = type;
  aircraft.liveryTitle = title;
  return aircraft;
}

// Expects the refused pairs already sorted, unique and indented. Without any, the heading and the
// blank line before it are left out too.
Lines summaryLines(const std::array<int, 6>& counts, const Lines& refused) {
  Lines lines = {"", openingBanner, "Matches at step: "};
  // Steps are numbered from 1 and stored from 0, so step 1 prints counts[0].
  for (int step = 1; step <= 6; ++step)
    lines.push_back("  " + std::to_string(step) + ": " + std::to_string(counts[static_cast<std::size_t>(step - 1)]));
  if (!refused.empty()) {
    lines.push_back("");
    lines.push_back("Could not be created by P3D:");
    lines.insert(lines.end(), refused.begin(), refused.end());
  }
  lines.push_back(closingBanner);
  lines.push_back("");
  return lines;
}

}  // namespace

TEST(LogRefusedModels, ListsEachModelAfterTheHeading) {
  struct Case {
    const char* name;
    bool log;
    std::set<std::string> models;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"models in set order", true, {"B738", "A320", "CRJ9"}, {"", "No match found for: ", "A320", "B738", "CRJ9", ""}},
      {"LOG off", false, {"B738"}, {}},
      {"nothing refused", true, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::LogFixture log;
    LOG.liveValue = c.log;
    refusedModels = c.models;
    gf_logRefusedModels();
    EXPECT_EQ(log.lines(), c.lines);
    EXPECT_EQ(refusedModels, c.models);
  }
  refusedModels.clear();
}

TEST(ReportLiveryNotCreated, TwentiethRefusalStopsTheTraffic) {
  LogFixture log;
  // A deque does not move its elements when it grows at the end, so views of earlier titles stay
  // valid. In a vector, growth would move the short strings and leave those views dangling.
  std::deque<std::string> titles;
  Lines expectedLog;
  // Stops one short of the limit, so none of these calls may throw.
  for (int i = 1; i <= 19; ++i) {
    const std::string_view title = titles.emplace_back("Livery " + std::to_string(i));
    gf_reportLiveryNotCreated(refusedAircraft("DLH" + std::to_string(i), "DLH", "A320", title));
    const std::string notice =
        "DLH" + std::to_string(i) + " \"Livery " + std::to_string(i) + "\" could not be created by your Sim!";
    expectedLog.push_back(notice);
    EXPECT_EQ(gf_statusLineSnapshot().noticeText, notice);
  }
  EXPECT_EQ(notCreatedTitles.size(), 19u);
  EXPECT_EQ(log.lines(), expectedLog) << "nineteen notices and no error";

  const std::string_view last = titles.emplace_back("Livery 20");
  // Written out rather than as EXPECT_THROW because the message matters as well. It differs from
  // the log: the exception says "81: ..." and points to Log.txt, while the log line starts with
  // "===> Error 81".
  try {
    gf_reportLiveryNotCreated(refusedAircraft("BAW20", "BAW", "B744", last));
    FAIL() << "the twentieth refusal must throw";
  } catch (const UserErrorException& error) {
    EXPECT_EQ(std::string(error.what()), "81: " + tooMany + ", see Log.txt");
  }
  expectedLog.push_back("BAW20 \"Livery 20\" could not be created by your Sim!");
  expectedLog.insert(expectedLog.end(), {"", "===> Error 81, " + tooMany, ""});
  EXPECT_EQ(log.lines(), expectedLog);
  // The twentieth refusal is recorded before the exception leaves, and its notice stands in the
  // log ahead of the error.
  EXPECT_EQ(notCreatedTitles.size(), 20u);
  EXPECT_EQ(notCreatedTitles.back(), "Livery 20");
  // Each line is the type followed by the airline, without the callsign.
  EXPECT_EQ(notCreatedLines.back(), "B744 BAW");

  // The list is never emptied: every later refusal throws again.
  EXPECT_THROW(gf_reportLiveryNotCreated(refusedAircraft("BAW21", "BAW", "B744", last)), UserErrorException);
  EXPECT_EQ(notCreatedTitles.size(), 21u);
}

TEST(ReportLiveryNotCreated, TitleRefusedTwiceCountsTwice) {
  LogFixture log;
  const std::string title = "DLH A320";
  // Refusals are counted, not titles: one title refused 19 times leaves room for no more, and the
  // next call throws.
  for (int i = 0; i < 19; ++i) gf_reportLiveryNotCreated(refusedAircraft("DLH1", "DLH", "A320", title));
  EXPECT_TRUE(gf_isNotCreatedTitle("DLH A320"));
  EXPECT_FALSE(gf_isNotCreatedTitle("DLH A321"));
  EXPECT_THROW(gf_reportLiveryNotCreated(refusedAircraft("DLH2", "DLH", "A320", title)), UserErrorException);
  EXPECT_EQ(notCreatedTitles, std::vector<std::string_view>(20, "DLH A320"));
  EXPECT_EQ(notCreatedLines, Lines(20, "A320 DLH"));
}

TEST(LiveryMatchingSummary, StepsAndRefusedPairs) {
  struct Case {
    const char* name;
    std::array<int, 6> counts;
    // Raw pairs in the order they were refused, repeats included.
    Lines notCreated;  // notCreatedLines before the summary
    Lines refused;     // as listed
    Lines kept;        // notCreatedLines after it
  };
  // In the last case six refusals come down to three pairs: BAW once, DLH twice and RYR three
  // times.
  const Case cases[] = {
      {"nothing yet", {0, 0, 0, 0, 0, 0}, {}, {}, {}},
      {"counts without refusals", {7, 3, 0, 12, 1, 0}, {}, {}, {}},
      {"refusals sorted and once",
       {1, 0, 0, 0, 0, 2},
       {"B738 RYR", "A320 DLH", "B738 RYR", "A320 DLH", "A320 BAW", "B738 RYR"},
       {"  A320 BAW", "  A320 DLH", "  B738 RYR"},
       {"A320 BAW", "A320 DLH", "B738 RYR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogFixture log;
    for (std::size_t i = 0; i < 6; ++i) matchCounts[i] = c.counts[i];
    notCreatedLines = c.notCreated;
    gf_logLiveryMatchingSummary();
    EXPECT_EQ(log.lines(), summaryLines(c.counts, c.refused));
    // The global list itself ends up sorted and unique. The indentation exists only in what is
    // printed.
    EXPECT_EQ(notCreatedLines, c.kept);
    EXPECT_EQ(matchCounts[0], c.counts[0]) << "the counters are not reset";
  }
}

TEST(LiveryMatchingSummary, WrittenAlsoWithLogOff) {
  LogFixture log;
  // The summary ignores this switch, unlike the list of refused models.
  LOG.liveValue = false;
  matchCounts[1] = 4;
  gf_logLiveryMatchingSummary();
  EXPECT_EQ(log.lines(), summaryLines({0, 4, 0, 0, 0, 0}, {}));
}

// gf_notCreatedLines changes the global list and returns an indented copy, so calling it does not
// add spaces to the stored lines.
TEST(NotCreatedLines, IndentedAfterSortingInPlace) {
  notCreatedLines = {"C172 PVT", "A320 DLH", "C172 PVT"};
  EXPECT_EQ(gf_notCreatedLines(), (Lines{"  A320 DLH", "  C172 PVT"}));
  EXPECT_EQ(notCreatedLines, (Lines{"A320 DLH", "C172 PVT"}));
  // Indenting keeps the order it is given.
  EXPECT_EQ(lf_indentLines({"b", "a", ""}), (Lines{"  b", "  a", "  "}));
  EXPECT_TRUE(lf_indentLines({}).empty());
}
