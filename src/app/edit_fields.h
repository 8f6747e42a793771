#pragma once
// What the edit fields do with a value the user entered: each field's procedure reacts to Enter
// only and hands every other message to the edit procedure it replaced. UI thread, except where
// a line says otherwise.
#include <atomic>
#include <optional>
#include <string>

#include "platform/ui/window.h"
#include "shell/geometry.h"
#include "shell/parameters.h"

namespace hvl {

// Asks the main loop to remove the live and static traffic (a new time shift): the engine's
// containers are the start-up thread's own.
extern std::atomic<bool> trafficRenewalRequested;

// The procedure installed on every edit field: finds the field's own procedure by its id.
ui::LRESULT gf_editFieldProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);

// The fields' own procedures.
ui::LRESULT lf_allInstallPathEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
ui::LRESULT lf_blockCallsignEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
ui::LRESULT lf_destinationEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
ui::LRESULT lf_matchingDepthEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
ui::LRESULT lf_lateralRangeEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
ui::LRESULT lf_autoRangeAboveHeightEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
ui::LRESULT lf_timeShiftDaysEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
ui::LRESULT lf_timeShiftHoursEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
ui::LRESULT lf_timeShiftMinsEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
ui::LRESULT lf_customMaxParkEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
ui::LRESULT lf_maxLiveEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
ui::LRESULT lf_airportRangeEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
ui::LRESULT lf_airportHeightEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
ui::LRESULT lf_parkingPercentageEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);
ui::LRESULT lf_maxFitFlEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam);

// The message handlers of the int and text fields: Enter is taken, the rest passed on.
ui::LRESULT gf_onIntEditMessage(IntEditParameter& field, ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam,
                                ui::LPARAM lParam);
ui::LRESULT gf_onStringEditMessage(StringEditParameter& field, ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam,
                                   ui::LPARAM lParam);

// Reads, checks, clamps, stores and shows the typed number; true when the value changed.
bool procesTbInt(IntEditParameter& field);
// The same for MAX_FIT_FL, whose stored form is MAX_FIT in half-hours.
bool procesTbFloat(FloatEditParameter& field);

// The field's text, trimmed; none when it could not be converted (the reason is logged).
std::optional<std::string> lf_readText(const StringEditParameter& field);

// Callable from the start-up thread too: the traffic itself is renewed by the main loop.
void lf_applyTimeShift(int minutes, bool quiet);
void lf_setTimeShiftParameters(int minutes);
void lf_announceStaticRenewal();
void lf_applyInstallPath(const std::string& text);
void lf_blockCallsign();
void lf_unblockCallsign();
void lf_enterDestination();
void lf_applyDestination(const std::string& code, const LatLon& position);

}  // namespace hvl
