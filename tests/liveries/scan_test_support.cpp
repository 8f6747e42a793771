/*
 * Prepares and checks table-driven cases for the livery scan. Preparing empties the scan's lists,
 * refills the reference tables and builds a folder of empty files; checking turns the scan's
 * result and the report lists into strings and compares them with the case. The lists are globals
 * in hvl, so a case is prepared before its task runs and checked before the next one is prepared.
 */
#include "scan_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "liveries/dont_use_titles.h"
#include "liveries/scan_reports.h"
#include "refdata/reference_database.h"
#include "support/test_support.h"

namespace scan_testing {

void setReferenceData() {
  hvl::validModels = {"A320", "B738", "B744"};
  hvl::typeFixes = {{"B73H", "B738"}};
  hvl::icaoAirlines = {"AAL", "BAW", "DLH", "PVT", "ZZZ"};
  hvl::pvtFixes = {"PRV"};
}

void makeEntries(const std::filesystem::path& folder, const std::vector<std::string>& entries) {
  std::filesystem::create_directories(folder);
  for (const std::string& entry : entries) {
    if (entry.ends_with('/')) {
      std::filesystem::create_directories(folder / entry.substr(0, entry.size() - 1));
    } else {
      testing_support::writeFile(folder / entry, "");
    }
  }
}

void prepareFileCase(const std::vector<std::string>& dontUse, const std::filesystem::path& folder,
                     const std::vector<std::string>& entries) {
  hvl::lf_clearScanLists();
  setReferenceData();
  for (const std::string& title : dontUse) hvl::dontUseTitles.insert(title);
  // An empty list stands for the default entries, so a case cannot ask for a folder without
  // entries this way. What an earlier case left in the same folder is not removed.
  makeEntries(folder, entries.empty() ? sectionEntries : entries);
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::vector<std::string> liveryTexts(const hvl::FileLiveries& result) {
  std::vector<std::string> texts;
  for (const hvl::SectionLiveries& section : result)
    for (const hvl::LiveryData& l : section.liveries)
      texts.push_back(l.airl + "|" + l.type + "|" + l.title + "|" + l.atcid + "|" + std::to_string(l.priority) +
                      (l.cargo ? "|cargo" : ""));
  return texts;
}

// One pass from left to right: a match moves on three characters, two here and one by the loop,
// and inserted text is not searched again. With folder "x", "{D}/a" becomes "x/a".
std::string expand(std::string_view text, const std::string& folder, const std::string& file) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 3) == "{D}") {
      out += folder;
      i += 2;
    } else if (text.substr(i, 3) == "{F}") {
      out += file;
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> expand(const std::vector<std::string>& lines, const std::string& folder,
                                const std::string& file) {
  std::vector<std::string> out;
  for (const std::string& line : lines) out.push_back(expand(line, folder, file));
  return out;
}

Reports currentReports() {
  auto v = [](const auto& list) { return std::vector<std::string>(list.begin(), list.end()); };
  // The fields share one type, so the compiler would not notice two lists swapped; keep them in
  // the order of Reports.
  return {v(hvl::emptyCfgFiles),       v(hvl::invalidCfgFiles),   v(hvl::incompleteSections),
          v(hvl::invalidAirlineCodes), v(hvl::invalidModelCodes), v(hvl::codeFixes)};
}

void expectFileCase(const FileCase& c, const hvl::FileLiveries& result, const std::string& folder,
                    const std::string& file, const std::vector<std::string>& logLines) {
  EXPECT_EQ(liveryTexts(result), c.liveries);
  const Reports r = currentReports();
  EXPECT_EQ(r.emptyCfg, expand(c.emptyCfg, folder, file));
  EXPECT_EQ(r.invalidCfg, expand(c.invalidCfg, folder, file));
  EXPECT_EQ(r.incomplete, expand(c.incomplete, folder, file));
  EXPECT_EQ(r.invalidAirline, expand(c.invalidAirline, folder, file));
  EXPECT_EQ(r.invalidModel, expand(c.invalidModel, folder, file));
  EXPECT_EQ(r.codeFixes, expand(c.codeFixes, folder, file));
  // Report lists must match exactly, while log lines need only be present, in any order.
  for (const std::string& expected : c.logHas)
    EXPECT_NE(std::find(logLines.begin(), logLines.end(), expected), logLines.end()) << expected;
}

std::string utf16LeWithMark(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    std::size_t len = 1;
    if (c >= 0xC0 && c < 0xE0) {
      // A two-byte sequence, up to U+07FF: C3 A9 gives (03 << 6) | 29 = E9, written as E9 00.
      cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      len = 2;
    }
    out += static_cast<char>(cp & 0xFF);
    out += static_cast<char>((cp >> 8) & 0xFF);
    i += len;
  }
  return out;
}

}  // namespace scan_testing
