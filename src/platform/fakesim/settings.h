#pragma once
// Every guess the simulated simulator makes about the real one, in one place. Where the real
// behaviour is unknown, the default is our best guess; tests set the others to show that the
// link does not depend on the guess.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/simapi/simapi.h"

namespace hvl::fakesim {

struct FakeSimSettings {
  // The open acknowledgement. The name carries the registered signs of the real product's
  // name (bytes from 0x80 up), which the link drops.
  std::string applicationName = "Lockheed Martin\xC2\xAE Prepar3D\xC2\xAE v5";
  std::uint32_t applicationVersionMajor = 5;
  std::uint32_t applicationVersionMinor = 4;
  std::uint32_t applicationBuildMajor = 9;
  std::uint32_t applicationBuildMinor = 28482;
  std::uint32_t simConnectVersionMajor = 5;
  std::uint32_t simConnectVersionMinor = 4;

  // Frames per second of the "Frame" event, and the rate the frame message reports.
  double frameRate = 30.0;
  // When dispatch is called after a long gap, at most this many frames are delivered; older
  // ones are skipped (a real simulator does not queue missed frames).
  int maxCatchUpFrames = 100;
  // Guesses: no frames while no flight runs; none while paused.
  bool framesWhileFlightNotRunning = false;
  bool framesWhilePaused = false;
  // Guesses: per-second answers stop while paused and while no flight runs.
  bool periodicAnswersWhilePaused = false;
  bool periodicAnswersWhileFlightNotRunning = false;

  // Guess: subscribing to "Sim" is answered at once with the current state (1 running, 0 not),
  // so a client that connects to a running flight learns of it.
  bool simStateOnSubscribe = true;

  // Id ranges (guesses): the user aircraft's object id and the first id given to an AI object;
  // AI ids count up from there and are never reused.
  simapi::ObjectId userObjectId = 1;
  simapi::ObjectId firstAiObjectId = 100;
  // The first packet id; every call that is sent takes the next.
  std::uint32_t firstPacketId = 1;

  // Guess: the creating connection gets the assigned object id before "ObjectAdded" goes to
  // the subscribers; false gives the other order.
  bool assignedIdBeforeObjectAdded = true;

  // Guess: at most this many AI objects exist at once; a creation beyond the cap is refused
  // with capExceptionCode and the packet id of the creation.
  int maxAiObjects = 1000;
  std::uint32_t capExceptionCode = simapi::EXCEPTION_TOO_MANY_OBJECTS;
  // A simulator that takes creations and never answers them: the call succeeds, and no object,
  // no assigned id and no exception follows.
  bool answerCreations = true;

  // In-range answers: whether the user aircraft is among them, the largest radius honoured
  // (larger radii are clamped), and whether a request that finds nothing gets one empty answer
  // (outOf 0, object id 0) or none.
  bool rangeIncludesUser = true;
  std::uint32_t maxRadiusMeters = 200'000;
  bool emptyRangeAnswer = false;
  // A simulator that takes in-range requests and never answers them, whatever is in range.
  bool answerRangeRequests = true;

  // The static attitude every AI object answers with.
  double staticCgToGroundFeet = 6.5;
  double staticPitchRadians = 0.0;

  // A flat ground at this elevation (feet) under every object the client creates: after each
  // position set (and at the creation) it answers "Plane Alt Above Ground" = altitude - ground,
  // "Ground Altitude" = ground and "Sim On Ground" when its height is at most its static centre
  // of gravity plus onGroundMarginFeet. A creation on the ground starts at that height. Off
  // (none) by default: the objects then answer whatever was last set on them.
  std::optional<double> groundElevationFeet = std::nullopt;
  // Guess: the wheels touch a little before the struts settle; half a foot lets a flare that
  // sinks its last feet slowly run on for about a second before the contact, while an aircraft
  // standing exactly at its static height reads as on the ground.
  double onGroundMarginFeet = 0.5;

  // Guess: a loaded flight file arrives as a file name message (with the event id of the
  // "FlightLoaded" subscription); false sends a plain system event.
  bool flightLoadedAsFilenameMessage = true;

  // Whether close() fails after the connection was lost (true) or releases quietly.
  bool closeFailsAfterLostConnection = true;

  // Whether every position, value, event and call is kept for observation (and the trace).
  // Off, an object keeps only its current state and is forgotten once removed, so that a run of
  // hours stays small; the count of creations and the refusals are kept either way.
  bool keepHistory = true;
};

}  // namespace hvl::fakesim
