/*
 * Turns an airport record of a scenery file into a link to an archived parking file, a generated
 * one, or both. lf_processAirportRecord drives it: the publisher is guessed from the scenery path
 * and the archive link tried first, then the subrecords supply name, helipads and stands, and
 * lf_generateApf writes a file when there is no link or the scenery has more stands than the
 * archive. Workers share the generated flag, the pattern cache and the path locks, while the
 * target folders can be replaced per thread.
 */
#include "airports/airport_generation.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <regex>
#include <utility>
#include <vector>

#include "airports/airport_file_io.h"
#include "airports/scan_report.h"
#include "platform/format.h"
#include "refdata/reference_database.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/text_files.h"

namespace hvl {

// Raised by lf_linkToArchive and lf_generateApf and not lowered between airports, so it speaks for
// a whole run until lf_resetGenerationState.
std::atomic<bool> airportFileGenerated{false};
// Held through all of lf_linkToArchive, which takes patternCacheMutex inside it; taking the two in
// the opposite order elsewhere could deadlock.
std::mutex archiveLinkMutex;

namespace {

const std::string simaddon = "simaddon";
const std::string unknownPublisher = "unknown";

// Compiled publisher patterns; null for a pattern looked for as plain text. A leaf lock.
std::mutex patternCacheMutex;
// A refused or invalid pattern stays here as null, so it is judged once. The shared pointer lets a
// match run outside the lock, even while the map is being cleared.
std::map<std::string, std::shared_ptr<const std::regex>> patternCache;

// One lock per generated file path, so that two workers holding the same airport write its
// file one after the other. The map's own lock is a leaf.
std::mutex pathLocksMutex;
// Clearing this map while a worker still holds an entry would give the next caller a different
// mutex for the same file.
std::map<std::string, std::shared_ptr<std::mutex>> pathLocks;

// Borrowed, not owned: the folders must outlive their use on this thread. Null, the state of a new
// thread, selects the default folders.
thread_local const GenerationFolders* threadGenerationFolders = nullptr;

// The key is normalised as text without touching the disk, so "a/./b" and "a/b" share a lock. The
// map's lock is released before the caller locks the result.
std::shared_ptr<std::mutex> lf_pathLock(const std::filesystem::path& target) {
  std::lock_guard lock(pathLocksMutex);
  auto& entry = pathLocks[target.lexically_normal().generic_string()];
  if (!entry) entry = std::make_shared<std::mutex>();
  return entry;
}

bool lf_containsIgnoringCase(const std::string& text, const std::string& part) {
  // std::search finds an empty part at the very start, which would make it match every text.
  if (part.empty()) return false;
  const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  const auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                              [&](char a, char b) { return lower(a) == lower(b); });
  return it != text.end();
}

// Whether std::regex may take the pattern without risk of unbounded backtracking: at most one
// repetition, applied to a single character, class or escape; no back references; counts up to
// 100. Anything else is looked for as plain text.
bool lf_isBoundedPattern(const std::string& pattern) {
  int repetitions = 0;
  // True just after a closing parenthesis: "(ab)+" is refused because it repeats a group, while
  // "ab+" passes.
  bool afterGroup = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    bool closesGroup = false;
    switch (c) {
      case '\\':
        if (i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') return false;
        // Steps over the escaped character, so that "\*" does not count as a repetition.
        ++i;
        break;
      case '[':
        ++i;
        if (i < pattern.size() && pattern[i] == '^') ++i;
        if (i < pattern.size() && pattern[i] == ']') ++i;
        // Characters inside a class are literal, so a "*" or "+" there must not reach the
        // repetition count.
        while (i < pattern.size() && pattern[i] != ']') {
          if (pattern[i] == '\\') ++i;
          ++i;
        }
        break;
      case ')':
        closesGroup = true;
        break;
      case '*':
      case '+':
      case '?':
      case '{': {
        if (afterGroup || ++repetitions > 1) return false;
        if (c == '{') {
          std::size_t j = i + 1;
          // Each bound is judged by itself, as the comma restarts the count: "{2,50}" gives 2,
          // then 50, and passes; "{101}" is refused at its third digit. Returning at once also
          // keeps long digit runs from overflowing.
          long count = 0;
          for (; j < pattern.size() && pattern[j] != '}'; ++j) {
            if (std::isdigit(static_cast<unsigned char>(pattern[j]))) {
              count = count * 10 + (pattern[j] - '0');
              if (count > 100) return false;
            } else if (pattern[j] == ',') {
              count = 0;
            }
          }
          // Leaves i on the closing brace, which the loop then steps past; without a closing brace
          // the scan ends here.
          i = j;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '?') ++i;  // lazy form, the same repetition
        break;
      }
      default:
        break;
    }
    afterGroup = closesGroup;
  }
  return true;
}

// Compiles under the lock, so two workers asking for the same new pattern do not both build it.
std::shared_ptr<const std::regex> lf_compiledPattern(const std::string& pattern) {
  std::lock_guard lock(patternCacheMutex);
  const auto found = patternCache.find(pattern);
  if (found != patternCache.end()) return found->second;
  std::shared_ptr<const std::regex> compiled;
  if (lf_isBoundedPattern(pattern)) {
    try {
      // regex_match must cover the whole text; the ".*" on both sides turns it into a search for
      // the pattern anywhere.
      compiled = std::make_shared<const std::regex>(".*" + pattern + ".*", std::regex::ECMAScript | std::regex::icase);
    } catch (const std::exception&) {
      compiled = nullptr;  // not a valid expression: plain text
    }
  }
  patternCache.emplace(pattern, compiled);
  return compiled;
}

void lf_reportUnfitIdent(const std::string& ident, std::string_view where) {
  gf_addScanReportLine(format("{}ident \"{}\" cannot name a file (skipped), in {}", logWarningPrefix, ident, where));
}

}  // namespace

