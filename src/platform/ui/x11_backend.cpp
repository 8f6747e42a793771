// The X11 back end: each top-level window is a real X window that shows the client
// framebuffer; the display's input comes back as the layer's input calls. Only this file
// sees Xlib. Everything here runs on the UI thread.
//
// Placement: the layer's outer rectangle includes a caption bar of captionHeight above the
// client area, so the X window (the client area) lies captionHeight below the outer top, with
// static gravity so that a window manager keeps it there and draws its frame around it. A move
// reported by the display subtracts the same amount again, so positions round-trip exactly.
#include "platform/ui/backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/os/text_convert.h"

namespace hvl::ui {
namespace {

using XWindow = ::Window;

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The image's pixels live in a vector of ours; XDestroyImage must not free them.
struct ImageDeleter {
  void operator()(XImage* image) const {
    image->data = nullptr;
    XDestroyImage(image);
  }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

class WindowHandle {
 public:
  WindowHandle(Display* display, XWindow window) : display_(display), window_(window) {}
  ~WindowHandle() { XDestroyWindow(display_, window_); }
  WindowHandle(const WindowHandle&) = delete;
  WindowHandle& operator=(const WindowHandle&) = delete;
  XWindow get() const { return window_; }

 private:
  Display* display_;
  XWindow window_;
};

class GcHandle {
 public:
  GcHandle(Display* display, GC gc) : display_(display), gc_(gc) {}
  ~GcHandle() { XFreeGC(display_, gc_); }
  GcHandle(const GcHandle&) = delete;
  GcHandle& operator=(const GcHandle&) = delete;
  GC get() const { return gc_; }

 private:
  Display* display_;
  GC gc_;
};

// A colormap made for a visual other than the screen's default.
class ColormapHandle {
 public:
  ColormapHandle(Display* display, Colormap colormap, bool owned)
      : display_(display), colormap_(colormap), owned_(owned) {}
  ~ColormapHandle() {
    if (owned_) XFreeColormap(display_, colormap_);
  }
  ColormapHandle(const ColormapHandle&) = delete;
  ColormapHandle& operator=(const ColormapHandle&) = delete;
  Colormap get() const { return colormap_; }

 private:
  Display* display_;
  Colormap colormap_;
  bool owned_;
};

// One 8-bit channel spread onto a TrueColor mask, as a lookup table.
std::vector<unsigned long> channelTable(unsigned long mask) {
  std::vector<unsigned long> table(256, 0);
  if (mask == 0) return table;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  for (unsigned v = 0; v < 256; ++v) {
    unsigned long scaled = 0;
    if (bits >= 8) {
      // Repeat the high bits into the low ones so that 0xFF becomes all ones.
      scaled = static_cast<unsigned long>(v) << (bits - 8);
      if (bits > 8) scaled |= static_cast<unsigned long>(v) >> (16 - bits > 0 ? 16 - bits : 0);
    } else {
      scaled = v >> (8 - bits);
    }
    table[v] = (scaled << shift) & mask;
  }
  return table;
}

// Window titles may hold lone surrogates; they must not cost the window its title.
std::string titleUtf8(std::u16string text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      text[i] = 0xFFFD;
    }
  }
  return os::utf16ToUtf8(text);
}

int clampCoordinate(int v) { return std::clamp(v, -32768, 32767); }
unsigned clampSize(int v) { return static_cast<unsigned>(std::clamp(v, 1, 32767)); }

// The character a key stands for: Latin-1 keysyms are their code points, and keysyms
// 0x01000000 + U are the Unicode character U. Zero for keys that type nothing.
char32_t keysymCharacter(KeySym keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return static_cast<char32_t>(keysym);
  if ((keysym & 0xFF000000UL) == 0x01000000UL) {
    const auto u = static_cast<char32_t>(keysym & 0x00FFFFFFUL);
    if (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0) && !(u >= 0xD800 && u <= 0xDFFF) && u <= 0x10FFFF) return u;
  }
  return 0;
}

