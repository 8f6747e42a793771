#pragma once
// The request to end or restart the program, and the flags every thread reads while an exit
// runs. The exit itself (FinalExit) belongs to the application, which sets finalExitHook when
// it starts.
#include <atomic>
#include <cstdint>
#include <string_view>

namespace hvl {

enum class ExitReason : int {
  NOT_YET_SET = 0,
  SIM_WAS_CLOSED = 1,
  RESTART = 2,
  RESTART_IPP = 3,
  USER_CLOSED_SIM = 4,
  SYSTEM_ERROR = 5,
};

// The name logged for a reason ("SIM WAS CLOSED", ...).
std::string_view gf_exitReasonName(ExitReason reason);

extern std::atomic<bool> exitRequested;
extern std::atomic<bool> userClosed;
// An exit asked for or the window closed: every wait and loop of the program ends at this.
bool gf_exitPending();
extern std::atomic<ExitReason> exitReason;
extern std::atomic<bool> restarting;
extern std::atomic<bool> readerError;
// The window was closed while an exit was already pending (the request itself is ignored).
extern std::atomic<bool> closedWhileExiting;

// The exit that a request starts on a thread of its own. Without it (no application) a request
// only marks the exit as pending.
extern std::atomic<void (*)(int delaySeconds)> finalExitHook;

// Asks for an exit or a restart; ignored while one is pending. Starts FinalExit.
void gf_requestExit(ExitReason reason, int delaySeconds);
// Requests that have started an exit so far: tells a caller whether a report it made has
// asked for an exit of its own.
std::uint64_t gf_exitRequestCount();
// The exit's own bookkeeping back to idle (the application's reset).
void lf_resetExitState();
// readerName: "WeatherReader" or "TrafficReader".
void gf_onReaderStopped(std::string_view readerName, bool restart);

// Waits for every exit thread started so far (the end of the process).
void gf_joinExitThreads();

}  // namespace hvl
