#include "shell/startup.h"

namespace hvl {

std::atomic<int> activeThreads{0};
std::atomic<int> workerLimit{1};
std::atomic<int> workerCount{0};

// The start-up thread itself does not exist yet; the message is taken and nothing starts.
void gf_onStartUpMessage() {}

}  // namespace hvl
