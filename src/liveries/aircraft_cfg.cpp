/*
 * Turns one aircraft configuration file into livery records. The file is measured, read into
 * lines, checked for gapless [fltsim.N] numbers and searched for its aircraft type; then a cutter
 * hands each section to a function that reads its keys, checks the folders and files it names, and
 * makes one record per airline code. A problem found at file level gives up the whole file, one
 * found in a section only that section, and both are reported and give an empty result. Exceptions
 * are logged and passed on to the caller. SectionRules carries the differences between the two
 * kinds of section the shared functions serve.
 */
#include "liveries/aircraft_cfg.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "liveries/cfg_chars.h"
#include "liveries/dont_use_titles.h"
#include "liveries/livery_services.h"
#include "liveries/scan_reports.h"
#include "platform/format.h"
#include "platform/os/windows_path.h"
#include "refdata/reference_database.h"
#include "shell/folder_helpers.h"
#include "shell/log.h"
#include "shell/string_helpers.h"
#include "shell/text_files.h"

namespace hvl {
namespace fs = std::filesystem;

namespace {

// The output is written only on a match, so a failed attempt keeps an earlier value. A key with
// nothing after the equals sign counts as no match.
bool lf_takeKey(std::string_view line, std::string_view key, std::string& value) {
  std::string found = lf_matchCfgKey(line, key);
  if (found.empty()) return false;
  value = std::move(found);
  return true;
}

bool lf_beginsWithComment(std::string_view line) { return line.starts_with("//"); }

}  // namespace

// Accepts blanks around the key and the value: "  Title = Blue Jet  " gives "Blue Jet" for the key
// "title". Only blanks may stand between key and equals sign, so "model" does not match
// "model_x=1". Text after the value, such as a remark, stays part of it.
std::string lf_matchCfgKey(std::string_view line, std::string_view key) {
  std::size_t i = 0;
  while (i < line.size() && lf_isCfgSpace(line[i])) ++i;
  if (!lf_startsWithCaseBlind(line, i, key)) return {};
  i += key.size();
  while (i < line.size() && lf_isCfgSpace(line[i])) ++i;
  if (i >= line.size() || line[i] != '=') return {};
  ++i;
  while (i < line.size() && lf_isCfgSpace(line[i])) ++i;
  std::size_t end = line.size();
  while (end > i && lf_isCfgSpace(line[end - 1])) --end;
  if (end == i) return {};
  const std::string_view value = line.substr(i, end - i);
  // The ends are already trimmed, so this rejects a value with a line end in its middle.
  if (std::any_of(value.begin(), value.end(), lf_isCfgLineEnd)) return {};
  return std::string(value);
}

bool lf_matchTitle(std::string_view line, std::string& title) { return lf_takeKey(line, "title", title); }
bool lf_matchSim(std::string_view line, std::string& sim) { return lf_takeKey(line, "sim", sim); }
bool lf_matchModel(std::string_view line, std::string& model) { return lf_takeKey(line, "model", model); }
bool lf_matchTexture(std::string_view line, std::string& texture) { return lf_takeKey(line, "texture", texture); }
bool lf_matchAtcId(std::string_view line, std::string& atcId) { return lf_takeKey(line, "atc_id", atcId); }
bool lf_matchAtcParkingTypes(std::string_view line, std::string& types) {
  return lf_takeKey(line, "atc_parking_types", types);
}
bool lf_matchAtcParkingCodes(std::string_view line, std::string& codes) {
  return lf_takeKey(line, "atc_parking_codes", codes);
}
std::string lf_matchAtcModel(std::string_view line) { return lf_matchCfgKey(line, "atc_model"); }
// This test and the two below look for the key text anywhere in the line, in this exact spelling.
// lf_readSectionKeys uses them to notice a second key after the first was read.
bool lf_hasAtcId(std::string_view line) { return line.find("atc_id=") != std::string_view::npos; }
bool lf_hasAtcParkingTypes(std::string_view line) { return line.find("atc_parking_types") != std::string_view::npos; }
bool lf_hasAtcParkingCodes(std::string_view line) { return line.find("atc_parking_codes") != std::string_view::npos; }

// Gives the digits of a proper header, "10000" for a line that holds a tag but not the proper
// form, and an empty text for all other lines. "[fltsim.3]" gives "3", "[fltsim.]" gives "10000"
// and "//[fltsim.2]" gives nothing.
std::string lf_matchFltSimHeader(std::string_view line) {
  if (lf_beginsWithComment(line)) return {};
  // Whole line "\s*(\[fltsim\.)(\d+)\]\s*", case-blind.
  std::size_t i = 0;
  while (i < line.size() && lf_isCfgSpace(line[i])) ++i;
  if (lf_startsWithCaseBlind(line, i, fltsimTag[0])) {
    std::size_t digitsEnd = i + fltsimTag[0].size();
    while (digitsEnd < line.size() && line[digitsEnd] >= '0' && line[digitsEnd] <= '9') ++digitsEnd;
    const std::size_t digitsBegin = i + fltsimTag[0].size();
    // Demands at least one digit and the closing bracket; after it only blanks may follow, or the
    // line falls through to the tag search.
    if (digitsEnd > digitsBegin && digitsEnd < line.size() && line[digitsEnd] == ']') {
      std::size_t rest = digitsEnd + 1;
      while (rest < line.size() && lf_isCfgSpace(line[rest])) ++rest;
      if (rest == line.size()) return std::string(line.substr(digitsBegin, digitsEnd - digitsBegin));
    }
  }
  for (std::string_view tag : fltsimTag)
    if (line.find(tag) != std::string_view::npos) return "10000";
  return {};
}

// The numbers must run from 0 without gap or repetition, in any order in the file. Numbers 0, 2, 1
// pass; 0, 1, 3 fail at 3, and 0, 1, 1 fail at the second 1 because 2 is expected there.
bool lf_checkFltSimNumbers(const std::vector<std::string>& lines, const fs::path& file) {
  std::vector<std::int32_t> numbers;
  for (const std::string& line : lines) {
    const std::string text = lf_matchFltSimHeader(line);
    if (text.empty()) continue;
    std::int32_t number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // A number too large for 32 bits is reported through ec instead of an exception, and refuses
    // the file.
    if (ec != std::errc() || end != text.data() + text.size()) {
      gf_writeLogWarning(hvl::format("fltsim num {} incorrect", line));
      return false;
    }
    numbers.push_back(number);
  }
  // A file without sections is reported but not refused; the later steps then find no liveries in
  // it.
  if (numbers.empty()) {
    lf_reportEmptyCfgFile(file.string());
    return true;
  }
  std::sort(numbers.begin(), numbers.end());
  std::int32_t expected = 0;
  for (const std::int32_t number : numbers) {
    if (number == expected) {
      ++expected;
      continue;
    }
    const std::string reason = number == 10000 ? std::string("a [fltsim.] section without a number")
                                               : hvl::format("non-consecutive [fltsim.x] numbers at .x={}", number);
    lf_reportInvalidCfgFile(file.string() + " contains " + reason);
    return false;
  }
  return true;
}

std::string lf_readAtcModel(const fs::path& file, const std::vector<std::string>& lines) {
  std::string value;
  // The first line with a value decides, whichever section it stands in; empty atc_model lines are
  // passed over.
  for (const std::string& line : lines) {
    value = lf_matchAtcModel(line);
    if (!value.empty()) break;
  }
  if (value.empty()) {
    lf_reportInvalidCfgFile("Line atc_model= is missing in [General] section of " + file.string());
    return {};
  }
  return lf_checkedType(value, file);
}

// A known type is returned unchanged, a listed misspelling is replaced, and anything else is
// reported and gives an empty text, on which lf_searchFile drops the file.
std::string lf_checkedType(const std::string& designator, const fs::path& file) {
  if (validModels.contains(designator)) return designator;
  // The fixed designator is not checked again.
  if (const auto fix = typeFixes.find(designator); fix != typeFixes.end()) {
    lf_reportCodeFix(hvl::format("Model fix: {} found in {} changed into {}", designator, file.string(), fix->second));
    return fix->second;
  }
  lf_reportInvalidModel(designator, file);
  return {};
}

std::vector<std::string> lf_splitToList(std::string_view text) { return gf_splitComma(text); }

LiveryData lf_makeLiveryData(std::int32_t priority, const std::string& airl, const std::string& type, bool cargo,
                             const std::string& title, const std::string& atcid) {
  return LiveryData{airl, type, title, atcid, priority, cargo};
}

// Names the first item the section refers to that does not exist, or gives an empty text when all
// three do. Model "a", texture "b" and sim "c" need the folders "model.a" and "texture.b" and the
// file "c.air". A key that was not given leaves a bare name such as "model." to be looked up.
std::string lf_firstMissingSectionFile(const fs::path& folder, const std::string& model, const std::string& texture,
                                       const std::string& sim, bool simBeforeTexture) {
  struct Needed {
    std::string name;
    fs::file_type type;
  };
  const Needed modelFolder{"model." + model, fs::file_type::directory};
  const Needed textureFolder{"texture." + texture, fs::file_type::directory};
  const Needed simFile{sim + ".air", fs::file_type::regular};
  // The order decides which item the report names when more than one is missing.
  const Needed order[] = {modelFolder, simBeforeTexture ? simFile : textureFolder,
                          simBeforeTexture ? textureFolder : simFile};
  for (const Needed& needed : order) {
    // The throwing status: absence is an answer, any other error is the file's failure.
    const fs::file_status status = fs::status(os::localPath(needed.name, folder));
    // An entry of the wrong type counts as missing, for example a plain file called "model.a".
    // Links are followed, so a link to a folder is accepted.
    if (status.type() != needed.type) return (folder / needed.name).string();
  }
  return {};
}

namespace {

// Line feeds in the file (code units 0x000A for UTF-16); nullopt when it cannot be read.
std::optional<std::size_t> lf_countLineFeeds(std::int32_t encoding, const fs::path& file) {
  // Binary mode keeps the bytes as stored, which the pairing of UTF-16 units relies on.
  std::ifstream in(file, std::ios::in | std::ios::binary);
  if (!in.is_open()) return std::nullopt;
  const bool utf16 = encoding == encodingUtf16Le || encoding == encodingUtf16Be;
  const bool bigEndian = encoding == encodingUtf16Be;
  std::size_t count = 0;
  std::vector<char> buffer(64 * 1024);  // even, so that UTF-16 units never straddle two reads
  for (;;) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (!utf16) {
      count += static_cast<std::size_t>(std::count(buffer.data(), buffer.data() + got, '\n'));
    } else {
      for (std::size_t i = 0; i + 1 < got; i += 2) {
        // Both bytes are compared because a low byte of 0x0A alone is no line feed: U+010A has it
        // too, with a high byte of 1.
        const char high = bigEndian ? buffer[i] : buffer[i + 1];
        const char low = bigEndian ? buffer[i + 1] : buffer[i];
        if (high == 0 && low == '\n') ++count;
      }
    }
    // The last read usually comes up short and sets the stream's fail state, so its bytes are
    // counted before this test. Reaching the end is normal; only bad() below means a read error.
    if (!in) break;
  }
  if (in.bad()) return std::nullopt;
  return count;
}

}  // namespace

