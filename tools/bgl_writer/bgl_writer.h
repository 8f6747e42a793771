#pragma once
// Writes scenery .BGL files the way the program's airport reader expects them: the inverse of
// its decoders, for test fixtures and generated scenery sets. Also writes broken files (cut
// short, counts and sizes that overflow, non-finite fields) through raw overrides and patches.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hvl::bglfix {

inline constexpr std::uint16_t airportId = 0x3C;
inline constexpr std::uint16_t airportLaterId = 0xAB;
inline constexpr std::uint16_t nameId = 0x19;
inline constexpr std::uint16_t helipadId = 0x26;
inline constexpr std::uint16_t parkingId = 0x3D;
inline constexpr std::uint16_t parkingLaterId = 0xAD;
inline constexpr std::uint32_t headerBytes = 56;
inline constexpr std::uint32_t sectionHeaderBytes = 20;
inline constexpr std::uint32_t airportSectionType = 3;

// Thrown when a value cannot be carried by the coded form.
class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The coordinate words: latitude = 90 - w x 180 / 2^29, longitude = w x 360 / (3 x 2^28) - 180,
// rounded to the nearest word. Out-of-range positions throw; raw words are set directly.
std::uint32_t latitudeWord(double latitude);
std::uint32_t longitudeWord(double longitude);
// The packed ident: base-38 digits ('0'..'9' as 2..11, 'A'..'Z' as 12..37) shifted left by 5;
// lowBits fills the five bits below. Any other character throws.
std::uint32_t identWord(std::string_view ident, std::uint32_t lowBits = 0);
// The altitude word of a record: millimetres as a 32-bit two's complement number.
std::uint32_t altitudeWord(std::int64_t millimetres);

struct Parking {
  std::uint32_t nameCode = 10;  // 6 bits
  std::uint32_t type = 4;       // 4 bits
  std::uint32_t number = 1;     // 12 bits
  std::vector<std::uint32_t> airlineCodes;
  float radius = 20.0F;   // metres
  float heading = 90.0F;  // degrees
  double latitude = 50.0;
  double longitude = 7.0;
  std::optional<std::uint32_t> latitudeWord;          // replaces the encoded latitude
  std::optional<std::uint32_t> longitudeWord;         // replaces the encoded longitude
  std::optional<std::uint32_t> airlineCountOverride;  // the count byte, whatever the list holds
};

struct ParkingList {
  std::vector<Parking> entries;
  std::optional<std::uint16_t> countOverride;
  std::optional<std::uint32_t> sizeOverride;
};

struct Helipad {
  double latitude = 50.0;
  double longitude = 7.0;
  float width = 20.0F;   // metres
  float heading = 0.0F;  // degrees
  std::optional<std::uint32_t> latitudeWord;
  std::optional<std::uint32_t> longitudeWord;
};

// The name's bytes follow the 6-byte header; NUL bytes pad the subrecord to whole words
// unless the size is given.
struct Name {
  std::string text;
  std::optional<std::uint32_t> sizeOverride;
};

// Any other subrecord: its id and the bytes after the 6-byte header.
struct RawSubrecord {
  std::uint16_t id = 0x99;
  std::string payload;
  std::optional<std::uint32_t> sizeOverride;
};

using Subrecord = std::variant<Name, Helipad, ParkingList, RawSubrecord>;

struct Airport {
  bool laterLayout = false;  // record id 0xAB (fixed part 60 bytes) instead of 0x3C (56)
  std::string ident = "EDDK";
  std::optional<std::uint32_t> identWordOverride;
  std::int64_t altitudeMillimetres = 0;
  std::vector<Subrecord> subrecords;
  std::optional<std::uint32_t> sizeOverride;
};

// A record the reader steps over: id and the bytes after the 6-byte header.
struct OtherRecord {
  std::uint16_t id = 0x22;
  std::string payload;
  std::optional<std::uint32_t> sizeOverride;
};

using Record = std::variant<Airport, OtherRecord>;

struct Section {
  std::uint32_t type = airportSectionType;
  bool twentyByteEntries = false;  // flags bit 16
  std::vector<Record> records;
};

struct File {
  std::uint32_t headerSize = headerBytes;
  std::optional<std::uint32_t> sectionCountOverride;
  std::vector<Section> sections;
};

// Where the writer put things, so that tests can patch one field.
struct Layout {
  std::vector<std::uint64_t> sectionHeaders;
  std::vector<std::uint64_t> subsectionTables;
  std::vector<std::uint64_t> records;                  // every record, in file order
  std::vector<std::vector<std::uint64_t>> subrecords;  // per record, its subrecords
};

struct Written {
  std::string bytes;
  Layout layout;
};

Written write(const File& file);

// A file with one airport section holding the given airports.
File singleSection(std::vector<Airport> airports);

// Patches of a written file (little endian); the offset must lie inside.
void putU16(std::string& bytes, std::uint64_t offset, std::uint16_t value);
void putU32(std::string& bytes, std::uint64_t offset, std::uint32_t value);
void putFloat(std::string& bytes, std::uint64_t offset, float value);

// Writes the bytes to the path, replacing it; throws when the file cannot be written.
void writeBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace hvl::bglfix
