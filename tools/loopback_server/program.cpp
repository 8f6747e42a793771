#include "loopback_server/program.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <exception>
#include <fstream>
#include <iostream>

#include "platform/os/atomic_file.h"

namespace hvl::tools {

bool parseProgramArgument(std::string_view name, std::string_view value, int& port, std::chrono::milliseconds& lifetime,
                          ProgramOptions& options) {
  if (name == "--port") {
    port = parseNumber<int>(value, "port");
    if (port < 0 || port > 65535) throw UsageError("bad port: " + std::string(value));
  } else if (name == "--lifetime") {
    const auto seconds = parseNumber<double>(value, "lifetime");
    if (!(seconds > 0) || seconds > 366.0 * 24 * 3600) throw UsageError("bad lifetime: " + std::string(value));
    lifetime = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  } else if (name == "--port-file") {
    options.portFile = std::filesystem::path(value);
  } else if (name == "--log") {
    options.logFile = std::filesystem::path(value);
  } else {
    return false;
  }
  return true;
}

int runProgram(const ProgramOptions& options, const std::function<ProgramServer(RequestLogLine)>& start) {
  // Blocked before any thread starts, so every thread inherits the mask and the signals wait
  // for sigtimedwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::ofstream log;
  RequestLogLine logLine;
  if (options.logFile) {
    log.open(*options.logFile, std::ios::app);
    if (!log) {
      std::cerr << options.program << ": cannot open " << options.logFile->string() << '\n';
      return 1;
    }
    // The fakes make these calls one at a time, so lines from several workers never interleave.
    logLine = [&log](const std::string& line) { log << line << '\n' << std::flush; };
  }

  try {
    // Ends before the log closes: the server writes to it until it has stopped.
    const ProgramServer server = start(std::move(logLine));
    if (options.portFile && !::hvl::os::writeFileAtomically(*options.portFile, std::to_string(server.port) + "\n")) {
      std::cerr << options.program << ": cannot write " << options.portFile->string() << '\n';
      return 1;
    }
    std::cout << options.banner << ": " << server.baseUrl << std::endl;

    // The lifetime ends inside the server; the short wait lets the loop see that too.
    const timespec poll{0, 200'000'000};
    while (server.running()) {
      const int signal = sigtimedwait(&stopSignals, nullptr, &poll);
      if (signal == SIGINT || signal == SIGTERM) break;
    }
    server.stop();
  } catch (const std::exception& e) {
    std::cerr << options.program << ": " << e.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace hvl::tools
