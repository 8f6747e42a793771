#include "engine/sim_notices.h"

#include <algorithm>
#include <mutex>

#include "engine/engine_state.h"
#include "refdata/reference_database.h"
#include "shell/log.h"
#include "shell/status_line.h"
#include "simlink/flight_plans.h"
#include "simlink/link_state.h"
#include "simlink/queues.h"
#include "simlink/requests.h"

namespace hvl {

namespace {

LiveAct* lf_liveActByObject(std::uint32_t objectId) {
  const auto it = std::find_if(liveActs.begin(), liveActs.end(),
                               [&](const LiveAct& a) { return a.objectId == objectId && objectId != 0; });
  return it == liveActs.end() ? nullptr : &*it;
}

}  // namespace

void liveAIAdded(LiveAct& act, std::uint32_t objectId) {
  act.objectId = objectId;
  gf_requestStaticCg(objectId);
}

void assignFlightPlan(LiveAct& act) {
  const Route& route = act.identity.route;
  if (route.origin.empty() || route.destination.empty()) return;
  const auto path = gf_flightPlanPath(act.objectId);
  act.flightPlanWritten = gf_writeFlightPlan(path, route, static_cast<AircraftCategory>(act.category));
  bool ok = act.flightPlanWritten;
  if (ok) ok = gf_setAiFlightPlan(act.objectId, path.string());
  if (!ok) gf_showNotice(act.identity.briefText() + " creating a flight plan failed !", true);
}

void lf_objectRemoved(std::uint32_t objectId) {
  LiveAct* act = lf_liveActByObject(objectId);
  if (act == nullptr || !act->flightPlanWritten) return;
  gf_removeFlightPlanFile(objectId);
  act->flightPlanWritten = false;
}

// Only the notices the link's own work depends on are handled; the rest comes with the
// engine's traffic work.
void gf_handleSimNotice(const SimNotice& notice) {
  switch (notice.kind) {
    case SimNoticeKind::LiveCreated: {
      const auto it = std::find_if(liveActs.begin(), liveActs.end(), [&](const LiveAct& a) {
        return static_cast<std::int32_t>(a.hexId) == notice.aux && a.state == ActState::createRequested &&
               a.objectId == 0;
      });
      // Its activation, some ticks later, is the engine's own work.
      if (it == liveActs.end()) break;
      liveAIAdded(*it, notice.objectId);
      assignFlightPlan(*it);
      break;
    }
    case SimNoticeKind::ObjectRemoved:
      lf_objectRemoved(notice.objectId);
      break;
    default:
      break;
  }
}

}  // namespace hvl
