/*
 * Declares a three-part version number with its text form and its parser.
 */
#pragma once
#include <compare>
#include <cstdint>
#include <filesystem>
#include <string>

namespace hvl {

struct ProgramVersion {
  std::int32_t major = 0;
  std::int32_t minor = 0;
  std::int32_t patch = 0;

  std::string toString() const;
  // Compares major, then minor, then patch, in declaration order: 10.8.2 ranks above 10.7.9.
  auto operator<=>(const ProgramVersion&) const = default;
};

// The running program's version.
extern const ProgramVersion programVersion;

ProgramVersion gf_parseVersion(const std::string& text);

}  // namespace hvl
