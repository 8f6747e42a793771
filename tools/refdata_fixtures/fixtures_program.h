#pragma once
// make_reference_fixtures: writes the airports database of an installation and a whole update
// host tree built from the data tables.
#include <charconv>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace hvl::fixtures {

inline constexpr int programBadArguments = 2;
inline constexpr int programFailed = 1;

// The whole text as a number; nothing for an empty text, any other character or a value out of
// range.
template <typename T>
std::optional<T> argumentNumber(const std::string& text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// The frame of a generator program: parse (args, arguments) gives the command line's problem,
// which goes to err with the usage (programBadArguments); otherwise run (arguments) gives the
// result, and an exception goes to err (programFailed). Each line starts with the name.
template <typename Arguments, typename Parse, typename Run>
int runGeneratorProgram(const char* name, const char* usage, const std::vector<std::string>& args, std::ostream& err,
                        Parse parse, Run run) {
  Arguments arguments;
  if (const std::optional<std::string> problem = parse(args, arguments)) {
    err << name << ": " << *problem << '\n' << usage;
    return programBadArguments;
  }
  try {
    return run(arguments);
  } catch (const std::exception& e) {
    err << name << ": " << e.what() << '\n';
    return programFailed;
  }
}

// args without the program name. 0 when written, programBadArguments for a bad command line
// (with the usage on err), programFailed when building or writing failed.
int runMakeReferenceFixtures(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace hvl::fixtures
