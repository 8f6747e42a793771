/*
 * Finds the airport records in the bytes of a scenery file and decodes their fields.
 * lf_hasAirportSection looks at the section table alone; lf_toParkingPositions reads a whole file
 * into a BglData and has lf_walkBglData step from record to record, handing each airport record
 * with a valid ident to lf_processAirportRecord. The subrecord readers append stands to an
 * AirportFile and keep what they have seen (helipad positions, stand ids) in state the caller
 * passes in. Reads outside the bytes throw BglFormatError, while a single implausible helipad or
 * stand is only passed over.
 */
#include "airports/bgl_reader.h"

#include <array>
#include <bit>
#include <cmath>
#include <fstream>
#include <numbers>
#include <set>
#include <system_error>

#include "airports/airport_generation.h"
#include "airports/scan_report.h"
#include "platform/format.h"
#include "shell/folder_helpers.h"
#include "shell/log.h"

namespace hvl {

namespace {

// 0x38 is 56, which is also the offset where the section table starts in both functions that read
// it.
constexpr std::uint64_t headerSizeValue = 0x38;
constexpr std::uint64_t sectionHeaderSize = 20;
constexpr std::uint32_t airportSection = 3;
// Degrees per unit, 180 / 2^29: the words 0 to 536870912 run from 90 down to -90.
constexpr double latitudeFactor = 3.3527612686157227e-7;
// Degrees per unit, 360 / (3 x 2^28): the words 0 to 805306368 run from -180 up to 180.
constexpr double longitudeFactor = 4.470348358154297e-7;
constexpr double twoPi = 6.283185307179586;
constexpr double degreeFactor = 0.017453292519943295;

// Lowers workerCount when the worker ends, however it ends.
struct WorkerSlotRelease {
  WorkerSlotRelease() = default;
  // A copy would lower the count a second time for the same worker.
  WorkerSlotRelease(const WorkerSlotRelease&) = delete;
  WorkerSlotRelease& operator=(const WorkerSlotRelease&) = delete;
  ~WorkerSlotRelease() { gf_workerDone(); }
};

// [offset, offset + length) inside [.., end); end never lies past the file.
void lf_requireInside(const BglData& data, std::uint64_t offset, std::uint64_t length, std::uint64_t end,
                      std::string_view what) {
  // offset is compared first because the subtraction is unsigned: with offset 100 and end 90 it
  // would wrap to a huge number and let nearly any length pass.
  if (offset > end || length > end - offset) {
    throw BglFormatError(
        format("{} at byte {} ({} bytes) reaches past its record, which ends at byte {}", what, offset, length, end));
  }
  data.require(offset, length, what);
}

// A stand heading: exactly 0 is north as a full turn.
double lf_headingRadians(float degrees) {
  return degrees == 0.0F ? twoPi : static_cast<double>(degrees) * degreeFactor;
}

}  // namespace

void BglData::require(std::uint64_t offset, std::uint64_t length, std::string_view what) const {
  if (!holds(offset, length)) {
    throw BglFormatError(format("{} at byte {} ({} bytes) lies past the end of the file of {} bytes", what, offset,
                                length, bytes_.size()));
  }
}

std::uint8_t BglData::byteAt(std::uint64_t offset) const {
  require(offset, 1, "byte");
  return static_cast<std::uint8_t>(bytes_[offset]);
}

std::uint16_t BglData::u16(std::uint64_t offset, std::string_view what) const {
  require(offset, 2, what);
  // The low byte comes first, so the bytes 34 12 give 0x1234. The casts keep a char of 0x80 or
  // more from being sign-extended into the upper bits.
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes_[offset]) |
                                    (static_cast<std::uint8_t>(bytes_[offset + 1]) << 8));
}

std::uint32_t BglData::u32(std::uint64_t offset, std::string_view what) const {
  require(offset, 4, what);
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes_[offset + i]);
  return value;
}

