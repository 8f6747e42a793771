#include "shell/startup.h"

namespace hvl {

std::atomic<int> activeThreads{0};
std::atomic<int> workerLimit{1};
std::atomic<int> workerCount{0};

}  // namespace hvl
