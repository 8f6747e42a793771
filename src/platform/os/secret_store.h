#pragma once
// The user's credential for the live traffic service, kept out of the settings file: in the
// environment, or in a file of the data folder that only its owner can read.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hvl::os {

inline constexpr const char* serviceKeyVariable = "VNTR_SERVICE_KEY";
inline constexpr const char* serviceKeyFileName = "service_key";

// appDataFolder()/VNTR_P3D/service_key; empty when there is no application data folder.
std::filesystem::path serviceKeyFile();

// The credential: VNTR_SERVICE_KEY when it is set and not blank, else the first bytes of the
// service key file, trailing white space removed. The file counts only when it is a regular
// file of this user with no permission bits for group or others. Nothing when there is none;
// problem is then empty when nothing was found at all, else it says for the user why the file
// was refused.
std::optional<std::string> readServiceKey(std::string& problem);

// Stores the credential (trailing white space removed) in the service key file, readable and
// writable by its owner only, creating the data folder when it is missing. The file is replaced
// whole. False, with problem set, on failure or for a blank key.
bool writeServiceKey(std::string_view key, std::string& problem);

}  // namespace hvl::os