float BglData::f32(std::uint64_t offset, std::string_view what) const {
  return std::bit_cast<float>(u32(offset, what));
}

BglRecordHeader lf_readRecordHeader(const BglData& data, std::uint64_t position) {
  BglRecordHeader header;
  header.start = position;
  header.id = data.u16(position, "record header");
  header.size = data.i32(position + 2, "record header");
  // Whole words only: a size of 58 at position 1000 gives the end 1056, a size of 3 gives 1000
  // again. The sum is made in 64 bits, so it cannot wrap.
  header.end = header.size >= 4 ? position + static_cast<std::uint64_t>(header.size / 4) * 4 : position;
  return header;
}

// Reads the header and then one section header at a time, without loading the rest. Only the
// section type is looked at; the header size and the entry size are left to lf_walkBglData, so
// true means the file is worth walking, not that an airport will be found. A file that is short or
// cannot be read gives false, not an error.
bool lf_hasAirportSection(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  if (ec || size <= 14 || size < 56) return false;
  std::array<char, 56> header{};
  if (!in.read(header.data(), header.size())) return false;
  const BglData head(std::string(header.data(), header.size()));
  const std::uint64_t count = head.u32(20, "section count");
  // count is 64 bits wide, so the product cannot wrap. Something must follow the table: with one
  // section the file needs at least 77 bytes.
  if (count == 0 || 56 + sectionHeaderSize * count >= size) return false;
  std::array<char, sectionHeaderSize> section{};
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!in.read(section.data(), section.size())) return false;
    const auto type = static_cast<std::uint32_t>(
        static_cast<std::uint8_t>(section[0]) | (static_cast<std::uint8_t>(section[1]) << 8) |
        (static_cast<std::uint8_t>(section[2]) << 16) |
        (static_cast<std::uint32_t>(static_cast<std::uint8_t>(section[3])) << 24));
    if (type == airportSection) return true;
  }
  return false;
}

void lf_walkBglData(const BglData& data, const std::string& path) {
  if (data.size() <= 4) {
    throw BglFormatError(format("file of {} bytes holds no header", data.size()));
  }
  // A file with another header size is of a kind this walk does not know; it is passed over
  // without an error.
  if (data.size() < 60 || data.u32(4, "header size") != headerSizeValue) return;
  const std::uint64_t sectionCount = data.u32(20, "section count");
  std::set<std::uint64_t> walkStarts;
  for (std::uint64_t i = 0; i < sectionCount; ++i) {
    const std::uint64_t at = 56 + sectionHeaderSize * i;
    // The count comes from the file, so this check is what ends the loop, with an error, when the
    // table runs past the bytes.
    data.require(at, sectionHeaderSize, "section header");
    const std::uint32_t type = data.u32(at, "section header");
    const std::uint32_t flags = data.u32(at + 4, "section header");
    // Without bit 16 of the flags this is 0x40000 >> 14 = 16, with it 0x50000 >> 14 = 20. Only
    // tables of 16-byte entries are followed.
    const std::uint32_t entrySize = ((flags & 0x10000U) | 0x40000U) >> 14;
    if (type != airportSection || entrySize != 16) continue;
    const std::uint64_t table = data.u32(at + 12, "section header");
    // Only the first entry is needed: the walk below goes on from its record towards the end of
    // the file.
    std::uint64_t position = data.u32(table + 8, "subsection entry");
    // Two sections that start at the same record would only repeat the same walk.
    if (!walkStarts.insert(position).second) continue;
    // Each pass moves at least 4 bytes forward, so the loop ends. Records with other ids are
    // stepped over by their size.
    while (true) {
      const BglRecordHeader record = lf_readRecordHeader(data, position);
      // A size below 4 or negative ends the walk; such a record holds nothing to read.
      if (record.end <= position) break;
      const bool later = record.id == 0xAB;
      if (record.id == 0x3C || later) {
        const std::uint64_t fixed = later ? 60 : 56;
        if (record.end < record.start + fixed) {
          throw BglFormatError(format("airport record at byte {} has the size {}, below its fixed part of {} bytes",
                                      record.start, record.size, fixed));
        }
        // From here on record.end can serve as a bound that lies inside the file.
        data.require(record.start, record.end - record.start, "airport record");
        const auto [ident, valid] = lf_decodeIdentifierOrRegionCode(data.u32(record.start + 40, "airport ident"));
        if (valid) lf_processAirportRecord(record, data, later, ident, path);
      }
      if (record.end >= data.size()) break;
      position = record.end;
    }
  }
}

