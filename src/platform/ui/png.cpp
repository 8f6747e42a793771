// The framebuffer as a PNG: encoded in memory, then written atomically, so a reader never sees
// half an image.
#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "platform/os/atomic_file.h"
#include "platform/ui/gdi.h"

namespace hvl::ui {

namespace {

// libpng reports errors by longjmp back into lf_encode; nothing with a destructor may be alive
// in the frames it skips, so the callbacks only touch what lf_encode owns.
void lf_pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void lf_pngWarning(png_structp, png_const_charp) {}

void lf_pngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  bool stored = true;
  try {
    out->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    stored = false;
  }
  if (!stored) png_error(png, "out of memory");
}

void lf_pngFlush(png_structp) {}

struct WriteStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteStruct() { png_destroy_write_struct(&png, &info); }
};

bool lf_encode(int width, int height, const std::vector<png_bytep>& rows, std::string& out) {
  WriteStruct w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, lf_pngError, lf_pngWarning);
  if (w.png == nullptr) return false;
  w.info = png_create_info_struct(w.png);
  if (w.info == nullptr) return false;
  if (setjmp(png_jmpbuf(w.png)) != 0) return false;
  png_set_write_fn(w.png, &out, lf_pngWrite, lf_pngFlush);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(w.png, w.info);
  png_write_image(w.png, const_cast<png_bytepp>(rows.data()));
  png_write_end(w.png, nullptr);
  return true;
}

}  // namespace

bool writeRgbPng(int width, int height, const std::vector<std::uint8_t>& rgb, const std::filesystem::path& path) {
  if (width <= 0 || height <= 0) return false;  // PNG has no empty images
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  if (rgb.size() != w * h * 3) return false;
  std::vector<png_bytep> rows(h);
  // libpng only reads the rows it is given.
  for (std::size_t y = 0; y < h; ++y) rows[y] = const_cast<png_bytep>(rgb.data() + y * w * 3);
  std::string encoded;
  if (!lf_encode(width, height, rows, encoded)) return false;
  return os::writeFileAtomically(path, encoded);
}

bool writePng(const Framebuffer& framebuffer, const std::filesystem::path& path) {
  const auto width = static_cast<std::size_t>(framebuffer.width());
  const auto height = static_cast<std::size_t>(framebuffer.height());
  std::vector<std::uint8_t> rgb(width * height * 3);
  const auto& pixels = framebuffer.pixels();
  for (std::size_t i = 0; i < width * height; ++i) {
    const COLORREF c = pixels[i];
    rgb[i * 3] = redOf(c);
    rgb[i * 3 + 1] = greenOf(c);
    rgb[i * 3 + 2] = blueOf(c);
  }
  return writeRgbPng(framebuffer.width(), framebuffer.height(), rgb, path);
}

}  // namespace hvl::ui
