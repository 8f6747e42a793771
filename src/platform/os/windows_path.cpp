/*
 * Turns a Windows-style path into a local one by choosing a starting folder from its prefix and
 * then walking the names one at a time. Each name is looked up in the folder reached so far, so a
 * case corrected early on applies to all that follows. The lookup reads the disk on every call and
 * keeps nothing, and its answer depends on the environment and, for relative paths without a base,
 * on the working folder.
 */
#include "platform/os/windows_path.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace os {

namespace {

namespace fs = std::filesystem;

std::string envValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares byte by byte, so letters outside ASCII must match exactly.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// The name as it is on disk below folder: as written when it exists, else the first entry that
// differs only in ASCII letter case, else as written.
std::string nameOnDisk(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still counts as an existing name.
  if (fs::exists(fs::symlink_status(folder / name, ec))) return name;
  // Folder order is unspecified: if both Model and MODEL exist and model is asked for, either may
  // be returned. A folder that is missing or unreadable leaves the name as written.
  fs::directory_iterator it(folder, ec);
  if (ec) return name;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string candidate = it->path().filename().string();
    if (equalsIgnoringCase(candidate, name)) return candidate;
  }
  return name;
}

std::vector<std::string> splitNames(std::string_view text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // Runs one step past the end so that the last name is added too. Empty names are dropped, so
  // leading, doubled and trailing separators vanish: \\srv\\a/ gives srv and a.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !isSeparator(text[i])) continue;
    if (i > start) names.emplace_back(text.substr(start, i - start));
    start = i + 1;
  }
  return names;
}

}  // namespace

std::filesystem::path driveRoot() {
  // An empty variable counts as unset in each of these steps.
  if (std::string drives = envValue("VNTR_DRIVES"); !drives.empty()) return fs::path(drives);
  if (std::string prefix = envValue("WINEPREFIX"); !prefix.empty()) return fs::path(prefix) / "dosdevices";
  if (std::string home = envValue("HOME"); !home.empty()) return fs::path(home) / ".wine" / "dosdevices";
  return fs::path(".wine") / "dosdevices";
}

std::filesystem::path localPath(std::string_view windowsPath, const std::filesystem::path& base) {
  try {
    fs::path result;
    std::string_view rest = windowsPath;
    bool relative = false;
    // What follows the colon need not be a separator, so C:Sim and C:\Sim give the same path. The
    // drive letter is lowered because the folders are named that way.
    if (rest.size() >= 2 && isDriveLetter(rest[0]) && rest[1] == ':') {
      result = driveRoot() / std::string{lowerAscii(rest[0]), ':'};
      rest.remove_prefix(2);
    } else if (rest.size() >= 2 && rest[0] == '\\' && rest[1] == '\\') {
      // Must be tested before the single backslash, which would send a share to drive C.
      result = driveRoot() / "unc";
    } else if (!rest.empty() && rest[0] == '\\') {
      result = driveRoot() / "c:";
    } else if (!rest.empty() && rest[0] == '/') {
      result = fs::path("/");
    } else {
      std::error_code ec;
      result = base.empty() ? fs::current_path(ec) : base;
      relative = true;
    }
    // ".." never climbs above the drive or the share; a relative path may leave its base.
    const fs::path top = relative ? result.root_path() : result;
    for (std::string name : splitNames(rest)) {
      if (name == ".") continue;
      // Tested before the trailing dots are stripped, or ".." would be emptied and skipped. The
      // step is made on the text of the path, without resolving links.
      if (name == "..") {
        if (result != top && result.has_parent_path()) result = result.parent_path();
        continue;
      }
      while (!name.empty() && name.back() == '.') name.pop_back();
      // A name made only of dots, such as "...", is empty by now and adds nothing.
      if (name.empty()) continue;
      result /= nameOnDisk(result, name);
    }
    return result;
  } catch (const std::exception&) {
    // Out of memory or a path the library cannot form: the text as it stands names nothing.
    return fs::path(std::string(windowsPath));
  }
}

}  // namespace os
