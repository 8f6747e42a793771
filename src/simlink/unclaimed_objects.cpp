/*
 * Tracks the ids assigned to our creation requests until an object is claimed by name or its time
 * runs out. The frame handler sweeps the leftovers, either by age or all at once when the atomic
 * request flag is set. The lists are touched without a lock, so only that flag may be set from
 * another thread.
 */
#include "simlink/unclaimed_objects.h"

#include <algorithm>
#include <vector>

#include "platform/format.h"
#include "platform/os/clock.h"
#include "platform/simapi/ids.h"
#include "shell/log.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/user_aircraft.h"

namespace hvl {

std::vector<AssignedCreation> assignedCreations;

namespace {

std::atomic<bool> removeUnclaimedRequested{false};

}  // namespace

void lf_onAssignedObjectId(const simapi::RecvAssignedObjectId& m) {
  // Ids up to the user aircraft's are not AI objects and must never reach the removal below.
  if (m.requestId != simapi::REQ_AI_CREATE || m.objectId <= userObjectId.load()) return;
  assignedCreations.push_back({m.objectId, os::clock().steadyNow()});
}

bool lf_takeAssignedCreation(std::uint32_t objectId) {
  const auto it = std::find_if(assignedCreations.begin(), assignedCreations.end(),
                               [&](const AssignedCreation& a) { return a.objectId == objectId; });
  if (it == assignedCreations.end()) return false;
  assignedCreations.erase(it);
  return true;
}

void lf_removeUnclaimedObjects(std::chrono::steady_clock::time_point now, bool everyOne) {
  // An object assigned at 100 s is kept at 159 s and due at 160 s.
  const auto due = [&](std::chrono::steady_clock::time_point since) {
    return everyOne || now - since >= unclaimedObjectLimit;
  };
  std::vector<std::uint32_t> removals;
  std::erase_if(assignedCreations, [&](const AssignedCreation& a) {
    if (!due(a.assignedAt)) return false;
    // Gone from the list: named meanwhile or already removed by the simulator.
    const auto added = std::find(addedObjectIds.begin(), addedObjectIds.end(), a.objectId);
    // Erasing the id here as well keeps it from being handled later as an object still waiting for
    // its name.
    if (added != addedObjectIds.end()) {
      addedObjectIds.erase(added);
      removals.push_back(a.objectId);
    }
    return true;
  });
  for (const std::uint32_t id : removals) {
    gf_writeLogWarning(hvl::format("object {} created for us was never named by the simulator, removed", id));
    gf_queueRemoveAi(id);
  }
  // A creation is answered within moments or not at all: what is left waits for nothing.
  std::erase_if(pendingCreates, [&](const PendingCreate& p) { return due(p.sentAt); });
}

void lf_unclaimedObjectsOnFrame(bool sampleFrame) {
  if (removeUnclaimedRequested.load()) {
    lf_removeUnclaimedObjects(os::clock().steadyNow(), true);
    // Cleared after the sweep, so the pending query turns false only once the removals are queued.
    removeUnclaimedRequested = false;
  } else if (sampleFrame && (!assignedCreations.empty() || !pendingCreates.empty())) {
    lf_removeUnclaimedObjects(os::clock().steadyNow(), false);
  }
}

void gf_requestUnclaimedRemoval() { removeUnclaimedRequested = true; }

bool gf_unclaimedRemovalPending() { return removeUnclaimedRequested.load(); }

void gf_resetUnclaimedObjects() {
  assignedCreations.clear();
  removeUnclaimedRequested = false;
}

}  // namespace hvl
