/*
 * Checks which installed livery an aircraft gets, by which step, and what is counted and logged on
 * the way. Tests fill the shared indexes, such as matchingMaps, genericMaps and regcodeMap, set
 * MATCHING_DEPTH, then match a live or a parked aircraft or call the registration and draw steps
 * directly. The indexes hold views into texts owned by an Installed object, which must outlive
 * their use. Because indexes, counters and random engine are shared, each test depends on starting
 * from a clean state and seeds the engine where the draw matters.
 */
#include "liveries/livery_matching.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "airports/parking_position.h"
#include "liveries/matching_reports.h"
#include "liveries/reset.h"
#include "refdata/livery_indexes.h"
#include "refdata/reference_database.h"
#include "refdata/reference_lookups.h"
#include "refdata/reset.h"
#include "shell/parameters.h"
#include "shell/random.h"
#include "shell/shell_test_support.h"

using namespace hvl;
using testing_support::LogFixture;

namespace {

// The installed liveries of a test: the titles live here so that the index views stay valid.
class Installed {
 public:
  // Appending to a deque does not move the strings already in it, so earlier views stay good; a
  // vector could move them when it grows. The same text given twice yields two views with equal
  // text at different places, which some tests use on purpose.
  std::string_view title(const std::string& text) { return titles_.emplace_back(text); }

  // "AIRL TYPE" or "AIRL TYPE c" (cargo): the text is the title; it is entered under its airline
  // and model and in the model's generic entry, as the index processing enters a livery.
  std::string_view add(const std::string& row) {
    // Splits at the first blank, so " A321" means an empty airline with model A321. The row must
    // contain a blank: without one, airline and model would both become the whole row.
    const auto blank = row.find(' ');
    const std::string airline = row.substr(0, blank);
    std::string model = row.substr(blank + 1);
    bool cargo = false;
    // Takes "A320 c" as cargo and cuts it to A320. The length test keeps a model that is nothing
    // but the mark from becoming empty.
    if (model.size() > 2 && model.ends_with(" c")) {
      cargo = true;
      model.resize(model.size() - 2);
    }
    // The title is the uncut row, so "DLH A320" and "DLH A320 c" stay distinguishable although
    // both are entered under model A320.
    const std::string_view view = title(row);
    // Index 1 is cargo, index 0 passenger, and the same view goes into both maps.
    matchingMaps[cargo ? 1 : 0][airline][model].push_back(view);
    genericMaps[cargo ? 1 : 0][model].push_back(view);
    return view;
  }

 private:
  // The maps are global and can outlast this object, so views left in them must not be read after
  // it is gone.
  std::deque<std::string> titles_;
};

// The callsign is fixed, as it matters here just for the log lines. The category is handed in and
// not worked out from the type, so a test can pair the two freely.
AircraftProfile aircraftOf(const std::string& airline, const std::string& type, const std::string& registration,
                           std::int32_t category, bool cargo = false) {
  AircraftProfile aircraft;
  aircraft.identity.airline = airline;
  aircraft.identity.type = type;
  aircraft.identity.registration = registration;
  aircraft.identity.callsign = "TST123";
  aircraft.category = category;
  aircraft.cargo = cargo;
  return aircraft;
}

ParkingPosition standOf(const std::string& id, bool cargo) {
  ParkingPosition stand;
  stand.id = id;
  stand.cargo = cargo;
  return stand;
}

void setReferenceCategories() {
  // Categories as the reference data gives them; anything else is Light.
  largeTypes = {"A320", "A321"};
  heavyTypes = {"B744"};
  buzjetTypes = {"C560"};
  rotorcraftTypes = {"EC35"};
  highPerfTypes = {"F16"};
  // The keys carry the hyphen, while some rows pass DAOPR or DANOP: the lookup has to reach D-AOPR
  // from the bare form. With its operator CLH that record leads to "CLH A320"; D-ANOP has CLH as
  // airline but no operator, and leads to nothing.
  dbaseRecords = {
      {"D-AOPR", {"CLH", "A320", "CLH", false}},  // the database knows an operator
      {"D-ANOP", {"CLH", "A320", "", false}},     // an airline but no operator
  };
}

constexpr std::int32_t light = 0, bizjet = 1, large = 2, heavy = 3, highPerf = 4, rotorcraft = 5;

// The state of a fresh process, with the reference data's categories and registrations.
void lf_freshState() {
  // Both resets run before the reference data is filled in, so that neither can take it away
  // again.
  gf_resetLiveriesState(ResetScope::whole);
  gf_resetRefdataState(ResetScope::whole);
  setReferenceCategories();
}

// Gives the line expected for a match, with the step between equals signs, for example "=2= DLH
// A320" after the indented identity.
std::string matchLineOf(const AircraftProfile& aircraft, std::int32_t step, const std::string& title) {
  return "          " + aircraft.identity.identityText() + " =" + std::to_string(step) + "= " + title;
}

// Steps run from 1 to 6 and are stored at 0 to 5, so step 2 gives {0,1,0,0,0,0}. Step 0 means no
// match and leaves all counts at 0.
std::array<std::int32_t, 6> countsWith(std::int32_t step) {
  std::array<std::int32_t, 6> counts{};
  if (step > 0) counts[static_cast<std::size_t>(step - 1)] = 1;
  return counts;
}

}  // namespace

