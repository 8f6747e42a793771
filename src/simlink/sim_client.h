#pragma once
// The SimClient thread, which owns the connection to the simulator.
#include <atomic>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace hvl {

// The SimClient thread of the session, started by the session and stopped by the exit.
extern std::jthread simClientThread;
extern std::mutex simClientThreadMutex;

// The thread body: opens the connection (once a second until the simulator is there),
// registers, then dispatches every millisecond until it is asked to stop or fails.
void SimClient(std::stop_token stop);

// Set by the simulator's quit message; the thread then ends through its failure path.
extern std::atomic<bool> simQuitReceived;

// After a failure: closes the connection and, unless an exit is pending, ends the program.
void lf_closeSimConnect();

// The error shown when the simulator has quit or the connection broke.
inline constexpr const char* simQuitText = "Prepar3D has closed the connection";
inline constexpr const char* simLostText = "The connection to Prepar3D was lost";

}  // namespace hvl
