#pragma once
// The Weather Reader: the thread that keeps the QNH current from the live traffic service.
// Its loop and requests are members of WeatherClient (feed/service_client.h).
#include <atomic>

namespace hvl {

// QNH in hPa for the engine's descent rates; the Weather Reader writes it.
extern std::atomic<int> engineQnh;

// Accepted QNH values in hPa; a larger value is in hundredths of an inch of mercury.
inline constexpr int minQnh = 930;
inline constexpr int maxQnh = 1080;
inline constexpr double hpaPerHundredthInch = 0.33865307;

// The thread function of the Weather Reader: runs weatherClient.weatherLoop, shows its light,
// reports how it ended and, after a failure, stops the Traffic Reader and tells the exit.
void gf_weatherReader();

}  // namespace hvl
