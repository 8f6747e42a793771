#pragma once
#include <filesystem>
#include <string>

namespace hvl {

// Evaluated once at static initialisation.
extern const bool p3dV5Installed;
extern const bool p3dV6Installed;

bool gf_isP3dInstalled(int majorVersion);
// The installation folder of the version, or an empty path when the registry does not say.
std::filesystem::path gf_p3dSetupPath(int majorVersion);
// The simulator's major version ("5", "6"): from the installation path, else P3D_VERSION.
std::string gf_simMajorVersion();

}  // namespace hvl
