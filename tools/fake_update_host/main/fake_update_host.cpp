// The fake update host as a program of its own, for the demo and for tests that want it in
// another process:
//   fake_update_host --root DIR [--port N] [--lifetime SECONDS] [--port-file FILE] [--log FILE]
//                    [--fault PATH=KIND[:MILLISECONDS] ...]
// It prints "fake update host: <base address>" once it serves, and ends at SIGINT, SIGTERM or
// when its lifetime is over.
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "fake_update_host/fake_update_host.h"
#include "loopback_server/program.h"

namespace {

using hvl::tools::HostFault;
using hvl::tools::parseNumber;
using hvl::tools::UsageError;

// parseFaultKind and this text name the same kinds, so a new kind has to be added to both.
constexpr const char* kUsage =
    "usage: fake_update_host --root DIR [--port N] [--lifetime SECONDS] [--port-file FILE] [--log FILE]\n"
    "                        [--fault PATH=KIND[:MILLISECONDS] ...]\n"
    "KIND: 404, 500, truncated, corrupt, slow, stall (the delay of slow and stall defaults to 2000 ms),\n"
    "      drip (one byte every MILLISECONDS, 500 by default)\n";

// One --fault argument taken apart. The delay is filled in for kinds that never wait too, and they
// ignore it.
struct FaultArgument {
  std::string path;
  HostFault fault = HostFault::none;
  std::chrono::milliseconds delay{2000};
};

struct Arguments {
  hvl::tools::FakeUpdateHostOptions host;
  hvl::tools::ProgramOptions program{"fake_update_host", "fake update host", {}, {}};
  std::vector<FaultArgument> faults;
};

HostFault parseFaultKind(std::string_view kind) {
  if (kind == "404") return HostFault::notFound;
  if (kind == "500") return HostFault::serverError;
  if (kind == "truncated") return HostFault::truncated;
  if (kind == "corrupt") return HostFault::corruptZip;
  if (kind == "slow") return HostFault::slow;
  if (kind == "stall") return HostFault::stall;
  if (kind == "drip") return HostFault::drip;
  throw UsageError("unknown fault kind: " + std::string(kind));
}

FaultArgument parseFault(std::string_view text) {
  // The last '=' divides path from kind, so a path may itself contain one: "a=b.zip=404" spoils
  // "a=b.zip". A text without '=' or with nothing before it is refused.
  const auto equals = text.rfind('=');
  if (equals == std::string_view::npos || equals == 0)
    throw UsageError("--fault wants PATH=KIND: " + std::string(text));
  FaultArgument fault;
  fault.path = std::string(text.substr(0, equals));
  std::string_view kind = text.substr(equals + 1);
  // Set before the colon is looked for, so that a written delay wins: "x.zip=drip:50" first gets
  // 500 ms and then 50. The delay is still attached to the kind here, hence starts_with and not a
  // comparison.
  if (kind.starts_with("drip")) fault.delay = std::chrono::milliseconds(500);
  if (const auto colon = kind.find(':'); colon != std::string_view::npos) {
    const auto ms = parseNumber<long long>(kind.substr(colon + 1), "fault delay");
    if (ms < 0) throw UsageError("bad fault delay: " + std::string(text));
    fault.delay = std::chrono::milliseconds(ms);
    // The delay has to be cut off first, because parseFaultKind compares the whole text.
    kind = kind.substr(0, colon);
  }
  fault.fault = parseFaultKind(kind);
  return fault;
}

Arguments parseArguments(int argc, char** argv) {
  Arguments args;
  bool haveRoot = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    // Each argument takes a value, so a last name without one is reported before it is known
    // whether the name exists.
    if (i + 1 >= argc) throw UsageError("missing value after " + std::string(name));
    const std::string_view value = argv[++i];
    // Port and lifetime are written straight into the host's options; only names that this call
    // does not take reach the checks below.
    if (hvl::tools::parseProgramArgument(name, value, args.host.port, args.host.lifetime, args.program)) continue;
    if (name == "--root") {
      args.host.root = std::filesystem::path(value);
      haveRoot = true;
    } else if (name == "--fault") {
      args.faults.push_back(parseFault(value));
    } else {
      throw UsageError("unknown argument: " + std::string(name));
    }
  }
  if (!haveRoot) throw UsageError("--root is required");
  std::error_code ec;
  // Checked here although the host checks it again, so that a wrong folder gives the usage text
  // and exit code 2.
  if (!std::filesystem::is_directory(args.host.root, ec)) throw UsageError("no folder " + args.host.root.string());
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
  } catch (const UsageError& e) {
    std::cerr << "fake_update_host: " << e.what() << '\n' << kUsage;
    return 2;
  }

  return hvl::tools::runProgram(args.program, [&args](hvl::tools::RequestLogLine logLine) {
    // The host gets a copy of the options, so the log callback must be in place before it is
    // built. The faults can only follow afterwards, as setFault needs the host.
    args.host.onRequest = std::move(logLine);
    auto host = std::make_shared<hvl::tools::FakeUpdateHost>(args.host);
    for (const auto& fault : args.faults) host->setFault(fault.path, fault.fault, fault.delay);
    return hvl::tools::programServer(std::move(host));
  });
}
