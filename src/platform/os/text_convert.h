#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hvl::os {

// The Windows error code of a conversion that met invalid input (ERROR_NO_UNICODE_TRANSLATION).
inline constexpr std::uint32_t errorNoUnicodeTranslation = 1113;

// A failed strict conversion; code() is the Windows-style error code.
class ConversionError : public std::runtime_error {
 public:
  ConversionError(const std::string& message, std::uint32_t code) : std::runtime_error(message), code_(code) {}
  std::uint32_t code() const noexcept { return code_; }

 private:
  std::uint32_t code_;
};

// Strict conversions: invalid input (lone surrogates, bad UTF-8 sequences) throws ConversionError.
std::string utf16ToUtf8(std::u16string_view text);
std::u16string utf8ToUtf16(std::string_view text);

// Text of outside files in the ANSI code page, which here is Windows-1252.
std::string ansiToUtf8(std::string_view text);

// Decodes raw UTF-16 bytes (no byte-order mark) in the given byte order; an odd last byte is dropped.
std::u16string decodeUtf16Bytes(std::string_view bytes, bool bigEndian);

// True when the text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

}  // namespace hvl::os
