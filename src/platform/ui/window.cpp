/*
 * A small Win32-style window layer: windows, classes and a message queue sit in shared tables, and
 * top-level windows paint into in-memory framebuffers that the back end presents. getMessage takes
 * posted messages first, then a quit, then a pending repaint, and dispatchMessage hands the result
 * to the window procedure, which sendMessage calls directly on the calling thread. A state change
 * marks the top-level window dirty and wakes the loop; the WM_PAINT that follows runs beginPaint,
 * which clears the marks, and endPaint, which draws the children and presents. layerMutex is not
 * recursive, so functions copy what they need under it and release it before they call a
 * procedure, the back end or another function that locks.
 */
#include "platform/ui/window.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/os/atomic_file.h"
#include "platform/ui/backend.h"
#include "platform/ui/gdi.h"

namespace hvl::ui {

enum class Kind { topLevel, pushButton, checkBox, edit, child };

// The address of this object is the window's handle, so a handle is good only while the windows
// table still holds it. Fields are changed under layerMutex; the pixels are painted without it.
struct Window {
  Kind kind = Kind::child;
  std::u16string className;
  // Never null once the window is in the table: registerClass and setWindowProc refuse null, and
  // sendMessage calls it unchecked.
  WNDPROC proc = nullptr;
  DWORD style = 0;
  int id = 0;
  HWND parent = nullptr;
  // Not owned. Creation order matters: painting goes forwards, the hit test in mouseClick goes
  // backwards.
  std::vector<HWND> children;
  Rect rect;  // top level: outer rectangle on the screen; child: in the parent's client area
  std::u16string text;
  HBRUSH background = nullptr;
  bool checked = false;
  bool enabled = true;
  bool visible = false;
  bool topmost = false;
  // Set by a button press and cleared by the release or by disabling the control.
  bool pressed = false;
  // Set on top-level windows only, because markDirty climbs to one; beginPaint clears it.
  bool needsPaint = false;
  bool erase = false;
  bool destroying = false;
  // Null for children, which paint into the framebuffer of the top-level window.
  std::unique_ptr<Framebuffer> framebuffer;
  // Exists from beginPaint to endPaint; the HDC handed to the program points to it.
  std::unique_ptr<DeviceContext> paintDc;
};

namespace {

// Messages the layer posts to itself to run back-end work on the UI thread.
constexpr UINT layerTopmost = 0x7FF0;

constexpr COLORREF white = 0x00FFFFFF;
constexpr COLORREF black = 0x00000000;
constexpr COLORREF greyText = 0x00A0A0A0;

// Guards every window, the classes and the queue; a leaf lock.
std::mutex layerMutex;
// Owns the windows. A lookup compares addresses without following them, so a handle whose window
// is gone can be passed in.
std::unordered_map<Window*, std::unique_ptr<Window>> windows;
// Keyed by the lower-case name; the value keeps the spelling it was registered with.
std::unordered_map<std::u16string, WndClass> classes;
std::deque<Msg> queue;
// A flag and not a queue entry, so messages already queued are delivered before the quit.
bool quitPosted = false;
int quitCode = 0;
HWND focus = nullptr;
// The default id means that no top-level window has been made yet.
std::thread::id uiThread;
// A counter that wakes the poll in waitForInput from any thread. If it could not be made it is
// negative, which poll ignores, and the loop then relies on the back end's descriptor and the
// timeout.
const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

// Folds A to Z only; other letters stay as they are, so class names differing in the case of a
// non-ASCII letter are different classes.
std::u16string lower(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

// Call under layerMutex. Gives null for a null handle and for a window no longer in the table;
// once the lock is released another thread may destroy the result.
Window* find(HWND w) {
  if (w == nullptr) return nullptr;
  const auto it = windows.find(w);
  return it == windows.end() ? nullptr : it->second.get();
}

// Call under layerMutex. Climbs the parents, and gives null when w is null or the chain ends
// without a top-level window.
Window* topLevelOf(Window* w) {
  while (w != nullptr && w->kind != Kind::topLevel) w = find(w->parent);
  return w;
}

// Takes no lock, so it may be called with layerMutex held. The result of the write can be ignored:
// if the counter is too full to add to, it is already readable and the loop wakes anyway.
void wake() {
  const std::uint64_t one = 1;
  if (wakeFd >= 0) (void)!::write(wakeFd, &one, sizeof one);
}

// Call under layerMutex: the first top-level window sets uiThread.
bool onUiThread() { return uiThread == std::thread::id() || uiThread == std::this_thread::get_id(); }

// Marks the top-level window that shows w for repainting. Call under layerMutex.
void markDirty(Window* w, bool erase) {
  Window* top = topLevelOf(w);
  if (top == nullptr) return;
  top->needsPaint = true;
  // A request to erase sticks until the next paint; a later call with erase false does not cancel
  // it.
  top->erase = top->erase || erase;
}

// Serves push buttons and check boxes alike. A click is a press followed by a release, and is
// reported to the parent as WM_COMMAND.
LRESULT buttonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN: {
      std::lock_guard lock(layerMutex);
      if (Window* w = find(window)) w->pressed = true;
      return 0;
    }
    case WM_LBUTTONUP: {
      HWND parent = nullptr;
      int id = 0;
      {
        std::lock_guard lock(layerMutex);
        Window* w = find(window);
        // A release without a press, or after the button was disabled in between, is no click.
        if (w == nullptr || !w->pressed) return 0;
        w->pressed = false;
        parent = w->parent;
        id = w->id;
      }
      // A check box does not change its own mark: the program toggles it.
      sendMessage(parent, WM_COMMAND, makeWParam(static_cast<std::uint16_t>(id), BN_CLICKED),
                  reinterpret_cast<LPARAM>(window));
      return 0;
    }
    case BM_SETCHECK:
      setCheck(window, wParam == BST_CHECKED);
      return 0;
    case BM_GETCHECK:
      return isChecked(window) ? BST_CHECKED : BST_UNCHECKED;
    default:
      return defWindowProc(window, message, wParam, lParam);
  }
}

// The text is edited at its end only: a character is appended, backspace removes the last one.
LRESULT editProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      setFocus(window);
      return 0;
    case WM_CHAR: {
      const auto c = static_cast<char16_t>(wParam);
      std::lock_guard lock(layerMutex);
      Window* w = find(window);
      if (w == nullptr || !w->enabled) return 0;
      if (c == VK_BACK) {
        if (w->text.empty()) return 0;
        // A character outside the BMP goes as a whole, never half a surrogate pair.
        const bool low = w->text.back() >= 0xDC00 && w->text.back() <= 0xDFFF;
        // For 'a' followed by D83D DE00, this removes DE00 and the next line removes D83D, which
        // leaves 'a'. A lone low surrogate goes alone.
        w->text.pop_back();
        if (low && !w->text.empty() && w->text.back() >= 0xD800 && w->text.back() <= 0xDBFF) w->text.pop_back();
      } else if (c >= 0x20) {
        // One message carries one UTF-16 unit, so a character outside the BMP arrives as two
        // messages. Control characters below 0x20 other than backspace are dropped.
        w->text.push_back(c);
      } else {
        return 0;
      }
      markDirty(w, false);
      wake();
      return 0;
    }
    default:
      return defWindowProc(window, message, wParam, lParam);
  }
}

