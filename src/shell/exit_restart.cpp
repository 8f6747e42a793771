#include "shell/exit_restart.h"

#include <array>

namespace hvl {

std::atomic<bool> exitRequested{false};
std::atomic<bool> userClosed{false};
std::atomic<ExitReason> exitReason{ExitReason::NOT_YET_SET};
std::atomic<bool> restarting{false};
std::atomic<bool> readerError{false};

std::string_view gf_exitReasonName(ExitReason reason) {
  static constexpr std::array<std::string_view, 6> names = {
      "NOT_YET_SET", "SIM WAS CLOSED", "RESTART", "RESTART_IPP", "USER CLOSED SIM", "SYSTEM ERROR"};
  const auto index = static_cast<std::size_t>(reason);
  return index < names.size() ? names[index] : "NOT_YET_SET";
}

void gf_requestExit(ExitReason reason, int /*delaySeconds*/) {
  if (exitRequested.exchange(true)) return;
  exitReason = reason;
  // The exit thread that carries the request out joins here once the session lifecycle exists.
}

}  // namespace hvl
