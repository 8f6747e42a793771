// The X11 back end against a real X server (Xvfb): what the window shows on the screen, what it
// tells the window manager, and input sent to it the way a server delivers it. No window
// manager runs, so the X windows lie exactly where the back end put them.
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/text_convert.h"
#include "platform/ui/backend.h"
#include "platform/ui/driver.h"
#include "platform/ui/window.h"
#include "support/test_support.h"
#include "support/xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace os = hvl::os;
namespace ui = hvl::ui;

using testing_support::ScopedEnv;
using testing_support::XvfbServer;
using ui::COLORREF;
using ui::HWND;
using ui::LPARAM;
using ui::LRESULT;
using ui::UINT;
using ui::WPARAM;
using XWindow = ::Window;

namespace {

constexpr COLORREF sky = 0x00FFCC99;
constexpr COLORREF lime = 0x0032CD32;
constexpr COLORREF brick = 0x002030B0;
const std::u16string className = u"X11TestWindow";

struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "{0x" << std::hex << s.message << ", 0x" << s.wParam << ", 0x" << s.lParam << std::dec << "}";
}

// What the test window's procedure received; touched on the UI thread only.
std::vector<Seen> seen;

LPARAM point(int x, int y) { return static_cast<LPARAM>((x & 0xFFFF) | ((y & 0xFFFF) << 16)); }

// Three horizontal bands over the client area: top, middle and bottom third.
LRESULT testProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  static const ui::HBRUSH skyBrush = ui::createSolidBrush(sky);
  static const ui::HBRUSH limeBrush = ui::createSolidBrush(lime);
  static const ui::HBRUSH brickBrush = ui::createSolidBrush(brick);
  switch (message) {
    case ui::WM_PAINT: {
      ui::PaintStruct paint;
      ui::HDC dc = ui::beginPaint(window, paint);
      const int w = paint.paint.right;
      const int h = paint.paint.bottom;
      dc->fillRect(0, 0, w, h / 3, skyBrush);
      dc->fillRect(0, h / 3, w, 2 * h / 3, limeBrush);
      dc->fillRect(0, 2 * h / 3, w, h, brickBrush);
      ui::endPaint(window, paint);
      return 0;
    }
    case ui::WM_COMMAND:
    case ui::WM_LBUTTONDOWN:
    case ui::WM_KEYDOWN:
    case ui::WM_CHAR:
    case ui::WM_CLOSE:
      seen.push_back({message, wParam, lParam});
      break;
    default:
      break;
  }
  return ui::defWindowProc(window, message, wParam, lParam);
}

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
struct XFreeDeleter {
  void operator()(void* p) const {
    if (p != nullptr) XFree(p);
  }
};

// Xlib's own handler ends the process; a protocol error, the back end's included, fails the test.
int failOnXError(Display* display, XErrorEvent* error) {
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  ADD_FAILURE() << "X error: " << text << " (request " << static_cast<int>(error->request_code) << ")";
  return 0;
}

