#pragma once
// Reading the program's own narrow text files and files of outside origin in any of their
// encodings, and writing texts and line lists into report files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace hvl {

// Results of gf_detectEncoding, taken from a file's first two bytes.
inline constexpr std::int32_t encodingNoMark = 0;      // ANSI or plain UTF-8
inline constexpr std::int32_t encodingUtf16Le = 1;     // FF FE
inline constexpr std::int32_t encodingUtf16Be = 2;     // FE FF
inline constexpr std::int32_t encodingUtf8Mark = 3;    // EF BB
inline constexpr std::int32_t encodingOpenFailed = 5;  // the file could not be opened

// Whether a path may be read whole: a regular file, or a link to one. Anything else is refused
// before it is opened: a parser sizes its buffer from the length a folder reports, and a pipe or
// a device may never end.
struct RegularFileCheck {
  bool regular = false;
  bool missing = false;  // nothing by that name
  std::string problem;   // why the path is refused, for the log ("it is a folder", ...)
};
RegularFileCheck gf_checkRegularFile(const std::filesystem::path& path);

// A line reader over one narrow text file. Lines end in LF or CR LF; neither is kept.
class TextFileReader {
 public:
  TextFileReader() = default;
  virtual ~TextFileReader();
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;

  // True when the file is open. A path that is no regular file is not opened; that is logged.
  bool open(const std::filesystem::path& path);
  // Append every line of the file. False when the reader is not open or a read error stopped it
  // part way; the lines read before the error stay appended.
  bool readLines(std::vector<std::string>& lines);
  bool readLinesToList(std::list<std::string>& lines);

 private:
  std::ifstream stream_;
};

// A file path with its lines.
struct TextFile {
  std::filesystem::path path;
  std::vector<std::string> lines;

  // Appends the file's lines to `lines`, reserving reserveCount entries first. Returns &lines, or
  // null when the file cannot be opened or fully read, or `lines` is empty afterwards.
  std::vector<std::string>* readLines(std::size_t reserveCount);
};

// One of the encoding codes above; an unopenable file is logged.
std::int32_t gf_detectEncoding(const std::filesystem::path& path);

// Appends the file's lines, as UTF-8, read per the encoding code. False when the file cannot be
// opened, for malformed UTF-16 or a read error of a UTF-16 file (both shown as a notice), and for
// an unknown code. A read error of a narrow file (codes 0 and 3) throws std::runtime_error.
bool gf_readTextByEncoding(std::int32_t code, const std::filesystem::path& path, std::vector<std::string>& lines);

// Detects the encoding and reads the file's lines as UTF-8. True only when the whole file was read.
bool gf_readExtTextFileToStringVector(const std::filesystem::path& path, std::vector<std::string>& lines);

// Replaces the file's content with the text, byte for byte, and a CR LF when withLineEnd is set.
// False when the file cannot be opened or a write fails.
bool gf_writeTextFile(std::string_view text, const std::filesystem::path& path, bool withLineEnd);

// Replaces the file's content with the lines, each ending in CR LF. False when the file cannot be
// opened or a write fails.
bool gf_writeLines(const std::vector<std::string>& lines, const std::filesystem::path& path);

}  // namespace hvl
