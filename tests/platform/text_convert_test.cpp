/*
 * Checks the conversions between UTF-8, UTF-16, Windows-1252 and raw UTF-16 bytes with fixed
 * samples, covering round trips, refusal of malformed input and byte order.
 */
#include <gtest/gtest.h>

#include "platform/os/text_convert.h"

namespace os = hvl::os;

TEST(TextConvert, RoundTripsUtf8AndUtf16) {
  const std::string samples[] = {"", "abc", "\xC3\xA4\xC3\xB6", "Z\xC3\xBCrich \xE2\x82\xAC", "\xF0\x9F\x9B\xAB jet"};
  for (const auto& s : samples) EXPECT_EQ(os::utf16ToUtf8(os::utf8ToUtf16(s)), s);
  EXPECT_EQ(os::utf8ToUtf16("\xF0\x9F\x9B\xAB").size(), 2u);  // a surrogate pair
}

TEST(TextConvert, StrictConversionsThrowOnInvalidInput) {
  // A high surrogate alone, a low surrogate alone, and a high surrogate followed by an ordinary
  // letter.
  const std::u16string badUtf16[] = {std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)),
                                     std::u16string{char16_t(0xD800), u'a'}};
  for (const auto& s : badUtf16) {
    try {
      (void)os::utf16ToUtf8(s);
      ADD_FAILURE() << "no throw";
    } catch (const os::ConversionError& e) {
      EXPECT_EQ(e.code(), os::errorNoUnicodeTranslation);
    }
  }
  // In order: a cut-off sequence, a stray continuation byte, an overlong slash, an encoded
  // surrogate, a value above U+10FFFF, and a byte that UTF-8 never uses.
  const std::string badUtf8[] = {"\xC3", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xFF"};
  for (const auto& s : badUtf8) {
    EXPECT_THROW((void)os::utf8ToUtf16(s), os::ConversionError) << s;
    EXPECT_FALSE(os::isValidUtf8(s));
  }
}

TEST(TextConvert, AnsiIsWindows1252) {
  EXPECT_EQ(os::ansiToUtf8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(os::ansiToUtf8("\x80"), "\xE2\x82\xAC");  // euro sign
  EXPECT_EQ(os::ansiToUtf8("\x9F"), "\xC5\xB8");      // Y with diaeresis
  EXPECT_EQ(os::ansiToUtf8("\x81"), "\xC2\x81");      // undefined byte kept as its control
  EXPECT_EQ(os::ansiToUtf8("plain"), "plain");
}

TEST(TextConvert, DecodesUtf16BytesInEitherOrder) {
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  EXPECT_EQ(os::decodeUtf16Bytes(std::string("a\0b\0", 4), false), u"ab");
  EXPECT_EQ(os::decodeUtf16Bytes(std::string("\0a\0b", 4), true), u"ab");
  // Three bytes make one unit, and the odd last byte is dropped.
  EXPECT_EQ(os::decodeUtf16Bytes(std::string("a\0b", 3), false), u"a");
}
