#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "shell/random.h"
#include "shell/string_helpers.h"

using namespace hvl;

namespace {
using Parts = std::vector<std::string>;
}

TEST(StringHelpers, TrimRemovesOnlyOuterWhitespace) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {" \t \t", ""},
      {" a b ", "a b"},
      {"\r\n\tEHAM\r\n", "EHAM"},
      {"x", "x"},
      {"\va\v", "\va\v"},  // vertical tab is not in the set
      {std::string("a\0 ", 3), std::string("a\0", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(gf_trim(c.in), c.out);
  }
}

TEST(StringHelpers, SplitKeepsEmptyPartsButNoTrailingOne) {
  const struct {
    std::string in;
    Parts out;
  } cases[] = {
      {"", {}},           {"a", {"a"}}, {"a,,b,", {"a", "", "b"}},
      {",a", {"", "a"}},  {",", {""}},  {",,", {"", ""}},
      {"a, ", {"a", ""}}, {" ", {""}},  {" KLM , \tMPH\r\n", {"KLM", "MPH"}},
      {"a;b", {"a;b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(gf_splitComma(c.in), c.out);
    // The semicolon variant behaves alike with its own separator only.
    std::string semi = c.in;
    for (auto& ch : semi) {
      if (ch == ',') ch = ';';
      else if (ch == ';') ch = ',';
    }
    Parts semiOut = c.out;
    for (auto& part : semiOut)
      for (auto& ch : part)
        if (ch == ';') ch = ',';
    EXPECT_EQ(gf_splitSemicolon(semi), semiOut);
  }
}

TEST(StringHelpers, SortedUniqueAndNormalisedLists) {
  EXPECT_EQ(gf_splitCommaSortedUnique("b, a ,b"), (std::list<std::string>{"a", "b"}));
  EXPECT_EQ(gf_splitCommaSortedUnique("b,B,a,,a"), (std::list<std::string>{"", "B", "a", "b"}));
  EXPECT_TRUE(gf_splitCommaSortedUnique("").empty());

  const struct {
    std::string in, out;
  } cases[] = {
      {"A320, B738 ,E190", "A320,B738,E190"},
      {"A320,B738", "A320,B738"},
      {"A320,B738,", "A320,B738,"},   // no whitespace: untouched, trailing comma stays
      {"A320,B738, ", "A320,B738,"},  // the empty last part keeps its separator
      {"A320,\tB738,", "A320,B738"},  // a separator at the very end adds no part
      {" ", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string text = c.in;
    gf_normaliseList(text);
    EXPECT_EQ(text, c.out);
  }
}

TEST(StringHelpers, SplitColon) {
  const struct {
    std::string in, first, second;
  } cases[] = {
      {"ab:cd", "ab", "cd"},       {"ab", "ab", ""}, {"ab:", "ab", ""}, {":cd", "", "cd"},
      {"a:b:c", "a", "untouched"}, {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string second = "untouched";
    EXPECT_EQ(gf_splitColon(c.in, second), c.first);
    EXPECT_EQ(second, c.second);
  }
}

TEST(StringHelpers, ComparisonsAndPathExtraction) {
  EXPECT_TRUE(gf_matchesWithStar("KL", "KL*"));
  EXPECT_TRUE(gf_matchesWithStar("", "*"));
  EXPECT_FALSE(gf_matchesWithStar("KL", "KL"));
  EXPECT_FALSE(gf_matchesWithStar("KL", "KL**"));
  EXPECT_FALSE(gf_matchesWithStar("KL", "KLM"));
  EXPECT_FALSE(gf_matchesWithStar("KL", "*KL"));
  EXPECT_FALSE(gf_matchesWithStar("KL*", "KL*"));

  EXPECT_TRUE(gf_equalsUpper(".XML", ".xml"));
  EXPECT_TRUE(gf_equalsUpper(".XML", ".XmL"));
  EXPECT_TRUE(gf_equalsUpper("AIRCRAFT.CFG", "aircraft.cfg"));
  EXPECT_FALSE(gf_equalsUpper(".xml", ".xml"));  // the reference is compared as given
  EXPECT_FALSE(gf_equalsUpper(".XML", ".xmlx"));
  EXPECT_FALSE(gf_equalsUpper(".XMLX", ".xml"));
  EXPECT_FALSE(gf_equalsUpper("\xC3\x84", "\xC3\xA4"));  // only a-z change

  const struct {
    std::string line, path;
  } cases[] = {
      {"<Path>C:\\X</Path>", "C:\\X"},
      {"  <Path>Addon Scenery\\EHAM</Path>  <Path>second</Path>", "Addon Scenery\\EHAM"},
      {"<Path></Path>", ""},
      {"<Path>C:\\X", ""},
      {"C:\\X</Path>", ""},
      {"</Path><Path>rest of line", "rest of line"},
      {"<path>C:\\X</path>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(gf_extractPath(c.line), c.path);
  }
}

TEST(StringHelpers, UpperAsciiRaisesOnlyLowerCaseLetters) {
  const struct {
    std::string text, upper;
  } cases[] = {
      {"", ""},
      {"atc_parking_types", "ATC_PARKING_TYPES"},
      {"Gate,Cargo", "GATE,CARGO"},
      {"az{`@[", "AZ{`@["},  // the neighbours of a-z stay
      {"\xC3\xA4"
       "b\xFF",
       "\xC3\xA4"
       "B\xFF"},  // bytes of UTF-8 sequences stay
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gf_upperAscii(std::string_view(c.text)), c.upper) << c.text;
    std::string inPlace = c.text;
    gf_upperAsciiInPlace(inPlace);
    EXPECT_EQ(inPlace, c.upper) << c.text;
  }
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    const char expected = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : ch;
    EXPECT_EQ(gf_upperAscii(ch), expected) << c;
  }
}

TEST(StringHelpers, PluralAndFloatTexts) {
  const struct {
    std::int32_t n;
    const char* s;
  } plurals[] = {{1, ""}, {-3, ""}, {-1, ""}, {0, "s"}, {2, "s"}, {std::numeric_limits<std::int32_t>::min(), ""}};
  for (const auto& c : plurals) EXPECT_EQ(gf_pluralS(c.n), c.s) << c.n;

  const struct {
    float v;
    const char* s;
  } floats[] = {
      {2.0f, "2"},
      {2.5f, "2.5"},
      {24.0f, "24"},
      {0.5f, "0.5"},
      {0.0f, "0"},
      {-3.0f, "-3"},
      {-0.5f, "-0.5"},
      {1.96f, "2.0"},
      {1e10f, "10000000000"},
      {std::numeric_limits<float>::quiet_NaN(), "NAN"},
  };
  for (const auto& c : floats) EXPECT_EQ(gf_floatText(c.v), c.s) << c.v;
}

TEST(StringHelpers, BannerLine) {
  const std::string stars34(34, '*');
  // The two lines that frame the settings listing are 80 characters each.
  const auto opening = gf_bannerLine(70, 0, true, false, "parameters");
  EXPECT_EQ(opening, "\n" + stars34 + " parameters " + stars34);
  EXPECT_EQ(opening.size() - 1, 80u);
  const auto closing = gf_bannerLine(70, 10, false, true, "");
  EXPECT_EQ(closing, std::string(80, '*') + "\n");

  const struct {
    std::int64_t width, extra;
    bool before, after;
    std::string text, line;
  } cases[] = {
      {7, 0, false, false, "", "********"},  // odd widths are raised by one
      {5, 2, false, false, "", "********"},  // width and extra are added first
      {8, 0, false, false, "ab", "*** ab ***"},
      {5, 0, false, true, "ab", "** ab **\n"},
      {6, 0, true, true, "", "\n******\n"},
      {4, 0, true, true, "ab", "ab\n"},  // too narrow: the text alone, without the line end before
      {2, 0, true, false, "abc", "abc"},
      {0, 0, false, true, "", "\n"},
      {-3, 0, true, false, "", "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + "/" + std::to_string(c.width));
    EXPECT_EQ(gf_bannerLine(c.width, c.extra, c.before, c.after, c.text), c.line);
  }
}

TEST(StringHelpers, JitterTakesOneDrawPerCallAndItsLowestBitAsSign) {
  constexpr std::uint32_t seed = 20240611;
  randomEngine().seed(seed);
  std::mt19937 reference(seed);
  bool sawPlus = false, sawMinus = false;
  for (int i = 0; i < 64; ++i) {
    const double percent = (i % 4 == 0) ? 0.0 : (i % 4 == 1 ? -5.0 : 10.0);
    const bool minus = (reference() & 1u) != 0;
    const double got = gf_jitter(200.0, percent);
    if (percent <= 0) {
      EXPECT_EQ(got, 200.0) << i;
    } else {
      EXPECT_DOUBLE_EQ(got, minus ? 180.0 : 220.0) << i;
      (minus ? sawMinus : sawPlus) = true;
    }
  }
  EXPECT_TRUE(sawPlus);
  EXPECT_TRUE(sawMinus);
  // The engine is where the reference is: every call took exactly one output.
  EXPECT_EQ(randomEngine()(), reference());
}

// "é" is 2 bytes, "€" 3, "✈" 3 and "😀" 4 in UTF-8.
TEST(StringHelpers, CharacterCountCountsCodePointsNotBytes) {
  const struct {
    std::string in;
    std::size_t characters;
  } cases[] = {
      {"", 0},
      {"EHAM", 4},
      {"\xC3\xA9", 1},  // é
      {"LF\xC3\xA9"
       "B",
       4},  // LFéB: five bytes, four characters
      {"\xE2\x82\xAC"
       "100",
       4},                                  // €100
      {"\xF0\x9F\x98\x80\xE2\x9C\x88", 2},  // 😀✈: seven bytes
      {"A\xE2\x82", 2},                     // a sequence cut short still starts a character
      {"\x80\x80", 0},                      // stray continuation bytes start none
      {std::string("a\0b", 3), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(gf_characterCount(c.in), c.characters);
  }
}

TEST(StringHelpers, CutAtCharacterNeverEndsInsideASequence) {
  const std::string euro = "\xE2\x82\xAC";
  const std::string smile = "\xF0\x9F\x98\x80";
  const struct {
    std::string in;
    std::size_t limit;
    std::string out;
  } cases[] = {
      {"", 0, ""},
      {"EHAM", 4, "EHAM"},  // at the limit: whole
      {"EHAM", 10, "EHAM"},
      {"EHAM", 2, "EH"},
      {"EHAM", 0, ""},
      {"ab" + euro, 5, "ab" + euro},        // the whole text fits
      {"ab" + euro + "c", 5, "ab" + euro},  // cut right after the sequence
      {"ab" + euro + "c", 4, "ab"},         // cut inside: back to its start
      {"ab" + euro + "c", 3, "ab"},
      {"ab" + euro + "c", 2, "ab"},  // cut right before it
      {smile + smile, 7, smile},     // inside the second four-byte sequence
      {smile + smile, 3, ""},        // inside the first: nothing is left
      {"\x80\x80\x80", 2, ""},       // continuation bytes only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in) + " limit " + std::to_string(c.limit));
    const std::string_view cut = gf_cutAtCharacter(c.in, c.limit);
    EXPECT_EQ(cut, c.out);
    EXPECT_LE(cut.size(), c.limit);
    // A prefix of the text, not a copy elsewhere.
    EXPECT_EQ(cut.data(), c.in.data());
  }
}

TEST(StringHelpers, LineSetsActiveTrueOnlyWithBothWordsAndNeverClears) {
  const struct {
    const char* line;
    bool setsFlag;
  } cases[] = {
      {"ACTIVE=true", true},
      {"Active=True", true},
      {"active = TRUE", true},
      {"ACTIVE=false", false},
      {"Active=", false},
      {"TITLE=true colours", false},
      {"ACTIVE=tRUE", false},  // only the three spellings count
      {"aCTIVE=true", false},
      {"", false},
      {"REQUIRED=ACTIVE true", true},  // a plain substring test: the callers drop such lines
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    bool flag = false;
    gf_lineSetsActiveTrue(flag, c.line);
    EXPECT_EQ(flag, c.setsFlag);
    bool alreadySet = true;
    gf_lineSetsActiveTrue(alreadySet, c.line);
    EXPECT_TRUE(alreadySet);
  }
}
