/*
 * Turns Enter in an edit field into a checked value and the work that follows from it.
 * gf_editFieldProc picks the field's own procedure by control id; that procedure binds the field
 * to the int, float or text handling and passes other messages to the window procedure the field
 * had before. Number fields go through procesTbInt or procesTbFloat, and their consequences run
 * only when these return true. Text fields are read by lf_readText and checked by a function of
 * their own. Much of the follow-up work only raises a flag, such as trafficRenewalRequested, for
 * the main loop to act on.
 */
#include "app/edit_fields.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "airports/parking_file.h"
#include "app/exit_restart.h"
#include "app/main_loop.h"
#include "app/parameter_controls.h"
#include "app/startup.h"
#include "feed/service_client.h"
#include "parking/parking_services.h"
#include "platform/format.h"
#include "platform/os/text_convert.h"
#include "refdata/airports_database.h"
#include "shell/log.h"
#include "shell/parameters_file.h"
#include "shell/status_line.h"
#include "shell/string_helpers.h"
#include "shell/time_slots.h"

namespace hvl {

// Atomic because lf_applyTimeShift, which sets it, may run on the UI thread or the start-up
// thread.
std::atomic<bool> trafficRenewalRequested{false};

namespace {

// The carriage return that WM_CHAR delivers for the Enter key.
constexpr ui::WPARAM enterCharacter = 13;

bool lf_isEnter(ui::UINT message, ui::WPARAM wParam) { return message == ui::WM_CHAR && wParam == enterCharacter; }

// Without a recorded previous procedure the message goes to the system's default handling, so it
// still gets an answer. callWindowProc is used for the other case because a replaced window
// procedure must not be called directly.
ui::LRESULT lf_passOn(const ParameterControl& field, ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam,
                      ui::LPARAM lParam) {
  if (gf_previousWndProc(field) == nullptr) return ui::defWindowProc(hwnd, message, wParam, lParam);
  return ui::callWindowProc(gf_previousWndProc(field), hwnd, message, wParam, lParam);
}

// At most maxUnits UTF-16 units of the field's text, as a GetWindowTextW buffer holds them.
// Throws os::ConversionError when the text is no valid UTF-16.
std::string lf_fieldText(const ParameterControl& field, std::size_t maxUnits) {
  // The cut comes before the conversion, so the limit counts UTF-16 units and not the bytes of the
  // UTF-8 result, which can be longer.
  std::u16string wide = ui::windowText(gf_controlWindow(field));
  if (wide.size() > maxUnits) wide.resize(maxUnits);
  return os::utf16ToUtf8(wide);
}

// The time shift is saved by lf_setTimeShiftParameters; parking_percentage belongs to the park
// airport's parking file.
bool lf_isUnsavedHere(const IntEditParameter& field) {
  // Fields are told apart by address, so the caller must pass the global parameter itself, not a
  // copy of it.
  return &field == &parking_percentage || &field == &TIME_SHIFT_DAYS || &field == &TIME_SHIFT_HOURS ||
         &field == &TIME_SHIFT_MINS;
}

// What a changed value of an int field leads to; before is the value before the edit.
void lf_applyIntChange(const IntEditParameter& field, std::int32_t before) {
  // Runs after procesTbInt has stored the number, so this is the clamped value and not necessarily
  // the one typed. Fields without a branch below, such as AIRPORT_RANGE, are stored and have no
  // further effect here.
  const std::int32_t value = field.value();
  if (&field == &CUSTOM_MAX_PARK || &field == &parking_percentage) {
    lf_announceStaticRenewal();
  } else if (&field == &LATERAL_RANGE) {
    apfChanged = true;
    gf_setInjectionRadius(value);
  } else if (&field == &MAX_LIVE) {
    // Only a limit entered while no parking is active is kept in maxLiveSaved; with parking active
    // the change is flagged through apfChanged instead.
    if (parkingActive) apfChanged = true;
    else maxLiveSaved = value;
    // Raised in both cases, whether the limit went up or down.
    trimLiveRequested = true;
  } else if (&field == &MATCHING_DEPTH) {
    // Models refused at the smaller depth may find a livery now.
    if (value > before) clearRefusedRequested = true;
  } else if (&field == &TIME_SHIFT_DAYS || &field == &TIME_SHIFT_HOURS || &field == &TIME_SHIFT_MINS) {
    // The shift is one total, so an edit of one field takes in the other two as well: 1 day, 2
    // hours and 5 minutes give 1440 + 120 + 5 = 1565 minutes.
    lf_applyTimeShift(TIME_SHIFT_DAYS.value() * 1440 + TIME_SHIFT_HOURS.value() * 60 + TIME_SHIFT_MINS.value(), false);
  }
}

}  // namespace

// Procedures.

ui::LRESULT gf_onIntEditMessage(IntEditParameter& field, ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam,
                                ui::LPARAM lParam) {
  // Enter is answered with 0 and not passed on, since a single-line edit control would beep at it.
  if (!lf_isEnter(message, wParam)) return lf_passOn(field, hwnd, message, wParam, lParam);
  gf_clearNotice();
  // Must be read before procesTbInt overwrites it; lf_applyIntChange needs it to tell a raised
  // matching depth from a lowered one.
  const std::int32_t before = field.value();
  if (procesTbInt(field)) lf_applyIntChange(field, before);
  return 0;
}

// The three text fields differ too much for a shared check, so each has its own function, which
// also decides what is saved and shown. A text field without a branch here would swallow Enter and
// do nothing.
ui::LRESULT gf_onStringEditMessage(StringEditParameter& field, ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam,
                                   ui::LPARAM lParam) {
  if (!lf_isEnter(message, wParam)) return lf_passOn(field, hwnd, message, wParam, lParam);
  gf_clearNotice();
  if (&field == &ALL_INSTALL_PATH) {
    // Text that cannot be read must not empty the stored path.
    if (const std::optional<std::string> text = lf_readText(field)) lf_applyInstallPath(*text);
  } else if (&field == &BLOCK_CALLSIGN) {
    lf_blockCallsign();
  } else if (&field == &DESTINATION) {
    lf_enterDestination();
  }
  return 0;
}

// This procedure and the ones below only bind a parameter to its handler. A new edit field needs
// such a procedure and an entry in the table of gf_editFieldProc, and a number with consequences
// also needs a branch in lf_applyIntChange.
ui::LRESULT lf_allInstallPathEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  return gf_onStringEditMessage(ALL_INSTALL_PATH, hwnd, message, wParam, lParam);
}
ui::LRESULT lf_blockCallsignEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  return gf_onStringEditMessage(BLOCK_CALLSIGN, hwnd, message, wParam, lParam);
}
ui::LRESULT lf_destinationEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  return gf_onStringEditMessage(DESTINATION, hwnd, message, wParam, lParam);
}
ui::LRESULT lf_matchingDepthEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  return gf_onIntEditMessage(MATCHING_DEPTH, hwnd, message, wParam, lParam);
}
ui::LRESULT lf_lateralRangeEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  return gf_onIntEditMessage(LATERAL_RANGE, hwnd, message, wParam, lParam);
}
ui::LRESULT lf_autoRangeAboveHeightEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  return gf_onIntEditMessage(AUTO_RANGE_ABOVE_HEIGHT, hwnd, message, wParam, lParam);
}
ui::LRESULT lf_timeShiftDaysEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  return gf_onIntEditMessage(TIME_SHIFT_DAYS, hwnd, message, wParam, lParam);
}
ui::LRESULT lf_timeShiftHoursEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  return gf_onIntEditMessage(TIME_SHIFT_HOURS, hwnd, message, wParam, lParam);
}
ui::LRESULT lf_timeShiftMinsEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  return gf_onIntEditMessage(TIME_SHIFT_MINS, hwnd, message, wParam, lParam);
}
ui::LRESULT lf_customMaxParkEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  return gf_onIntEditMessage(CUSTOM_MAX_PARK, hwnd, message, wParam, lParam);
}
ui::LRESULT lf_maxLiveEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  return gf_onIntEditMessage(MAX_LIVE, hwnd, message, wParam, lParam);
}
ui::LRESULT lf_airportRangeEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  return gf_onIntEditMessage(AIRPORT_RANGE, hwnd, message, wParam, lParam);
}
ui::LRESULT lf_airportHeightEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  return gf_onIntEditMessage(AIRPORT_HEIGHT, hwnd, message, wParam, lParam);
}
ui::LRESULT lf_parkingPercentageEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  return gf_onIntEditMessage(parking_percentage, hwnd, message, wParam, lParam);
}

