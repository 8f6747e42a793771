#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

// Last: Xlib's macros (None, Status, True ...) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ui = hvl::ui;

extern char** environ;

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int firstDisplay = 90;
constexpr int lastDisplay = 189;
constexpr auto readyLimit = std::chrono::seconds(10);
constexpr auto stopLimit = std::chrono::seconds(5);

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Opens path onto descriptor `to` in the child.
void redirect(int to, const char* path, int flags) {
  const int fd = ::open(path, flags);
  if (fd < 0) ::_exit(127);
  if (fd != to) {
    ::dup2(fd, to);
    ::close(fd);
  }
}

// The child between fork and exec: async-signal-safe calls only. The server gets SIGTERM when
// the test process dies, however it dies, so no server outlives its test.
[[noreturn]] void runServer(const char* program, char* const argv[], int writeEnd, int target, int log, pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);  // the test died before the line above
  // target lies above every descriptor in use, so no step below overwrites another's source.
  if (::dup2(writeEnd, target) < 0 || ::dup2(log, 2) < 0) ::_exit(127);
  redirect(0, "/dev/null", O_RDONLY);
  redirect(1, "/dev/null", O_WRONLY);
  ::execve(program, argv, environ);
  ::_exit(127);
}

std::optional<std::filesystem::path> findProgram() {
  const std::filesystem::path usual = "/usr/bin/Xvfb";
  if (::access(usual.c_str(), X_OK) == 0) return usual;
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty()) continue;
    const auto candidate = std::filesystem::path(dir) / "Xvfb";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
}

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

// True when the server's display socket accepts a connection.
bool accepts(int display) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
  for (const bool abstract : {false, true}) {
    Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;  // an abstract name starts with a NUL
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) return true;
  }
  return false;
}

std::string readLog(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Xvfb's words for a display number that someone else holds.
bool displayTaken(const std::string& log) {
  return log.find("already active") != std::string::npos ||
         log.find("Cannot establish any listening sockets") != std::string::npos;
}

}  // namespace

bool XvfbServer::available() { return findProgram().has_value(); }

XvfbServer::XvfbServer() {
  // The destructor does not run for a constructor that throws.
  try {
    start();
  } catch (...) {
    stop();
    if (log_ >= 0) ::close(log_);
    throw;
  }
}

void XvfbServer::start() {
  const auto program = findProgram();
  if (!program) throw std::runtime_error("Xvfb is not installed");
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "vntr-xvfb-XXXXXX").string();
    log_ = ::mkostemp(pattern.data(), O_APPEND | O_CLOEXEC);
    if (log_ < 0) throw std::runtime_error("no log file for Xvfb");
    ::unlink(pattern.c_str());  // nothing is left behind, however the test ends
  }
  const auto deadline = Clock::now() + readyLimit;
  for (int number = firstDisplay; number <= lastDisplay; ++number) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      throw std::runtime_error("no pipe for Xvfb");
    }
    Fd readEnd(ends[0]);
    Fd writeEnd(ends[1]);
    // The server writes its display number to this descriptor once it takes connections.
    const int target = std::max({3, log_, readEnd.get(), writeEnd.get()}) + 1;
    const std::string display = ":" + std::to_string(number);
    const std::string displayFd = std::to_string(target);
    std::vector<std::string> args = {program->string(), display,     "-displayfd", displayFd, "-screen", "0",
                                     "1280x1024x24",    "-nolisten", "tcp",        "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::ftruncate(log_, 0) != 0) {
      throw std::runtime_error("cannot clear the log of Xvfb");
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
      throw std::runtime_error("cannot start Xvfb: " + std::string(std::strerror(errno)));
    }
    if (pid == 0) runServer(program->c_str(), argv.data(), writeEnd.get(), target, log_, parent);
    writeEnd.reset();
    pid_ = pid;
    // glibc 2.36's <sys/pidfd.h> lacks C++ linkage: ask the kernel directly.
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));

    std::string said;
    bool exited = false;
    while (said.find('\n') == std::string::npos && !exited) {
      const int wait = millisecondsUntil(deadline);
      if (wait == 0) {
        throw std::runtime_error("Xvfb did not come up on " + display + " in time:\n" + readLog(log_));
      }
      pollfd fds[2] = {{readEnd.get(), POLLIN, 0}, {pidFd_, POLLIN, 0}};
      if (::poll(fds, pidFd_ >= 0 ? 2 : 1, wait) <= 0) continue;
      if (fds[0].revents == 0) {
        exited = true;  // gone without a word
        break;
      }
      char buffer[64];
      const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
      if (n > 0) said.append(buffer, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR) exited = true;  // the server closed it: it has gone
    }
    if (exited) {
      stop();  // reaps it
      const std::string log = readLog(log_);
      if (displayTaken(log)) continue;
      throw std::runtime_error("Xvfb failed on " + display + ":\n" + log);
    }
    display_ = display;
    // Bounded: the server said it is ready, so the socket is normally there at once.
    while (!accepts(number)) {
      const int wait = millisecondsUntil(deadline);
      // Polling a negative descriptor only waits: the short pause before the next try.
      pollfd fds[1] = {{pidFd_, POLLIN, 0}};
      if (wait == 0 || ::poll(fds, 1, std::min(wait, 10)) > 0) {
        throw std::runtime_error("Xvfb on " + display + " takes no connections:\n" + readLog(log_));
      }
    }
    return;
  }
  throw std::runtime_error("no free display for Xvfb from :" + std::to_string(firstDisplay));
}

