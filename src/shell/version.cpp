#include "shell/version.h"

#include "platform/format.h"

namespace hvl {

const ProgramVersion programVersion{10, 8, 2};

std::string ProgramVersion::toString() const { return hvl::format("{}.{}.{}", major, minor, patch); }

}  // namespace hvl
