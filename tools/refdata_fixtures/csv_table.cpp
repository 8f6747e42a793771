/*
 * Parses comma-separated text in one forward pass into a header and rows of equal width. readCsv
 * loads a file and hands it to parseCsv, which pulls records from a CsvParser until the text ends.
 * The parser's methods share a position and a line counter, and whichever method consumes a line
 * end must also advance the counter, or rows and messages name the wrong line. The first fault
 * throws a CsvError, so a caller gets a whole table or none.
 */
#include "refdata_fixtures/csv_table.h"

#include <fstream>
#include <sstream>

#include "platform/format.h"

namespace hvl::fixtures {

namespace {

class CsvParser {
 public:
  CsvParser(std::string_view text, const std::string& source) : text_(text), source_(source) {
    // The mark is three bytes long. Left in place it would become part of the first header name,
    // and column() would not find that name.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  // The next record, or false at the end of the text.
  bool next(CsvRow& row) {
    while (pos_ < text_.size() && atLineEnd()) skipLineEnd();  // blank lines
    if (pos_ >= text_.size()) return false;
    // Taken after the blank lines and before the fields, since a quoted field with line ends in it
    // moves line_ on.
    row.line = line_;
    row.fields.clear();
    for (;;) {
      row.fields.push_back(field());
      if (pos_ >= text_.size()) return true;
      if (text_[pos_] == ',') {
        // Another field follows a comma in any case, so "a," gives two fields, the second empty.
        ++pos_;
        continue;
      }
      skipLineEnd();
      return true;
    }
  }

 private:
  bool atLineEnd() const { return text_[pos_] == '\n' || text_[pos_] == '\r'; }

  void skipLineEnd() {
    if (text_[pos_] == '\r') {
      ++pos_;
      if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    } else {
      ++pos_;
    }
    ++line_;
  }

  [[noreturn]] void fail(std::size_t line, std::string_view what) const {
    throw CsvError(hvl::format("{}:{}: {}", source_, line, what));
  }

  std::string field() {
    std::string value;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      // Kept for the message: an unclosed quote is noticed at the end of the text, perhaps far
      // below the line where it opened.
      const std::size_t startLine = line_;
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size()) fail(startLine, "quoted field not closed");
        const char c = text_[pos_];
        if (c == '"') {
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
            value.push_back('"');
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        // CR LF inside quotes counts once, at the LF; a CR counts by itself when no LF follows.
        // The characters stay in the value either way.
        if (c == '\n') ++line_;
        if (c == '\r' && !(pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n')) ++line_;
        value.push_back(c);
        ++pos_;
      }
      if (pos_ < text_.size() && text_[pos_] != ',' && !atLineEnd())
        fail(line_, "text after the closing quote of a field");
      return value;
    }
    while (pos_ < text_.size() && text_[pos_] != ',' && !atLineEnd()) {
      if (text_[pos_] == '"') fail(line_, "quote inside an unquoted field");
      value.push_back(text_[pos_++]);
    }
    return value;
  }

  // The parser holds a view and a reference, so the text and the source name must outlive it.
  std::string_view text_;
  const std::string& source_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
};

}  // namespace

std::size_t CsvTable::column(std::string_view name) const {
  for (std::size_t i = 0; i < header.size(); ++i)
    if (header[i] == name) return i;
  throw CsvError(hvl::format("{}:1: no column \"{}\"", source, name));
}

void CsvTable::fail(const CsvRow& row, std::string_view what) const {
  throw CsvError(hvl::format("{}:{}: {}", source, row.line, what));
}

CsvTable parseCsv(std::string_view text, const std::string& source) {
  CsvTable table;
  table.source = source;
  CsvParser parser(text, table.source);
  CsvRow row;
  if (!parser.next(row)) throw CsvError(hvl::format("{}:1: no header row", source));
  // The moved-from row can be used again because next() clears its fields before filling them.
  table.header = std::move(row.fields);
  while (parser.next(row)) {
    if (row.fields.size() != table.header.size())
      table.fail(row, hvl::format("{} fields where the header has {}", row.fields.size(), table.header.size()));
    table.rows.push_back(row);
  }
  return table;
}

CsvTable readCsv(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw CsvError(hvl::format("{}: cannot be opened", file.string()));
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file passes this test, as failing to insert anything marks text and not in; parseCsv
  // then reports the absent header row.
  if (in.bad()) throw CsvError(hvl::format("{}: read error", file.string()));
  return parseCsv(text.str(), file.string());
}

}  // namespace hvl::fixtures
