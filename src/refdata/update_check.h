#pragma once
// The update host: the program version check with the installer download, and the downloads
// of the reference archives.
#include <filesystem>
#include <string>

#include "shell/version.h"

namespace hvl {

// The unpacked installer of a newer version, in the working folder.
extern const std::filesystem::path installerFile;

// The update host's downloads folder (the UPDATE_HOST setting), always ending in '/'.
std::string gf_updateBaseUrl();
// The folder of the archived airport parking files below it.
std::string gf_updateFolderUrl();

// Throws UserErrorException 99 when the installer of a newer version is ready to run.
void gf_checkForUpdate();
// Fetches and unpacks the installer of that version; true when an entry was unpacked.
bool lf_downloadInstaller(const ProgramVersion& version);

// Fetch their archive, write its text file to target and remove the archive; true on success.
bool gf_downloadDbase(const std::filesystem::path& target);
bool gf_downloadAigRegcodes(const std::filesystem::path& target);

}  // namespace hvl
