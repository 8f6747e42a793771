// The simulated simulator's scenario file through its reader and, when it is valid, the
// simulator it sets up.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/fakesim/scenario.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hvl_fuzz::setUp();
  const auto file = hvl_fuzz::writeFile(hvl_fuzz::scratch() / "input" / "scenario.json", hvl_fuzz::asText(data, size));
  try {
    const hvl::fakesim::Scenario scenario = hvl::fakesim::loadScenario(file);
    static_cast<void>(hvl::fakesim::makeSimulator(scenario));
  } catch (const std::runtime_error&) {
    // Refused with a message naming the file; the default scenario is used.
  }
  return 0;
}
