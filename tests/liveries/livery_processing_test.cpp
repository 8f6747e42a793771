/*
 * Runs the processing of scanned liveries on small hand-made scans and checks the lookup tables,
 * log lines and window calls that come out. A test fills scannedLiveries, sorts it first if it
 * wants each airline and model in one run, calls lf_processScannedLiveries or a single step of it,
 * and then reads the indexes. Input, indexes, settings and model lists are all program-wide
 * variables, so the order of these steps matters, and a loop over cases must clear what the case
 * before left behind. The fixture swaps the window hooks for recorders and puts the old ones back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "liveries/livery_data.h"
#include "liveries/livery_processing.h"
#include "livery_records.h"
#include "refdata/livery_indexes.h"
#include "refdata/reference_database.h"
#include "shell/file_layout.h"
#include "shell/parameters.h"
#include "shell/shell_test_support.h"
#include "shell/window_state.h"

using namespace hvl;
namespace fs = std::filesystem;
using livery_testing::livery;
using testing_support::LogFixture;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using Lines = std::vector<std::string>;
using Views = std::vector<std::string_view>;

namespace {

// The recorders live outside the fixture because the repaint hook is a plain function pointer: its
// lambda cannot capture a test object, so it needs somewhere global to write. SetUp empties both
// lists, which makes their contents those of the running test.
std::vector<std::pair<std::uint16_t, bool>> enabledCalls;
std::vector<WindowBand> repainted;

// A working folder with the log, a private data folder for the saved settings, the AIG download
// refused at once (nothing listens on port 1), and the window's control hooks recorded.
class LiveryProcessing : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(appData_ / "VNTR_P3D");
    UPDATE_HOST.setLive("http://127.0.0.1:1/");
    // These sets decide the class a model is counted in. C172 is left out of all five on purpose:
    // the summary test expects such a model under Light.
    largeTypes = {"B738", "A320"};
    heavyTypes = {"B744"};
    buzjetTypes = {"C56X"};
    rotorcraftTypes = {"EC35"};
    highPerfTypes = {"F16"};
    // Copied before the override below. TearDown restores this copy, as later tests in the same
    // program would otherwise still write to the recorders.
    savedHooks_ = parameterControlHooks;
    parameterControlHooks.setEnabled = [](const ParameterControl& control, bool enabled) {
      enabledCalls.emplace_back(control.controlId, enabled);
    };
    enabledCalls.clear();
    repainted.clear();
    // exchange installs the recorder and hands back the previous hook in one step.
    savedRepaint_ = windowRepaintHook.exchange([](const WindowBand& band) { repainted.push_back(band); });
  }
  void TearDown() override {
    parameterControlHooks = savedHooks_;
    windowRepaintHook = savedRepaint_;
  }
  // The log from the line after the AIG warnings on.
  Lines linesAfterRegcodes() const {
    const Lines all = log_.lines();
    const auto found = std::find(all.begin(), all.end(), "===> reading AIG-regcodes failed?");
    // Without the warning line the result is empty, so a comparison with expected lines fails
    // normally and found + 1 never steps past the end.
    if (found == all.end()) return {};
    return Lines(found + 1, all.end());
  }
  bool logged(const std::string& line) const {
    const Lines all = log_.lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }

  LogFixture log_;
  // Must stay above env_, whose initializer asks this folder for its path. Members are built in
  // the order they are declared and destroyed in reverse, so env_ also goes first.
  TempDir appData_;
  ScopedEnv env_{"APPDATA", appData_.path().string()};
  ParameterControlHooks savedHooks_;
  void (*savedRepaint_)(const WindowBand&) = nullptr;
};

// Copies views, not text: the result is good for as long as the stored titles are.
Views titlesOf(const std::vector<IndexedLivery>& liveries) {
  Views titles;
  for (const IndexedLivery& livery : liveries) titles.push_back(livery.title);
  return titles;
}

// Takes its argument by value, so the map entry under test keeps its own order. Use it where
// liveries of several airlines meet under one model and their order is not part of what is
// checked.
Views sorted(Views views) {
  std::sort(views.begin(), views.end());
  return views;
}

}  // namespace

TEST_F(LiveryProcessing, BuildsTheAirlineMatchingAndGenericIndexes) {
  scannedLiveries = {
      livery("AAL", "A320", "Shared A320"),   livery("BAW", "A320", "Shared A320"),
      livery("KLMX", "B738", "Four letters"), livery("KLM", "B738", "KLM Cargo", "", true),
      livery("KLM", "B738", "KLM One"),       livery("KLM", "B738", "KLM Two"),
      livery("ZZZ", "B738", "Generic 737"),
  };
  // Sorting brings the records of an airline and model together. The index keeps just the first
  // run of such a pair, as the next test shows.
  lf_sortAndUniqueLiveries(scannedLiveries);
  lf_processScannedLiveries();

  // The five keys are AAL, BAW, KLM, KLMX and ZZZ: a four-letter code gets an entry of its own and
  // does not add to KLM.
  ASSERT_EQ(airlineIndex.size(), 5u);
  EXPECT_EQ(titlesOf(airlineIndex.at("KLM").at("B738")), (Views{"KLM Cargo", "KLM One", "KLM Two"}));
  // Map 0 holds passenger liveries and map 1 cargo liveries, while airlineIndex above keeps both
  // kinds together.
  EXPECT_EQ(matchingMaps[0].at("KLM").at("B738"), (Views{"KLM One", "KLM Two"}));
  EXPECT_EQ(matchingMaps[1].at("KLM").at("B738"), (Views{"KLM Cargo"}));
  EXPECT_FALSE(matchingMaps[1].contains("AAL"));  // no empty entries
  EXPECT_EQ(matchingMaps[1].size(), 1u);
  // A livery with two airline codes is listed under both and twice under its model.
  EXPECT_EQ(titlesOf(airlineIndex.at("AAL").at("A320")), (Views{"Shared A320"}));
  EXPECT_EQ(titlesOf(airlineIndex.at("BAW").at("A320")), (Views{"Shared A320"}));
  EXPECT_EQ(genericMaps[0].at("A320"), (Views{"Shared A320", "Shared A320"}));
  EXPECT_EQ(sorted(genericMaps[0].at("B738")), (Views{"Four letters", "Generic 737", "KLM One", "KLM Two"}));
  EXPECT_EQ(genericMaps[1].at("B738"), (Views{"KLM Cargo"}));
  EXPECT_FALSE(genericMaps[1].contains("A320"));
  // The title is stored once: both airlines' entries view the same text.
  EXPECT_EQ(airlineIndex.at("AAL").at("A320")[0].title.data(), airlineIndex.at("BAW").at("A320")[0].title.data());

  EXPECT_TRUE(gf_hasAirlineModelLivery("KLM", "B738"));
  EXPECT_FALSE(gf_hasAirlineModelLivery("KLM", "A320"));
  EXPECT_TRUE(gf_hasGenericModelLivery("A320"));
  auto airlines = gf_listLiveryAirlines();
  std::sort(airlines.begin(), airlines.end());
  // KLM appears twice because KLMX is listed by its first three letters and the list is not made
  // unique.
  EXPECT_EQ(airlines, (Lines{"AAL", "BAW", "KLM", "KLM", "ZZZ"}));

  // Counts scanned records, not titles: Shared A320 stands in the scan twice, so six different
  // titles give 7.
  EXPECT_EQ(mainWindowState.liveryCountShown.load(), 7);
  // Has to be an ASSERT, since front() on an empty vector is undefined.
  ASSERT_FALSE(repainted.empty());
  EXPECT_EQ(repainted.front().top, statusPanelBand.top);
  EXPECT_EQ(repainted.front().bottom, statusPanelBand.bottom);
  EXPECT_TRUE(liveriesProcessed);
}

// The list is deliberately left unsorted. KLM B738 starts a run, AAL A320 ends it, and when KLM
// B738 comes up again its entry already exists, so the title in that second run is neither indexed
// nor found.
TEST_F(LiveryProcessing, FindsOnlyIndexedTitlesAndDropsALaterRunOfAnUnsortedList) {
  scannedLiveries = {
      livery("KLM", "B738", "first run"),
      livery("AAL", "A320", "between"),
      livery("KLM", "B738", "later run"),
  };
  lf_processScannedLiveries();
  EXPECT_EQ(titlesOf(airlineIndex.at("KLM").at("B738")), (Views{"first run"}));
  struct Case {
    const char* title;
    bool found;
  };
  // The lookup wants the whole title: "first ru" is a prefix of an indexed one and still fails. A
  // miss is reported as an empty view, and the empty title gives the same result.
  for (const Case c : {Case{"first run", true}, Case{"between", true}, Case{"later run", false}, Case{"", false},
                       Case{"first ru", false}, Case{"never scanned", false}}) {
    SCOPED_TRACE(c.title);
    const std::string_view view = lf_findLiveryTitle(std::string(c.title));
    EXPECT_EQ(!view.empty(), c.found);
    if (c.found) {
      EXPECT_EQ(view, c.title);
    }
  }
}

TEST_F(LiveryProcessing, LogsTheSummaryAndSwitchesOffClassesWithoutLiveries) {
  scannedLiveries = {
      livery("KLM", "B738", "KLM Cargo", "", true),
      livery("KLM", "B738", "KLM One", "PH-BXA"),
      livery("ZZZ", "C172", "Generic Cessna"),
  };
  // Three situations in one run: Light is on and has a livery, HighPerf is on without one, and
  // Helicopters is already off without one. Only the second needs its setting changed, so only
  // that one adds the two switch-off lines to the log.
  LIGHT_AIRCRAFT.liveValue = true;
  HIGH_PERF_AIRCRAFT.liveValue = true;
  HELICOPTERS.liveValue = false;
  lf_processScannedLiveries();
  // The counts follow from the three records: PH-BXA is the one registration, KLM and ZZZ are the
  // airlines, B738 and C172 the passenger models, and B738 again the cargo model. C172 alone is
  // generic, as its livery belongs to ZZZ while the B738 has KLM liveries only.
  const Lines expected = {
      "1 registration codes",
      "2 airlines, 2 pax aircraft models and 1 cargo aircraft models",
      "0 similar model definitions",
      "1 model have a generic livery",
      "  C172",
      "Category Light: 1 pax liverie",
      "  C172",
      "Category Buzjets: No livery found",
      "Category Large: 1 pax liverie and 1 cargo liverie",
      "  B738",
      "Category Heavy: No livery found",
      "Category HighPerf: No livery found",
      "HIGH_PERF_AIRCRAFT=false",
      "HIGH_PERF_AIRCRAFT temporary switched off because you do not have High Perf aircraft installed",
      "Category Rotorcraft: No livery found",
  };
  EXPECT_EQ(linesAfterRegcodes(), expected);
  const Lines all = log_.lines();
  // Guards the two indexed reads that follow.
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0], "");
  EXPECT_EQ(all[1], "Processing scanned liveries");

  EXPECT_TRUE(LIGHT_AIRCRAFT.value());
  EXPECT_FALSE(HIGH_PERF_AIRCRAFT.value());
  // Looks just for the setting's name in the saved file, not for the value stored with it.
  EXPECT_NE(testing_support::readFile(gf_parametersXmlPath()).find("HIGH_PERF_AIRCRAFT"), std::string::npos);
  // Both classes without liveries have their boxes disabled, whether they were on or not.
  EXPECT_EQ(enabledCalls, (std::vector<std::pair<std::uint16_t, bool>>{{HIGH_PERF_AIRCRAFT.controlId, false},
                                                                       {HELICOPTERS.controlId, false}}));
  EXPECT_EQ(lightModels, (Lines{"C172"}));
  EXPECT_TRUE(bizjetModels.empty());
  EXPECT_TRUE(rotorcraftModels.empty());
}

TEST_F(LiveryProcessing, CategorySummaryCountsAndSettings) {
  struct Case {
    const char* name;
    std::vector<LiveryData> liveries;
    // Position of the class in the order the full summary prints them: 0 is Light, 2 Large, 3
    // Heavy and 5 Rotorcraft.
    std::int32_t category;
    bool settingOn;
    // The lines this one call adds, without those written while the indexes were built.
    Lines lines;
    bool disabled;
  };
  // Singular is used for exactly one, so a class with cargo alone reads "0 pax liveries and 1
  // cargo liverie". When there is no cargo that half is left out, as in the last case. Models with
  // passenger or cargo liveries share one list: p1 on the A320 and c1, c2, p2 on the B738 give
  // "A320,B738".
  const Case cases[] = {
      {"only cargo",
       {livery("KLM", "B738", "c1", "", true)},
       2,
       true,
       {"Category Large: 0 pax liveries and 1 cargo liverie", "  B738"},
       false},
      {"plural pax and cargo",
       {livery("KLM", "A320", "p1"), livery("KLM", "B738", "c1", "", true), livery("KLM", "B738", "c2", "", true),
        livery("KLM", "B738", "p2")},
       2,
       true,
       {"Category Large: 2 pax liveries and 2 cargo liveries", "  A320,B738"},
       false},
      {"rotorcraft on",
       {livery("KLM", "B738", "p1")},
       5,
       true,
       {"Category Rotorcraft: No livery found", "HELICOPTERS=false",
        "HELICOPTERS temporary switched off because you do not have Helicopters installed"},
       true},
      {"rotorcraft already off",
       {livery("KLM", "B738", "p1")},
       5,
       false,
       {"Category Rotorcraft: No livery found"},
       true},
      {"light on",
       {livery("KLM", "B738", "p1")},
       0,
       true,
       {"Category Light: No livery found", "LIGHT_AIRCRAFT=false",
        "LIGHT_AIRCRAFT temporary switched off because you do not have light aircraft installed"},
       true},
      {"heavy has no setting", {livery("KLM", "B738", "p1")}, 3, true, {"Category Heavy: No livery found"}, false},
      {"rotorcraft fills its list",
       {livery("ZZZ", "EC35", "h1"), livery("KLM", "EC35", "h2")},
       5,
       true,
       {"Category Rotorcraft: 2 pax liveries", "  EC35"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The summary counts whatever these maps hold. A B738 left over from one case would turn the
    // next "No livery found" into a count.
    airlineIndex.clear();
    for (auto& map : genericMaps) map.clear();
    rotorcraftModels.clear();
    enabledCalls.clear();
    // All three are set alike, also those the category does not look at.
    for (CheckBoxParameter* setting : {&LIGHT_AIRCRAFT, &HELICOPTERS, &HIGH_PERF_AIRCRAFT})
      setting->liveValue = c.settingOn;
    scannedLiveries.assign(c.liveries.begin(), c.liveries.end());
    // The order is fixed: sort, then the airline index, then the generic maps.
    lf_sortAndUniqueLiveries(scannedLiveries);
    lf_buildAirlineIndex();
    lf_buildGenericMaps();
    // Measured after the index steps, so that any line they log is not taken for part of the
    // summary.
    const std::size_t before = log_.lines().size();
    lf_printCategorySummary(c.category);
    const Lines all = log_.lines();
    EXPECT_EQ(Lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.lines);
    EXPECT_EQ(enabledCalls.size(), c.disabled ? 1u : 0u);
    if (c.disabled && !enabledCalls.empty()) {
      EXPECT_FALSE(enabledCalls[0].second);
    }
    if (c.disabled) {
      // The cases that expect a disabled box are of category 5 or 0, so two settings are enough
      // here. A new case for another class needs its own branch.
      const CheckBoxParameter& setting = c.category == 5 ? HELICOPTERS : LIGHT_AIRCRAFT;
      EXPECT_FALSE(setting.value());
    }
  }
  // Relies on the EC35 case being the last one, as the loop clears the list at the start of a
  // case. Two airlines fly the EC35, yet it is listed once.
  EXPECT_EQ(rotorcraftModels, (Lines{"EC35"}));
}

TEST_F(LiveryProcessing, ModelColumnsHoldTwentyModelsALine) {
  const auto models = [](int count) {
    Lines list;
    // Numbering from 100 keeps all names four characters long, so list order and alphabetical
    // order agree.
    for (int i = 0; i < count; ++i) list.push_back("M" + std::to_string(100 + i));
    return list;
  };
  // The range is half open: joined(20, 40) runs from M120 to M139, and the comma goes in front of
  // each name but the first.
  const auto joined = [&](int from, int to) {
    std::string line = "  ";
    for (int i = from; i < to; ++i) line += (i > from ? "," : "") + ("M" + std::to_string(100 + i));
    return line;
  };
  struct Case {
    int count;
    Lines lines;
  };
  // The counts sit on and next to the line break. 20 models fill one line with no empty line after
  // it, 21 push M120 onto a second line, and none at all prints nothing.
  const Case cases[] = {
      {0, {}},
      {1, {"  M100"}},
      {20, {joined(0, 20)}},
      {21, {joined(0, 20), "  M120"}},
      {41, {joined(0, 20), joined(20, 40), "  M140"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    bizjetModels.clear();
    const std::size_t before = log_.lines().size();
    // The second flag sends the models to bizjetModels as well. The other two are false, and the
    // checks after the loop confirm that their lists stayed empty.
    lf_printModelColumns(false, true, false, models(c.count));
    const Lines all = log_.lines();
    EXPECT_EQ(Lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.lines);
    EXPECT_EQ(bizjetModels, models(c.count));
  }
  EXPECT_TRUE(lightModels.empty());
  EXPECT_TRUE(rotorcraftModels.empty());
}

TEST_F(LiveryProcessing, GenericSummaryWithoutGenericLiveries) {
  scannedLiveries = {livery("KLM", "B738", "KLM One")};
  lf_processScannedLiveries();
  EXPECT_TRUE(logged("No generic liveries"));
}

// The first call sets liveriesProcessed, and while that is set a new scan is ignored: the log gets
// one line and the index still answers for the old liveries.
TEST_F(LiveryProcessing, SecondCallOnlyLogsTheSkip) {
  scannedLiveries = {livery("KLM", "B738", "KLM One")};
  lf_processScannedLiveries();
  scannedLiveries = {livery("AAL", "A320", "Other")};
  const std::size_t before = log_.lines().size();
  lf_processScannedLiveries();
  const Lines all = log_.lines();
  EXPECT_EQ(Lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            (Lines{"Processing scanned liveries skipped; already done in previous start-up"}));
  EXPECT_TRUE(airlineIndex.contains("KLM"));
  EXPECT_FALSE(airlineIndex.contains("AAL"));
}

TEST_F(LiveryProcessing, ProcessingAgainReflectsTheNewScanAloneAndKeepsOldViewsValid) {
  scannedLiveries = {livery("KLM", "B738", "KLM One", "PH-BXA"), livery("KLM", "B738", "KLM Gone", "PH-BXG")};
  lf_processScannedLiveries();
  const std::string_view kept = lf_findLiveryTitle("KLM One");
  const std::string_view gone = lf_findLiveryTitle("KLM Gone");
  ASSERT_FALSE(gone.empty());
  // Planted so that the check further down can tell whether processing again empties this list.
  specialLiveries.push_back(gone);

  liveriesProcessed = false;  // the rescan the user asked for
  scannedLiveries = {livery("AAL", "A320", "American"), livery("KLM", "B738", "KLM One", "PH-BXA")};
  lf_processScannedLiveries();
  EXPECT_EQ(airlineIndex.size(), 2u);
  EXPECT_EQ(titlesOf(airlineIndex.at("KLM").at("B738")), (Views{"KLM One"}));
  EXPECT_TRUE(lf_findLiveryTitle("KLM Gone").empty());
  EXPECT_FALSE(regcodeMap.contains("PH-BXG"));
  EXPECT_EQ(regcodeMap.at("PH-BXA"), "KLM One");
  EXPECT_TRUE(specialLiveries.empty());
  // Views handed out by the first processing still read their titles; a title seen again is
  // the same stored copy.
  EXPECT_EQ(gone, "KLM Gone");
  EXPECT_EQ(kept, "KLM One");
  // Compares addresses, not text: the second processing must reuse the copy that the first one
  // stored.
  EXPECT_EQ(lf_findLiveryTitle("KLM One").data(), kept.data());
  EXPECT_EQ(genericMaps[0].size(), 2u);
}