// Fills the class table before main runs. It has to stay below the definition of classes, since
// objects of one source file are constructed in the order they are defined.
struct BuiltInClasses {
  BuiltInClasses() {
    classes[u"button"] = WndClass{0, &buttonProc, nullptr, u"button", nullptr};
    classes[u"edit"] = WndClass{0, &editProc, nullptr, u"Edit", nullptr};
  }
};
const BuiltInClasses builtIn;

// The parts of a child that painting needs, copied out under the lock.
struct ChildView {
  HWND hwnd;
  Kind kind;
  Rect rect;
  std::u16string text;
  bool checked, enabled, focused, border;
};

// Brushes and pens made on the stack: painting must not add process-lifetime objects.
void fill(DeviceContext& dc, int w, int h, COLORREF colour) {
  const Brush brush{colour};
  dc.fillRect(0, 0, w, h, &brush);
}

void line(DeviceContext& dc, const Point* points, int count, COLORREF colour) {
  const Pen pen{colour, 1};
  const HPEN old = dc.selectPen(&pen);
  dc.polyline(points, count);
  // The context keeps just a pointer, so the old pen must go back before the local one goes out of
  // scope.
  dc.selectPen(old);
}

void drawFrame(DeviceContext& dc, int w, int h, COLORREF colour) {
  // The path closes at its start because polyline leaves out its last point. With w = 4 and h = 3
  // the sides draw 3, 2, 3 and 2 pixels: the 10 border pixels, each once.
  const Point frame[] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}, {0, 0}};
  line(dc, frame, 5, colour);
}

