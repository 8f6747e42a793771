// Writes scenery .BGL files; see bgl_writer/scenery_set.h.
#include <iostream>
#include <string>
#include <vector>

#include "bgl_writer/scenery_set.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return hvl::bglfix::runMakeBgl(args, std::cout, std::cerr);
}