class X11Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbServer::available()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs the xvfb package)";
    previousHandler_ = XSetErrorHandler(&failOnXError);
    server_.emplace();
    display_.emplace("DISPLAY", server_->display());
    choice_.emplace("VNTR_UI", "x11");
    EXPECT_STREQ(ui::makeBackend()->name(), "x11") << "VNTR_UI=x11 with a display must choose the X11 back end";
    auto x11 = ui::makeX11Backend();
    ASSERT_NE(x11, nullptr) << "the back end cannot open " << server_->display();
    ui::setBackend(std::move(x11));
    ASSERT_STREQ(ui::backend().name(), "x11");
    observer_.reset(XOpenDisplay(server_->display().c_str()));
    ASSERT_NE(observer_, nullptr);
    root_ = DefaultRootWindow(observer_.get());
    ui::registerClass({ui::CS_HREDRAW | ui::CS_VREDRAW, &testProc, nullptr, className, nullptr});
    seen.clear();
  }

  void TearDown() override {
    for (HWND w : windows_)
      if (ui::isWindow(w)) ui::destroyWindow(w);
    ui::setBackend(ui::makeHeadlessBackend());
    observer_.reset();
    if (previousHandler_ != nullptr) XSetErrorHandler(previousHandler_);
  }

  Display* observer() { return observer_.get(); }

  HWND create(const std::u16string& title, int x, int y, int width, int height) {
    HWND w = ui::createWindowEx(0, className, title, ui::WS_CAPTION | ui::WS_SYSMENU, x, y, width, height, nullptr, 0,
                                nullptr, nullptr);
    if (w != nullptr) windows_.push_back(w);
    return w;
  }

  // Runs the message loop and waits for the back end's connection until done() holds; false
  // when it does not within a few seconds. The observer's XSync makes the server catch up.
  template <class Done>
  bool pumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      ui::driver::pumpUntilIdle();
      XSync(observer(), False);
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      pollfd input{ui::backend().eventFd(), POLLIN, 0};
      ::poll(&input, 1, 20);
    }
  }

  Atom atom(const char* name) { return XInternAtom(observer(), name, False); }

  // A property's bytes and type; nullopt when the window lacks it.
  std::optional<std::pair<std::string, Atom>> property(XWindow window, Atom name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(observer(), window, name, 0, 4096, False, AnyPropertyType, &type, &format, &count, &after,
                           &raw) != Success)
      return std::nullopt;
    std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    if (type == 0) return std::nullopt;
    const std::size_t unit = format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long);
    return std::pair{std::string(reinterpret_cast<const char*>(data.get()), count * unit), type};
  }

  std::vector<Atom> atomList(XWindow window, Atom name) {
    std::vector<Atom> out;
    if (auto p = property(window, name)) {
      // Xlib hands 32-bit items over as longs.
      std::vector<long> items(p->first.size() / sizeof(long));
      std::memcpy(items.data(), p->first.data(), items.size() * sizeof(long));
      for (const long item : items) out.push_back(static_cast<Atom>(item));
    }
    return out;
  }

  // The top-level X window with this title, or 0. The server is held meanwhile, so that no
  // window goes away between the listing and the reading of its title.
  XWindow findWindow(const std::u16string& title) {
    const std::string utf8 = os::utf16ToUtf8(title);
    const Atom netWmName = atom("_NET_WM_NAME");
    XGrabServer(observer());
    XWindow found = 0;
    XWindow rootReturn = 0, parent = 0;
    XWindow* raw = nullptr;
    unsigned count = 0;
    if (XQueryTree(observer(), root_, &rootReturn, &parent, &raw, &count) != 0) {
      std::unique_ptr<XWindow, XFreeDeleter> children(raw);
      for (unsigned i = 0; i < count && found == 0; ++i) {
        const auto name = property(children.get()[i], netWmName);
        if (name && name->first == utf8) found = children.get()[i];
      }
    }
    XUngrabServer(observer());
    XSync(observer(), False);
    return found;
  }

  bool viewable(XWindow window) {
    XWindowAttributes attributes{};
    return window != 0 && XGetWindowAttributes(observer(), window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
  }

  // The screen as a framebuffer, read back from the server.
  ui::Framebuffer capture(int x, int y, int width, int height) {
    return testing_support::captureScreen(server_->display(), x, y, width, height);
  }

  COLORREF screenPixel(int x, int y) { return capture(x, y, 1, 1).pixel(0, 0); }

  void send(XWindow window, long mask, XEvent& event) {
    ASSERT_NE(XSendEvent(observer(), window, False, mask, &event), 0);
    XFlush(observer());
  }

  void sendButton(XWindow window, unsigned button, int x, int y) {
    XEvent event{};
    event.xbutton.type = ButtonPress;
    event.xbutton.display = observer();
    event.xbutton.window = window;
    event.xbutton.root = root_;
    event.xbutton.time = CurrentTime;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.button = button;
    event.xbutton.same_screen = True;
    send(window, ButtonPressMask, event);
  }

  void sendProtocol(XWindow window, Atom protocol) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(protocol);
    event.xclient.data.l[1] = CurrentTime;
    send(window, NoEventMask, event);  // no mask: to the window's creator
  }

  // Shows the window and waits until it is on the screen with its first frame painted.
  XWindow showAndFind(HWND window, const std::u16string& title) {
    ui::showWindow(window, ui::SW_SHOW);
    ui::updateWindow(window);
    XWindow x = 0;
    EXPECT_TRUE(pumpUntil([&] {
      x = findWindow(title);
      return viewable(x);
    })) << "the window never appeared";
    return x;
  }

  XErrorHandler previousHandler_ = nullptr;
  std::optional<XvfbServer> server_;
  std::optional<ScopedEnv> display_;
  std::optional<ScopedEnv> choice_;
  std::unique_ptr<Display, DisplayCloser> observer_;
  XWindow root_ = 0;
  std::vector<HWND> windows_;
};

TEST(X11Backend, NoDisplayMeansNoBackEndAndTheChoiceFallsBackToHeadless) {
  // Nothing serves this display on this machine: no socket, and no server listens on TCP here.
  ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X4242"));
  ScopedEnv display("DISPLAY", ":4242");
  ScopedEnv choice("VNTR_UI", "x11");
  EXPECT_EQ(ui::makeX11Backend(), nullptr);
  EXPECT_STREQ(ui::makeBackend()->name(), "headless");
}

