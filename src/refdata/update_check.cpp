#include "refdata/update_check.h"

#include <fstream>
#include <system_error>

#include <zip.h>

#include "platform/format.h"
#include "platform/os/atomic_file.h"
#include "refdata/zip_archive.h"
#include "shell/download.h"
#include "shell/errors.h"
#include "shell/log.h"
#include "shell/parameters.h"
#include "shell/status_line.h"
#include "shell/text_files.h"

namespace hvl {

const std::filesystem::path installerFile = "install_new_version.exe";

namespace {

constexpr std::size_t installerChunkBytes = 524288;
// Bounds on what an archive may unpack to, so that a hostile archive cannot fill the disk or
// the memory: far above any real installer or reference file.
constexpr std::uint64_t maxInstallerBytes = std::uint64_t{1} << 30;
constexpr std::uint64_t maxReferenceTextBytes = std::uint64_t{256} << 20;

bool lf_isFolderEntry(const ZipEntry& entry) { return !entry.name.empty() && entry.name.back() == '/'; }

void lf_removeIfExists(const std::filesystem::path& file) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(file, ec);
  if (ec) throw std::filesystem::filesystem_error("exists", file, ec);
  if (!exists) return;
  std::filesystem::remove(file, ec);
  if (ec) throw std::filesystem::filesystem_error("remove", file, ec);
}

// Removes the file at the end of the scope, also when a failure passes through; a failure of
// the normal removal is thrown by finish().
class RemoveAtEnd {
 public:
  explicit RemoveAtEnd(std::filesystem::path file) : file_(std::move(file)) {}
  ~RemoveAtEnd() {
    if (done_) return;
    std::error_code ec;
    std::filesystem::remove(file_, ec);
  }
  RemoveAtEnd(const RemoveAtEnd&) = delete;
  RemoveAtEnd& operator=(const RemoveAtEnd&) = delete;
  void finish() {
    done_ = true;
    lf_removeIfExists(file_);
  }

 private:
  std::filesystem::path file_;
  bool done_ = false;
};

// Unpacks one entry into the installer file; true when it was written whole. The entry goes
// to a temporary file first and replaces the installer only when whole, so a failed unpack
// leaves no half installer behind and keeps one unpacked from an earlier entry. An installer
// of an earlier run goes before the first entry, so that it cannot pass for this version's.
bool lf_extractInstallerEntry(const ZipArchive& zip, const ZipEntry& entry, const std::filesystem::path& archive,
                              bool earlierUnpacked) {
  if (!earlierUnpacked) lf_removeIfExists(installerFile);
  const std::filesystem::path temp = os::temporarySibling(installerFile);
  RemoveAtEnd tempOwner(temp);
  ZipResult result;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) result = {ZIP_ER_OPEN, "could not open " + temp.string()};
    if (result) result = zip.streamTo(entry, out, installerChunkBytes, maxInstallerBytes);
    if (result) {
      out.close();
      if (!out) result = {ZIP_ER_WRITE, "could not write " + temp.string()};
    }
  }
  if (!result) {
    gf_writeLogWarning(hvl::format("unzipping error code : {}", result.code));
    gf_writeLog(result.text);
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, installerFile, ec);
  if (ec) {
    gf_writeLogWarning(hvl::format("could not write {}: {}", installerFile.string(), ec.message()));
    return false;
  }
  gf_writeLog(hvl::format("{} unzipped to {}", archive.string(), installerFile.string()));
  return true;
}

