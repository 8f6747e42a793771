// Zip archives and the update host tree.
#include <zip.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "platform/format.h"
#include "platform/os/atomic_file.h"
#include "refdata_fixtures/reference_fixtures.h"

namespace hvl::fixtures {

namespace {

// Entry times are fixed, so the same entries give the same archive bytes.
constexpr time_t entryTime = 1767225600;  // 2026-01-01 00:00 UTC

// Closes an archive without writing its changes. It runs when an exception leaves writeZip between
// zip_open and a successful zip_close.
struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

// Removes the temporary archive unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    // The error_code form keeps the destructor from throwing, which would end the program if
    // another exception were already on its way.
    std::error_code ec;
    if (!kept_) std::filesystem::remove(path_, ec);
  }
  // A copy would remove the same path a second time, possibly after the original had been told to
  // keep it.
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

[[noreturn]] void zipFailure(const std::filesystem::path& file, const char* step, zip_t* archive) {
  // The message belongs to the archive, so it is formatted into the exception before unwinding
  // discards the archive.
  throw std::runtime_error(hvl::format("{}: {} failed: {}", file.string(), step, zip_strerror(archive)));
}

void writeText(const std::filesystem::path& file, const std::string& text) {
  if (!os::writeFileAtomically(file, text))
    throw std::runtime_error(hvl::format("{} could not be written", file.string()));
}

}  // namespace

void writeZip(const std::filesystem::path& zipFile, const std::vector<std::pair<std::string, std::string>>& entries) {
  // The 4 signature bytes and 18 zero bytes below make a valid archive of 22 bytes.
  if (entries.empty()) {
    // libzip removes an archive left without entries; write the bare end record instead.
    writeText(zipFile, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    return;
  }
  // Declared before the archive, so it is destroyed after it: on an error libzip lets go of the
  // archive first and the temporary file is removed next.
  TemporaryFile temporary(os::temporarySibling(zipFile));
  int error = 0;
  ZipPtr archive(zip_open(temporary.path().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!archive) {
    // There is no archive to ask when opening fails, so the text is made from the bare code and
    // copied before zip_error_fini frees it.
    zip_error_t details;
    zip_error_init_with_code(&details, error);
    const std::string text = zip_error_strerror(&details);
    zip_error_fini(&details);
    throw std::runtime_error(hvl::format("{}: cannot be created: {}", temporary.path().string(), text));
  }
  for (const auto& [name, content] : entries) {
    zip_int64_t index = -1;
    // A name ending in '/' becomes a folder entry, and its content is ignored.
    if (!name.empty() && name.back() == '/') {
      index = zip_dir_add(archive.get(), name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The entries outlive zip_close, so the source may point into them.
      SourcePtr source(zip_source_buffer(archive.get(), content.data(), content.size(), 0));
      if (!source) zipFailure(zipFile, "zip_source_buffer", archive.get());
      index = zip_file_add(archive.get(), name.c_str(), source.get(), ZIP_FL_ENC_UTF_8);
      // Ownership passes only when adding succeeds. After a failure the source is still ours and
      // SourcePtr frees it; freeing it after a success would free it twice.
      if (index >= 0) (void)source.release();  // the archive owns it now
    }
    if (index < 0) zipFailure(zipFile, "adding an entry", archive.get());
    // The index is known not to be negative here, so the cast keeps its value. Without this call
    // the entries would carry the time of the run.
    if (zip_file_set_mtime(archive.get(), static_cast<zip_uint64_t>(index), entryTime, 0) < 0)
      zipFailure(zipFile, "zip_file_set_mtime", archive.get());
  }
  // The contents are read and written here. If that fails the archive stays open and owned by the
  // pointer, so its error can still be read and it is then discarded.
  if (zip_close(archive.get()) < 0) zipFailure(zipFile, "zip_close", archive.get());
  (void)archive.release();  // closed and freed by zip_close
  std::error_code ec;
  // The target name is touched only once the archive is complete, so a failure before this point
  // leaves an existing zipFile as it was.
  std::filesystem::rename(temporary.path(), zipFile, ec);
  if (ec) throw std::runtime_error(hvl::format("{} could not be renamed: {}", zipFile.string(), ec.message()));
  // Must follow the rename check, or a failed rename would leave the temporary file behind.
  temporary.keep();
}

std::vector<std::filesystem::path> writeUpdateHostTree(const std::filesystem::path& root, const ReferenceSet& set,
                                                       const HostTreeOptions& options) {
  // The version becomes part of a file name.
  if (options.version.empty() || options.version.find_first_of("/\\") != std::string::npos || options.version == "." ||
      options.version == "..")
    throw std::invalid_argument(hvl::format("version \"{}\" cannot name an installer archive", options.version));
  // Each path is added just before its file is written, so written.back() is the current target.
  // The caller gets the paths in the order of writing.
  std::vector<std::filesystem::path> written;
  const auto release = root / "release";
  std::filesystem::create_directories(release);
  std::filesystem::create_directories(root / "P3D" / "archive" / "stock");

  written.push_back(release / "version_P3D.json");
  // The version text also goes into the archive name below, so the two agree.
  writeText(written.back(), options.version + "\r\n");
  if (options.withInstaller) {
    written.push_back(release / hvl::format("setup_VNTR_P3D_d_v{}.zip", options.version));
    writeZip(written.back(), {{"install_new_version.exe", options.installerBytes}});
  }
  written.push_back(root / "dbase.zip");
  writeZip(written.back(), {{"temp2.xml", temp2Xml(set)}});
  written.push_back(root / "AIG-regcodes.zip");
  // An empty list means the default titles made from the set, not an archive without titles.
  const auto titles = options.aigTitles.empty() ? defaultAigTitles(set) : options.aigTitles;
  writeZip(written.back(), {{"AIG-regcodes.xml", aigRegcodesXml(set, titles)}});
  for (const ArchiveParkingFile& file : archiveParkingFiles()) {
    written.push_back(archiveFilePath(root, file));
    // Parking files lie in different folders by publisher; creating a folder that exists already
    // is no error.
    std::filesystem::create_directories(written.back().parent_path());
    writeText(written.back(), archiveParkingFileXml(file));
  }
  return written;
}

}  // namespace hvl::fixtures
