#pragma once
// Each test of a program starts from the program state of a fresh process: the suite names the
// resets of its subsystem and the ones below it, run before every test.

namespace testing_support {

// Installs the reset (once per program, at static initialisation); returns true.
bool resetBeforeEachTest(void (*reset)());

}  // namespace testing_support