// Call without layerMutex: an edit field sends a message to its parent from here.
void drawChild(Framebuffer& fb, HWND parent, const ChildView& c) {
  const int w = c.rect.right - c.rect.left;
  const int h = c.rect.bottom - c.rect.top;
  // The origin is the child's corner and the clip is its rectangle, so the drawing below uses
  // coordinates from 0 and stays inside the child.
  DeviceContext dc(fb, c.rect.left, c.rect.top, w, h);
  dc.setBkMode(BkMode::transparent);
  switch (c.kind) {
    case Kind::checkBox: {
      fill(dc, w, h, c.enabled ? white : 0x00E6E6E6);
      drawFrame(dc, w, h, c.enabled ? 0x00333333 : greyText);
      if (c.checked) {
        // Two strokes, one a pixel below the other, make the mark thicker.
        for (int d = 0; d < 2; ++d) {
          // Fixed coordinates that do not scale with the box. The first stroke runs from (2, 5)
          // down to (4, 7) and up to (9, 2), as the end point is left out.
          const Point mark[] = {{2, 5 + d}, {4, 7 + d}, {10, 1 + d}};
          line(dc, mark, 3, c.enabled ? black : greyText);
        }
      }
      break;
    }
    case Kind::pushButton: {
      fill(dc, w, h, 0x00E1E1E1);
      drawFrame(dc, w, h, c.enabled ? 0x00D77800 : 0x00BFBFBF);
      dc.setTextColor(c.enabled ? black : greyText);
      // With w = 80 and a text 30 wide, x is 25. A text 100 wide gives x = -10 and so starts left
      // of the button.
      dc.textOut((w - textWidth(c.text)) / 2, (h - fontLineHeight()) / 2, c.text);
      break;
    }
    case Kind::edit: {
      // The parent chooses the field's background, as a Win32 parent does; a disabled field
      // asks as a static control.
      const UINT ask = c.enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC;
      // The handler gets this context in wParam and may set its colours before it answers. An
      // answer of 0, also given when the parent is gone, means white.
      const auto brush = reinterpret_cast<HBRUSH>(
          sendMessage(parent, ask, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(c.hwnd)));
      // The stock DC brush paints in the colour the handler set; any other brush in its own.
      const COLORREF back = brush == nullptr ? white : brush == stockDcBrush() ? dc.bkColor() : brush->colour;
      fill(dc, w, h, back);
      if (c.border) drawFrame(dc, w, h, 0x007A7A7A);
      // Set again because the handler may have changed them: its choice of background counts, its
      // text colour does not.
      dc.setBkMode(BkMode::transparent);
      dc.setTextColor(c.enabled ? black : 0x006D6D6D);
      const int y = (h - fontLineHeight()) / 2;
      dc.textOut(3, y, c.text);
      if (c.focused) {
        const int x = 3 + textWidth(c.text);
        // The caret stands after the last character. With h = 20 it covers rows 2 to 17, as the
        // end point (x, 18) is not drawn.
        const Point caret[] = {{x, 2}, {x, h - 2}};
        line(dc, caret, 2, black);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

// False for a missing procedure, an empty name or a name already taken in any ASCII case, which
// includes the built-in button and edit.
bool registerClass(const WndClass& windowClass) {
  if (windowClass.proc == nullptr || windowClass.className.empty()) return false;
  std::lock_guard lock(layerMutex);
  const auto key = lower(windowClass.className);
  if (classes.count(key) != 0) return false;
  classes[key] = windowClass;
  return true;
}

// Puts the window in the table, tells the back end, then sends WM_CREATE. Gives null for an
// unknown class, a child without a living parent, a WM_CREATE answered with -1, or a window
// destroyed while it was being created.
HWND createWindowEx(DWORD, std::u16string_view className, std::u16string_view windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, int id, void* instance, void* param) {
  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  Rect outer;
  {
    std::lock_guard lock(layerMutex);
    const auto cls = classes.find(lower(className));
    if (cls == classes.end()) return nullptr;
    Window* parentWindow = find(parent);
    if ((style & WS_CHILD) != 0 && parentWindow == nullptr) return nullptr;
    w->className = cls->second.className;
    w->proc = cls->second.proc;
    w->background = cls->second.background;
    w->style = style;
    w->id = id;
    // The looked-up parent and not the argument, so a handle that is no longer valid becomes null.
    w->parent = parentWindow;
    w->text = windowName;
    w->enabled = (style & WS_DISABLED) == 0;
    w->visible = (style & WS_VISIBLE) != 0;
    w->rect = {x, y, x + width, y + height};
    const auto key = lower(cls->second.className);
    if ((style & WS_CHILD) == 0) {
      w->kind = Kind::topLevel;
      const COLORREF fill = w->background != nullptr ? w->background->colour : black;
      // Covers the client area, which is the outer height less the caption, and is at least 1 x 1.
      // Painting relies on every top-level window having one.
      w->framebuffer = std::make_unique<Framebuffer>(std::max(width, 1), std::max(height - captionHeight, 1), fill);
      if (uiThread == std::thread::id()) uiThread = std::this_thread::get_id();
    } else if (key == u"button") {
      // The low four bits of the style hold the button type; any type other than BS_CHECKBOX
      // becomes a push button.
      w->kind = (style & 0x0F) == BS_CHECKBOX ? Kind::checkBox : Kind::pushButton;
    } else if (key == u"edit") {
      // A child of another class keeps Kind::child, for which drawChild paints nothing.
      w->kind = Kind::edit;
    }
    // Must come before WM_CREATE, since sendMessage reaches only windows that are in the table.
    windows.emplace(w, std::move(owned));
    if (parentWindow != nullptr) parentWindow->children.push_back(w);
    markDirty(w, true);
    outer = w->rect;
  }
  // w may be gone once WM_CREATE has run: its procedure may destroy it.
  const bool topLevel = w->kind == Kind::topLevel;
  // Before WM_CREATE, so that a handler calling setTopmost, for example, acts on a window the back
  // end has been told of.
  if (topLevel) backend().created(w, std::u16string(windowName), outer);
  CreateStruct create{param, instance, parent, id, x, y, width, height, style};
  if (sendMessage(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    destroyWindow(w);
    return nullptr;
  }
  if (!isWindow(w)) return nullptr;
  if (topLevel && isWindowVisible(w)) backend().shown(w);
  wake();
  return w;
}

// Order: WM_DESTROY to the window, then its children, then the back end, then removal from the
// table. During WM_DESTROY the window and its children can therefore still be queried.
bool destroyWindow(HWND window) {
  {
    std::lock_guard lock(layerMutex);
    Window* w = find(window);
    // A procedure that destroys its window again from WM_DESTROY must not recurse.
    if (w == nullptr || w->destroying) return false;
    w->destroying = true;
  }
  sendMessage(window, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  bool topLevel = false;
  {
    // Read after WM_DESTROY: children made there go too.
    std::lock_guard lock(layerMutex);
    Window* w = find(window);
    if (w == nullptr) return true;
    // A copy, because each child destroyed below removes itself from the parent's list.
    children = w->children;
    topLevel = w->kind == Kind::topLevel;
  }
  for (HWND child : children) destroyWindow(child);
  if (topLevel) backend().destroyed(window);
  // Declared outside the block so that the window is freed after the lock is released.
  std::unique_ptr<Window> gone;
  {
    // One step, so that no message posted meanwhile is left queued for a freed window.
    std::lock_guard lock(layerMutex);
    auto node = windows.extract(window);
    if (node.empty()) return true;
    gone = std::move(node.mapped());
    if (Window* p = find(gone->parent)) {
      // endPaint, mouseClick and getDlgItem follow the pointers in this list without a lookup, so
      // a freed window must not stay in it.
      std::erase(p->children, window);
      markDirty(p, true);
    }
    if (focus == window) focus = nullptr;
    std::erase_if(queue, [window](const Msg& m) { return m.hwnd == window; });
  }
  wake();
  return true;
}

bool isWindow(HWND window) {
  std::lock_guard lock(layerMutex);
  return find(window) != nullptr;
}

LRESULT defWindowProc(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_CLOSE:
      destroyWindow(window);
      return 0;
    case WM_PAINT: {
      // Even a window that paints nothing itself has to go through this pair: beginPaint clears
      // needsPaint, without which takeNext would return WM_PAINT again and again, and endPaint
      // draws the children.
      PaintStruct ps;
      beginPaint(window, ps);
      endPaint(window, ps);
      return 0;
    }
    default:
      return 0;
  }
}

// Runs the given procedure, not the window's current one, so a procedure installed with
// setWindowProc can pass messages on to the one it replaced.
LRESULT callWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc == nullptr ? 0 : proc(window, message, wParam, lParam);
}

// The procedure is copied under the lock and called without it, so it may call back into this
// layer. A window that is gone answers 0.
LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard lock(layerMutex);
    Window* w = find(window);
    if (w == nullptr) return 0;
    proc = w->proc;
  }
  return proc(window, message, wParam, lParam);
}

bool postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard lock(layerMutex);
    // A null window is accepted: the message is queued and getMessage returns it, but
    // dispatchMessage delivers it to no procedure.
    if (window != nullptr && find(window) == nullptr) return false;
    queue.push_back({window, message, wParam, lParam});
  }
  wake();
  return true;
}