void lf_setThreadGenerationFolders(const GenerationFolders* folders) { threadGenerationFolders = folders; }

const std::filesystem::path& lf_simaddonTargetFolder() {
  return threadGenerationFolders ? threadGenerationFolders->simaddon : myOrbxFolder;
}

const std::filesystem::path& lf_thirdpartyTargetFolder() {
  return threadGenerationFolders ? threadGenerationFolders->thirdparty : myThirdpartyFolder;
}

// The length of four is also what lf_matchThirdPartyAirport relies on when it cuts the stand count
// off an archive entry.
bool gf_isFileNameIdent(const std::string& ident) { return ident.size() == 4 && gf_isFileNameIcao(ident); }

bool gf_containsPattern(const std::string& text, const std::string& pattern) {
  if (pattern.empty()) return false;
  const auto compiled = lf_compiledPattern(pattern);
  if (!compiled) return lf_containsIgnoringCase(text, pattern);
  // Matching can throw as well as compiling, for instance when the library runs out of stack or
  // complexity; the plain text search then answers.
  try {
    return std::regex_match(text, *compiled);
  } catch (const std::exception&) {
    return lf_containsIgnoringCase(text, pattern);
  }
}

std::string gf_publisherFromFileName(const std::string& path) {
  // Tested before the publisher groups, so a path that also holds a publisher's name still counts
  // as simaddon.
  if (path.find("ORBX") != std::string::npos || gf_containsPattern(path, "ORBX")) {
    gf_addScanReportLine(format("from filename => publisher  {}", simaddon));
    return simaddon;
  }
  for (const auto& group : publisherGroups) {
    if (group.empty()) continue;
    for (const std::string& name : group) {
      // An empty name would put every airport into its group.
      if (name.empty()) continue;
      // The first hit in list order wins, and the group's first name stands for all its spellings.
      // The exact search comes first because it spares the cache lock and the regex.
      if (path.find(name) != std::string::npos || gf_containsPattern(path, name)) return group.front();
    }
  }
  return unknownPublisher;
}

