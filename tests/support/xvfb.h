#pragma once
// A private X server for tests that need a real display: Xvfb on a display number of its own,
// started in the constructor and stopped in the destructor.
#include <string>
#include <sys/types.h>

namespace testing_support {

class XvfbServer {
 public:
  // Whether the Xvfb program is installed (scripts/setup installs the xvfb package); a test
  // skips when it is not.
  static bool available();

  // Starts Xvfb on the first free display from :90 on and waits until it takes connections.
  // Throws std::runtime_error, with the server's own messages, when it cannot. The server ends
  // with the thread that made it, even when the test process dies without unwinding.
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // The DISPLAY value, e.g. ":91".
  const std::string& display() const { return display_; }

 private:
  void start();
  void stop();

  pid_t pid_ = -1;
  int pidFd_ = -1;
  std::string display_;
  int log_ = -1;  // the server's messages, in a file that has no name
};

}  // namespace testing_support
