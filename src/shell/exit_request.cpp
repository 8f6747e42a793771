#include "shell/exit_request.h"

#include <array>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/format.h"
#include "shell/lifecycle_threads.h"
#include "shell/status_line.h"

namespace hvl {

std::atomic<int> activeThreads{0};

std::atomic<bool> exitRequested{false};
std::atomic<bool> userClosed{false};

bool gf_exitPending() { return exitRequested.load() || userClosed.load(); }

void lf_resetExitState() { closedWhileExiting = false; }
std::atomic<ExitReason> exitReason{ExitReason::NOT_YET_SET};
std::atomic<bool> restarting{false};
std::atomic<bool> readerError{false};
std::atomic<bool> closedWhileExiting{false};
std::atomic<void (*)(int delaySeconds)> finalExitHook{nullptr};

namespace {

// Exit threads are joined at the end of the process rather than detached, so none is still
// running when the program's globals go away.
std::mutex exitThreadsMutex;
std::vector<std::jthread> exitThreads;

// Grows with every request that starts a FinalExit: an exit thread that sees it move on knows
// that a newer request has taken over the end of the program.
std::atomic<std::uint64_t> exitGeneration{0};

}  // namespace

std::string_view gf_exitReasonName(ExitReason reason) {
  static constexpr std::array<std::string_view, 6> names = {"NOT_YET_SET", "SIM WAS CLOSED",  "RESTART",
                                                            "RESTART_IPP", "USER CLOSED SIM", "SYSTEM ERROR"};
  const auto index = static_cast<std::size_t>(reason);
  return index < names.size() ? names[index] : "NOT_YET_SET";
}

void gf_requestExit(ExitReason reason, int delaySeconds) {
  if (exitRequested.exchange(true)) {
    if (reason == ExitReason::USER_CLOSED_SIM) closedWhileExiting = true;
    return;
  }
  closedWhileExiting = false;
  ++exitGeneration;
  exitReason = reason;
  void (*finalExit)(int) = finalExitHook.load();
  if (finalExit == nullptr) return;
  std::lock_guard lock(exitThreadsMutex);
  try {
    exitThreads.emplace_back(finalExit, delaySeconds);
  } catch (...) {
    // No exit thread: a later request (the window's close) must be able to try again.
    exitRequested = false;
    throw;
  }
}

std::uint64_t gf_exitRequestCount() { return exitGeneration.load(); }

void gf_joinExitThreads() {
  for (;;) {
    std::jthread next;
    {
      std::lock_guard lock(exitThreadsMutex);
      if (exitThreads.empty()) return;
      next = std::move(exitThreads.back());
      exitThreads.pop_back();
    }
    if (next.joinable()) next.join();
  }
}

void gf_onReaderStopped(std::string_view readerName, bool restart) {
  gf_showNotice(hvl::format("The {} has stopped with an error", readerName), true);
  if (restart) gf_requestExit(ExitReason::RESTART, 15);
  else readerError = true;
}

}  // namespace hvl
