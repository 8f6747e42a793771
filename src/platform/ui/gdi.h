#pragma once
// Painting in the GDI manner into an in-memory framebuffer: solid brushes and pens, FillRect,
// Polyline with 1-pixel pens, TextOut with the text colour and a transparent or opaque
// background, one default font. Colours are 0x00BBGGRR as on Windows.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace hvl::ui {

using COLORREF = std::uint32_t;

constexpr COLORREF rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr std::uint8_t redOf(COLORREF c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t greenOf(COLORREF c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t blueOf(COLORREF c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

struct Point {
  int x = 0, y = 0;
};

// Pixels of a window's client area, each stored as a COLORREF.
class Framebuffer {
 public:
  Framebuffer(int width, int height, COLORREF fill = 0);
  int width() const { return width_; }
  int height() const { return height_; }
  COLORREF pixel(int x, int y) const;       // 0 outside
  void setPixel(int x, int y, COLORREF c);  // ignored outside
  // Blends c over the pixel with coverage 0..255 (text anti-aliasing).
  void blendPixel(int x, int y, COLORREF c, std::uint8_t coverage);
  const std::vector<COLORREF>& pixels() const { return pixels_; }

 private:
  int width_, height_;
  std::vector<COLORREF> pixels_;
};

// Writes the framebuffer as an RGB PNG; false on any failure.
bool writePng(const Framebuffer& framebuffer, const std::filesystem::path& path);
// Writes width x height pixels of three bytes each (red, green, blue; rows top down) as a PNG,
// atomically; false on any failure, also for an empty image or a buffer of another size.
bool writeRgbPng(int width, int height, const std::vector<std::uint8_t>& rgb, const std::filesystem::path& path);

struct Brush {
  COLORREF colour;
};
struct Pen {
  COLORREF colour;
  int width;
};
using HBRUSH = const Brush*;
using HPEN = const Pen*;

// Brushes and pens live until the process ends, as the program's own GDI objects do.
HBRUSH createSolidBrush(COLORREF colour);
HPEN createPen(int width, COLORREF colour);

enum class BkMode { transparent = 1, opaque = 2 };

// A device context: a framebuffer with an origin and a clip rectangle (the window's area).
class DeviceContext {
 public:
  DeviceContext(Framebuffer& framebuffer, int originX, int originY, int clipWidth, int clipHeight);
  Framebuffer& framebuffer() { return fb_; }

  HPEN selectPen(HPEN pen);  // returns the previous one
  COLORREF setTextColor(COLORREF colour);
  COLORREF setBkColor(COLORREF colour);
  BkMode setBkMode(BkMode mode);
  COLORREF textColor() const { return textColour_; }
  COLORREF bkColor() const { return bkColour_; }
  BkMode bkMode() const { return bkMode_; }

  void fillRect(int left, int top, int right, int bottom, HBRUSH brush);
  // Lines from point to point with the selected pen; the last point is not drawn (as GDI does).
  void polyline(const Point* points, int count);
  // Text with its top-left corner at (x, y) in the default font.
  void textOut(int x, int y, std::u16string_view text);

 private:
  // Fills a rectangle given in this context's coordinates, clipped; right and bottom exclusive.
  void fillSolid(long long left, long long top, long long right, long long bottom, COLORREF colour);
  void plot(long long x, long long y, COLORREF colour);
  bool inClip(long long x, long long y) const {
    return x >= clipLeft_ && x < clipRight_ && y >= clipTop_ && y < clipBottom_;
  }

  Framebuffer& fb_;
  int ox_, oy_, cw_, ch_;
  // The clip in framebuffer coordinates, already cut to the framebuffer; right and bottom exclusive.
  long long clipLeft_, clipTop_, clipRight_, clipBottom_;
  HPEN pen_ = nullptr;
  COLORREF textColour_ = 0;
  COLORREF bkColour_ = 0x00FFFFFF;
  BkMode bkMode_ = BkMode::opaque;
};
using HDC = DeviceContext*;

// The default font: its line height and the width a text takes.
int fontLineHeight();
int textWidth(std::u16string_view text);

}  // namespace hvl::ui