bool lf_readCfgLines(std::int32_t encoding, const fs::path& file, std::vector<std::string>& lines) {
  // The size is checked before the file is opened for reading. This form of file_size throws on an
  // error, which ends the search of the file.
  if (fs::file_size(file) > maxCfgFileBytes) {
    lf_reportInvalidCfgFile(
        hvl::format("{} is not read: it is larger than {} MB", file.string(), maxCfgFileBytes / (1024 * 1024)));
    return false;
  }
  const std::optional<std::size_t> lineFeeds = lf_countLineFeeds(encoding, file);
  if (!lineFeeds) return false;
  // Counting first lets a file with too many lines be refused before a string is made for each of
  // them.
  if (*lineFeeds > maxCfgFileLines) {
    lf_reportInvalidCfgFile(hvl::format("{} is not read: it holds more than {} lines", file.string(), maxCfgFileLines));
    return false;
  }
  // The extra place is for a last line without a line feed; lines already in the list are included
  // in the total.
  lines.reserve(lines.size() + *lineFeeds + 1);
  return gf_readTextByEncoding(encoding, file, lines);
}

// As a destructor this runs on a normal return and during an exception alike, so a worker is
// reported as done in both cases.
WorkerDoneGuard::~WorkerDoneGuard() { gf_workerDone(); }

