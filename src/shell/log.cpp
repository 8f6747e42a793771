/*
 * Keeps the text log: gf_startLog shifts the earlier logs, empties Log.txt and writes the opening
 * line, and the writing functions then add lines until gf_closeLog. They take logMutex and pass
 * their text to gf_writeLogLineLocked, which does the actual output. Text that arrives while the
 * file is closed is dropped without an error.
 */
#include "shell/log.h"

#include "platform/format.h"
#include "platform/os/clock.h"
#include "shell/errors.h"
#include "shell/time_slots.h"
#include "shell/version.h"

namespace hvl {

std::ofstream logFile;
constinit std::mutex logMutex;

namespace {
const std::filesystem::path logPath = "Log.txt";
constexpr std::string_view indent = "          ";
}  // namespace

// For "Log.txt" the dot is at index 3, giving "Log0.txt" and "Log00.txt". A path without a dot is
// not rotated. The files are copied, so the original stays in place until the caller truncates it.
void gf_rotateFile(const std::filesystem::path& path) {
  const std::string text = path.string();
  const auto dot = text.rfind('.');
  if (dot == std::string::npos) return;
  const std::filesystem::path older = text.substr(0, dot) + "0" + text.substr(dot);
  const std::filesystem::path oldest = text.substr(0, dot) + "00" + text.substr(dot);
  const auto copy = [](const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) throw std::filesystem::filesystem_error("copy_file", from, to, ec);
  };
  const auto exists = [](const std::filesystem::path& p) {
    std::error_code ec;
    const auto status = std::filesystem::status(p, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) throw std::filesystem::filesystem_error("exists", p, ec);
    return std::filesystem::exists(status);
  };
  // The older copy must move on first, or the next line would overwrite it.
  if (exists(older)) copy(older, oldest);
  if (exists(path)) copy(path, older);
}

void gf_startLog() {
  gf_rotateFile(logPath);
  {
    // This scope ends before the opening line is written, because gf_writeLog locks logMutex again
    // and std::mutex is not recursive.
    std::lock_guard lock(logMutex);
    // Binary, with CR LF written explicitly: the file is read on Windows.
    logFile.open(logPath, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!logFile.is_open()) throw SysErrorException(40, "Failed to write file " + logPath.string());
  }
  gf_writeLogText(hvl::format("{} (utc) {} version {} for {}", gf_utcAsctime(os::systemSeconds()), "VNTR_P3D",
                              programVersion.toString(), "Prepar3D v5/v6"));
}

void gf_writeLogLineLocked(std::string_view prefix, std::string_view text) {
  if (!logFile.is_open()) return;
  logFile << prefix;
  // Line ends inside the text become CR LF as well, as a Windows text-mode stream writes them.
  std::size_t start = 0;
  for (std::size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', start)) {
    // For "a\r\nb" lf is 2 and the piece is cut to "a", so the CR is not doubled.
    const bool hasCr = lf > 0 && text[lf - 1] == '\r';
    logFile << text.substr(start, hasCr ? lf - 1 - start : lf - start) << "\r\n";
    start = lf + 1;
  }
  logFile << text.substr(start) << "\r\n";
  logFile.flush();
}

void gf_writeLog(std::string_view text) {
  std::lock_guard lock(logMutex);
  gf_writeLogLineLocked({}, text);
}

void gf_writeLogText(const std::string& text) { gf_writeLog(text); }

void gf_writeLogWarning(std::string_view text) {
  std::lock_guard lock(logMutex);
  gf_writeLogLineLocked(logWarningPrefix, text);
}

void gf_writeLogIndented(std::string_view text) {
  std::lock_guard lock(logMutex);
  gf_writeLogLineLocked(indent, text);
}

void gf_closeLog() {
  std::lock_guard lock(logMutex);
  if (logFile.is_open()) logFile.close();
}

}  // namespace hvl
