/*
 * Exercises the hvl::ui window layer without a screen. Windows of a test class run testProc, which
 * logs each message in received, lets hook answer it, and otherwise passes it to defWindowProc.
 * Driver calls play the user and pump the queue, after which the tests look at the log, at pixels
 * of the framebuffer, or at what RecordingBackend was told. The log and the hook have no lock, so
 * messages must be dispatched on the test thread, while other threads only post, invalidate or set
 * topmost. The fixture resets this shared state before each test and drains the queue after it.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/driver.h"
#include "platform/ui/window.h"
#include "support/test_support.h"

using namespace hvl::ui;

namespace {

constexpr COLORREF classBackground = rgb(0x20, 0x40, 0x60);
constexpr COLORREF white = 0x00FFFFFF;
constexpr COLORREF black = 0x00000000;
// A COLORREF keeps red in its low byte, so this is red 0x99, green 0xCC and blue 0xFF.
constexpr COLORREF lightBlue = 0x00FFCC99;
constexpr COLORREF lime = 0x0032CD32;
constexpr COLORREF parentFill = rgb(0, 0, 0xC0);
// Ends a loop that would otherwise wait for a message that never comes.
constexpr UINT sentinel = WM_APP + 0x100;

struct Received {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

using Hook = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

// Window procedures are plain functions: what they see and do goes through these. Only the
// UI (test) thread runs them.
std::vector<Received> received;
// An empty optional lets the message go on to defWindowProc. A value becomes the procedure's
// answer and keeps the default handling from running.
Hook hook;
// Maps a control to the procedure its sub-procedure took over. The sub-procedures look it up with
// at(), which throws for a control that was never entered.
std::unordered_map<HWND, WNDPROC> replacedProcs;
int entersSeen = 0;

LRESULT testProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Logged before the hook runs, so a message sent from inside the hook comes after the one that
  // caused it.
  received.push_back({window, message, wParam, lParam});
  if (hook) {
    if (const auto answer = hook(window, message, wParam, lParam)) return *answer;
  }
  return defWindowProc(window, message, wParam, lParam);
}

// A sub-procedure that only watches, then passes everything to the procedure it replaced.
LRESULT watchingSubProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  received.push_back({window, message, wParam, lParam});
  return callWindowProc(replacedProcs.at(window), window, message, wParam, lParam);
}

// An edit field's sub-procedure in the program's manner: Enter is taken here and not passed on.
LRESULT enterSubProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  received.push_back({window, message, wParam, lParam});
  if (message == WM_CHAR && wParam == u'\r') {
    ++entersSeen;
    return 0;
  }
  return callWindowProc(replacedProcs.at(window), window, message, wParam, lParam);
}

// Returns copies in order of arrival, which stay valid when the log is cleared or grows.
std::vector<Received> receivedOf(UINT message) {
  std::vector<Received> out;
  std::copy_if(received.begin(), received.end(), std::back_inserter(out),
               [message](const Received& r) { return r.message == message; });
  return out;
}

struct TopmostCall {
  HWND window;
  bool on;
  std::thread::id thread;
};

// A headless back end that tells what the layer asked of it, and when the message loop is
// about to block (it asks for the input descriptor right before it waits).
class RecordingBackend : public Backend {
 public:
  const char* name() const override { return "recording"; }
  void created(HWND, const std::u16string&, const Rect&) override { ++createdCount; }
  void destroyed(HWND) override { ++destroyedCount; }
  void shown(HWND) override {}
  void present(HWND, const Framebuffer&) override {}
  void moved(HWND, const Rect&) override {}
  // Keeps the calling thread's id, so a test can tell on which thread the request was carried out.
  void topmost(HWND window, bool on) override {
    std::lock_guard lock(mutex_);
    topmostCalls_.push_back({window, on, std::this_thread::get_id()});
  }
  // The interface makes this const, which is why the lock, the condition variable and the counter
  // are mutable. The notification comes after the unlock, so the woken thread finds the mutex
  // free. The answer -1 offers no descriptor to watch.
  int eventFd() const override {
    {
      std::lock_guard lock(mutex_);
      ++waits_;
    }
    waiting_.notify_all();
    return -1;
  }
  void processEvents() override {}

  std::vector<TopmostCall> topmostCalls() const {
    std::lock_guard lock(mutex_);
    return topmostCalls_;
  }
  // From another thread: true once the loop has come to wait, false after a generous bound.
  bool awaitLoopWaiting() const {
    // waits_ is never reset, so a wait that began before this call counts too and the signal
    // cannot be missed.
    std::unique_lock lock(mutex_);
    return waiting_.wait_for(lock, std::chrono::seconds(30), [this] { return waits_ > 0; });
  }

  // These two counters have no lock, unlike the fields below, because the tests create and destroy
  // windows on the test thread alone.
  int createdCount = 0;
  int destroyedCount = 0;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable waiting_;
  mutable int waits_ = 0;
  std::vector<TopmostCall> topmostCalls_;
};

// Posts the sentinel to the window after a generous bound unless dismissed first, so that a
// test whose awaited message never comes fails instead of hanging.
class Watchdog {
 public:
  // The thread sleeps until it is dismissed or the time is up. The predicate covers spurious
  // wake-ups and a dismissal that comes before the wait has begun. Only a real timeout posts the
  // sentinel.
  explicit Watchdog(HWND window)
      : thread_([this, window] {
          std::unique_lock lock(mutex_);
          if (!cv_.wait_for(lock, std::chrono::seconds(30), [this] { return dismissed_; }))
            postMessage(window, sentinel, 0, 0);
        }) {}
  // The flag is set under the lock, so the thread cannot miss it between its check and its sleep.
  // The join is required, since destroying a joinable std::thread ends the process.
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      dismissed_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool dismissed_ = false;
  // Declared last on purpose: the thread starts in the constructor's initialiser list and at once
  // uses the three members above, which must exist by then.
  std::thread thread_;
};

// Widens each char by itself, which is right for ASCII only. The names of tests and suites are
// ASCII.
std::u16string ascii(const std::string& s) { return {s.begin(), s.end()}; }

// Changes ASCII letters only; digits, dots and everything else pass through.
std::u16string withCase(std::u16string s, bool upper) {
  for (auto& c : s) {
    if (upper && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (!upper && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return s;
}

// The right and bottom edges are excluded, so {20, 20, 32, 32} covers 12 * 12 = 144 pixels.
int countPixels(HWND top, const Rect& area, COLORREF colour) {
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (driver::pixel(top, x, y) == colour) ++n;
  return n;
}

bool sameRect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Each test gets its own window class (named after the test and the run, since classes stay
// registered for the whole process), a recording back end, and a clean queue afterwards.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    auto recording = std::make_unique<RecordingBackend>();
    // The plain pointer is taken before the move gives the back end to the layer. Tests may use it
    // until TearDown installs another one.
    backend_ = recording.get();
    setBackend(std::move(recording));
    received.clear();
    hook = nullptr;
    replacedProcs.clear();
    entersSeen = 0;
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    static int runs = 0;  // --gtest_repeat runs a test again in the same process
    className_ = ascii(std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(++runs));
    ASSERT_TRUE(
        registerClass({CS_HREDRAW | CS_VREDRAW, &testProc, nullptr, className_, createSolidBrush(classBackground)}));
  }

  void TearDown() override {
    // Hooks capture locals of the test body by reference, and those are gone by now. Without this
    // reset the WM_DESTROY sent below would run a hook on dead variables.
    hook = nullptr;
    // A test may have destroyed some of these already. Destroying a dead handle only returns
    // false, so no bookkeeping is needed.
    for (HWND w : tops_) destroyWindow(w);
    Msg msg;
    // Messages are taken out but not dispatched, so nothing queued by this test reaches the next
    // one.
    while (peekMessage(msg)) {}
    setBackend(makeHeadlessBackend());
  }

  HWND makeTop(int x = 100, int y = 50, int width = 320, int height = 240) {
    HWND top = createWindowEx(0, className_, u"test window", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, x, y, width, height,
                              nullptr, 0, nullptr, nullptr);
    // Windows made here are destroyed by TearDown. A test that calls createWindowEx for a
    // top-level window itself has to add it to tops_ or destroy it.
    if (top != nullptr) tops_.push_back(top);
    return top;
  }

  static HWND makeCheckBox(HWND parent, int id, int x = 20, int y = 20) {
    return createWindowEx(WS_EX_LEFT, u"button", u"", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, x, y, 12, 12, parent, id,
                          nullptr, nullptr);
  }
  static HWND makeEdit(HWND parent, int id, std::u16string_view text, int x = 60, int y = 20) {
    return createWindowEx(0, u"Edit", text, WS_CHILD | WS_VISIBLE | WS_BORDER, x, y, 100, 24, parent, id, nullptr,
                          nullptr);
  }
  // Call this once per control. A second call with the same procedure would store that procedure
  // as its own predecessor, and it would then call itself without end.
  static void subclass(HWND control, WNDPROC proc) { replacedProcs[control] = setWindowProc(control, proc); }

  RecordingBackend* backend_ = nullptr;
  std::u16string className_;
  std::vector<HWND> tops_;
};

using WindowClass = WindowTest;
using WindowCreate = WindowTest;
using WindowDestroy = WindowTest;
using WindowQueue = WindowTest;
using WindowPaint = WindowTest;
using WindowInput = WindowTest;
using WindowGeometry = WindowTest;

}  // namespace

TEST_F(WindowClass, NamesAreUniqueRegardlessOfCaseAndUnknownNamesMakeNoWindow) {
  struct Case {
    const char* name;
    WndClass windowClass;
    bool registers;
  };
  // The refusals rely on className_ being registered by SetUp already. The accepted name differs
  // from it by its suffix.
  const std::vector<Case> cases = {
      {"new name", {0, &testProc, nullptr, className_ + u"2", nullptr}, true},
      {"same name again", {0, &testProc, nullptr, className_, nullptr}, false},
      {"same name in other case", {0, &testProc, nullptr, withCase(className_, false), nullptr}, false},
      {"built-in button", {0, &testProc, nullptr, u"BUTTON", nullptr}, false},
      {"built-in edit", {0, &testProc, nullptr, u"edit", nullptr}, false},
      {"empty name", {0, &testProc, nullptr, u"", nullptr}, false},
      {"no procedure", {0, nullptr, nullptr, className_ + u"3", nullptr}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(registerClass(c.windowClass), c.registers);
  }

  EXPECT_EQ(createWindowEx(0, u"NoSuchClass", u"x", WS_VISIBLE, 0, 0, 100, 100, nullptr, 0, nullptr, nullptr), nullptr);
  // A child needs a parent that exists.
  EXPECT_EQ(createWindowEx(0, u"button", u"", WS_CHILD | BS_CHECKBOX, 0, 0, 12, 12, nullptr, 1, nullptr, nullptr),
            nullptr);
  // A creation that is refused this early reaches no window procedure at all.
  EXPECT_TRUE(received.empty());
  // A class found under another case still makes windows.
  HWND top =
      createWindowEx(0, withCase(className_, true), u"x", WS_VISIBLE, 0, 0, 100, 100, nullptr, 0, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  tops_.push_back(top);
  EXPECT_EQ(receivedOf(WM_CREATE).size(), 1u);
}

TEST_F(WindowCreate, CreateArrivesBeforeTheCallReturnsAndChildrenMadeThereAreFound) {
  int param = 0, childParam = 0, instanceTag = 0;
  bool returned = false;
  std::optional<CreateStruct> topCreate, childCreate;
  HWND inCreate = nullptr, box = nullptr, foundInCreate = nullptr, inner = nullptr;
  LRESULT sentAnswer = 0;
  // The inner child belongs to the same class, so its WM_CREATE runs this hook as well, nested
  // inside that of the top window. The two are told apart by the parent, which is null for the top
  // window.
  hook = [&](HWND window, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (message == WM_APP + 3) return 42;
    if (message != WM_CREATE) return std::nullopt;
    const auto* create = reinterpret_cast<const CreateStruct*>(lParam);
    if (create->parent != nullptr) {
      // Copied because lParam points to the caller's structure, which need not outlive the
      // message.
      childCreate = *create;
      return 0;
    }
    // Shows that WM_CREATE is sent from inside createWindowEx and is not queued for later.
    EXPECT_FALSE(returned);
    topCreate = *create;
    inCreate = window;
    // Calls back into the layer from inside WM_CREATE.
    box = makeCheckBox(window, 201);
    inner = createWindowEx(0, className_, u"inner", WS_CHILD | WS_VISIBLE, 40, 60, 50, 20, window, 202,
                           create->instance, &childParam);
    foundInCreate = getDlgItem(window, 201);
    setWindowText(box, u"made in create");
    checkDlgButton(window, 201, true);
    // Enters this hook again while WM_CREATE is still running, and gets 42 from its first line.
    sentAnswer = sendMessage(window, WM_APP + 3, 0, 0);
    return 0;
  };
  HWND top = createWindowEx(0, className_, u"main", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 30, 40, 400, 300, nullptr, 0,
                            &instanceTag, &param);
  returned = true;
  ASSERT_NE(top, nullptr);
  tops_.push_back(top);

  EXPECT_EQ(inCreate, top);
  ASSERT_TRUE(topCreate.has_value());
  EXPECT_EQ(topCreate->createParams, &param);
  EXPECT_EQ(topCreate->instance, &instanceTag);
  EXPECT_EQ(topCreate->parent, nullptr);
  EXPECT_EQ(topCreate->x, 30);
  EXPECT_EQ(topCreate->y, 40);
  EXPECT_EQ(topCreate->width, 400);
  EXPECT_EQ(topCreate->height, 300);
  EXPECT_EQ(topCreate->style, WS_CAPTION | WS_SYSMENU | WS_VISIBLE);

  ASSERT_TRUE(childCreate.has_value());
  EXPECT_EQ(childCreate->parent, top);
  EXPECT_EQ(childCreate->id, 202);
  EXPECT_EQ(childCreate->createParams, &childParam);
  // The child received the instance through create->instance, so this also shows that the value
  // reached the parent's WM_CREATE unchanged.
  EXPECT_EQ(childCreate->instance, &instanceTag);

  EXPECT_EQ(sentAnswer, 42);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(foundInCreate, box);
  EXPECT_EQ(getDlgItem(top, 201), box);
  EXPECT_EQ(getDlgItem(top, 202), inner);
  EXPECT_EQ(getDlgItem(top, 203), nullptr);
  EXPECT_EQ(getParent(box), top);
  EXPECT_EQ(getDlgCtrlID(box), 201);
  EXPECT_EQ(windowText(box), u"made in create");
  EXPECT_TRUE(isDlgButtonChecked(top, 201));
  EXPECT_EQ(windowText(top), u"main");
}

TEST_F(WindowCreate, RefusedOrSelfDestroyedWindowGivesNullAndTakesItsChildren) {
  struct Case {
    const char* name;
    LRESULT answer;
    bool destroysItself;
    bool made;
  };
  const Case cases[] = {
      {"accepted", 0, false, true},
      {"refused with -1", -1, false, false},
      {"destroyed in WM_CREATE", 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    received.clear();
    HWND seen = nullptr, child = nullptr;
    hook = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (message != WM_CREATE) return std::nullopt;
      seen = window;
      child = makeCheckBox(window, 7);
      // The answer is still 0 in this case, so the null result has to come from the layer noticing
      // that the window is gone, not from the answer.
      if (c.destroysItself) destroyWindow(window);
      return c.answer;
    };
    const int createdBefore = backend_->createdCount, destroyedBefore = backend_->destroyedCount;
    HWND top = createWindowEx(0, className_, u"x", WS_VISIBLE, 0, 0, 200, 200, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(seen, nullptr);
    ASSERT_NE(child, nullptr);
    // The check box made in WM_CREATE adds nothing here: the back end hears of top-level windows,
    // not of controls.
    EXPECT_EQ(backend_->createdCount, createdBefore + 1);
    if (c.made) {
      EXPECT_EQ(top, seen);
      EXPECT_TRUE(isWindow(top));
      EXPECT_EQ(getDlgItem(top, 7), child);
      EXPECT_TRUE(receivedOf(WM_DESTROY).empty());
      EXPECT_TRUE(destroyWindow(top));
    } else {
      EXPECT_EQ(top, nullptr);
      EXPECT_FALSE(isWindow(seen));
      EXPECT_FALSE(isWindow(child));
      // Only the top window logs. The check box keeps its built-in procedure, so its own
      // WM_DESTROY does not show up.
      EXPECT_EQ(receivedOf(WM_DESTROY).size(), 1u);
    }
    // A refused window was already announced to the back end, so it has to be taken back there
    // too. Each created() is matched by one destroyed() in all three cases.
    EXPECT_EQ(backend_->destroyedCount, destroyedBefore + 1);
    hook = nullptr;
  }
}

TEST_F(WindowDestroy, DestroyReachesTheWindowThenItsChildrenAndLeavesOnlyDeadHandles) {
  HWND top = makeTop();
  ASSERT_NE(top, nullptr);
  HWND box = makeCheckBox(top, 11);
  HWND edit = makeEdit(top, 12, u"text");
  ASSERT_NE(box, nullptr);
  ASSERT_NE(edit, nullptr);
  subclass(box, &watchingSubProc);
  subclass(edit, &watchingSubProc);
  // Typing an empty text sends no characters but gives the field the focus, which the destruction
  // below has to clear.
  driver::type(edit, u"");
  ASSERT_EQ(getFocus(), edit);
  driver::pumpUntilIdle();
  // These two stay in the queue on purpose, to show later that destroying the windows removes
  // them.
  postMessage(top, WM_APP + 1, 0, 0);
  postMessage(box, WM_APP + 1, 0, 0);
  received.clear();
  bool childrenAliveInDestroy = false;
  hook = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // The parent's procedure may still use its controls in WM_DESTROY, so they must be alive until
    // it has returned.
    if (message == WM_DESTROY && window == top) childrenAliveInDestroy = getDlgItem(top, 11) == box && isWindow(edit);
    return std::nullopt;
  };

  EXPECT_TRUE(destroyWindow(top));

  std::vector<HWND> order;
  for (const auto& r : receivedOf(WM_DESTROY)) order.push_back(r.hwnd);
  // The parent comes first, then the children in the order they were made. Both controls are
  // subclassed so that their messages are logged.
  EXPECT_EQ(order, (std::vector<HWND>{top, box, edit}));
  EXPECT_TRUE(childrenAliveInDestroy);
  EXPECT_EQ(getFocus(), nullptr);
  // Messages still queued for the windows went with them.
  Msg msg;
  EXPECT_FALSE(peekMessage(msg));

  struct Call {
    const char* name;
    // Returns true when the call had no effect on the handle. Where a setter gives no result, the
    // lambda reads the state back instead.
    std::function<bool(HWND)> doesNothing;
  };
  const std::vector<Call> calls = {
      {"isWindow", [](HWND h) { return !isWindow(h); }},
      {"setWindowText",
       [](HWND h) {
         setWindowText(h, u"new");
         return windowText(h).empty();
       }},
      {"setCheck",
       [](HWND h) {
         setCheck(h, true);
         return !isChecked(h);
       }},
      {"enableWindow", [](HWND h) { return !enableWindow(h, true) && !isWindowEnabled(h); }},
      {"showWindow", [](HWND h) { return !showWindow(h, SW_SHOW) && !isWindowVisible(h); }},
      {"getDlgItem", [](HWND h) { return getDlgItem(h, 11) == nullptr && !checkDlgButton(h, 11, true); }},
      {"getParent", [](HWND h) { return getParent(h) == nullptr && getDlgCtrlID(h) == 0; }},
      {"getWindowRect",
       [](HWND h) {
         // The numbers are there to be overwritten: a failed call has to leave the caller's
         // rectangle as it was.
         Rect r{1, 2, 3, 4};
         return !getWindowRect(h, r) && sameRect(r, {1, 2, 3, 4});
       }},
      {"setTopmost", [](HWND h) { return !setTopmost(h, true) && !isTopmost(h); }},
      {"invalidateRect", [](HWND h) { return !invalidateRect(h, nullptr, true) && !updateWindow(h); }},
      {"postMessage", [](HWND h) { return !postMessage(h, WM_APP + 1, 0, 0); }},
      {"sendMessage", [](HWND h) { return sendMessage(h, WM_APP + 1, 0, 0) == 0; }},
      {"setWindowProc", [](HWND h) { return setWindowProc(h, &testProc) == nullptr; }},
      {"setFocus",
       [](HWND h) {
         setFocus(h);
         return getFocus() == nullptr;
       }},
      {"beginPaint",
       [](HWND h) {
         PaintStruct ps;
         return beginPaint(h, ps) == nullptr && ps.hdc == nullptr;
       }},
      {"clientFramebuffer", [](HWND h) { return clientFramebuffer(h) == nullptr; }},
      {"destroyWindow", [](HWND h) { return !destroyWindow(h); }},
  };
  received.clear();
  for (HWND dead : {top, box, edit, HWND{nullptr}}) {
    for (const auto& call : calls) {
      SCOPED_TRACE(call.name);
      // A null handle posts a thread message: that is no window call.
      if (dead == nullptr && std::string_view(call.name) == "postMessage") continue;
      EXPECT_TRUE(call.doesNothing(dead));
    }
  }
  EXPECT_TRUE(received.empty());
  EXPECT_FALSE(peekMessage(msg));
}

TEST_F(WindowDestroy, DestroyingAControlKeepsTheParentAndRepaintsWhereItWas) {
  HWND top = makeTop();
  HWND box = makeCheckBox(top, 11);
  ASSERT_NE(box, nullptr);
  driver::pumpUntilIdle();
  // The check box lies at 20, 20 and is 12 wide and high, so it ends at 32. It covers its whole
  // square, which is why no background shows before it is destroyed.
  const Rect square{20, 20, 32, 32};
  ASSERT_EQ(countPixels(top, square, classBackground), 0);

  EXPECT_TRUE(destroyWindow(box));
  EXPECT_TRUE(isWindow(top));
  EXPECT_EQ(getDlgItem(top, 11), nullptr);
  driver::pumpUntilIdle();
  EXPECT_EQ(countPixels(top, square, classBackground), 12 * 12);
}

TEST_F(WindowDestroy, DestroyAgainFromWmDestroyDoesNotRecurse) {
  HWND top = makeTop();
  ASSERT_NE(top, nullptr);
  std::optional<bool> again;
  hook = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // The nested call has to return false and send nothing. The optional also tells a refused call
    // from one that never happened, since an empty value is not equal to false.
    if (message == WM_DESTROY) again = destroyWindow(window);
    return std::nullopt;
  };
  EXPECT_TRUE(destroyWindow(top));
  EXPECT_EQ(receivedOf(WM_DESTROY).size(), 1u);
  EXPECT_EQ(again, false);
  EXPECT_FALSE(isWindow(top));
}

TEST_F(WindowDestroy, CloseButtonDestroysThroughTheDefaultProcedureOnly) {
  struct Case {
    const char* name;
    bool procedureHandlesClose;
    bool destroyed;
  };
  const Case cases[] = {{"left to defWindowProc", false, true}, {"handled by the procedure", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND top = makeTop();
    HWND box = makeCheckBox(top, 3);
    driver::pumpUntilIdle();
    received.clear();
    // Answering WM_CLOSE keeps defWindowProc from seeing it, and it is defWindowProc that destroys
    // the window.
    hook = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (message == WM_CLOSE && c.procedureHandlesClose) return 0;
      return std::nullopt;
    };
    driver::pressClose(top);
    // The close button only posts: nothing happens before the loop runs.
    EXPECT_TRUE(received.empty());
    driver::pumpUntilIdle();
    EXPECT_EQ(receivedOf(WM_CLOSE).size(), 1u);
    EXPECT_EQ(receivedOf(WM_DESTROY).size(), c.destroyed ? 1u : 0u);
    EXPECT_EQ(isWindow(top), !c.destroyed);
    EXPECT_EQ(isWindow(box), !c.destroyed);
    hook = nullptr;
    // In the first case the window is gone already and this does nothing. In the second it clears
    // the window that survived.
    destroyWindow(top);
  }
}

TEST_F(WindowQueue, PostedMessagesReachTheProcedureUnchanged) {
  HWND top = makeTop();
  driver::pumpUntilIdle();
  // Answers everything, so that defWindowProc does not act on the posted WM_CLOSE or WM_PAINT and
  // only the delivery is tested.
  hook = [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return 0; };
  const UINT messages[] = {WM_APP + 1, WM_APP + 2, WM_CLOSE, WM_COMMAND, WM_PAINT, WM_DESTROY};
  for (const UINT message : messages) {
    SCOPED_TRACE(message);
    received.clear();
    // The negative lParam shows that the sign survives the queue.
    ASSERT_TRUE(postMessage(top, message, 0x1234, -5));
    Msg msg;
    ASSERT_TRUE(getMessage(msg));
    EXPECT_EQ(msg.hwnd, top);
    EXPECT_EQ(msg.message, message);
    EXPECT_EQ(msg.wParam, 0x1234u);
    EXPECT_EQ(msg.lParam, -5);
    translateMessage(msg);
    dispatchMessage(msg);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].hwnd, top);
    EXPECT_EQ(received[0].message, message);
    EXPECT_EQ(received[0].wParam, 0x1234u);
    EXPECT_EQ(received[0].lParam, -5);
  }
  // A handled WM_CLOSE or a posted WM_DESTROY is only a message: the window stays.
  EXPECT_TRUE(isWindow(top));
}

TEST_F(WindowQueue, PostsFromManyThreadsAllArriveInOrderPerThread) {
  HWND top = makeTop();
  driver::pumpUntilIdle();
  received.clear();
  constexpr int threads = 6;
  constexpr int perThread = 500;
  // A thread of its own starts and joins the posters, because the test thread has to run the
  // message loop meanwhile.
  std::thread posting([top] {
    // Holds the posters back until all six are running, so that their posts really overlap. It
    // lives on this thread's stack and is captured by reference, which is fine because the posters
    // are joined before the lambda ends.
    std::latch start(threads);
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
      posters.emplace_back([&start, top, t] {
        start.arrive_and_wait();
        // wParam carries the thread and lParam the running number. Odd and even threads use
        // different messages, but each thread keeps to one.
        for (int i = 0; i < perThread; ++i) postMessage(top, t % 2 == 0 ? WM_APP + 1 : WM_APP + 2, t, i);
      });
    }
    for (auto& p : posters) p.join();
    // Posted only after all posters have been joined, so it is queued behind their last message
    // and the loop cannot end early.
    postMessage(top, sentinel, 0, 0);
  });

  std::vector<std::vector<LPARAM>> got(threads);
  Msg msg;
  while (getMessage(msg) && msg.message != sentinel) {
    // Other messages, such as a paint, also pass through this loop. The check keeps their wParam
    // from being used as an index.
    if ((msg.message == WM_APP + 1 || msg.message == WM_APP + 2) && msg.wParam < threads)
      got[msg.wParam].push_back(msg.lParam);
    dispatchMessage(msg);
  }
  posting.join();

  EXPECT_EQ(msg.message, sentinel);
  std::vector<LPARAM> expected(perThread);
  std::iota(expected.begin(), expected.end(), 0);
  for (int t = 0; t < threads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(got[t], expected);
  }
  // Counts what reached the procedure, 6 * 500 = 3000, while got counts what left the queue.
  EXPECT_EQ(receivedOf(WM_APP + 1).size() + receivedOf(WM_APP + 2).size(), std::size_t{threads * perThread});
}

TEST_F(WindowQueue, QuitEndsTheLoopWithItsCodeAfterEarlierPosts) {
  struct Case {
    const char* name;
    int exitCode;
    bool pumpFirst;
  };
  const Case cases[] = {
      {"code 0", 0, false}, {"code 3", 3, false}, {"negative code", -1, false}, {"after pumpUntilIdle", 5, true}};
  HWND top = makeTop();
  driver::pumpUntilIdle();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    received.clear();
    postMessage(top, WM_APP + 1, 1, 0);
    // A message without a window goes to the thread. It comes out of the queue but reaches no
    // procedure.
    postMessage(nullptr, WM_APP + 2, 2, 0);
    postQuitMessage(c.exitCode);
    Msg msg;
    if (c.pumpFirst) {
      // The pump runs what came before and leaves the quit for the loop that owns it.
      EXPECT_EQ(driver::pumpUntilIdle(), 1 + 1);
      EXPECT_EQ(received.size(), 1u);
    } else {
      ASSERT_TRUE(getMessage(msg));
      EXPECT_EQ(msg.message, WM_APP + 1);
      ASSERT_TRUE(getMessage(msg));
      EXPECT_EQ(msg.message, WM_APP + 2);
      EXPECT_EQ(msg.hwnd, nullptr);
    }
    // getMessage returns false for WM_QUIT, which ends a loop of the form while (getMessage(msg)).
    // The exit code travels in wParam.
    EXPECT_FALSE(getMessage(msg));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(static_cast<int>(msg.wParam), c.exitCode);
    // The quit is delivered once.
    EXPECT_FALSE(peekMessage(msg));
    EXPECT_EQ(driver::pumpUntilIdle(), 0);
  }
}

TEST_F(WindowPaint, PaintComesOnlyWhenTheQueueIsEmptyAndSomethingWasInvalidated) {
  HWND top = makeTop();
  HWND box = makeCheckBox(top, 4);
  driver::pumpUntilIdle();
  Msg msg;
  EXPECT_FALSE(peekMessage(msg));

  struct Case {
    const char* name;
    std::function<void()> invalidate;
  };
  const std::vector<Case> cases = {
      {"the window", [top] { invalidateRect(top, nullptr, false); }},
      {"the window twice, with erase",
       [top] {
         invalidateRect(top, nullptr, true);
         const Rect part{0, 0, 10, 10};
         invalidateRect(top, &part, false);
       }},
      {"a control", [box] { invalidateRect(box, nullptr, false); }},
      {"a control's check mark", [box] { setCheck(box, !isChecked(box)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The invalidation is placed between two posts. If paints were queued like other messages,
    // WM_PAINT would come out second, not last.
    postMessage(top, WM_APP + 1, 0, 0);
    c.invalidate();
    postMessage(top, WM_APP + 2, 0, 0);
    std::vector<UINT> order;
    std::vector<HWND> targets;
    while (peekMessage(msg)) {
      order.push_back(msg.message);
      targets.push_back(msg.hwnd);
      dispatchMessage(msg);
    }
    // One paint per case, even where two areas were invalidated: requests add up until the window
    // is painted.
    EXPECT_EQ(order, (std::vector<UINT>{WM_APP + 1, WM_APP + 2, WM_PAINT}));
    // The paint goes to the top window even when a control was invalidated, since controls are
    // drawn as part of it.
    EXPECT_EQ(targets, (std::vector<HWND>{top, top, top}));
  }
  // Setting what is already there changes nothing on the screen.
  setCheck(box, isChecked(box));
  setWindowText(box, windowText(box));
  enableWindow(box, true);
  showWindow(box, SW_SHOW);
  EXPECT_FALSE(peekMessage(msg));
}

TEST_F(WindowPaint, InvalidationFromAnotherThreadWakesTheWaitingLoop) {
  HWND top = makeTop();
  driver::pumpUntilIdle();
  std::thread other([this, top] {
    // Waits until the loop has asked for its descriptor, so that the invalidation meets a loop
    // that is about to block or already blocked, and has to wake it.
    if (backend_->awaitLoopWaiting()) invalidateRect(top, nullptr, true);
  });
  Msg msg;
  {
    // If the wake-up is lost, getMessage returns the sentinel after the bound, and the WM_PAINT
    // check below fails instead of the test hanging.
    Watchdog dog(top);
    ASSERT_TRUE(getMessage(msg));
  }
  other.join();
  EXPECT_EQ(msg.message, WM_PAINT);
  EXPECT_EQ(msg.hwnd, top);
  dispatchMessage(msg);
  EXPECT_FALSE(peekMessage(msg));
}

namespace {

// The monotonic clock never jumps back when the system time is set. Its readings can be compared
// with the stamp only if both come from the same clock.
long long monotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The stamp a measuring process reads: one line, a whole number of nanoseconds.
std::optional<long long> stampIn(const std::filesystem::path& file) {
  const std::string text = testing_support::readFile(file);
  if (text.size() < 2 || text.back() != '\n') return std::nullopt;
  std::size_t used = 0;
  const long long value = std::stoll(text, &used);
  // Everything but the final newline has to be part of the number. For "123\n" stoll uses 3
  // characters and the size less one is 3, while "12 3\n" uses 2 of 4 and is refused.
  if (used != text.size() - 1) return std::nullopt;
  return value;
}

}  // namespace

TEST_F(WindowPaint, FirstFrameStampTellsWhenTheFirstFrameWasPresentedOncePerFile) {
  namespace fs = std::filesystem;
  testing_support::TempDir folder;
  const fs::path first = folder / "first_frame.txt";
  const fs::path second = folder / "other_frame.txt";
  {
    // Without the variable no frame writes anything.
    testing_support::ScopedEnv off("VNTR_UI_FIRST_FRAME", std::nullopt);
    HWND top = makeTop();
    driver::pumpUntilIdle();
    destroyWindow(top);
    // A variable that is set but empty has to behave like one that is not set.
    testing_support::ScopedEnv empty("VNTR_UI_FIRST_FRAME", "");
    top = makeTop();
    driver::pumpUntilIdle();
    destroyWindow(top);
    EXPECT_TRUE(fs::is_empty(folder.path()));
  }
  testing_support::ScopedEnv named("VNTR_UI_FIRST_FRAME", first.string());
  HWND top = makeTop();
  EXPECT_FALSE(fs::exists(first)) << "a window made is no frame presented";
  // The two readings enclose the pump, so a stamp between them was taken while the frame was
  // presented, not when the window was made.
  const long long before = monotonicNs();
  driver::pumpUntilIdle();
  const long long after = monotonicNs();
  const std::optional<long long> stamp = stampIn(first);
  ASSERT_TRUE(stamp.has_value());
  EXPECT_GE(*stamp, before);
  EXPECT_LE(*stamp, after);

  // Later frames leave it: only the first one is asked for.
  fs::remove(first);
  // The file was removed just before, so a second stamp would show itself by bringing it back.
  invalidateRect(top, nullptr, true);
  driver::pumpUntilIdle();
  EXPECT_FALSE(fs::exists(first));

  // A file named afresh gets the next frame.
  testing_support::ScopedEnv renamed("VNTR_UI_FIRST_FRAME", second.string());
  // The same window goes on painting. Only the changed file name makes the next frame count as a
  // first one.
  const long long beforeNext = monotonicNs();
  invalidateRect(top, nullptr, false);
  driver::pumpUntilIdle();
  const std::optional<long long> next = stampIn(second);
  ASSERT_TRUE(next.has_value());
  EXPECT_GE(*next, beforeNext);
  EXPECT_LE(*next, monotonicNs());
  EXPECT_FALSE(fs::exists(first));
}

TEST_F(WindowPaint, EraseFillsTheClassBackgroundAndOnlyWhenAsked) {
  const HBRUSH red = createSolidBrush(rgb(0xFF, 0, 0));
  bool paintRed = true;
  std::vector<bool> erases;
  hook = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_PAINT) return std::nullopt;
    PaintStruct ps;
    HDC dc = beginPaint(window, ps);
    erases.push_back(ps.erase);
    if (paintRed) dc->fillRect(0, 0, 10, 10, red);
    endPaint(window, ps);
    return 0;
  };
  for (const bool erase : {false, true}) {
    SCOPED_TRACE(erase ? "with erase" : "without erase");
    HWND top = makeTop();
    // The window shows the class background before any paint message has been handled.
    EXPECT_EQ(driver::pixel(top, 5, 5), classBackground);
    paintRed = true;
    driver::pumpUntilIdle();
    ASSERT_FALSE(erases.empty());
    // The first paint of a new window asks for an erase, whatever this round of the loop tests
    // afterwards.
    EXPECT_TRUE(erases.back());
    EXPECT_EQ(driver::pixel(top, 5, 5), rgb(0xFF, 0, 0));
    EXPECT_EQ(driver::pixel(top, 50, 50), classBackground);

    // The second paint draws nothing, so the pixel at 5, 5 shows what the layer did by itself: the
    // old red stays without an erase, and the class background replaces it with one.
    paintRed = false;
    invalidateRect(top, nullptr, erase);
    driver::pumpUntilIdle();
    EXPECT_EQ(erases.back(), erase);
    EXPECT_EQ(driver::pixel(top, 5, 5), erase ? classBackground : rgb(0xFF, 0, 0));
    destroyWindow(top);
  }
}

TEST_F(WindowPaint, ControlsAreDrawnOverTheParentsPaint) {
  const HBRUSH parentBrush = createSolidBrush(parentFill);
  hook = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_PAINT) return std::nullopt;
    PaintStruct ps;
    HDC dc = beginPaint(window, ps);
    // Fills just the area that ps.paint reports as needing paint, which includes the place of the
    // check box.
    dc->fillRect(ps.paint.left, ps.paint.top, ps.paint.right, ps.paint.bottom, parentBrush);
    endPaint(window, ps);
    return 0;
  };
  HWND top = makeTop();
  HWND box = makeCheckBox(top, 1, 20, 20);
  ASSERT_NE(box, nullptr);
  const Rect square{20, 20, 32, 32};
  driver::pumpUntilIdle();
  EXPECT_EQ(driver::pixel(top, 10, 10), parentFill);
  // The point 26, 24 lies inside the box, which spans 20 to 32 both ways. White there means that
  // the control was drawn after the parent's fill.
  EXPECT_EQ(driver::pixel(top, 26, 24), white);
  EXPECT_EQ(countPixels(top, square, parentFill), 0);
  EXPECT_EQ(countPixels(top, square, black), 0);

  setCheck(box, true);
  driver::pumpUntilIdle();
  EXPECT_GT(countPixels(top, square, black), 0);
  EXPECT_EQ(countPixels(top, square, parentFill), 0);
  setCheck(box, false);
  driver::pumpUntilIdle();
  EXPECT_EQ(countPixels(top, square, black), 0);
}

TEST_F(WindowPaint, EditBackgroundIsWhatTheParentAnswers) {
  struct Case {
    const char* name;
    bool enabled;
    // Plays the parent's part: it may set colours on the device context and returns the brush for
    // the field. An empty result leaves the question to defWindowProc.
    std::function<std::optional<LRESULT>(HDC)> answer;
    UINT asked;
    COLORREF background;
  };
  const HBRUSH limeBrush = createSolidBrush(lime);
  const std::vector<Case> cases = {
      {"background colour and the stock DC brush", true,
       [](HDC dc) {
         dc->setBkMode(BkMode::opaque);
         dc->setBkColor(lightBlue);
         return reinterpret_cast<LRESULT>(stockDcBrush());
       },
       WM_CTLCOLOREDIT, lightBlue},
      {"disabled field asks as a static control", false,
       [](HDC dc) {
         dc->setBkColor(lightBlue);
         return reinterpret_cast<LRESULT>(stockDcBrush());
       },
       WM_CTLCOLORSTATIC, lightBlue},
      {"a brush of its own", true,
       [limeBrush](HDC dc) {
         dc->setBkColor(lightBlue);
         // The field is filled with the returned brush, so lime has to show and the background
         // colour set above must not. The stock DC brush in the earlier cases gives that colour
         // instead.
         return reinterpret_cast<LRESULT>(limeBrush);
       },
       WM_CTLCOLOREDIT, lime},
      {"a white brush of its own", true,
       [](HDC dc) {
         dc->setBkColor(lightBlue);
         return reinterpret_cast<LRESULT>(createSolidBrush(white));
       },
       WM_CTLCOLOREDIT, white},
      {"no answer", true, [](HDC) { return std::nullopt; }, WM_CTLCOLOREDIT, white},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Received> asks;
    hook = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORSTATIC) {
        asks.push_back({window, message, wParam, lParam});
        return c.answer(reinterpret_cast<HDC>(wParam));
      }
      return std::nullopt;
    };
    HWND top = makeTop();
    HWND edit = makeEdit(top, 2, u"", 60, 20);
    ASSERT_NE(edit, nullptr);
    // Has to come before the pump, because the field picks the message it asks with, edit or
    // static, by its state when it is painted.
    enableWindow(edit, c.enabled);
    driver::pumpUntilIdle();
    ASSERT_FALSE(asks.empty());
    EXPECT_EQ(asks.back().hwnd, top);
    EXPECT_EQ(asks.back().message, c.asked);
    EXPECT_NE(asks.back().wParam, 0u);
    EXPECT_EQ(asks.back().lParam, reinterpret_cast<LPARAM>(edit));
    // The field spans 60 to 160 across and 20 to 44 down. The point 150, 32 lies near its right
    // end at half height, away from the border.
    EXPECT_EQ(driver::pixel(top, 60 + 90, 20 + 12), c.background);
    EXPECT_EQ(driver::pixel(top, 40, 30), classBackground);
    hook = nullptr;
    destroyWindow(top);
  }
}

TEST_F(WindowPaint, ProceduresCallingBackIntoTheLayerNeitherDeadlockNorRepaintForever) {
  // Counts nested sends, to prove that sendMessage was answered from inside WM_CREATE, WM_COMMAND
  // and WM_PAINT.
  int sent = 0;
  hook = [&](HWND window, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    switch (message) {
      case WM_CREATE:
        makeEdit(window, 5, u"");
        makeCheckBox(window, 6);
        setWindowText(getDlgItem(window, 5), u"made");
        sendMessage(window, WM_APP + 7, 0, 0);
        return 0;
      case WM_COMMAND:
        if (loWord(wParam) == 6) {
          // The program toggles its check boxes itself.
          checkDlgButton(window, 6, !isDlgButtonChecked(window, 6));
          setWindowText(getDlgItem(window, 5), u"clicked");
          sendMessage(window, WM_APP + 7, 0, 0);
        }
        return 0;
      case WM_PAINT: {
        PaintStruct ps;
        beginPaint(window, ps);
        // Painting from state sets what the state already says.
        HWND edit = getDlgItem(window, 5);
        // Writing back the same text must not invalidate anything. If it did, each paint would ask
        // for another and the pump below would run into its limit.
        setWindowText(edit, windowText(edit));
        // The first paint really changes the title; later paints find it already set.
        setWindowText(window, u"title set while painting");
        checkDlgButton(window, 6, isDlgButtonChecked(window, 6));
        sendMessage(window, WM_APP + 7, 0, 0);
        endPaint(window, ps);
        return 0;
      }
      case WM_APP + 7:
        ++sent;
        return 0;
      default:
        return std::nullopt;
    }
  };
  HWND top = makeTop();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(windowText(getDlgItem(top, 5)), u"made");
  // The pump returns how many messages it ran. Fewer than the limit means that the queue ran dry
  // and the painting settled.
  EXPECT_LT(driver::pumpUntilIdle(1000), 1000);
  EXPECT_EQ(windowText(top), u"title set while painting");

  driver::click(getDlgItem(top, 6));
  EXPECT_TRUE(isDlgButtonChecked(top, 6));
  EXPECT_EQ(windowText(getDlgItem(top, 5)), u"clicked");
  EXPECT_LT(driver::pumpUntilIdle(1000), 1000);
  // At least one send each from WM_CREATE, the first paint, the click's WM_COMMAND, and the
  // repaint after the click.
  EXPECT_GE(sent, 4);
}

TEST_F(WindowInput, ClickSendsOneCommandOnlyToEnabledControlsAndLeavesTheMark) {
  enum class Disable { no, byStyle, byCall, andEnableAgain };
  struct Case {
    const char* name;
    bool checkBox;
    bool checked;
    Disable disable;
    std::size_t commands;
  };
  const Case cases[] = {
      {"unchecked check box", true, false, Disable::no, 1},
      {"checked check box", true, true, Disable::no, 1},
      {"check box disabled by style", true, false, Disable::byStyle, 0},
      {"check box disabled by call", true, true, Disable::byCall, 0},
      {"check box enabled again", true, false, Disable::andEnableAgain, 1},
      {"push button", false, false, Disable::no, 1},
      {"disabled push button", false, false, Disable::byCall, 0},
  };
  // Each case gets its own id, starting at 41, so a command left over from an earlier case could
  // not pass for the expected one.
  int id = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    HWND top = makeTop();
    const DWORD style = WS_CHILD | WS_VISIBLE | (c.checkBox ? BS_CHECKBOX : BS_DEFPUSHBUTTON) |
                        (c.disable == Disable::byStyle ? WS_DISABLED : 0);
    HWND control = createWindowEx(0, u"button", c.checkBox ? u"" : u"Go", style, 50, 60, c.checkBox ? 12 : 80,
                                  c.checkBox ? 12 : 24, top, id, nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    if (c.checked) checkDlgButton(top, id, true);
    if (c.disable == Disable::byCall || c.disable == Disable::andEnableAgain) enableWindow(control, false);
    if (c.disable == Disable::andEnableAgain) {
      // enableWindow returns whether the window was disabled before the call, hence true here.
      EXPECT_TRUE(enableWindow(control, true));
    }
    EXPECT_EQ(isWindowEnabled(control), c.commands != 0);
    driver::pumpUntilIdle();
    received.clear();

    driver::click(control);
    driver::pumpUntilIdle();

    const auto commands = receivedOf(WM_COMMAND);
    ASSERT_EQ(commands.size(), c.commands);
    for (const auto& command : commands) {
      EXPECT_EQ(command.hwnd, top);
      EXPECT_EQ(loWord(command.wParam), id);
      EXPECT_EQ(UINT{hiWord(command.wParam)}, BN_CLICKED);
      EXPECT_EQ(command.lParam, reinterpret_cast<LPARAM>(control));
    }
    // A click only reports. BS_CHECKBOX does not toggle itself, so the mark stays until the
    // program changes it in answer to WM_COMMAND.
    EXPECT_EQ(isChecked(control), c.checked);
    EXPECT_EQ(sendMessage(control, BM_GETCHECK, 0, 0), c.checked ? LRESULT{BST_CHECKED} : LRESULT{BST_UNCHECKED});
    destroyWindow(top);
  }
}

TEST_F(WindowInput, TypingEditsTheFieldAndEnterReachesTheSubProcedure) {
  HWND top = makeTop();
  HWND edit = makeEdit(top, 7, u"x");
  ASSERT_NE(edit, nullptr);
  const WNDPROC original = setWindowProc(edit, &enterSubProc);
  ASSERT_NE(original, nullptr);
  // Must be filled in before the field gets its next message, because enterSubProc looks the
  // procedure up for everything it passes on.
  replacedProcs[edit] = original;
  // Subclassing hands back the procedure it replaces.
  EXPECT_EQ(setWindowProc(edit, &enterSubProc), &enterSubProc);
  // A null procedure is refused and changes nothing. The Enter counts below show that enterSubProc
  // is still in place.
  EXPECT_EQ(setWindowProc(edit, nullptr), nullptr);

  enum class Op { type, backspace, enter };
  struct Step {
    const char* name;
    Op op;
    std::u16string_view text;
    int count;
    std::u16string_view expected;
    int enters;
  };
  // The steps share one field, and each starts from the text the last one left: x, xabc, xa, then
  // empty. The enters column is a running total, since entersSeen is not reset between steps.
  const Step steps[] = {
      {"typing appends", Op::type, u"abc", 0, u"xabc", 0},
      {"backspace removes the last characters", Op::backspace, {}, 2, u"xa", 0},
      {"backspace past the start", Op::backspace, {}, 5, u"", 0},
      {"typing outside the basic plane", Op::type, u"a\U0001F600", 0, u"a\U0001F600", 0},
      {"backspace takes the whole character", Op::backspace, {}, 1, u"a", 0},
      {"enter goes to the sub-procedure only", Op::enter, {}, 0, u"a", 1},
      {"a typed carriage return is Enter too", Op::type, u"5\r", 0, u"a5", 2},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    received.clear();
    switch (s.op) {
      case Op::type:
        driver::type(edit, s.text);
        break;
      case Op::backspace:
        driver::pressBackspace(edit, s.count);
        break;
      case Op::enter:
        driver::pressEnter(edit);
        break;
    }
    EXPECT_EQ(windowText(edit), s.expected);
    EXPECT_EQ(entersSeen, s.enters);
    EXPECT_EQ(getFocus(), edit);
    const auto chars = receivedOf(WM_CHAR);
    if (s.op == Op::type) {
      // The size counts UTF-16 units, and one WM_CHAR arrives for each. The step with U+1F600
      // sends three: the letter and two surrogates, which a single backspace later removes
      // together.
      ASSERT_EQ(chars.size(), s.text.size());
      for (std::size_t i = 0; i < chars.size(); ++i) EXPECT_EQ(chars[i].wParam, WPARAM{s.text[i]});
    }
    if (s.op == Op::enter) {
      // Enter arrives as a key press followed by a character. The sub-procedure counts only the
      // WM_CHAR, so one press counts once.
      const auto keys = receivedOf(WM_KEYDOWN);
      ASSERT_EQ(keys.size(), 1u);
      EXPECT_EQ(keys[0].wParam, VK_RETURN);
      ASSERT_EQ(chars.size(), 1u);
      EXPECT_EQ(chars[0].wParam, WPARAM{u'\r'});
    }
  }
}

TEST_F(WindowInput, DisabledFieldTakesNoKeysAndKeysGoNowhereElse) {
  HWND top = makeTop();
  HWND first = makeEdit(top, 1, u"keep", 10, 20);
  HWND second = makeEdit(top, 2, u"still", 10, 60);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Both fields are watched, so a key that went astray to the focused one would be seen in the log
  // as well as in its text.
  subclass(first, &enterSubProc);
  subclass(second, &enterSubProc);
  driver::type(first, u"");
  ASSERT_EQ(getFocus(), first);
  // Returns false because the field was enabled until now.
  EXPECT_FALSE(enableWindow(second, false));
  received.clear();

  // The driver's input for a disabled field has to be dropped. It must neither move the focus nor
  // end up in the first field, which still has it.
  driver::type(second, u"zz");
  driver::pressBackspace(second, 2);
  driver::pressEnter(second);

  EXPECT_EQ(windowText(first), u"keep");
  EXPECT_EQ(windowText(second), u"still");
  EXPECT_EQ(getFocus(), first);
  EXPECT_TRUE(receivedOf(WM_CHAR).empty());
  EXPECT_TRUE(receivedOf(WM_KEYDOWN).empty());
  EXPECT_EQ(entersSeen, 0);

  // Disabling the field that has the focus takes the focus away with it.
  enableWindow(first, false);
  EXPECT_EQ(getFocus(), nullptr);
  // This call names no window, so the focus alone decides who gets the key. With no focus it has
  // to vanish.
  keyPress(0, u'q');
  driver::type(first, u"q");
  EXPECT_EQ(windowText(first), u"keep");
  EXPECT_TRUE(receivedOf(WM_CHAR).empty());
}

TEST_F(WindowGeometry, RectanglesOfTopLevelWindowAndControlsFollowMoves) {
  HWND top = makeTop(100, 50, 320, 240);
  HWND child =
      createWindowEx(0, u"button", u"", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, 10, 20, 30, 40, top, 9, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  const Framebuffer* fb = clientFramebuffer(top);
  ASSERT_NE(fb, nullptr);
  EXPECT_EQ(fb->width(), 320);
  // The framebuffer covers the client area, so the caption is taken off the height. A control has
  // no framebuffer of its own.
  EXPECT_EQ(fb->height(), 240 - captionHeight);
  EXPECT_EQ(clientFramebuffer(child), nullptr);

  struct Case {
    const char* name;
    int x, y;
  };
  const Case cases[] = {{"where made", 100, 50}, {"after a move", 5, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case reports the place the window already has, which must change nothing.
    topLevelMoved(top, c.x, c.y);
    Rect r;
    ASSERT_TRUE(getWindowRect(top, r));
    EXPECT_TRUE(sameRect(r, {c.x, c.y, c.x + 320, c.y + 240}));
    ASSERT_TRUE(getWindowRect(child, r));
    // A control's position counts from the client area, below the caption. With the window at 5,
    // 6, the child made at 10, 20 with size 30 by 40 runs from 15 to 45 across and starts 20 below
    // the caption.
    const int clientTop = c.y + captionHeight;
    EXPECT_TRUE(sameRect(r, {c.x + 10, clientTop + 20, c.x + 40, clientTop + 60}));
    // The driver finds the control where the rectangle says it is.
    received.clear();
    driver::click(child);
    EXPECT_EQ(receivedOf(WM_COMMAND).size(), 1u);
  }
}

TEST_F(WindowGeometry, TopmostFromAnotherThreadIsCarriedOutOnTheUiThread) {
  HWND top = makeTop();
  HWND child = makeCheckBox(top, 2);
  driver::pumpUntilIdle();
  received.clear();
  const auto uiThread = std::this_thread::get_id();

  std::thread other([top] { EXPECT_TRUE(setTopmost(top, true)); });
  other.join();
  // The new state can be read at once, although the back end has not been told yet: the call only
  // left work for the UI thread, which the pump then does.
  EXPECT_TRUE(isTopmost(top));
  EXPECT_TRUE(backend_->topmostCalls().empty());
  driver::pumpUntilIdle();
  auto calls = backend_->topmostCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].window, top);
  EXPECT_TRUE(calls[0].on);
  EXPECT_EQ(calls[0].thread, uiThread);
  // The layer's own message is not the program's.
  EXPECT_TRUE(std::all_of(received.begin(), received.end(), [](const Received& r) { return r.message == WM_PAINT; }));

  // On the UI thread it happens at once.
  EXPECT_TRUE(setTopmost(top, false));
  EXPECT_FALSE(isTopmost(top));
  calls = backend_->topmostCalls();
  // No pump is needed in between, because the caller is already on the right thread.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[1].on);
  EXPECT_EQ(calls[1].thread, uiThread);

  // Only top-level windows can be topmost.
  EXPECT_FALSE(setTopmost(child, true));
  EXPECT_FALSE(isTopmost(child));
}

TEST_F(WindowQueue, PumpUntilIdleStopsAtItsLimitWhenTheLoopNeverSettles) {
  struct Case {
    const char* name;
    Hook behaviour;
    bool settles;
  };
  const std::vector<Case> cases = {
      {"paint that never validates",
       [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
         // Answering WM_PAINT without beginPaint and endPaint leaves the area invalid, so the next
         // look at the empty queue yields another paint.
         if (message == WM_PAINT) return 0;
         return std::nullopt;
       },
       false},
      {"a procedure that posts to itself",
       [](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
         // Each run puts the next message into the queue before it returns, so the queue never
         // empties.
         if (message == WM_APP + 1) postMessage(window, WM_APP + 1, 0, 0);
         return std::nullopt;
       },
       false},
      {"an ordinary window", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hook = c.behaviour;
    HWND top = makeTop();
    postMessage(top, WM_APP + 1, 0, 0);
    const int ran = driver::pumpUntilIdle(50);
    if (c.settles) {
      EXPECT_GT(ran, 0);
      EXPECT_LT(ran, 50);
      EXPECT_EQ(driver::pumpUntilIdle(50), 0);
    } else {
      // The count equals the limit exactly: the pump stops there instead of looping for ever.
      EXPECT_EQ(ran, 50);
    }
    hook = nullptr;
    destroyWindow(top);
    // Destroying the window also drops the message or paint that was still due, so even the cases
    // that never settle leave an idle queue for the next one.
    EXPECT_EQ(driver::pumpUntilIdle(50), 0);
  }
}
