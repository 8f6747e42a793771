#pragma once
// The window layer in the Win32 manner: window classes and procedures, child controls
// ("button" check boxes and push buttons, "Edit" fields), posted messages from any thread, a
// message loop on the UI thread, painting through a device context onto the window's
// framebuffer. The layer's own lock is a leaf: it is never held while a window procedure runs.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/gdi.h"

namespace hvl::ui {

using LRESULT = std::intptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;

struct Window;
using HWND = Window*;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct Msg {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT WM_APP = 0x8000;

inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;
inline constexpr UINT BN_CLICKED = 0;

inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_ESCAPE = 0x1B;

inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_EX_LEFT = 0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;

inline constexpr int SW_SHOW = 5;

// The frame around a top-level window's client area: a caption bar above it.
inline constexpr int captionHeight = 40;

constexpr WPARAM makeWParam(std::uint16_t low, std::uint16_t high) {
  return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}
constexpr std::uint16_t loWord(WPARAM w) { return static_cast<std::uint16_t>(w & 0xFFFF); }
constexpr std::uint16_t hiWord(WPARAM w) { return static_cast<std::uint16_t>((w >> 16) & 0xFFFF); }

struct CreateStruct {
  void* createParams = nullptr;
  void* instance = nullptr;
  HWND parent = nullptr;
  int id = 0;
  int x = 0, y = 0, width = 0, height = 0;
  DWORD style = 0;
};

struct WndClass {
  UINT style = 0;
  WNDPROC proc = nullptr;
  void* instance = nullptr;
  std::u16string className;
  HBRUSH background = nullptr;
};

struct PaintStruct {
  HDC hdc = nullptr;
  bool erase = false;
  Rect paint;
};

bool registerClass(const WndClass& windowClass);

// Top-level windows take (x, y, width, height) as their outer rectangle on the screen; the
// client area is width x (height - captionHeight). Children take client coordinates of the
// parent. WM_CREATE reaches the procedure before the call returns.
HWND createWindowEx(DWORD exStyle, std::u16string_view className, std::u16string_view windowName, DWORD style, int x,
                    int y, int width, int height, HWND parent, int id, void* instance, void* param);
bool destroyWindow(HWND window);
bool isWindow(HWND window);

LRESULT defWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT callWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the window's procedure on the calling thread.
LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues a message for the UI thread; callable from any thread.
bool postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void postQuitMessage(int exitCode);
// Waits for the next message; false when it is WM_QUIT (its wParam is the exit code).
bool getMessage(Msg& msg);
// The next message without waiting; false when there is none.
bool peekMessage(Msg& msg);
void translateMessage(const Msg& msg);
LRESULT dispatchMessage(const Msg& msg);

// Replaces the window procedure (subclassing); returns the one replaced.
WNDPROC setWindowProc(HWND window, WNDPROC proc);

HWND getDlgItem(HWND parent, int id);
int getDlgCtrlID(HWND window);
HWND getParent(HWND window);
// The window that receives typed keys.
HWND getFocus();
HWND setFocus(HWND window);

// Calls on a null or destroyed handle do nothing and give empty results. These are data
// calls: they may come from any thread.
void setWindowText(HWND window, std::u16string_view text);
std::u16string windowText(HWND window);
void setCheck(HWND window, bool checked);
bool isChecked(HWND window);
bool checkDlgButton(HWND parent, int id, bool checked);
bool isDlgButtonChecked(HWND parent, int id);
bool enableWindow(HWND window, bool enabled);
bool isWindowEnabled(HWND window);
bool isWindowVisible(HWND window);

bool showWindow(HWND window, int command);
// Paints at once when the window has something to repaint.
bool updateWindow(HWND window);
bool getWindowRect(HWND window, Rect& rect);
bool setTopmost(HWND window, bool topmost);
bool isTopmost(HWND window);
// Marks (part of) the window for repainting; callable from any thread.
bool invalidateRect(HWND window, const Rect* rect, bool erase);

HDC beginPaint(HWND window, PaintStruct& paint);
void endPaint(HWND window, const PaintStruct& paint);
// The brush a WM_CTLCOLOR... handler returns to have its background colour used.
HBRUSH stockDcBrush();

// The client-area pixels of a top-level window (null for a child or an unknown handle).
// Written only by painting on the UI thread.
const Framebuffer* clientFramebuffer(HWND topLevel);

// Input as the back ends and the test driver deliver it, on the UI thread. Coordinates are
// client coordinates of the top-level window.
void mouseClick(HWND topLevel, int x, int y);
void keyPress(UINT virtualKey, char16_t character);
// The window manager's close button.
void closeRequest(HWND topLevel);
// The top-level window was moved on the screen (outer rectangle's top-left corner).
void topLevelMoved(HWND topLevel, int x, int y);

}  // namespace hvl::ui