// One table over depth, category, the kind of airline, cargo and live or parked: each row
// installs only what it needs, so the title and the step tell which rule gave the livery.
TEST(LiveryMatching, StepsByDepthCategoryAirlineCargoAndKind) {
  // In the rows, step 2 is the airline with its own model, 3 a substitute model of the airline, 4
  // a ZZZ livery, 5 any livery of the model and 6 one of a similar or category model; step 1, the
  // registration, has tests of its own. The last three members have defaults, so that short rows
  // can leave them out.
  struct Case {
    const char* name;
    // Rows in the form that Installed::add takes, with a final " c" for cargo.
    std::vector<const char*> liveries;
    std::int32_t depth;
    std::int32_t category;
    const char* airline;
    const char* type;
    const char* registration;
    bool cargo;                 // the aircraft's own flag
    std::optional<bool> stand;  // parked on a stand of that cargo flag; none: live
    const char* title;          // "" for none
    std::int32_t step;          // 0 for none
    std::vector<std::pair<const char*, const char*>> airlineSubs = {};  // own airline: type -> substitute
    std::vector<std::pair<const char*, const char*>> similar = {};      // type -> installed similar
    std::vector<const char*> light = {};                                // lightModels
  };
  // Where several liveries are installed, the ones not expected are decoys that prove precedence:
  // "ZZZ A320" beside "DLH A320" shows that the airline comes first. An expected title of "" with
  // a livery installed shows that the depth, category or cargo flag keeps that livery out of
  // reach.
  const Case cases[] = {
      // Depth 1: registrations only.
      {"d1 own airline", {"DLH A320"}, 1, large, "DLH", "A320", "", false, {}, "", 0},
      {"d1 light", {"ZZZ C172", "XXX C172"}, 1, light, "DLH", "C172", "", false, {}, "", 0},
      {"d1 parked", {"DLH A320"}, 1, large, "DLH", "A320", "", false, false, "", 0},
      // Depth 2: the airline and the own model, PVT takes ZZZ first.
      {"d2 own airline", {"DLH A320", "ZZZ A320"}, 2, large, "DLH", "A320", "", false, {}, "DLH A320", 2},
      {"d2 no ZZZ for an airline", {"ZZZ A320"}, 2, large, "DLH", "A320", "", false, {}, "", 0},
      {"d2 no ZZZ for light", {"ZZZ C172", "XXX C172"}, 2, light, "DLH", "C172", "", false, {}, "", 0},
      {"d2 PVT takes ZZZ", {"ZZZ A320", "PVT A320"}, 2, large, "PVT", "A320", "", false, {}, "ZZZ A320", 4},
      {"d2 PVT own livery", {"PVT A320"}, 2, large, "PVT", "A320", "", false, {}, "PVT A320", 2},
      {"d2 database airline with operator", {"CLH A320"}, 2, large, "DLH", "A320", "DAOPR", false, {}, "CLH A320", 2},
      {"d2 database airline without operator", {"CLH A320"}, 2, large, "DLH", "A320", "DANOP", false, {}, "", 0},
      {"d2 own airline before database",
       {"CLH A320", "DLH A320"},
       2,
       large,
       "DLH",
       "A320",
       "D-AOPR",
       false,
       {},
       "DLH A320",
       2},
      {"d2 live empty airline ignores database", {"CLH A320"}, 2, large, "", "A320", "D-AOPR", false, {}, "", 0},
      {"d2 parked empty airline takes database",
       {"CLH A320"},
       2,
       large,
       "",
       "A320",
       "D-AOPR",
       false,
       false,
       "CLH A320",
       2},
      {"d2 parked PVT takes ZZZ", {"ZZZ A320", "PVT A320"}, 2, large, "PVT", "A320", "", false, false, "ZZZ A320", 4},
      {"d2 cargo falls back to passenger", {"DLH A320"}, 2, large, "DLH", "A320", "", true, {}, "DLH A320", 2},
      {"d2 cargo takes cargo", {"DLH A320", "DLH A320 c"}, 2, large, "DLH", "A320", "", true, {}, "DLH A320 c", 2},
      {"d2 passenger never cargo", {"DLH A320 c"}, 2, large, "DLH", "A320", "", false, {}, "", 0},
      // Depth 3: airline substitutes; light, business jets and rotorcraft go on to ZZZ and any livery.
      {"d3 airline substitute",
       {"DLH A321", "ZZZ A320"},
       3,
       large,
       "DLH",
       "A320",
       "",
       false,
       {},
       "DLH A321",
       3,
       {{"A320", "A321"}}},
      {"d3 substitute of the database airline",
       {"CLH A321"},
       3,
       large,
       "DLH",
       "A320",
       "D-AOPR",
       false,
       {},
       "CLH A321",
       3,
       {{"A320", "A321"}}},
      {"d3 substitute before the database airline",
       {"CLH A321", "DLH A321"},
       3,
       large,
       "DLH",
       "A320",
       "D-AOPR",
       false,
       {},
       "DLH A321",
       3,
       {{"A320", "A321"}}},
      {"d3 large without substitutes", {"ZZZ A320", "XXX A320"}, 3, large, "DLH", "A320", "", false, {}, "", 0},
      {"d3 heavy without substitutes", {"ZZZ B744", "XXX B744"}, 3, heavy, "DLH", "B744", "", false, {}, "", 0},
      {"d3 high performance", {"ZZZ F16", "XXX F16"}, 3, highPerf, "DLH", "F16", "", false, {}, "", 0},
      {"d3 light takes ZZZ", {"ZZZ C172", "XXX C172"}, 3, light, "DLH", "C172", "", false, {}, "ZZZ C172", 4},
      {"d3 business jet takes ZZZ", {"ZZZ C560"}, 3, bizjet, "DLH", "C560", "", false, {}, "ZZZ C560", 4},
      {"d3 rotorcraft any livery", {"XXX EC35"}, 3, rotorcraft, "DLH", "EC35", "", false, {}, "XXX EC35", 5},
      {"d3 light any livery", {"XXX C172"}, 3, light, "DLH", "C172", "", false, {}, "XXX C172", 5},
      {"d3 light similar model",
       {"XXX C152"},
       3,
       light,
       "DLH",
       "C172",
       "",
       false,
       {},
       "XXX C152",
       6,
       {},
       {{"C172", "C152"}}},
      {"d3 light category model",
       {"XXX C152"},
       3,
       light,
       "DLH",
       "C172",
       "",
       false,
       {},
       "XXX C152",
       6,
       {},
       {},
       {"C152"}},
      {"d3 light own model before similar",
       {"XXX C152", "YYY C172"},
       3,
       light,
       "DLH",
       "C172",
       "",
       false,
       {},
       "YYY C172",
       5,
       {},
       {{"C172", "C152"}}},
      {"d3 PVT light any livery", {"XXX C172"}, 3, light, "PVT", "C172", "", false, {}, "XXX C172", 5},
      {"d3 live empty airline light", {"ZZZ C172"}, 3, light, "", "C172", "D-AOPR", false, {}, "ZZZ C172", 4},
      {"d3 cargo light only cargo generic", {"XXX C172"}, 3, light, "DLH", "C172", "", true, {}, "", 0},
      {"d3 cargo light cargo generic",
       {"XXX C172", "YYY C172 c"},
       3,
       light,
       "DLH",
       "C172",
       "",
       true,
       {},
       "YYY C172 c",
       5},
      {"d3 cargo light takes passenger ZZZ", {"ZZZ C172"}, 3, light, "DLH", "C172", "", true, {}, "ZZZ C172", 4},
      {"d3 parked empty airline light", {"XXX C172"}, 3, light, "", "C172", "", false, false, "XXX C172", 5},
      {"d3 parked empty airline own substitute",
       {" A321"},
       3,
       large,
       "",
       "A320",
       "",
       false,
       false,
       " A321",
       3,
       {{"A320", "A321"}}},
      // Depth 4: ZZZ of the own model for every category.
      {"d4 large takes ZZZ", {"ZZZ A320", "XXX A320"}, 4, large, "DLH", "A320", "", false, {}, "ZZZ A320", 4},
      {"d4 heavy takes ZZZ", {"ZZZ B744"}, 4, heavy, "DLH", "B744", "", false, {}, "ZZZ B744", 4},
      {"d4 heavy never any livery", {"XXX B744"}, 4, heavy, "DLH", "B744", "", false, {}, "", 0},
      {"d4 substitute before ZZZ",
       {"DLH A321", "ZZZ A320"},
       4,
       large,
       "DLH",
       "A320",
       "",
       false,
       {},
       "DLH A321",
       3,
       {{"A320", "A321"}}},
      {"d4 live empty airline takes ZZZ", {"ZZZ A320"}, 4, large, "", "A320", "", false, {}, "ZZZ A320", 4},
      {"d4 cargo takes passenger ZZZ", {"ZZZ A320"}, 4, large, "DLH", "A320", "", true, {}, "ZZZ A320", 4},
      {"d4 light cargo never passenger generic", {"XXX C172"}, 4, light, "DLH", "C172", "", true, {}, "", 0},
      // Parked: the stand says cargo or passenger.
      {"parked cargo stand", {"DLH A320", "DLH A320 c"}, 4, large, "DLH", "A320", "", false, true, "DLH A320 c", 2},
      {"parked passenger stand", {"DLH A320", "DLH A320 c"}, 4, large, "DLH", "A320", "", true, false, "DLH A320", 2},
      {"parked cargo stand generic", {"XXX C172"}, 4, light, "DLH", "C172", "", false, true, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs before anything is installed, because the maps may still hold views into the texts of
    // the previous row, which are gone by now.
    lf_freshState();
    LogFixture log;
    Installed installed;
    for (const char* row : c.liveries) installed.add(row);
    // The substitute is entered under the aircraft's own airline even where the livery belongs to
    // another. In "d3 substitute of the database airline" DLH lists A321 for A320, D-AOPR leads to
    // CLH, and the result is "CLH A321" at step 3.
    for (const auto& [type, substitute] : c.airlineSubs) airlineSubstitutes[c.airline][type] = {substitute};
    for (const auto& [type, substitute] : c.similar) installedSimilarModels[type] = {substitute};
    for (const char* model : c.light) lightModels.emplace_back(model);
    MATCHING_DEPTH.liveValue = c.depth;

    AircraftProfile aircraft = aircraftOf(c.airline, c.type, c.registration, c.category, c.cargo);
    const std::string expectedTitle = c.title;
    // Built before the call, so it shows the identity as it was passed in.
    const std::string matchLine = matchLineOf(aircraft, c.step, expectedTitle);
    // Asks whether a stand is given at all, not what its flag says: {} is a live aircraft, false
    // one parked on a passenger stand.
    if (!c.stand) {
      gf_matchLiveLivery(aircraft);
      EXPECT_EQ(aircraft.liveryTitle, expectedTitle);
      EXPECT_EQ(matchCounts, countsWith(c.step));
      // A live miss leaves no line, in contrast to a parked miss further down.
      EXPECT_EQ(log.lines(), c.step == 0 ? std::vector<std::string>{} : std::vector<std::string>{matchLine});
      EXPECT_EQ(aircraft.cargo, c.cargo);
    } else {
      const ParkingPosition stand = standOf("B12", *c.stand);
      const bool matched = gf_matchParkedLivery(aircraft, stand);
      // The return value must agree with the title: true exactly when a livery was set.
      EXPECT_EQ(matched, !expectedTitle.empty());
      EXPECT_EQ(aircraft.liveryTitle, expectedTitle);
      EXPECT_EQ(matchCounts, countsWith(0)) << "parked matches are not counted";
      // The stand's flag is taken over even when no livery is found. The live branch leaves the
      // flag alone.
      EXPECT_EQ(aircraft.cargo, *c.stand);
      // The stand name fills eight columns before the colon, so B12 is followed by five blanks.
      const std::string missLine = "B12     : " + aircraft.identity.briefText() + " no livery match ...";
      EXPECT_EQ(log.lines(), std::vector<std::string>{c.step == 0 ? missLine : matchLine});
    }
  }
}

namespace {

// The framework builds a new object for each test and runs SetUp after the members are made, so
// log_ and installed_ are fresh and ready by then.
class LiveryMatchingTest : public ::testing::Test {
 protected:
  void SetUp() override { setReferenceCategories(); }

  LogFixture log_;
  Installed installed_;
};

// An engine that has already given the draws the matching is to take.
std::mt19937 engineAfter(std::uint32_t seed, int draws) {
  std::mt19937 engine(seed);
  engine.discard(static_cast<unsigned long long>(draws));
  return engine;
}

}  // namespace

// DAIBC is tried as DA-IBC, then D-AIBC, then as given. A registration that already has a hyphen,
// begins with N or is as short as DABC is looked up only as given. An empty registration matches
// nothing, even with an empty key in the index.
TEST_F(LiveryMatchingTest, RegistrationVariantsInTheirOrder) {
  struct Case {
    const char* name;
    std::vector<const char*> entries;  // registrations in the registration index
    const char* registration;
    const char* title;  // the entry whose registration is used; "" for none
  };
  const Case cases[] = {
      {"hyphen after two first", {"D-AIBC", "DA-IBC", "DAIBC"}, "DAIBC", "DA-IBC"},
      {"hyphen after one next", {"D-AIBC", "DAIBC"}, "DAIBC", "D-AIBC"},
      {"as given last", {"DAIBC"}, "DAIBC", "DAIBC"},
      {"hyphenated only as given", {"DA-IBC", "D-AIBC"}, "D-AIBC", "D-AIBC"},
      {"N only as given", {"N1-2345", "N-12345"}, "N12345", ""},
      {"N as given", {"N12345"}, "N12345", "N12345"},
      {"short only as given", {"D-ABC", "DA-BC"}, "DABC", ""},
      {"empty registration", {""}, "", ""},
      {"unknown", {"G-ABCD"}, "DAIBC", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row, since the rows share keys and a leftover DA-IBC would win in the next
    // one.
    regcodeMap.clear();
    for (const char* entry : c.entries) regcodeMap[entry] = installed_.title(std::string("title of ") + entry);
    // The lowest and the highest depth used in these tests must agree, because the registration
    // step does not depend on the depth.
    for (const std::int32_t depth : {1, 4}) {
      MATCHING_DEPTH.liveValue = depth;
      AircraftProfile aircraft = aircraftOf("DLH", "A320", c.registration, large);
      EXPECT_EQ(lf_matchByRegistration(aircraft), *c.title != '\0');
      EXPECT_EQ(aircraft.liveryTitle, *c.title == '\0' ? std::string() : std::string("title of ") + c.title);
    }
  }
}

// "DLH A320" would fit at step 2, so getting the other title shows that the registration is tried
// first. The live aircraft is cargo, but regcodeMap has no cargo split and the flag plays no part.
TEST_F(LiveryMatchingTest, RegistrationComesFirstAndIgnoresCargo) {
  installed_.add("DLH A320");
  regcodeMap["D-AIBC"] = installed_.title("registration livery");
  MATCHING_DEPTH.liveValue = 4;

  AircraftProfile live = aircraftOf("DLH", "A320", "DAIBC", large, true);
  gf_matchLiveLivery(live);
  EXPECT_EQ(live.liveryTitle, "registration livery");
  EXPECT_EQ(matchCounts, countsWith(1));
  EXPECT_TRUE(live.cargo);

  // A parked aircraft matched by registration keeps its own cargo flag.
  for (const bool own : {false, true}) {
    // The stand gets the opposite flag, so taking it over would show at once. That is what happens
    // in the table above, where the registration gives nothing.
    AircraftProfile parked = aircraftOf("DLH", "A320", "D-AIBC", large, own);
    EXPECT_TRUE(gf_matchParkedLivery(parked, standOf("C1", !own)));
    EXPECT_EQ(parked.liveryTitle, "registration livery");
    EXPECT_EQ(parked.cargo, own);
  }
  // Still the single live match from above: the two parked matches add nothing.
  EXPECT_EQ(matchCounts, countsWith(1));
}

// A second engine with the same seed foretells the draw: its next output modulo 3 is the expected
// index. Swapping in a standard distribution would break this, as it may turn the same output into
// another index.
TEST_F(LiveryMatchingTest, DrawIsTheNextOutputModuloTheCount) {
  const std::vector<std::string_view> candidates = {installed_.title("A"), installed_.title("B"),
                                                    installed_.title("C")};
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    randomEngine().seed(seed);
    std::mt19937 reference(seed);
    AircraftProfile aircraft = aircraftOf("DLH", "A320", "", large);
    lf_pickLivery(aircraft, candidates);
    EXPECT_EQ(aircraft.liveryTitle, candidates[reference() % 3]) << seed;
    // The reference has given one output in the line above, so equal states mean that the matching
    // took exactly one too.
    EXPECT_EQ(randomEngine(), reference) << "one draw only";
  }
  // One candidate is taken without a draw.
  randomEngine().seed(7);
  AircraftProfile aircraft = aircraftOf("DLH", "A320", "", large);
  // The engine must still equal a newly seeded one, so a lone candidate leaves later draws
  // unchanged.
  lf_pickLivery(aircraft, {candidates[1]});
  EXPECT_EQ(aircraft.liveryTitle, "B");
  EXPECT_EQ(randomEngine(), std::mt19937(7));
}

TEST_F(LiveryMatchingTest, SpecialLiveriesAreNeverDrawn) {
  const std::string_view special1 = installed_.title("special one");
  const std::string_view special2 = installed_.title("special two");
  const std::string_view plain = installed_.title("plain");
  // Another view of the same text is special too: views compare by text.
  const std::string_view special1Copy = installed_.title("special one");
  // Two of the three views are listed. The third, a copy of the first text, must be refused as
  // well.
  specialLiveries = {special1, special2};

  // Only special candidates: five draws, then nothing.
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    randomEngine().seed(seed);
    AircraftProfile aircraft = aircraftOf("DLH", "A320", "", large);
    lf_pickLivery(aircraft, {special1, special2, special1Copy});
    EXPECT_TRUE(aircraft.liveryTitle.empty());
    EXPECT_EQ(randomEngine(), engineAfter(seed, 5)) << "five draws are tested";
  }
  // One plain among them is always the result, whatever the draws.
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    randomEngine().seed(seed);
    AircraftProfile aircraft = aircraftOf("DLH", "A320", "", large);
    // Drawing again is not enough here: five draws all miss the plain title with chance (2/3)^5,
    // about 13 percent, or some 8 of the 60 seeds. The plain title must therefore also be found
    // once the draws are used up.
    lf_pickLivery(aircraft, {special1, plain, special2});
    EXPECT_EQ(aircraft.liveryTitle, "plain") << seed;
  }
}

