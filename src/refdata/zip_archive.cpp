/*
 * Lists and unpacks the entries of a zip archive through libzip and reports its failures as
 * ZipResult values. The constructor opens the archive or keeps the reason it could not. An entry
 * from entries() then goes to readText or streamTo, which differ only in the sink they pass to
 * lf_readEntry: its loop pulls the data in chunks and enforces the byte bound. An entry is found
 * by its index, so it must come from the same archive.
 */
#include "refdata/zip_archive.h"

#include <memory>
#include <vector>

#include <zip.h>

#include "platform/format.h"

namespace hvl {

namespace {

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

ZipResult lf_archiveError(zip_t* zip) {
  zip_error_t* error = zip_get_error(zip);
  ZipResult result{zip_error_code_zip(error), zip_error_strerror(error)};
  // A code of 0 would make the failure read as success.
  if (result.code == 0) result.code = ZIP_ER_INTERNAL;
  return result;
}

ZipResult lf_fileError(zip_file_t* file) {
  // Read errors are kept in the open entry, not in the archive; the text is copied before the
  // entry closes.
  zip_error_t* error = zip_file_get_error(file);
  ZipResult result{zip_error_code_zip(error), zip_error_strerror(error)};
  if (result.code == 0) result.code = ZIP_ER_READ;
  return result;
}

ZipResult lf_tooLarge(const ZipEntry& entry, std::uint64_t maxBytes) {
  return {ZipArchive::entryTooLarge, hvl::format("entry {} is larger than {} bytes", entry.name, maxBytes)};
}

}  // namespace

ZipArchive::ZipArchive(const std::filesystem::path& file) {
  int code = 0;
  zip_ = zip_open(file.c_str(), ZIP_RDONLY, &code);
  if (zip_ == nullptr) {
    // No archive exists to ask for its error, so the text is built from the bare code.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    openError_ = zip_error_strerror(&error);
    zip_error_fini(&error);
  }
}

ZipArchive::~ZipArchive() {
  // Read-only: nothing to write back.
  if (zip_ != nullptr) zip_discard(zip_);
}

std::vector<ZipEntry> ZipArchive::entries() const {
  std::vector<ZipEntry> list;
  if (zip_ == nullptr) return list;
  const zip_int64_t count = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // An unreadable entry is skipped, so list positions can differ from index: if entry 1 of 3
    // fails, the second item has index 2.
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(i), 0, &stat) != 0) continue;
    ZipEntry entry;
    entry.index = static_cast<std::uint64_t>(i);
    if ((stat.valid & ZIP_STAT_NAME) != 0 && stat.name != nullptr) entry.name = stat.name;
    if ((stat.valid & ZIP_STAT_SIZE) != 0) entry.size = stat.size;
    list.push_back(std::move(entry));
  }
  return list;
}

template <typename Sink>
ZipResult ZipArchive::lf_readEntry(const ZipEntry& entry, std::size_t chunkBytes, std::uint64_t maxBytes,
                                   Sink&& sink) const {
  if (zip_ == nullptr) return {ZIP_ER_INVAL, "archive not open"};
  // The declared size can lie; the bytes are counted as they come too.
  if (entry.size > maxBytes) return lf_tooLarge(entry, maxBytes);
  const std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(zip_, entry.index, 0));
  if (!file) return lf_archiveError(zip_);
  // Reading into an empty buffer would return 0 and pass for the end of the entry.
  std::vector<char> buffer(chunkBytes == 0 ? 1 : chunkBytes);
  std::uint64_t total = 0;
  for (;;) {
    const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
    if (got < 0) return lf_fileError(file.get());
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    // Checked before the sink runs: with a bound of 100000 and chunks of 65536, the second full
    // chunk makes 131072 and is not handed over.
    if (total > maxBytes) return lf_tooLarge(entry, maxBytes);
    if (!sink(buffer.data(), static_cast<std::size_t>(got))) return {ZIP_ER_WRITE, "could not write the entry"};
  }
  return {};
}

ZipResult ZipArchive::readText(const ZipEntry& entry, std::string& text, std::uint64_t maxBytes) const {
  text.clear();
  if (entry.size <= maxBytes) text.reserve(static_cast<std::size_t>(entry.size));
  ZipResult result = lf_readEntry(entry, 1 << 16, maxBytes, [&text](const char* data, std::size_t size) {
    text.append(data, size);
    return true;
  });
  if (!result) text.clear();
  return result;
}

// After a failure, chunks already written stay in out; the caller must discard them.
ZipResult ZipArchive::streamTo(const ZipEntry& entry, std::ostream& out, std::size_t chunkBytes,
                               std::uint64_t maxBytes) const {
  return lf_readEntry(entry, chunkBytes, maxBytes, [&out](const char* data, std::size_t size) {
    out.write(data, static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
  });
}

}  // namespace hvl
