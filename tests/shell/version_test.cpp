/*
 * Checks how a version is read from a dotted text or a JSON object, written back as text and
 * compared. Both readers fill major, minor and patch in that order and stop at the first part they
 * cannot use, so earlier parts survive and the rest stay 0. A text of neither form gives 0.0.0,
 * which the parser returns instead of an error.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "shell/version.h"

using namespace hvl;

namespace {

// The name labels a failure, and an empty expected value stands for 0.0.0.
struct ParseCase {
  const char* name;
  std::string text;
  ProgramVersion expected;
};

}  // namespace

namespace hvl {
// Readable failure messages.
static void PrintTo(const ProgramVersion& v, std::ostream* os) { *os << v.toString(); }
}  // namespace hvl

TEST(Version, ParsesDottedTextsAsAWholeMatch) {
  // The shape is checked before the numbers: two or four numbers, or trailing text, give 0.0.0. In
  // a text of the right shape the first number beyond int32 ends the reading, so 10.2147483648.2
  // keeps the 10 but loses the 2 that would have fitted.
  const std::vector<ParseCase> cases = {
      {"dots", "10.8.2", {10, 8, 2}},
      {"any separator", "10-8-2", {10, 8, 2}},
      {"leading zeros", "010.08.002", {10, 8, 2}},
      {"int32 limit", "2147483647.0.1", {std::numeric_limits<std::int32_t>::max(), 0, 1}},
      {"two numbers", "10.8", {}},
      {"four numbers", "1.2.3.4", {}},
      {"trailing text", "10.8.2 beta", {}},
      {"eleven digits first", "12345678901.8.2", {}},
      {"too large last keeps the others", "10.8.12345678901", {10, 8, 0}},
      {"one past int32 in the middle", "10.2147483648.2", {10, 0, 0}},
      {"empty", "", {}},
      {"garbage", "not a version", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gf_parseVersion(c.text), c.expected);
  }
}

TEST(Version, ParsesJsonObjectMembersInOrder) {
  // A missing, null, text or out-of-range member ends the reading, so a bad minor leaves 11.0.0
  // even when patch is valid. Floats lose their fraction, so -0.5 becomes 0, and booleans count as
  // 1 and 0. The whole object must parse first: the one without its closing brace gives 0.0.0, not
  // 11.0.0.
  const std::vector<ParseCase> cases = {
      {"all members", R"({"major": 11, "minor": 0, "patch": 1})", {11, 0, 1}},
      {"member order in the text does not matter", R"({"patch": 3, "major": 1, "minor": 2})", {1, 2, 3}},
      {"missing minor stops", R"({"major": 11, "patch": 1})", {11, 0, 0}},
      {"no members", "{}", {}},
      {"floats truncate toward zero", R"({"major": 11.9, "minor": -0.5, "patch": 2.0})", {11, 0, 2}},
      {"booleans", R"({"major": true, "minor": false, "patch": true})", {1, 0, 1}},
      {"negative integer as is", R"({"major": -1, "minor": 2, "patch": 3})", {-1, 2, 3}},
      {"string member stops", R"({"major": 11, "minor": "2", "patch": 3})", {11, 0, 0}},
      {"null member stops", R"({"major": null, "minor": 2, "patch": 3})", {}},
      {"integer beyond int32 stops", R"({"major": 11, "minor": 4294967296, "patch": 1})", {11, 0, 0}},
      {"negative beyond int32 stops", R"({"major": -2147483649, "minor": 1, "patch": 1})", {}},
      {"float beyond int32 stops", R"({"major": 11, "minor": 2, "patch": 1e300})", {11, 2, 0}},
      {"array", "[11, 0, 1]", {}},
      {"bare number", "-10.5", {}},
      {"broken object", R"({"major": 11, "minor": 0)", {}},
      {"long object", R"({"major": 11,)" + std::string(600, ' ') + R"("minor": 2, "patch": 3})", {11, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gf_parseVersion(c.text), c.expected);
  }
}

TEST(Version, HugeDigitRunGivesZeroWithoutCrashing) {
  // The regular expression engine recurses per character; this length overflowed its stack.
  EXPECT_EQ(gf_parseVersion(std::string(200000, '1') + ".2.3"), ProgramVersion{});
  // Without separators the run lacks even the shape of a version, so this covers a failing match
  // as well as an oversized number.
  EXPECT_EQ(gf_parseVersion(std::string(200000, '7')), ProgramVersion{});
}

TEST(Version, TextFormRoundTripsAndOrderIsMajorMinorPatch) {
  EXPECT_EQ(programVersion.toString(), "10.8.2");
  EXPECT_EQ(ProgramVersion{}.toString(), "0.0.0");
  for (const ProgramVersion v : {ProgramVersion{10, 8, 2}, ProgramVersion{0, 0, 7},
                                 ProgramVersion{std::numeric_limits<std::int32_t>::max(), 10, 100}}) {
    // Reading back the written text must lose nothing, up to the largest int32.
    EXPECT_EQ(gf_parseVersion(v.toString()), v);
  }
  // The extra parentheses keep the macro from splitting the braces at their commas.
  EXPECT_LT((ProgramVersion{10, 8, 2}), (ProgramVersion{10, 8, 3}));
  EXPECT_LT((ProgramVersion{10, 8, 99}), (ProgramVersion{10, 9, 0}));
  EXPECT_LT((ProgramVersion{9, 99, 99}), (ProgramVersion{10, 0, 0}));
  // Parts compare as numbers: as text, "1.10.0" would sort before "1.9.99".
  EXPECT_GT((ProgramVersion{1, 10, 0}), (ProgramVersion{1, 9, 99}));
}