XvfbServer::~XvfbServer() {
  stop();
  if (log_ >= 0) ::close(log_);
}

void XvfbServer::stop() {
  if (pid_ > 0) {
    bool gone = false;
    if (pidFd_ >= 0 && ::kill(pid_, SIGTERM) == 0) {
      // A terminated server removes its lock file and socket; wait for that, but not forever.
      pollfd fds[1] = {{pidFd_, POLLIN, 0}};
      const auto deadline = Clock::now() + stopLimit;
      int wait = 0;
      while (!gone && (wait = millisecondsUntil(deadline)) > 0) gone = ::poll(fds, 1, wait) > 0;
    }
    if (!gone) ::kill(pid_, SIGKILL);
    reap(pid_);
    pid_ = -1;
  }
  if (pidFd_ >= 0) ::close(pidFd_);
  pidFd_ = -1;
  display_.clear();
}

namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr openDisplay(const std::string& display) {
  DisplayPtr d(XOpenDisplay(display.c_str()));
  if (!d) throw std::runtime_error("cannot open display " + display);
  return d;
}

// One colour channel of a pixel in the screen's TrueColor layout, as 8 bits.
unsigned channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const unsigned long value = (pixel & mask) >> std::countr_zero(mask);
  const int bits = std::popcount(mask);
  return bits >= 8 ? static_cast<unsigned>(value >> (bits - 8))
                   : static_cast<unsigned>(value * 255 / ((1UL << bits) - 1));
}

ui::Framebuffer capture(Display* d, const std::string& display, int x, int y, int width, int height) {
  const int screen = DefaultScreen(d);
  const int screenWidth = DisplayWidth(d, screen);
  const int screenHeight = DisplayHeight(d, screen);
  // Xlib's default error handler ends the process: a rectangle off the screen (BadMatch) is
  // refused before it reaches the server.
  if (width <= 0 || height <= 0 || x < 0 || y < 0 || x > screenWidth - width || y > screenHeight - height) {
    throw std::runtime_error("the rectangle " + std::to_string(width) + " x " + std::to_string(height) + " at (" +
                             std::to_string(x) + ", " + std::to_string(y) + ") does not lie on the screen of " +
                             display);
  }
  const Visual* visual = DefaultVisual(d, screen);
  if (visual->c_class != TrueColor) throw std::runtime_error("the screen of " + display + " is not TrueColor");
  std::unique_ptr<XImage, ImageDeleter> image(XGetImage(d, RootWindow(d, screen), x, y, static_cast<unsigned>(width),
                                                        static_cast<unsigned>(height), AllPlanes, ZPixmap));
  if (!image) throw std::runtime_error("XGetImage failed on " + display);
  ui::Framebuffer out(width, height);
  for (int py = 0; py < height; ++py) {
    for (int px = 0; px < width; ++px) {
      const unsigned long p = XGetPixel(image.get(), px, py);
      out.setPixel(px, py,
                   ui::rgb(static_cast<std::uint8_t>(channel(p, visual->red_mask)),
                           static_cast<std::uint8_t>(channel(p, visual->green_mask)),
                           static_cast<std::uint8_t>(channel(p, visual->blue_mask))));
    }
  }
  return out;
}

}  // namespace

ui::Framebuffer captureScreen(const std::string& display) {
  const DisplayPtr d = openDisplay(display);
  const int screen = DefaultScreen(d.get());
  return capture(d.get(), display, 0, 0, DisplayWidth(d.get(), screen), DisplayHeight(d.get(), screen));
}

ui::Framebuffer captureScreen(const std::string& display, int x, int y, int width, int height) {
  const DisplayPtr d = openDisplay(display);
  return capture(d.get(), display, x, y, width, height);
}

}  // namespace testing_support
