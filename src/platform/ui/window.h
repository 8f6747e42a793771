#pragma once
// The window objects of the UI layer: what a control holds (text, check mark, enabled state)
// and the calls the program makes on a handle. Calls on a null handle do nothing, as a control
// that was never created has nothing to show.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace ui {

using LRESULT = std::intptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using UINT = std::uint32_t;

struct Window;
using HWND = Window*;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct Window {
  std::mutex mutex;  // a leaf: never held while program code runs
  std::u16string text;
  bool checked = false;
  bool enabled = true;
  std::uint64_t invalidations = 0;
};

void setCheck(HWND window, bool checked);
bool isChecked(HWND window);
void setWindowText(HWND window, std::u16string_view text);
std::u16string windowText(HWND window);
void enableWindow(HWND window, bool enabled);
bool isWindowEnabled(HWND window);
void invalidateRect(HWND window, const Rect* rect, bool erase);

}  // namespace ui