// Not routed through gf_onIntEditMessage because the value is a float with a second, stored form.
// Enter is taken even when no parking is active; the text then stays unread.
ui::LRESULT lf_maxFitFlEditProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  if (!lf_isEnter(message, wParam)) return lf_passOn(MAX_FIT_FL, hwnd, message, wParam, lParam);
  gf_clearNotice();
  // Without a loaded parking file there is nothing the value could apply to.
  if (parkingActive && procesTbFloat(MAX_FIT_FL)) lf_announceStaticRenewal();
  return 0;
}

// A window whose id is not in the table gets the default handling.
ui::LRESULT gf_editFieldProc(ui::HWND hwnd, ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  struct Route {
    const ParameterControl* field;
    ui::WNDPROC proc;
  };
  // The size must match the number of entries: a missing one would leave a null field pointer,
  // which the loop below dereferences. The table holds addresses, so control ids are read at each
  // message and need not be known when it is built.
  static const std::array<Route, 15> routes = {{
      {&ALL_INSTALL_PATH, &lf_allInstallPathEditProc},
      {&BLOCK_CALLSIGN, &lf_blockCallsignEditProc},
      {&DESTINATION, &lf_destinationEditProc},
      {&MATCHING_DEPTH, &lf_matchingDepthEditProc},
      {&LATERAL_RANGE, &lf_lateralRangeEditProc},
      {&AUTO_RANGE_ABOVE_HEIGHT, &lf_autoRangeAboveHeightEditProc},
      {&TIME_SHIFT_DAYS, &lf_timeShiftDaysEditProc},
      {&TIME_SHIFT_HOURS, &lf_timeShiftHoursEditProc},
      {&TIME_SHIFT_MINS, &lf_timeShiftMinsEditProc},
      {&CUSTOM_MAX_PARK, &lf_customMaxParkEditProc},
      {&MAX_LIVE, &lf_maxLiveEditProc},
      {&AIRPORT_RANGE, &lf_airportRangeEditProc},
      {&AIRPORT_HEIGHT, &lf_airportHeightEditProc},
      {&parking_percentage, &lf_parkingPercentageEditProc},
      {&MAX_FIT_FL, &lf_maxFitFlEditProc},
  }};
  const int id = ui::getDlgCtrlID(hwnd);
  for (const Route& route : routes)
    if (route.field->controlId == id) return route.proc(hwnd, message, wParam, lParam);
  return ui::defWindowProc(hwnd, message, wParam, lParam);
}

