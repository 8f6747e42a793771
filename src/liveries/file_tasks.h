#pragma once
// The per-file work of the livery scan: the two parsing tasks that the folder walk runs on its
// worker threads, and the merge that takes their results on the start-up thread.
#include <filesystem>

#include "liveries/file_liveries.h"

namespace hvl {

// An ordinary aircraft.cfg or sim.cfg. Lowers workerCount (gf_workerDone) as it ends, also by
// an exception.
FileLiveries lf_searchLiveriesinFile(int priority, const std::filesystem::path& file);
// A configuration file of the IVAO model-matching folders; lowers workerCount as above.
FileLiveries lf_searchLiveriesInIvaoFile(int priority, const std::filesystem::path& file);
// Start-up thread: claims the titles of one file's result and appends its liveries to
// scannedLiveries. Called once per file, in walk order.
void lf_mergeFileLiveries(FileLiveries&& result);

}  // namespace hvl
