/*
 * Turns a tree of sections, records and subrecords into the bytes of one file. The text is built
 * as three strings, headers, tables and data, whose start offsets are worked out first, because
 * the tables carry absolute positions. Records are built from the inside out: a body is encoded,
 * then withHeader puts the id and size in front. An override replaces just the number written,
 * while the bytes and the reported layout still follow the real contents. The put functions then
 * patch finished bytes at those layout offsets, and writeBytes stores the result.
 */
#include "bgl_writer/bgl_writer.h"

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>

namespace hvl::bglfix {

namespace {

constexpr double latitudeUnit = 180.0 / 536870912.0;   // degrees per word step, 2^29 steps
constexpr double longitudeUnit = 360.0 / 805306368.0;  // 3 x 2^28 steps

// Low byte first: 0x1234 becomes 34 12. Bits above the sixteenth are dropped without an error.
void appendU16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void appendU32(std::string& out, std::uint32_t value) {
  appendU16(out, value & 0xFFFF);
  appendU16(out, value >> 16);
}

// The bit pattern is copied, not the number converted, so NaN and infinity can be written too.
// 1.0F is 0x3F800000 and is stored as 00 00 80 3F.
void appendFloat(std::string& out, float value) { appendU32(out, std::bit_cast<std::uint32_t>(value)); }

void appendZeros(std::string& out, std::size_t count) { out.append(count, '\0'); }

// A record or subrecord header with its size filled in once the body is known.
std::string withHeader(std::uint16_t id, const std::string& body, std::optional<std::uint32_t> sizeOverride) {
  std::string out;
  appendU16(out, id);
  // The size includes the 6 header bytes (2 for the id, 4 for the size), so a 30-byte body gives
  // 36. With an override the body is still appended in full.
  const auto size = sizeOverride.value_or(static_cast<std::uint32_t>(6 + body.size()));
  appendU32(out, size);
  out += body;
  return out;
}

// A raw word skips the encoder and with it the range check, so the position beside it may then
// hold anything.
std::uint32_t wordOrEncoded(std::optional<std::uint32_t> raw, double value, std::uint32_t (*encode)(double)) {
  return raw ? *raw : encode(value);
}

// The padding counts the header as well: a 4-letter text makes 10 bytes and gets two NULs, a
// 6-letter text makes 12 and gets none.
std::string nameBody(const Name& name) {
  std::string body = name.text;
  // NUL padding up to whole words, as compilers lay it out.
  while ((body.size() + 6) % 4 != 0) body.push_back('\0');
  return body;
}

// Offsets here count from the start of the subrecord, header included. The longitude lands at 12,
// the latitude at 16, the width at 28 and the heading at 32, 36 bytes in total.
std::string helipadBody(const Helipad& pad) {
  std::string body;
  appendZeros(body, 6);  // offsets 6..11
  appendU32(body, wordOrEncoded(pad.longitudeWord, pad.longitude, &longitudeWord));
  appendU32(body, wordOrEncoded(pad.latitudeWord, pad.latitude, &latitudeWord));
  appendZeros(body, 8);  // offsets 20..27
  appendFloat(body, pad.width);
  appendFloat(body, pad.heading);
  return body;
}

std::string parkingBody(const ParkingList& list, bool later) {
  std::string body;
  appendU16(body, list.countOverride.value_or(static_cast<std::uint16_t>(list.entries.size())));
  for (const Parking& p : list.entries) {
    // Checked before packing, because a value too wide would spill into the bits of its neighbour.
    if (p.nameCode > 63 || p.type > 15 || p.number > 4095) throw EncodeError("parking field out of its bits");
    // An override changes the count byte alone; the loop at the end of the entry still writes the
    // codes the list really holds.
    const std::uint32_t count = p.airlineCountOverride.value_or(static_cast<std::uint32_t>(p.airlineCodes.size()));
    if (count > 255) throw EncodeError("more than 255 airline codes");
    // With name code 10, type 4, number 1 and no codes the word is 0x0A + 0x400 + 0x1000 = 0x140A.
    appendU32(body, p.nameCode | (p.type << 8) | (p.number << 12) | (count << 24));
    appendFloat(body, p.radius);
    appendFloat(body, p.heading);
    appendZeros(body, 16);  // words 3-6
    appendU32(body, wordOrEncoded(p.longitudeWord, p.longitude, &longitudeWord));
    appendU32(body, wordOrEncoded(p.latitudeWord, p.latitude, &latitudeWord));
    // The later entry has one more word before its codes, so it takes 40 bytes plus the codes
    // instead of 36.
    if (later) appendU32(body, 0);
    for (std::uint32_t code : p.airlineCodes) appendU32(body, code);
  }
  return body;
}

std::string subrecordBytes(const Subrecord& sub, bool later) {
  if (const auto* name = std::get_if<Name>(&sub)) return withHeader(nameId, nameBody(*name), name->sizeOverride);
  if (const auto* pad = std::get_if<Helipad>(&sub)) return withHeader(helipadId, helipadBody(*pad), std::nullopt);
  if (const auto* list = std::get_if<ParkingList>(&sub))
    return withHeader(later ? parkingLaterId : parkingId, parkingBody(*list, later), list->sizeOverride);
  // The three other alternatives are ruled out above, so this get finds its type.
  const auto& raw = std::get<RawSubrecord>(sub);
  return withHeader(raw.id, raw.payload, raw.sizeOverride);
}

// The record bytes; subrecordStarts receives the subrecords' offsets within the record.
std::string airportBytes(const Airport& airport, std::vector<std::uint64_t>& subrecordStarts) {
  const std::size_t fixed = airport.laterLayout ? 60 : 56;
  std::string body;
  appendZeros(body, 14);  // offsets 6..19
  appendU32(body, altitudeWord(airport.altitudeMillimetres));
  appendZeros(body, 16);  // offsets 24..39
  appendU32(body, airport.identWordOverride ? *airport.identWordOverride : identWord(airport.ident));
  // The body holds 14 + 4 + 16 + 4 = 38 bytes here. With the 6 of the header still to come, 12
  // zeros fill the fixed part to 56, or 16 fill it to 60.
  appendZeros(body, fixed - 6 - body.size());
  for (const Subrecord& sub : airport.subrecords) {
    // The header is not in the body yet, hence the 6. The first subrecord therefore starts at 56
    // or 60.
    subrecordStarts.push_back(6 + body.size());
    body += subrecordBytes(sub, airport.laterLayout);
  }
  return withHeader(airport.laterLayout ? airportLaterId : airportId, body, airport.sizeOverride);
}

}  // namespace

// Words count from the north pole southwards: 90 gives 0, the equator 2^28 = 268435456 and -90
// gives 2^29. The negated test also refuses NaN, which fails both comparisons.
std::uint32_t latitudeWord(double latitude) {
  if (!(latitude >= -90.0 && latitude <= 90.0)) throw EncodeError("latitude outside -90..90");
  return static_cast<std::uint32_t>(std::llround((90.0 - latitude) / latitudeUnit));
}

// Words count eastwards from -180, so 0 degrees gives 402653184. The two ends stay distinct: -180
// is 0 and 180 is 805306368.
std::uint32_t longitudeWord(double longitude) {
  if (!(longitude >= -180.0 && longitude <= 180.0)) throw EncodeError("longitude outside -180..180");
  return static_cast<std::uint32_t>(std::llround((longitude + 180.0) / longitudeUnit));
}

// "EDDK" has the digits 16, 15, 15, 22, which make 900204; shifted left by five that is 28806528.
// An empty ident leaves just the low bits.
std::uint32_t identWord(std::string_view ident, std::uint32_t lowBits) {
  if (lowBits > 31) throw EncodeError("more than five low bits");
  std::uint64_t value = 0;
  for (char c : ident) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0') + 2;
    } else if (c >= 'A' && c <= 'Z') {
      digit = static_cast<std::uint32_t>(c - 'A') + 12;
    } else {
      throw EncodeError("ident character not codable: " + std::string(1, c));
    }
    value = value * 38 + digit;
  }
  // 27 bits remain above the low five. Five characters fit, as 38^5 = 79235168 is below 2^27, but
  // six give at least 2 x 38^5 = 158470336 and throw.
  if (value > (std::numeric_limits<std::uint32_t>::max() >> 5)) throw EncodeError("ident too long");
  return static_cast<std::uint32_t>(value << 5) | lowBits;
}

