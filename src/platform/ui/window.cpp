#include "platform/ui/window.h"

namespace ui {

void setCheck(HWND window, bool checked) {
  if (window == nullptr) return;
  std::lock_guard lock(window->mutex);
  window->checked = checked;
}

bool isChecked(HWND window) {
  if (window == nullptr) return false;
  std::lock_guard lock(window->mutex);
  return window->checked;
}

void setWindowText(HWND window, std::u16string_view text) {
  if (window == nullptr) return;
  std::lock_guard lock(window->mutex);
  window->text = text;
}

std::u16string windowText(HWND window) {
  if (window == nullptr) return {};
  std::lock_guard lock(window->mutex);
  return window->text;
}

void enableWindow(HWND window, bool enabled) {
  if (window == nullptr) return;
  std::lock_guard lock(window->mutex);
  window->enabled = enabled;
}

bool isWindowEnabled(HWND window) {
  if (window == nullptr) return false;
  std::lock_guard lock(window->mutex);
  return window->enabled;
}

void invalidateRect(HWND window, const Rect*, bool) {
  if (window == nullptr) return;
  std::lock_guard lock(window->mutex);
  ++window->invalidations;
}

}  // namespace ui
