#pragma once
// Runs a fake's program as a child process with its stdout and stderr on pipes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tools_testing {

// Where and with what a program runs; by default where the test runs, with its environment.
struct RunOptions {
  std::optional<std::filesystem::path> workingFolder;
  // Set (or replace) these variables of the test's environment.
  std::map<std::string, std::string> environment;
};

class ProgramRunner {
 public:
  // Started in workingFolder with this process's environment and the overrides on top.
  ProgramRunner(const std::string& executable, const std::vector<std::string>& arguments,
                const std::filesystem::path& workingFolder, const std::map<std::string, std::string>& overrides)
      : ProgramRunner(executable, arguments, RunOptions{workingFolder, overrides}) {}
  ProgramRunner(const std::string& executable, const std::vector<std::string>& arguments,
                const RunOptions& options = {}) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    if (::pipe2(err, O_CLOEXEC) != 0) {
      ::close(out[0]);
      ::close(out[1]);
      throw std::runtime_error("no pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    if (options.workingFolder) posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder->c_str());
    std::vector<std::string> args{executable};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::map<std::string, std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const auto eq = entry.find('=');
      if (eq != std::string::npos) variables[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : options.environment) variables[name] = value;
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int error = posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (error != 0) {
      ::close(out_);
      ::close(err_);
      throw std::runtime_error("cannot start " + executable);
    }
  }
  ~ProgramRunner() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }
  ProgramRunner(const ProgramRunner&) = delete;
  ProgramRunner& operator=(const ProgramRunner&) = delete;

  // The first line of its output; the bound only keeps a program that never starts from
  // hanging the test.
  std::string firstLine() {
    std::string line;
    pollfd ready{out_, POLLIN, 0};
    char c = 0;
    while (::poll(&ready, 1, 60'000) == 1 && ::read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // All it wrote to stderr; call after wait().
  std::string errorText() { return readAll(err_); }
  // All it wrote to stdout after what firstLine() took; call after wait().
  std::string outputText() { return readAll(out_); }
  void signal(int number) {
    if (pid_ > 0) ::kill(pid_, number);
  }
  pid_t pid() const { return pid_; }
  // The exit status, or -1 when it did not exit normally.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The wait status once the program has ended, or nothing when it still runs after the bound
  // (the destructor then kills it).
  std::optional<int> waitFor(std::chrono::milliseconds bound) {
    const auto limit = std::chrono::steady_clock::now() + bound;
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      if (std::chrono::steady_clock::now() > limit) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // True while it has not ended (it is reaped when it has).
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    pid_ = -1;
    ended_ = status;
    return false;
  }
  // The wait status of an end that running() saw.
  std::optional<int> endStatus() const { return ended_; }

 private:
  static std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

  pid_t pid_ = -1;
  std::optional<int> ended_;
  int out_ = -1;
  int err_ = -1;
};

}  // namespace tools_testing