FltSimSectionCutter::FltSimSectionCutter(bool closeOnAnyBracket, Handler handler)
    : closeOnAnyBracket_(closeOnAnyBracket), handler_(std::move(handler)) {
  section_.reserve(48);
}

// Sorts each line into one of three cases: a section header, another bracketed line, or content.
// The header is kept as the first line of its section, where lf_readCheckedSection and
// lf_processSection expect it.
void FltSimSectionCutter::collectSectionLine(const std::string& line) {
  if (!lf_matchFltSimHeader(line).empty()) {
    inSection_ = true;
    // Hands over the section before this header; for the first header the buffer is empty and
    // nothing happens.
    closeSection();
    section_.push_back(line);
    return;
  }
  // Any other bracketed line ([General], a commented header) ends the section and is dropped.
  const std::size_t bracket = line.find('[');
  // Without closeOnAnyBracket_ only a bracket among the first six characters ends the section.
  // "//[General]" has it at position 2 and closes, while "title=[A] Jet" has it at position 6 and
  // stays content.
  if (bracket != std::string::npos && (closeOnAnyBracket_ || bracket < 6)) {
    if (inSection_) closeSection();
    inSection_ = false;
    return;
  }
  if (inSection_) section_.push_back(line);
}

// Must be called after the last line, since no header follows to close the last section.
void FltSimSectionCutter::finish() {
  if (inSection_) closeSection();
  inSection_ = false;
}

