/*
 * Defines two window handles as atomics, both null at first.
 */
#include "shell/main_window.h"

namespace hvl {

std::atomic<ui::HWND> mainWindow{nullptr};
std::atomic<ui::HWND> windowProcHwnd{nullptr};

}  // namespace hvl
