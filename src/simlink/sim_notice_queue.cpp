/*
 * Appends notices to one shared vector under its mutex, oldest first.
 */
#include "simlink/sim_notice_queue.h"

namespace hvl {

std::mutex simNoticeMutex;
std::vector<SimNotice> simNotices;

void gf_postSimNotice(const SimNotice& notice) {
  std::lock_guard lock(simNoticeMutex);
  simNotices.push_back(notice);
}

}  // namespace hvl
