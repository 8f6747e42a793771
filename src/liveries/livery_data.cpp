#include "liveries/livery_data.h"

#include <tuple>

namespace hvl {

std::list<LiveryData> scannedLiveries;
// liveriesScannedFile is defined with the other paths of the file layout (shell/file_layout.cpp).

bool isSameLivery(const LiveryData& a, const LiveryData& b) {
  return a.title == b.title && a.airl == b.airl && a.type == b.type && a.atcid == b.atcid && a.cargo == b.cargo;
}

bool isLiveryBefore(const LiveryData& a, const LiveryData& b) {
  return std::tie(a.airl, a.type, a.atcid, a.title) < std::tie(b.airl, b.type, b.atcid, b.title);
}

void lf_sortAndUniqueLiveries(std::list<LiveryData>& liveries) {
  // list::sort is a stable merge sort.
  liveries.sort(isLiveryBefore);
  liveries.unique(isSameLivery);
}

}  // namespace hvl
