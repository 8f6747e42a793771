#pragma once
// The controls band: where each control stands, its labels, and which are enabled when.
#include <atomic>
#include <string>

#include "platform/ui/window.h"

namespace hvl {

void lf_createControls(ui::HWND parent, const ui::CreateStruct* create);
void lf_paintControlLabels();
std::string lf_tbloLabel();
void gf_updateParkingControls();
void lf_enableTimeShiftControls(bool enable);

}  // namespace hvl
