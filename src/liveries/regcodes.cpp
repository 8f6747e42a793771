/*
 * Fills regcodeMap, specialLiveries and dontUseTitles. The XML of the AIG file and the semicolon
 * lines of the user's text files are both parsed into RegcodeRecord first; then
 * lf_applyRegcodeList enters the registrations of indexed titles, or lf_addDontUseTitles collects
 * the titles without registrations. The map stores views from lf_findLiveryTitle, so the livery
 * indexes must be built before lf_checkInlineRegcodes and lf_processRegcodes run, while the
 * reading of titles never to use needs no index. A bad line or registration is logged and makes
 * the result false, but the good records are still used.
 */
#include "liveries/regcodes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <istream>
#include <stdexcept>
#include <system_error>

#include <pugixml.hpp>

#include "liveries/dont_use_titles.h"
#include "liveries/livery_data.h"
#include "liveries/livery_processing.h"
#include "liveries/scan_reports.h"
#include "platform/format.h"
#include "refdata/code_decoding.h"
#include "refdata/livery_indexes.h"
#include "refdata/update_check.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/parameters_file.h"
#include "shell/status_line.h"
#include "shell/string_helpers.h"
#include "shell/text_files.h"
#include "shell/xml_helpers.h"

namespace hvl {

std::vector<std::string> regcodeReportLines;
bool aigRegcodesRotated = false;

namespace {

namespace fs = std::filesystem;

std::string lf_airlineTypeText(const LiveryData& livery) { return hvl::format("{:3} {:4}", livery.airl, livery.type); }

// An absent path needs no test beforehand: fs::remove then just returns false. It throws when an
// existing file cannot be removed.
void lf_removeIfExists(const fs::path& path) {
  // A file that cannot be removed is a fault of the installation; it ends the start-up.
  fs::remove(path);
}

// The lines of a stream, read in blocks rather than a byte at a time.
class LineReader {
 public:
  explicit LineReader(std::istream& in) : in_(in), block_(lineBlockBytes) {}