void FltSimSectionCutter::closeSection() {
  if (section_.empty()) return;
  // The handler receives the buffer itself and may shorten it; it is cleared right afterwards, so
  // the handler must copy what it wants to keep.
  handler_(section_);
  section_.clear();
}

// In both rule sets the log texts are filled by lf_registrationOf with the title as {0} and the
// atc_id text or the offending piece as {1}.
const SectionRules ordinarySectionRules{true,
                                        true,
                                        false,
                                        false,
                                        "empty regcode in {0} {1}",
                                        "regcode: {1}, has more than 12 chars or contains UTF16 chars in \"{0}\"?"};
const SectionRules ivaoSectionRules{
    false, false, true, true, " empty regcode in: {1}", "regcode: {1}, has more than 12 chars in title: {0}"};

namespace {

// The registration of an atc_id value; empty when the value gives none.
std::string lf_registrationOf(const std::string& value, const std::string& title, const SectionRules& rules) {
  // With the rule on, "AB-123;CD-456" becomes "AB-123". Without a semicolon find gives npos and
  // the whole value is kept.
  const std::string cut = rules.cutsAtcIdAtSemicolon ? value.substr(0, value.find(';')) : value;
  const std::vector<std::string> pieces = gf_splitComma(cut);
  // Only a cut value can be empty: a matched value never is.
  if (pieces.empty()) {
    gf_writeLog(hvl::format("invalid atc_id={} ==> in: {}", cut, title));
    return {};
  }
  // One bad piece rejects the whole value, even if the others are usable. Twelve bytes are
  // allowed, thirteen are not; the length is in bytes, so a non-ASCII letter in UTF-8 counts more
  // than once.
  for (const std::string& piece : pieces) {
    if (piece.empty()) {
      gf_writeLog(hvl::format(hvl::runtime(rules.emptyPieceLog), title, cut));
      return {};
    }
    if (piece.size() > 12) {
      gf_writeLog(hvl::format(hvl::runtime(rules.longPieceLog), title, piece));
      return {};
    }
    if (piece.find('*') != std::string::npos) {
      gf_writeLogWarning(hvl::format("{} {} wild cards no longer supported, atc_id skipped ", title, piece));
      return {};
    }
  }
  // A livery with several registrations gets none.
  return pieces.size() == 1 ? pieces.front() : std::string();
}

// Reads the keys of the section; the duplicate's message when a key is given twice, else "".
std::string lf_readSectionKeys(const std::vector<std::string>& lines, const std::string& folder,
                               const std::string& header, const SectionRules& rules, SectionValues& v) {
  // The keys may come in any order. A line is used up by the first key it matches, and a duplicate
  // ends the reading at once with a message that makes the caller refuse the section.
  for (const std::string& line : lines) {
    std::string value;
    if (lf_matchTitle(line, value)) {
      if (v.titleRead) return hvl::format("{} {} has more than one title key", folder, header);
      v.title = value;
      v.titleRead = true;
      continue;
    }
    // Where the rule is off, a parking codes line is neither stored nor checked for repetition.
    if (rules.readsParkingCodes) {
      if (!v.codesRead) {
        if (lf_matchAtcParkingCodes(line, value)) {
          gf_normaliseList(value);
          v.parkingCodes = value;
          v.codesRead = true;
          continue;
        }
      } else if (lf_hasAtcParkingCodes(line)) {
        return hvl::format("{} {} has more than one ", folder, header) + "atc_parking_codes" + " key";
      }
    }
    if (!v.typesRead) {
      if (lf_matchAtcParkingTypes(line, value)) {
        gf_normaliseList(value);
        // Upper case lets lf_processSection find "CARGO" however the file spells it.
        gf_upperAsciiInPlace(value);
        v.parkingTypes = value;
        v.typesRead = true;
        continue;
      }
    } else if (lf_hasAtcParkingTypes(line)) {
      return hvl::format("{} {} has more than one atc_parking_types key", folder, header);
    }
    // An atc_id that yields no registration leaves this empty, so a later atc_id line is read as a
    // new attempt and not reported as a duplicate.
    if (v.registration.empty()) {
      if (lf_matchAtcId(line, value)) {
        // The title serves only for the log texts and is still empty if its line comes after this
        // one.
        v.registration = lf_registrationOf(value, v.title, rules);
        continue;
      }
    } else if (lf_hasAtcId(line)) {
      return hvl::format("{}, {}, has more than one atc_id key", folder, header);
    }
    // For model, sim and texture the first value counts and later ones are ignored without a
    // message, unlike the keys above.
    if (!v.modelRead && lf_matchModel(line, v.model)) {
      v.modelRead = true;
    } else if (!v.simRead && lf_matchSim(line, v.sim)) {
      v.simRead = true;
    } else if (!v.textureRead && lf_matchTexture(line, v.texture)) {
      v.textureRead = true;
    }
  }
  return {};
}

}  // namespace

