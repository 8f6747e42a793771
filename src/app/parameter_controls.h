#pragma once
// The window side of the settings' controls: their creation, their window handles and what
// showing a value does on screen (the hooks of shell/parameters.h).
#include <cstdint>

#include "platform/ui/window.h"
#include "shell/parameters.h"

namespace hvl {

inline ui::HWND gf_controlWindow(const ParameterControl& control) { return static_cast<ui::HWND>(control.window); }
inline void gf_setControlWindow(ParameterControl& control, ui::HWND window) { control.window = window; }
inline ui::WNDPROC gf_previousWndProc(const ParameterControl& control) {
  return reinterpret_cast<ui::WNDPROC>(control.previousProc);
}
inline void gf_setPreviousWndProc(ParameterControl& control, ui::WNDPROC proc) {
  control.previousProc = reinterpret_cast<void (*)()>(proc);
}

// Creates the "Edit" field at (x, rowY), width x 16, disabled, with editProc in place of the
// field's own procedure (kept as its previous procedure).
void createEditBox(ParameterControl& control, ui::HWND parent, const ui::CreateStruct* create, int x, int width,
                   ui::WNDPROC editProc);
// Creates the 12 x 12 check box at (x, rowY + 2), enabled, with its mark from the value.
void createCheckBox(CheckBoxParameter& box, ui::HWND parent, const ui::CreateStruct* create, int x);
// Creates the push button at (x, rowY), width x 20, disabled.
void createButton(ParameterButton& button, ui::HWND parent, const ui::CreateStruct* create, int x, int width);

// Toggles the setting's check box and saves the new state when the command is this box's;
// false (and nothing done) for another command.
bool gf_toggleCheckBox(ui::HWND parent, ui::WPARAM commandId, CheckBoxParameter& setting);

// Empties the text of the control with that id under the window; no repaint.
void gf_clearControlText(std::uint16_t id);

// Points parameterControlHooks at the window layer.
void gf_setParameterControlHooks();

}  // namespace hvl
