// The map is written through the window layer's PNG writer; reading back is for the tests.
// libpng reports errors by longjmp; nothing with a destructor may be alive in the frames it
// skips, so each setjmp sits in a function that owns only plain pointers.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "platform/ui/gdi.h"
#include "trace_map/trace_map.h"

namespace hvl::tools {

namespace {

void lf_pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void lf_pngWarning(png_structp, png_const_charp) {}

struct ReadStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::FILE* file = nullptr;
  ~ReadStruct() {
    png_destroy_read_struct(&png, &info, nullptr);
    if (file) std::fclose(file);
  }
};

// Fills rgb (width * height * 3) from the file; false when it is not an 8-bit RGB PNG.
bool lf_decode(ReadStruct& r, png_uint_32& width, png_uint_32& height, std::vector<png_byte>& rgb,
               std::vector<png_bytep>& rows) {
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, lf_pngError, lf_pngWarning);
  if (r.png == nullptr) return false;
  r.info = png_create_info_struct(r.png);
  if (r.info == nullptr) return false;
  if (setjmp(png_jmpbuf(r.png)) != 0) return false;
  png_init_io(r.png, r.file);
  png_read_info(r.png, r.info);
  if (png_get_color_type(r.png, r.info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(r.png, r.info) != 8) return false;
  width = png_get_image_width(r.png, r.info);
  height = png_get_image_height(r.png, r.info);
  if (width == 0 || height == 0 || width > 20000 || height > 20000) return false;
  rgb.resize(std::size_t{width} * height * 3);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = rgb.data() + std::size_t{y} * width * 3;
  png_read_image(r.png, rows.data());
  png_read_end(r.png, nullptr);
  return true;
}

}  // namespace

bool writePng(const Image& image, const std::filesystem::path& path) {
  return ui::writeRgbPng(image.width(), image.height(), image.rgb(), path);
}

std::optional<Image> readPng(const std::filesystem::path& path) {
  ReadStruct r;
  r.file = std::fopen(path.c_str(), "rb");
  if (r.file == nullptr) return std::nullopt;
  png_uint_32 width = 0, height = 0;
  std::vector<png_byte> rgb;
  std::vector<png_bytep> rows;
  if (!lf_decode(r, width, height, rgb, rows)) return std::nullopt;
  Image image(static_cast<int>(width), static_cast<int>(height), Rgb{});
  for (png_uint_32 y = 0; y < height; ++y)
    for (png_uint_32 x = 0; x < width; ++x) {
      const png_byte* p = rows[y] + std::size_t{x} * 3;
      image.set(static_cast<int>(x), static_cast<int>(y), Rgb{p[0], p[1], p[2]});
    }
  return image;
}

}  // namespace hvl::tools
