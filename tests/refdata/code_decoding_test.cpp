/*
 * Checks the three decoders in two ways: against stored forms worked out by hand, and against the
 * fixture encoder in encode-then-decode loops. The tests in between settle single rules, such as
 * empty input, the '+' filler, code lengths and stored characters that are not read. The last two
 * tests lean on the encoder, so a mistake shared by encoder and decoder can show up only against
 * the fixed vectors. Random input comes from generators with fixed seeds, so a failing run can be
 * repeated.
 */
#include "refdata/code_decoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "refdata/code_tables.h"
#include "refdata_fixtures/code_encoding.h"
#include "shell/shell_test_support.h"

using namespace hvl;

namespace {

const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string digits = "0123456789";

}  // namespace

// Stored forms worked out by hand from the rules in code_tables.h; where a plain character has
// several stored forms, an alternative is used too.
TEST(CodeDecoding, FixedVectors) {
  struct Case {
    const char* kind;
    std::function<std::string(const std::string&)> decode;
    std::string stored;
    std::string plain;
  };
  // Worked example for registrations: the offset at position 0 is 7, so 'K' (75) gives 68, 'D'.
  // The 'y' (121) of the wrapped form gives 114, past 'Z', and comes back by the window's 46
  // characters ('-' to 'Z') to 68. In the same code '7' (55) less 28 gives 27, below '-', and goes
  // up by 46 to 73, 'I'.
  const std::vector<Case> cases = {
      {"type 4", gf_decryptType, "GoEk", "B738"},
      {"type 4 other forms", gf_decryptType, "G5vk", "B738"},
      {"type 4 neo", gf_decryptType, "Dn[f", "A20N"},
      {"type 3", gf_decryptType, "eJs", "F16"},
      {"type 3 rotor", gf_decryptType, "fFE", "R22"},
      {"type 2", gf_decryptType, "es", "F1"},
      {"airline", gf_decryptAirline, "q`wPle", "DLH"},
      {"airline other forms", gf_decryptAirline, "a`bzIc", "DLH"},
      {"airline low ranges", gf_decryptAirline, "xUyFGz", "BAW"},
      {"airline high ranges", gf_decryptAirline, "anbI_c", "ZZZ"},
      {"registration", gf_decryptRegcode, "KnDeMg", "D-AIBC"},
      {"registration wrapped both ways", gf_decryptRegcode, "y@r7{9", "D-AIBC"},
      {"registration digits", gf_decryptRegcode, "UD5O?Y", "N12345"},
      {"registration without hyphen", gf_decryptRegcode, "QT;L<e", "JA801A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(c.decode(c.stored), c.plain);
  }
}

TEST(CodeDecoding, EmptyCodesStayEmpty) {
  // Captures the log, to show that an empty airline code passes silently and is not reported as an
  // unencrypted one.
  testing_support::LogFixture log;
  EXPECT_EQ(gf_decryptType(""), "");
  EXPECT_EQ(gf_decryptAirline(""), "");
  EXPECT_EQ(gf_decryptRegcode(""), "");
  EXPECT_TRUE(log.lines().empty());
}

TEST(CodeDecoding, RegistrationFillerKeepsItsPositionAlsoBeyondTheOffsets) {
  // The character after '+' uses the offset of its own position (3), not of the second.
  EXPECT_EQ(gf_decryptRegcode("K+De"), "D+AI");
  EXPECT_EQ(gf_decryptRegcode("++++"), "++++");

  const std::string full(24, 'Z');  // 'Z' minus any offset lies inside the window
  // 24 characters use up the offsets. Only the filler can follow them, because it is copied
  // without an offset.
  const std::string decoded = gf_decryptRegcode(full + "++");
  ASSERT_EQ(decoded.size(), 26u);
  EXPECT_EQ(decoded.front(), 'Z' - codes::registrationOffsets[0]);
  EXPECT_EQ(decoded[23], 'Z' - codes::registrationOffsets[23]);
  EXPECT_EQ(decoded.substr(24), "++");
  EXPECT_EQ(gf_decryptRegcode(std::string(30, '+')), std::string(30, '+'));
}

TEST(CodeDecoding, TwentyFifthCharacterFailsUnlessItIsTheFiller) {
  EXPECT_THROW(gf_decryptRegcode(std::string(25, 'Z')), std::out_of_range);
  // The 24 fillers need no offset themselves, yet the 'Z' still fails: the offset is picked by
  // position, not by a count of the characters decoded so far.
  EXPECT_THROW(gf_decryptRegcode(std::string(24, '+') + "Z"), std::out_of_range);
  const std::string decoded = gf_decryptRegcode(std::string(24, 'Z') + "+");
  ASSERT_EQ(decoded.size(), 25u);
  EXPECT_EQ(decoded.back(), '+');
}

TEST(CodeDecoding, AirlineCodeLengths) {
  testing_support::LogFixture log;
  // Three characters are taken as a code that was never encoded: it comes back unchanged, with one
  // log line.
  EXPECT_EQ(gf_decryptAirline("DLH"), "DLH");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Unencrypted airline DLH in decrypt airl?"), std::string::npos) << lines[0];

  // Lengths 1, 2, 4, 5 and 7 throw. The line count after the loop shows that they add nothing to
  // the log.
  for (const std::string stored : {"A", "AB", "ABCD", "ABCDE", "ABCDEFG"}) {
    SCOPED_TRACE(stored);
    try {
      (void)gf_decryptAirline(stored);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "decrypt airl \"" + stored + "\" error");
    }
  }
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(CodeDecoding, AirlineIgnoresTheStoredCharactersItDoesNotRead) {
  const std::string base = "q`wPle";
  ASSERT_EQ(gf_decryptAirline(base), "DLH");
  std::vector<std::size_t> unread;
  for (std::size_t i = 0; i < 6; ++i)
    if (std::find(codes::airlineOrder.begin(), codes::airlineOrder.end(), i) == codes::airlineOrder.end())
      unread.push_back(i);
  // Stored indexes 1, 3 and 4 carry the three letters. If airlineOrder changes, the test stops
  // here, before the loop below overwrites a character that matters.
  ASSERT_EQ(unread, (std::vector<std::size_t>{0, 2, 5}));
  for (const char filler : std::string("!0Az~")) {
    std::string stored = base;
    for (const std::size_t i : unread) stored[i] = filler;
    EXPECT_EQ(gf_decryptAirline(stored), "DLH") << stored;
  }
}

// The fixture encoder must reach every character the plain codes use, at every position, with
// stored characters that an XML list attribute carries unchanged.
TEST(CodeEncoding, EveryPlainCharacterHasASafeCodedForm) {
  const auto safe = [](const std::string& stored) {
    return std::all_of(stored.begin(), stored.end(), fixtures::isSafeStoredChar);
  };
  for (std::size_t length = 2; length <= 4; ++length) {
    for (std::size_t position = 0; position < length; ++position) {
      // Types are tried with a letter in front, so position 0 takes 26 characters and later
      // positions 36. Length 4 gives 26 + 3 * 36 = 134 codes.
      for (const char c : position == 0 ? letters : letters + digits) {
        std::string plain(length, 'A');
        plain[position] = c;
        const std::string stored = fixtures::encodeType(plain);
        EXPECT_TRUE(safe(stored)) << plain << " -> " << stored;
        EXPECT_EQ(gf_decryptType(stored), plain);
      }
    }
  }
  std::mt19937 random(5);
  for (std::size_t position = 0; position < 3; ++position) {
    for (const char c : letters) {
      std::string plain = "AAA";
      plain[position] = c;
      const std::string stored = fixtures::encodeAirline(plain, random);
      EXPECT_TRUE(safe(stored)) << plain << " -> " << stored;
      EXPECT_EQ(gf_decryptAirline(stored), plain);
    }
  }
  for (std::size_t position = 0; position < codes::registrationOffsets.size(); ++position) {
    for (const char c : "-" + digits + letters) {
      // The code is just long enough to put c last, so lengths run from 1 up to the number of
      // offsets.
      std::string plain(position + 1, 'A');
      plain[position] = c;
      const std::string stored = fixtures::encodeRegcode(plain);
      EXPECT_TRUE(safe(stored)) << plain << " -> " << stored;
      EXPECT_EQ(gf_decryptRegcode(stored), plain);
    }
  }
}

TEST(CodeEncoding, RandomCodesSurviveEncodeThenDecode) {
  std::mt19937 random(20261221);
  // Returns the character by value, so a temporary such as letters + digits can be passed.
  const auto pick = [&](const std::string& from) { return from[random() % from.size()]; };
  for (int i = 0; i < 20000; ++i) {
    std::string type(1, pick(letters));
    for (std::size_t n = 2 + random() % 3; type.size() < n;) type.push_back(pick(letters + digits));
    ASSERT_EQ(gf_decryptType(fixtures::encodeType(type)), type);

    const std::string airline{pick(letters), pick(letters), pick(letters)};
    ASSERT_EQ(gf_decryptAirline(fixtures::encodeAirline(airline, random)), airline);

    std::string registration;
    // The length is drawn once, 1 to 24, because a 25th character other than '+' would throw.
    // About one character in eight is the filler, which mixes copied and shifted characters.
    for (std::size_t n = 1 + random() % 24; registration.size() < n;)
      registration.push_back(random() % 8 == 0 ? '+' : pick("-" + digits + letters));
    ASSERT_EQ(gf_decryptRegcode(fixtures::encodeRegcode(registration)), registration);
  }
}
