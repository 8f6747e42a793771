#pragma once
// The airport records of a scenery .BGL file: the quick header test of the add-on scan, the
// worker body that walks one file, and the decoders of idents, names, altitudes, helipads and
// taxiway parking. Every read is checked against the file and the record it belongs to before
// it is made; a file that does not hold together fails with a BglFormatError.
#include <cstdint>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "airports/airport_file.h"
#include "shell/geometry.h"

namespace hvl {

// A read outside the file or outside the record it belongs to; the text names the byte offset.
class BglFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Files above this size are refused with a report line: real airport files are a few MiB,
// and each of up to workerLimit workers holds its whole file.
inline constexpr std::uint64_t bglFileSizeLimit = std::uint64_t{256} << 20;

// One file's bytes with bounded little-endian reads. Offsets are bytes, in 64 bits.
class BglData {
 public:
  BglData() = default;
  explicit BglData(std::string bytes) : bytes_(std::move(bytes)) {}

  std::uint64_t size() const noexcept { return bytes_.size(); }
  // Whether [offset, offset + length) lies in the file.
  bool holds(std::uint64_t offset, std::uint64_t length) const noexcept {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  // Throws BglFormatError naming what was read when [offset, offset + length) is not inside.
  void require(std::uint64_t offset, std::uint64_t length, std::string_view what) const;
  std::uint8_t byteAt(std::uint64_t offset) const;
  std::uint16_t u16(std::uint64_t offset, std::string_view what) const;
  std::uint32_t u32(std::uint64_t offset, std::string_view what) const;
  std::int32_t i32(std::uint64_t offset, std::string_view what) const {
    return static_cast<std::int32_t>(u32(offset, what));
  }
  float f32(std::uint64_t offset, std::string_view what) const;

 private:
  std::string bytes_;
};

// A record or subrecord as the walks see it: where it starts and where its size says it ends
// (start + the size rounded down to whole words; equal to start when the size is below 4 or
// negative, which ends the walk).
struct BglRecordHeader {
  std::uint16_t id = 0;
  std::int32_t size = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};
BglRecordHeader lf_readRecordHeader(const BglData& data, std::uint64_t position);

// What the subrecord readers share within one airport record.
struct HelipadState {
  std::vector<LatLon> positions;
  std::int32_t counter = 1;
};

bool lf_hasAirportSection(const std::filesystem::path& path);

// The worker body for one file: every airport record with a valid ident goes to
// lf_processAirportRecord. Releases the worker slot however it ends; a file that fails is
// logged and its error goes to the caller.
void lf_toParkingPositions(const std::filesystem::path& path);

// The walk of a file already read (lf_toParkingPositions without the file, the size bound and
// the worker slot). Throws BglFormatError.
void lf_walkBglData(const BglData& data, const std::string& path);

// The text and whether it is a valid four-character ident.
std::pair<std::string, bool> lf_decodeIdentifierOrRegionCode(std::uint32_t packed);

// The name of the subrecord at position; recordEnd bounds it as the file does.
std::string lf_decodeAirportNAME(const BglData& data, std::uint64_t position, std::uint64_t recordEnd);

// Feet from the altitude word of an airport record (metres x 1000, read unsigned); 0 above
// 10000 ft.
std::int32_t lf_bglAltitudeFeet(std::uint32_t word);

std::string lf_bglParkingNamePrefix(std::uint32_t nameCode);

// Decoded coordinates and their test (inside the globe and not at or next to 0,0).
LatLon lf_bglPosition(std::uint32_t latitudeWord, std::uint32_t longitudeWord);
bool lf_isValidBglPosition(const LatLon& position);

// Append at most one helipad of the subrecord at position (inside [.., recordEnd)).
void lf_readHelipad(const BglData& data, std::uint64_t position, std::uint64_t recordEnd, AirportFile& airport,
                    HelipadState& helipads);

// Append the stands of the taxiway parking subrecord at position; duplicate is set when a stand
// had to take a suffixed id.
void lf_readTaxiwayParking(const BglData& data, std::uint64_t position, std::uint64_t recordEnd, AirportFile& airport,
                           std::set<std::string>& standIds, bool& duplicate, bool laterLayout, const std::string& path);

}  // namespace hvl
