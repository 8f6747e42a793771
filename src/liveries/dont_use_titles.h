#pragma once
// Titles that must never become a livery, read from the registration files at the start of a
// rescan. Filled before the scan workers start and emptied after they end; the workers read it
// without a lock.
#include <string>
#include <unordered_set>

namespace hvl {

extern std::unordered_set<std::string> dontUseTitles;

bool lf_isDontUseTitle(const std::string& title);

}  // namespace hvl