std::optional<std::string> lf_simaddonArchivePath(const std::string& ident) {
  std::string path = "archive/" + simaddon + "/" + ident + ".xml";
  if (simaddonAirports.count(ident) != 0) return path;
  gf_addScanReportLine(format("{} does not exist as simaddon", ident));
  return std::nullopt;
}

bool lf_linkSimaddonApf(const std::string& ident) {
  if (!gf_isFileNameIdent(ident)) {
    lf_reportUnfitIdent(ident, simaddon);
    return false;
  }
  const auto archive = lf_simaddonArchivePath(ident);
  if (!archive) return false;
  std::error_code ec;
  const std::filesystem::path& folder = lf_simaddonTargetFolder();
  std::filesystem::create_directories(folder, ec);
  // A link that cannot be written is not noticed here: the reader finds no link later.
  gf_writeTextFile(*archive, folder / (ident + ".txt"), true);
  gf_addScanReportLine(format("{} airport {} linked to {}", simaddon, ident, *archive));
  return true;
}

bool lf_matchThirdPartyAirport(const std::string& item, const std::string& publisher, const std::string& ident,
                               std::int32_t& archivedCount) {
  // An entry is the ident followed by the archived stand count: "EDDF120" matches EDDF and yields
  // 120.
  if (item.compare(0, ident.size(), ident) != 0) return false;
  try {
    archivedCount = std::stoi(item.substr(std::min<std::size_t>(4, item.size())));
  } catch (const std::exception& e) {
    // An entry without a readable number still matches. The count keeps its former value, 0 when
    // called through lf_linkToArchive, so one stand in the scenery is enough to generate a file.
    gf_writeLogWarning(format("{} {} {} {}", publisher, ident, item, e.what()));
  }
  return true;
}

std::optional<std::string> lf_thirdPartyArchivePath(const std::string& publisher, const std::string& ident,
                                                    std::int32_t& archivedCount) {
  // Only spaces are encoded, so "A B" becomes "A%20B" in the path; the lookup below compares the
  // publisher as it was given.
  std::string encoded;
  for (char c : publisher) {
    if (c == ' ') {
      encoded += "%20";
    } else {
      encoded.push_back(c);
    }
  }
  std::string path = "archive/thirdparty/" + encoded + "/" + ident + ".xml";
  for (const ThirdPartyEntry& entry : thirdParties) {
    if (entry.pub != publisher) continue;
    for (const std::string& item : entry.arpts) {
      if (lf_matchThirdPartyAirport(item, publisher, ident, archivedCount)) return path;
    }
  }
  gf_addScanReportLine(format("thirdparty {} {} does not exist", publisher, ident));
  return std::nullopt;
}

bool lf_linkThirdPartyApf(const std::string& publisher, const std::string& ident, std::int32_t& archivedCount) {
  if (!gf_isFileNameIdent(ident)) {
    lf_reportUnfitIdent(ident, publisher);
    return false;
  }
  const auto archive = lf_thirdPartyArchivePath(publisher, ident, archivedCount);
  if (!archive) return false;
  // The error code form does not throw, so a folder that cannot be created does not stop the scan
  // of the airport.
  std::error_code ec;
  const std::filesystem::path& folder = lf_thirdpartyTargetFolder();
  std::filesystem::create_directories(folder, ec);
  gf_writeTextFile(*archive, folder / (ident + ".txt"), true);
  gf_addScanReportLine(format("thirdparty airport {} linked to {}", ident, *archive));
  return true;
}

