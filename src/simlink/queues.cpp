#include "simlink/queues.h"

#include <cstddef>
#include <type_traits>

namespace hvl {

static_assert(std::is_standard_layout_v<AiPositionUpdate>);
static_assert(offsetof(AiPositionUpdate, objectId) == positionDataBytes);

std::mutex simMutex;
PositionBuffers positionBuffers;
std::vector<AiCreateRequest> createQueue;
std::vector<ClientEventRecord> eventQueue;
std::vector<std::uint32_t> removeQueue;
std::vector<PendingCreate> pendingCreates;

void gf_queueCreateAi(const AiCreateRequest& request) {
  AiCreateRequest copy = request;  // copied outside the lock
  std::lock_guard lock(simMutex);
  createQueue.push_back(std::move(copy));
}

void gf_queueRemoveAi(std::uint32_t objectId) {
  std::lock_guard lock(simMutex);
  removeQueue.push_back(objectId);
}

// Sending comes with the frame flush.
void lf_flushSimQueues() {}

void gf_clearPositionBuffers() {
  std::lock_guard lock(simMutex);
  positionBuffers.back->clear();
  positionBuffers.front->clear();
}

void gf_resetSimQueues() {
  {
    std::lock_guard lock(simMutex);
    for (auto& buffer : positionBuffers.buffers) buffer.clear();
    positionBuffers.back = &positionBuffers.buffers[0];
    positionBuffers.front = &positionBuffers.buffers[1];
    createQueue.clear();
    eventQueue.clear();
    removeQueue.clear();
  }
  pendingCreates.clear();
}

}  // namespace hvl