std::uint32_t altitudeWord(std::int64_t millimetres) {
  if (millimetres < std::numeric_limits<std::int32_t>::min() || millimetres > std::numeric_limits<std::int32_t>::max())
    throw EncodeError("altitude outside 32 bits");
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(millimetres));
}

Written write(const File& file) {
  Written out;
  const std::size_t sectionCount = file.sections.size();
  std::string tables;
  std::string data;
  const std::uint64_t tablesStart = headerBytes + sectionHeaderBytes * sectionCount;
  std::uint64_t tablesSize = 0;
  // Summed ahead of the main loop, since the data offsets written into the tables depend on the
  // size of the tables. One section with a 16-byte entry puts its table at 76 and its data at 92.
  for (const Section& s : file.sections) tablesSize += s.twentyByteEntries ? 20 : 16;
  const std::uint64_t dataStart = tablesStart + tablesSize;

  std::string headers;
  appendU32(headers, 0x19920201);
  // This is just the number in the field; the header takes headerBytes whatever it says.
  appendU32(headers, file.headerSize);
  appendZeros(headers, 12);
  appendU32(headers, file.sectionCountOverride.value_or(static_cast<std::uint32_t>(sectionCount)));
  appendZeros(headers, headerBytes - headers.size());

  for (const Section& section : file.sections) {
    const std::uint64_t tableOffset = tablesStart + tables.size();
    const std::uint64_t sectionData = dataStart + data.size();
    std::uint32_t recordCount = 0;
    for (const Record& record : section.records) {
      const std::uint64_t at = dataStart + data.size();
      out.layout.records.push_back(at);
      std::vector<std::uint64_t> subs;
      if (const auto* airport = std::get_if<Airport>(&record)) {
        std::vector<std::uint64_t> starts;
        data += airportBytes(*airport, starts);
        for (std::uint64_t s : starts) subs.push_back(at + s);
      } else {
        const auto& other = std::get<OtherRecord>(record);
        data += withHeader(other.id, other.payload, other.sizeOverride);
      }
      // Pushed for other records too, as an empty list, so that subrecords[i] belongs to
      // records[i].
      out.layout.subrecords.push_back(std::move(subs));
      ++recordCount;
    }
    const std::uint64_t sectionDataSize = dataStart + data.size() - sectionData;

    // The headers string begins the file, so its length before the appends is the absolute offset
    // of this section header.
    out.layout.sectionHeaders.push_back(headers.size());
    appendU32(headers, section.type);
    appendU32(headers, section.twentyByteEntries ? 0x10001 : 0x1);
    appendU32(headers, 1);
    appendU32(headers, static_cast<std::uint32_t>(tableOffset));
    appendU32(headers, section.twentyByteEntries ? 20 : 16);

    out.layout.subsectionTables.push_back(tableOffset);
    appendU32(tables, section.type);
    appendU32(tables, recordCount);
    appendU32(tables, static_cast<std::uint32_t>(sectionData));
    appendU32(tables, static_cast<std::uint32_t>(sectionDataSize));
    if (section.twentyByteEntries) appendU32(tables, 0);
  }
  // The order has to match the offsets worked out above.
  out.bytes = headers + tables + data;
  return out;
}

File singleSection(std::vector<Airport> airports) {
  File file;
  Section section;
  for (Airport& a : airports) section.records.emplace_back(std::move(a));
  file.sections.push_back(std::move(section));
  return file;
}

void putU16(std::string& bytes, std::uint64_t offset, std::uint16_t value) {
  if (offset + 2 > bytes.size()) throw std::out_of_range("patch outside the file");
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

void putU32(std::string& bytes, std::uint64_t offset, std::uint32_t value) {
  putU16(bytes, offset, static_cast<std::uint16_t>(value & 0xFFFF));
  putU16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

void putFloat(std::string& bytes, std::uint64_t offset, float value) {
  putU32(bytes, offset, std::bit_cast<std::uint32_t>(value));
}

void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // One check after close covers a failed open, a failed write and a failed final flush.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace hvl::bglfix
