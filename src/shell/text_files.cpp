#include "shell/text_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/format.h"
#include "platform/os/text_convert.h"
#include "shell/log.h"
#include "shell/status_line.h"

namespace hvl {
namespace {

// A Windows text-mode read turns CR LF into LF; files that came here from Windows keep the CR.
void lf_stripCr(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

// Reads to the end of the stream; false when a read error (not the end of the file) stopped it.
template <typename Sink>
bool lf_readNarrowLines(std::ifstream& stream, Sink&& sink) {
  if (!stream.is_open()) return false;
  std::string line;
  while (std::getline(stream, line)) {
    lf_stripCr(line);
    sink(std::move(line));
  }
  const bool complete = !stream.bad();
  stream.clear();
  return complete;
}

std::runtime_error lf_readError(const std::filesystem::path& path, int err) {
  if (err == 0) return std::runtime_error(hvl::format("cannot read file {}", path.string()));
  return std::runtime_error(hvl::format("cannot read file {}: {}", path.string(), std::strerror(err)));
}

// The raw bytes of a UTF-16 file; lf_readUtf16Lines takes the byte order from its mark.
std::ifstream lf_openUtf16Stream(const std::filesystem::path& path) {
  return std::ifstream(path, std::ios::in | std::ios::binary);
}

// Decodes the whole stream (little endian after FF FE, else big endian, the mark dropped) and
// appends its lines as UTF-8. Throws os::ConversionError for invalid UTF-16, std::runtime_error
// for a read error; the lines before the failure stay appended.
void lf_readUtf16Lines(std::ifstream& stream, const std::filesystem::path& path, std::vector<std::string>& lines) {
  std::string bytes;
  char buffer[64 * 1024];
  errno = 0;
  for (;;) {
    stream.read(buffer, sizeof buffer);
    bytes.append(buffer, static_cast<std::size_t>(stream.gcount()));
    if (!stream) break;
  }
  if (stream.bad()) throw lf_readError(path, errno);

  const std::string_view all = bytes;
  bool bigEndian = true;
  std::size_t start = 0;
  if (all.size() >= 2 && all[0] == '\xFF' && all[1] == '\xFE') {
    bigEndian = false;
    start = 2;
  } else if (all.size() >= 2 && all[0] == '\xFE' && all[1] == '\xFF') {
    start = 2;
  }
  const std::u16string text = os::decodeUtf16Bytes(all.substr(start), bigEndian);

  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lineEnd = text.find(u'\n', pos);
    const auto end = lineEnd == std::u16string::npos ? text.size() : lineEnd;
    std::string line = os::utf16ToUtf8(std::u16string_view(text).substr(pos, end - pos));
    lf_stripCr(line);
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  // A stray last byte is half a code unit: the file was cut short or is no UTF-16 at all.
  if ((all.size() - start) % 2 != 0)
    throw os::ConversionError("invalid UTF-16: odd number of bytes", os::errorNoUnicodeTranslation);
}

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// Binary output, so that the bytes written are the bytes given; the state after close tells
// whether every write reached the file.
template <typename Writer>
bool lf_writeFile(const std::filesystem::path& path, Writer&& write) {
  std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out.is_open()) return false;
  write(out);
  out.flush();
  out.close();
  return !out.fail();
}

}  // namespace

RegularFileCheck gf_checkRegularFile(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  switch (status.type()) {
    case std::filesystem::file_type::regular:
      return {true, false, {}};
    case std::filesystem::file_type::not_found:
      return {false, true, "it does not exist"};
    case std::filesystem::file_type::directory:
      return {false, false, "it is a folder, not a file"};
    case std::filesystem::file_type::fifo:
      return {false, false, "it is a pipe, not a file"};
    case std::filesystem::file_type::socket:
      return {false, false, "it is a socket, not a file"};
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
      return {false, false, "it is a device, not a file"};
    default:
      if (ec) return {false, false, ec.message()};
      return {false, false, "it is not a regular file"};
  }
}

namespace {

// False when the path is no regular file; logged unless nothing is there, which is the callers'
// everyday case that they report in their own words.
bool lf_mayReadWhole(const std::filesystem::path& path) {
  const RegularFileCheck check = gf_checkRegularFile(path);
  if (!check.regular && !check.missing)
    gf_writeLogWarning(hvl::format("\"{}\" is not read: {}", path.string(), check.problem));
  return check.regular;
}

}  // namespace

TextFileReader::~TextFileReader() {
  if (stream_.is_open()) stream_.close();
}

bool TextFileReader::open(const std::filesystem::path& path) {
  if (!lf_mayReadWhole(path)) return false;
  stream_.open(path, std::ios::in);
  if (stream_.is_open()) return true;
  stream_.clear();
  return false;
}

bool TextFileReader::readLines(std::vector<std::string>& lines) {
  return lf_readNarrowLines(stream_, [&](std::string&& line) { lines.push_back(std::move(line)); });
}

bool TextFileReader::readLinesToList(std::list<std::string>& lines) {
  return lf_readNarrowLines(stream_, [&](std::string&& line) { lines.push_back(std::move(line)); });
}

std::vector<std::string>* TextFile::readLines(std::size_t reserveCount) {
  TextFileReader reader;
  if (!reader.open(path)) return nullptr;
  lines.reserve(reserveCount);
  // A list cut short by a read error would pass for the whole file.
  if (!reader.readLines(lines)) return nullptr;
  return lines.empty() ? nullptr : &lines;
}

std::int32_t gf_detectEncoding(const std::filesystem::path& path) {
  if (const RegularFileCheck check = gf_checkRegularFile(path); !check.regular && !check.missing) {
    gf_writeLog(hvl::format("cannot open file {} for character encoding: {}", path.string(), check.problem));
    return encodingOpenFailed;
  }
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    const int err = errno;
    gf_writeLog(hvl::format("cannot open file {} for character encoding, err: {}", path.string(), err));
    return encodingOpenFailed;
  }
  unsigned char mark[2] = {0, 0};
  if (std::fread(mark, 1, 2, file.get()) != 2) return encodingNoMark;
  if (mark[0] == 0xFF && mark[1] == 0xFE) return encodingUtf16Le;
  if (mark[0] == 0xFE && mark[1] == 0xFF) return encodingUtf16Be;
  if (mark[0] == 0xEF && mark[1] == 0xBB) return encodingUtf8Mark;
  return encodingNoMark;
}