// The same special title is refused by airline and model but given by registration. D-XXXX is not
// in the index, so the first aircraft has just the airline route and ends without a livery.
TEST_F(LiveryMatchingTest, SpecialLiveryStillGivenByRegistration) {
  const std::string_view special = installed_.add("DLH A320");
  specialLiveries = {special};
  regcodeMap["D-AIBC"] = special;
  MATCHING_DEPTH.liveValue = 4;
  AircraftProfile byAirline = aircraftOf("DLH", "A320", "D-XXXX", large);
  gf_matchLiveLivery(byAirline);
  EXPECT_TRUE(byAirline.liveryTitle.empty());
  AircraftProfile byRegistration = aircraftOf("DLH", "A320", "D-AIBC", large);
  gf_matchLiveLivery(byRegistration);
  EXPECT_EQ(byRegistration.liveryTitle, "DLH A320");
  // The refused special did not count at step 2.
  EXPECT_EQ(matchCounts, countsWith(1));

  // A new list of the same length is taken up once its filler says so, as the livery processing
  // does: the lookup set follows the list.
  specialLiveries = {installed_.title("other")};
  gf_forgetSpecialLiverySet();
  // Nothing but the special list has changed since the first aircraft, so the title given now
  // shows that the old set is no longer used.
  AircraftProfile again = aircraftOf("DLH", "A320", "", large);
  gf_matchLiveLivery(again);
  EXPECT_EQ(again.liveryTitle, "DLH A320");
}

