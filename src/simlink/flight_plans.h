#pragma once
// The AI aircraft's flight plan files: one small AceXML file per AI object in a folder that
// lives from the session start to the exit, which removes it with every file in it.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "refdata/aircraft_identity.h"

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

// Where flightPlanFolder lies: the data folder followed by orig_dest.
std::filesystem::path gf_flightPlanFolderPath();

// Sets flightPlanFolder and creates it (and the data folder) when missing. True when it is a
// folder afterwards. A file system failure throws std::filesystem::filesystem_error for the
// session run to report.
bool gf_createFlightPlanFolders();

// Removes flightPlanFolder with everything in it. A failure is logged and the folder stays
// until the next removal. True when no folder is left.
bool gf_removeFlightPlanFolder();

// "IFR" for business jets, large and heavy aircraft; "VFR" for every other category.
std::string_view gf_flightRule(AircraftCategory category);

// "{}.pln" of the object id, to be joined to flightPlanFolder.
std::filesystem::path gf_flightPlanFileName(std::uint32_t objectId);

// flightPlanFolder joined with the object's file name.
std::filesystem::path gf_flightPlanPath(std::uint32_t objectId);

// Writes the eight lines of the flight plan from the route's two ends (escaped as XML text),
// CR LF after each, in one piece over any earlier file at the path. False when the file was
// not written.
bool gf_writeFlightPlan(const std::filesystem::path& path, const Route& route, AircraftCategory category);

// Deletes the object's flight plan file, when there is one. True when none is left.
bool gf_removeFlightPlanFile(std::uint32_t objectId);

}  // namespace hvl
