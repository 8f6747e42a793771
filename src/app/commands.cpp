/*
 * Turns a WM_COMMAND into a change of settings. The buttons are compared by control id first; any
 * other command is offered to the check boxes in table order, and the one that accepts it is
 * toggled before its follow-up runs with the new state. Follow-ups do light work on the window,
 * such as notices, enabling and repainting. Work that belongs to the main loop is requested
 * through shared flags such as autoRangeRequested, navLightsRequested, rereadRequested and
 * flushStaticRequested, which are set here and not waited for.
 */
#include "app/commands.h"

#include <array>
#include <string>

#include "airports/parking_file.h"
#include "app/controls.h"
#include "app/edit_fields.h"
#include "app/exit_restart.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "app/parameter_controls.h"
#include "app/session.h"
#include "app/startup.h"
#include "parking/parking_services.h"
#include "platform/format.h"
#include "refdata/livery_indexes.h"
#include "shell/parameters.h"
#include "shell/parameters_file.h"
#include "shell/status_line.h"
#include "simlink/link_state.h"

namespace hvl {

namespace {

// A notice while the condition holds, else an empty status line.
void lf_noticeOrClear(bool condition, const std::string& text) {
  if (condition) gf_showNotice(text, false);
  else gf_clearNotice();
}

// The parking controls are refreshed first because several of them are disabled while this box is
// on. parkTrafficOnlyChanged takes the new state, so switching the box off sets it back to false.
void lf_afterParkTrafficOnly(ui::HWND, bool on) {
  gf_updateParkingControls();
  apfChanged = true;
  parkTrafficOnlyChanged = on;
  lf_announceStaticRenewal();
  gf_invalidateBand(statisticsBand);
}

void lf_afterAutoRange(ui::HWND, bool on) {
  apfChanged = true;
  // The two fields exclude each other: the radius can be edited while the automatic is off, the
  // height while it is on.
  ui::enableWindow(gf_controlWindow(LATERAL_RANGE), !on);
  ui::enableWindow(gf_controlWindow(AUTO_RANGE_ABOVE_HEIGHT), on);
  // Saved before the request below is raised, so that the main loop finds the user's radius when
  // it acts on the flag. Switching off leaves the saved value alone.
  if (on) manualLateralRange = LATERAL_RANGE.value();
  // The main loop sets the radius, automatic or the manual one of when it was switched on:
  // the user's situation and the radius belong to the start-up thread.
  autoRangeRequested = true;
  if (!on) gf_clearNotice();
}

// A scan switched on before the simulator connection is open runs at once, through a restart.
void lf_afterScanLiveries(ui::HWND parent, bool on) {
  // Three cases: switching off just removes the notice, switching on without a connection restarts
  // now, and switching on with one leaves the scan to the next start.
  if (!on) {
    gf_clearNotice();
  } else if (simNotConnected) {
    // Reset ahead of the exit request, so the liveries already count as unprocessed when the
    // restart is carried out.
    liveriesProcessed = false;
    gf_showNotice("Your liveries will be scanned", true);
    gf_requestExit(ExitReason::RESTART_IPP, 2);
  } else {
    gf_showNotice(hvl::format("Your liveries will be scanned at the next start of {}, recommended after you have "
                              "add/removed AI aircraft models/liveries",
                              "VNTR_P3D"),
                  false);
  }
  gf_invalidateBandOf(parent, controlsBand);
}

// Makes the same choice between a restart now and a scan at the next start as the livery box, but
// has no processed flag to reset.
void lf_afterScanAirports(ui::HWND parent, bool on) {
  if (!on) {
    gf_clearNotice();
  } else if (simNotConnected) {
    gf_showNotice("Your airports will be scanned", true);
    gf_requestExit(ExitReason::RESTART_IPP, 2);
  } else {
    gf_showNotice(hvl::format("Your airports will be scanned at the next start of {}, recommended after you have "
                              "add/removed airports",
                              "VNTR_P3D"),
                  false);
  }
  gf_invalidateBandOf(parent, controlsBand);
}

void lf_afterInitialLoadOnly(ui::HWND parent, bool on) {
  lf_noticeOrClear(on, "Initial Load Only: static parked aircraft are generated once, no renewal every 20 minutes");
  gf_invalidateBandOf(parent, controlsBand);
  // While parking is inactive the toggle changes the setting and the notice and nothing more.
  if (parkingActive) apfChanged = true;
}

void lf_afterAlwaysOnTop(ui::HWND parent, bool on) {
  lf_noticeOrClear(on, hvl::format("{}'s window will remain visible", "VNTR_P3D"));
  ui::setTopmost(parent, on);
}

// One row of the table below. The callback is a plain function pointer, so a lambda used for it
// must not capture anything; what it needs comes through the two arguments or from globals.
struct CheckBoxCommand {
  CheckBoxParameter* box;
  // What follows the toggle, given the new state; null when nothing does.
  void (*after)(ui::HWND parent, bool on);
};

// In the order of comparison.
const std::array<CheckBoxCommand, 26> checkBoxCommands = {{
    {&RT_PARKTRAFFIC_ONLY, &lf_afterParkTrafficOnly},
    {&KEEP_SIM_TIME_PAR, nullptr},
    {&SIM_TIME, [](ui::HWND, bool) { lf_applySimTimeSetting(); }},
    // The lights of aircraft in the simulator are the main loop's business.
    {&NAV_LIGHTS_WHILE_PARKED, [](ui::HWND, bool) { navLightsRequested = true; }},
    {&AUTO_RANGE, &lf_afterAutoRange},
    {&SCAN_LIVERIES, &lf_afterScanLiveries},
    {&SCAN_AIRPORTS, &lf_afterScanAirports},
    {&LIG_AUTOMATIC,
     [](ui::HWND, bool on) {
       // The notice belongs to the off state here, since that is when the lfolder parameters take
       // over. Switching the box on clears the line.
       lf_noticeOrClear(!on, "The liveries defined by your lfolder parameters will be scanned");
     }},
    {&LIG_PRIORITIZE,
     [](ui::HWND, bool on) {
       lf_noticeOrClear(on, "Liveries in lower lfolders that are already available will be skipped");
     }},
    {&AFG_AUTOMATIC,
     [](ui::HWND, bool on) {
       lf_noticeOrClear(!on, "The airports defined by your afolder parameters will be scanned");
     }},
    {&PARK_SOFT, [](ui::HWND, bool) { lf_announceStaticRenewal(); }},
    {&PARK_FAKE, [](ui::HWND, bool) { lf_announceStaticRenewal(); }},
    {&WEEK, [](ui::HWND, bool) { lf_announceStaticRenewal(); }},
    {&INITIAL_LOAD_ONLY, &lf_afterInitialLoadOnly},
    {&COLLISION_LIVE_PARKED_GND,
     [](ui::HWND, bool on) {
       // For the collision boxes the warning appears when protection is switched off, hence the
       // negated state.
       lf_noticeOrClear(!on, "Be aware, no collision avoidance with live aircraft vs parked static on the ground");
     }},
    {&COLLISION_USER_GND,
     [](ui::HWND, bool on) {
       lf_noticeOrClear(!on, "Be aware, no collision avoidance with user aircraft on the ground");
     }},
    {&COLLISION_USER_AIR,
     [](ui::HWND, bool on) {
       lf_noticeOrClear(!on, "Be aware, no collision avoidance with user aircraft in the air");
     }},
    {&SUPPRESS_STUB,
     [](ui::HWND, bool on) { lf_noticeOrClear(on, "Exclude FSLTL-liveries titles ending with _STUB from scan"); }},
    {&LOG, nullptr},
    {&LIGHT_AIRCRAFT, nullptr},
    {&HELICOPTERS, nullptr},
    {&HIGH_PERF_AIRCRAFT, nullptr},
    {&ALWAYS_ON_TOP, &lf_afterAlwaysOnTop},
    {&STRAIGHT_PBS_ONLY, nullptr},
    {&LEARN_SOFT,
     [](ui::HWND, bool) {
       if (parkingActive) apfChanged = true;
     }},
    {&GUID_CHANGES,
     [](ui::HWND, bool on) {
       lf_noticeOrClear(!on, "Be aware, no more livery updates: you miss correct data for Learn, LittleNavMap, etc..");
     }},
}};

// The low word of wParam is the control id. The check boxes receive the whole wParam, whose high
// word carries the notification code.
bool lf_runCommand(ui::HWND parent, ui::WPARAM wParam) {
  const std::uint16_t id = ui::loWord(wParam);
  if (id == UNBLOCK_BUTTON.controlId) {
    if (BLOCK_CALLSIGN.value().empty()) gf_showNotice("Nothing to block or unblock...", false);
    else lf_unblockCallsign();
    return true;
  }
  if (id == REREAD_BUTTON.controlId) {
    // Records the request and disables the button and the destination field, so the user can
    // neither repeat the request nor edit the destination after making it.
    rereadRequested = true;
    ui::enableWindow(gf_controlWindow(REREAD_BUTTON), false);
    ui::enableWindow(gf_controlWindow(DESTINATION), false);
    return true;
  }
  if (id == FLUSH_STATIC_BUTTON.controlId) {
    gf_showNotice("All static parked aircraft will be removed ...", false);
    flushStaticRequested = true;
    // Disabled at once, so that a second click cannot repeat a request that is already set.
    ui::enableWindow(gf_controlWindow(FLUSH_STATIC_BUTTON), false);
    return true;
  }
  for (const CheckBoxCommand& command : checkBoxCommands) {
    // A box that does not accept the command passes it on to the next row. The first one that
    // accepts it ends the search, so a control id must not appear in two rows.
    if (!gf_toggleCheckBox(parent, wParam, *command.box)) continue;
    // Runs after the toggle, so value() is already the new state. Boxes such as LOG and
    // HELICOPTERS have no follow-up and are just toggled.
    if (command.after != nullptr) command.after(parent, command.box->value());
    return true;
  }
  return false;
}

}  // namespace

bool lf_handleCommand(ui::HWND hwnd, ui::WPARAM wParam) {
  const bool handled = lf_runCommand(hwnd, wParam);
  // Comes after the command, so that the repaint shows the changed values. It also happens for a
  // command that was not handled.
  gf_invalidateBandOf(hwnd, controlsBand);
  return handled;
}

}  // namespace hvl
