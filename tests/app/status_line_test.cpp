/*
 * Checks the status line through its snapshot, its log lines and the paint messages it causes. The
 * tests act on state shared by the whole process, so the expiry test resets it between cases and
 * the window test sets the window handle back to null. Expiry needs no real clock: calling the
 * per-second function by hand moves the counter.
 */
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "platform/ui/driver.h"
#include "shell/shell_test_support.h"
#include "shell/status_line.h"

using namespace hvl;

TEST(StatusLine, ErrorsBlockNoticesUntilCleared) {
  testing_support::LogFixture log;
  gf_showNotice("quiet", false);
  gf_showNotice("loud", true);
  EXPECT_EQ(gf_statusLineSnapshot().noticeText, "loud");
  gf_showError("broken");
  // Refused while the error stands: neither shown nor logged, although its second argument is true
  // as for "loud".
  gf_showNotice("ignored", true);
  gf_clearNotice();
  auto s = gf_statusLineSnapshot();
  EXPECT_EQ(s.errorText, "broken");
  EXPECT_EQ(s.noticeText, "");
  gf_showError("worse");
  gf_clearError();
  s = gf_statusLineSnapshot();
  EXPECT_EQ(s.errorText, "");
  EXPECT_EQ(s.noticeText, "");  // the notice before the error is gone for good
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"loud", "Error broken", "Error worse"}));
}

TEST(StatusLine, NoticeExpiresAfter25CountedSeconds) {
  struct Case {
    int secondsBefore;   // per-second runs before the notice is shown
    int expiresAtCount;  // counter value at which it is gone
  };
  // From 0 the text must survive counts 1 to 25 and be gone at 26; from 100 it survives 101 to 124
  // and is gone at 125.
  const Case cases[] = {{0, 26}, {100, 125}};
  for (const auto& c : cases) {
    gf_resetStatusLine();
    for (int i = 0; i < c.secondsBefore; ++i) gf_statusLineSecond();
    gf_showNotice("hello", false);
    while (gf_statusLineSnapshot().noticeSecondCounter < c.expiresAtCount - 1) {
      gf_statusLineSecond();
      ASSERT_EQ(gf_statusLineSnapshot().noticeText, "hello");
    }
    gf_statusLineSecond();
    EXPECT_EQ(gf_statusLineSnapshot().noticeSecondCounter, c.expiresAtCount);
    EXPECT_EQ(gf_statusLineSnapshot().noticeText, "");
  }
}

TEST(StatusLine, ChangesInvalidateTheWindow) {
  ui::WndClass cls;
  cls.proc = &ui::defWindowProc;
  cls.className = u"StatusLineTest";
  ASSERT_TRUE(ui::registerClass(cls));
  mainWindow = ui::createWindowEx(0, u"StatusLineTest", u"t", 0, 0, 0, 100, 100, nullptr, 0, nullptr, nullptr);
  ASSERT_NE(mainWindow.load(), nullptr);
  // The first paint, then a notice: the band must be painted again.
  ui::driver::pumpUntilIdle();
  ui::Msg msg;
  EXPECT_FALSE(ui::peekMessage(msg));
  gf_showNotice("a", false);
  // The queue was empty just before, so this message comes from the notice.
  ASSERT_TRUE(ui::peekMessage(msg));
  EXPECT_EQ(msg.message, ui::WM_PAINT);
  ui::destroyWindow(mainWindow);
  mainWindow = nullptr;
}
