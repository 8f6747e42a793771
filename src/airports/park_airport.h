#pragma once
// The current park airport and its reserved stand. Both are written by the park airport
// choice on the start-up thread and read by the feed parsers, the simulator link and the
// window's paint handler, so every access copies the value whole under a lock.
#include <mutex>
#include <string>

#include "refdata/airport_record.h"
#include "shell/shared_text.h"

namespace hvl {

class SharedAirport {
 public:
  SharedAirport() = default;
  SharedAirport(const SharedAirport&) = delete;
  SharedAirport& operator=(const SharedAirport&) = delete;

  AirportRecord get() const {
    std::lock_guard lock(mutex_);
    return airport_;
  }
  void set(AirportRecord airport) {
    std::lock_guard lock(mutex_);
    airport_ = std::move(airport);
  }

 private:
  mutable std::mutex mutex_;  // a leaf
  AirportRecord airport_;
};

// The park airport; an empty code means there is none. Written by the park airport choice.
extern SharedAirport parkAirport;
// The stand of the park airport kept free for the user aircraft; empty while there is none.
// Written by the loading of the park airport's stands and the "Re-read" request.
extern SharedText reservedStand;

// "EDDF (FRA)": the ICAO code ("?" when empty), then the IATA code in brackets when there is one.
std::string displayLabel(const AirportRecord& airport);

}  // namespace hvl