void lf_toParkingPositions(const std::filesystem::path& path) {
  // Declared before the first return, so that a file that cannot be opened gives its slot back
  // too.
  const WorkerSlotRelease release;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  const std::string pathText = path.string();
  try {
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > bglFileSizeLimit) {
      gf_addScanReportLine(format("{}{} has {} bytes, more than the {} MiB a scenery file may have (skipped)",
                                  logWarningPrefix, pathText, size, bglFileSizeLimit >> 20));
      return;
    }
    // Read at most one byte past the bound, in case the file grew since its size was taken.
    std::string bytes(static_cast<std::size_t>(ec ? bglFileSizeLimit + 1 : size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A short read is no error here; the walk judges the bytes it got. When the size could not be
    // taken, the buffer is one byte longer than the bound, so filling it proves the file too
    // large.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > bglFileSizeLimit) {
      gf_addScanReportLine(format("{}{} has more than the {} MiB a scenery file may have (skipped)", logWarningPrefix,
                                  pathText, bglFileSizeLimit >> 20));
      return;
    }
    lf_walkBglData(BglData(std::move(bytes)), pathText);
  } catch (...) {
    // The text of a BglFormatError names offsets but no file, so the path is logged before the
    // error goes on.
    gf_writeLogWarning(format("Exception in lf_toParkingPositions: {}", pathText));
    throw;
  }
}

// Drops the low 5 bits and reads the rest as a base 38 number, lowest digit first, hence the
// reversal at the end. 2 to 11 are '0' to '9', 12 to 37 are 'A' to 'Z', and 0 is a blank, which
// makes the ident invalid. Example: 1251124 leaves the remainders 12, 16 and 30 and then 22, which
// is "AESK" and reversed "KSEA".
std::pair<std::string, bool> lf_decodeIdentifierOrRegionCode(std::uint32_t packed) {
  std::uint32_t value = packed >> 5;
  std::string text;
  // A single digit cannot make a four-character ident.
  if (value <= 37) return {text, false};
  bool valid = true;
  std::string reversed;
  const auto put = [&](std::uint32_t digit) {
    if (digit == 0) {
      valid = false;
      reversed.push_back(' ');
    } else if (digit >= 2 && digit <= 11) {
      reversed.push_back(static_cast<char>(digit + 46));
    } else {
      reversed.push_back(static_cast<char>(digit + 53));
    }
  };
  while (value >= 38) {
    put(value % 38);
    value /= 38;
  }
  put(value);
  text.assign(reversed.rbegin(), reversed.rend());
  return {text, valid && text.size() == 4};
}

std::string lf_decodeAirportNAME(const BglData& data, std::uint64_t position, std::uint64_t recordEnd) {
  // The low half of the four-byte size field. The text starts after the 6 header bytes, so a size
  // of 18 gives 12 characters, and more than 45 are never taken.
  const std::int64_t size = data.u16(position + 2, "name subrecord");
  // Below 6 bytes the subrecord holds no character at all.
  const std::int64_t length = size < 6 ? 0 : std::min<std::int64_t>(size - 6, 45);
  std::string name;
  const std::uint64_t end = std::min(recordEnd, data.size());
  for (std::int64_t i = 0; i < length; ++i) {
    const std::uint64_t at = position + 6 + static_cast<std::uint64_t>(i);
    // A size that reaches past the record cuts the name short; the characters read so far are
    // kept.
    if (at >= end) {
      gf_writeLog("lf_decodeAirportNAMEEXCEPTION");
      break;
    }
    name.push_back(static_cast<char>(data.byteAt(at)));
  }
  while (!name.empty() && name.back() == '\0') name.pop_back();
  return name;
}

