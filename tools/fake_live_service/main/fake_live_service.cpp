// The fake live traffic service as a program of its own, for the demo and for tests that want
// it in another process:
//   fake_live_service [--port N] [--lifetime SECONDS] [--port-file FILE] [--log FILE]
//                     [--licence KEY ...] [--scenario FILE] [--start-epoch T]
// It prints "fake live service: <base address>" once it serves, and ends at SIGINT, SIGTERM or
// when its lifetime is over.
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fake_live_service/fake_live_service.h"
#include "platform/os/atomic_file.h"

namespace {

constexpr const char* kUsage =
    "usage: fake_live_service [--port N] [--lifetime SECONDS] [--port-file FILE] [--log FILE]\n"
    "                         [--licence KEY ...] [--scenario FILE] [--start-epoch T]\n"
    "--licence may be given more than once; without it TEST-LICENCE-0001 is accepted.\n"
    "--start-epoch: epoch seconds of the scenario's time 0 (default: its own, else now).\n";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Arguments {
  hvl::tools::FakeLiveServiceOptions service;
  std::optional<std::filesystem::path> portFile;
  std::optional<std::filesystem::path> logFile;
  std::optional<std::filesystem::path> scenarioFile;
  std::optional<double> startEpoch;
  std::vector<std::string> licences;
};

template <typename Number>
Number parseNumber(std::string_view text, std::string_view what) {
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    throw UsageError("bad " + std::string(what) + ": " + std::string(text));
  return value;
}

Arguments parseArguments(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) throw UsageError("missing value after " + std::string(name));
    const std::string_view value = argv[++i];
    if (name == "--port") {
      args.service.port = parseNumber<int>(value, "port");
      if (args.service.port < 0 || args.service.port > 65535) throw UsageError("bad port: " + std::string(value));
    } else if (name == "--lifetime") {
      const auto seconds = parseNumber<double>(value, "lifetime");
      if (!(seconds > 0) || seconds > 366.0 * 24 * 3600) throw UsageError("bad lifetime: " + std::string(value));
      args.service.lifetime = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    } else if (name == "--port-file") {
      args.portFile = std::filesystem::path(value);
    } else if (name == "--log") {
      args.logFile = std::filesystem::path(value);
    } else if (name == "--licence") {
      if (value.empty()) throw UsageError("empty licence");
      args.licences.emplace_back(value);
    } else if (name == "--scenario") {
      args.scenarioFile = std::filesystem::path(value);
    } else if (name == "--start-epoch") {
      const auto epoch = parseNumber<double>(value, "start epoch");
      if (!(epoch > 0) || !std::isfinite(epoch)) throw UsageError("bad start epoch: " + std::string(value));
      args.startEpoch = epoch;
    } else {
      throw UsageError("unknown argument: " + std::string(name));
    }
  }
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
    if (args.scenarioFile) args.service.scenario = hvl::tools::Scenario::load(*args.scenarioFile);
    if (args.startEpoch) args.service.scenario.startEpoch = *args.startEpoch;
  } catch (const std::exception& e) {
    // A scenario that cannot be read is a bad argument too.
    std::cerr << "fake_live_service: " << e.what() << '\n' << kUsage;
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
      std::cerr << "fake_live_service: cannot open " << args.logFile->string() << '\n';
      return 1;
    }
    // The service makes these calls one at a time, so lines from several workers never interleave.
    args.service.onRequest = [&log](const std::string& line) { log << line << '\n' << std::flush; };
  }

  try {
    hvl::tools::FakeLiveService service(args.service);
    if (args.portFile && !os::writeFileAtomically(*args.portFile, std::to_string(service.port()) + "\n")) {
      std::cerr << "fake_live_service: cannot write " << args.portFile->string() << '\n';
      return 1;
    }
    std::cout << "fake live service: " << service.baseUrl() << std::endl;

    // The lifetime ends inside the service; the short wait lets the loop see that too.
    const timespec poll{0, 200'000'000};
    while (service.running()) {
      const int signal = sigtimedwait(&stopSignals, nullptr, &poll);
      if (signal == SIGINT || signal == SIGTERM) break;
    }
    service.stop();
  } catch (const std::exception& e) {
    std::cerr << "fake_live_service: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
