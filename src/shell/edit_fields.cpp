/*
 * Turns a time shift in minutes into day, hour and minute fields and into the offset of both feed
 * clients. lf_applyTimeShift bounds the value before lf_setTimeShiftParameters splits, saves and
 * shows it; unless quiet, it also requests a traffic renewal.
 */
#include "shell/edit_fields.h"

#include <algorithm>

#include "feed/service_client.h"
#include "platform/format.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/status_line.h"
#include "shell/time_slots.h"

namespace hvl {

std::atomic<bool> trafficRenewalRequested{false};

void lf_setTimeShiftParameters(int minutes) {
  // Unclamped, 1565 gives 1 day, 125 / 60 = 2 hours and 5 minutes.
  TIME_SHIFT_DAYS.setClamped(minutes / 1440);
  TIME_SHIFT_HOURS.setClamped((minutes - TIME_SHIFT_DAYS.value() * 1440) / 60);
  TIME_SHIFT_MINS.setClamped(minutes % 60);
  for (IntEditParameter* field : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS}) {
    field->save();
    field->showValue();
  }
}

void lf_applyTimeShift(int minutes, bool quiet) {
  minutes = std::max(minutes, 0);
  timeShiftActive = minutes > 0;
  if (minutes > 40320) {
    gf_writeLog("Time shifting is limited to 4 weeks");
    minutes = 40320;
  }
  lf_setTimeShiftParameters(minutes);
  trafficClient.toffset = minutes;
  weatherClient.toffset = minutes;
  if (minutes == 0) {
    gf_showNotice("Time shift = 0", true);
    // Must follow lf_setTimeShiftParameters, which has just shown the values this clears.
    for (IntEditParameter* field : {&TIME_SHIFT_DAYS, &TIME_SHIFT_HOURS, &TIME_SHIFT_MINS})
      ParameterControl::clearText(field->controlId);
  } else if (!quiet) {
    gf_showNotice(hvl::format("Time shifted {} minute{}", minutes, minutes > 1 ? "s" : ""), true);
  }
  if (quiet) return;
  trafficRenewalRequested = true;
}

}  // namespace hvl