// Reading the typed values.

// The text typed into a number field; none (logged) when it is no valid text.
std::optional<std::string> lf_typedNumber(const ParameterControl& field) {
  try {
    return lf_fieldText(field, 511);
  } catch (const os::ConversionError& e) {
    gf_writeLogText(e.what());
    return std::nullopt;
  }
}

// Returns true when a value was stored, which includes an emptied field going back to its default
// even if that was the value in force. Every path ends by showing the value in force, so rejected
// text does not stay in the field.
bool procesTbInt(IntEditParameter& field) {
  const std::optional<std::string> typed = lf_typedNumber(field);
  if (!typed) {
    field.showValue();
    return false;
  }
  const std::string& text = *typed;
  bool changed = false;
  if (text.empty()) {
    if (&field == &parking_percentage) {
      // An emptied percentage means 0 and is not saved here, unlike the other fields, which fall
      // back to their default and are saved at once.
      field.setClamped(0);
    } else {
      field.setClamped(field.defaultValue);
      field.save();
    }
    changed = true;
  } else {
    try {
      // Leading blanks and a sign are taken, whatever follows the digits is not.
      const std::int32_t value = field.clamped(std::stoi(text));
      // A number beyond the limits that clamps to the value in force changes nothing either.
      if (value == field.value()) {
        gf_showNotice(hvl::format("Same {} value {}, no changes made", field.name, value), true);
      } else {
        // For the time shift fields the save is left to lf_setTimeShiftParameters, which writes
        // all three parts after the total has been limited.
        field.setClamped(value);
        if (!lf_isUnsavedHere(field)) field.save();
        changed = true;
      }
    } catch (const std::invalid_argument&) {
      // Text without a leading number, such as "abc", ends here, while "12abc" is taken as 12.
      gf_showNotice(hvl::format("invalid input: {}", text), true);
    } catch (const std::exception& e) {
      // Reached by a number too large for an int, for example; it is only logged and the old value
      // stays.
      gf_writeLogWarning(hvl::format("procesTbInt exception {}, h={} ", e.what(), text));
    }
  }
  if (changed) gf_showNotice(hvl::format("The new {} is {}", field.name, field.value()), false);
  field.showValue();
  return changed;
}