// Fetches a reference archive and writes the text of its file entries to target (the last one
// stays). An archive that does not open, holds no file or whose entry cannot be read leaves no
// target behind, so no text of an earlier start can pass for this one.
bool lf_downloadReferenceArchive(const std::string& name, const std::string& word,
                                 const std::filesystem::path& target) {
  const std::filesystem::path archive = name;
  RemoveAtEnd archiveOwner(archive);
  bool result = false;
  CurlHandle handle;
  if (!gf_downloadFile(handle, gf_updateBaseUrl() + name, archive, true)) {
    gf_writeLogWarning(hvl::format("downloading {} failed?", word));
    gf_writeLog(hvl::format("{}{}: {}", gf_updateBaseUrl(), name, handle.lastErrorText()));
  } else {
    std::string problem;
    {
      const ZipArchive zip(archive);
      if (!zip.isOpen()) {
        problem = zip.openError();
      } else {
        bool anyFile = false;
        std::string text;
        for (const ZipEntry& entry : zip.entries()) {
          if (lf_isFolderEntry(entry)) continue;
          const ZipResult read = zip.readText(entry, text, maxReferenceTextBytes);
          if (!read) {
            problem = read.text;
            break;
          }
          if (!gf_writeTextFile(text, target, false)) {
            problem = "could not write " + target.string();
            break;
          }
          anyFile = true;
        }
        if (problem.empty() && !anyFile) problem = "the archive holds no file";
      }
    }
    if (problem.empty()) {
      result = true;
    } else {
      lf_removeIfExists(target);
      gf_writeLogWarning(hvl::format("unzipping {} failed?", word));
      gf_writeLog(hvl::format("{}: {}", archive.string(), problem));
    }
  }
  archiveOwner.finish();
  return result;
}

}  // namespace

std::string gf_updateBaseUrl() {
  std::string base = UPDATE_HOST.value();
  if (!base.empty() && base.back() != '/') base.push_back('/');
  return base;
}

std::string gf_updateFolderUrl() { return gf_updateBaseUrl() + "P3D/"; }

void gf_checkForUpdate() {
  ProgramVersion remote;
  {
    CurlHandle handle;
    remote = gf_downloadVersion(handle, gf_updateBaseUrl() + "release/version_P3D.json");
  }
  if (remote == ProgramVersion{}) {
    gf_writeLogWarning("Program Version file not found?");
    return;
  }
  if (remote <= programVersion) return;
  if (lf_downloadInstaller(remote)) {
    // The folder the program runs from now: the stored installation path may be an old one.
    const std::filesystem::path installer = std::filesystem::current_path() / installerFile;
    throw UserErrorException(99, hvl::format("New version {} available. Exit here, and run as administrator:   \"{}\"",
                                             remote.toString(), installer.string()));
  }
  gf_showNotice("The downloading/unzipping of the new version failed? Try manually via Quorvel website", true);
}

bool lf_downloadInstaller(const ProgramVersion& version) {
  const std::string name = hvl::format("setup_{}_d_v{}.zip", "VNTR_P3D", version.toString());
  const std::filesystem::path archive = name;
  RemoveAtEnd archiveOwner(archive);
  bool unpacked = false;
  CurlHandle handle;
  if (gf_downloadFile(handle, gf_updateBaseUrl() + "release/" + name, archive, true)) {
    gf_writeLog(hvl::format("downloaded {}", archive.string()));
    const ZipArchive zip(archive);
    if (zip.isOpen()) {
      for (const ZipEntry& entry : zip.entries()) {
        // A folder entry holds no installer; unpacking it would leave an empty file.
        if (lf_isFolderEntry(entry)) continue;
        if (lf_extractInstallerEntry(zip, entry, archive, unpacked)) unpacked = true;
      }
    } else {
      gf_writeLogWarning(hvl::format("could not open {}", archive.string()));
    }
  } else {
    gf_showNotice(hvl::format("Downloading program installer file version {} failed", version.toString()), true);
  }
  archiveOwner.finish();
  return unpacked;
}

bool gf_downloadDbase(const std::filesystem::path& target) {
  return lf_downloadReferenceArchive("dbase.zip", "dbase", target);
}

bool gf_downloadAigRegcodes(const std::filesystem::path& target) {
  return lf_downloadReferenceArchive("AIG-regcodes.zip", "AIG-regcodes", target);
}

}  // namespace hvl
