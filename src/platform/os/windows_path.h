#pragma once
// Paths written the Windows way in the simulator's files (drive letters, backslashes, any
// letter case), found here as Windows would find them.
#include <filesystem>
#include <string_view>

namespace os {

// The folder that holds one folder per drive ("c:", "d:", ...), as Wine's dosdevices does:
// $VNTR_DRIVES, else $WINEPREFIX/dosdevices, else ~/.wine/dosdevices.
std::filesystem::path driveRoot();

// Backslash and slash separate names; "X:" at the start is the drive's folder below driveRoot();
// "\name" starts at drive C, "\\server\share" at driveRoot()/unc; a local absolute path stays
// absolute; any other path starts at base (the working folder when base is empty). A trailing
// dot of a name is dropped ("model." is "model"); "." and ".." step as usual; a name missing as
// written is found case-blind (ASCII) in its folder. Names that exist nowhere are kept as
// written, so the result then names a missing file. Never throws.
std::filesystem::path localPath(std::string_view windowsPath, const std::filesystem::path& base = {});

}  // namespace os
