/*
 * Trims, splits, compares and formats short texts. The splitters share lf_split, which trims each
 * part with gf_trim, and the sorted list and the list normalising build on the comma version. Case
 * is changed byte by byte for ASCII only, independent of the locale. The functions keep no state
 * of their own; gf_jitter alone advances something shared, the random engine.
 */
#include "shell/string_helpers.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "platform/format.h"
#include "shell/random.h"

namespace hvl {

namespace {

// Parts separated by the given character, each trimmed. A separator at the very end adds no
// part, so "a," is one part while "a, " is two.
std::vector<std::string> lf_split(std::string_view text, char separator, std::size_t reserved) {
  std::vector<std::string> parts;
  parts.reserve(reserved);
  std::size_t start = 0;
  // An empty text gives no parts, but an empty part between separators is kept: "a,,b" gives
  // three. For "a," start ends up equal to the size and the loop stops; for "a, " one blank is
  // left, which is trimmed to an empty second part.
  while (start < text.size()) {
    const auto end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(gf_trim(text.substr(start)));
      break;
    }
    parts.push_back(gf_trim(text.substr(start, end - start)));
    start = end + 1;
  }
  return parts;
}

// A byte that continues a UTF-8 sequence (10xxxxxx).
bool lf_continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string gf_trim(std::string_view text) {
  const auto first = text.find_first_not_of(whitespaceChars);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(whitespaceChars);
  // last is the index of the final character kept, hence the + 1. It is always found here, because
  // first was.
  return std::string(text.substr(first, last - first + 1));
}

// The 16, like the 24 for commas, only reserves room; longer lists simply grow.
std::vector<std::string> gf_splitSemicolon(std::string_view text) { return lf_split(text, ';', 16); }

std::vector<std::string> gf_splitComma(std::string_view text) { return lf_split(text, ',', 24); }

std::list<std::string> gf_splitCommaSortedUnique(std::string_view text) {
  const auto parts = gf_splitComma(text);
  std::list<std::string> sorted(parts.begin(), parts.end());
  sorted.sort();
  // unique drops only neighbouring duplicates, so the sort has to come first. Empty parts survive
  // as a single one at the front.
  sorted.unique();
  return sorted;
}

void gf_normaliseList(std::string& text) {
  // A text without whitespace is left exactly as it is, even with a closing comma: "a,b," stays,
  // while "a, b," becomes "a,b".
  if (text.find_first_of(whitespaceChars) == std::string::npos) return;
  std::string joined;
  for (const auto& part : gf_splitComma(text)) {
    joined += part;
    joined += ',';
  }
  // Takes off the comma added after the last part.
  if (!joined.empty()) joined.pop_back();
  text = std::move(joined);
}

std::string gf_splitColon(std::string_view text, std::string& second) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) {
    second.clear();
    return std::string(text);
  }
  const auto rest = text.substr(colon + 1);
  // second is written only when there is exactly one colon or none. For "a:b:c" the result is "a"
  // and second keeps the caller's value, so set it beforehand.
  if (rest.find(':') == std::string_view::npos) second = std::string(rest);
  return std::string(text.substr(0, colon));
}

// True only when other is s plus one closing star: "AB" matches "AB*", but neither "AB" nor
// "ABC*".
bool gf_matchesWithStar(std::string_view s, std::string_view other) {
  return other.size() == s.size() + 1 && other.back() == '*' && other.substr(0, s.size()) == s;
}

// Only text is raised, so reference must already be in upper case; a lower-case letter in it never
// matches.
bool gf_equalsUpper(std::string_view reference, std::string_view text) {
  if (reference.size() != text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (gf_upperAscii(text[i]) != reference[i]) return false;
  }
  return true;
}

char gf_upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string gf_upperAscii(std::string_view text) {
  std::string upper(text);
  gf_upperAsciiInPlace(upper);
  return upper;
}

void gf_upperAsciiInPlace(std::string& text) {
  for (char& c : text) c = gf_upperAscii(c);
}

std::string gf_extractPath(std::string_view line) {
  constexpr std::string_view open = "<Path>";
  constexpr std::string_view close = "</Path>";
  const auto begin = line.find(open);
  const auto end = line.find(close);
  if (begin == std::string_view::npos || end == std::string_view::npos) return {};
  const auto valueStart = begin + open.size();
  // A closing tag ahead of the value does not count, and the rest of the line is taken:
  // "</Path><Path>x" gives "x".
  if (end < valueStart) return std::string(line.substr(valueStart));
  return std::string(line.substr(valueStart, end - valueStart));
}

void gf_lineSetsActiveTrue(bool& flag, std::string_view line) {
  const auto holdsAny = [line](std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [line](std::string_view w) { return line.find(w) != std::string_view::npos; });
  };
  if (holdsAny({"Active", "ACTIVE", "active"}) && holdsAny({"True", "TRUE", "true"})) flag = true;
}

// Zero takes the plural; negative counts, like 1, do not.
std::string gf_pluralS(std::int32_t count) { return (count == 1 || count < 0) ? "" : "s"; }

std::string gf_floatText(float value) {
  // Whole values are shown without decimals, 3.0 as "3", and others with one, 2.5 as "2.5".
  if (std::isnan(value) || std::trunc(value) != value) return hvl::format("{:.1F}", value);
  return hvl::format("{:.0f}", value);
}

std::string gf_bannerLine(std::int64_t width, std::int64_t extra, bool lineEndBefore, bool lineEndAfter,
                          std::string_view text) {
  constexpr std::string_view lineEnd = "\n";
  std::string line = lineEndBefore ? std::string(lineEnd) : std::string();
  std::int64_t n = width + extra;
  // An odd count is raised to the next even one, so that the stars divide equally between both
  // sides: 39 becomes 40.
  if (n % 2 != 0) ++n;
  if (text.empty()) {
    if (n > 0) line.append(static_cast<std::size_t>(n), '*');
  } else if (n > static_cast<std::int64_t>(text.size()) + 2) {
    // The stars and the two blanks make up n, and the text comes on top. With n = 20 and a text of
    // 4 bytes there are 9 stars on each side and 24 bytes in all.
    const std::string stars(static_cast<std::size_t>(n / 2 - 1), '*');
    line += stars;
    line += ' ';
    line += text;
    line += ' ';
    line += stars;
  } else {
    line = std::string(text);
  }
  if (lineEndAfter) line += lineEnd;
  return line;
}

double gf_jitter(double value, double percent) {
  // The draw is taken even when unused, so the engine's sequence does not depend on percent.
  const bool minus = (randomEngine()() & 1u) != 0;
  if (percent <= 0) return value;
  // The result is one of the two ends, never a value between: 200 with 5 percent gives 190 or 210.
  const double delta = value * percent / 100.0;
  return minus ? value - delta : value + delta;
}

std::size_t gf_characterCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !lf_continues(c); }));
}

std::string_view gf_cutAtCharacter(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[cut] is the first byte left out; if it continues a sequence, the cut moves back to that
  // sequence's start. A two-byte character after "a" with limit 2 moves it from 2 to 1, leaving
  // "a".
  std::size_t cut = limit;
  while (cut > 0 && lf_continues(text[cut])) --cut;
  // The result is a view into the caller's text and is valid only as long as that text.
  return text.substr(0, cut);
}

}  // namespace hvl