  // The next line without its line end (LF or CR LF). A line longer than maxRegcodeLineBytes
  // keeps its first part and sets cut; the rest is skipped. False at the end.
  bool next(std::string& line, bool& cut) {
    line.clear();
    cut = false;
    // Tells the end of the file from an empty line: "a" and a line end give one line, a second
    // line end adds an empty line, and a last line without a line end is still returned.
    bool any = false;
    for (;;) {
      if (pos_ == end_ && !fill()) {
        if (!any) return false;
        break;
      }
      any = true;
      const char* start = block_.data() + pos_;
      const std::size_t left = end_ - pos_;
      const auto* newline = static_cast<const char*>(std::memchr(start, '\n', left));
      const std::size_t length = newline != nullptr ? static_cast<std::size_t>(newline - start) : left;
      // Once the line is full, room is 0 and nothing more is appended, yet pos_ still moves over
      // the whole length. The next call therefore starts at the following line and not inside the
      // cut one.
      const std::size_t room = maxRegcodeLineBytes - line.size();
      if (length > room) cut = true;
      line.append(start, std::min(length, room));
      pos_ += length + (newline != nullptr ? 1 : 0);
      if (newline != nullptr) break;
    }
    // Done after the blocks are joined, so a CR LF split by a block border is handled as well. In
    // a cut line the last byte comes from the middle of the text and stays.
    if (!cut && !line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }

 private:
  static constexpr std::size_t lineBlockBytes = 64 * 1024;

  // Called only when the block is used up, as it overwrites the block. The last, shorter block
  // sets the stream's fail state, but gcount still gives its bytes; the read after it yields 0 and
  // ends the file.
  bool fill() {
    in_.read(block_.data(), static_cast<std::streamsize>(block_.size()));
    pos_ = 0;
    end_ = static_cast<std::size_t>(in_.gcount());
    return end_ > 0;
  }

  std::istream& in_;
  std::vector<char> block_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// Parses every line of one user's file; false when a line was wrong.
bool lf_readRegcodeFile(const fs::path& file, std::vector<RegcodeRecord>& records) {
  bool result = true;
  // A path that is no regular file or cannot be opened adds no records and leaves the result true;
  // only wrong lines make it false.
  if (!gf_checkRegularFile(file).regular) return result;
  std::ifstream stream(file, std::ios::in | std::ios::binary);
  if (!stream.is_open() || stream.rdbuf() == nullptr) return result;
  LineReader reader(stream);
  std::string line;
  bool cut = false;
  while (reader.next(line, cut)) {
    // A cut line must not reach the parser: its first part could pass for a complete line with
    // fewer registrations.
    if (cut) {
      gf_writeLogWarning(hvl::format("{}: wrong format \"{}\"", file.string(), gf_loggedSettingText(line)));
      result = false;
      continue;
    }
    if (!lf_parseRegcodeLine(line, file, records)) result = false;
  }
  return result;
}

std::string_view lf_trimmedView(std::string_view text) {
  const auto first = text.find_first_not_of(whitespaceChars);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(whitespaceChars);
  return text.substr(first, last - first + 1);
}

// The trimmed parts between the separators, as gf_splitSemicolon and gf_splitComma cut them
// (no part after a final separator), without a string per part.
template <typename Visit>
void lf_forEachPart(std::string_view text, char separator, Visit visit) {
  // "A;;B" visits "A", an empty part and "B". "A;B;" visits "A" and "B" only, because start then
  // equals the size and the loop ends.
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find(separator, start);
    if (end == std::string_view::npos) {
      visit(lf_trimmedView(text.substr(start)));
      return;
    }
    visit(lf_trimmedView(text.substr(start, end - start)));
    start = end + 1;
  }
}

}  // namespace

// Sets result to false but never to true, so the caller must start it as true. An empty part has
// length 0 and is refused: "AB,,CD" arrives as "", "AB" and "CD", gives one warning and returns
// the last two.
std::vector<std::string> lf_joinValidRegcodes(const std::vector<std::string>& regs, const fs::path& file,
                                              bool& result) {
  std::vector<std::string> kept;
  kept.reserve(regs.size());
  for (const std::string& reg : regs) {
    const std::size_t length = gf_characterCount(reg);
    if (length >= 1 && length <= maxRegcodeLength) {
      kept.push_back(reg);
    } else {
      gf_writeLogWarning(hvl::format("wrong regcode length \"{}\" in {}", gf_loggedSettingText(reg), file.string()));
      result = false;
    }
  }
  return kept;
}

bool lf_parseRegcodeLine(const std::string& line, const fs::path& file, std::vector<RegcodeRecord>& records) {
  if (line.empty()) return true;
  // Only the first three fields are kept; a fourth makes the line wrong.
  std::array<std::string_view, 3> fields{};
  std::size_t fieldCount = 0;
  // The fields are views into the line. They are copied into strings where a record is made, so
  // the records do not depend on the caller's line buffer, which is reused for the next line.
  lf_forEachPart(line, ';', [&](std::string_view field) {
    if (fieldCount < fields.size()) fields[fieldCount] = field;
    ++fieldCount;
  });
  // "Title" and "Title;" both have one field and give a record without registrations, a title
  // never to use. A line of blanks has one empty field and is passed over without an error.
  if (fieldCount == 1) {
    if (!fields[0].empty()) records.push_back({std::string(fields[0]), {}, false});
    return true;
  }
  if (fieldCount > 3) {
    gf_writeLogWarning(hvl::format("{}: wrong format \"{}\"", file.string(), gf_loggedSettingText(line)));
    return false;
  }
  std::vector<std::string_view> parts;
  lf_forEachPart(fields[1], ',', [&](std::string_view part) { parts.push_back(part); });
  // An empty second field, as in "Title;;#", gives neither a record nor an error, and so does not
  // bar the title.
  if (parts.empty()) return true;
  // Sorting brings equal registrations together for std::unique and gives the ascending order that
  // RegcodeRecord promises.
  std::sort(parts.begin(), parts.end());
  parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
  // One registration makes the livery special with or without the mark; several need it. "T;AB" is
  // special, "T;AB,CD" is not, "T;AB,CD;#" is.
  if (parts.size() == 1) {
    if (gf_characterCount(fields[1]) > maxRegcodeLength) {
      gf_writeLogWarning(
          hvl::format("wrong regcode length \"{}\" in {}", gf_loggedSettingText(fields[1]), file.string()));
      return false;
    }
    records.push_back({std::string(fields[0]), {std::string(parts[0])}, true});
    return true;
  }
  const std::vector<std::string> regs(parts.begin(), parts.end());
  bool result = true;
  std::vector<std::string> kept = lf_joinValidRegcodes(regs, file, result);
  // When every registration was refused no record may be added, since one without registrations
  // would be taken as a title never to use.
  if (kept.empty()) {
    gf_writeLogWarning(hvl::format("{} ; regs empty? ", file.string()));
  } else {
    records.push_back({std::string(fields[0]), std::move(kept), fieldCount == 3 && fields[2] == specialMark});
  }
  return result;
}

void lf_checkInlineRegcodes() {
  std::vector<std::string> clashes;
  for (const LiveryData& livery : scannedLiveries) {
    if (livery.atcid.empty()) continue;
    // The map needs the index's own view: scannedLiveries is emptied after the processing, and a
    // view of livery.title would then dangle.
    const std::string_view view = lf_findLiveryTitle(livery.title);
    if (view.empty()) {
      clashes.push_back(hvl::format("sys error: livery \"{}\" for a [{}] with regcode {} not available", livery.title,
                                    lf_airlineTypeText(livery), livery.atcid));
      continue;
    }
    // try_emplace leaves an existing entry alone, so the livery that comes first in the list keeps
    // the registration. A later one is reported if its title differs and passed over silently if
    // it is the same.
    const auto [entry, added] = regcodeMap.try_emplace(livery.atcid, view);
    if (added || entry->second == livery.title) continue;
    clashes.push_back(hvl::format("[{}] {} \"{}\" => in use by \"{}\"", lf_airlineTypeText(livery), livery.atcid,
                                  livery.title, entry->second));
  }
  if (clashes.empty()) return;
  fs::create_directories(outputErrorsFolder);
  lf_writeListToFile(clashes, inlineRegcodesFile);
  gf_writeLog(hvl::format("{} in-line regcode clashes, see \"{}\"", clashes.size(), inlineRegcodesFile.string()));
}

void lf_processRegcodes() {
  regcodeReportLines.clear();
  // The AIG file comes before the user's folder because lf_applyRegcodeList overwrites existing
  // entries; in this order the user's files win.
  if (gf_downloadAigRegcodes(aigRegcodesFile)) {
    lf_processAigRegcodesFile(aigRegcodesFile);
    lf_removeIfExists(aigRegcodesFile);
  } else {
    gf_writeLogWarning("reading AIG-regcodes failed?");
  }
  lf_processRegcodeFolder();
  // Removed before the check for lines, so that a run with nothing to report does not leave the
  // previous run's report behind.
  lf_removeIfExists(offlineRegcodesFile);
  if (regcodeReportLines.empty()) return;
  fs::create_directories(offlineRegcodesFile.parent_path());
  gf_writeLines(regcodeReportLines, offlineRegcodesFile);
  gf_writeLog(
      hvl::format("Offline regcode files processed, results can be found in \"{}\"", offlineRegcodesFile.string()));
  if (!specialLiveries.empty()) gf_writeLog(hvl::format("{} special liveries", specialLiveries.size()));
}

void lf_processAigRegcodesFile(const fs::path& path) {
  regcodeReportLines.push_back("Processing file " + path.string());
  std::vector<RegcodeRecord> records;
  // A false result only adds a line to the report. The records read in spite of the errors are
  // entered below, and after a failed load the list is simply empty.
  if (!gf_readAigRegcodesXml(path, records)) {
    regcodeReportLines.push_back(
        hvl::format("There were errors in processing the AIG-regcode file \"{}\", see the Log.txt", path.string()));
  }
  lf_applyRegcodeList(records);
}

void lf_processRegcodeFolder() {
  bool anyFile = false;
  std::error_code ec;
  // Stops at the first regular file, whatever its extension. A missing folder sets ec and counts
  // as having no file, so users without such files get no notice.
  for (fs::directory_iterator it(myRegcodesFolder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code statusError;
    if (it->is_regular_file(statusError)) {
      anyFile = true;
      break;
    }
  }
  if (!anyFile) return;
  regcodeReportLines.push_back("Processing files in " + myRegcodesFolder.string());
  std::vector<RegcodeRecord> records;
  if (!gf_readRegcodeFolder(myRegcodesFolder, records)) {
    gf_showNotice(hvl::format("There were errors in processing the regcode files in folder \"{}\", see the Log.txt",
                              myRegcodesFolder.string()),
                  true);
  }
  lf_applyRegcodeList(records);
}

void lf_applyRegcodeList(const std::vector<RegcodeRecord>& records) {
  std::int32_t added = 0;
  std::int32_t replaced = 0;
  std::int32_t special = 0;
  std::size_t regs = 0;
  // The sum is an upper bound for the new entries, so one reserve covers the list and the map need
  // not rehash during the loop.
  for (const RegcodeRecord& record : records) regs += record.regs.size();
  regcodeMap.reserve(regcodeMap.size() + regs);
  for (const RegcodeRecord& record : records) {
    const std::string_view view = lf_findLiveryTitle(record.title);
    // Titles that are not indexed are passed over together with their special mark.
    if (view.empty()) continue;
    for (const std::string& reg : record.regs) {
      const auto [entry, inserted] = regcodeMap.try_emplace(reg, view);
      // Views compare by text. If "AB" is entered for one title and then for another, the first
      // counts as added and the second as replaced, and the map ends with the second; meeting the
      // same title again counts as added. The report line must be made before the assignment,
      // while the entry still holds the old title.
      if (!inserted && entry->second != view) {
        regcodeReportLines.push_back(
            hvl::format("   regcode {} for \"{}\", instead of the same for \"{}\"", reg, record.title, entry->second));
        entry->second = view;
        ++replaced;
      } else {
        ++added;
      }
    }
    if (record.special) {
      specialLiveries.push_back(view);
      ++special;
    }
  }
  std::string summary = hvl::format("{} new regcode{} added", added, gf_pluralS(added));
  if (replaced > 0) summary += hvl::format(", {} regcode{} replaced", replaced, gf_pluralS(replaced));
  if (special > 0) summary += hvl::format(", {} regcode{} defined as special", special, gf_pluralS(special));
  regcodeReportLines.push_back(std::move(summary));
}

bool gf_readAigRegcodesXml(const fs::path& path, std::vector<RegcodeRecord>& records) {
  gf_writeLog("Reading " + path.string());
  pugi::xml_document document;
  std::string problem;
  if (!gf_loadXmlFile(document, path, problem)) {
    gf_writeLogWarning(hvl::format("Failed to load {}", path.string()));
    return false;
  }
  bool result = true;
  const pugi::xml_node root = document.child("AIG-regcodes");
  // Without the root element pugixml gives an empty node and the loop does not run; the result is
  // then true with no records.
  for (pugi::xml_node livery = root.child("livery"); livery; livery = livery.next_sibling("livery")) {
    std::string title = gf_getStringAttribute(livery, "title");
    if (title.empty()) continue;
    // The reference is valid only until the vector grows, so nothing else may be appended before
    // this livery is finished. The removal at the end of the loop also relies on this record being
    // the last.
    RegcodeRecord& record = records.emplace_back();
    record.title = std::move(title);
    record.special = gf_getBoolAttribute(livery, "special");
    bool decodeFailed = false;
    for (const std::string& stored : gf_splitCommaSortedUnique(gf_getStringAttribute(livery, "reg"))) {
      // Each registration has its own try, so one that fails to decode costs neither the livery's
      // other registrations nor the rest of the file.
      try {
        std::string plain = gf_decryptRegcode(stored);
        // An empty part between two commas names no registration.
        if (!plain.empty()) record.regs.push_back(std::move(plain));
      } catch (const std::exception& e) {
        gf_writeLogWarning(hvl::format("wrong regcode \"{}\" for \"{}\" in {}: {}", gf_loggedSettingText(stored),
                                       record.title, path.string(), e.what()));
        result = false;
        decodeFailed = true;
      }
    }
    // A livery whose registrations all failed to decode is no title never to use.
    if (record.regs.empty() && decodeFailed) records.pop_back();
  }
  // Reached only after a successful load, so a failed one leaves the rotation to a later read. The
  // flag is set before the attempt, and a rotation that throws is not tried again.
  if (!aigRegcodesRotated) {
    aigRegcodesRotated = true;
    try {
      gf_rotateFile(path);
    } catch (const std::exception& e) {
      gf_writeLogWarning(hvl::format("could not keep the older copies of {}: {}", path.string(), e.what()));
    }
  }
  gf_writeLog(hvl::format("{} liverie{} read", records.size(), gf_pluralS(static_cast<std::int32_t>(records.size()))));
  return result;
}

bool gf_readRegcodeFolder(const fs::path& folder, std::vector<RegcodeRecord>& records) {
  bool result = true;
  try {
    // These forms of the iterator and of is_regular_file throw, so a missing folder also ends in
    // the catch below. Subfolders are not entered.
    for (fs::directory_iterator it(folder), end; it != end; ++it) {
      if (!it->is_regular_file()) continue;
      // The extension is compared in upper case, so ".txt" and ".Txt" are read too.
      if (gf_upperAscii(it->path().extension().string()) != ".TXT") continue;
      gf_writeLog(hvl::format("Processing regcodes file \"{}\"", it->path().string()));
      if (!lf_readRegcodeFile(it->path(), records)) result = false;
    }
  } catch (const fs::filesystem_error& e) {
    gf_writeLogWarning(hvl::format("Error in reading regcode file {}, what: {}", folder.string(), e.what()));
    return false;
  }
  gf_writeLog(hvl::format("{} liverie{} read", records.size(), gf_pluralS(static_cast<std::int32_t>(records.size()))));
  return result;
}

namespace {

// A record without registrations names a title the scan must pass over. The count of such records.
std::int32_t lf_addDontUseTitles(const std::vector<RegcodeRecord>& records) {
  std::int32_t count = 0;
  for (const RegcodeRecord& record : records) {
    if (!record.regs.empty()) continue;
    dontUseTitles.insert(record.title);
    ++count;
  }
  return count;
}

}  // namespace

// The result of the reading is ignored: titles from a partly wrong file still count. Registrations
// in the file are decoded but not entered here, as that is the work of lf_processRegcodes.
void lf_readDontUseTitlesFile(const fs::path& path) {
  std::vector<RegcodeRecord> records;
  gf_readAigRegcodesXml(path, records);
  const std::int32_t count = lf_addDontUseTitles(records);
  gf_writeLog(hvl::format("{} don't use title{} read", count, gf_pluralS(count)));
}

void lf_readDontUseTitlesFolder() {
  std::vector<RegcodeRecord> records;
  gf_readRegcodeFolder(myRegcodesFolder, records);
  // Records with registrations are passed over, and a title listed twice counts twice.
  const std::int32_t count = lf_addDontUseTitles(records);
  gf_writeLog(
      hvl::format("{} don't use title{} read from files in {}", count, gf_pluralS(count), myRegcodesFolder.string()));
}

}  // namespace hvl
