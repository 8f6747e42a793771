#include "platform/ui/driver.h"

namespace hvl::ui::driver {
namespace {

HWND topLevelOf(HWND window) {
  for (HWND parent = getParent(window); parent != nullptr; parent = getParent(window)) window = parent;
  return window;
}

}  // namespace

void click(HWND window) {
  const HWND top = topLevelOf(window);
  Rect r, t;
  if (!getWindowRect(window, r) || !getWindowRect(top, t)) return;
  const int x = (r.left + r.right) / 2 - t.left;
  int y = (r.top + r.bottom) / 2 - t.top;
  y = window == top ? y - captionHeight / 2 : y - captionHeight;
  mouseClick(top, x, y);
}

namespace {

// Gives the field the focus by a click unless it has it; false when the click did not
// (a disabled or hidden field), so that keys never land in another field.
bool focusField(HWND edit) {
  if (getFocus() != edit) click(edit);
  return edit != nullptr && getFocus() == edit;
}

}  // namespace

void type(HWND edit, std::u16string_view text) {
  click(edit);
  if (edit == nullptr || getFocus() != edit) return;
  for (const char16_t c : text) {
    const UINT key = c == u'\r' ? VK_RETURN : c == u'\b' ? VK_BACK : 0;
    keyPress(key, c);
  }
}

void pressEnter(HWND edit) {
  if (focusField(edit)) keyPress(VK_RETURN, u'\r');
}

void pressBackspace(HWND edit, int count) {
  if (!focusField(edit)) return;
  for (int i = 0; i < count; ++i) keyPress(VK_BACK, u'\b');
}

void pressClose(HWND topLevel) { closeRequest(topLevel); }

int pumpUntilIdle(int maxMessages) {
  int count = 0;
  Msg msg;
  while (count < maxMessages && peekMessage(msg)) {
    translateMessage(msg);
    dispatchMessage(msg);
    ++count;
  }
  return count;
}

COLORREF pixel(HWND topLevel, int x, int y) {
  const Framebuffer* fb = clientFramebuffer(topLevel);
  return fb == nullptr ? 0 : fb->pixel(x, y);
}

bool savePng(HWND topLevel, const std::filesystem::path& path) {
  const Framebuffer* fb = clientFramebuffer(topLevel);
  return fb != nullptr && writePng(*fb, path);
}

}  // namespace hvl::ui::driver