void postQuitMessage(int exitCode) {
  {
    std::lock_guard lock(layerMutex);
    quitPosted = true;
    quitCode = exitCode;
  }
  wake();
}

namespace {

enum class Next { message, quit, none };

// Repaints come last and are made from the flag, not queued, so many invalidations between two
// paints lead to one WM_PAINT.
Next takeNext(Msg& msg) {
  std::lock_guard lock(layerMutex);
  if (!queue.empty()) {
    msg = queue.front();
    queue.pop_front();
    return Next::message;
  }
  if (quitPosted) {
    // The quit is reported once; peekMessage sets the flag again when it meets it.
    quitPosted = false;
    msg = {nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0};
    return Next::quit;
  }
  for (const auto& [handle, w] : windows) {
    if (w->kind == Kind::topLevel && w->needsPaint) {
      msg = {handle, WM_PAINT, 0, 0};
      return Next::message;
    }
  }
  return Next::none;
}

// Sleeps until a wake, a back-end event or one second has passed. A wake sent before the poll is
// not lost, because the counter stays readable until it is read.
void waitForInput() {
  pollfd fds[2] = {{wakeFd, POLLIN, 0}, {backend().eventFd(), POLLIN, 0}};
  const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
  if (::poll(fds, count, 1000) > 0 && (fds[0].revents & POLLIN) != 0) {
    // One read sets the counter back to zero, so ten wakes cost one turn of the loop.
    std::uint64_t drained = 0;
    (void)!::read(wakeFd, &drained, sizeof drained);
  }
}

}  // namespace

