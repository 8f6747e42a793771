// Writes a generated simulator installation; see sim_install_gen.h.
#include <iostream>
#include <string>
#include <vector>

#include "sim_install_gen/sim_install_gen.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return hvl::siminstall::runMakeSimInstall(args, std::cout, std::cerr);
}
