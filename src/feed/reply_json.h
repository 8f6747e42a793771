#pragma once
// The JSON side of the feed: the clients' JSON values and the reading rules of the service's
// replies and traffic arrays. Only the feed's own sources and its tests include it, so that the
// JSON library stays inside the feed.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "feed/service_client.h"

namespace hvl {

// The JSON values a client holds (RtClient::jsonValues).
struct ClientJson {
  // The one traffic array the live record parser reads; used by the reader thread only.
  nlohmann::json jsonSlot;
  // The traffic client's array of the parked request, which runs on the start-up thread while
  // the Traffic Reader may be using jsonSlot; the parked record parser reads it.
  nlohmann::json parkedJson;
};

// Parses a whole reply of the service. Every reply is one object: any other JSON value (an
// array, a text, a number) is a fault of the reply and throws like a parse error, so that the
// request logs it and goes on instead of reading it as a reply without a status.
nlohmann::json gf_parseReply(const std::string& text);
// The reply's member as an integer when it is a whole number that fits: a JSON integer, or a
// floating-point number without a fraction (some servers write 200 as 200.0). Else nothing.
std::optional<int> gf_replyInteger(const nlohmann::json& parsed, const char* key);
// The reply's member when it is a string, else the empty text.
std::string gf_replyString(const nlohmann::json& parsed, const char* key);
// The member of an object, null when it is missing or the value is null; for any other kind
// of value the library's type error.
const nlohmann::json& gf_replyMember(const nlohmann::json& value, const char* key);
// Null, an array without elements or an object without members.
bool gf_isEmptyJson(const nlohmann::json& value);
// A pause of the service ("rrl", "wrrl"): a whole number of milliseconds of at least 1, cut to
// maxRequestPause, else the default, so that a zero or negative value cannot make a reader
// hammer the service and a huge one cannot leave the readers asleep.
int gf_replyPause(const nlohmann::json& parsed, const char* key);

// The reading rules of the traffic arrays, shared by the live and the parked records. A
// position beyond the end, or of an array that is null, reads as null.
const nlohmann::json& gf_arrayField(const nlohmann::json& array, std::size_t position);
// Any finite JSON number, integer or not; nothing for every other kind.
std::optional<double> gf_jsonNumber(const nlohmann::json& array, std::size_t position);
// A JSON string; the empty string for every other kind.
const std::string& gf_jsonText(const nlohmann::json& array, std::size_t position);
// The registration at a position: the string there, or the empty text when it is longer than
// maxRegistrationLength or is the service's "null".
std::string gf_jsonRegistration(const nlohmann::json& array, std::size_t position);

// Hands the history buffer under key of the reply's data to the engine with a delay of
// 6 x counter s; counter then counts on, also for a missing buffer.
void lf_processBuffer(const nlohmann::json& data, std::string_view key, int& counter);

}  // namespace hvl
