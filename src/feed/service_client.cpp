#include "feed/service_client.h"

namespace hvl {

namespace {
constexpr std::size_t replyReserve = 16384;
constexpr std::size_t liveTrafficReserve = 384;
}  // namespace

// Defined in this order so that the traffic client is built first.
TrafficClient trafficClient;
WeatherClient weatherClient;

RtClient::RtClient() { reply.reserve(replyReserve); }

RtClient::~RtClient() = default;

std::string RtClient::guid() const {
  std::lock_guard lock(mutex_);
  return guid_;
}

void RtClient::setGuid(std::string guid) {
  std::lock_guard lock(mutex_);
  guid_ = std::move(guid);
}

void RtClient::resetSession() {
  sessionReply.clear();
  setGuid({});
  reply.clear();
  stopRequested = false;
  toffset = 0;
  // Keeps the value's kind: members dropped, texts emptied, numbers 0, booleans false.
  jsonSlot.clear();
}

TrafficClient::TrafficClient() { liveTraffic.reserve(liveTrafficReserve); }

TrafficClient::~TrafficClient() = default;

QueryBox TrafficClient::liveBox() const {
  std::lock_guard lock(mutex_);
  return liveBox_;
}

void TrafficClient::setLiveBox(const QueryBox& box) {
  std::lock_guard lock(mutex_);
  liveBox_ = box;
}

LatLon TrafficClient::referencePosition() const {
  std::lock_guard lock(mutex_);
  return referencePosition_;
}

void TrafficClient::setReferencePosition(const LatLon& position) {
  std::lock_guard lock(mutex_);
  referencePosition_ = position;
}

LatLon TrafficClient::boxInputPosition() const {
  std::lock_guard lock(mutex_);
  return boxInputPosition_;
}

void TrafficClient::setBoxInputPosition(const LatLon& position) {
  std::lock_guard lock(mutex_);
  boxInputPosition_ = position;
}

void TrafficClient::resetForRestart() {
  resetSession();
  dataTime = 0.0;
  {
    std::lock_guard lock(recentMutex);
    recentCallsigns.clear();
  }
  collectSeen = false;
  liveTraffic.clear();
  liveCount = 0;
  parkElevationSet = false;
  qnh = defaultQnh;
  boxInputRange = -1.0;
  {
    std::lock_guard lock(mutex_);
    boxInputPosition_ = LatLon{};
    liveBox_ = initialQueryBox;
  }
  trafficLightEdge = true;
  blockReportPending = true;
  setGuid({});
}

WeatherClient::WeatherClient() = default;

WeatherClient::~WeatherClient() = default;

void WeatherClient::resetForRestart() {
  resetSession();
  lastQnh = defaultQnh;
  weatherOk = false;
  weatherLightEdge = true;
  nearestIcao.set({});
}

void gf_resetFeedClients() {
  trafficClient.resetForRestart();
  weatherClient.resetForRestart();
}

void gf_deauthenticate() {
  // The logout request comes with the service session; the session ends here all the same.
  trafficClient.setGuid({});
}

void gf_updateReaderLights() {
  // The reader lights come with the service readers.
}

void gf_updateQueryBox() {
  // The query box around the user comes with the Traffic Reader.
}

void gf_setReferencePosition(double lat, double lon) {
  trafficClient.setReferencePosition(LatLon{lat, lon});
}

}  // namespace hvl
