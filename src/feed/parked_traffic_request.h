#pragma once
// The parked traffic of the park airport: one request for a box of 3 nm around it, the
// records aged, filtered, sorted and de-duplicated for the static parking. The request runs on
// a worker of its own, so that a slow service never holds up the start-up thread's 10 ms loop;
// parkedTraffic belongs to the worker while it runs and to the start-up thread once taken.
#include <optional>

namespace hvl {

// Half height of the parked box in degrees (3 nm), and its half width in feet.
inline constexpr double parkedBoxHalfHeightDegrees = 3.0 * 1.852 / 111.2;
inline constexpr double parkedBoxHalfWidthFeet = 18228.34647;

// Asks for the parked traffic around the park airport. True: the traffic client's
// parkedTraffic is the service's current answer (possibly empty), each aircraft at most once
// per stand and per callsign, most recently seen first, halfHour its age in half hours.
// Throws SysErrorException 400 when the service rejects the request's parameters.
bool gf_fetchParkedTraffic();

// Starts gf_fetchParkedTraffic on a worker; false (nothing started) while one still runs or its
// outcome has not been taken. Start-up thread.
bool gf_startParkedTrafficFetch();
// The outcome of the started fetch once it has ended (its exception is thrown here); nothing
// while it runs or when none was started. Start-up thread.
std::optional<bool> gf_takeParkedTrafficFetch();
// A fetch is started and its outcome not yet taken.
bool gf_parkedTrafficFetchPending();
// Drops the outcome of a started fetch (a park airport left) without waiting for it; a fetch
// started later begins once it has ended.
void gf_abandonParkedTrafficFetch();
// Drops the outcome and waits until no fetch runs any more (reset, exit).
void gf_waitParkedTrafficFetch();

// The request itself, with the traffic client's parked box, handle, reply and array: true when
// a reply with status 200 was read into parkedTraffic.
bool requestParkedTraffic(int& status);

}  // namespace hvl
