#pragma once
// Decoders of the coded type, airline and registration codes of the reference files.
// Stateless; any thread.
#include <string>
#include <string_view>

namespace hvl {

// The plain ICAO type designator. Codes of other lengths than 2 to 4 come back unchanged.
std::string gf_decryptType(const std::string& stored);
// The plain three-letter airline code. A three-character code is plain already (logged);
// any length but 0, 3 and 6 throws std::runtime_error.
std::string gf_decryptAirline(const std::string& stored);
// The plain registration. A character other than '+' beyond the 24th position throws
// std::out_of_range.
std::string gf_decryptRegcode(const std::string& stored);
// The same into plain (emptied first), so that a table of codes reuses one buffer.
void gf_decryptRegcodeTo(std::string_view stored, std::string& plain);

}  // namespace hvl
