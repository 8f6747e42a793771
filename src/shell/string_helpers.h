#pragma once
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
std::string gf_extractPath(std::string_view line);
std::string gf_pluralS(std::int32_t count);
std::string gf_floatText(float value);
std::string gf_bannerLine(std::int64_t width, std::int64_t extra, bool lineEndBefore, bool lineEndAfter,
                          std::string_view text);
double gf_jitter(double value, double percent);

}  // namespace hvl
