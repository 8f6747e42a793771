#include "refdata/update_check.h"

namespace hvl {

const std::filesystem::path installerFile = "install_new_version.exe";

std::string gf_updateBaseUrl() { return {}; }
std::string gf_updateFolderUrl() { return gf_updateBaseUrl() + "P3D/"; }
void gf_checkForUpdate() {}
bool lf_downloadInstaller(const ProgramVersion&) { return false; }
bool gf_downloadDbase(const std::filesystem::path&) { return false; }
bool gf_downloadAigRegcodes(const std::filesystem::path&) { return false; }

}  // namespace hvl
