// The fake update host as a program of its own, for the demo and for tests that want it in
// another process:
//   fake_update_host --root DIR [--port N] [--lifetime SECONDS] [--port-file FILE] [--log FILE]
//                    [--fault PATH=KIND[:MILLISECONDS] ...]
// It prints "fake update host: <base address>" once it serves, and ends at SIGINT, SIGTERM or
// when its lifetime is over.
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fake_update_host/fake_update_host.h"
#include "platform/os/atomic_file.h"

namespace {

using hvl::tools::HostFault;

constexpr const char* kUsage =
    "usage: fake_update_host --root DIR [--port N] [--lifetime SECONDS] [--port-file FILE] [--log FILE]\n"
    "                        [--fault PATH=KIND[:MILLISECONDS] ...]\n"
    "KIND: 404, 500, truncated, corrupt, slow, stall (the delay of slow and stall defaults to 2000 ms)\n";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FaultArgument {
  std::string path;
  HostFault fault = HostFault::none;
  std::chrono::milliseconds delay{2000};
};

struct Arguments {
  hvl::tools::FakeUpdateHostOptions host;
  std::optional<std::filesystem::path> portFile;
  std::optional<std::filesystem::path> logFile;
  std::vector<FaultArgument> faults;
};

template <typename Number>
Number parseNumber(std::string_view text, std::string_view what) {
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    throw UsageError("bad " + std::string(what) + ": " + std::string(text));
  return value;
}

HostFault parseFaultKind(std::string_view kind) {
  if (kind == "404") return HostFault::notFound;
  if (kind == "500") return HostFault::serverError;
  if (kind == "truncated") return HostFault::truncated;
  if (kind == "corrupt") return HostFault::corruptZip;
  if (kind == "slow") return HostFault::slow;
  if (kind == "stall") return HostFault::stall;
  throw UsageError("unknown fault kind: " + std::string(kind));
}

FaultArgument parseFault(std::string_view text) {
  const auto equals = text.rfind('=');
  if (equals == std::string_view::npos || equals == 0) throw UsageError("--fault wants PATH=KIND: " + std::string(text));
  FaultArgument fault;
  fault.path = std::string(text.substr(0, equals));
  std::string_view kind = text.substr(equals + 1);
  if (const auto colon = kind.find(':'); colon != std::string_view::npos) {
    const auto ms = parseNumber<long long>(kind.substr(colon + 1), "fault delay");
    if (ms < 0) throw UsageError("bad fault delay: " + std::string(text));
    fault.delay = std::chrono::milliseconds(ms);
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
    if (i + 1 >= argc) throw UsageError("missing value after " + std::string(name));
    const std::string_view value = argv[++i];
    if (name == "--root") {
      args.host.root = std::filesystem::path(value);
      haveRoot = true;
    } else if (name == "--port") {
      args.host.port = parseNumber<int>(value, "port");
      if (args.host.port < 0 || args.host.port > 65535) throw UsageError("bad port: " + std::string(value));
    } else if (name == "--lifetime") {
      const auto seconds = parseNumber<double>(value, "lifetime");
      if (!(seconds > 0) || seconds > 366.0 * 24 * 3600) throw UsageError("bad lifetime: " + std::string(value));
      args.host.lifetime = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    } else if (name == "--port-file") {
      args.portFile = std::filesystem::path(value);
    } else if (name == "--log") {
      args.logFile = std::filesystem::path(value);
    } else if (name == "--fault") {
      args.faults.push_back(parseFault(value));
    } else {
      throw UsageError("unknown argument: " + std::string(name));
    }
  }
  if (!haveRoot) throw UsageError("--root is required");
  std::error_code ec;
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

  // Blocked before any thread starts, so every thread inherits the mask and the signals wait
  // for sigtimedwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::ofstream log;
  if (args.logFile) {
    log.open(*args.logFile, std::ios::app);
    if (!log) {
      std::cerr << "fake_update_host: cannot open " << args.logFile->string() << '\n';
      return 1;
    }
    // Called with the host's log locked, so lines from several workers never interleave.
    args.host.onRequest = [&log](const std::string& line) { log << line << '\n' << std::flush; };
  }

  try {
    hvl::tools::FakeUpdateHost host(args.host);
    for (const auto& fault : args.faults) host.setFault(fault.path, fault.fault, fault.delay);
    if (args.portFile && !os::writeFileAtomically(*args.portFile, std::to_string(host.port()) + "\n")) {
      std::cerr << "fake_update_host: cannot write " << args.portFile->string() << '\n';
      return 1;
    }
    std::cout << "fake update host: " << host.baseUrl() << std::endl;

    // The lifetime ends inside the host; the short wait lets the loop see that too.
    const timespec poll{0, 200'000'000};
    while (host.running()) {
      const int signal = sigtimedwait(&stopSignals, nullptr, &poll);
      if (signal == SIGINT || signal == SIGTERM) break;
    }
    host.stop();
  } catch (const std::exception& e) {
    std::cerr << "fake_update_host: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
