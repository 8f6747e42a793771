#pragma once
// A private X server for tests that need a real display: Xvfb on a display number of its own,
// started in the constructor and stopped in the destructor; and what its screen shows.
#include <sys/types.h>
#include <string>

#include "platform/ui/gdi.h"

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

// What the screen of the X display shows, read back from the server (XGetImage of the root
// window): the whole screen, or the rectangle of width x height at (x, y). Each call has a
// connection of its own. Throws std::runtime_error when the display cannot be opened, the
// screen is not TrueColor, or the rectangle does not lie on the screen.
hvl::ui::Framebuffer captureScreen(const std::string& display);
hvl::ui::Framebuffer captureScreen(const std::string& display, int x, int y, int width, int height);

}  // namespace testing_support
