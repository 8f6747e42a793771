/*
 * Reads environment variables and derives the per-user data folder from the first candidate that
 * is set and not empty.
 */
#include "platform/os/app_data.h"

#include <cstdlib>

namespace hvl::os {

std::optional<std::string> getEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // Copied, because a later change to the environment may invalidate the pointer.
  return std::string(value);
}

std::filesystem::path appDataFolder() {
  if (auto appData = getEnv("APPDATA"); appData && !appData->empty()) return std::filesystem::path(*appData);
  if (auto xdg = getEnv("XDG_CONFIG_HOME"); xdg && !xdg->empty()) return std::filesystem::path(*xdg);
  if (auto home = getEnv("HOME"); home && !home->empty()) return std::filesystem::path(*home) / ".config";
  return {};
}

}  // namespace hvl::os
