#include "shell/version.h"

#include <cmath>
#include <limits>
#include <optional>
// GCC 12 with sanitizers warns about libstdc++'s own regex states (a known false positive);
// clang has no such warning and would warn about the unknown name instead.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/format.h"

namespace hvl {

// Constant-initialised (not parsed at start-up) so that other static initialisers can use it.
constinit const ProgramVersion programVersion{10, 8, 2};

std::string ProgramVersion::toString() const { return hvl::format("{}.{}.{}", major, minor, patch); }

namespace {

// std::regex matches recursively, one stack frame per character of a digit run, so a long run
// of digits (a broken download, say) would overflow the stack. No sane version text comes near
// this; longer texts can still be JSON objects.
constexpr std::size_t maxDottedVersionLength = 512;

std::optional<std::int32_t> lf_jsonMemberAsInt(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
  constexpr auto highest = std::numeric_limits<std::int32_t>::max();
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(highest)) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }
  if (it->is_number_integer()) {
    const auto value = it->get<std::int64_t>();
    if (value < lowest || value > highest) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }
  if (it->is_number_float()) {
    // Casting a double outside the int32 range (or NaN) is undefined, so test first.
    const double value = std::trunc(it->get<double>());
    if (!(value >= lowest && value <= highest)) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }
  return std::nullopt;
}

void lf_parseDotted(const std::smatch& match, ProgramVersion& version) {
  // std::stoi throws out_of_range for a group that does not fit; the fields set so far stay.
  version.major = std::stoi(match[1].str());
  version.minor = std::stoi(match[2].str());
  version.patch = std::stoi(match[3].str());
}

void lf_parseJson(const std::string& text, ProgramVersion& version) {
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return;
  std::int32_t* const fields[] = {&version.major, &version.minor, &version.patch};
  const char* const names[] = {"major", "minor", "patch"};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto value = lf_jsonMemberAsInt(json, names[i]);
    if (!value) return;
    *fields[i] = *value;
  }
}

}  // namespace

ProgramVersion gf_parseVersion(const std::string& text) {
  ProgramVersion version;
  if (text.empty()) return version;
  try {
    if (text.size() <= maxDottedVersionLength) {
      static const std::regex dotted(R"((\d+).(\d+).(\d+))", std::regex::ECMAScript);
      std::smatch match;
      if (std::regex_match(text, match, dotted)) {
        lf_parseDotted(match, version);
        return version;
      }
    }
    lf_parseJson(text, version);
  } catch (...) {
    // Silent by design: the caller sees the fields set so far.
  }
  return version;
}

}  // namespace hvl
