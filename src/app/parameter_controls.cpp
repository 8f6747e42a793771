/*
 * Creates the child windows behind the settings and ties the two together. Each create function
 * stores the new handle in its control, and the hook functions use that handle when a setting
 * shows its text, mark or enabled state. These hooks work only after gf_setParameterControlHooks
 * has run. A click on a check box goes the other way, from the window into the live value and then
 * the saved setting.
 */
#include "app/parameter_controls.h"

#include "app/main_window.h"
#include "platform/os/text_convert.h"
#include "shell/log.h"
#include "shell/parameters_file.h"

namespace hvl {
namespace {

void* lf_instanceOf(const ui::CreateStruct* create) { return create == nullptr ? nullptr : create->instance; }

// A field keeps its old text when the new one cannot be converted. Before the window
// exists there is no field and nothing to show.
void lf_showText(const ParameterControl& control, const std::string& text) {
  const ui::HWND hwnd = gf_controlWindow(control);
  if (hwnd == nullptr) return;
  try {
    ui::setWindowText(hwnd, os::utf8ToUtf16(text));
  } catch (const os::ConversionError& e) {
    // A failed conversion costs only the display: the setting keeps its value and the caller sees
    // no exception.
    gf_writeLogText(e.what());
    return;
  }
  gf_invalidateBand(controlsBand);
}

void lf_setCheck(const ParameterControl& control, bool checked) { ui::setCheck(gf_controlWindow(control), checked); }

void lf_setEnabled(const ParameterControl& control, bool enabled) {
  ui::enableWindow(gf_controlWindow(control), enabled);
}

}  // namespace

void createEditBox(ParameterControl& control, ui::HWND parent, const ui::CreateStruct* create, int x, int width,
                   ui::WNDPROC editProc) {
  const ui::HWND hwnd =
      ui::createWindowEx(0, u"Edit", u"", ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER, x, control.rowY, width, 16,
                         parent, control.controlId, lf_instanceOf(create), nullptr);
  gf_setControlWindow(control, hwnd);
  // setWindowProc hands back the procedure it replaces, which must be kept so that messages can
  // still reach the field's standard behaviour.
  gf_setPreviousWndProc(control, ui::setWindowProc(hwnd, editProc));
  ui::enableWindow(hwnd, false);
}

void createCheckBox(CheckBoxParameter& box, ui::HWND parent, const ui::CreateStruct* create, int x) {
  const ui::HWND hwnd =
      ui::createWindowEx(ui::WS_EX_LEFT, u"button", u"", ui::WS_CHILD | ui::WS_VISIBLE | ui::BS_CHECKBOX, x,
                         box.rowY + 2, 12, 12, parent, box.controlId, lf_instanceOf(create), nullptr);
  gf_setControlWindow(box, hwnd);
  ui::checkDlgButton(parent, box.controlId, box.value());
  ui::enableWindow(hwnd, true);
}

void createButton(ParameterButton& button, ui::HWND parent, const ui::CreateStruct* create, int x, int width) {
  const ui::HWND hwnd = ui::createWindowEx(0, u"button", os::utf8ToUtf16(button.name),
                                           ui::WS_CHILD | ui::WS_VISIBLE | ui::BS_DEFPUSHBUTTON, x, button.rowY, width,
                                           20, parent, button.controlId, lf_instanceOf(create), nullptr);
  gf_setControlWindow(button, hwnd);
  ui::enableWindow(hwnd, false);
}

bool gf_toggleCheckBox(ui::HWND /*parent*/, ui::WPARAM commandId, CheckBoxParameter& setting) {
  // The low word of the command's wParam is the control id and the high word the notification
  // code, so the code must be masked off before comparing.
  if ((commandId & 0xFFFF) != setting.controlId) return false;
  // A BS_CHECKBOX button does not change its own mark on a click, so the new state is the opposite
  // of the mark on screen.
  const bool checked = !ui::isChecked(gf_controlWindow(setting));
  ui::setCheck(gf_controlWindow(setting), checked);
  setting.liveValue.store(checked);
  gf_saveBoolParameter(setting);
  return true;
}

void gf_clearControlText(std::uint16_t id) { ui::setWindowText(ui::getDlgItem(windowProcHwnd.load(), id), u""); }

void gf_setParameterControlHooks() {
  parameterControlHooks.showText = &lf_showText;
  parameterControlHooks.setCheck = &lf_setCheck;
  parameterControlHooks.setEnabled = &lf_setEnabled;
}

}  // namespace hvl
