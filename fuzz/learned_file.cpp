// A learned parking file through its reader, merged over two stands of the airport's own file.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "airports/airport_file.h"
#include "airports/learned_parking.h"
#include "airports/parking_position.h"
#include "airports/reset.h"
#include "shell/reset.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  // setUp() has to come first: scratch() is an empty path until then.
  const auto file =
      hvl_fuzz::writeFile(hvl_fuzz::scratch() / "work" / "learned" / "EHAM.xml", hvl_fuzz::asText(data, size));
  const hvl::ApfHeader header{"Test Field", "stock", 300};
  // Built anew for each input, since lf_readLearned gets the list by reference and one input's
  // merge must not reach the next.
  std::vector<hvl::ParkingPosition> stands{
      hvl::ParkingPosition::make("A1", {}, 52.30, 4.76, 0.0, 20.0, false, false, false),
      hvl::ParkingPosition::make("B2", {}, 52.31, 4.77, 0.0, 30.0, false, false, false)};
  std::atomic<bool> handmade{false};
  static_cast<void>(hvl::lf_readLearned(file, header, stands, handmade));
  hvl::gf_resetAirportsState(hvl::ResetScope::whole);
  hvl::gf_resetShellState(hvl::ResetScope::whole);
  // Removes the learned file just written along with anything else left in there. The folder
  // itself stays, because it is the working folder of the process.
  hvl_fuzz::emptyFolder(hvl_fuzz::scratch() / "work");
  hvl_fuzz::emptyFolder(hvl_fuzz::scratch() / "appdata");
  return 0;
}
