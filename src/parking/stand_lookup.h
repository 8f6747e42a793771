#pragma once
#include <string>

namespace hvl {

// The name of the park airport's stand nearest to the position within 55 m while the user
// aircraft is on the ground and the stands are loaded; else empty.
std::string gf_standNameAt(double lat, double lon);

}  // namespace hvl
