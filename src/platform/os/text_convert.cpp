/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, going through single code points. One
 * decoder serves both utf8ToUtf16 and isValidUtf8, so text passes the check exactly when the
 * conversion would not throw. One encoder builds the multi-byte output of the other direction and
 * of ansiToUtf8. The functions share no state beyond a constant table.
 */
#include "platform/os/text_convert.h"

namespace hvl::os {
namespace {

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Writes the shortest form and does not check cp: callers must pass a code point up to 0x10FFFF
// that is no surrogate. 0x20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C
// give E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at text[i]; returns false for a malformed one.
bool nextCodePoint(std::string_view text, std::size_t& i, char32_t& cp) {
  // The unsigned cast keeps bytes from 0x80 up from turning negative where char is signed, which
  // would break the range tests.
  const auto b0 = static_cast<unsigned char>(text[i]);
  int length = 0;
  // Smallest code point that needs this length, used below to reject longer spellings of it.
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  // Tested before the loop so that a sequence cut off at the end of the text is not read past it.
  if (i + length > text.size()) return false;
  for (int k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // C0 80 decodes to 0, below its minimum of 0x80, and ED A0 80 decodes to the surrogate 0xD800;
  // both are malformed. Until this test passes i is not moved, though cp may already have been
  // changed.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += length;
  return true;
}

// Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr char16_t cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (isHighSurrogate(c)) {
      if (i + 1 >= text.size() || !isLowSurrogate(text[i + 1]))
        throw ConversionError("invalid UTF-16: unpaired high surrogate", errorNoUnicodeTranslation);
      // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      appendUtf8(out, cp);
      // Skips the low half just used, which would otherwise be reported as unpaired.
      ++i;
    } else if (isLowSurrogate(c)) {
      throw ConversionError("invalid UTF-16: unpaired low surrogate", errorNoUnicodeTranslation);
    } else {
      appendUtf8(out, c);
    }
  }
  return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    if (!nextCodePoint(text, i, cp)) throw ConversionError("invalid UTF-8 sequence", errorNoUnicodeTranslation);
    if (cp >= 0x10000) {
      // Taking off 0x10000 leaves 20 bits for the two halves: 0x1F600 becomes 0xF600, whose upper
      // part 0x3D gives D83D and lower part 0x200 gives DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Empty text counts as valid.
bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  char32_t cp = 0;
  while (i < text.size())
    if (!nextCodePoint(text, i, cp)) return false;
  return true;
}

// Cannot fail on content, as every byte has a result. Bytes from 0xA0 up equal their code points,
// so E9 becomes C3 A9.
std::string ansiToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else if (b < 0xA0) {
      // Byte 0x85 reads entry 5, 0x2026; byte 0x81 reads a 0 and so stays U+0081.
      const char16_t mapped = cp1252High[b - 0x80];
      appendUtf8(out, mapped != 0 ? mapped : char32_t(b));  // undefined bytes map to C1 controls, as Windows does
    } else {
      appendUtf8(out, b);
    }
  }
  return out;
}

// Surrogates are not paired or checked here, so a lone one goes through and makes utf16ToUtf8
// throw later.
std::u16string decodeUtf16Bytes(std::string_view bytes, bool bigEndian) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
    out.push_back(bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a));
  }
  return out;
}

}  // namespace hvl::os
