#include "shell/shell_test_support.h"

#include <cctype>

#include "platform/ui/driver.h"
#include "shell/log.h"
#include "shell/main_window.h"

namespace testing_support {

bool hasShape(const std::string& text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool ok = shape[i] == '9'   ? std::isdigit(c) != 0
                    : shape[i] == 'A' ? std::isupper(c) != 0
                    : shape[i] == 'a' ? std::islower(c) != 0
                    : shape[i] == '_' ? (std::isdigit(c) != 0 || c == ' ')
                                      : text[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

LogFixture::LogFixture() : cwd_(dir_.path()) { hvl::gf_startLog(); }

LogFixture::~LogFixture() { hvl::gf_closeLog(); }

std::vector<std::string> LogFixture::lines() const {
  auto all = readCrlfLines(dir_.path() / "Log.txt");
  if (!all.empty()) all.erase(all.begin());
  return all;
}

ui::HWND openMainWindow() {
  ui::WndClass windowClass;
  windowClass.style = ui::CS_HREDRAW | ui::CS_VREDRAW;
  windowClass.proc = &hvl::lf_mainWindowProc;
  windowClass.className = u"VNTR_P3D";
  windowClass.background = hvl::mainWindowState.blackBrush;
  ui::registerClass(windowClass);  // already there when an earlier test of this process made it
  if (!hvl::initInstance(nullptr, u"VNTR_P3D")) return nullptr;
  ui::driver::pumpUntilIdle();
  return hvl::mainWindow.load();
}

}  // namespace testing_support
