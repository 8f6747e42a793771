#pragma once
// The character classes of the configuration file patterns (as the C locale's regular
// expressions see them), shared by the ordinary and the IVAO file readers.
#include <cstddef>
#include <string_view>

namespace hvl {

// \s
inline bool lf_isCfgSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// What '.' does not match.
inline bool lf_isCfgLineEnd(char c) { return c == '\n' || c == '\r'; }
// \w
inline bool lf_isCfgWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

inline bool lf_equalsCaseBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

inline bool lf_startsWithCaseBlind(std::string_view text, std::size_t at, std::string_view word) {
  return text.size() - at >= word.size() && lf_equalsCaseBlind(text.substr(at, word.size()), word);
}

}  // namespace hvl
