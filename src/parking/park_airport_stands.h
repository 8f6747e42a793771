#pragma once
// The park airport's stands: loading them from its parking file with the reserved stand, and
// saving what was learned there into its learned file when the airport is closed. Start-up
// thread (an archived file is downloaded on a worker).
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace hvl {

// Occupancy learning may record options at the park airport.
extern bool learningAllowed;
// Options learned since the stands were loaded or last saved.
extern std::atomic<std::int32_t> learnedUpdateCount;

// Below this real quality factor, or with fewer stands than learningStandCount, the park airport
// still learns.
inline constexpr std::int32_t learningQualityLimit = 45;
inline constexpr std::size_t learningStandCount = 20;

// Loads the stands of the park airport and its reserved stand; the empty text, or what went
// wrong ("EHAM not found", the reader's error). Nothing while the file comes from the update
// host on a worker: lf_takeParkAirportStands gives the outcome once it is there.
std::optional<std::string> lf_loadParkAirportStands();
// The outcome of a load that waited for the update host, once it has come (the stands read);
// nothing before, or when the load was dropped.
std::optional<std::string> lf_takeParkAirportStands();

// Writes the park airport's learned file and shows a notice of how it went.
void lf_saveAirportFile();

}  // namespace hvl
