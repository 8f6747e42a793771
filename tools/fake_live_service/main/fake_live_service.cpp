// The fake live traffic service as a program of its own, for the demo and for tests that want
// it in another process:
//   fake_live_service [--port N] [--lifetime SECONDS] [--port-file FILE] [--log FILE]
//                     [--licence KEY ...] [--scenario FILE] [--start-epoch T]
//                     [--fault ENDPOINT=KIND[:ARG] ...]
// It prints "fake live service: <base address>" once it serves, and ends at SIGINT, SIGTERM or
// when its lifetime is over.
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_live_service/fake_live_service.h"
#include "loopback_server/program.h"

namespace {

// main prints this to standard output for --help, and to standard error after the message of a
// failed start.
constexpr const char* kUsage =
    "usage: fake_live_service [--port N] [--lifetime SECONDS] [--port-file FILE] [--log FILE]\n"
    "                         [--licence KEY ...] [--scenario FILE] [--start-epoch T]\n"
    "                         [--fault ENDPOINT=KIND[:ARG] ...]\n"
    "--licence may be given more than once; without it TEST-LICENCE-0001 is accepted.\n"
    "--start-epoch: epoch seconds of the scenario's time 0 (default: its own, else now).\n"
    "--fault spoils every reply of the endpoint; one per endpoint, the last one counts.\n"
    "  ENDPOINT: auth, deauth, traffic, history, parked, weather, nearestmetar\n"
    "  KIND: a status (401, 402, 403, 404, 405, 500 ...), malformed, empty, status-text, data-text,\n"
    "        data-array, dropped, oversized[:BYTES], slow[:MS], stall[:MS] (2000 ms by default),\n"
    "        drip[:MS] (one byte each 500 ms by default), wrrl:MS, rrl:MS (the reply asks for that pause)\n";

using hvl::tools::parseNumber;
using hvl::tools::UsageError;

// What the command line asked for. The scenario file, the start epoch and the licences are kept
// apart from service so that main and parseArguments can apply them in a fixed order, whatever
// order they were given in.
struct Arguments {
  hvl::tools::FakeLiveServiceOptions service;
  hvl::tools::ProgramOptions program{"fake_live_service", "fake live service", {}, {}};
  std::optional<std::filesystem::path> scenarioFile;
  std::optional<double> startEpoch;
  std::vector<std::string> licences;
  std::vector<hvl::tools::LiveFaultSetting> faults;
};

// Reads the arguments as pairs of a name and its value, so a name without a value is an error even
// if the name is unknown.
Arguments parseArguments(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) throw UsageError("missing value after " + std::string(name));
    const std::string_view value = argv[++i];
    // The shared options get the first look at each pair; true means the pair has been dealt with.
    if (hvl::tools::parseProgramArgument(name, value, args.service.port, args.service.lifetime, args.program)) continue;
    if (name == "--licence") {
      if (value.empty()) throw UsageError("empty licence");
      args.licences.emplace_back(value);
    } else if (name == "--fault") {
      // A bad fault text is reported as a UsageError, like the other bad arguments.
      try {
        args.faults.push_back(hvl::tools::parseLiveFault(value));
      } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
      }
    } else if (name == "--scenario") {
      args.scenarioFile = std::filesystem::path(value);
    } else if (name == "--start-epoch") {
      const auto epoch = parseNumber<double>(value, "start epoch");
      // The negated comparison also refuses NaN. Zero is refused because Scenario::scenarioTime
      // reads a startEpoch of 0 as not set.
      if (!(epoch > 0) || !std::isfinite(epoch)) throw UsageError("bad start epoch: " + std::string(value));
      args.startEpoch = epoch;
    } else {
      throw UsageError("unknown argument: " + std::string(name));
    }
  }
  // Replaces the preset licences rather than adding to them; without --licence the preset stays.
  if (!args.licences.empty()) args.service.licences = args.licences;
  return args;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << kUsage;
    return 0;
  }
  Arguments args;
  try {
    args = parseArguments(argc, argv);
    // Loading replaces the whole scenario, including its startEpoch, so the override has to come
    // after it.
    if (args.scenarioFile) args.service.scenario = hvl::tools::Scenario::load(*args.scenarioFile);
    if (args.startEpoch) args.service.scenario.startEpoch = *args.startEpoch;
  } catch (const std::exception& e) {
    // A scenario that cannot be read is a bad argument too.
    std::cerr << "fake_live_service: " << e.what() << '\n' << kUsage;
    return 2;
  }

  // The log callback goes into the options before the service is constructed from them. The faults
  // are set before the server is made, in command line order, which is why the last one for an
  // endpoint counts. args is captured by reference and outlives this call.
  return hvl::tools::runProgram(args.program, [&args](hvl::tools::RequestLogLine logLine) {
    args.service.onRequest = std::move(logLine);
    auto service = std::make_shared<hvl::tools::FakeLiveService>(args.service);
    for (const auto& setting : args.faults) service->setFault(setting.endpoint, setting.fault);
    return hvl::tools::programServer(std::move(service));
  });
}