// The cargo livery is installed beside the refused title to show that a passenger aircraft does
// not fall back to it.
TEST_F(LiveryMatchingTest, RefusedTitleIsNotHandedOutAgain) {
  const std::string_view refused = installed_.add("DLH A320");
  installed_.add("DLH A320 c");
  regcodeMap["D-AIBC"] = installed_.title("DLH A320");
  MATCHING_DEPTH.liveValue = 4;
  // A separate view with the same text, so the refusal has to compare texts and not addresses.
  notCreatedTitles = {installed_.title("DLH A320")};

  // By airline and model and by registration alike; nothing counted, nothing logged.
  for (const char* registration : {"", "D-AIBC"}) {
    // The empty registration takes the route by airline and model; D-AIBC takes the registration
    // index, which holds the same title.
    SCOPED_TRACE(registration);
    AircraftProfile live = aircraftOf("DLH", "A320", registration, large);
    // Set beforehand because a successful match rewrites this flag; after a refusal it must keep
    // its value.
    live.fsltlTitle = true;
    gf_matchLiveLivery(live);
    EXPECT_TRUE(live.liveryTitle.empty());
    EXPECT_TRUE(live.fsltlTitle) << "left as it was";
    AircraftProfile parked = aircraftOf("DLH", "A320", registration, large);
    EXPECT_FALSE(gf_matchParkedLivery(parked, standOf("A1", false)));
    EXPECT_TRUE(parked.liveryTitle.empty());
  }
  EXPECT_EQ(matchCounts, countsWith(0));
  EXPECT_TRUE(log_.lines().empty());

  // A draw that hits the refused title ends the match although another title fits.
  matchingMaps[0]["DLH"]["A320"].push_back(installed_.title("DLH A320 second"));
  int refusedDraws = 0, otherDraws = 0;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    randomEngine().seed(seed);
    // Foretells the draw with an engine of its own, so that the shared one is not moved on.
    const bool drawsRefused = std::mt19937(seed)() % 2 == 0;
    AircraftProfile live = aircraftOf("DLH", "A320", "", large);
    gf_matchLiveLivery(live);
    EXPECT_EQ(live.liveryTitle, drawsRefused ? "" : "DLH A320 second") << seed;
    (drawsRefused ? refusedDraws : otherDraws) += 1;
  }
  // Guards the loop itself: if the 40 seeds gave one outcome alone, the other would go untested.
  EXPECT_GT(refusedDraws, 0);
  EXPECT_GT(otherDraws, 0);
  EXPECT_EQ(matchCounts, (std::array<std::int32_t, 6>{0, otherDraws, 0, 0, 0, 0})) << "only the other title counts";
  EXPECT_EQ(refused, "DLH A320");
}

