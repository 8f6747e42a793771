// The process entry: one instance per user, the log, then the window's message loop on this
// thread. SIGINT and SIGTERM act as the window's close button.
#include <pthread.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <thread>

#include "app/main_window.h"
#include "app/startup.h"
#include "platform/os/single_instance.h"
#include "platform/ui/window.h"
#include "shell/log.h"

namespace {

// Waits for SIGINT/SIGTERM (blocked in every thread) and posts WM_CLOSE to the window.
class SignalWatcher {
 public:
  SignalWatcher() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    thread_ = std::thread([this] { run(); });
  }
  ~SignalWatcher() {
    stop_ = true;
    thread_.join();
  }
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  void run() {
    const timespec wait{0, 100'000'000};
    // A signal that comes before the window exists closes it as soon as it is there.
    bool pending = false;
    while (!stop_) {
      if (sigtimedwait(&signals_, nullptr, &wait) >= 0) pending = true;
      if (!pending) continue;
      if (hvl::ui::HWND window = hvl::mainWindow.load()) {
        hvl::ui::postMessage(window, hvl::ui::WM_CLOSE, 0, 0);
        pending = false;
      }
    }
  }

  sigset_t signals_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

int main() {
  const hvl::os::NamedMutex instance("Local\\$Vantrel_P3D$");
  if (instance.alreadyExisted()) return -1;
  if (instance.outcome() != hvl::os::NamedMutex::Outcome::owned) {
    // Not a second instance: without the lock the program cannot tell, so it does not run.
    std::fprintf(stderr, "VNTR_P3D %s\n", instance.error().c_str());
    return 1;
  }
  SignalWatcher signals;
  try {
    hvl::gf_startLog();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "VNTR_P3D cannot start its log: %s\n", e.what());
    return 1;
  }
  int result = 0;
  try {
    result = hvl::gf_guiMain(nullptr);
  } catch (const std::exception& e) {
    hvl::gf_writeLogWarning(std::string("VNTR_P3D ends: ") + e.what());
    std::fprintf(stderr, "VNTR_P3D ends: %s\n", e.what());
    result = 1;
  }
  hvl::gf_stopLifecycleThreads();
  hvl::gf_closeLog();
  return result;
}
