#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace hvl::os {

// The environment variable's value, or nothing when it is unset.
std::optional<std::string> getEnv(const char* name);

// The user's application data folder: $APPDATA, else $XDG_CONFIG_HOME, else ~/.config.
// Empty when none of them can be found (no HOME either).
std::filesystem::path appDataFolder();

// The program's per-user data folder name below the application data folder.
inline constexpr const char* programDataFolderName = "VNTR_P3D";

}  // namespace hvl::os
