/*
 * Turns text into encoded bytes, writes files and folders, and counts the entries that are new on
 * disk. The bytes encodeLines returns are in the form Recorder::file writes out unchanged. A path
 * enters written_ only if it was absent before the write and lies below a root, and the counts
 * read the recorded lists alone. Roots must therefore be added before anything below them is
 * written, as nothing is recorded afterwards. Draw stands apart and yields repeatable numbers.
 */
#include "sim_install_gen/writing.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "shell/string_helpers.h"

namespace hvl::siminstall::detail {

std::uint64_t Draw::next() {
  // splitmix64
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::string utf16leWithBom(std::string_view utf8) {
  std::string out("\xFF\xFE", 2);
  // Low byte first, to agree with the FF FE mark.
  const auto unit = [&](std::uint32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp = 0;
    std::size_t length = 1;
    if (b < 0x80) cp = b;
    else if ((b & 0xE0) == 0xC0) cp = b & 0x1F, length = 2;
    else if ((b & 0xF0) == 0xE0) cp = b & 0x0F, length = 3;
    else if ((b & 0xF8) == 0xF0) cp = b & 0x07, length = 4;
    else throw std::runtime_error("text for a UTF-16 file is no UTF-8");
    // Checked before the continuation bytes are read, so the loop below cannot index past the
    // view. E2 82 AC has length 3 and gives 0x02, 0x82, then 0x20AC.
    if (i + length > utf8.size()) throw std::runtime_error("text for a UTF-16 file ends inside a character");
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(utf8[i + k]);
      if ((c & 0xC0) != 0x80) throw std::runtime_error("text for a UTF-16 file is no UTF-8");
      cp = (cp << 6) | (c & 0x3F);
    }
    i += length;
    // Code points beyond 16 bits become a surrogate pair: 0x1F600 leaves 0xF600, which gives D83D
    // and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

std::string encodeLines(const std::vector<std::string>& lines, Encoding encoding, bool crlf) {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += crlf ? "\r\n" : "\n";
  }
  switch (encoding) {
    case Encoding::utf8Bom:
      return "\xEF\xBB\xBF" + text;
    case Encoding::utf16le:
      return utf16leWithBom(text);
    // Both leave the bytes as the caller passed them; no code page conversion happens here.
    case Encoding::utf8:
    case Encoding::ansi:
      break;
  }
  return text;
}

// Compares whole elements, so /a/bc is not below /a/b, and a path is not below itself. It works on
// the text alone, which is why Recorder normalises paths first.
bool isBelow(const std::filesystem::path& path, const std::filesystem::path& dir) {
  auto p = path.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++p) {
    if (d->empty()) continue;  // the empty last element of a path ending in a separator
    if (p == path.end() || *p != *d) return false;
  }
  return p != path.end();
}

bool Recorder::belowARoot(const std::filesystem::path& p) const {
  return std::any_of(roots_.begin(), roots_.end(), [&](const auto& root) { return isBelow(p, root); });
}

void Recorder::folder(const std::filesystem::path& dir) {
  const auto normal = dir.lexically_normal();
  if (known_.contains(normal)) return;
  std::vector<std::filesystem::path> missing;
  // The missing folders are collected before create_directories, since afterwards all of them
  // exist.
  for (auto p = normal; !p.empty() && !std::filesystem::exists(p); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  std::filesystem::create_directories(normal);
  // Collected from the deepest upwards, so the reverse order records parents before children.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (belowARoot(*it) && known_.insert(*it).second) written_.push_back(*it);
  known_.insert(normal);
}

void Recorder::file(const std::filesystem::path& path, std::string_view bytes) {
  const auto normal = path.lexically_normal();
  folder(normal.parent_path());
  // Asked before the stream opens, because opening creates the file.
  const bool existed = std::filesystem::exists(normal);
  std::ofstream out(normal, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close, so an error while flushing the last bytes is caught too.
  if (!out) throw std::filesystem::filesystem_error("write", normal, std::make_error_code(std::errc::io_error));
  if (!existed && belowARoot(normal) && known_.insert(normal).second) {
    written_.push_back(normal);
    files_.insert(normal);
  }
}

std::size_t Recorder::entriesBelow(const std::filesystem::path& dir) const {
  const auto normal = dir.lexically_normal();
  return static_cast<std::size_t>(
      std::count_if(written_.begin(), written_.end(), [&](const auto& p) { return isBelow(p, normal); }));
}

bool isConfigFileName(const std::string& name) {
  const std::string upper = hvl::gf_upperAscii(name);
  return upper == "AIRCRAFT.CFG" || upper == "SIM.CFG";
}

std::size_t Recorder::configFilesBelow(const std::filesystem::path& dir) const {
  const auto normal = dir.lexically_normal();
  // The files_ test keeps out a folder that bears such a name.
  return static_cast<std::size_t>(std::count_if(written_.begin(), written_.end(), [&](const auto& p) {
    return isConfigFileName(p.filename().string()) && isBelow(p, normal) && files_.contains(p);
  }));
}

}  // namespace hvl::siminstall::detail
