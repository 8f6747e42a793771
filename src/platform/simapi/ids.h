#pragma once
// Every id the program and the simulator share: system event subscriptions, data definitions,
// client events with their notification group, and requests. The numbers are the program's
// own choice; everything else refers to them by these names.
#include <cstdint>
#include <string_view>

namespace hvl::simapi {

// System events, with the simulator's name of each.
enum SystemEventId : std::uint32_t {
  EVENT_SIM = 201,               // "Sim": a flight starts (data 1) or stops (data 0)
  EVENT_OBJECT_ADDED = 202,      // "ObjectAdded"
  EVENT_OBJECT_REMOVED = 203,    // "ObjectRemoved"
  EVENT_FRAME = 204,             // "Frame"
  EVENT_POSITION_CHANGED = 205,  // "PositionChanged"
  EVENT_FLIGHT_LOADED = 206,     // "FlightLoaded"
};

// Data definitions.
enum DataDefineId : std::uint32_t {
  DEF_AI_ENGINE = 401,       // spoilers and both throttles of an AI object (set only)
  DEF_AI_POSITION = 402,     // position of an AI object (set every frame)
  DEF_USER_STATE = 403,      // the user aircraft's state
  DEF_IN_RANGE = 404,        // an aircraft in range
  DEF_STATIC_CG = 405,       // static attitude of an AI object
  DEF_LIGHT_STATES = 406,    // light states of an object (never requested)
  DEF_USER_TITLE = 407,      // the user aircraft's title
  DEF_USER_MODEL = 408,      // the user aircraft's model
  DEF_USER_ON_GROUND = 409,  // the user aircraft on the ground
};

// Client events, each mapped to the simulator event of the same name.
enum ClientEventId : std::uint32_t {
  EV_BEACON_LIGHTS_SET = 207,
  EV_NAV_LIGHTS_SET = 208,
  EV_TAXI_LIGHTS_SET = 209,
  EV_STROBES_SET = 210,
  EV_LANDING_LIGHTS_SET = 211,
  EV_CABIN_LIGHTS_SET = 212,
  EV_LOGO_LIGHTS_SET = 213,
  EV_ALL_LIGHTS_TOGGLE = 214,
  EV_FREEZE_LATITUDE_LONGITUDE_SET = 215,
  EV_FREEZE_ALTITUDE_SET = 216,
  EV_FREEZE_ATTITUDE_SET = 217,
  EV_FLAPS_SET = 218,
  EV_SPOILERS_SET = 219,
  EV_GEAR_SET = 220,
  EV_ENGINE_AUTO_START = 221,  // the one event not in the notification group
  EV_ENGINE_AUTO_SHUTDOWN = 222,
  EV_THROTTLE_SET = 223,
};

// The one notification group of the client events.
enum NotificationGroupId : std::uint32_t {
  GROUP_AI = 301,
};

// Requests.
enum RequestId : std::uint32_t {
  REQ_AIRCRAFT_IN_RANGE = 101,   // DEF_IN_RANGE, every aircraft within the injection radius
  REQ_STATIC_CG = 102,           // DEF_STATIC_CG, one AI object, once
  REQ_AI_RELEASE_CONTROL = 103,  // releasing an AI object from the simulator's AI
  REQ_AI_CREATE = 104,           // creating an AI aircraft
  REQ_AI_REMOVE = 105,           // removing an AI object
  REQ_USER_TITLE = 106,          // DEF_USER_TITLE, user, once
  REQ_USER_MODEL = 107,          // DEF_USER_MODEL, user, once
  REQ_USER_ON_GROUND = 108,      // DEF_USER_ON_GROUND, user, every second
  REQ_USER_STATE = 109,          // DEF_USER_STATE, user, once
  REQ_AI_FLIGHT_PLAN = 110,      // setting an AI object's flight plan
};

// The simulator's name of a system event; empty for an id that is not ours.
constexpr std::string_view systemEventName(std::uint32_t id) {
  switch (id) {
    case EVENT_SIM:
      return "Sim";
    case EVENT_OBJECT_ADDED:
      return "ObjectAdded";
    case EVENT_OBJECT_REMOVED:
      return "ObjectRemoved";
    case EVENT_FRAME:
      return "Frame";
    case EVENT_POSITION_CHANGED:
      return "PositionChanged";
    case EVENT_FLIGHT_LOADED:
      return "FlightLoaded";
    default:
      return {};
  }
}

// The simulator event a client event is mapped to; empty for an id that is not ours.
constexpr std::string_view clientEventName(std::uint32_t id) {
  switch (id) {
    case EV_BEACON_LIGHTS_SET:
      return "BEACON_LIGHTS_SET";
    case EV_NAV_LIGHTS_SET:
      return "NAV_LIGHTS_SET";
    case EV_TAXI_LIGHTS_SET:
      return "TAXI_LIGHTS_SET";
    case EV_STROBES_SET:
      return "STROBES_SET";
    case EV_LANDING_LIGHTS_SET:
      return "LANDING_LIGHTS_SET";
    case EV_CABIN_LIGHTS_SET:
      return "CABIN_LIGHTS_SET";
    case EV_LOGO_LIGHTS_SET:
      return "LOGO_LIGHTS_SET";
    case EV_ALL_LIGHTS_TOGGLE:
      return "ALL_LIGHTS_TOGGLE";
    case EV_FREEZE_LATITUDE_LONGITUDE_SET:
      return "FREEZE_LATITUDE_LONGITUDE_SET";
    case EV_FREEZE_ALTITUDE_SET:
      return "FREEZE_ALTITUDE_SET";
    case EV_FREEZE_ATTITUDE_SET:
      return "FREEZE_ATTITUDE_SET";
    case EV_FLAPS_SET:
      return "FLAPS_SET";
    case EV_SPOILERS_SET:
      return "SPOILERS_SET";
    case EV_GEAR_SET:
      return "GEAR_SET";
    case EV_ENGINE_AUTO_START:
      return "ENGINE_AUTO_START";
    case EV_ENGINE_AUTO_SHUTDOWN:
      return "ENGINE_AUTO_SHUTDOWN";
    case EV_THROTTLE_SET:
      return "THROTTLE_SET";
    default:
      return {};
  }
}

}  // namespace hvl::simapi
