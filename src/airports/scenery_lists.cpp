/*
 * Collects the folder texts for the add-on airport scan from two line-based lists. The scenery.cfg
 * side is a small state machine: a header opens or closes an area, its lines are gathered in
 * SceneryCfgReader, and the area is judged as a whole when the next header or the end of the file
 * arrives. The add-ons side keeps no state and takes each line by itself. Both append to the
 * caller's vector and leave earlier entries alone, so the two can run one after the other on the
 * same vector.
 */
#include "airports/scenery_lists.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <system_error>

#include "platform/format.h"
#include "platform/os/windows_path.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/sim_install.h"
#include "shell/string_helpers.h"
#include "shell/text_files.h"

namespace hvl {

namespace fs = std::filesystem;

namespace {

// A line per byte is the most a file could hold; real lists have far fewer lines.
constexpr std::uintmax_t reservedLinesCap = 4096;

// Matched as case-sensitive substrings, hence the several spellings of one name. The leading
// backslash ties a match to the start of a folder name: "Scenery\World\scenery" holds "\World",
// while "MyWorld" does not.
constexpr std::array<std::string_view, 45> stockAreaParts = {
    "\\Cities", "\\CITIES", "\\cities", "\\World", "\\BASE", "\\0006", "\\0007", "\\0103",   "\\0106",
    "\\0107",   "\\0206",   "\\0207",   "\\0307",  "\\0407", "\\0505", "\\0506", "\\0507",   "\\0606",
    "\\0607",   "\\0706",   "\\0707",   "\\0805",  "\\0806", "\\0807", "\\0900", "\\0906",   "\\0907",
    "\\1000",   "\\1006",   "\\1007",   "\\1100",  "\\1102", "\\1107", "\\AFRI", "\\ASIA",   "\\AUST",
    "\\EURE",   "\\EURW",   "\\NAMC",   "\\NAME",  "\\NAMW", "\\OCEN", "\\SAME", "\\Global", "\\Bathymetry"};

bool lf_holdsAny(std::string_view line, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [line](std::string_view w) { return line.find(w) != std::string_view::npos; });
}

// A header is a trimmed line that begins with '['; a title or path that merely holds the word
// Area (Bay Area, Area51) is none.
bool lf_isSectionHeader(std::string_view trimmed) { return !trimmed.empty() && trimmed.front() == '['; }

bool lf_isAreaHeader(std::string_view trimmed) {
  return trimmed.starts_with("[Area") || trimmed.starts_with("[AREA") || trimmed.starts_with("[area");
}

std::vector<std::string> lf_readLines(const fs::path& file, bool& read) {
  std::vector<std::string> lines;
  std::error_code ec;
  const std::uintmax_t bytes = fs::file_size(file, ec);
  // A failed size query returns the largest uintmax_t, and adding 256 to that would wrap, so ec
  // decides first. A file of 1,000 bytes reserves 1,256 entries, one of 10,000 bytes the cap of
  // 4,096. The reservation does not limit how many lines are read.
  lines.reserve(static_cast<std::size_t>(ec ? 256 : std::min(bytes + 256, reservedLinesCap)));
  read = gf_readExtTextFileToStringVector(file, lines);
  return lines;
}

std::string lf_simFileText(std::string_view name) {
  return hvl::format("C:\\ProgramData\\Lockheed Martin\\Prepar3D v{}\\{}", gf_simMajorVersion(), name);
}

}  // namespace

std::string lf_sceneryCfgText() { return lf_simFileText("scenery.cfg"); }
std::string lf_sceneryAddonsXmlText() { return lf_simFileText("scenery_add-ons.xml"); }

bool lf_readSceneryCfg(std::vector<std::string>& folders) {
  const std::string text = lf_sceneryCfgText();
  // The text is used twice: turned into a local path to open the file, and unchanged as the name
  // shown in the log.
  return lf_readSceneryCfgFile(os::localPath(text), text, folders);
}

bool lf_readSceneryAddonsXml(std::vector<std::string>& folders) {
  const std::string text = lf_sceneryAddonsXmlText();
  return lf_readSceneryAddonsXmlFile(os::localPath(text), text, folders);
}

bool lf_readSceneryCfgFile(const fs::path& file, std::string_view shownAs, std::vector<std::string>& folders) {
  gf_writeLog(hvl::format("\nReading: {} for airport add-ons ...", shownAs));
  // The vector may already hold folders of another list, so the count logged at the end is the
  // difference from here.
  const std::size_t before = folders.size();
  bool read = false;
  const std::vector<std::string> lines = lf_readLines(file, read);
  if (read) {
    SceneryCfgReader reader;
    for (const std::string& line : lines) lf_takeSceneryCfgLine(reader, line, folders);
    // The last area has no header after it.
    if (reader.inArea && !reader.lines.empty()) lf_evaluateAreaSection(reader.lines, folders);
  } else {
    gf_writeLog(std::string(shownAs) + " not found!");
  }
  gf_writeLog(hvl::format("{} scenery add-on paths found\n", folders.size() - before));
  return read;
}

