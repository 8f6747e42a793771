#pragma once
// make_reference_fixtures: writes the airports database of an installation and a whole update
// host tree built from the data tables.
#include <ostream>
#include <string>
#include <vector>

namespace hvl::fixtures {

inline constexpr int programBadArguments = 2;
inline constexpr int programFailed = 1;

// args without the program name. 0 when written, programBadArguments for a bad command line
// (with the usage on err), programFailed when building or writing failed.
int runMakeReferenceFixtures(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hvl::fixtures