// Blocks until there is a message; false means quit, with the exit code in wParam.
bool getMessage(Msg& msg) {
  for (;;) {
    backend().processEvents();
    switch (takeNext(msg)) {
      case Next::message:
        return true;
      case Next::quit:
        return false;
      case Next::none:
        waitForInput();
    }
  }
}

// Does not wait. A message it finds is removed from the queue, so the caller has to dispatch it.
bool peekMessage(Msg& msg) {
  backend().processEvents();
  const Next next = takeNext(msg);
  if (next == Next::quit) {
    // Put it back: the loop that owns the quit will see it.
    std::lock_guard lock(layerMutex);
    // quitCode is untouched, so getMessage later reports the same exit code.
    quitPosted = true;
    return false;
  }
  return next == Next::message;
}

// Nothing to do: keyPress sends WM_CHAR itself, right after WM_KEYDOWN.
void translateMessage(const Msg&) {}

namespace {

// For runs without a display: a picture of a window as it was when it was asked to close, in
// the PNG file that VNTR_UI_SNAPSHOT names. Written once; a later close leaves it.
void lf_snapshotOnClose(HWND window) {
  static bool written = false;
  const char* path = std::getenv("VNTR_UI_SNAPSHOT");
  if (written || path == nullptr || *path == '\0') return;
  // Stays false when the window has no framebuffer or the file could not be written, so a later
  // close tries again.
  if (const Framebuffer* fb = clientFramebuffer(window)) written = writePng(*fb, path);
}

}  // namespace

