#pragma once
// The generator's file writing: every folder and file it creates is recorded, so the manifest
// counts what was written without walking the disk afterwards.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hvl::siminstall::detail {

enum class Encoding { utf8, utf8Bom, utf16le, ansi };

// Small, fully specified generator: the same numbers for a seed on every platform and library.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL) {}
  std::uint64_t next();
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
  bool percent(unsigned p) { return below(100) < p; }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[below(items.size())];
  }

 private:
  std::uint64_t state_;
};

// UTF-8 to UTF-16 little endian with its byte-order mark. Throws std::runtime_error for bytes
// that are no UTF-8.
std::string utf16leWithBom(std::string_view utf8);
// The lines joined with the line end and encoded.
std::string encodeLines(const std::vector<std::string>& lines, Encoding encoding, bool crlf);

class Recorder {
 public:
  // Creates the folder and its missing parents; records those below one of the roots.
  void folder(const std::filesystem::path& dir);
  void file(const std::filesystem::path& path, std::string_view bytes);
  void addRoot(const std::filesystem::path& root) { roots_.push_back(root.lexically_normal()); }

  const std::vector<std::filesystem::path>& written() const { return written_; }
  // Entries written strictly below dir.
  std::size_t entriesBelow(const std::filesystem::path& dir) const;
  std::size_t configFilesBelow(const std::filesystem::path& dir) const;

 private:
  bool belowARoot(const std::filesystem::path& p) const;
  std::vector<std::filesystem::path> roots_;
  std::vector<std::filesystem::path> written_;
  std::set<std::filesystem::path> known_;
  std::set<std::filesystem::path> files_;
};

// The name the livery walk takes as a configuration file (aircraft.cfg, sim.cfg in any case).
bool isConfigFileName(const std::string& name);
bool isBelow(const std::filesystem::path& path, const std::filesystem::path& dir);

}  // namespace hvl::siminstall::detail
