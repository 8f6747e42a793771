/*
 * Turns stored codes back into plain text. Types and airlines are rebuilt in plain order: for each
 * plain position an order table names the stored character to read, and a rule shifts its code by
 * an amount that depends on its range. For these two, the stored length picks the path before any
 * character is read by index. Registrations keep their order and subtract an offset per position,
 * wrapping inside a fixed window of codes.
 */
#include "refdata/code_decoding.h"

#include <stdexcept>

#include "platform/format.h"
#include "refdata/code_tables.h"
#include "shell/log.h"

namespace hvl {

namespace {

// Going through unsigned char gives 128 to 255 for bytes outside ASCII; a negative code would fall
// into a rule's lowest range.
int codeOf(char c) { return static_cast<unsigned char>(c); }
char charOf(int code) { return static_cast<char>(static_cast<unsigned char>(code & 0xFF)); }

template <std::size_t N>
std::string decodeType(const std::string& stored, const std::array<std::size_t, N>& order) {
  std::string plain(N, '\0');
  for (std::size_t n = 0; n < N; ++n) plain[n] = charOf(codes::typeRules[n].apply(codeOf(stored[order[n]])));
  return plain;
}

}  // namespace

std::string gf_decryptType(const std::string& stored) {
  switch (stored.size()) {
    case 2:
      return decodeType(stored, codes::typeOrder2);
    case 3:
      return decodeType(stored, codes::typeOrder3);
    case 4:
      return decodeType(stored, codes::typeOrder4);
    default:
      // No coded form exists for these lengths.
      return stored;
  }
}

std::string gf_decryptAirline(const std::string& stored) {
  if (stored.empty()) return stored;
  if (stored.size() == 3) {
    gf_writeLogWarning(hvl::format("Unencrypted airline {} in decrypt airl?", stored));
    return stored;
  }
  if (stored.size() != 6) throw std::runtime_error(hvl::format("decrypt airl \"{}\" error", stored));
  std::string plain(3, '\0');
  // The stored characters at indexes 0, 2 and 5 are not read.
  for (std::size_t n = 0; n < 3; ++n)
    plain[n] = charOf(codes::airlineRules[n].apply(codeOf(stored[codes::airlineOrder[n]])));
  return plain;
}

std::string gf_decryptRegcode(const std::string& stored) {
  std::string plain;
  if (stored.empty()) return plain;
  plain.reserve(31);
  gf_decryptRegcodeTo(stored, plain);
  return plain;
}

void gf_decryptRegcodeTo(std::string_view stored, std::string& plain) {
  plain.clear();
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i];
    // Tested before the offset lookup, so a filler beyond the offset table does not throw. It
    // still uses up a position: the next character takes the offset of its own index.
    if (c == codes::registrationFiller) {
      plain.push_back(c);
      continue;
    }
    int code = codeOf(c) - codes::registrationOffsets.at(i);
    // One step is enough for a stored character inside the window, as each offset is smaller than
    // the window. 'A' (65) at index 3 gives 65 - 28 = 37, below 45, and so 37 + 46 = 83, 'S'.
    if (code > codes::registrationWindowHigh) code -= codes::registrationWindowSize;
    else if (code < codes::registrationWindowLow) code += codes::registrationWindowSize;
    plain.push_back(charOf(code));
  }
}

}  // namespace hvl
