#pragma once
// A read-only stand-in for the Windows registry: a text file of lines
//   HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\Product\ValueName = text
//   HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\Product\ValueName (REG_EXPAND_SZ) = text
//   HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\Other\            (a key without values)
// read through calls shaped like the Win32 ones. The 32-bit view of SOFTWARE lives below
// SOFTWARE\WOW6432Node, as on Windows. The file is $VNTR_REGISTRY, else registry.txt in the data folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace hvl::os {

inline constexpr long errorSuccess = 0;
inline constexpr long errorFileNotFound = 2;
inline constexpr long errorInvalidHandle = 6;
inline constexpr long errorMoreData = 234;
inline constexpr long errorUnsupportedType = 1630;

inline constexpr std::uint32_t keyRead = 0x20019;
inline constexpr std::uint32_t keyWow64_64Key = 0x0100;
inline constexpr std::uint32_t keyWow64_32Key = 0x0200;
inline constexpr std::uint32_t rrfRtRegSz = 0x00000002;
inline constexpr std::uint32_t rrfRtRegExpandSz = 0x00000004;

inline constexpr std::uint32_t regSz = 1;
inline constexpr std::uint32_t regExpandSz = 2;

enum class RegRoot { localMachine };

// An open key: its full path as the file spells it (root included). Closing it is a no-op
// beyond forgetting the path; it owns no system resource.
struct RegKey {
  std::u16string path;
  bool open = false;
};

// The registry file in force.
std::filesystem::path registryFile();

long regOpenKeyEx(RegRoot root, std::u16string_view subKey, std::uint32_t access, RegKey& key);
// data may be null to ask for the size in bytes (terminating NUL included) in bytes.
long regGetValue(const RegKey& key, std::u16string_view valueName, std::uint32_t flags, std::uint32_t* type,
                 char16_t* data, std::uint32_t* bytes);
long regCloseKey(RegKey& key);

}  // namespace hvl::os
