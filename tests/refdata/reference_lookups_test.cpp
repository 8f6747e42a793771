#include "refdata/reference_lookups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "refdata/livery_indexes.h"
#include "refdata/reference_database.h"
#include "shell/random.h"
#include "shell/shell_test_support.h"

using namespace hvl;
using testing_support::LogFixture;
using Models = std::vector<std::string>;

namespace {

// Needed on both sides of a test: the indexes are globals, and a livery left in them would count
// as an installed model in the next gf_buildSimilarModels.
void clearLiveryIndexes() {
  airlineIndex.clear();
  for (auto& map : genericMaps) map.clear();
  lightModels.clear();
  bizjetModels.clear();
  rotorcraftModels.clear();
}

void addAirlineLivery(const std::string& airline, const std::string& model) {
  // Both levels of the index are created on first use, so repeated calls for one airline add
  // further models beside the earlier ones.
  airlineIndex[airline][model].push_back({gf_storeLiveryTitle(airline + " " + model), false});
}

void addGenericLivery(const std::string& model, bool cargo = false) {
  // Slot 1 takes cargo liveries and slot 0 the others. A model present in either slot counts as
  // installed, which the test with two groups relies on.
  genericMaps[cargo ? 1 : 0][model].push_back("generic livery");
}

class ReferenceLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    lf_clearDbase();
    clearLiveryIndexes();
    similarModels.clear();
    installedSimilarModels.clear();
    airlineSubstitutes.clear();
    // The fixed seed makes the random picks and shuffles repeat from run to run, so a test that
    // expects several different orders gives the same result each time.
    randomEngine().seed(20240601);
  }
  void TearDown() override {
    lf_clearDbase();
    clearLiveryIndexes();
  }

  LogFixture log_;
};

// Takes the list by value: the argument is often a reference to a stored list, whose own order
// must stay as the lookup left it.
Models sorted(Models models) {
  std::sort(models.begin(), models.end());
  return models;
}

// The distinct orders in which repeated calls return a list; every one must hold the members.
template <typename Call>
std::set<Models> ordersSeen(Call call, const Models& members) {
  std::set<Models> orders;
  // Sixty calls are ample: even two members shuffled evenly would show a single order throughout
  // with a chance of only 1 in 2^59.
  for (int i = 0; i < 60; ++i) {
    const Models& result = call();
    EXPECT_EQ(sorted(result), sorted(members));
    // The set keeps a copy of the order as it is now; the next call may rearrange the very list
    // that result refers to.
    orders.insert(result);
  }
  return orders;
}

}  // namespace

TEST_F(ReferenceLookups, CategoryTakesTheFirstSetInItsOrder) {
  // Neighbouring sets share one type, which shows which set is asked first: T1 is in large and
  // heavy and must come out as Large, T2 is in heavy and buzjet and must come out as Heavy. T6 and
  // the empty type are in no set and fall through to Light.
  largeTypes = {"T1"};
  heavyTypes = {"T1", "T2"};
  buzjetTypes = {"T2", "T3"};
  rotorcraftTypes = {"T3", "T4"};
  highPerfTypes = {"T4", "T5"};
  const struct {
    const char* type;
    AircraftCategory expected;
  } cases[] = {{"T1", AircraftCategory::Large},    {"T2", AircraftCategory::Heavy},
               {"T3", AircraftCategory::Buzjets},  {"T4", AircraftCategory::Rotorcraft},
               {"T5", AircraftCategory::HighPerf}, {"T6", AircraftCategory::Light},
               {"", AircraftCategory::Light}};
  for (const auto& c : cases) EXPECT_EQ(gf_aircraftCategory(c.type), c.expected) << c.type;
}

TEST_F(ReferenceLookups, BasicQueries) {
  // The empty string is put into both sets on purpose, so the queries have to reject empty text
  // themselves and can't lean on its absence from the set.
  validModels = {"", "A320"};
  icaoAirlines = {"", "DLH"};
  heavyTypes = {"B744", "B748"};
  halfSpans = {{"B744", 0.017}};
  // B744 has a half span of its own. B748 is known only as a heavy type, so it falls back to the
  // average in slot 3 and yields 0.02. C172 has neither and yields 0.
  averageHalfSpans[3] = 0.02;
  EXPECT_TRUE(gf_isValidModel("A320"));
  EXPECT_FALSE(gf_isValidModel("A321"));
  EXPECT_FALSE(gf_isValidModel(""));
  EXPECT_TRUE(gf_isIcaoAirline("DLH"));
  EXPECT_FALSE(gf_isIcaoAirline("dlh"));
  EXPECT_FALSE(gf_isIcaoAirline(""));
  EXPECT_EQ(gf_halfWingspan("B744"), 0.017);
  EXPECT_EQ(gf_halfWingspan("B748"), 0.02);
  EXPECT_EQ(gf_halfWingspan("C172"), 0.0);
}

