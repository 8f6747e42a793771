#pragma once
// What one configuration file gave the scan. The workers parse files in parallel; the titles
// are claimed when the results are merged in walk order, so that of two sections with one
// title the same one wins in every scan.
#include <string>
#include <vector>

#include "liveries/livery_data.h"

namespace hvl {

struct SectionLiveries {
  std::string title;
  std::vector<LiveryData> liveries;  // one per airline code, in code order
  // Reported once per livery of the section when its title was taken by an earlier section.
  std::string duplicateLine;
};

// The sections of one file in file order.
using FileLiveries = std::vector<SectionLiveries>;

}  // namespace hvl
