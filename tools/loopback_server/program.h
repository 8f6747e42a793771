#pragma once
// A fake server as a program of its own: what its main does once the arguments are read.
#include <charconv>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hvl::tools {

struct ProgramOptions {
  // Starts every error line ("fake_update_host").
  std::string program;
  // Starts the line printed once the server serves ("fake update host").
  std::string banner;
  // Gets the port and a newline, written atomically.
  std::optional<std::filesystem::path> portFile;
  // Gets each line of the request log, appended.
  std::optional<std::filesystem::path> logFile;
};

// A bad command line: the program shows it with its usage and ends with status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole text as a number; UsageError "bad <what>: <text>" otherwise.
template <typename Number>
Number parseNumber(std::string_view text, std::string_view what) {
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    throw UsageError("bad " + std::string(what) + ": " + std::string(text));
  return value;
}

// The arguments every fake takes: --port N, --lifetime SECONDS, --port-file FILE and --log FILE.
// False when `name` is none of them; UsageError for a bad value.
bool parseProgramArgument(std::string_view name, std::string_view value, int& port, std::chrono::milliseconds& lifetime,
                          ProgramOptions& options);

// What runProgram needs of a started fake; `owner` keeps it alive.
struct ProgramServer {
  std::shared_ptr<void> owner;
  int port = 0;
  std::string baseUrl;
  std::function<bool()> running;
  std::function<void()> stop;
};

template <typename Server>
ProgramServer programServer(std::shared_ptr<Server> server) {
  Server& s = *server;
  return {server, s.port(), s.baseUrl(), [&s] { return s.running(); }, [&s] { s.stop(); }};
}

using RequestLogLine = std::function<void(const std::string&)>;

// Blocks SIGINT and SIGTERM before any thread starts, opens the log, starts the server with
// `start` (given the log's line writer, empty without a log file), writes the port file, prints
// "<banner>: <base address>" and serves until a signal or the end of the server's lifetime.
// Returns the exit status: 0, or 1 after an error line on stderr.
int runProgram(const ProgramOptions& options, const std::function<ProgramServer(RequestLogLine)>& start);

}  // namespace hvl::tools