LRESULT dispatchMessage(const Msg& msg) {
  // Before delivery, because the procedure may destroy the window. A WM_CLOSE passed straight to
  // sendMessage does not come through here and takes no picture.
  if (msg.message == WM_CLOSE) lf_snapshotOnClose(msg.hwnd);
  // Posted by setTopmost from other threads; it never reaches the window procedure.
  if (msg.message == layerTopmost) {
    backend().topmost(msg.hwnd, msg.wParam != 0);
    return 0;
  }
  if (msg.hwnd == nullptr) return 0;
  return sendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// Returns the procedure it replaced, for use with callWindowProc. Null means failure, and nothing
// has changed.
WNDPROC setWindowProc(HWND window, WNDPROC proc) {
  std::lock_guard lock(layerMutex);
  Window* w = find(window);
  if (w == nullptr || proc == nullptr) return nullptr;
  return std::exchange(w->proc, proc);
}

// Searches direct children only; when several share an id, the one made first is found.
HWND getDlgItem(HWND parent, int id) {
  std::lock_guard lock(layerMutex);
  Window* p = find(parent);
  if (p == nullptr) return nullptr;
  for (HWND child : p->children)
    if (child->id == id) return child;
  return nullptr;
}

int getDlgCtrlID(HWND window) {
  std::lock_guard lock(layerMutex);
  Window* w = find(window);
  return w == nullptr ? 0 : w->id;
}

HWND getParent(HWND window) {
  std::lock_guard lock(layerMutex);
  Window* w = find(window);
  return w == nullptr ? nullptr : w->parent;
}

HWND getFocus() {
  std::lock_guard lock(layerMutex);
  return focus;
}

// A null window takes the focus away. Both windows are repainted because the caret moves, and
// WM_KILLFOCUS goes out before WM_SETFOCUS, each naming the other window.
HWND setFocus(HWND window) {
  HWND previous = nullptr;
  {
    std::lock_guard lock(layerMutex);
    Window* w = find(window);
    if (window != nullptr && w == nullptr) return nullptr;
    previous = std::exchange(focus, window);
    if (previous == window) return previous;
    if (Window* old = find(previous)) markDirty(old, false);
    if (w != nullptr) markDirty(w, false);
  }
  wake();
  if (previous != window) {
    if (previous != nullptr) sendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (window != nullptr) sendMessage(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  }
  return previous;
}

void setWindowText(HWND window, std::u16string_view text) {
  {
    std::lock_guard lock(layerMutex);
    Window* w = find(window);
    if (w == nullptr || w->text == text) return;
    w->text = text;
    // A top-level window's text is its title, outside the client area.
    if (w->kind != Kind::topLevel) markDirty(w, false);
  }
  wake();
}

std::u16string windowText(HWND window) {
  std::lock_guard lock(layerMutex);
  Window* w = find(window);
  return w == nullptr ? std::u16string() : w->text;
}

// Sends no WM_COMMAND, so a program can toggle the mark from its WM_COMMAND handler without
// starting a loop.
void setCheck(HWND window, bool checked) {
  {
    std::lock_guard lock(layerMutex);
    Window* w = find(window);
    if (w == nullptr || w->checked == checked) return;
    w->checked = checked;
    markDirty(w, false);
  }
  wake();
}

bool isChecked(HWND window) {
  std::lock_guard lock(layerMutex);
  Window* w = find(window);
  return w != nullptr && w->checked;
}

bool checkDlgButton(HWND parent, int id, bool checked) {
  HWND child = getDlgItem(parent, id);
  if (child == nullptr) return false;
  setCheck(child, checked);
  return true;
}

bool isDlgButtonChecked(HWND parent, int id) { return isChecked(getDlgItem(parent, id)); }

// Returns whether the window was disabled before: enabling a disabled one gives true, disabling an
// enabled one false. An unknown window also gives false.
bool enableWindow(HWND window, bool enabled) {
  bool wasDisabled = false;
  {
    std::lock_guard lock(layerMutex);
    Window* w = find(window);
    if (w == nullptr) return false;
    wasDisabled = !w->enabled;
    if (w->enabled == enabled) return wasDisabled;
    w->enabled = enabled;
    // Otherwise a press begun before disabling could still end as a click.
    if (!enabled) w->pressed = false;
    // The focus is dropped without a WM_KILLFOCUS.
    if (!enabled && focus == window) focus = nullptr;
    markDirty(w, false);
  }
  wake();
  return wasDisabled;
}

bool isWindowEnabled(HWND window) {
  std::lock_guard lock(layerMutex);
  Window* w = find(window);
  return w != nullptr && w->enabled;
}

bool isWindowVisible(HWND window) {
  std::lock_guard lock(layerMutex);
  Window* w = find(window);
  return w != nullptr && w->visible;
}

// The show command is ignored: a call always means show. Returns whether the window was visible
// before, so the first call gives false.
bool showWindow(HWND window, int) {
  bool topLevel = false;
  {
    std::lock_guard lock(layerMutex);
    Window* w = find(window);
    if (w == nullptr) return false;
    if (w->visible) return true;
    w->visible = true;
    topLevel = w->kind == Kind::topLevel;
    markDirty(w, true);
  }
  if (topLevel) backend().shown(window);
  wake();
  return false;
}

// Paints at once, on the calling thread and ahead of the queue. A child's handle is turned into
// that of its top-level window, which holds the paint flag.
bool updateWindow(HWND window) {
  bool dirty = false;
  {
    std::lock_guard lock(layerMutex);
    Window* w = topLevelOf(find(window));
    if (w == nullptr) return false;
    dirty = w->needsPaint;
    window = w;
  }
  if (dirty) sendMessage(window, WM_PAINT, 0, 0);
  return true;
}

bool getWindowRect(HWND window, Rect& rect) {
  std::lock_guard lock(layerMutex);
  Window* w = find(window);
  if (w == nullptr) return false;
  rect = w->rect;
  // A child's rectangle in screen coordinates.
  for (Window* p = find(w->parent); p != nullptr; p = find(p->parent)) {
    const int dx = p->rect.left;
    // Child rectangles count from the client area, which starts below the caption. A child at (10,
    // 20) in a top-level window at (100, 200) is at (110, 220 + captionHeight) on the screen.
    const int dy = p->rect.top + (p->kind == Kind::topLevel ? captionHeight : 0);
    rect = {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
  }
  return true;
}

bool setTopmost(HWND window, bool topmost) {
  bool here = false;
  {
    std::lock_guard lock(layerMutex);
    Window* w = find(window);
    if (w == nullptr || w->kind != Kind::topLevel) return false;
    // Recorded at once, so isTopmost gives the new answer even while the request to the back end
    // is still queued.
    w->topmost = topmost;
    here = onUiThread();
  }
  // The back end is driven from the UI thread only.
  if (here) backend().topmost(window, topmost);
  else postMessage(window, layerTopmost, topmost ? 1 : 0, 0);
  return true;
}

bool isTopmost(HWND window) {
  std::lock_guard lock(layerMutex);
  Window* w = find(window);
  return w != nullptr && w->topmost;
}

// The rectangle is ignored: the whole top-level window is repainted, also when a child is named.
bool invalidateRect(HWND window, const Rect*, bool erase) {
  {
    std::lock_guard lock(layerMutex);
    Window* w = find(window);
    if (w == nullptr) return false;
    markDirty(w, erase);
  }
  wake();
  return true;
}

namespace {

// For start-up measurements from outside the process: when VNTR_UI_FIRST_FRAME names a file, the
// first frame presented after it was named writes the time of that frame there, as nanoseconds
// of CLOCK_MONOTONIC (the one clock the measuring process shares; not the os clock seam, which a
// test may replace). Written whole, so a reader polling for it never sees a part.
void lf_stampFirstFrame() {
  static std::mutex stampMutex;
  static std::string stampedFor;
  const char* path = std::getenv("VNTR_UI_FIRST_FRAME");
  if (path == nullptr || *path == '\0') return;
  // Read before the lock is taken, so that waiting for it does not add to the measured time.
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  std::lock_guard lock(stampMutex);
  if (stampedFor == path) return;
  // Noted before the write, so a failed write is not tried again for the same path. A new path in
  // the variable gets a stamp of its own.
  stampedFor = path;
  const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  os::writeFileAtomically(path, std::to_string(ns) + "\n");
}

}  // namespace

// Gives null and an empty PaintStruct for a child or an unknown window. The HDC is valid until
// endPaint.
HDC beginPaint(HWND window, PaintStruct& paint) {
  HBRUSH background = nullptr;
  {
    std::lock_guard lock(layerMutex);
    Window* w = find(window);
    if (w == nullptr || w->kind != Kind::topLevel) {
      paint = {};
      return nullptr;
    }
    paint.erase = w->erase;
    paint.paint = {0, 0, w->framebuffer->width(), w->framebuffer->height()};
    // Cleared before the program paints, so an invalidation made during painting leads to another
    // WM_PAINT.
    w->needsPaint = false;
    w->erase = false;
    w->paintDc =
        std::make_unique<DeviceContext>(*w->framebuffer, 0, 0, w->framebuffer->width(), w->framebuffer->height());
    paint.hdc = w->paintDc.get();
    background = w->background;
  }
  if (paint.erase && background != nullptr)
    paint.hdc->fillRect(paint.paint.left, paint.paint.top, paint.paint.right, paint.paint.bottom, background);
  return paint.hdc;
}

void endPaint(HWND window, const PaintStruct&) {
  std::vector<ChildView> children;
  Framebuffer* fb = nullptr;
  {
    std::lock_guard lock(layerMutex);
    Window* w = find(window);
    if (w == nullptr || w->kind != Kind::topLevel) return;
    // Used after the lock is released, so the window has to live until present returns, also
    // through the colour messages that drawChild sends.
    fb = w->framebuffer.get();
    for (HWND child : w->children) {
      if (!child->visible) continue;
      children.push_back({child, child->kind, child->rect, child->text, child->checked, child->enabled, focus == child,
                          (child->style & WS_BORDER) != 0});
    }
  }
  // Children paint over the parent, in the order they were made.
  for (const auto& c : children) drawChild(*fb, window, c);
  backend().present(window, *fb);
  lf_stampFirstFrame();
  std::lock_guard lock(layerMutex);
  if (Window* w = find(window)) w->paintDc.reset();
}

HBRUSH stockDcBrush() {
  // Its own object: createSolidBrush(white) hands out a shared brush that a handler may return as itself.
  static const Brush brush{white};
  return &brush;
}

// The window owns the result, which is valid only as long as the window is. Null for a child or an
// unknown window.
const Framebuffer* clientFramebuffer(HWND topLevel) {
  std::lock_guard lock(layerMutex);
  Window* w = find(topLevel);
  return w == nullptr ? nullptr : w->framebuffer.get();
}

// Takes client coordinates and sends a press and a release to the topmost visible direct child
// under the point, or to the window itself if there is none.
void mouseClick(HWND topLevel, int x, int y) {
  HWND target = nullptr;
  int tx = x, ty = y;
  {
    std::lock_guard lock(layerMutex);
    Window* top = find(topLevel);
    if (top == nullptr) return;
    // The last child made lies on top.
    for (auto it = top->children.rbegin(); it != top->children.rend(); ++it) {
      Window* c = *it;
      if (c->visible && x >= c->rect.left && x < c->rect.right && y >= c->rect.top && y < c->rect.bottom) {
        // A disabled control takes no input, and the click goes nowhere.
        if (!c->enabled) return;
        target = c;
        // Controls get coordinates from their own corner: x = 15 over a child whose left edge is
        // 10 becomes 5.
        tx = x - c->rect.left;
        ty = y - c->rect.top;
        break;
      }
    }
    if (target == nullptr) target = top;
  }
  // x goes in the low 16 bits and y in the next 16: (5, 3) gives 3 * 65536 + 5 = 196613. The masks
  // keep a negative x from spilling into y.
  const auto where = static_cast<LPARAM>((tx & 0xFFFF) | ((ty & 0xFFFF) << 16));
  sendMessage(target, WM_LBUTTONDOWN, 1, where);
  // If the press made the program destroy the target, this call finds no window and does nothing.
  sendMessage(target, WM_LBUTTONUP, 0, where);
}

// Goes to the window with the focus, and nowhere if there is none or it is disabled. A character
// of 0 stands for a key that gives no text.
void keyPress(UINT virtualKey, char16_t character) {
  HWND target = nullptr;
  {
    std::lock_guard lock(layerMutex);
    Window* w = find(focus);
    if (w == nullptr || !w->enabled) return;
    target = w;
  }
  sendMessage(target, WM_KEYDOWN, virtualKey, 0);
  // Goes to the same window as the key, even if WM_KEYDOWN moved the focus.
  if (character != 0) sendMessage(target, WM_CHAR, character, 0);
}

// Posted and not sent, so the close runs from the message loop and passes the snapshot in
// dispatchMessage.
void closeRequest(HWND topLevel) { postMessage(topLevel, WM_CLOSE, 0, 0); }

// Records a move without calling the back end. The size is kept, and the children need no change
// because their rectangles are relative to the parent.
void topLevelMoved(HWND topLevel, int x, int y) {
  std::lock_guard lock(layerMutex);
  Window* w = find(topLevel);
  if (w == nullptr || w->kind != Kind::topLevel) return;
  const int width = w->rect.right - w->rect.left;
  const int height = w->rect.bottom - w->rect.top;
  w->rect = {x, y, x + width, y + height};
}

}  // namespace hvl::ui
