#pragma once
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace hvl {

// Removes the file when it is there. True when it was absent or is gone now; a failing removal
// throws std::filesystem::filesystem_error ("remove").
bool gf_removeIfExists(const std::filesystem::path& path);

// The regular files directly in the folder (subfolders are not entered); 0 for a missing folder.
std::size_t gf_countFiles(const std::filesystem::path& folder);

// The names without extension of the files directly in the folder that look like "ICAO.xml"
// (four characters, extension .xml in any case), in listing order. The folder must exist.
std::vector<std::string> gf_listXmlFiles(const std::filesystem::path& folder);

// Scan worker threads: the most that may run at once, and those running now.
extern std::atomic<int> workerLimit;
extern std::atomic<int> workerCount;

// Blocks until fewer than workerLimit scan workers run; the caller then increments workerCount.
void gf_waitForWorkerSlot();
// Called by each scan worker as it ends.
void gf_workerDone();

}  // namespace hvl