// The title prefix decides the flag. The A320 row that starts with true shows that a match without
// the prefix clears it, so it cannot stay on from an earlier livery.
TEST_F(LiveryMatchingTest, FsltlTitleMarksLiveAircraftOnly) {
  installed_.add("DLH A320");
  // Entered by hand, because add() would take FSLTL_DLH as the airline.
  matchingMaps[0]["DLH"]["A321"].push_back(installed_.title("FSLTL_DLH A321"));
  MATCHING_DEPTH.liveValue = 2;
  const struct {
    const char* type;
    bool before;
    bool after;
  } cases[] = {{"A321", false, true}, {"A320", true, false}, {"A320", false, false}};
  for (const auto& c : cases) {
    AircraftProfile live = aircraftOf("DLH", c.type, "", large);
    live.fsltlTitle = c.before;
    gf_matchLiveLivery(live);
    ASSERT_FALSE(live.liveryTitle.empty());
    EXPECT_EQ(live.fsltlTitle, c.after) << c.type;
  }
  AircraftProfile parked = aircraftOf("DLH", "A321", "", large);
  EXPECT_TRUE(gf_matchParkedLivery(parked, standOf("A1", false)));
  EXPECT_EQ(parked.liveryTitle, "FSLTL_DLH A321");
  // The parked aircraft got the prefixed title, yet its flag stays off.
  EXPECT_FALSE(parked.fsltlTitle);
}