std::int32_t lf_bglAltitudeFeet(std::uint32_t word) {
  // The word 100000 is 100 m and gives 328 ft. A negative altitude, read unsigned, becomes
  // millions of feet and so ends as 0: -4000 reads as 4294963296.
  const double feet = std::round(static_cast<double>(word) * 3.2808399 / 1000.0);
  return feet > 10000.0 ? 0 : static_cast<std::int32_t>(feet);
}

std::string lf_bglParkingNamePrefix(std::uint32_t nameCode) {
  static constexpr std::array<std::string_view, 12> prefixes = {"",   "r",   "p",  "np",  "ep", "sep",
                                                                "sp", "swp", "wp", "nwp", "g",  ""};
  // Codes 0 and 11 have no prefix. From 12 on the code is a letter: 12 + 53 is 'A', 37 + 53 is
  // 'Z'.
  if (nameCode < prefixes.size()) return std::string(prefixes[nameCode]);
  if (nameCode <= 63) return std::string(1, static_cast<char>(nameCode + 53));
  return {};
}

LatLon lf_bglPosition(std::uint32_t latitudeWord, std::uint32_t longitudeWord) {
  return {90.0 - static_cast<double>(latitudeWord) * latitudeFactor,
          static_cast<double>(longitudeWord) * longitudeFactor - 180.0};
}

bool lf_isValidBglPosition(const LatLon& p) {
  // The words can hold far more than the globe, so this test has to follow each decoding. It is
  // written so that NaN fails.
  if (!(p.lat >= -90.0 && p.lat <= 90.0 && p.lon >= -180.0 && p.lon <= 180.0)) return false;
  return gf_isPositionKnown(p);
}

void lf_readHelipad(const BglData& data, std::uint64_t position, std::uint64_t recordEnd, AirportFile& airport,
                    HelipadState& helipads) {
  const BglRecordHeader sub = lf_readRecordHeader(data, position);
  // Covers the reads below up to the heading at byte 32, in the subrecord as well as in the
  // airport record. The longitude word comes before the latitude word.
  lf_requireInside(data, position, 36, std::min(sub.end, recordEnd), "helipad");
  const LatLon where = lf_bglPosition(data.u32(position + 16, "helipad"), data.u32(position + 12, "helipad"));
  if (!lf_isValidBglPosition(where)) {
    gf_addScanReportLine("lat/lon helipad incorrect (skipped): " + gf_latLonText(where));
    return;
  }
  const float width = data.f32(position + 28, "helipad");
  const float heading = data.f32(position + 32, "helipad");
  if (!std::isfinite(width) || !std::isfinite(heading)) {
    gf_addScanReportLine(format("helipad with width {:.1F} meters and heading {:.1F} incorrect (skipped): {}", width,
                                heading, gf_latLonText(where)));
    return;
  }
  for (const LatLon& seen : helipads.positions) {
    // Exact comparison is enough, since equal words decode to equal doubles.
    if (seen.lat == where.lat && seen.lon == where.lon) {
      gf_addScanReportLine("double helipad " + airport.airportName + " (skipped) " + gf_latLonText(where));
      return;
    }
  }
  helipads.positions.push_back(where);
  // The file gives a width, a stand has a radius: 20 m become 10 m. The counter moves only for a
  // helipad that is kept, so the numbers have no gaps.
  airport.stands.push_back(ParkingPosition::make(format("helipad{}", helipads.counter), {}, where.lat, where.lon,
                                                 lf_headingRadians(heading), static_cast<double>(width) * 0.5, false,
                                                 false, true));
  ++helipads.counter;
}

