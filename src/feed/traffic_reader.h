#pragma once
// The Traffic Reader: the history of the traffic around the user once, then the live traffic
// every "rrl" milliseconds, handed to the engine; the live query box around the user; the two
// reader lights of the status panel.
#include <string>
#include <string_view>

namespace hvl {

// Recomputes the live query box around the user; start-up thread.
void gf_updateQueryBox();
// Turns the readers' data flags into the status panel's lights.
void gf_updateReaderLights();

// Thread function of the Traffic Reader: runs trafficLoop, shows its light and reports how it
// ended: nothing after a stop request; a restart after 15 s for a lost session; the user's
// message for a licence the service refused; else the reader error. Every failure stops the
// Weather Reader.
void gf_trafficReader();

// gf_onReaderStopped for the Traffic Reader.
void gf_onTrafficReaderStopped(bool restart);
// Told that the reader stopped with an error: gf_onTrafficReaderStopped, unless a test
// replaces it.
extern void (*trafficReaderStopped)(bool restart);

// The user's message for a request that the service refused for the licence (402, 403, 404),
// naming the time shift when that is the likely cause; empty for every other status.
std::string lf_licenceRefusalText(std::string_view request, int status, int toffset, const std::string& serverText);

// History, then live traffic until stopped or refused; always false, status tells why.
bool trafficLoop(int& status);
// The history request, once: true when the history buffers were handed over.
bool requestBufferedTraffic(int& status);
// One live request: true while the loop goes on; false with the status that ends it.
bool lf_requestLiveTraffic(int& status);
}  // namespace hvl
