#pragma once
// The parked traffic of the park airport: one request for a box of 3 nm around it, the
// records aged, filtered, sorted and de-duplicated for the static parking. Start-up thread.

namespace hvl {

// Half height of the parked box in degrees (3 nm), and its half width in feet.
inline constexpr double parkedBoxHalfHeightDegrees = 3.0 * 1.852 / 111.2;
inline constexpr double parkedBoxHalfWidthFeet = 18228.34647;

// Asks for the parked traffic around the park airport. True: the traffic client's
// parkedTraffic is the service's current answer (possibly empty), each aircraft at most once
// per stand and per callsign, most recently seen first, halfHour its age in half hours.
// Throws SysErrorException 400 when the service rejects the request's parameters.
bool gf_fetchParkedTraffic();

// The request itself, with the traffic client's parked box, handle, reply and array: true when
// a reply with status 200 was read into parkedTraffic.
bool requestParkedTraffic(int& status);

}  // namespace hvl