// Also shortens the caller's list: empty lines and comment lines at its end are removed, but the
// header in front stays. The list must not be empty. True means that the section is complete and
// its title is wanted.
bool lf_readCheckedSection(std::vector<std::string>& lines, const fs::path& folderPath, const SectionRules& rules,
                           SectionValues& v) {
  while (lines.size() > 1 && (lines.back().empty() || lf_beginsWithComment(lines.back()))) lines.pop_back();
  const std::string& header = lines.front();
  const std::string folder = folderPath.string();
  // The checks run from duplicate keys over missing files to the title, and the first failure is
  // the only one reported.
  if (const std::string duplicate = lf_readSectionKeys(lines, folder, header, rules, v); !duplicate.empty()) {
    lf_reportIncompleteSection(duplicate);
    return false;
  }
  if (const std::string missing =
          lf_firstMissingSectionFile(folderPath, v.model, v.texture, v.sim, rules.simBeforeTexture);
      !missing.empty()) {
    lf_reportIncompleteSection(missing + " " + header + " does not exist");
    return false;
  }
  if (v.title.empty()) {
    lf_reportIncompleteSection(hvl::format("{} {} misses title", folder, header));
    return false;
  }
  // An excluded title drops the section without a report from here.
  return !lf_isDontUseTitle(v.title);
}

bool lf_readNumberedCfgLines(std::int32_t encoding, const fs::path& file, std::vector<std::string>& lines) {
  // The numbers are checked only when the lines could be read; either failure refuses the file.
  return lf_readCfgLines(encoding, file, lines) && lf_checkFltSimNumbers(lines, file);
}

FileLiveries lf_collectFileLiveries(const std::vector<std::string>& lines, const SectionRules& rules,
                                    const std::function<SectionLiveries(std::vector<std::string>&)>& process) {
  FileLiveries result;
  FltSimSectionCutter cutter(rules.closeOnAnyBracket, [&](std::vector<std::string>& section) {
    SectionLiveries liveries = process(section);
    // Sections that gave no livery leave no trace in the result, so each element of it holds at
    // least one.
    if (!liveries.liveries.empty()) result.push_back(std::move(liveries));
  });
  for (const std::string& line : lines) cutter.collectSectionLine(line);
  cutter.finish();
  return result;
}