// Keeps two values in step: the hours in the field and MAX_FIT, the saved count of half-hours. An
// emptied field resets both to their defaults.
bool procesTbFloat(FloatEditParameter& field) {
  const std::optional<std::string> typed = lf_typedNumber(field);
  if (!typed) {
    field.showValue();
    return false;
  }
  const std::string& text = *typed;
  bool changed = false;
  if (text.empty()) {
    field.liveValue = field.clamped(field.defaultValue);
    MAX_FIT.setClamped(MAX_FIT.defaultValue);
    MAX_FIT.save();
    changed = true;
  } else {
    try {
      const float number = std::stof(text);
      // "nan" and "inf" parse, but name no number of hours.
      if (!std::isfinite(number)) throw std::invalid_argument("stof");
      const float hours = field.clamped(number);
      // Hours are rounded to the nearest half and stored less one. Within the limits, 2.3 hours
      // give lround(4.6) - 1 = 4.
      const std::int32_t halfHours = MAX_FIT.clamped(std::lround(2.0F * hours) - 1);
      // The reverse step, so the field shows what was stored and not what was typed: 4 gives 4 *
      // 0.5 + 0.5 = 2.5 hours.
      const float shown = field.clamped(static_cast<float>(halfHours) * 0.5F + 0.5F);
      // Both forms are compared, so an entry still takes effect when only one of them differs.
      if (halfHours == MAX_FIT.value() && shown == field.value()) {
        gf_showNotice(hvl::format("Same {} value {}, no changes made", field.name, gf_floatText(shown)), true);
      } else {
        MAX_FIT.setClamped(halfHours);
        MAX_FIT.save();
        field.liveValue = shown;
        changed = true;
      }
    } catch (const std::exception& e) {
      gf_writeLogText(hvl::format("procesTbFloat exception {}, h={} ", e.what(), text));
    }
  }
  if (changed) gf_showNotice(hvl::format("The new {} is {:.1F}", field.name, field.value()), false);
  field.showValue();
  return changed;
}

// No value means unreadable text, whereas an empty string means the user cleared the field;
// callers must keep the two apart, because clearing erases the stored value.
std::optional<std::string> lf_readText(const StringEditParameter& field) {
  try {
    return gf_trim(lf_fieldText(field, 2047));
  } catch (const os::ConversionError& e) {
    gf_writeLogText(e.what());
    return std::nullopt;
  }
}

// What the values lead to.

