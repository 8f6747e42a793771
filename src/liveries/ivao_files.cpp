/*
 * Reads the liveries out of one IVAO configuration file, settling the aircraft type before
 * anything else. The type is cut from the path text alone, so a file outside the expected folder
 * layout is dropped before its lines are read. The encoding is detected next because reading the
 * lines needs it, and each section must then yield a known airline from its title. A failed check
 * is answered with an empty result. The two matchers do by hand what the patterns quoted in them
 * describe, and they keep no state.
 */
#include "liveries/ivao_files.h"

#include <algorithm>
#include <array>

#include "liveries/aircraft_cfg.h"
#include "liveries/cfg_chars.h"
#include "liveries/livery_services.h"
#include "liveries/scan_reports.h"
#include "platform/format.h"
#include "refdata/reference_database.h"
#include "shell/log.h"
#include "shell/string_helpers.h"
#include "shell/text_files.h"

namespace hvl {
namespace fs = std::filesystem;

namespace {

bool lf_isSeparator(char c) { return c == '\\' || c == '/'; }

// Designators whose last character is a variant mark the reference data does not know.
constexpr std::array<std::string_view, 9> ivaoTrimmedModels = {
    "B744F", "T154M", "T154B2", "GLID_SH", "GLID_A13", "GLID_A25", "GLID_KA6", "GLID_KA8", "GLID_L13"};

// The two blanks of the invalid-model line of a path that does not fit the layout.
constexpr const char* ivaoNoModel = "  ";

// Each early return hands back a result without liveries. The duplicate line is worded for every
// livery accepted here, since this function does not know which titles were met before.
SectionLiveries lf_processIvaoSection(std::int32_t priority, std::vector<std::string>& lines, const std::string& type,
                                      const fs::path& file, const fs::path& folderPath) {
  SectionLiveries result;
  SectionValues v;
  if (!lf_readCheckedSection(lines, folderPath, ivaoSectionRules, v)) return result;
  const std::string& header = lines.front();
  const std::string folder = folderPath.string();
  // The title is compared with the type as already trimmed and checked, not with the folder's
  // spelling. With type B738 the title "B738 ABC blue" gives ABC.
  const std::string airline = lf_matchIvaoAirline(v.title, type);
  if (airline.empty()) {
    lf_reportIncompleteSection(folder + " " + header + " misses airlinecode in title");
    return result;
  }
  // The match proves just three word characters, which "123" would pass too, so the reference data
  // decides whether they name an airline.
  if (!gf_isIcaoAirline(airline)) {
    lf_reportInvalidAirline(airline, file, header);
    return result;
  }
  std::string registration = v.registration;
  // A generic livery is stored without a registration even when its section names one.
  if (airline == genericAirline) registration.clear();
  result.title = v.title;
  result.liveries.push_back(lf_makeLiveryData(priority, airline, type, false, v.title, registration));
  result.duplicateLine = folder + " " + header + " title already exists: " + v.title;
  return result;
}

FileLiveries lf_searchIvaoFile(int priority, const fs::path& file) {
  const std::string type = lf_ivaoModelFromPath(file);
  if (type.empty()) return {};
  const fs::path folder = file.parent_path();
  const std::int32_t encoding = gf_detectEncoding(file);
  if (encoding == encodingOpenFailed) {
    gf_writeLogWarning(hvl::format("no character set found for {}", file.string()));
    return {};
  }
  std::vector<std::string> lines;
  if (!lf_readNumberedCfgLines(encoding, file, lines)) return {};
  return lf_collectFileLiveries(lines, ivaoSectionRules, [&](std::vector<std::string>& section) {
    return lf_procesIvaoFltSimSection(priority, section, type, file, folder);
  });
}

}  // namespace

// Works backwards from the end of the text, each index derived from the one to its right. For
// C:\IVAO_MTL\IVAO_B738\aircraft.cfg (34 characters) nameStart is 22, typeEnd 21, typeStart 12,
// mtlEnd 11 and mtlStart 3; the head is "C:" and the result the 4 characters from 17, "B738".
std::string lf_matchIvaoPath(std::string_view text) {
  // ".+\IVAO_MTL\IVAO_(\w+)\aircraft.cfg$": the '.' of the file name stands for any character.
  constexpr std::string_view fileWord1 = "aircraft";
  constexpr std::string_view fileWord2 = "cfg";
  const std::size_t nameLength = fileWord1.size() + 1 + fileWord2.size();
  // The name takes 8 + 1 + 3 = 12 characters; one more is required so that nameStart - 1 is a
  // valid index below.
  if (text.size() < nameLength + 1) return {};
  const std::size_t nameStart = text.size() - nameLength;
  const std::string_view name = text.substr(nameStart);
  if (!lf_equalsCaseBlind(name.substr(0, fileWord1.size()), fileWord1) || lf_isCfgLineEnd(name[fileWord1.size()]) ||
      !lf_equalsCaseBlind(name.substr(fileWord1.size() + 1), fileWord2))
    return {};
  if (!lf_isSeparator(text[nameStart - 1])) return {};
  std::size_t typeStart = nameStart - 1;
  while (typeStart > 0 && lf_isCfgWordChar(text[typeStart - 1])) --typeStart;
  const std::size_t typeEnd = nameStart - 1;
  // The word run holds "IVAO_" and at least one character after it.
  constexpr std::string_view typePrefix = "IVAO_";
  if (typeEnd - typeStart < typePrefix.size() + 1) return {};
  // "IVAO_" is made of word characters, so the run may hold more before it: the group is what
  // follows the first "IVAO_" that has a separator before it.
  if (!lf_equalsCaseBlind(text.substr(typeStart, typePrefix.size()), typePrefix)) return {};
  // The zero test comes first because both the index here and mtlEnd below subtract 1 from an
  // unsigned value, which would wrap.
  if (typeStart == 0 || !lf_isSeparator(text[typeStart - 1])) return {};
  constexpr std::string_view mtl = "IVAO_MTL";
  const std::size_t mtlEnd = typeStart - 1;
  // Eight characters for the folder name, one for the separator before it and at least one for the
  // head: ten in all, which also keeps mtlStart - 1 from wrapping.
  if (mtlEnd < mtl.size() + 2) return {};
  const std::size_t mtlStart = mtlEnd - mtl.size();
  if (!lf_equalsCaseBlind(text.substr(mtlStart, mtl.size()), mtl) || !lf_isSeparator(text[mtlStart - 1])) return {};
  const std::string_view head = text.substr(0, mtlStart - 1);
  if (head.empty() || std::any_of(head.begin(), head.end(), lf_isCfgLineEnd)) return {};
  return std::string(text.substr(typeStart + typePrefix.size(), typeEnd - typeStart - typePrefix.size()));
}

std::string lf_matchIvaoAirline(std::string_view title, std::string_view type) {
  // "<type>\s*(\w\w\w).*$" against the whole title, case-blind; the type is taken as it stands.
  if (title.size() < type.size() || !lf_equalsCaseBlind(title.substr(0, type.size()), type)) return {};
  std::size_t i = type.size();
  while (i < title.size() && lf_isCfgSpace(title[i])) ++i;
  // The skip above stops at the end of the title at the latest, so this subtraction cannot go
  // below zero. "B738 AB" leaves two characters and gives no airline.
  if (title.size() - i < 3) return {};
  const std::string_view code = title.substr(i, 3);
  if (!std::all_of(code.begin(), code.end(), lf_isCfgWordChar)) return {};
  const std::string_view rest = title.substr(i + 3);
  if (std::any_of(rest.begin(), rest.end(), lf_isCfgLineEnd)) return {};
  // The code keeps the case it has in the title.
  return std::string(code);
}

std::string lf_ivaoModelFromPath(const fs::path& file) {
  std::string model = lf_matchIvaoPath(file.string());
  if (model.empty()) {
    lf_reportInvalidModel(ivaoNoModel, file);
    return {};
  }
  // At most one character is dropped, and both tests go by exact case: "B738w" becomes "B738" and
  // "B744F" becomes "B744", while "B738W" goes on to the reference check unchanged.
  if (model.back() == 'w') {
    model.pop_back();
  } else if (std::find(ivaoTrimmedModels.begin(), ivaoTrimmedModels.end(), model) != ivaoTrimmedModels.end()) {
    model.pop_back();
  }
  return lf_checkedType(model, file);
}

SectionLiveries lf_procesIvaoFltSimSection(std::int32_t priority, std::vector<std::string>& lines,
                                           const std::string& type, const fs::path& file, const fs::path& folder) {
  return lf_processIvaoSection(priority, lines, type, file, folder);
}

FileLiveries lf_searchLiveriesInIvaoFile(int priority, const fs::path& file) {
  // Declared before the search so that its destructor runs once the search has ended, by a return
  // or by an exception alike.
  const WorkerDoneGuard done;
  return lf_searchIvaoFile(priority, file);
}

}  // namespace hvl