class X11Backend : public Backend {
 public:
  X11Backend(DisplayPtr display, Visual* visual, int depth, bool ownColormap)
      : display_(std::move(display)),
        screen_(DefaultScreen(display_.get())),
        root_(RootWindow(display_.get(), screen_)),
        visual_(visual),
        depth_(depth),
        colormap_(display_.get(),
                  ownColormap ? XCreateColormap(display_.get(), root_, visual, AllocNone)
                              : DefaultColormap(display_.get(), screen_),
                  ownColormap),
        red_(channelTable(visual->red_mask)),
        green_(channelTable(visual->green_mask)),
        blue_(channelTable(visual->blue_mask)) {
    // A 32-bit visual carries alpha in the bits no colour uses: keep it opaque.
    const unsigned long depthBits = depth_ >= 32 ? ~0UL & 0xFFFFFFFFUL : (1UL << depth_) - 1;
    alpha_ = depthBits & ~(visual->red_mask | visual->green_mask | visual->blue_mask);
    Display* d = display_.get();
    wmProtocols_ = XInternAtom(d, "WM_PROTOCOLS", False);
    wmDeleteWindow_ = XInternAtom(d, "WM_DELETE_WINDOW", False);
    netWmName_ = XInternAtom(d, "_NET_WM_NAME", False);
    utf8String_ = XInternAtom(d, "UTF8_STRING", False);
    netWmState_ = XInternAtom(d, "_NET_WM_STATE", False);
    netWmStateAbove_ = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
  }

  ~X11Backend() override {
    // The windows go before the display that owns them.
    byX_.clear();
    windows_.clear();
  }

  const char* name() const override { return "x11"; }

