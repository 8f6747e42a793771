#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace hvl {

// Blank, tab, line feed, carriage return.
inline constexpr std::string_view whitespaceChars = " \t\n\r";

std::string gf_trim(std::string_view text);
std::vector<std::string> gf_splitSemicolon(std::string_view text);
std::vector<std::string> gf_splitComma(std::string_view text);
std::list<std::string> gf_splitCommaSortedUnique(std::string_view text);
void gf_normaliseList(std::string& text);
std::string gf_splitColon(std::string_view text, std::string& second);
bool gf_matchesWithStar(std::string_view s, std::string_view other);
bool gf_equalsUpper(std::string_view reference, std::string_view text);
// a-z raised to A-Z; every other byte (UTF-8 sequences too) is kept as it is.
char gf_upperAscii(char c);
std::string gf_upperAscii(std::string_view text);
void gf_upperAsciiInPlace(std::string& text);
std::string gf_extractPath(std::string_view line);
// Sets the flag when the line holds Active/ACTIVE/active and True/TRUE/true; never clears it.
void gf_lineSetsActiveTrue(bool& flag, std::string_view line);
std::string gf_pluralS(std::int32_t count);
std::string gf_floatText(float value);
std::string gf_bannerLine(std::int64_t width, std::int64_t extra, bool lineEndBefore, bool lineEndAfter,
                          std::string_view text);
double gf_jitter(double value, double percent);

// Characters, not bytes, of a UTF-8 text: every byte that does not continue a sequence starts
// a character. A name is UTF-8 here and UTF-16 on Windows, so limits count characters.
std::size_t gf_characterCount(std::string_view text);
// The text when it has at most limit bytes, else its first limit bytes backed up to the start
// of a UTF-8 sequence that would be cut, so that a cut text stays valid UTF-8.
std::string_view gf_cutAtCharacter(std::string_view text, std::size_t limit);

}  // namespace hvl
