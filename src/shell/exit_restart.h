#pragma once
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
extern std::atomic<ExitReason> exitReason;
extern std::atomic<bool> restarting;
extern std::atomic<bool> readerError;

// Called by the restart reset right after it has let new requests in, on the exit thread; set
// only while no exit runs. Empty in the program: tests look at the state a request meets there.
extern void (*restartRequestsOpenHook)();

// Asks for an exit or a restart; ignored while one is pending. Starts FinalExit.
void gf_requestExit(ExitReason reason, int delaySeconds);
// Requests that have started an exit so far: tells a caller whether a report it made has
// asked for an exit of its own.
std::uint64_t gf_exitRequestCount();
// The exit's own bookkeeping back to idle (the application's reset).
void lf_resetExitState();
void FinalExit(int delaySeconds);
void lf_restartCountdown(int seconds);
void lf_resetTimeShift();
// readerName: "WeatherReader" or "TrafficReader".
void gf_onReaderStopped(std::string_view readerName, bool restart);

// Removes every live aircraft: active ones go, queued creations are dropped, sent ones are
// removed as soon as they are created. Start-up thread only.
void gf_removeAllLiveTraffic();

// Waits for every exit thread started so far (the end of the process).
void gf_joinExitThreads();

}  // namespace hvl
