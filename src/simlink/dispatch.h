#pragma once
// The routing of every simulator message on the SimClient thread, the identification of the
// objects the program created, and the notices for the engine.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/simapi/simapi.h"

namespace hvl {

// The dispatch routine handed to the simulator; the handlers may throw UserErrorException,
// which ends the SimClient thread.
void lf_onSimConnectDispatch(const simapi::Recv* message, std::uint32_t size, void* context);

void lf_onSimOpen(const simapi::RecvOpen& message);
void lf_onSimException(const simapi::RecvException& message);
void lf_onSimEvent(const simapi::RecvEvent& message);
void lf_onSimObjectData(const simapi::RecvSimObjectData& message);
void lf_onAircraftInRange(const simapi::RecvSimObjectDataByType& message);

// Takes an identified object over from the simulator's AI: released and frozen, it moves only
// by the positions the flush sets.
void lf_freezeNewAi(std::uint32_t objectId);

std::string lf_notCreatedByUsText(std::uint32_t objectId, std::string_view atcId);

}  // namespace hvl