TEST_F(ReferenceLookups, RegistrationVariants) {
  // Five letters without a hyphen are tried with the hyphen after the second letter, then after
  // the first, then as they stand. Text with digits, with a hyphen already or with four letters
  // has itself as its single variant, and so has the empty string.
  const struct {
    const char* registration;
    Models variants;
  } cases[] = {
      {"DAIBC", {"DA-IBC", "D-AIBC", "DAIBC"}},
      {"N12345", {"N12345"}},
      {"G-ABCD", {"G-ABCD"}},
      {"ABCD", {"ABCD"}},
      {"", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(gf_registrationVariants(c.registration), c.variants) << c.registration;
}

TEST_F(ReferenceLookups, VisitRegistrationVariantsStopsAtTheFirstAccepted) {
  const struct {
    const char* registration;
    const char* accepted;  // the form at which the visit stops; nullptr: none
    Models visited;
    bool result;
  } cases[] = {
      {"DAIBC", nullptr, {"DA-IBC", "D-AIBC", "DAIBC"}, false},
      {"DAIBC", "DA-IBC", {"DA-IBC"}, true},
      {"DAIBC", "D-AIBC", {"DA-IBC", "D-AIBC"}, true},
      {"DAIBC", "DAIBC", {"DA-IBC", "D-AIBC", "DAIBC"}, true},
      {"N12345", "N12345", {"N12345"}, true},
      {"HB-JVA", nullptr, {"HB-JVA"}, false},
      {"ABCD", nullptr, {"ABCD"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.registration);
    Models visited;
    // Returning true from the visitor ends the visit and becomes the result. For DAIBC with D-AIBC
    // accepted, two forms are visited and DAIBC itself is not tried.
    const bool result = gf_visitRegistrationVariants(c.registration, [&](const std::string& variant) {
      visited.push_back(variant);
      return c.accepted != nullptr && variant == c.accepted;
    });
    EXPECT_EQ(visited, c.visited);
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(ReferenceLookups, DbaseRecordOfPointsAtTheFirstVariantFound) {
  // Both hyphenated forms of DAIBD have a record, so the address returned tells which variant won.
  // The record under the empty key shows that an empty registration finds nothing even when such
  // an entry exists.
  dbaseRecords = {{"DA-IBD", {"AAA", "A321", "AAB", false}},
                  {"D-AIBD", {"BBB", "A319", "BBC", true}},
                  {"", {"XXX", "XXXX", "XXX", false}}};
  const DbaseRecord* record = gf_dbaseRecordOf("DAIBD");
  ASSERT_NE(record, nullptr);
  // The result points into dbaseRecords and is no copy, so it may be used only as long as that
  // entry stays in the table.
  EXPECT_EQ(record, &dbaseRecords.at("DA-IBD"));
  EXPECT_EQ(gf_dbaseRecordOf("D-AIBD"), &dbaseRecords.at("D-AIBD"));
  EXPECT_EQ(gf_dbaseRecordOf("DAIBX"), nullptr);
  EXPECT_EQ(gf_dbaseRecordOf(""), nullptr);
}

TEST_F(ReferenceLookups, FindDbaseRecordFillsOrLeavesTheRecord) {
  dbaseRecords = {{"D-AIBC", {"DLH", "A320", "CLH", true}}, {"G-CIVA", {"BAW", "B744", "BAW", false}}};
  std::optional<DbaseRecord> record;
  // This lookup takes the registration exactly as given: DAIBC misses although D-AIBC is stored,
  // unlike gf_dbaseRecordOf, which tries the variants.
  EXPECT_FALSE(gf_findDbaseRecord(record, "DAIBC"));
  EXPECT_FALSE(record.has_value());
  ASSERT_TRUE(gf_findDbaseRecord(record, "D-AIBC"));
  EXPECT_EQ(record->airl, "DLH");
  EXPECT_EQ(record->type, "A320");
  EXPECT_EQ(record->opr, "CLH");
  EXPECT_TRUE(record->cargo);
  ASSERT_TRUE(gf_findDbaseRecord(record, "G-CIVA"));
  EXPECT_EQ(record->airl, "BAW");
  EXPECT_FALSE(record->cargo);
  // A miss leaves the record of the previous hit in place, here still the B744, so a caller must
  // go by the return value and not by has_value().
  EXPECT_FALSE(gf_findDbaseRecord(record, "X-XXXX"));
  EXPECT_EQ(record->type, "B744");
}

TEST_F(ReferenceLookups, FieldLookupsTryTheVariantsInOrder) {
  // G-EMPT has a record whose operator and type are empty. Its answers look the same as those for
  // DAIBX, which has none, so an empty result alone doesn't tell a miss from an empty field.
  dbaseRecords = {
      {"D-AIBC", {"DLH", "A320", "CLH", false}}, {"DA-IBD", {"AAA", "A321", "AAB", false}},
      {"D-AIBD", {"BBB", "A319", "BBC", false}}, {"G-EMPT", {"BAW", "", "", false}},
      {"", {"XXX", "XXXX", "XXX", false}},
  };
  const struct {
    const char* registration;
    const char* opr;
    const char* airl;
    const char* type;
  } cases[] = {
      {"DAIBC", "CLH", "DLH", "A320"},  // the second variant
      {"DAIBD", "AAB", "AAA", "A321"},  // the first variant wins
      {"D-AIBC", "CLH", "DLH", "A320"}, {"G-EMPT", "", "BAW", ""}, {"DAIBX", "", "", ""}, {"", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.registration);
    EXPECT_EQ(gf_dbaseOperator(c.registration), c.opr);
    EXPECT_EQ(gf_dbaseAirline(c.registration), c.airl);
    EXPECT_EQ(gf_dbaseType(c.registration), c.type);
  }
}

TEST_F(ReferenceLookups, GroupWithOneInstalledMember) {
  similarTypes = {{"A318", "A319", "A320"}};
  addGenericLivery("A320");
  gf_buildSimilarModels();
  // A320 is the one installed model, so it stands in for A318 and A319 but gets no entry itself,
  // as no other member is installed. similarModels lists the other members whether installed or
  // not.
  EXPECT_EQ(installedSimilarModels, (ModelLists{{"A318", {"A320"}}, {"A319", {"A320"}}}));
  EXPECT_EQ(similarModels,
            (ModelLists{{"A318", {"A319", "A320"}}, {"A319", {"A318", "A320"}}, {"A320", {"A318", "A319"}}}));
  EXPECT_TRUE(airlineSubstitutes.empty());
  EXPECT_EQ(log_.lines(), Models{"2 similar model definitions"});
}

TEST_F(ReferenceLookups, TypeOfTwoGroupsTakesTheLineThatSortsFirst) {
  // B738 is in both groups, and the group beginning with B737 sorts first although it is given
  // second. B738 therefore gets B737 alone, and the installed B739 isn't offered for it.
  similarTypes = {{"B738", "B739"}, {"B737", "B738"}};
  addGenericLivery("B737", true);
  addGenericLivery("B739");
  gf_buildSimilarModels();
  EXPECT_EQ(installedSimilarModels, (ModelLists{{"B738", {"B737"}}}));
  EXPECT_EQ(similarModels, (ModelLists{{"B737", {"B738"}}, {"B738", {"B737"}}, {"B739", {"B738"}}}));
}

TEST_F(ReferenceLookups, AirlineSubstitutesHoldOnlyTypesTheAirlineLacks) {
  similarTypes = {{"A318", "A319", "A320", "A321"}};
  for (const char* model : {"A318", "A319", "A320"}) addGenericLivery(model);
  addAirlineLivery("DLH", "A319");
  addAirlineLivery("DLH", "A320");
  // Cut to DLH, which is built once.
  addAirlineLivery("DLHX", "A318");
  addAirlineLivery("BAW", "A318");
  addAirlineLivery("UAL", "B738");
  gf_buildSimilarModels();
  // UAL gets no entry because its B738 is in no group. The A318 filed under DLHX does not count as
  // a livery of DLH, which still gets substitutes for that type.
  EXPECT_EQ(airlineSubstitutes.size(), 2u);
  EXPECT_EQ(airlineSubstitutes.at("DLH"), (ModelLists{{"A318", {"A319", "A320"}}, {"A321", {"A319", "A320"}}}));
  EXPECT_EQ(airlineSubstitutes.at("BAW"), (ModelLists{{"A319", {"A318"}}, {"A320", {"A318"}}, {"A321", {"A318"}}}));

  EXPECT_EQ(gf_airlineSubstituteModels("BAW", "A320"), Models{"A318"});
  EXPECT_EQ(sorted(gf_airlineSubstituteModels("DLH", "A321")), (Models{"A319", "A320"}));
  EXPECT_TRUE(gf_airlineSubstituteModels("DLH", "A319").empty());  // it has a livery of its own
  EXPECT_TRUE(gf_airlineSubstituteModels("UAL", "A318").empty());
  EXPECT_TRUE(gf_airlineSubstituteModels("DLH", "B744").empty());
}

TEST_F(ReferenceLookups, SubstituteModelsByCategory) {
  largeTypes = {"A320"};
  heavyTypes = {"B744"};
  buzjetTypes = {"C25B"};
  rotorcraftTypes = {"H60"};
  highPerfTypes = {"F16"};
  lightModels = {"C172", "DA40", "PA28"};
  bizjetModels = {"LJ45"};
  rotorcraftModels = {"EC35", "R44"};
  const struct {
    const char* type;
    const Models* candidates;
  } cases[] = {
      {"C152", &lightModels}, {"C25B", &bizjetModels}, {"H60", &rotorcraftModels},
      {"A320", nullptr},      {"B744", nullptr},       {"F16", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const Models& result = gf_substituteModels(c.type);
    if (c.candidates == nullptr) {
      EXPECT_TRUE(result.empty());
      continue;
    }
    ASSERT_EQ(result.size(), 1u);
    EXPECT_NE(std::find(c.candidates->begin(), c.candidates->end(), result[0]), c.candidates->end());
  }
  // With no candidates left there is nothing to draw from, and the answer has to be an empty list.
  lightModels.clear();
  EXPECT_TRUE(gf_substituteModels("C152").empty());
}

TEST_F(ReferenceLookups, LightPickIsRandomInOneSharedList) {
  lightModels = {"C172", "DA40", "PA28"};
  // The pick is returned in one list that later calls reuse, so a caller who needs it beyond the
  // next call has to copy it.
  const Models* shared = &gf_substituteModels("C152");
  std::set<std::string> picks;
  for (int i = 0; i < 60; ++i) {
    const Models& result = gf_substituteModels("C152");
    EXPECT_EQ(&result, shared);
    ASSERT_EQ(result.size(), 1u);
    picks.insert(result[0]);
  }
  EXPECT_EQ(picks, (std::set<std::string>{"C172", "DA40", "PA28"}));
  // One candidate: always that one.
  bizjetModels = {"LJ45"};
  buzjetTypes = {"C25B"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(gf_substituteModels("C25B"), Models{"LJ45"});
}

TEST_F(ReferenceLookups, StoredListsAreShuffledInPlace) {
  similarTypes = {{"A318", "A319", "A320", "A321"}, {"E170", "E175"}};
  for (const char* model : {"A319", "A320", "A321", "E175"}) addGenericLivery(model);
  addAirlineLivery("DLH", "A319");
  addAirlineLivery("DLH", "A320");
  addAirlineLivery("DLH", "A321");
  gf_buildSimilarModels();

  const Models members{"A319", "A320", "A321"};
  // A318 isn't installed and the three others are, so each call may return those three in another
  // order.
  EXPECT_GT(ordersSeen([]() -> const Models& { return gf_substituteModels("A318"); }, members).size(), 1u);
  // The stored list itself comes back, not a copy.
  EXPECT_EQ(&gf_substituteModels("A318"), &installedSimilarModels.at("A318"));
  EXPECT_GT(ordersSeen([]() -> const Models& { return gf_airlineSubstituteModels("DLH", "A318"); }, members).size(),
            1u);

  const Models one{"E175"};
  // E175 is the only installed partner of E170, so shuffling has one possible order.
  EXPECT_EQ(ordersSeen([]() -> const Models& { return gf_substituteModels("E170"); }, one).size(), 1u);
}
