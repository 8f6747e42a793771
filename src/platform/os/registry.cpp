/*
 * Answers registry-style queries by parsing the whole text file again on each open and each value
 * read, so no cache or lock exists and an edit to the file shows at the next call. Lines become
 * upper-cased entries in file order, and lookups upper-case their arguments too, which makes plain
 * equality case-blind. Opening a key stores only its normalised path in the RegKey; reading a
 * value then searches for that path plus the name, so a successful open must come first.
 */
#include "platform/os/registry.h"

#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/os/app_data.h"
#include "platform/os/text_convert.h"

namespace hvl::os {
namespace {

struct Entry {
  std::u16string key;    // upper-cased, root spelled HKEY_LOCAL_MACHINE, no trailing backslash
  std::u16string name;   // upper-cased value name; empty for a key line
  std::u16string value;  // as written
  std::uint32_t type = regSz;
  bool isValue = false;
};

// Folds ASCII letters only. Other letters keep their case, so a key with an accented letter must
// be spelled the same in the file and in the query.
std::u16string upper(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return out;
}

std::u16string trim(std::u16string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t' || s[b] == u'\r')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r')) --e;
  return std::u16string(s.substr(b, e - b));
}

std::u16string normaliseRoot(std::u16string key) {
  static const std::u16string shortRoot = u"HKLM\\";
  if (key.rfind(shortRoot, 0) == 0) key = u"HKEY_LOCAL_MACHINE\\" + key.substr(shortRoot.size());
  while (!key.empty() && key.back() == u'\\') key.pop_back();
  return key;
}

// Yields nothing for blank lines, comments, malformed UTF-8 and values without a key path, so one
// bad line costs only itself and the rest of the file still loads.
std::optional<Entry> parseLine(const std::string& raw) {
  std::u16string line;
  try {
    line = trim(utf8ToUtf16(raw));
  } catch (const ConversionError&) {
    return std::nullopt;
  }
  if (line.empty() || line[0] == u'#' || line[0] == u';') return std::nullopt;
  Entry e;
  // The first equals sign splits the line, so a value may contain more of them but a value name
  // may not: A\B = x=y gives the value x=y.
  const auto eq = line.find(u'=');
  if (eq == std::u16string::npos) {
    e.key = normaliseRoot(upper(line));
    return e;
  }
  std::u16string left = trim(std::u16string_view(line).substr(0, eq));
  e.value = trim(std::u16string_view(line).substr(eq + 1));
  if (!left.empty() && left.back() == u')') {
    const auto open = left.rfind(u'(');
    if (open != std::u16string::npos) {
      // The length leaves out both brackets: in "P (REG_SZ)" open is 2 and the size 10, so 10 - 2
      // - 2 = 6 characters remain. A type other than the two known ones becomes 0, which
      // regGetValue refuses whatever the flags.
      const auto typeName = upper(left.substr(open + 1, left.size() - open - 2));
      if (typeName == u"REG_EXPAND_SZ") e.type = regExpandSz;
      else if (typeName != u"REG_SZ") e.type = 0;
      left = trim(std::u16string_view(left).substr(0, open));
    }
  }
  // The last backslash parts key from name, so a left side ending in a backslash gives an empty
  // name, which an empty valueName finds.
  const auto slash = left.rfind(u'\\');
  if (slash == std::u16string::npos) return std::nullopt;
  e.key = normaliseRoot(upper(left.substr(0, slash)));
  e.name = upper(left.substr(slash + 1));
  e.isValue = true;
  return e;
}

// A file that cannot be opened gives an empty list, which callers report as errorFileNotFound.
std::vector<Entry> readEntries() {
  std::vector<Entry> entries;
  std::ifstream in(registryFile(), std::ios::binary);
  std::string raw;
  while (std::getline(in, raw))
    if (auto e = parseLine(raw)) entries.push_back(std::move(*e));
  return entries;
}

std::u16string viewPath(std::u16string_view subKey, std::uint32_t access) {
  std::u16string path = upper(subKey);
  while (!path.empty() && path.back() == u'\\') path.pop_back();
  // Of the access bits only keyWow64_32Key has an effect. With it SOFTWARE\A becomes
  // SOFTWARE\WOW6432NODE\A (9 is the length of "SOFTWARE\"); a path already below that node is not
  // redirected twice.
  if ((access & keyWow64_32Key) != 0 && path.rfind(u"SOFTWARE\\", 0) == 0 &&
      path.rfind(u"SOFTWARE\\WOW6432NODE\\", 0) != 0)
    path = u"SOFTWARE\\WOW6432NODE\\" + path.substr(9);
  return u"HKEY_LOCAL_MACHINE\\" + path;
}

}  // namespace

std::filesystem::path registryFile() {
  if (auto file = getEnv("VNTR_REGISTRY"); file && !file->empty()) return std::filesystem::path(*file);
  return appDataFolder() / programDataFolderName / "registry.txt";
}

long regOpenKeyEx(RegRoot, std::u16string_view subKey, std::uint32_t access, RegKey& key) {
  // Reset first, so a failed open leaves the key closed even if it was open before.
  key = RegKey{};
  const auto path = viewPath(subKey, access);
  // The backslash test keeps a partial name from matching: with ...\VENDOR\PRODUCT listed,
  // ...\VENDOR opens but ...\VEND does not.
  for (const auto& e : readEntries()) {
    // The key exists when it is listed itself or lies above a listed key.
    if (e.key == path || (e.key.size() > path.size() && e.key.rfind(path, 0) == 0 && e.key[path.size()] == u'\\')) {
      key.path = path;
      key.open = true;
      return errorSuccess;
    }
  }
  return errorFileNotFound;
}

long regGetValue(const RegKey& key, std::u16string_view valueName, std::uint32_t flags, std::uint32_t* type,
                 char16_t* data, std::uint32_t* bytes) {
  if (!key.open) return errorInvalidHandle;
  const auto name = upper(valueName);
  for (const auto& e : readEntries()) {
    // Key lines have empty names and would otherwise match a query for the empty value name. When
    // a value is listed twice, the first line wins.
    if (!e.isValue || e.key != key.path || e.name != name) continue;
    const bool allowed =
        (e.type == regSz && (flags & rrfRtRegSz)) || (e.type == regExpandSz && (flags & rrfRtRegExpandSz));
    if (!allowed) return errorUnsupportedType;
    // Set before the size is checked, so the caller learns the type even when the answer is
    // errorMoreData.
    if (type != nullptr) *type = e.type;
    // Bytes, not characters: a value of 3 characters needs (3 + 1) * 2 = 8.
    const auto needed = static_cast<std::uint32_t>((e.value.size() + 1) * sizeof(char16_t));
    if (bytes == nullptr) return data == nullptr ? errorSuccess : errorMoreData;
    if (data == nullptr) {
      *bytes = needed;
      return errorSuccess;
    }
    if (*bytes < needed) {
      *bytes = needed;
      return errorMoreData;
    }
    std::memcpy(data, e.value.c_str(), needed);
    *bytes = needed;
    return errorSuccess;
  }
  return errorFileNotFound;
}

// Closing a key twice gives errorInvalidHandle the second time, because the first call clears the
// open flag.
long regCloseKey(RegKey& key) {
  if (!key.open) return errorInvalidHandle;
  key = RegKey{};
  return errorSuccess;
}

}  // namespace hvl::os
