#pragma once
// The folder of the AI aircraft's flight plan files. It lives from the session start to the
// exit, which removes it with every file in it.
#include <filesystem>
#include <mutex>

namespace hvl {

// A path set on one thread and read on others; a reader gets a whole copy.
class SharedPath {
 public:
  SharedPath() = default;
  SharedPath(const SharedPath&) = delete;
  SharedPath& operator=(const SharedPath&) = delete;

  std::filesystem::path get() const {
    std::lock_guard lock(mutex_);
    return path_;
  }
  void set(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
  }

 private:
  mutable std::mutex mutex_;  // a leaf
  std::filesystem::path path_;
};

// The data folder followed by orig_dest; empty until the first session start.
extern SharedPath flightPlanFolder;

// Sets flightPlanFolder and creates it (and the data folder) when missing. True when the folder
// exists afterwards; a file system failure is logged and gives false.
bool gf_createFlightPlanFolders();

// Removes flightPlanFolder with everything in it. A failure is logged and the folder stays
// until the next removal.
void gf_removeFlightPlanFolder();

}  // namespace hvl
