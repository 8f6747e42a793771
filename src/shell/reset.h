#pragma once
// The reset of program state. Each subsystem puts back only its own globals with one function
// (its reset.h); gf_resetProgramState calls them all, top down. The restart and the tests use
// the same functions: the restart resets what a new session needs, a whole reset also what
// lasts for the process (the reference data, the settings' live values, the start-up counts).

namespace hvl {

enum class ResetScope {
  restart,  // the session state, as the restart puts it back
  whole,    // everything, as at the start of the process
};

// The foundation: the status line, the window figures, the settings' live values (whole only),
// the traffic radius and, last of all, the exit flags.
void gf_resetShellState(ResetScope scope);

}  // namespace hvl
