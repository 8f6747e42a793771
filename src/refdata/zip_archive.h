#pragma once
// Read-only access to a zip archive through libzip.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

typedef struct zip zip_t;

namespace hvl {

struct ZipEntry {
  std::uint64_t index = 0;
  std::string name;
  std::uint64_t size = 0;  // uncompressed, as the archive declares it
};

// The result of reading an entry: code is 0 on success, else libzip's error code (or
// ZipArchive::entryTooLarge); text says what went wrong.
struct ZipResult {
  int code = 0;
  std::string text;
  explicit operator bool() const { return code == 0; }
};

class ZipArchive {
 public:
  // An entry that would grow beyond the caller's bound.
  static constexpr int entryTooLarge = -1;

  // Opens the archive read-only, without password and without a consistency check.
  explicit ZipArchive(const std::filesystem::path& file);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  bool isOpen() const { return zip_ != nullptr; }
  // Why the archive did not open.
  const std::string& openError() const { return openError_; }

  // The entries in archive order.
  std::vector<ZipEntry> entries() const;
  // The entry's whole content; fails (leaving text empty) beyond maxBytes.
  ZipResult readText(const ZipEntry& entry, std::string& text, std::uint64_t maxBytes) const;
  // Streams the entry into out in chunks of chunkBytes; fails beyond maxBytes.
  ZipResult streamTo(const ZipEntry& entry, std::ostream& out, std::size_t chunkBytes, std::uint64_t maxBytes) const;

 private:
  template <typename Sink>
  ZipResult lf_readEntry(const ZipEntry& entry, std::size_t chunkBytes, std::uint64_t maxBytes, Sink&& sink) const;

  zip_t* zip_ = nullptr;
  std::string openError_;
};

}  // namespace hvl
