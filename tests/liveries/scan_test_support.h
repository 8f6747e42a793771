#pragma once
// What the configuration-file tests share: a known set of reference data, a livery folder below
// the test's working folder, and the report lists as plain vectors.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "liveries/file_liveries.h"

namespace scan_testing {

// Types B738, B744, A320, B73H fixed to B738; airlines AAL, BAW, DLH, PVT, ZZZ; PRV is private.
void setReferenceData();

// Creates the folder and, below it, every entry: a name ending in '/' is a folder, any other an
// empty file.
void makeEntries(const std::filesystem::path& folder, const std::vector<std::string>& entries);

// "airl|type|title|atcid|priority" and "|cargo" for a cargo livery, in result order.
std::vector<std::string> liveryTexts(const hvl::FileLiveries& result);

// Each placeholder {D} and {F} replaced by the folder and the file text.
std::string expand(std::string_view text, const std::string& folder, const std::string& file);
std::vector<std::string> expand(const std::vector<std::string>& lines, const std::string& folder,
                                const std::string& file);

// The report lists as they stand.
struct Reports {
  std::vector<std::string> emptyCfg;
  std::vector<std::string> invalidCfg;
  std::vector<std::string> incomplete;
  std::vector<std::string> invalidAirline;
  std::vector<std::string> invalidModel;
  std::vector<std::string> codeFixes;
};
Reports currentReports();

// The text in UTF-16 little endian with its byte-order mark; the text must be UTF-8.
std::string utf16LeWithMark(std::string_view utf8);

}  // namespace scan_testing
