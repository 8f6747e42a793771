/*
 * Checks the command line, builds the reference set in memory and writes it below the output
 * folder as an airports file and an update host tree. runGeneratorProgram calls parse first, and a
 * problem found there ends the run before anything is built or written. The work itself runs
 * inside its try block, so an exception from building or writing becomes a message and a failure
 * code. Files written before such a failure stay on disk.
 */
#include "refdata_fixtures/fixtures_program.h"

#include <charconv>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include "platform/format.h"
#include "platform/os/atomic_file.h"
#include "refdata_fixtures/reference_fixtures.h"

namespace hvl::fixtures {

namespace {

constexpr const char* usage =
    "usage: make_reference_fixtures --out DIR [--registrations N] [--seed S] [--version MAJOR.MINOR.PATCH]\n"
    "  writes DIR/input/airports_p3d.xml and the update host tree DIR/host/\n";

// Three numbers of 1 to 9 digits, separated by dots.
bool isDottedVersion(const std::string& text) {
  int fields = 1;
  // Counts the digits of the current number and starts again at a dot. "1..3" fails at the second
  // dot with a count of 0, and "1.2." reaches the end with three fields but no digit in the last.
  std::size_t digits = 0;
  for (const char c : text) {
    if (c == '.') {
      if (digits == 0) return false;
      ++fields;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 9) return false;
    } else {
      return false;
    }
  }
  return fields == 3 && digits > 0;
}

// Options that are not given keep the defaults of these members.
struct Arguments {
  std::filesystem::path out;
  ReferenceOptions reference;
  HostTreeOptions host;
};

// The problem with the command line, or nothing.
std::optional<std::string> parse(const std::vector<std::string>& args, Arguments& parsed) {
  bool haveOut = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name != "--out" && name != "--registrations" && name != "--seed" && name != "--version")
      return hvl::format("unknown argument \"{}\"", name);
    // The name is checked first, so an unknown last argument is reported as unknown and not as
    // lacking a value.
    if (i + 1 == args.size()) return hvl::format("{} needs a value", name);
    const std::string& value = args[++i];
    if (name == "--out") {
      if (value.empty()) return std::string("--out needs a folder");
      parsed.out = value;
      haveOut = true;
    } else if (name == "--registrations") {
      // The text must be a number to its last character: "1e6" stops at the 'e' and "-5" has a
      // sign that an unsigned type does not take, so both give nothing.
      const auto count = argumentNumber<std::size_t>(value);
      // Beyond this the national patterns run out of distinct registrations.
      if (!count || *count == 0 || *count > 2000000)
        return hvl::format("--registrations \"{}\" is not a count from 1 to 2000000", value);
      parsed.reference.registrations = *count;
    } else if (name == "--seed") {
      const auto seed = argumentNumber<std::uint32_t>(value);
      if (!seed)
        return hvl::format("--seed \"{}\" is not a number from 0 to {}", value,
                           std::numeric_limits<std::uint32_t>::max());
      parsed.reference.seed = *seed;
    } else {
      if (!isDottedVersion(value)) return hvl::format("--version \"{}\" is not MAJOR.MINOR.PATCH", value);
      parsed.host.version = value;
    }
  }
  // Tested after the loop, so the options may come in any order.
  if (!haveOut) return std::string("--out is required");
  return std::nullopt;
}

void report(std::ostream& out, const std::filesystem::path& file) {
  // The size is read back from disk, so the file must already be in place; file_size throws when
  // it is not.
  out << hvl::format("wrote {} ({} bytes)\n", file.string(), std::filesystem::file_size(file));
}

}  // namespace

int runMakeReferenceFixtures(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return runGeneratorProgram<Arguments>(
      "make_reference_fixtures", usage, args, err, parse, [&](const Arguments& parsed) {
        const ReferenceSet set = buildReferenceSet(parsed.reference);
        out << hvl::format("reference set (seed {}): {} types, {} airlines, {} airports, {} registrations\n",
                           parsed.reference.seed, set.types.size(), set.airlines.size(), set.airports.size(),
                           set.registrations.size());
        const auto input = parsed.out / "input";
        std::filesystem::create_directories(input);
        const auto airports = input / "airports_p3d.xml";
        if (!os::writeFileAtomically(airports, airportsXml(set)))
          throw std::runtime_error(hvl::format("{} could not be written", airports.string()));
        report(out, airports);
        // The whole tree is written before the loop body first runs, so a failure in it leaves no
        // report line for host files.
        for (const auto& file : writeUpdateHostTree(parsed.out / "host", set, parsed.host)) report(out, file);
        return 0;
      });
}

}  // namespace hvl::fixtures
