#pragma once
// A strict reader of the comma-separated tables in data/: RFC 4180 quoting (fields in double
// quotes may hold commas, line ends and doubled quotes), CR LF or LF line ends, a header row.
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hvl::fixtures {

// Its text names the source and the line: "airports.csv:12: ...".
class CsvError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CsvRow {
  std::size_t line = 0;  // where the row starts, counted from 1
  std::vector<std::string> fields;
};

struct CsvTable {
  std::string source;
  std::vector<std::string> header;
  std::vector<CsvRow> rows;  // every row has as many fields as the header

  // The index of a header column; throws CsvError when the header lacks it.
  std::size_t column(std::string_view name) const;
  // Throws CsvError naming the row's line.
  [[noreturn]] void fail(const CsvRow& row, std::string_view what) const;
};

// Blank lines are skipped; a leading UTF-8 byte order mark is dropped.
CsvTable parseCsv(std::string_view text, const std::string& source);
CsvTable readCsv(const std::filesystem::path& file);

}  // namespace hvl::fixtures