void lf_setTimeShiftParameters(int minutes) {
  // Splits the total into its parts: 1530 minutes become 1 day, (1530 - 1440) / 60 = 1 hour and
  // 1530 % 60 = 30 minutes. The days come first because the hours are worked out from the stored
  // days.
  TIME_SHIFT_DAYS.setClamped(minutes / 1440);
  TIME_SHIFT_HOURS.setClamped((minutes - TIME_SHIFT_DAYS.value() * 1440) / 60);
  TIME_SHIFT_MINS.setClamped(minutes % 60);
  for (IntEditParameter* field : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS}) {
    field->save();
    field->showValue();
  }
}

// Brings the fields, the saved parameters and both service clients to the same shift. A negative
// shift counts as 0. With quiet set, the notice for a nonzero shift and the request to renew the
// traffic are left out.
void lf_applyTimeShift(int minutes, bool quiet) {
  minutes = std::max(minutes, 0);
  timeShiftActive = minutes > 0;
  if (minutes > 40320) {
    gf_writeLog("Time shifting is limited to 4 weeks");
    minutes = 40320;
  }
  // Must follow the limit, so that the fields and both clients get the same number: 50000 minutes
  // are stored as 40320, which is 28 days.
  lf_setTimeShiftParameters(minutes);
  trafficClient.toffset = minutes;
  weatherClient.toffset = minutes;
  if (minutes == 0) {
    gf_showNotice("Time shift = 0", true);
    // Comes after lf_setTimeShiftParameters, which has just written zeros into these fields; a
    // shift of 0 leaves them blank.
    for (IntEditParameter* field : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS})
      gf_clearControlText(field->controlId);
  } else if (!quiet) {
    gf_showNotice(hvl::format("Time shifted {} minute{}", minutes, minutes > 1 ? "s" : ""), true);
  }
  if (quiet) return;
  // The main loop removes the traffic and asks for the parking update.
  trafficRenewalRequested = true;
}

// Does nothing without active parking. With INITIAL_LOAD_ONLY set, the change is flagged but no
// parking update is requested, so no waiting time is announced either.
void lf_announceStaticRenewal() {
  if (!parkingActive) return;
  apfChanged = true;
  if (INITIAL_LOAD_ONLY.value()) {
    gf_clearNotice();
    return;
  }
  // Seconds to the next multiple of 15, from 1 to 15: a count of 37 gives 15 - 7 = 8, and a count
  // of 30 gives the full 15.
  const int seconds = 15 - (secondCount % 15);
  gf_showNotice(hvl::format("{} will respond in {} second{} ...", "VNTR_P3D", seconds, seconds == 1 ? "" : "s"), false);
  parkingUpdateRequested = true;
}

// An empty text clears the stored path without a restart. Any other text must name an existing
// folder before it is saved, so a failed check leaves the stored path as it was.
void lf_applyInstallPath(const std::string& text) {
  gf_clearError();
  if (text.empty()) {
    if (!SIM_INSTALL_PATH.value().empty()) SIM_INSTALL_PATH.setAndSave({});
    return;
  }
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(std::filesystem::path(text), ec);
  // A missing path can set the error code too, so it is let through to the message below; only a
  // check that failed for another reason, such as denied access, stops here.
  if (ec && status.type() != std::filesystem::file_type::not_found) {
    gf_showNotice(hvl::format("This install path cannot be checked: {} ({})", text, ec.message()), true);
    return;
  }
  // An installation is a folder: a file of that name is as good as none.
  if (!std::filesystem::is_directory(status)) {
    gf_showNotice(hvl::format("This install path does not exist: {}", text), true);
    return;
  }
  // Saved before the exit is requested, so the new path is already in place when the restart
  // begins.
  SIM_INSTALL_PATH.setAndSave(text);
  gf_showNotice(hvl::format("Install path exists, {} will restart", "VNTR_P3D"), true);
  gf_requestExit(ExitReason::RESTART_IPP, 3);
}

