#include "shell/string_helpers.h"

namespace hvl {

std::string gf_bannerLine(std::int64_t width, std::int64_t extra, bool lineEndBefore, bool lineEndAfter,
                          std::string_view text) {
  std::string line = lineEndBefore ? "\n" : "";
  std::int64_t n = width + extra;
  if (n % 2 != 0) ++n;
  if (text.empty()) {
    line.append(static_cast<std::size_t>(n), '*');
  } else if (n > static_cast<std::int64_t>(text.size()) + 2) {
    const std::string stars(static_cast<std::size_t>(n / 2 - 1), '*');
    line += stars + " " + std::string(text) + " " + stars;
  } else {
    line = std::string(text);
  }
  if (lineEndAfter) line += "\n";
  return line;
}

}  // namespace hvl