// A header does two things: it finishes the area before it and decides whether the lines after it
// are gathered. Lines ahead of the first header are dropped, because inArea starts false.
void lf_takeSceneryCfgLine(SceneryCfgReader& reader, const std::string& line, std::vector<std::string>& folders) {
  std::string trimmed = gf_trim(line);
  if (lf_isSectionHeader(trimmed)) {
    if (!reader.lines.empty()) lf_evaluateAreaSection(reader.lines, folders);
    // Without this the lines of the finished area would be judged again together with those of the
    // next one.
    reader.lines.clear();
    // Another section ([General]) ends the area and is not read.
    reader.inArea = lf_isAreaHeader(trimmed);
    return;
  }
  if (!reader.inArea) return;
  // The later search for Local looks anywhere in a line. "Title=Local Airfields" would pass it and
  // yield a folder named "Local Airfields", so such lines are left out here.
  if (lf_holdsAny(trimmed, {"Required", "REQUIRED", "Title", "TITLE", "Layer", "LAYER"})) return;
  reader.lines.push_back(std::move(trimmed));
}

// Takes two passes because the line that activates the area may stand after its Local line. An
// area in which no line sets the flag stays inactive and adds nothing.
void lf_evaluateAreaSection(const std::vector<std::string>& lines, std::vector<std::string>& folders) {
  bool active = false;
  for (const std::string& line : lines) gf_lineSetsActiveTrue(active, line);
  if (!active) return;
  for (const std::string& line : lines) lf_takeLocalPathLine(line, folders);
}

void lf_takeLocalPathLine(const std::string& line, std::vector<std::string>& folders) {
  if (!lf_holdsAny(line, {"Local", "LOCAL", "local"}) || lf_isStockSceneryPath(line)) return;
  const auto equals = line.find('=');
  if (equals == std::string::npos) return;
  // Splits at the first '=', so a folder name that itself holds '=' stays whole.
  std::string value = gf_trim(std::string_view(line).substr(equals + 1));
  // An empty value joined to the installation folder would scan the whole simulator.
  if (value.empty()) return;
  // Must come before the stock folder test, which compares full paths. With the simulator in
  // D:\Sim, "Scenery\Foo" becomes "D:\Sim\Scenery\Foo" and is then refused, while "Addon\Foo"
  // becomes "D:\Sim\Addon\Foo" and is kept.
  if (!lf_isAbsoluteSceneryPath(value)) value = lf_joinSceneryPath(SIM_INSTALL_PATH.value(), value);
  const std::string stock = lf_stockSceneryText();
  // An empty search text is found in any string, so without the first condition a missing
  // installation path would refuse all folders.
  if (!stock.empty() && value.find(stock) != std::string::npos) return;
  gf_writeLog(hvl::format("      found:{}", value));
  folders.push_back(std::move(value));
}

bool lf_readSceneryAddonsXmlFile(const fs::path& file, std::string_view shownAs, std::vector<std::string>& folders) {
  gf_writeLog(hvl::format("\nReading {} for add-on airport ...", shownAs));
  const std::size_t before = folders.size();
  bool read = false;
  const std::vector<std::string> lines = lf_readLines(file, read);
  if (read) {
    for (const std::string& line : lines) lf_takeAddonPathLine(line, folders);
  } else {
    gf_writeLog(std::string(shownAs) + " not found!");
  }
  gf_writeLog(hvl::format("{} scenery add-on paths found\n", folders.size() - before));
  return read;
}

// Unlike the Local lines of scenery.cfg, a path found here is taken as it is: no active flag, no
// stock test and no joining to the installation folder.
void lf_takeAddonPathLine(const std::string& line, std::vector<std::string>& folders) {
  std::string path = gf_extractPath(line);
  if (path.empty()) return;
  gf_writeLog(hvl::format("found path:{}", path));
  folders.push_back(std::move(path));
}

bool lf_isStockSceneryPath(std::string_view path) {
  return std::any_of(stockAreaParts.begin(), stockAreaParts.end(),
                     [path](std::string_view part) { return path.find(part) != std::string_view::npos; });
}

std::string lf_stockSceneryText() {
  const std::string root = SIM_INSTALL_PATH.value();
  return root.empty() ? std::string() : lf_joinSceneryPath(root, "Scenery");
}

bool lf_isAbsoluteSceneryPath(std::string_view path) {
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return true;
  // The cast matters: std::isalpha is undefined for negative values, which a plain char can have
  // for non-ASCII letters.
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 && path[1] == ':';
}

std::string lf_joinSceneryPath(std::string_view folder, std::string_view name) {
  if (folder.empty() || lf_isAbsoluteSceneryPath(name)) return std::string(name);
  std::string joined(folder);
  // Avoids a doubled separator: "D:\Sim\" and "D:\Sim" both give "D:\Sim\Scenery". Calling back()
  // is valid because an empty folder has returned above.
  if (joined.back() != '\\' && joined.back() != '/') joined += '\\';
  joined += name;
  return joined;
}

}  // namespace hvl
