#pragma once
#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace os {

// Writes the bytes to a temporary file beside the target and renames it over the target, so a
// reader sees either the old file or the whole new one, never a part. The new file gets the
// given permission bits. Returns false (and leaves the old file untouched) on any failure.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode = 0644);

// A temporary name beside the target, unique within this process and across processes.
std::filesystem::path temporarySibling(const std::filesystem::path& target);

}  // namespace os
