#pragma once
// The one place that chooses the formatting library: g++ 12 has no std::format, so fmt
// stands in. Switching to std::format later is a change of this file alone.
#include <fmt/format.h>

namespace hvl {
using fmt::format;
using fmt::format_to;
using fmt::make_format_args;
using fmt::runtime;
using fmt::vformat;
using format_error = fmt::format_error;
}  // namespace hvl
