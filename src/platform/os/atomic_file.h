#pragma once
#include <sys/types.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hvl::os {

// Writes the bytes to a temporary file beside the target and renames it over the target, so a
// reader sees either the old file or the whole new one, never a part. The new file gets the
// given permission bits. Returns false (and leaves the old file untouched) on any failure.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode = 0644);

// A temporary name beside the target, unique within this process and across processes:
// "<name>.vntr-tmp-<pid>-<n>", so that a leftover of a killed process is known as ours.
std::filesystem::path temporarySibling(const std::filesystem::path& target);

// Whether a file name has the form temporarySibling gives; the pid it names goes to pid.
bool isTemporarySiblingName(const std::string& fileName, long* pid = nullptr);

// Removes the regular files directly in the folder whose names temporarySibling could have
// made for a process that no longer runs (never this process's own, never a live process's).
// Returns the files removed; a missing folder or a file that cannot be removed is skipped.
std::vector<std::filesystem::path> removeStaleTemporaries(const std::filesystem::path& folder);

}  // namespace hvl::os