namespace {

// Makes one record per accepted airline code, all with the same title and type. An empty result
// means that the section was refused or none of its codes was accepted.
SectionLiveries lf_processSection(std::int32_t priority, std::vector<std::string>& lines, const std::string& type,
                                  const fs::path& file, const fs::path& folderPath) {
  SectionLiveries result;
  SectionValues v;
  if (!lf_readCheckedSection(lines, folderPath, ordinarySectionRules, v)) return result;
  const std::string& header = lines.front();
  const std::string folder = folderPath.string();
  if (v.parkingCodes.empty()) {
    lf_reportIncompleteSection(hvl::format("{} {} empty ", folder, header) + "atc_parking_codes=");
    return result;
  }

  std::vector<std::string> codes = lf_splitToList(v.parkingCodes);
  // unique removes only neighbours, so the sort has to come first: "BBB,AAA,BBB" becomes AAA, BBB.
  // The order also decides which codes come after the generic one and so lose the registration.
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  const bool cargo = v.parkingTypes.find("CARGO") != std::string::npos;
  std::string registration = v.registration;
  // The code is taken as a copy because the fixes below change it.
  for (std::string code : codes) {
    if (pvtFixes.contains(code)) {
      lf_reportCodeFix(hvl::format("Airl Fix: {} found in {} changed into {}", code, file.string(), "PVT"));
      code = "PVT";
    }
    // A fourth letter X or C is cut off before the airline check: "ABCX" and "ABCC" become "ABC",
    // while "ABCD" is checked as it stands.
    if (code.size() == 4 && (code[3] == 'X' || code[3] == 'C')) code.resize(3);
    // An unknown airline costs only its own record; the remaining codes of the section are still
    // used.
    if (!gf_isIcaoAirline(code)) {
      lf_reportInvalidAirline(code, file, header);
      continue;
    }
    // A generic livery carries no registration, nor do the codes after it.
    if (code == genericAirline) registration.clear();
    result.liveries.push_back(lf_makeLiveryData(priority, code, type, cargo, v.title, registration));
  }
  result.title = v.title;
  // The message is prepared here, where folder and header are at hand, for use when the title
  // turns out to be taken.
  result.duplicateLine = hvl::format("{} {} title \"{}\" already exists", folder, header, v.title);
  return result;
}

// Each step needs the one before it: the encoding for the lines, the lines for the type, the type
// for every record. The first failure returns an empty result.
FileLiveries lf_searchFile(int priority, const fs::path& file) {
  std::error_code ec;
  // With an error code instead of an exception, a file whose state cannot be read is treated like
  // a missing one.
  if (!fs::exists(file, ec)) return {};
  const fs::path folder = file.parent_path();
  const std::int32_t encoding = gf_detectEncoding(file);
  if (encoding == encodingOpenFailed) return {};
  std::vector<std::string> lines;
  if (!lf_readNumberedCfgLines(encoding, file, lines)) return {};
  const std::string type = lf_readAtcModel(file, lines);
  if (type.empty()) return {};
  return lf_collectFileLiveries(lines, ordinarySectionRules, [&](std::vector<std::string>& section) {
    return lf_procesFltSimSection(priority, section, type, file, folder);
  });
}

}  // namespace

SectionLiveries lf_procesFltSimSection(std::int32_t priority, std::vector<std::string>& lines, const std::string& type,
                                       const fs::path& file, const fs::path& folder) {
  try {
    return lf_processSection(priority, lines, type, file, folder);
  } catch (const std::exception& e) {
    gf_writeLog(hvl::format("exception in lf_procesFltSimSection: {}, file: {}", e.what(), file.string()));
    // Passing the exception on abandons the whole file, including sections already collected;
    // lf_searchLiveriesinFile logs it once more with the file name and passes it on too.
    throw;
  }
}

FileLiveries lf_searchLiveriesinFile(int priority, const fs::path& file) {
  // Declared outside the try block, so the worker is reported as done only after the handler has
  // written its log line.
  const WorkerDoneGuard done;
  try {
    return lf_searchFile(priority, file);
  } catch (const std::exception& e) {
    gf_writeLog(hvl::format("exception in lf_searchLiveriesinFile {}: {}", file.string(), e.what()));
    throw;
  }
}

}  // namespace hvl