// Walks count entries of varying length. The first word of an entry packs the name code (bits 0 to
// 5), the type (8 to 11), the stand number (12 to 23) and the number of extra words (24 to 31).
// Example: 0x0201A50C is name code 12, type 5, number 26 and 2 extra words, so stand "A26" for
// cargo, in 11 words or 44 bytes, 48 in the later layout.
void lf_readTaxiwayParking(const BglData& data, std::uint64_t position, std::uint64_t recordEnd, AirportFile& airport,
                           std::set<std::string>& standIds, bool& duplicate, bool laterLayout,
                           const std::string& path) {
  const BglRecordHeader sub = lf_readRecordHeader(data, position);
  const std::uint64_t end = std::min(sub.end, recordEnd);
  lf_requireInside(data, position, 8, end, "taxiway parking");
  const std::uint32_t count = data.u16(position + 6, "taxiway parking");
  std::uint64_t entry = position + 8;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The fixed 36 bytes are checked before the first word is read, the full length once that word
    // has told it.
    lf_requireInside(data, entry, 36, end, "parking entry");
    const std::uint32_t word0 = data.u32(entry, "parking entry");
    const std::uint64_t words = 9 + (word0 >> 24) + (laterLayout ? 1 : 0);
    lf_requireInside(data, entry, words * 4, end, "parking entry");
    // Taken before any test, so that each skip below lands on the following entry.
    const std::uint64_t next = entry + words * 4;
    const float radius = data.f32(entry + 4, "parking entry");
    // Written so that NaN fails as well.
    if (!(radius > 1.0F && radius < 200.0F)) {
      gf_addScanReportLine(format("skipped position with radius {:.1F} meters, in {}", radius, path));
      entry = next;
      continue;
    }
    std::string id = lf_bglParkingNamePrefix(word0 & 0x3F) + std::to_string((word0 >> 12) & 0xFFF);
    const std::uint32_t type = (word0 >> 8) & 0xF;
    if (type < 1 || type > 11) {
      entry = next;
      continue;
    }
    const LatLon where = lf_bglPosition(data.u32(entry + 32, "parking entry"), data.u32(entry + 28, "parking entry"));
    if (!lf_isValidBglPosition(where)) {
      gf_addScanReportLine(format("lat/lon: {}, incorrect (skipped) ", gf_latLonText(where)));
      entry = next;
      continue;
    }
    const float heading = data.f32(entry + 8, "parking entry");
    if (!std::isfinite(heading)) {
      gf_addScanReportLine(format("skipped position {} with heading {:.1F}, in {}", id, heading, path));
      entry = next;
      continue;
    }
    bool marked = false;
    // Ids are claimed only after the other tests, so a skipped entry does not use one up. The set
    // belongs to the caller and can span several subrecords.
    if (!standIds.insert(id).second) {
      duplicate = true;
      bool placed = false;
      // The first stand keeps "A26", the next six become "A26a" to "A26f", and an eighth is
      // skipped with a warning.
      for (char suffix = 'a'; suffix <= 'f' && !placed; ++suffix) {
        std::string candidate = id + suffix;
        if (standIds.insert(candidate).second) {
          id = std::move(candidate);
          placed = true;
        }
      }
      if (!placed) {
        gf_addScanReportLine(format("{}Warning more then 6 the same ids {}, in {}", logWarningPrefix, id, path));
        entry = next;
        continue;
      }
      marked = true;
    }
    ParkingPosition stand = ParkingPosition::make(std::move(id), {}, where.lat, where.lon, lf_headingRadians(heading),
                                                  static_cast<double>(radius), type == 5, type <= 7, false);
    stand.duplicateMark = marked;
    airport.stands.push_back(std::move(stand));
    entry = next;
  }
}

}  // namespace hvl
