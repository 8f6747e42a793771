#pragma once
// What every fuzz target shares: a scratch folder of its own that serves as working folder,
// data folder and drive root, the input written to a file for the readers that take a path,
// and a manual clock so that no pause of a reader waits for real.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace hvl_fuzz {

// Makes the scratch folder (removed at exit), points APPDATA, VNTR_DRIVES and VNTR_REGISTRY
// into it, makes it the working folder and installs the manual clock. Once; later calls do
// nothing.
void setUp();

// The command line with every path (inputs, corpus folders, the artifact prefix, the dictionary)
// made absolute; kept for the whole run. Every target gets it through LLVMFuzzerInitialize.
void makePathsAbsolute(int* argc, char*** argv);

// The scratch folder (setUp first).
const std::filesystem::path& scratch();

std::string_view asText(const std::uint8_t* data, std::size_t size);

// Writes the bytes to the file (folders made as needed) and returns its path.
std::filesystem::path writeFile(const std::filesystem::path& path, std::string_view bytes);

// Empties a folder below the scratch folder, keeping the folder.
void emptyFolder(const std::filesystem::path& folder);

}  // namespace hvl_fuzz