// The depth is not set here, so the test rests on its starting value letting step 2 through. One
// hit and one miss cover both kinds of line.
TEST_F(LiveryMatchingTest, LogOffWritesNoMatchLines) {
  installed_.add("DLH A320");
  LOG.liveValue = false;
  AircraftProfile live = aircraftOf("DLH", "A320", "", large);
  gf_matchLiveLivery(live);
  EXPECT_EQ(live.liveryTitle, "DLH A320");
  AircraftProfile missing = aircraftOf("DLH", "B744", "", heavy);
  EXPECT_FALSE(gf_matchParkedLivery(missing, standOf("A1", false)));
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_EQ(matchCounts, countsWith(2)) << "LOG never changes what is matched or counted";
}

// Names are filled up to eight columns: A1 gets six blanks, GATE1234 none. REMOTE123 has nine
// characters and is written in full, pushing the colon along.
TEST_F(LiveryMatchingTest, ParkedMissLogsTheStandLeftAligned) {
  const struct {
    const char* stand;
    const char* column;
  } cases[] = {{"A1", "A1      : "}, {"GATE1234", "GATE1234: "}, {"REMOTE123", "REMOTE123: "}};
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    // Nothing is installed, so each of these aircraft misses and leaves one line.
    AircraftProfile parked = aircraftOf("KLM", "B744", "PH-BFA", heavy);
    parked.identity.callsign = "KLM1";
    EXPECT_FALSE(gf_matchParkedLivery(parked, standOf(c.stand, false)));
    expected.push_back(std::string(c.column) + "KLM1     PH-BFA KLM B744 no livery match ...");
  }
  EXPECT_EQ(log_.lines(), expected);
}

// Five aircraft, four matches: D-AIBC by registration at step 1, two A320 at step 2, and B744
// through ZZZ at step 4. B738 has no livery and adds nothing, which gives {1,2,0,1,0,0}.
TEST_F(LiveryMatchingTest, CountsAddUpOverMatches) {
  installed_.add("DLH A320");
  installed_.add("ZZZ B744");
  regcodeMap["D-AIBC"] = installed_.title("registration livery");
  MATCHING_DEPTH.liveValue = 4;
  const struct {
    const char* type;
    const char* registration;
  } aircraft[] = {{"A320", "D-AIBC"}, {"A320", ""}, {"A320", ""}, {"B744", ""}, {"B738", ""}};
  // Nothing is reset between the calls, so the counters must add up and not just show the last
  // match.
  for (const auto& a : aircraft) {
    AircraftProfile live = aircraftOf("DLH", a.type, a.registration, large);
    gf_matchLiveLivery(live);
  }
  EXPECT_EQ(matchCounts, (std::array<std::int32_t, 6>{1, 2, 0, 1, 0, 0}));
}
