#pragma once
// The scan task for the configuration files of the IVAO model-matching packages: the type comes
// from the folder IVAO_<type> below IVAO_MTL, the airline from the title (the type, then three
// word characters), and each [fltsim.N] section gives at most one livery, never a cargo one.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "liveries/file_liveries.h"

namespace hvl {

// The type folder's name after "IVAO_" when the path text ends in
// <sep>IVAO_MTL<sep>IVAO_<word characters><sep>aircraft.cfg (case-blind, either separator, at
// least one character before); "" otherwise.
std::string lf_matchIvaoPath(std::string_view pathText);

// The three word characters that follow the type (case-blind, blanks between allowed) at the
// start of the title; "" when the title does not begin so.
std::string lf_matchIvaoAirline(std::string_view title, std::string_view type);

// The aircraft type of the file, fixed by the reference data; "" when the file is passed over
// (reported as an invalid model).
std::string lf_ivaoModelFromPath(const std::filesystem::path& file);

// One section (its header first); no livery when the section gives none.
SectionLiveries lf_procesIvaoFltSimSection(std::int32_t priority, std::vector<std::string>& lines,
                                           const std::string& type, const std::filesystem::path& file,
                                           const std::filesystem::path& folder);

// The scan task of one IVAO file, run on a worker thread. Lowers workerCount once when it ends;
// an exception is passed on without a log line of its own.
FileLiveries lf_searchLiveriesInIvaoFile(int priority, const std::filesystem::path& file);

}  // namespace hvl
