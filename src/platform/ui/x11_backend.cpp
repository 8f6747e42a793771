#include "platform/ui/backend.h"

namespace ui {

// Replaced by the X11 implementation.
std::unique_ptr<Backend> makeX11Backend() { return nullptr; }

}  // namespace ui
