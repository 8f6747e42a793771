#pragma once
// The results of the scan tasks meet here, on the start-up thread, in the order in which the
// walk started the tasks: of all sections with one title the first in walk order gives the
// liveries, whichever worker finished first.
#include <list>

#include "liveries/file_liveries.h"
#include "liveries/livery_data.h"

namespace hvl {

// For each section in order: a title already in seenTitles adds the section's duplicate line to
// the incomplete sections once per livery of the section; any other title is entered and its
// liveries are appended to the list.
void lf_mergeFileLiveries(FileLiveries&& result, std::list<LiveryData>& liveries);

// The same into scannedLiveries.
void lf_mergeFileLiveries(FileLiveries&& result);

}  // namespace hvl
