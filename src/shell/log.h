#pragma once
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

namespace hvl {

inline constexpr std::string_view logWarningPrefix = "===> ";

// Log.txt in the working folder; open from gf_startLog until the final exit.
extern std::ofstream logFile;
// Every line written to logFile, and its closing; the innermost lock of the program.
extern std::mutex logMutex;

void gf_startLog();
void gf_rotateFile(const std::filesystem::path& path);

void gf_writeLog(std::string_view text);
void gf_writeLogText(const std::string& text);
void gf_writeLogWarning(std::string_view text);
void gf_writeLogIndented(std::string_view text);

// Writes one line while the caller holds logMutex (for routines that build several parts of
// one line under the lock). Drops the line when the log is closed.
void gf_writeLogLineLocked(std::string_view prefix, std::string_view text);

// The final close, under logMutex.
void gf_closeLog();

}  // namespace hvl