using X11Screen = X11Fixture;
using X11Input = X11Fixture;
using X11WindowManager = X11Fixture;

TEST_F(X11Screen, ShowsTheClientFramebufferBelowTheCaption) {
  // Outer rectangle (100, 80) 300 x 240: the client area, 300 x 200, lies at (100, 120).
  const std::u16string title = u"Bands";
  HWND window = create(title, 100, 80, 300, 240);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(ui::createWindowEx(0, u"button", u"Start", ui::WS_CHILD | ui::WS_VISIBLE, 200, 150, 80, 30, window, 7,
                               nullptr, nullptr),
            nullptr);
  ui::showWindow(window, ui::SW_SHOW);
  ui::updateWindow(window);
  const auto bandsShown = [&] { return screenPixel(250, 150) == sky && screenPixel(250, 230) == lime; };
  ASSERT_TRUE(pumpUntil(bandsShown)) << "the bands never reached the screen";

  // Another window covers the client area and goes away again: the server keeps no copy, so
  // the uncovered part shows again only when the back end answers the exposure.
  {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(observer(), DefaultScreen(observer()));
    const XWindow cover = XCreateWindow(observer(), root_, 90, 110, 400, 300, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(observer(), cover);
    XSync(observer(), False);
    ASSERT_NE(screenPixel(250, 150), sky) << "the cover did not hide the window";
    XDestroyWindow(observer(), cover);
    XSync(observer(), False);
  }
  ASSERT_TRUE(pumpUntil(bandsShown)) << "the uncovered window was not painted again";

  const ui::Framebuffer screen = testing_support::captureScreen(server_->display());
  const auto shot = std::filesystem::path(VNTR_X11_SCREENSHOT_DIR) / "x11_screen.png";
  EXPECT_TRUE(ui::writePng(screen, shot)) << shot;

  // Every client pixel as painted, channels in their places.
  const ui::Framebuffer* client = ui::clientFramebuffer(window);
  ASSERT_NE(client, nullptr);
  ASSERT_EQ(client->width(), 300);
  ASSERT_EQ(client->height(), 200);
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      if (screen.pixel(100 + x, 120 + y) != client->pixel(x, y)) ++wrong;
  EXPECT_EQ(wrong, 0) << "client pixels that differ on the screen";

  const COLORREF desktop = screen.pixel(5, 5);
  struct Probe {
    int x, y;
    COLORREF expected;
  };
  const Probe probes[] = {
      {100, 120, sky},    {399, 120, sky},     {100, 185, sky},                           // client rows 0 and 65
      {100, 186, lime},   {399, 252, lime},                                               // rows 66 and 132
      {100, 253, brick},  {399, 319, brick},                                              // rows 133 and 199
      {99, 120, desktop}, {100, 119, desktop}, {400, 319, desktop}, {399, 320, desktop},  // just outside
  };
  for (const auto& p : probes) EXPECT_EQ(screen.pixel(p.x, p.y), p.expected) << "at (" << p.x << ", " << p.y << ")";
  EXPECT_NE(desktop, sky);
  EXPECT_NE(desktop, brick);
}

TEST_F(X11Input, ButtonOneReachesTheControlUnderIt) {
  const std::u16string title = u"Clicks";
  HWND window = create(title, 50, 60, 320, 240);
  ASSERT_NE(window, nullptr);
  HWND button = ui::createWindowEx(0, u"button", u"Go", ui::WS_CHILD | ui::WS_VISIBLE, 20, 30, 100, 30, window, 101,
                                   nullptr, nullptr);
  ASSERT_NE(button, nullptr);
  const XWindow x = showAndFind(window, title);
  ASSERT_NE(x, 0u);

  sendButton(x, Button3, 40, 40);    // on the button: not a left click
  sendButton(x, Button1, 200, 150);  // beside it: the parent's own client area
  sendButton(x, Button1, 40, 40);    // on the button
  ASSERT_TRUE(pumpUntil([] {
    for (const auto& s : seen)
      if (s.message == ui::WM_COMMAND) return true;
    return false;
  }));
  const std::vector<Seen> expected = {
      {ui::WM_LBUTTONDOWN, 1, point(200, 150)},
      {ui::WM_COMMAND, ui::makeWParam(101, ui::BN_CLICKED), reinterpret_cast<LPARAM>(button)},
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(X11Input, DeleteWindowArrivesAsCloseAndTheWindowGoes) {
  const std::u16string title = u"Close me";
  HWND window = create(title, 50, 60, 320, 240);
  ASSERT_NE(window, nullptr);
  const XWindow x = showAndFind(window, title);
  ASSERT_NE(x, 0u);

  // Another protocol closes nothing; the click after it shows that it has been handled.
  sendProtocol(x, atom("WM_TAKE_FOCUS"));
  sendButton(x, Button1, 10, 10);
  ASSERT_TRUE(pumpUntil([] { return !seen.empty(); }));
  const std::vector<Seen> click = {{ui::WM_LBUTTONDOWN, 1, point(10, 10)}};
  EXPECT_EQ(seen, click);
  seen.clear();

  sendProtocol(x, atom("WM_DELETE_WINDOW"));
  ASSERT_TRUE(pumpUntil([&] { return !ui::isWindow(window); })) << "WM_CLOSE never came";
  const std::vector<Seen> expected = {{ui::WM_CLOSE, 0, 0}};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(pumpUntil([&] { return findWindow(title) == 0; })) << "the X window outlived its window";
}

TEST_F(X11Input, KeysArriveAsKeyDownAndCharacters) {
  const std::u16string title = u"Keys";
  HWND window = create(title, 50, 60, 320, 240);
  ASSERT_NE(window, nullptr);
  const XWindow x = showAndFind(window, title);
  ASSERT_NE(x, 0u);
  ui::setFocus(window);

  constexpr WPARAM none = static_cast<WPARAM>(-1);  // no WM_CHAR expected
  struct KeyCase {
    KeySym lower, upper;
    unsigned state;
    WPARAM virtualKey;
    std::vector<WPARAM> characters;  // empty: the key sends nothing at all
  };
  const std::vector<KeyCase> cases = {
      {XK_a, XK_A, 0, 0, {u'a'}},
      {XK_a, XK_A, ShiftMask, 0, {u'A'}},
      {XK_a, XK_A, ControlMask, none, {}},  // a command chord types nothing
      {XK_eacute, NoSymbol, 0, 0, {0xE9}},
      {0x1000416, NoSymbol, 0, 0, {0x0416}},          // a Unicode keysym
      {0x101F600, NoSymbol, 0, 0, {0xD83D, 0xDE00}},  // outside the BMP: a surrogate pair
      {XK_F1, NoSymbol, 0, none, {}},
      {XK_BackSpace, NoSymbol, 0, ui::VK_BACK, {u'\b'}},
      {XK_KP_Enter, NoSymbol, 0, ui::VK_RETURN, {u'\r'}},
      {XK_Return, NoSymbol, 0, ui::VK_RETURN, {u'\r'}},
  };

  // Each case gets a key code of its own that the server's keymap leaves empty.
  int minCode = 0, maxCode = 0;
  XDisplayKeycodes(observer(), &minCode, &maxCode);
  int perCode = 0;
  std::unique_ptr<KeySym, XFreeDeleter> map(
      XGetKeyboardMapping(observer(), static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode));
  ASSERT_NE(map, nullptr);
  std::vector<int> spare;
  for (int code = minCode; code <= maxCode && spare.size() < cases.size(); ++code) {
    bool empty = true;
    for (int i = 0; i < perCode; ++i)
      if (map.get()[(code - minCode) * perCode + i] != NoSymbol) empty = false;
    if (empty) spare.push_back(code);
  }
  ASSERT_EQ(spare.size(), cases.size()) << "not enough unused key codes";

  // Two rounds: the back end has read the keymap in the first, so the second needs it to
  // follow the change.
  std::vector<Seen> expected;
  const std::size_t rounds[][2] = {{0, 1}, {1, cases.size()}};
  for (const auto& [from, to] : rounds) {
    for (std::size_t i = from; i < to; ++i) {
      KeySym syms[2] = {cases[i].lower, cases[i].upper};
      XChangeKeyboardMapping(observer(), spare[i], 2, syms, 1);
    }
    XSync(observer(), False);
    for (std::size_t i = from; i < to; ++i) {
      const auto& c = cases[i];
      for (const WPARAM character : c.characters) {
        expected.push_back({ui::WM_KEYDOWN, c.virtualKey, 0});
        expected.push_back({ui::WM_CHAR, character, 0});
      }
      XEvent event{};
      event.xkey.type = KeyPress;
      event.xkey.display = observer();
      event.xkey.window = x;
      event.xkey.root = root_;
      event.xkey.time = CurrentTime;
      event.xkey.state = c.state;
      event.xkey.keycode = static_cast<unsigned>(spare[i]);
      event.xkey.same_screen = True;
      send(x, KeyPressMask, event);
    }
    // The last case of a round types something, so all before it has been handled when it arrives.
    ASSERT_TRUE(pumpUntil([&] { return seen.size() >= expected.size(); }));
  }
  EXPECT_EQ(seen, expected);
}

TEST_F(X11WindowManager, HintsTellTitleFixedSizeAndCloseProtocol) {
  const std::u16string title = u"Verkehr \u2013 \u00DCbersicht";
  HWND window = create(title, 200, 150, 320, 240);
  ASSERT_NE(window, nullptr);
  // The server may have handled only part of what the back end sent; WM_PROTOCOLS comes last.
  XWindow x = 0;
  ASSERT_TRUE(pumpUntil([&] { return (x = findWindow(title)) != 0 && !atomList(x, atom("WM_PROTOCOLS")).empty(); }));

  const std::string utf8 = os::utf16ToUtf8(title);
  const Atom utf8String = atom("UTF8_STRING");
  EXPECT_EQ(property(x, atom("_NET_WM_NAME")), std::optional(std::pair{utf8, utf8String}));
  EXPECT_EQ(property(x, XA_WM_NAME), std::optional(std::pair{utf8, utf8String}));

  XWindow unused = 0;
  int gx = 0, gy = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  ASSERT_NE(XGetGeometry(observer(), x, &unused, &gx, &gy, &width, &height, &border, &depth), 0);
  EXPECT_EQ(width, 320u);
  EXPECT_EQ(height, 200u);
  EXPECT_EQ(gx, 200);
  EXPECT_EQ(gy, 190);

  XSizeHints hints{};
  long supplied = 0;
  ASSERT_NE(XGetWMNormalHints(observer(), x, &hints, &supplied), 0);
  EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
  EXPECT_EQ(hints.min_width, 320);
  EXPECT_EQ(hints.max_width, 320);
  EXPECT_EQ(hints.min_height, 200);
  EXPECT_EQ(hints.max_height, 200);
  EXPECT_EQ(hints.win_gravity, StaticGravity);

  const auto protocols = atomList(x, atom("WM_PROTOCOLS"));
  EXPECT_EQ(protocols, std::vector<Atom>{atom("WM_DELETE_WINDOW")});

  XWindowAttributes attributes{};
  ASSERT_NE(XGetWindowAttributes(observer(), x, &attributes), 0);
  EXPECT_EQ(attributes.map_state, IsUnmapped) << "shown before showWindow";
  const long wanted = ButtonPressMask | KeyPressMask | ExposureMask | StructureNotifyMask;
  EXPECT_EQ(attributes.all_event_masks & wanted, wanted);
}

TEST_F(X11WindowManager, TopmostAsksTheWindowManagerAndMovesAreFollowed) {
  const std::u16string title = u"Topmost";
  HWND window = create(title, 200, 150, 320, 240);
  ASSERT_NE(window, nullptr);
  XWindow x = 0;
  ASSERT_TRUE(pumpUntil([&] { return (x = findWindow(title)) != 0; }));
  const Atom state = atom("_NET_WM_STATE");
  const Atom above = atom("_NET_WM_STATE_ABOVE");

  // Before the window is mapped the state is a property the window manager reads at mapping.
  ui::setTopmost(window, true);
  EXPECT_TRUE(pumpUntil([&] { return atomList(x, state) == std::vector<Atom>{above}; }));

  // Once mapped it is a request to the root window, which the window manager would hear.
  XSelectInput(observer(), root_, SubstructureNotifyMask);
  ASSERT_EQ(showAndFind(window, title), x);
  ui::setTopmost(window, false);
  std::optional<XClientMessageEvent> request;
  ASSERT_TRUE(pumpUntil([&] {
    XEvent event;
    while (!request && XCheckTypedEvent(observer(), ClientMessage, &event))
      if (event.xclient.message_type == state) request = event.xclient;
    return request.has_value();
  }));
  EXPECT_EQ(request->window, x);
  EXPECT_EQ(request->format, 32);
  EXPECT_EQ(request->data.l[0], 0);  // remove
  EXPECT_EQ(static_cast<Atom>(request->data.l[1]), above);

  // A move by someone else (a user dragging the frame) shows in the outer rectangle.
  XMoveWindow(observer(), x, 260, 330);
  ui::Rect rect;
  ASSERT_TRUE(pumpUntil([&] { return ui::getWindowRect(window, rect) && rect.left == 260; }));
  EXPECT_EQ(rect.top, 290);
  EXPECT_EQ(rect.right, 580);
  EXPECT_EQ(rect.bottom, 530);
}

}  // namespace
