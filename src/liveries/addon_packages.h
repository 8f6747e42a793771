#pragma once
// The folders of the automatic livery scan, found in the simulator's own files: the SimObjects
// folders of the active add-on packages (add-ons.cfg and each package's add-on.xml) and the
// active entries of simobjects.cfg. The files are read line by line with substring tests.
//
// Folder texts are appended as the files wrote them (Windows paths); whoever tests or walks a
// folder turns its text into a local path with os::localPath, so messages can name the folder
// as the user knows it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hvl {

// One [Package.N] or [Entry.N] section file while it is read.
struct CfgSectionReader {
  bool inSection = false;          // inside a section of the kind the file is read for
  std::vector<std::string> lines;  // collected lines of the current section
  std::vector<std::string> found;  // package folders (add-ons.cfg) or folders (simobjects.cfg)
};

// One add-on.xml while it is read.
struct AddOnXmlReader {
  std::string packageFolder;    // the folder the file lies in, as add-ons.cfg names it
  bool simObjectsNext = false;  // the line before named the SimObjects category
};

// %APPDATA%\Lockheed Martin\Prepar3D v<N>\add-ons.cfg and
// C:\ProgramData\Lockheed Martin\Prepar3D v<N>\simobjects.cfg as local paths.
std::filesystem::path lf_addOnsCfgPath();
std::filesystem::path lf_simObjectsCfgPath();

// Append the SimObjects folders of the active add-on packages, then those of the active
// simobjects.cfg entries; the scan driver calls them in this order.
void lf_readAddOnsCfg(std::vector<std::string>& folders);
void lf_readSimObjectsCfg(std::vector<std::string>& folders);
// The same from a given file.
void lf_readAddOnsCfgFile(const std::filesystem::path& file, std::vector<std::string>& folders);
void lf_readSimObjectsCfgFile(const std::filesystem::path& file, std::vector<std::string>& folders);

void parseAddOnsCfgLine(CfgSectionReader& reader, const std::string& line);
void parseSimObjectsCfgLine(CfgSectionReader& reader, const std::string& line);
// A line with a path key and "=" of an active package section gives a package folder.
void lf_addPathFromLine(const std::string& line, std::vector<std::string>& packageFolders);
void lf_explorePackage(const std::string& packageFolder, std::vector<std::string>& folders);
void parseAddOnXmlLine(AddOnXmlReader& reader, const std::string& line, std::vector<std::string>& folders);
void lf_addSimObjectsEntry(const std::string& line, std::vector<std::string>& folders);

// The lines reserved before a file of that many bytes is read: a line per byte and 256 more,
// but never more than a few thousand.
std::size_t lf_reservedLines(std::uintmax_t bytes);

// Windows path texts: a drive, a leading separator or a local absolute path is absolute; a
// relative name is joined below the folder with a backslash.
bool lf_isAbsoluteWindowsPath(std::string_view path);
std::string lf_joinWindowsPath(std::string_view folder, std::string_view name);

}  // namespace hvl