// Sets the airport's path and publisher even when it returns false, because lf_generateApf later
// picks its folder and its report text by them.
bool lf_linkToArchive(AirportFile& airport, std::int32_t& archivedCount, const std::string& bglPath) {
  std::lock_guard lock(archiveLinkMutex);
  // Stays 0 for an unknown publisher and for simaddon, neither of which has a count to compare
  // with.
  archivedCount = 0;
  airport.bglPath = bglPath;
  airport.publisher = gf_publisherFromFileName(airport.bglPath);
  bool linked = false;
  if (airport.publisher == unknownPublisher) return false;
  if (airport.publisher == simaddon) {
    linked = lf_linkSimaddonApf(airport.ident);
  } else {
    linked = lf_linkThirdPartyApf(airport.publisher, airport.ident, archivedCount);
  }
  if (linked) airportFileGenerated.store(true);
  return linked;
}

// Gives the plain id to the largest stand of a group and the suffixes a, b and so on by falling
// radius. With A5 of 20 m, A5a of 30 m and A5b of 25 m, where A5a is marked, the base is A5 and
// the new ids are A5b, A5 and A5a in that order.
void lf_renameDuplicateStands(AirportFile& airport) {
  struct Member {
    std::string finalId;
    std::string temporaryId;
    double radiusMetres = 0.0;
  };
  auto& stands = airport.stands;
  while (true) {
    const auto first =
        std::find_if(stands.begin(), stands.end(), [](const ParkingPosition& s) { return s.duplicateMark; });
    if (first == stands.end()) return;
    // Cleared before the test for an empty id; otherwise the outer loop would find the same stand
    // forever.
    first->duplicateMark = false;
    if (first->id.empty()) continue;
    const std::string base = first->id.substr(0, first->id.size() - 1);
    std::vector<Member> group;
    int counter = 1;
    for (ParkingPosition& stand : stands) {
      const bool member =
          stand.id == base || (stand.id.size() == base.size() + 1 && stand.id.compare(0, base.size(), base) == 0 &&
                               stand.id.back() >= 'a' && stand.id.back() <= 'f');
      if (!member) continue;
      // The whole group is settled in this pass, so its other marks must not start another one.
      stand.duplicateMark = false;
      // Temporary ids are unique within the group, so the sorted members find their stands again
      // even when two had the same id.
      stand.id = format("tovar{}", counter++);
      group.push_back({"", stand.id, stand.radiusMetres()});
    }
    // Stable, so stands of equal radius keep their order in the list.
    std::stable_sort(group.begin(), group.end(),
                     [](const Member& a, const Member& b) { return a.radiusMetres > b.radiusMetres; });
    for (std::size_t i = 0; i < group.size(); ++i) {
      group[i].finalId = i == 0 ? base : base + static_cast<char>('a' + (i - 1));
    }
    for (ParkingPosition& stand : stands) {
      for (const Member& m : group) {
        if (stand.id == m.temporaryId) {
          stand.id = m.finalId;
          break;
        }
      }
    }
  }
}

void lf_generateApf(AirportFile& airport) {
  if (airport.stands.empty()) return;
  if (!gf_isFileNameIdent(airport.ident)) {
    lf_reportUnfitIdent(airport.ident, airport.bglPath);
    return;
  }
  const std::filesystem::path folder =
      airport.publisher == simaddon ? lf_simaddonTargetFolder() : lf_thirdpartyTargetFolder();
  const std::size_t count = airport.stands.size();
  const auto helipads = static_cast<std::size_t>(
      std::count_if(airport.stands.begin(), airport.stands.end(), [](const ParkingPosition& s) { return s.heli; }));
  std::string line = format("Generated {}.xml: {} position{}", airport.ident, count, count > 1 ? "s" : "");
  if (helipads > 0) line += format(", of which {} helipad{}", helipads, helipads == 1 ? "" : "s");
  gf_addScanReportLine(std::move(line));
  // Sorts the caller's list in place, by text: "A10" comes before "A2".
  std::stable_sort(airport.stands.begin(), airport.stands.end(),
                   [](const ParkingPosition& a, const ParkingPosition& b) { return a.id < b.id; });
  // Unlike the link functions, this form throws when the folder cannot be created.
  std::filesystem::create_directories(folder);
  const std::filesystem::path target = folder / (airport.ident + ".xml");
  bool written = false;
  {
    // This copy keeps the mutex alive and must be declared before the guard, so that it is
    // destroyed after the unlocking.
    const auto pathLock = lf_pathLock(target);
    std::lock_guard lock(*pathLock);
    written = gf_writeApf(airport, target, false);
  }
  if (written) {
    airportFileGenerated.store(true);
  } else {
    gf_addScanReportLine(format("{}Generating {} did not succeed", logWarningPrefix, target.string()));
  }
}

