/*
 * Collects candidate livery folders from the simulator's configuration by testing lines for words
 * instead of parsing the formats. The add-ons.cfg route yields package folders first and then
 * opens each package's add-on.xml for its SimObjects paths, while simobjects.cfg yields folders
 * directly. Both cfg files go through the same section reader, which gathers the lines of a
 * section and evaluates them when the next header arrives, so the last section needs a separate
 * evaluation at the end of the file. Results are appended to the caller's list in the order found,
 * without a check for duplicates.
 */
#include "liveries/addon_packages.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <system_error>

#include "platform/format.h"
#include "platform/os/windows_path.h"
#include "shell/file_layout.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/sim_install.h"
#include "shell/string_helpers.h"
#include "shell/text_files.h"

namespace hvl {

namespace fs = std::filesystem;

namespace {

// A line per byte is what the files could hold at most; real files have far fewer lines, so
// the reservation stops at a size that costs little.
constexpr std::uintmax_t reservedLinesCap = 4096;

// The search is case-sensitive and finds a word anywhere in the line, which is why callers list
// the spellings they accept.
bool lf_holdsAny(std::string_view line, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [line](std::string_view w) { return line.find(w) != std::string_view::npos; });
}

// Requiring the equals sign here guarantees that lf_valueOf finds one when it is called
// afterwards.
bool lf_holdsPathKey(std::string_view line) {
  return lf_holdsAny(line, {"Path", "PATH", "path"}) && line.find('=') != std::string_view::npos;
}

// The text after the first equals sign.
std::string_view lf_valueOf(std::string_view line) { return line.substr(line.find('=') + 1); }

// A section header begins with '[' after blanks; a value that merely holds the word does not.
bool lf_isSectionHeader(std::string_view line) {
  // An empty or blank line has no first character and is no header.
  const auto first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && line[first] == '[';
}

std::vector<std::string> lf_readLines(const fs::path& file, bool& read) {
  std::vector<std::string> lines;
  std::error_code ec;
  const std::uintmax_t bytes = fs::file_size(file, ec);
  // A failed size query counts as 0 bytes and still reserves 256 lines; whether the file could be
  // read is told by the flag alone.
  lines.reserve(lf_reservedLines(ec ? 0 : bytes));
  read = gf_readExtTextFileToStringVector(file, lines);
  return lines;
}

// A section counts when one of its lines says it is active; then every line of it is looked at.
template <typename PerLine>
void lf_evaluateSection(const std::vector<std::string>& lines, PerLine perLine) {
  // Two passes are needed because the line that activates a section may stand below its path line.
  bool active = false;
  for (const std::string& line : lines) gf_lineSetsActiveTrue(active, line);
  if (!active) return;
  for (const std::string& line : lines) perLine(line);
}

// Handles one line of either cfg file; opensSection matters only when the line is a header. With
// "[Package.0]", a path line, an active line and "[Package.1]", the path is evaluated when
// "[Package.1]" arrives.
template <typename PerLine>
void lf_parseSectionLine(CfgSectionReader& reader, const std::string& line, bool opensSection,
                         std::initializer_list<std::string_view> dropped, PerLine perLine) {
  if (lf_isSectionHeader(line)) {
    // For the first header of a file the list is empty, so this does nothing.
    lf_evaluateSection(reader.lines, perLine);
    reader.lines.clear();
    // Another kind of section ([DiscoveryPath.N]) ends the current one and is not read.
    reader.inSection = opensSection;
    return;
  }
  // Lines before the first wanted header are ignored because inSection starts as false.
  if (reader.inSection && !lf_holdsAny(line, dropped)) reader.lines.push_back(line);
}

void lf_addPackageFolder(CfgSectionReader& reader, const std::string& line) { lf_addPathFromLine(line, reader.found); }
void lf_addEntryFolder(CfgSectionReader& reader, const std::string& line) { lf_addSimObjectsEntry(line, reader.found); }

// Reads a section file line by line and evaluates its last section, which no header closes.
// False, logged, when the file cannot be read.
template <typename ParseLine, typename AddFolder>
bool lf_readSectionFile(const fs::path& file, CfgSectionReader& reader, ParseLine parseLine, AddFolder addFolder) {
  gf_writeLog(hvl::format("\nReading {} for AI add-on packages...", file.string()));
  bool read = false;
  const std::vector<std::string> lines = lf_readLines(file, read);
  if (!read) {
    gf_writeLog(file.string() + " not found!");
    return false;
  }
  for (const std::string& line : lines) parseLine(reader, line);
  // The collected lines are not cleared after this, so a reader serves for one file only.
  lf_evaluateSection(reader.lines, [&reader, addFolder](const std::string& line) { addFolder(reader, line); });
  return true;
}

}  // namespace

