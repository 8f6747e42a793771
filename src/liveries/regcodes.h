#pragma once
// The registration index and the special liveries, filled from the registrations the liveries
// declare, the AIG registration file and the user's files in input\my_regcodes, and the titles
// those files say never to use. Start-up thread only.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hvl {

// One livery of a registration file. Without registrations it names a title never to use.
struct RegcodeRecord {
  std::string title;
  std::vector<std::string> regs;  // ascending, each once
  bool special = false;
};

// The third field that makes a text record with several registrations special.
inline constexpr std::string_view specialMark = "#";
// Registrations have 1 to this many characters.
inline constexpr std::size_t maxRegcodeLength = 12;
// A longer line of a user's file is refused as wrongly formed; the rest of it is skipped unread.
inline constexpr std::size_t maxRegcodeLineBytes = 1024 * 1024;
// Lines reserved for one user's file; a hint only.
inline constexpr std::size_t regcodeLinesReserved = 512;

// The lines of output\info\OfflineRegcodes.txt of the current processing.
extern std::vector<std::string> regcodeReportLines;
// Set once the AIG file has been rotated in this start-up: it is read twice in a rescan
// start-up, and a second rotation would overwrite the older generation with the same file.
extern bool aigRegcodesRotated;

// The registrations of the scanned liveries; clashes go to output\errors\InlineRegcodes.txt.
void lf_checkInlineRegcodes();
// The AIG file, the user's folder and the report.
void lf_processRegcodes();
void lf_processAigRegcodesFile(const std::filesystem::path& path);
void lf_processRegcodeFolder();
// Enters the records of installed titles and adds the list's summary line to the report.
void lf_applyRegcodeList(const std::vector<RegcodeRecord>& records);

// False when the file could not be loaded or a registration could not be decoded.
bool gf_readAigRegcodesXml(const std::filesystem::path& path, std::vector<RegcodeRecord>& records);
// False when a line or a registration was wrong or the folder could not be read; the records
// read until then stay.
bool gf_readRegcodeFolder(const std::filesystem::path& folder, std::vector<RegcodeRecord>& records);
// One line of a user's file: appends its record; false when the line or a registration is wrong.
bool lf_parseRegcodeLine(const std::string& line, const std::filesystem::path& file,
                         std::vector<RegcodeRecord>& records);
// The registrations of 1 to 12 characters, each other one warned about (result set false).
std::vector<std::string> lf_joinValidRegcodes(const std::vector<std::string>& regs, const std::filesystem::path& file,
                                              bool& result);

// Add the titles without registrations to dontUseTitles.
void lf_readDontUseTitlesFile(const std::filesystem::path& path);
void lf_readDontUseTitlesFolder();

}  // namespace hvl
