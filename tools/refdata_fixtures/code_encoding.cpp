/*
 * Turns plain type, airline and registration codes into the stored form by running the tables of
 * refdata/code_tables.h backwards. Type and airline characters go through preimage, which searches
 * for a stored character that the rule maps to the wanted one, and an order table then says where
 * it is put. Registrations are instead shifted by an offset per position and wrapped by the window
 * size. Input that has no stored form ends in an EncodeError, so no partial code is returned.
 */
#include "refdata_fixtures/code_encoding.h"

#include <array>
#include <string_view>

#include "platform/format.h"
#include "refdata/code_tables.h"

namespace hvl::fixtures {

namespace {

constexpr std::string_view unsafe = " \"&'<>,+";

// Inverts the rule by trial. Codes are tried upwards from 33, so when several stored characters
// give the same plain one the lowest is taken and the result is repeatable.
char preimage(const codes::RangeRule& rule, char plain) {
  for (int code = 33; code <= 126; ++code) {
    const char c = static_cast<char>(code);
    if (isSafeStoredChar(c) && rule.apply(code) == static_cast<unsigned char>(plain)) return c;
  }
  throw EncodeError(hvl::format("character '{}' has no coded form", plain));
}

// Here n is the plain position and order[n] the stored one: an order of {1, 0} puts the first
// character last. plain must hold at least N characters, which encodeType ensures by switching on
// the size.
template <std::size_t N>
std::string encodeTypeOf(const std::string& plain, const std::array<std::size_t, N>& order) {
  std::string stored(N, '\0');
  for (std::size_t n = 0; n < N; ++n) stored[order[n]] = preimage(codes::typeRules[n], plain[n]);
  return stored;
}

}  // namespace

bool isSafeStoredChar(char c) {
  const int code = static_cast<unsigned char>(c);
  return code >= 33 && code <= 126 && unsafe.find(c) == std::string_view::npos;
}

std::string encodeType(const std::string& plain) {
  switch (plain.size()) {
    case 2:
      return encodeTypeOf(plain, codes::typeOrder2);
    case 3:
      return encodeTypeOf(plain, codes::typeOrder3);
    case 4:
      return encodeTypeOf(plain, codes::typeOrder4);
    default:
      throw EncodeError(hvl::format("type \"{}\" is not 2 to 4 characters", plain));
  }
}

std::string encodeAirline(const std::string& plain, std::mt19937& random) {
  if (plain.size() != 3) throw EncodeError(hvl::format("airline \"{}\" is not 3 characters", plain));
  std::uniform_int_distribution<int> filler('a', 'z');
  std::string stored(6, '\0');
  // The filler goes in first and the coded characters then overwrite three places; the other way
  // round would destroy the code.
  for (char& c : stored) c = static_cast<char>(filler(random));
  for (std::size_t n = 0; n < 3; ++n) stored[codes::airlineOrder[n]] = preimage(codes::airlineRules[n], plain[n]);
  return stored;
}

std::string encodeRegcode(const std::string& plain) {
  std::string stored;
  stored.reserve(plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const char p = plain[i];
    // A filler skips the checks below but still uses up a position, so the characters after it
    // keep their own offsets.
    if (p == codes::registrationFiller) {
      stored.push_back(p);
      continue;
    }
    const int code = static_cast<unsigned char>(p);
    if (i >= codes::registrationOffsets.size())
      throw EncodeError(hvl::format("registration \"{}\" is longer than 24 characters", plain));
    if (code < codes::registrationWindowLow || code > codes::registrationWindowHigh)
      throw EncodeError(hvl::format("registration \"{}\" holds '{}'", plain, p));
    const int base = code + codes::registrationOffsets[i];
    bool found = false;
    for (const int candidate : {base, base - codes::registrationWindowSize, base + codes::registrationWindowSize}) {
      // The range is tested before the cast, because 321 would narrow to 65 and pass as 'A'. A
      // base of 130 fails here, and the base less the window size is tried next.
      if (candidate < 33 || candidate > 126 || !isSafeStoredChar(static_cast<char>(candidate))) continue;
      stored.push_back(static_cast<char>(candidate));
      found = true;
      break;
    }
    if (!found) throw EncodeError(hvl::format("registration \"{}\": '{}' has no coded form at {}", plain, p, i + 1));
  }
  return stored;
}

}  // namespace hvl::fixtures
