// Draws what the simulated simulator received beside the feed's tracks on one PNG map:
//   trace_map --trace FILE --out FILE.png [--center LAT,LON] [--radius-nm N] [--scenario default|FILE]
#include <iostream>
#include <string>
#include <vector>

#include "trace_map/trace_map.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return hvl::tools::runTraceMap(arguments, std::cout, std::cerr);
}