bool gf_readTextByEncoding(std::int32_t code, const std::filesystem::path& path, std::vector<std::string>& lines) {
  switch (code) {
    case encodingNoMark:
    case encodingUtf8Mark: {
      TextFileReader reader;
      if (!reader.open(path)) return false;
      const std::size_t first = lines.size();
      errno = 0;
      if (!reader.readLines(lines)) throw lf_readError(path, errno);
      if (code == encodingUtf8Mark && lines.size() > first)
        lines[first].erase(0, std::min<std::size_t>(3, lines[first].size()));
      return true;
    }
    case encodingUtf16Le:
    case encodingUtf16Be: {
      if (!lf_mayReadWhole(path)) return false;
      std::ifstream stream = lf_openUtf16Stream(path);
      if (!stream.is_open()) return false;
      try {
        lf_readUtf16Lines(stream, path, lines);
        return true;
      } catch (const os::ConversionError& e) {
        gf_showNotice(hvl::format("conversion from error from utf16 to utf8, code: {}", e.code()), true);
      } catch (const std::runtime_error& e) {
        gf_showNotice(std::string("conversion from error from utf16 to utf8: ") + e.what(), true);
      }
      return false;
    }
    default:
      return false;
  }
}

bool gf_readExtTextFileToStringVector(const std::filesystem::path& path, std::vector<std::string>& lines) {
  try {
    const std::int32_t code = gf_detectEncoding(path);
    if (code == encodingOpenFailed) return false;
    return gf_readTextByEncoding(code, path, lines);
  } catch (const std::exception& e) {
    // Whatever was read is only part of the file.
    gf_writeLog(hvl::format("gf_readExtTextFileToStringVector {}", e.what()));
    return false;
  }
}

bool gf_writeTextFile(std::string_view text, const std::filesystem::path& path, bool withLineEnd) {
  return lf_writeFile(path, [&](std::ofstream& out) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (withLineEnd) out << "\r\n";
  });
}

bool gf_writeLines(const std::vector<std::string>& lines, const std::filesystem::path& path) {
  return lf_writeFile(path, [&](std::ofstream& out) {
    for (const auto& line : lines) {
      // A line break inside a line (banner lines carry them) gets the same CR LF as the rest.
      for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\n' && (i == 0 || line[i - 1] != '\r')) out.put('\r');
        out.put(line[i]);
      }
      out << "\r\n";
    }
  });
}

}  // namespace hvl
