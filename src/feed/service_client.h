#pragma once
// The two clients of the live traffic service: everything the program knows about the
// service session, the query boxes, the last replies and the records handed to the engine.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "feed/live_traffic_record.h"
#include "shell/geometry.h"
#include "shell/shared_text.h"

namespace hvl {

// The rectangle of a traffic query in degrees; the request bodies send it in this order.
struct QueryBox {
  double top = 0.0;     // latitude
  double bottom = 0.0;  // latitude
  double left = 0.0;    // longitude
  double right = 0.0;   // longitude
};

// The box used until the first position of the user is known.
inline constexpr QueryBox initialQueryBox{52.44, 52.17, 4.54, 4.98};
inline constexpr int defaultQnh = 1013;
inline constexpr int defaultRequestPause = 2000;  // milliseconds

// The base of both clients.
class RtClient {
 public:
  RtClient();
  virtual ~RtClient();
  RtClient(const RtClient&) = delete;
  RtClient& operator=(const RtClient&) = delete;

  // The service session GUID; a request that carries it is not made while it is empty.
  std::string guid() const;
  void setGuid(std::string guid);

  // Empties the session and the last replies for a new program session.
  void resetSession();

  // The one traffic array the live record parser reads; used by the reader thread only.
  nlohmann::json jsonSlot;
  // Body of the last data request's reply.
  std::string reply;
  // Body of the auth or deauth reply.
  std::string sessionReply;
  // Time offset in minutes sent with every data request; set by the time shift.
  std::atomic<int> toffset{0};
  // Pauses in milliseconds between two traffic and between two weather requests.
  std::atomic<int> rrl{defaultRequestPause};
  std::atomic<int> wrrl{defaultRequestPause};
  // Asks the client's reader loop to end; tested between requests.
  std::atomic<bool> stopRequested{false};

 protected:
  // The client's lock: the GUID and, in the traffic client, the boxes and the reference
  // position. A leaf.
  mutable std::mutex mutex_;

 private:
  std::string guid_;
};

class TrafficClient : public RtClient {
 public:
  TrafficClient();
  ~TrafficClient() override;

  // Box of the live traffic requests.
  QueryBox liveBox() const;
  void setLiveBox(const QueryBox& box);
  // The point the live record parser measures its range test from.
  LatLon referencePosition() const;
  void setReferencePosition(const LatLon& position);
  // User position used by the last query box computation.
  LatLon boxInputPosition() const;
  void setBoxInputPosition(const LatLon& position);

  // Puts back what a new program session expects; recentHexIds keeps its entries.
  void resetForRestart();

  // liveCount was above 0 at the last light update.
  std::atomic<bool> trafficLightEdge{false};
  // The records of the live reply or history buffer being handed to the engine; used by the
  // Traffic Reader only.
  std::vector<LiveTrafficRecord> liveTraffic;
  // Timestamp (epoch seconds) of the last live array read; 0 when a reply yields no record.
  std::atomic<double> dataTime{0.0};
  // Radius in nautical miles used by the last query box computation.
  std::atomic<double> boxInputRange{-1.0};
  // Elevation (ft) of the park airport, valid while parkElevationSet is set.
  std::atomic<double> parkElevation{0.0};
  std::atomic<bool> parkElevationSet{false};
  // QNH in hPa for the live record parser's altitude correction.
  std::atomic<int> qnh{defaultQnh};
  // Number of records of the last live reply or history buffer handled.
  std::atomic<std::int64_t> liveCount{0};
  // While set, the live record parser collects the callsigns and hex ids it sees.
  std::atomic<bool> collectSeen{false};
  // The live record parser's blocked-callsign report is due.
  std::atomic<bool> blockReportPending{true};

  // Guards the two sets: an insertion that passed the collectSeen test never overlaps the
  // hand-over to the static parking. A leaf.
  std::mutex recentMutex;
  std::set<std::string> recentCallsigns;
  std::set<std::uint32_t> recentHexIds;

 private:
  QueryBox liveBox_ = initialQueryBox;
  LatLon referencePosition_;
  LatLon boxInputPosition_;
};

class WeatherClient : public RtClient {
 public:
  WeatherClient();
  ~WeatherClient() override;

  // Puts back what a new program session expects.
  void resetForRestart();

  // weatherOk was set at the last light update.
  std::atomic<bool> weatherLightEdge{false};
  // ICAO code of the nearest weather station.
  SharedText nearestIcao;
  // The last QNH published.
  std::atomic<int> lastQnh{defaultQnh};
  // The last weather cycle succeeded.
  std::atomic<bool> weatherOk{false};
};

// Built at static initialisation, the traffic client first. The weather client opens the
// service session, so its GUID is the session's.
extern TrafficClient trafficClient;
extern WeatherClient weatherClient;

// Both clients back to their state for a new program session (the restart).
void gf_resetFeedClients();

// Ends the service session.
void gf_deauthenticate();
// Turns the readers' data flags into the status panel's lights.
void gf_updateReaderLights();
// Recomputes the live query box around the user.
void gf_updateQueryBox();
// The traffic client's reference position.
void gf_setReferencePosition(double lat, double lon);

}  // namespace hvl