fs::path lf_addOnsCfgPath() {
  return os::localPath(hvl::format("Lockheed Martin\\Prepar3D v{}\\add-ons.cfg", gf_simMajorVersion()),
                       gf_appDataFolder());
}

fs::path lf_simObjectsCfgPath() {
  return os::localPath(
      hvl::format("C:\\ProgramData\\Lockheed Martin\\Prepar3D v{}\\simobjects.cfg", gf_simMajorVersion()));
}

void lf_readAddOnsCfg(std::vector<std::string>& folders) { lf_readAddOnsCfgFile(lf_addOnsCfgPath(), folders); }

void lf_readSimObjectsCfg(std::vector<std::string>& folders) {
  lf_readSimObjectsCfgFile(lf_simObjectsCfgPath(), folders);
}

void lf_readAddOnsCfgFile(const fs::path& file, std::vector<std::string>& folders) {
  // The list may already hold folders from another source, so only the growth is counted. A
  // package with two SimObjects paths counts as two.
  const std::size_t before = folders.size();
  CfgSectionReader reader;
  // The packages are explored after the whole file has been read, in file order; an unreadable
  // file gives a count of 0.
  if (lf_readSectionFile(file, reader, parseAddOnsCfgLine, lf_addPackageFolder))
    for (const std::string& package : reader.found) lf_explorePackage(package, folders);
  const auto count = static_cast<std::int32_t>(folders.size() - before);
  gf_writeLog(hvl::format("{} AI add-on package{} found", count, gf_pluralS(count)));
}

void parseAddOnsCfgLine(CfgSectionReader& reader, const std::string& line) {
  lf_parseSectionLine(reader, line, lf_holdsAny(line, {"Package", "PACKAGE", "package"}), {"Required", "REQUIRED"},
                      [&reader](const std::string& l) { lf_addPackageFolder(reader, l); });
}

// Only the first equals sign divides key and value, so "Path=D:\a=b" gives the folder "D:\a=b".
void lf_addPathFromLine(const std::string& line, std::vector<std::string>& packageFolders) {
  if (!lf_holdsPathKey(line)) return;
  const std::string_view value = lf_valueOf(line);
  gf_writeLog(hvl::format("path found:{}", value));
  packageFolders.push_back(gf_trim(value));
}

void lf_explorePackage(const std::string& packageFolder, std::vector<std::string>& folders) {
  const std::string fileText = lf_joinWindowsPath(packageFolder, "add-on.xml");
  const fs::path file = os::localPath(fileText);
  // A package without an add-on.xml is passed over without a message. This form of exists throws
  // when the file's state cannot be determined.
  if (!fs::exists(file)) return;
  gf_writeLog(hvl::format("   exploring {}", fileText));
  bool read = false;
  const std::vector<std::string> lines = lf_readLines(file, read);
  if (!read) {
    gf_writeLog(fileText + " not found!");
    return;
  }
  // Each file starts with a fresh state, so a category line at the end of one file cannot affect
  // the next.
  AddOnXmlReader reader{packageFolder, false};
  for (const std::string& line : lines) parseAddOnXmlLine(reader, line, folders);
}

