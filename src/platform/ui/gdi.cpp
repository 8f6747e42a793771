#include "platform/ui/gdi.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace hvl::ui {

Framebuffer::Framebuffer(int width, int height, COLORREF fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill) {}

COLORREF Framebuffer::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

void Framebuffer::setPixel(int x, int y, COLORREF c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = c;
}

void Framebuffer::blendPixel(int x, int y, COLORREF c, std::uint8_t coverage) {
  if (coverage == 0 || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  auto& p = pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
  if (coverage == 255) {
    p = c & 0x00FFFFFF;
    return;
  }
  const unsigned a = coverage;
  const auto mix = [a](unsigned over, unsigned under) {
    return static_cast<std::uint8_t>((over * a + under * (255 - a) + 127) / 255);
  };
  p = rgb(mix(redOf(c), redOf(p)), mix(greenOf(c), greenOf(p)), mix(blueOf(c), blueOf(p)));
}

namespace {

// Handles must stay valid for the whole run, so the objects sit in deques (stable addresses).
// Equal requests share one object: painting code that creates a brush per paint then costs
// nothing more than the first paint did.
struct GdiObjects {
  std::mutex mutex;  // a leaf
  std::deque<Brush> brushes;
  std::deque<Pen> pens;
  std::map<COLORREF, const Brush*> brushByColour;
  std::map<std::pair<int, COLORREF>, const Pen*> penByStyle;
};

GdiObjects& lf_objects() {
  static GdiObjects objects;
  return objects;
}

// A device context starts with the stock black pen, one pixel wide.
constexpr Pen lf_defaultPen{0, 1};

}  // namespace

HBRUSH createSolidBrush(COLORREF colour) {
  colour &= 0x00FFFFFF;
  auto& objects = lf_objects();
  std::lock_guard lock(objects.mutex);
  auto& slot = objects.brushByColour[colour];
  if (slot == nullptr) slot = &objects.brushes.emplace_back(Brush{colour});
  return slot;
}

HPEN createPen(int width, COLORREF colour) {
  colour &= 0x00FFFFFF;
  width = std::max(width, 1);  // width 0 means one pixel, as in GDI
  auto& objects = lf_objects();
  std::lock_guard lock(objects.mutex);
  auto& slot = objects.penByStyle[{width, colour}];
  if (slot == nullptr) slot = &objects.pens.emplace_back(Pen{colour, width});
  return slot;
}

DeviceContext::DeviceContext(Framebuffer& framebuffer, int originX, int originY, int clipWidth, int clipHeight)
    : fb_(framebuffer), ox_(originX), oy_(originY), cw_(clipWidth), ch_(clipHeight) {
  const long long left = originX, top = originY;
  clipLeft_ = std::max(left, 0LL);
  clipTop_ = std::max(top, 0LL);
  clipRight_ = std::min(left + std::max(clipWidth, 0), static_cast<long long>(fb_.width()));
  clipBottom_ = std::min(top + std::max(clipHeight, 0), static_cast<long long>(fb_.height()));
  clipRight_ = std::max(clipRight_, clipLeft_);
  clipBottom_ = std::max(clipBottom_, clipTop_);
}

HPEN DeviceContext::selectPen(HPEN pen) { return std::exchange(pen_, pen); }
COLORREF DeviceContext::setTextColor(COLORREF colour) { return std::exchange(textColour_, colour & 0x00FFFFFF); }
COLORREF DeviceContext::setBkColor(COLORREF colour) { return std::exchange(bkColour_, colour & 0x00FFFFFF); }
BkMode DeviceContext::setBkMode(BkMode mode) { return std::exchange(bkMode_, mode); }

void DeviceContext::fillSolid(long long left, long long top, long long right, long long bottom, COLORREF colour) {
  const long long x0 = std::max(left + ox_, clipLeft_), x1 = std::min(right + ox_, clipRight_);
  const long long y0 = std::max(top + oy_, clipTop_), y1 = std::min(bottom + oy_, clipBottom_);
  for (long long y = y0; y < y1; ++y)
    for (long long x = x0; x < x1; ++x) fb_.setPixel(static_cast<int>(x), static_cast<int>(y), colour);
}

void DeviceContext::plot(long long x, long long y, COLORREF colour) {
  if (inClip(x, y)) fb_.setPixel(static_cast<int>(x), static_cast<int>(y), colour);
}

void DeviceContext::fillRect(int left, int top, int right, int bottom, HBRUSH brush) {
  if (brush == nullptr) return;
  fillSolid(left, top, right, bottom, brush->colour);
}

namespace {

// The step from a towards b along one axis, and the distance.
std::pair<long long, long long> lf_stepAndLength(long long a, long long b) {
  return b >= a ? std::pair{1LL, b - a} : std::pair{-1LL, a - b};
}

// Steps i of a segment along its major axis whose major coordinate start + step * i lies in
// [low, high); the result is [first, last) within [0, length).
std::pair<long long, long long> lf_stepsInside(long long start, long long step, long long length, long long low,
                                               long long high) {
  long long first = 0, last = length;
  if (step > 0) {
    first = std::max(first, low - start);
    last = std::min(last, high - start);
  } else {
    first = std::max(first, start - (high - 1));
    last = std::min(last, start - low + 1);
  }
  return {first, std::max(first, last)};
}

}  // namespace

void DeviceContext::polyline(const Point* points, int count) {
  if (points == nullptr || count < 2) return;
  const Pen& pen = pen_ != nullptr ? *pen_ : lf_defaultPen;
  // Wider pens are drawn as a square of the pen's width around each pixel of the 1-pixel line.
  const long long before = (pen.width - 1) / 2, after = pen.width / 2;
  const auto put = [&](long long x, long long y) {
    if (pen.width == 1) {
      plot(x, y, pen.colour);
      return;
    }
    for (long long dy = -before; dy <= after; ++dy)
      for (long long dx = -before; dx <= after; ++dx) plot(x + dx, y + dy, pen.colour);
  };
  for (int k = 0; k + 1 < count; ++k) {
    const long long x0 = static_cast<long long>(points[k].x) + ox_, y0 = static_cast<long long>(points[k].y) + oy_;
    const long long x1 = static_cast<long long>(points[k + 1].x) + ox_,
                    y1 = static_cast<long long>(points[k + 1].y) + oy_;
    const auto [sx, dx] = lf_stepAndLength(x0, x1);
    const auto [sy, dy] = lf_stepAndLength(y0, y1);
    const bool xMajor = dx >= dy;
    const long long length = xMajor ? dx : dy;  // pixels drawn: the end point is left out
    const long long minorLength = xMajor ? dy : dx;
    if (length == 0) continue;
    // Only the steps whose major coordinate can reach the clip (widened by the pen) are walked,
    // so a segment running far outside costs no more than one across the window.
    const auto [first, last] = xMajor ? lf_stepsInside(x0, sx, length, clipLeft_ - after, clipRight_ + before)
                                      : lf_stepsInside(y0, sy, length, clipTop_ - after, clipBottom_ + before);
    for (long long i = first; i < last; ++i) {
      // Bresenham's choice in closed form: the minor offset is i * minor / major rounded, halves
      // away from the start. The product needs more than 64 bits for extreme coordinates.
      __extension__ using Wide = __int128;
      const auto minor = static_cast<long long>((Wide{2} * i * minorLength + length) / (Wide{2} * length));
      if (xMajor) put(x0 + sx * i, y0 + sy * minor);
      else put(x0 + sx * minor, y0 + sy * i);
    }
  }
}

}  // namespace hvl::ui
