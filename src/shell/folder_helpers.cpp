#include "shell/folder_helpers.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "platform/os/clock.h"
#include "shell/string_helpers.h"

namespace hvl {

namespace fs = std::filesystem;

namespace {

// Calls visit (entry) for each entry of the folder. statusOperation names the error of a status
// query that fails (a missing target, such as a dangling link, is no failure).
template <typename Visit>
void lf_forEachEntry(const fs::path& folder, const char* statusOperation, bool missingIsEmpty, Visit visit) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (missingIsEmpty && ec == std::errc::no_such_file_or_directory) return;
    throw fs::filesystem_error("directory_iterator::directory_iterator", folder, ec);
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) throw fs::filesystem_error("directory_iterator::operator++", folder, ec);
    std::error_code statusEc;
    const fs::file_status status = it->status(statusEc);
    if (status.type() == fs::file_type::none) throw fs::filesystem_error(statusOperation, it->path(), statusEc);
    visit(*it, status);
  }
  if (ec) throw fs::filesystem_error("directory_iterator::operator++", folder, ec);
}

}  // namespace

std::atomic<int> workerLimit{1};
std::atomic<int> workerCount{0};

bool gf_removeIfExists(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) throw fs::filesystem_error("remove", path, ec);
  return true;
}

std::size_t gf_countFiles(const fs::path& folder) {
  std::size_t count = 0;
  lf_forEachEntry(folder, "directory_entry::status", true, [&](const fs::directory_entry&, const fs::file_status& s) {
    if (fs::is_regular_file(s)) ++count;
  });
  return count;
}

std::vector<std::string> gf_listXmlFiles(const fs::path& folder) {
  std::vector<std::string> names;
  names.reserve(512);
  lf_forEachEntry(folder, "status", false, [&](const fs::directory_entry& entry, const fs::file_status& s) {
    if (!fs::is_regular_file(s)) return;
    const fs::path& path = entry.path();
    if (!gf_equalsUpper(".XML", path.extension().string())) return;
    std::string stem = path.stem().string();
    if (gf_characterCount(stem) == 4) names.push_back(std::move(stem));
  });
  return names;
}

void gf_waitForWorkerSlot() {
  // A limit below 1 would never free a slot; one worker at a time is the least that makes progress.
  while (workerCount.load() >= std::max(workerLimit.load(), 1)) {
    os::clock().sleepFor(std::chrono::microseconds(10));
  }
}

void gf_workerDone() { --workerCount; }

}  // namespace hvl
