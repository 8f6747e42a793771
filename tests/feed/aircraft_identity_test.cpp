/*
 * Checks the column texts built from an aircraft's identity: short fields are filled up with
 * spaces, and long ones push the rest to the right.
 */
#include <gtest/gtest.h>

#include <string>

#include "feed/aircraft_identity.h"

using hvl::AircraftIdentity;

TEST(AircraftIdentityTexts, PadButNeverCut) {
  struct Case {
    const char* name;
    AircraftIdentity identity;
    std::string identityText;
  };
  const Case cases[] = {
      {"full", {"ABC", "B738", {"EHAM", "LEBL"}, "ABC123", "", "", "X-ABCD", false},
       "ABC123   X-ABCD   EHAM->LEBL ABC B738"},
      {"all empty", {}, std::string(35, ' ')},
      {"origin only, long callsign", {"", "C172", {"EHAM", ""}, "ABCDEFGHI", "", "", "", false},
       "ABCDEFGHI          EHAM->        C172"},
      {"short route ends", {"ABCD", "A3", {"AB", "C"}, "X", "", "", "PH-1", false},
       "X        PH-1     AB ->C   ABCD A3  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.identity.identityText(), c.identityText);
  }
  const AircraftIdentity full = cases[0].identity;
  // Columns and gaps add up to 8 + 1 + 8 + 1 + 10 + 1 + 3 + 1 + 4. An empty identity gives 35,
  // since each route end is padded only to 3 characters.
  EXPECT_EQ(full.identityText().size(), 37u);
  EXPECT_EQ(full.airlineTypeText(), "ABC B738");
  EXPECT_EQ(full.callsignText(), "ABC123  ");
  EXPECT_EQ(hvl::Route{}.routeText(), std::string(8, ' '));
}
