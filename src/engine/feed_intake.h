#pragma once
// The intake of the feed's live records: each record finds its live aircraft or becomes a new
// one; the index by hex id behind that lookup; the dropping of queued creations. Start-up
// thread only.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/engine_records.h"
#include "feed/live_traffic_record.h"

namespace hvl {

// The live aircraft with the hex id, through an index from hex id to its place in liveActs;
// null when there is none. The index follows gf_appendLiveAct and gf_eraseLiveActAt at once;
// any other change of the list's length (an erase elsewhere, a test filling the list) is seen
// at the next lookup, which then rebuilds it, as does a place that holds another hex id.
LiveAct* gf_findLiveAct(std::uint32_t hexId);
// Appends to liveActs and indexes the new aircraft.
LiveAct& gf_appendLiveAct(LiveAct&& act);
// Erases by moving the last aircraft into the place; the index follows.
void gf_eraseLiveActAt(std::size_t index);
// Forgets the index (a new session).
void gf_resetLiveIndex();

// Routes one record to the live aircraft of its hex id, ignores a second address of a flight
// already shown (same callsign and type), or builds a new aircraft.
void lf_takeFeedRecord(LiveTrafficRecord&& record);
// Completes a missing or unknown type from the registration, then lf_createLiveAct; a record
// without a usable type is dropped.
void lf_fillTypeAndCreate(LiveTrafficRecord& record);
// Builds a live aircraft in state toCreate, unless its class is switched off or the altitude
// gate refuses it.
void lf_createLiveAct(LiveTrafficRecord& record);
// False for an airborne report below 10000 ft within 120 ft of the park airport's elevation
// (of -1000 ft without a park airport).
bool lf_passesAltitudeGate(const LiveTrafficRecord& record);
// The feed's collected callsigns and hex ids become seenCallsigns and seenHexIds.
void lf_refreshSeenAircraft();

// Drops every queued static (live) creation request with that callsign and erases the aircraft
// of each from parkedActs (liveActs), moving the last element into its place. The order of the
// other requests is kept. True when at least one request was dropped.
bool lf_dropQueuedStatic(const std::string& callsign);
bool gf_dropQueuedCreations(const std::string& callsign);

}  // namespace hvl
