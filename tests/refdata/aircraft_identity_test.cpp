/*
 * Pins the texts built from an aircraft's identity fields, the rules for using a callsign, and the
 * names of the aircraft categories. Each text method lays its fields out in padded columns, so
 * lists line up while over-long values stay whole and push the rest to the right. The callsign
 * tests check which callsigns count as usable and when one replaces the stored airline. The tables
 * carry a trace label per row, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "refdata/aircraft_identity.h"
#include "refdata/reference_database.h"

using hvl::AircraftCategory;
using hvl::AircraftIdentity;
using hvl::Route;

namespace {

// Fills the fields by name, so the argument order here does not depend on the order in which
// AircraftIdentity declares its members.
AircraftIdentity identity(std::string airline, std::string type, Route route, std::string callsign,
                          std::string registration) {
  AircraftIdentity result;
  result.airline = std::move(airline);
  result.type = std::move(type);
  result.route = std::move(route);
  result.callsign = std::move(callsign);
  result.registration = std::move(registration);
  return result;
}

TEST(AircraftIdentityTexts, PadButNeverCut) {
  struct Case {
    const char* name;
    AircraftIdentity identity;
    std::string identityText;
    std::string briefText;
    std::string typeRegistrationText;
    std::string airlineTypeText;
  };
  // Column widths are callsign 8, registration 8, each route end 3, airline 3 and type 4, with one
  // space between columns. The brief and type-registration texts leave the registration unpadded,
  // which is why the empty brief text is 8 + 1 + 0 + 1 + 8 = 18 spaces.
  const Case cases[] = {
      {"full", identity("ABC", "B738", {"EHAM", "LEBL"}, "ABC123", "X-ABCD"), "ABC123   X-ABCD   EHAM->LEBL ABC B738",
       "ABC123   X-ABCD ABC B738", "ABC B738 X-ABCD", "ABC B738"},
      {"all empty",
       {},
       std::string(35, ' '),
       "          " + std::string(8, ' '),
       std::string(9, ' '),
       std::string(8, ' ')},
      {"origin only, long callsign", identity("", "C172", {"EHAM", ""}, "ABCDEFGHI", ""),
       "ABCDEFGHI          EHAM->        C172", "ABCDEFGHI      C172", "    C172 ", "    C172"},
      {"short route ends, long airline", identity("ABCD", "A3", {"AB", "C"}, "X", "PH-1"),
       "X        PH-1     AB ->C   ABCD A3  ", "X        PH-1 ABCD A3  ", "ABCD A3   PH-1", "ABCD A3  "},
      {"IATA route, long registration", identity("KLM", "B77W", {"AMS", "DUS"}, "KLM1234", "PH-BVAXYZ"),
       "KLM1234  PH-BVAXYZ AMS->DUS KLM B77W", "KLM1234  PH-BVAXYZ KLM B77W", "KLM B77W PH-BVAXYZ", "KLM B77W"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.identity.identityText(), c.identityText);
    EXPECT_EQ(c.identity.briefText(), c.briefText);
    EXPECT_EQ(c.identity.typeRegistrationText(), c.typeRegistrationText);
    EXPECT_EQ(c.identity.airlineTypeText(), c.airlineTypeText);
  }
  // 8 + 1 + 8 + 1 + 10 + 1 + 3 + 1 + 4 = 37: four-letter route ends make the route 10 wide, two
  // more than in the empty text of 35.
  EXPECT_EQ(cases[0].identity.identityText().size(), 37u);
  EXPECT_EQ(cases[0].identity.callsignText(), "ABC123  ");
  EXPECT_EQ(cases[2].identity.callsignText(), "ABCDEFGHI");
  EXPECT_EQ(AircraftIdentity{}.callsignText(), std::string(8, ' '));
}

TEST(AircraftIdentityTexts, RouteText) {
  // The arrow appears as soon as one end is known; with both ends empty, spaces of the same width
  // take its place.
  EXPECT_EQ((Route{}).routeText(), std::string(8, ' '));
  EXPECT_EQ((Route{"EHAM", ""}).routeText(), "EHAM->   ");
  EXPECT_EQ((Route{"", "LEBL"}).routeText(), "   ->LEBL");
  EXPECT_EQ((Route{"AMS", "DUS"}).routeText(), "AMS->DUS");
  EXPECT_EQ((Route{"EHAM", "LEBL"}).routeText(), "EHAM->LEBL");
}

TEST(AircraftIdentityCallsign, HasCallsign) {
  struct Case {
    std::string callsign;
    bool usable;
  };
  // Usable means one to eight characters and not eight @ signs; four of them still pass.
  const Case cases[] = {
      {"A", true}, {"ABCDEFGH", true},  {"@@@@", true},       {"ABCDEFGHI", false},
      {"", false}, {"@@@@@@@@", false}, {"@@@@@@@@@", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callsign);
    AircraftIdentity id;
    id.callsign = c.callsign;
    EXPECT_EQ(id.hasCallsign(), c.usable);
  }
}

TEST(AircraftIdentityCallsign, AirlineFromCallsign) {
  struct Case {
    std::string callsign;
    bool taken;
    std::string airline;
  };
  // The airline is taken only from exactly three upper-case ASCII letters followed by a digit. The
  // split literal keeps the hex escape from swallowing the B, C and 1 after it.
  const Case cases[] = {
      {"ABC", false, "OLD"},
      {"ABC1", true, "ABC"},
      {"ABC123", true, "ABC"},
      {"AB12", false, "OLD"},
      {"abc1", false, "OLD"},
      {"ABCD1", false, "OLD"},
      {"ABC-1", false, "OLD"},
      {"", false, "OLD"},
      {"\xC4"
       "BC1",
       false, "OLD"},
      {"ABC\xD9", false, "OLD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callsign);
    AircraftIdentity id;
    id.airline = "OLD";
    id.callsign = c.callsign;
    EXPECT_EQ(id.airlineFromCallsign(), c.taken);
    EXPECT_EQ(id.airline, c.airline);
    EXPECT_EQ(id.callsign, c.callsign);
  }
}

TEST(AircraftCategoryNames, TableAndOutOfRange) {
  const std::vector<std::string> expected = {"Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft"};
  // First use from several threads at once.
  std::vector<std::thread> threads;
  // Each thread writes its own element, so no lock is needed; the strings may be read only after
  // the joins. Eight threads over six categories make indexes 6 and 7 ask for the first two names
  // again.
  std::vector<std::string> seen(8);
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = hvl::gf_categoryName(static_cast<AircraftCategory>(i % 6)); });
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], expected[i % 6]);
  EXPECT_EQ(hvl::gf_categoryName(AircraftCategory::Buzjets), "Buzjets");
  // The first value past the table and a negative one must both throw rather than index outside
  // it.
  EXPECT_THROW(hvl::gf_categoryName(static_cast<AircraftCategory>(6)), std::out_of_range);
  EXPECT_THROW(hvl::gf_categoryName(static_cast<AircraftCategory>(-1)), std::out_of_range);
}

}  // namespace
