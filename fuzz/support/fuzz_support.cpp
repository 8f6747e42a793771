#include "support/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "platform/os/clock.h"

namespace hvl_fuzz {
namespace {

std::filesystem::path scratchFolder;

// A clock that never waits: a reader's pause between requests ends at once.
hvl::os::ManualClock& manualClock() {
  static hvl::os::ManualClock clock;
  return clock;
}

void removeScratch() {
  std::error_code ignored;
  if (!scratchFolder.empty()) std::filesystem::remove_all(scratchFolder, ignored);
}

}  // namespace

void setUp() {
  if (!scratchFolder.empty()) return;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vntr-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder for the fuzz target");
  scratchFolder = pattern;
  std::atexit(&removeScratch);
  for (const char* sub : {"work", "appdata", "drives/c:"}) std::filesystem::create_directories(scratchFolder / sub);
  ::setenv("APPDATA", (scratchFolder / "appdata").c_str(), 1);
  ::setenv("VNTR_DRIVES", (scratchFolder / "drives").c_str(), 1);
  ::setenv("VNTR_REGISTRY", (scratchFolder / "registry.txt").c_str(), 1);
  ::setenv("VNTR_UI", "headless", 1);
  std::filesystem::current_path(scratchFolder / "work");
  // Installed for the whole run; the real clock never comes back.
  static hvl::os::ScopedClock installed(manualClock());
}

const std::filesystem::path& scratch() { return scratchFolder; }

std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

std::filesystem::path writeFile(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("the fuzz input could not be written");
  return path;
}

void emptyFolder(const std::filesystem::path& folder) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

std::pair<std::string_view, std::string_view> splitAt(std::string_view input, std::string_view separator) {
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    const std::size_t lineEnd = end == std::string_view::npos ? input.size() : end;
    if (input.substr(start, lineEnd - start) == separator) {
      const std::size_t rest = end == std::string_view::npos ? input.size() : end + 1;
      return {input.substr(0, start), input.substr(rest)};
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return {input, {}};
}

}  // namespace hvl_fuzz
