#pragma once
// The folders of the automatic add-on airport scan, taken from the simulator's two scenery
// lists: the active areas of scenery.cfg and the paths of scenery_add-ons.xml. Both files are
// read line by line with substring tests. Folder texts are appended as the files wrote them
// (Windows paths, relative Local values joined to the installation folder); whoever tests or
// walks a folder turns its text into a local path with os::localPath.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hvl {

// One scenery.cfg while it is read.
struct SceneryCfgReader {
  bool inArea = false;             // after an [Area.NNN] header, before the next header
  std::vector<std::string> lines;  // trimmed lines collected for the current area
};

// C:\ProgramData\Lockheed Martin\Prepar3D v<N>\scenery.cfg and ...\scenery_add-ons.xml, as the
// simulator names them and as local paths.
std::string lf_sceneryCfgText();
std::string lf_sceneryAddonsXmlText();

// Append the Local folders of the active, non-stock areas of scenery.cfg, then every path of
// scenery_add-ons.xml; the add-on airport scan calls them in this order. True when the file
// was read (a missing list contributes nothing).
bool lf_readSceneryCfg(std::vector<std::string>& folders);
bool lf_readSceneryAddonsXml(std::vector<std::string>& folders);
// The same from a given file; the text names it in the log.
bool lf_readSceneryCfgFile(const std::filesystem::path& file, std::string_view shownAs,
                           std::vector<std::string>& folders);
bool lf_readSceneryAddonsXmlFile(const std::filesystem::path& file, std::string_view shownAs,
                                 std::vector<std::string>& folders);

void lf_takeSceneryCfgLine(SceneryCfgReader& reader, const std::string& line, std::vector<std::string>& folders);
void lf_evaluateAreaSection(const std::vector<std::string>& lines, std::vector<std::string>& folders);
void lf_takeLocalPathLine(const std::string& line, std::vector<std::string>& folders);
void lf_takeAddonPathLine(const std::string& line, std::vector<std::string>& folders);

// Whether the path names a stock scenery area (cities, world, region and base folders).
bool lf_isStockSceneryPath(std::string_view path);

// The simulator's own scenery folder as text (SIM_INSTALL_PATH joined with Scenery), empty
// without an installation path: a bare "Scenery" would refuse every add-on that mentions it.
std::string lf_stockSceneryText();

// A relative Windows path below a folder, joined with a backslash; an absolute one (drive,
// leading separator) stays as it is.
bool lf_isAbsoluteSceneryPath(std::string_view path);
std::string lf_joinSceneryPath(std::string_view folder, std::string_view name);

}  // namespace hvl
