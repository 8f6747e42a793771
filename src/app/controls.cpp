/*
 * Lays out the window's controls and paints the texts beside them. The labels are not windows of
 * their own: they are drawn at fixed coordinates on each paint, with colours taken from the
 * parameters, the enabled state of some controls and the shared mainWindowState. A change to any
 * of these therefore shows once the area is invalidated, which the two functions that enable or
 * disable controls do as their last step. Moving a control in the creation list also means moving
 * its label in the paint function.
 */
#include "app/controls.h"

#include <array>

#include "airports/addon_scan.h"
#include "airports/parking_file.h"
#include "app/edit_fields.h"
#include "app/main_window.h"
#include "app/parameter_controls.h"
#include "engine/parking_lock.h"
#include "platform/format.h"
#include "shell/file_layout.h"
#include "shell/parameters.h"
#include "shell/string_helpers.h"

namespace hvl {

namespace {

ui::COLORREF lf_yellowOrBlack(bool yellow) { return yellow ? yellowColour : blackColour; }

// Asks the window itself, not the parameter: a box that is switched off but can be clicked still
// counts as enabled.
bool lf_enabled(const ParameterControl& control) { return ui::isWindowEnabled(gf_controlWindow(control)); }

}  // namespace

// The number after create is the horizontal position, and for edit boxes and buttons a width
// follows. Labels depend on both. A check box at 217 has its text at 237, 20 further right. The
// radius field starts at 217 and is 34 wide, so it ends at 251 and its "nm" follows at 260.
// Widening a field can therefore run it into its unit.
void lf_createControls(ui::HWND parent, const ui::CreateStruct* create) {
  createEditBox(ALL_INSTALL_PATH, parent, create, 111, 1200, &gf_editFieldProc);
  createCheckBox(SCAN_LIVERIES, parent, create, 5);
  createCheckBox(LIG_AUTOMATIC, parent, create, 217);
  createCheckBox(LIG_PRIORITIZE, parent, create, 323);
  createCheckBox(SUPPRESS_STUB, parent, create, 430);
  createCheckBox(LOG, parent, create, 652);
  createCheckBox(ALWAYS_ON_TOP, parent, create, 748);
  createCheckBox(SCAN_AIRPORTS, parent, create, 5);
  createCheckBox(AFG_AUTOMATIC, parent, create, 217);
  createCheckBox(NAV_LIGHTS_WHILE_PARKED, parent, create, 652);
  createCheckBox(LEARN_SOFT, parent, create, 748);
  createEditBox(MATCHING_DEPTH, parent, create, 217, 24, &gf_editFieldProc);
  createCheckBox(LIGHT_AIRCRAFT, parent, create, 323);
  createCheckBox(HELICOPTERS, parent, create, 430);
  createCheckBox(HIGH_PERF_AIRCRAFT, parent, create, 536);
  createCheckBox(GUID_CHANGES, parent, create, 748);
  createEditBox(LATERAL_RANGE, parent, create, 217, 34, &gf_editFieldProc);
  createCheckBox(AUTO_RANGE, parent, create, 323);
  createEditBox(AUTO_RANGE_ABOVE_HEIGHT, parent, create, 455, 50, &gf_editFieldProc);
  createEditBox(TIME_SHIFT_DAYS, parent, create, 748, 30, &gf_editFieldProc);
  createCheckBox(COLLISION_USER_GND, parent, create, 217);
  createCheckBox(COLLISION_USER_AIR, parent, create, 323);
  createCheckBox(COLLISION_LIVE_PARKED_GND, parent, create, 430);
  createCheckBox(SIM_TIME, parent, create, 652);
  createEditBox(TIME_SHIFT_HOURS, parent, create, 748, 30, &gf_editFieldProc);
  createEditBox(BLOCK_CALLSIGN, parent, create, 217, 100, &gf_editFieldProc);
  createButton(UNBLOCK_BUTTON, parent, create, 323, 70);
  createCheckBox(KEEP_SIM_TIME_PAR, parent, create, 652);
  createEditBox(TIME_SHIFT_MINS, parent, create, 748, 30, &gf_editFieldProc);
  createEditBox(CUSTOM_MAX_PARK, parent, create, 353, 34, &gf_editFieldProc);
  createEditBox(MAX_LIVE, parent, create, 601, 34, &gf_editFieldProc);
  createEditBox(DESTINATION, parent, create, 217, 50, &gf_editFieldProc);
  createEditBox(AIRPORT_RANGE, parent, create, 353, 34, &gf_editFieldProc);
  createEditBox(AIRPORT_HEIGHT, parent, create, 566, 50, &gf_editFieldProc);
  createCheckBox(STRAIGHT_PBS_ONLY, parent, create, 652);
  createCheckBox(PARK_FAKE, parent, create, 5);
  createCheckBox(WEEK, parent, create, 71);
  createCheckBox(PARK_SOFT, parent, create, 151);
  createEditBox(parking_percentage, parent, create, 323, 34, &gf_editFieldProc);
  createCheckBox(INITIAL_LOAD_ONLY, parent, create, 430);
  createEditBox(MAX_FIT_FL, parent, create, 566, 24, &gf_editFieldProc);
  createCheckBox(RT_PARKTRAFFIC_ONLY, parent, create, 642);
  createButton(REREAD_BUTTON, parent, create, 758, 90);
  createButton(FLUSH_STATIC_BUTTON, parent, create, 758, 90);
  // The window is still being created: invalidate it directly, mainWindow is not set yet.
  gf_invalidateBandOf(parent, controlsBand);
}

// Rows lie 28 apart, from 119 down to 371. lf_drawLabel takes a flag that chooses between the
// normal and the grey look, lf_drawText an explicit colour. Yellow marks a setting or state that
// deserves notice.
void lf_paintControlLabels() {
  // Read once, so that the six time shift labels of one paint agree even if the state changes
  // meanwhile.
  const bool timeShift = mainWindowState.timeShiftControlsEnabled.load();
  lf_drawLabel(652, 259, "Time shift:", timeShift);
  lf_drawLabel(672, 287, "Save", timeShift);
  lf_drawLabel(672, 231, "Sim Time", timeShift);
  lf_drawText(672, 147, "Log", blackColour);
  lf_drawText(768, 147, "Stay on top", lf_yellowOrBlack(ALWAYS_ON_TOP.value()));
  lf_drawText(768, 175, "Learn Soft", blackColour);
  lf_drawText(672, 175, "Nav lights", blackColour);
  // Negated because switching this box off is the case that deserves notice; "Stay on top" is
  // highlighted when on.
  lf_drawText(768, 203, "GUID changes", lf_yellowOrBlack(!GUID_CHANGES.value()));
  // The plural ending follows the current value, so the label has to be repainted when the number
  // in the field changes.
  lf_drawLabel(788, 259, hvl::format("day{}", gf_pluralS(TIME_SHIFT_DAYS.value())), timeShift);
  lf_drawLabel(788, 231, hvl::format("hour{}", gf_pluralS(TIME_SHIFT_HOURS.value())), timeShift);
  lf_drawLabel(788, 287, hvl::format("minute{}", gf_pluralS(TIME_SHIFT_MINS.value())), timeShift);

  lf_drawText(5, 119, "Install path:", blackColour);
  lf_drawText(25, 147, "Scan for liveries", lf_yellowOrBlack(SCAN_LIVERIES.value()));
  lf_drawText(237, 147, "Automatic", blackColour);
  lf_drawText(343, 147, "Prioritize", blackColour);
  // Follows the value of the box, while the aircraft labels below follow whether their box is
  // enabled.
  lf_drawLabel(450, 147, "STUB", SUPPRESS_STUB.value());
  lf_drawText(25, 175, "Scan for addon airports", lf_yellowOrBlack(SCAN_AIRPORTS.value()));
  lf_drawText(237, 175, "Automatic", blackColour);
  // Drawn only when such airports were counted; with a count of 0 the place stays empty.
  if (tbloAirportCount.load() > 0) lf_drawText(323, 175, lf_tbloLabel(), yellowColour);
  lf_drawText(5, 203, "Max aircraft matching depth", blackColour);
  lf_drawText(253, 203, "Optional:", blackColour);
  lf_drawLabel(343, 203, "Light aircraft", lf_enabled(LIGHT_AIRCRAFT));
  lf_drawLabel(450, 203, "Helicopters", lf_enabled(HELICOPTERS));
  lf_drawLabel(556, 203, "FighterJets", lf_enabled(HIGH_PERF_AIRCRAFT));
  lf_drawText(5, 231, "Traffic injection", blackColour);
  lf_drawText(167, 231, "radius:", blackColour);
  lf_drawText(260, 231, "nm,  or", blackColour);
  lf_drawText(343, 231, "auto range", blackColour);
  lf_drawLabel(430, 231, "ah:", AUTO_RANGE.value());
  lf_drawLabel(510, 231, "ft", AUTO_RANGE.value());
  lf_drawText(5, 259, "Callsigns", blackColour);
  lf_drawText(172, 259, "block:", blackColour);
  lf_drawText(5, 287, "Collision avoidance", blackColour);
  lf_drawText(237, 287, "User ground", blackColour);
  lf_drawText(343, 287, "User air", blackColour);
  lf_drawText(450, 287, "Live X parked", blackColour);

  // One reading serves the text, its colour and the countdown below, so a single paint cannot show
  // "active" together with the minutes to the next renewal.
  const bool busy = parkingBusy.load();
  lf_drawText(5, 315, hvl::format("Airport parking{}", busy ? " active" : ""), lf_yellowOrBlack(busy));
  // Grey while the limit is at its default, yellow once the user has changed it. The same holds
  // for "max live:".
  lf_drawText(217, 315,
              "generic max park:", CUSTOM_MAX_PARK.value() == CUSTOM_MAX_PARK.defaultValue ? greyColour : yellowColour);
  lf_drawText(536, 315, "max live:", MAX_LIVE.value() == MAX_LIVE.defaultValue ? greyColour : yellowColour);
  lf_drawLabel(672, 315, "Straight push backs only", STRAIGHT_PBS_ONLY.value());
  lf_drawText(139, 343, "destination:", blackColour);
  lf_drawText(303, 343, "range:", blackColour);
  lf_drawText(393, 343, "nm", blackColour);
  lf_drawText(440, 343, "height above gnd:", blackColour);
  lf_drawText(621, 343, "ft", blackColour);

  const bool realTimeOnly = RT_PARKTRAFFIC_ONLY.value();
  const std::int32_t minutes = mainWindowState.minutesToRenewal.load();
  // Shown for 1 to 19 minutes, while parking is active and not busy. Initial load only suppresses
  // it, since no renewal follows then, except when PT only is on: that box disables the initial
  // load setting without changing its value, so a leftover "on" must not hide the countdown.
  if (parkingActive.load() && !busy && (!INITIAL_LOAD_ONLY.value() || realTimeOnly) && minutes > 0 && minutes < 20)
    lf_drawText(5, 343, hvl::format("(next in {} min)", minutes), blackColour);
  lf_drawLabel(25, 371, "Fake", !realTimeOnly);
  lf_drawLabel(91, 371, "Week", !realTimeOnly);
  lf_drawLabel(171, 371, "Soft", !realTimeOnly);
  lf_drawLabel(264, 371, "wanted: ", !realTimeOnly);
  lf_drawLabel(363, 371, "%", !realTimeOnly);
  // Grey takes precedence: with PT only on, the setting has no highlight even if its stored value
  // is on.
  lf_drawText(450, 371, "ILO", realTimeOnly ? greyColour : lf_yellowOrBlack(INITIAL_LOAD_ONLY.value()));
  lf_drawLabel(506, 371, "Max fit:", !realTimeOnly);
  lf_drawText(662, 371, "PT only", blackColour);
}

std::string lf_tbloLabel() {
  // Kept in a local so that the number and the plural ending come from the same reading.
  const std::int32_t count = tbloAirportCount.load();
  return hvl::format("{} airport{} in {} folder", count, gf_pluralS(count), tbloFolder.string());
}

// Brings the parking controls in line with RT_PARKTRAFFIC_ONLY and has to be called after that
// value has changed. The element type of the array is spelled out because edit fields and check
// boxes are different types that share ParameterControl as their base.
void gf_updateParkingControls() {
  const bool editable = !RT_PARKTRAFFIC_ONLY.value();
  for (const ParameterControl* control : std::array<const ParameterControl*, 6>{
           &parking_percentage, &MAX_FIT_FL, &INITIAL_LOAD_ONLY, &PARK_SOFT, &PARK_FAKE, &WEEK})
    ui::enableWindow(gf_controlWindow(*control), editable);
  if (editable) {
    // Puts the stored numbers back into the two edit fields, whose text the other branch removes.
    // The four check boxes have no text to restore.
    parking_percentage.showValue();
    MAX_FIT_FL.showValue();
  } else {
    gf_clearControlText(parking_percentage.controlId);
    gf_clearControlText(MAX_FIT_FL.controlId);
  }
  gf_invalidateBand(controlsBand);
}

// Switches the five time shift controls together and then has the window redrawn. It works on
// mainWindow, so it must not be used while lf_createControls is still running.
void lf_enableTimeShiftControls(bool enable) {
  for (const ParameterControl* control : std::array<const ParameterControl*, 5>{
           &TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS, &SIM_TIME, &KEEP_SIM_TIME_PAR})
    ui::enableWindow(gf_controlWindow(*control), enable);
  // The labels follow the controls both ways, so that enabled controls never stand beside grey labels.
  mainWindowState.timeShiftControlsEnabled = enable;
  // Must follow the assignment above, because painting reads that flag to choose the label colour.
  // The null rectangle covers the whole client area, and true erases the background, so the old
  // text does not remain under the new.
  ui::invalidateRect(mainWindow.load(), nullptr, true);
}

}  // namespace hvl