  void created(HWND topLevel, const std::u16string& title, const Rect& outer) override {
    Display* d = display_.get();
    const unsigned width = clampSize(outer.right - outer.left);
    const unsigned height = clampSize(outer.bottom - outer.top - captionHeight);
    const int x = clampCoordinate(outer.left);
    const int y = clampCoordinate(outer.top + captionHeight);

    XSetWindowAttributes attributes{};
    attributes.background_pixel = alpha_;  // black until the first frame arrives
    attributes.border_pixel = 0;
    attributes.colormap = colormap_.get();
    attributes.event_mask = ButtonPressMask | KeyPressMask | ExposureMask | StructureNotifyMask;
    const XWindow window = XCreateWindow(d, root_, x, y, width, height, 0, depth_, InputOutput, visual_,
                                         CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    auto top = std::make_unique<TopLevel>(d, window, XCreateGC(d, window, 0, nullptr));

    const std::string utf8 = titleUtf8(title);
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const int length = static_cast<int>(utf8.size());
    XChangeProperty(d, window, netWmName_, utf8String_, 8, PropModeReplace, bytes, length);
    XChangeProperty(d, window, XA_WM_NAME, utf8String_, 8, PropModeReplace, bytes, length);

    XSizeHints* size = XAllocSizeHints();
    if (size != nullptr) {
      size->flags = PPosition | USPosition | PMinSize | PMaxSize | PWinGravity;
      size->x = x;
      size->y = y;
      size->min_width = size->max_width = static_cast<int>(width);
      size->min_height = size->max_height = static_cast<int>(height);
      size->win_gravity = StaticGravity;
      XSetWMNormalHints(d, window, size);
      XFree(size);
    }
    XWMHints* hints = XAllocWMHints();
    if (hints != nullptr) {
      hints->flags = InputHint | StateHint;
      hints->input = True;
      hints->initial_state = NormalState;
      XSetWMHints(d, window, hints);
      XFree(hints);
    }
    Atom protocols[] = {wmDeleteWindow_};
    XSetWMProtocols(d, window, protocols, 1);

    byX_[window] = topLevel;
    windows_[topLevel] = std::move(top);
    XFlush(d);
  }

  void destroyed(HWND topLevel) override {
    const auto it = windows_.find(topLevel);
    if (it == windows_.end()) return;
    byX_.erase(it->second->window.get());
    windows_.erase(it);
    XFlush(display_.get());
  }

  void shown(HWND topLevel) override {
    TopLevel* top = find(topLevel);
    if (top == nullptr) return;
    XMapWindow(display_.get(), top->window.get());
    top->mapped = true;
    XFlush(display_.get());
  }

  void present(HWND topLevel, const Framebuffer& framebuffer) override {
    TopLevel* top = find(topLevel);
    if (top == nullptr) return;
    const int width = framebuffer.width();
    const int height = framebuffer.height();
    if (width <= 0 || height <= 0) return;
    if (!top->image || top->image->width != width || top->image->height != height) {
      if (!makeImage(*top, width, height)) return;
    }
    convert(framebuffer, *top->image);
    XPutImage(display_.get(), top->window.get(), top->gc.get(), top->image.get(), 0, 0, 0, 0,
              static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display_.get());
  }

  void moved(HWND topLevel, const Rect& outer) override {
    TopLevel* top = find(topLevel);
    if (top == nullptr) return;
    XMoveWindow(display_.get(), top->window.get(), clampCoordinate(outer.left),
                clampCoordinate(outer.top + captionHeight));
    XFlush(display_.get());
  }

  void topmost(HWND topLevel, bool on) override {
    TopLevel* top = find(topLevel);
    if (top == nullptr) return;
    Display* d = display_.get();
    if (!top->mapped) {
      // Before mapping the window manager reads the state property when the window appears.
      if (on) {
        XChangeProperty(d, top->window.get(), netWmState_, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&netWmStateAbove_), 1);
      } else {
        XDeleteProperty(d, top->window.get(), netWmState_);
      }
    } else {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = top->window.get();
      event.xclient.message_type = netWmState_;
      event.xclient.format = 32;
      event.xclient.data.l[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
      event.xclient.data.l[1] = static_cast<long>(netWmStateAbove_);
      event.xclient.data.l[2] = 0;
      event.xclient.data.l[3] = 1;  // a normal application asks
      XSendEvent(d, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    XFlush(d);
  }

  int eventFd() const override { return ConnectionNumber(display_.get()); }

  void processEvents() override {
    Display* d = display_.get();
    // Window procedures run from here and may create or destroy windows: nothing found in the
    // maps is kept across a call into the layer.
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      handle(event);
    }
  }

 private:
  struct TopLevel {
    TopLevel(Display* display, XWindow id, GC gc) : window(display, id), gc(display, gc) {}
    WindowHandle window;
    GcHandle gc;
    ImagePtr image;
    std::vector<char> bits;
    bool mapped = false;
  };

  TopLevel* find(HWND topLevel) {
    const auto it = windows_.find(topLevel);
    return it == windows_.end() ? nullptr : it->second.get();
  }

  HWND handleOf(XWindow window) const {
    const auto it = byX_.find(window);
    return it == byX_.end() ? nullptr : it->second;
  }

  bool makeImage(TopLevel& top, int width, int height) {
    top.image.reset();
    XImage* image = XCreateImage(display_.get(), visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) return false;
    top.image.reset(image);
    top.bits.assign(static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height), 0);
    image->data = top.bits.data();
    if (image->bits_per_pixel == 32) {
      // Written as native words below; Xlib swaps them if the server wants the other order.
      image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    }
    return true;
  }

  void convert(const Framebuffer& framebuffer, XImage& image) const {
    const int width = framebuffer.width();
    const int height = framebuffer.height();
    const auto& pixels = framebuffer.pixels();
    for (int y = 0; y < height; ++y) {
      const COLORREF* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      char* line = image.data + static_cast<std::ptrdiff_t>(y) * image.bytes_per_line;
      for (int x = 0; x < width; ++x) {
        const COLORREF c = row[x];
        const unsigned long value = red_[redOf(c)] | green_[greenOf(c)] | blue_[blueOf(c)] | alpha_;
        if (image.bits_per_pixel == 32) {
          const auto word = static_cast<std::uint32_t>(value);
          std::memcpy(line + static_cast<std::ptrdiff_t>(x) * 4, &word, 4);
        } else if (image.bits_per_pixel == 24) {
          auto* p = reinterpret_cast<unsigned char*>(line + static_cast<std::ptrdiff_t>(x) * 3);
          if (image.byte_order == LSBFirst) {
            p[0] = static_cast<unsigned char>(value);
            p[1] = static_cast<unsigned char>(value >> 8);
            p[2] = static_cast<unsigned char>(value >> 16);
          } else {
            p[0] = static_cast<unsigned char>(value >> 16);
            p[1] = static_cast<unsigned char>(value >> 8);
            p[2] = static_cast<unsigned char>(value);
          }
        } else {
          XPutPixel(&image, x, y, value);
        }
      }
    }
  }

  void handle(XEvent& event) {
    Display* d = display_.get();
    switch (event.type) {
      case Expose: {
        if (event.xexpose.count != 0) return;
        const HWND top = handleOf(event.xexpose.window);
        if (top == nullptr) return;
        if (const Framebuffer* fb = clientFramebuffer(top)) present(top, *fb);
        return;
      }
      case ButtonPress: {
        if (event.xbutton.button != Button1) return;
        const HWND top = handleOf(event.xbutton.window);
        if (top != nullptr) mouseClick(top, event.xbutton.x, event.xbutton.y);
        return;
      }
      case KeyPress:
        key(event.xkey);
        return;
      case ClientMessage: {
        const HWND top = handleOf(event.xclient.window);
        if (top != nullptr && event.xclient.message_type == wmProtocols_ && event.xclient.format == 32 &&
            static_cast<Atom>(event.xclient.data.l[0]) == wmDeleteWindow_)
          closeRequest(top);
        return;
      }
      case ConfigureNotify: {
        const HWND top = handleOf(event.xconfigure.window);
        if (top == nullptr) return;
        // Under a window manager the window's parent is its frame: ask where it lies on the screen.
        int rootX = 0, rootY = 0;
        XWindow child = 0;
        if (XTranslateCoordinates(d, event.xconfigure.window, root_, 0, 0, &rootX, &rootY, &child))
          topLevelMoved(top, rootX, rootY - captionHeight);
        return;
      }
      case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        return;
      default:
        return;
    }
  }

  void key(XKeyEvent& event) {
    if (handleOf(event.window) == nullptr) return;
    char text[32];
    KeySym keysym = NoSymbol;
    XLookupString(&event, text, sizeof text, &keysym, nullptr);
    switch (keysym) {
      case XK_Return:
      case XK_KP_Enter:
        keyPress(VK_RETURN, u'\r');
        return;
      case XK_BackSpace:
        keyPress(VK_BACK, u'\b');
        return;
      default:
        break;
    }
    // Control and Alt chords are commands, not text.
    if ((event.state & (ControlMask | Mod1Mask)) != 0) return;
    const char32_t c = keysymCharacter(keysym);
    if (c == 0) return;
    if (c < 0x10000) {
      keyPress(0, static_cast<char16_t>(c));
    } else {
      const char32_t v = c - 0x10000;
      keyPress(0, static_cast<char16_t>(0xD800 + (v >> 10)));
      keyPress(0, static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
  }

  DisplayPtr display_;
  int screen_;
  XWindow root_;
  Visual* visual_;
  int depth_;
  ColormapHandle colormap_;
  std::vector<unsigned long> red_, green_, blue_;
  unsigned long alpha_ = 0;
  Atom wmProtocols_ = 0, wmDeleteWindow_ = 0, netWmName_ = 0, utf8String_ = 0, netWmState_ = 0, netWmStateAbove_ = 0;
  std::unordered_map<HWND, std::unique_ptr<TopLevel>> windows_;
  std::unordered_map<XWindow, HWND> byX_;
};

}  // namespace

std::unique_ptr<Backend> makeX11Backend() {
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) return nullptr;
  Display* d = display.get();
  const int screen = DefaultScreen(d);
  Visual* visual = DefaultVisual(d, screen);
  int depth = DefaultDepth(d, screen);
  bool ownColormap = false;
  // The framebuffer is true colour: take the default visual when it is, else a TrueColor one.
  if (visual->c_class != TrueColor || (depth != 24 && depth != 32)) {
    XVisualInfo info{};
    if (XMatchVisualInfo(d, screen, 24, TrueColor, &info) == 0 &&
        XMatchVisualInfo(d, screen, 32, TrueColor, &info) == 0)
      return nullptr;
    visual = info.visual;
    depth = info.depth;
    ownColormap = true;
  }
  return std::make_unique<X11Backend>(std::move(display), visual, depth, ownColormap);
}

}  // namespace hvl::ui
