/*
 * Chooses and holds the one back end in use, made on first use from the environment or put in
 * place by setBackend; a mutex guards the pointer, not the calls made through it.
 */
#include "platform/ui/backend.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace hvl::ui {
namespace {

class HeadlessBackend : public Backend {
 public:
  const char* name() const override { return "headless"; }
  void created(HWND, const std::u16string&, const Rect&) override {}
  void destroyed(HWND) override {}
  void shown(HWND) override {}
  void present(HWND, const Framebuffer&) override {}
  void moved(HWND, const Rect&) override {}
  void topmost(HWND, bool) override {}
  int eventFd() const override { return -1; }
  void processEvents() override {}
};

std::mutex backendMutex;
std::unique_ptr<Backend> current;

}  // namespace

std::unique_ptr<Backend> makeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

std::unique_ptr<Backend> makeBackend() {
  const char* choice = std::getenv("VNTR_UI");
  const char* display = std::getenv("DISPLAY");
  // When set, VNTR_UI decides alone: a value other than exactly "x11", even an empty one, gives
  // headless although DISPLAY is set.
  const bool wantX11 = choice != nullptr ? std::strcmp(choice, "x11") == 0 : (display != nullptr && *display != '\0');
  if (wantX11) {
    if (auto x11 = makeX11Backend()) return x11;
  }
  return makeHeadlessBackend();
}

Backend& backend() {
  std::lock_guard lock(backendMutex);
  if (!current) current = makeBackend();
  return *current;
}

void setBackend(std::unique_ptr<Backend> backend) {
  std::lock_guard lock(backendMutex);
  // This destroys the old back end, so earlier references from backend() dangle; after a null
  // argument the next backend() call makes a new one.
  current = std::move(backend);
}

}  // namespace hvl::ui
