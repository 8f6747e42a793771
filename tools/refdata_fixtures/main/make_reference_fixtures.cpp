// Builds the reference fixtures from the data tables; see fixtures_program.h.
#include <iostream>
#include <string>
#include <vector>

#include "refdata_fixtures/fixtures_program.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return hvl::fixtures::runMakeReferenceFixtures(args, std::cout, std::cerr);
}
