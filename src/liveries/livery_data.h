#pragma once
// One installed AI livery as the scan finds it and the livery cache keeps it, and the list of
// them that lives from the scan (or the cache read) until the livery indexes are built.
#include <cstdint>
#include <list>
#include <string>

namespace hvl {

struct LiveryData {
  std::string airl;  // ICAO airline; "ZZZ" generic, "PVT" private
  std::string type;  // ICAO type designator
  std::string title;
  std::string atcid;          // registration; empty when the livery has none
  std::int32_t priority = 0;  // rank 1..10 of the folder it was found in; 0 when read from the cache
  bool cargo = false;
};

// Start-up thread only; the scan workers hand their results over.
extern std::list<LiveryData> scannedLiveries;

// Equal title, airline, type and registration and the same cargo flag; the rank is ignored.
bool isSameLivery(const LiveryData& a, const LiveryData& b);
// By airline, type, registration and title, each byte-wise.
bool isLiveryBefore(const LiveryData& a, const LiveryData& b);
// Sorts the list by isLiveryBefore (stable) and drops each record equal to the one before it,
// so that of a run of equal records the first stays.
void lf_sortAndUniqueLiveries(std::list<LiveryData>& liveries);

}  // namespace hvl