// Takes 4 to 8 characters. Text that is refused or unreadable is replaced in the field by the
// stored callsign, and an empty entry lifts the block.
void lf_blockCallsign() {
  gf_clearNotice();
  std::optional<std::string> read = lf_readText(BLOCK_CALLSIGN);
  if (!read) {
    BLOCK_CALLSIGN.showValue();
    return;
  }
  std::string text = std::move(*read);
  if (text.empty()) {
    if (!BLOCK_CALLSIGN.value().empty()) lf_unblockCallsign();
    return;
  }
  if (const std::size_t n = gf_characterCount(text); n < 4 || n > 8) {
    gf_showNotice(hvl::format("callsign \"{}\" is not valid", text), true);
    BLOCK_CALLSIGN.showValue();
    return;
  }
  // Done before the comparison, so the stored callsign typed in small letters counts as already
  // set.
  gf_upperAsciiInPlace(text);
  if (text == BLOCK_CALLSIGN.value()) {
    gf_showNotice(hvl::format("callsign \"{}\" was already set ...", text), true);
    BLOCK_CALLSIGN.showValue();
    return;
  }
  BLOCK_CALLSIGN.setAndSave(text);
  BLOCK_CALLSIGN.showValue();
  UNBLOCK_BUTTON.enable();
  gf_showNotice(hvl::format("live aircraft with callsign \"{}\" will be blocked", text), true);
  removeBlockedRequested = true;
}

// Does nothing when no callsign is stored, which keeps a second call from showing a notice or
// raising the request again.
void lf_unblockCallsign() {
  // A copy, because the notice below still names the callsign after the parameter has been
  // emptied.
  const std::string old = BLOCK_CALLSIGN.value();
  if (old.empty()) return;
  BLOCK_CALLSIGN.setAndSave({});
  BLOCK_CALLSIGN.showValue();
  ui::enableWindow(gf_controlWindow(UNBLOCK_BUTTON), false);
  gf_showNotice(hvl::format("no more blocking of live aircraft \"{}\"", old), true);
  removeBlockedRequested = true;
}

// Accepts only a code of four characters that gf_findAirport knows; the cheap checks run before
// the lookup. Anything refused leaves the stored destination in force and shows it again.
void lf_enterDestination() {
  gf_clearNotice();
  std::optional<std::string> read = lf_readText(DESTINATION);
  if (!read) {
    DESTINATION.showValue();
    return;
  }
  std::string text = std::move(*read);
  if (text.empty()) {
    // Saved as well: a cleared destination must not come back at the next start.
    DESTINATION.setAndSave({});
    // The button is enabled while the destination is empty; lf_applyDestination disables it once
    // one is set.
    REREAD_BUTTON.enable();
    gf_showNotice("destination set to empty", true);
    return;
  }
  if (gf_characterCount(text) != 4) {
    gf_showNotice(hvl::format("destination \"{}\" is not valid", text), true);
    DESTINATION.showValue();
    return;
  }
  gf_upperAsciiInPlace(text);
  if (text == DESTINATION.value()) {
    gf_showNotice(hvl::format("destination \"{}\" was already set ...", text), true);
    DESTINATION.showValue();
    return;
  }
  const std::optional<AirportRecord> airport = gf_findAirport(text);
  if (!airport) {
    gf_showNotice(hvl::format("destination \"{}\" is unknown ...", text), true);
    DESTINATION.showValue();
    return;
  }
  // Passes on the code from the airport record, not the typed text.
  lf_applyDestination(airport->code, {airport->lat, airport->lon});
}

// Does no checking of its own: the caller must supply a valid code and the position that belongs
// to it. The code is stored first because gf_destinationToFront is given the parameter's value.
void lf_applyDestination(const std::string& code, const LatLon& position) {
  DESTINATION.setAndSave(code);
  DESTINATION.showValue();
  gf_showNotice(hvl::format("New destination: {}", code), true);
  gf_destinationToFront(DESTINATION.value(), position);
  ui::enableWindow(gf_controlWindow(REREAD_BUTTON), false);
}

}  // namespace hvl
