#include "shell/main_window.h"

namespace hvl {

ui::HWND mainWindow = nullptr;

}  // namespace hvl