void lf_processAirportRecord(const BglRecordHeader& record, const BglData& data, bool laterLayout,
                             const std::string& ident, const std::string& path) {
  if (!gf_isFileNameIdent(ident)) {
    lf_reportUnfitIdent(ident, path);
    return;
  }
  data.require(record.start, record.end - record.start, "airport record");
  AirportFile airport;
  airport.ident = ident;
  std::int32_t archivedCount = 0;
  // The link comes before the stands are read, since it sets the publisher and the archived count
  // that decide below whether to generate.
  const bool linked = lf_linkToArchive(airport, archivedCount, path);
  airport.altitude = lf_bglAltitudeFeet(data.u32(record.start + 20, "airport altitude"));
  std::set<std::string> standIds;
  HelipadState helipads;
  const std::uint16_t parkingId = laterLayout ? 0xAD : 0x3D;
  // The subrecords begin behind the record's fixed part, which is four bytes longer in the later
  // layout.
  std::uint64_t position = record.start + (laterLayout ? 60 : 56);
  while (position < record.end) {
    if (record.end - position < 6) {
      throw BglFormatError(
          format("subrecord header at byte {} reaches past its record, which ends at byte {}", position, record.end));
    }
    const BglRecordHeader sub = lf_readRecordHeader(data, position);
    // A subrecord that does not advance, such as one of size 0, would loop forever; the walk stops
    // and keeps what it has read.
    if (sub.end <= position) break;
    if (sub.end > record.end) {
      throw BglFormatError(
          format("subrecord at byte {} with the size {} reaches past its record, which ends at byte {}", position,
                 sub.size, record.end));
    }
    if (sub.id == 0x19) {
      std::string text = lf_decodeAirportNAME(data, position, sub.end);
      if (airport.airportName.empty()) {
        airport.airportName = std::move(text);
      } else if (text != airport.airportName) {
        // Two names that disagree leave the name empty rather than picking one.
        airport.airportName.clear();
      }
    } else if (sub.id == 0x26) {
      lf_readHelipad(data, position, record.end, airport, helipads);
    } else if (sub.id == parkingId) {
      bool duplicate = false;
      lf_readTaxiwayParking(data, position, record.end, airport, standIds, duplicate, laterLayout, path);
      if (duplicate) lf_renameDuplicateStands(airport);
      // The parking subrecord ends the walk, so names and helipads that follow it are not read.
      break;
    }
    position = sub.end;
  }
  const auto standCount = static_cast<std::int32_t>(airport.stands.size());
  // With 120 archived stands, 125 in the scenery lead to a generated file beside the link, while
  // 120 leave just the link. A simaddon link stands whatever the count.
  const bool moreThanArchived = standCount > archivedCount && airport.publisher != simaddon;
  if (moreThanArchived) {
    gf_addScanReportLine(
        format("{}{} has {} parkpos while archived one has {}", logWarningPrefix, ident, standCount, archivedCount));
  }
  if (!linked || moreThanArchived) lf_generateApf(airport);
}

// Must not run while workers generate: they could then hold different locks for one file. The
// inner block releases the first lock before the second is taken.
void lf_resetGenerationState() {
  airportFileGenerated = false;
  {
    std::lock_guard lock(patternCacheMutex);
    patternCache.clear();
  }
  std::lock_guard lock(pathLocksMutex);
  pathLocks.clear();
}

}  // namespace hvl