void parseAddOnXmlLine(AddOnXmlReader& reader, const std::string& line, std::vector<std::string>& folders) {
  // The path is expected on the line right after the category line. This branch must come first
  // and return: a path such as "SimObjects\Airplanes" holds the category word itself and would
  // otherwise mark the following line as a path too.
  if (reader.simObjectsNext) {
    reader.simObjectsNext = false;
    const std::string path = gf_extractPath(line);
    // The word is spent even if the line has no path or names an excluded package; the reader then
    // waits for the next category line.
    if (path.empty() || lf_holdsAny(path, {"Lights Reborn", "Aerosoft Geneva Professional"})) return;
    gf_writeLog(hvl::format("      Simobjects found:{}", path));
    // The simulator takes a relative component path from the folder of the add-on.xml.
    folders.push_back(lf_isAbsoluteWindowsPath(path) ? path : lf_joinWindowsPath(reader.packageFolder, path));
    return;
  }
  if (lf_holdsAny(line, {"SimObjects", "SIMOBJECTS", "Simobjects", "simobjects"})) reader.simObjectsNext = true;
}

void lf_readSimObjectsCfgFile(const fs::path& file, std::vector<std::string>& folders) {
  // A missing simobjects.cfg ends the search without a log line, whereas a missing add-ons.cfg is
  // logged as not found.
  if (!fs::exists(file)) return;
  const std::size_t before = folders.size();
  CfgSectionReader reader;
  if (lf_readSectionFile(file, reader, parseSimObjectsCfgLine, lf_addEntryFolder))
    folders.insert(folders.end(), reader.found.begin(), reader.found.end());
  gf_writeLog(hvl::format("{} AI add-on packages found", folders.size() - before));
}

void parseSimObjectsCfgLine(CfgSectionReader& reader, const std::string& line) {
  // Title lines are dropped because free text can look like a path key: "Title=Flight Path Tools"
  // holds both "Path" and an equals sign.
  lf_parseSectionLine(reader, line, lf_holdsAny(line, {"Entry", "ENTRY"}), {"Title", "Required"},
                      [&reader](const std::string& l) { lf_addEntryFolder(reader, l); });
}

void lf_addSimObjectsEntry(const std::string& line, std::vector<std::string>& folders) {
  if (!lf_holdsPathKey(line)) return;
  std::string value = gf_trim(lf_valueOf(line));
  // An entry outside a SimObjects folder is taken as written, even when it is relative.
  if (line.find("SimObjects") == std::string::npos) {
    folders.push_back(std::move(value));
    return;
  }
  // Entries that name one of these categories are left out, so "Path=SimObjects\Airplanes" adds
  // nothing while "Path=SimObjects\Traffic" is joined below the simulator's folder.
  if (lf_holdsAny(line, {"Airplanes", "Avatars", "Rotorcraft", "GroundVehicles", "Boats", "Animals", "Misc",
                         "Submersible", "Weapons", "Countermeasures"}))
    return;
  folders.push_back(lf_isAbsoluteWindowsPath(value) ? value : lf_joinWindowsPath(SIM_INSTALL_PATH.value(), value));
}

std::size_t lf_reservedLines(std::uintmax_t bytes) {
  // Comparing before adding keeps bytes + 256 from overflowing for a huge size. A file of 100
  // bytes gives 356 lines, one of 3900 bytes would give 4156 and is cut to 4096.
  const std::uintmax_t wanted = bytes > reservedLinesCap ? reservedLinesCap : bytes + 256;
  return static_cast<std::size_t>(std::min(wanted, reservedLinesCap));
}

bool lf_isAbsoluteWindowsPath(std::string_view path) {
  // One leading separator is enough, which also covers network paths with two.
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return true;
  // The cast is required because isalpha is undefined for negative char values, which non-ASCII
  // letters can have.
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 && path[1] == ':';
}

std::string lf_joinWindowsPath(std::string_view folder, std::string_view name) {
  // An absolute name replaces the folder altogether. The test for an empty folder also protects
  // the call of back() below.
  if (folder.empty() || lf_isAbsoluteWindowsPath(name)) return std::string(name);
  std::string joined(folder);
  // An existing separator of either kind is kept: "D:\Pkg" and "D:\Pkg\" both give
  // "D:\Pkg\add-on.xml" for the name "add-on.xml".
  if (joined.back() != '\\' && joined.back() != '/') joined += '\\';
  joined += name;
  return joined;
}

}  // namespace hvl
