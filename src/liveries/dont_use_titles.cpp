/*
 * Holds the excluded titles and answers exact, case-sensitive lookups in them.
 */
#include "liveries/dont_use_titles.h"

namespace hvl {

std::unordered_set<std::string> dontUseTitles;

bool lf_isDontUseTitle(const std::string& title) { return dontUseTitles.contains(title); }

}  // namespace hvl
