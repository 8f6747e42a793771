#pragma once
// What shows the top-level windows: the headless back end keeps them in memory; the X11 back
// end shows them in real windows and turns the display's input into the layer's input calls.
// Every call comes from the UI thread.
#include <memory>
#include <string>

#include "platform/ui/window.h"

namespace hvl::ui {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* name() const = 0;
  virtual void created(HWND topLevel, const std::u16string& title, const Rect& outer) = 0;
  virtual void destroyed(HWND topLevel) = 0;
  virtual void shown(HWND topLevel) = 0;
  // The client framebuffer changed: show it.
  virtual void present(HWND topLevel, const Framebuffer& framebuffer) = 0;
  virtual void moved(HWND topLevel, const Rect& outer) = 0;
  virtual void topmost(HWND topLevel, bool on) = 0;
  // A descriptor that becomes readable when input waits, or -1.
  virtual int eventFd() const = 0;
  // Handles every input that waits, without blocking.
  virtual void processEvents() = 0;
};

// VNTR_UI=headless or =x11; without it x11 when DISPLAY is set. An X11 display that cannot be
// opened falls back to headless.
std::unique_ptr<Backend> makeBackend();
std::unique_ptr<Backend> makeHeadlessBackend();
// Null when the display cannot be opened.
std::unique_ptr<Backend> makeX11Backend();

// The back end in use (made on first use).
Backend& backend();
// Replaces the back end; only while no top-level window exists (tests).
void setBackend(std::unique_ptr<Backend> backend);

}  // namespace hvl::ui
