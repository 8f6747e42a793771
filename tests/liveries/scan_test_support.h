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

// What the sections' sim=f, model=m and texture=t name: the folders model.m and texture.t and
// the file f.air.
inline const std::vector<std::string> sectionEntries = {"model.m/", "texture.t/", "f.air"};

// Before one file case: the report lists emptied, the reference data set, the don't-use titles
// added and the folder made with its entries (sectionEntries when none are given).
void prepareFileCase(const std::vector<std::string>& dontUse, const std::filesystem::path& folder,
                     const std::vector<std::string>& entries);

// The text padded on the right with blanks to the width (a longer text stays whole).
std::string padded(std::string text, std::size_t width);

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

enum class Encoding { plain, utf8Mark, utf16Le };

// One row of a file task's table: the file and its folder's entries, and what the task must
// give. Report lines may hold the placeholders {D} (the folder) and {F} (the file).
struct FileCase {
  const char* name = "";
  std::string file{};  // below the working folder, where the table places files by row
  std::string text{};
  std::vector<std::string> entries{};  // empty: sectionEntries
  std::vector<std::string> dontUse{};
  Encoding encoding = Encoding::plain;
  std::vector<std::string> liveries{};
  std::vector<std::string> emptyCfg{};
  std::vector<std::string> invalidCfg{};
  std::vector<std::string> incomplete{};
  std::vector<std::string> invalidAirline{};
  std::vector<std::string> invalidModel{};
  std::vector<std::string> codeFixes{};
  std::vector<std::string> logHas{};
};

// Checks what a file task gave, the report lists and the log lines against a case of the
// table: its liveries, its expected report lines ({D} and {F} placeholders) and log lines.
void expectFileCase(const FileCase& c, const hvl::FileLiveries& result, const std::string& folder,
                    const std::string& file, const std::vector<std::string>& logLines);

// The text in UTF-16 little endian with its byte-order mark; the text must be UTF-8.
std::string utf16LeWithMark(std::string_view utf8);

}  // namespace scan_testing
