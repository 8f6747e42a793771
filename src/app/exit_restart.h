#pragma once
#include "shell/exit_request.h"

namespace hvl {

// Called by the restart reset right after it has let new requests in, on the exit thread; set
// only while no exit runs. Empty in the program: tests look at the state a request meets there.
extern void (*restartRequestsOpenHook)();

void FinalExit(int delaySeconds);
void lf_restartCountdown(int seconds);
void lf_resetTimeShift();

// Removes every live aircraft: active ones go, queued creations are dropped, sent ones are
// removed as soon as they are created. Start-up thread only.
void gf_removeAllLiveTraffic();

// Leaves no object of the session in the simulator: every aircraft is removed, creations not
// yet sent are dropped, sent ones are removed once the simulator names them (waited for up to
// 3 s), and the link is given up to 2 s to send the removals. Exit thread, once the main loop
// has ended.
void gf_removeSessionTraffic();

}  // namespace hvl
