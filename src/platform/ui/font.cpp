// The default font: DejaVu Sans through FreeType, one face for the process, glyphs rendered once.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/ui/gdi.h"

namespace hvl::ui {

namespace {

constexpr char lf_fontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int lf_pixelSize = 12;

struct Glyph {
  int left = 0, top = 0;  // of the bitmap, from the pen position on the baseline (top is upwards)
  int width = 0, rows = 0;
  int advance = 0;
  std::vector<std::uint8_t> coverage;  // rows * width, 0..255
};

struct LibraryDone {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDone {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

class Font {
 public:
  Font() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
      fail("cannot start FreeType");
      return;
    }
    library_.reset(library);
    FT_Face face = nullptr;
    if (FT_New_Face(library_.get(), lf_fontPath, 0, &face) != 0) {
      fail("cannot open the font");
      return;
    }
    face_.reset(face);
    if (FT_Set_Pixel_Sizes(face_.get(), 0, lf_pixelSize) != 0) {
      fail("cannot size the font");
      return;
    }
    // FreeType rounds these outwards for scalable fonts; a cell of ascent + descent holds every
    // glyph of the font's design height, as GDI's tmHeight does.
    const auto& metrics = face_->size->metrics;
    ascender_ = static_cast<int>((metrics.ascender + 63) >> 6);
    lineHeight_ = ascender_ + static_cast<int>((-metrics.descender + 63) >> 6);
  }

  int ascender() const { return ascender_; }
  int lineHeight() const { return lineHeight_; }

  // The glyphs of the text, one per character (surrogate pairs decoded); characters the font
  // lacks get its missing glyph. The pointers stay valid for the process.
  std::vector<const Glyph*> glyphs(std::u16string_view text) {
    std::vector<const Glyph*> out;
    if (!face_) return out;
    out.reserve(text.size());
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < text.size(); ++i) {
      char32_t c = text[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      }
      // A lone surrogate has no glyph of its own and so maps to the missing glyph (index 0).
      out.push_back(&glyph(FT_Get_Char_Index(face_.get(), c)));
    }
    return out;
  }

 private:
  void fail(const char* what) {
    std::fprintf(stderr, "ui: %s (%s); text is not drawn\n", what, lf_fontPath);
    face_.reset();
  }

  // Caller holds mutex_. Keyed by glyph index, so the cache is bounded by the font's glyph count
  // however many different characters outside text brings.
  const Glyph& glyph(FT_UInt index) {
    auto [it, inserted] = cache_.try_emplace(index);
    if (!inserted) return it->second;
    Glyph& g = it->second;
    if (FT_Load_Glyph(face_.get(), index, FT_LOAD_DEFAULT) != 0) return g;
    const FT_GlyphSlot slot = face_->glyph;
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bitmap = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bitmap.width);
    g.rows = static_cast<int>(bitmap.rows);
    g.coverage.assign(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows), 0);
    for (int r = 0; r < g.rows; ++r) {
      const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
      for (int c = 0; c < g.width; ++c) {
        std::uint8_t value = 0;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
          const unsigned levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1u : 255u;
          value = static_cast<std::uint8_t>(row[c] * 255u / levels);
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
          value = (row[c / 8] & (0x80 >> (c % 8))) != 0 ? 255 : 0;
        }
        g.coverage[static_cast<std::size_t>(r) * static_cast<std::size_t>(g.width) + static_cast<std::size_t>(c)] =
            value;
      }
    }
    return g;
  }

  std::unique_ptr<FT_LibraryRec_, LibraryDone> library_;
  std::unique_ptr<FT_FaceRec_, FaceDone> face_;  // declared after the library: released first
  int ascender_ = lf_pixelSize, lineHeight_ = lf_pixelSize;
  std::mutex mutex_;                          // a leaf: guards the face and the cache
  std::unordered_map<FT_UInt, Glyph> cache_;  // references stay valid as it grows
};

Font& lf_font() {
  static Font font;
  return font;
}

long long lf_width(const std::vector<const Glyph*>& glyphs) {
  long long width = 0;
  for (const Glyph* g : glyphs) width += g->advance;
  return width;
}

}  // namespace

int fontLineHeight() { return lf_font().lineHeight(); }

int textWidth(std::u16string_view text) {
  const long long width = lf_width(lf_font().glyphs(text));
  return width > INT_MAX ? INT_MAX : static_cast<int>(width);
}

void DeviceContext::textOut(int x, int y, std::u16string_view text) {
  Font& font = lf_font();
  const auto glyphs = font.glyphs(text);
  // The text cell in this context's coordinates; ink that overhangs it is cut off, so painting
  // a text again over its cell leaves nothing of the old one behind.
  const long long cellLeft = x, cellTop = y;
  const long long cellRight = cellLeft + lf_width(glyphs), cellBottom = cellTop + font.lineHeight();
  if (bkMode_ == BkMode::opaque) fillSolid(cellLeft, cellTop, cellRight, cellBottom, bkColour_);
  const long long baseline = cellTop + font.ascender();
  long long pen = cellLeft;
  for (const Glyph* g : glyphs) {
    for (int r = 0; r < g->rows; ++r) {
      const long long py = baseline - g->top + r;
      if (py < cellTop || py >= cellBottom) continue;
      for (int c = 0; c < g->width; ++c) {
        const long long px = pen + g->left + c;
        if (px < cellLeft || px >= cellRight) continue;
        const std::uint8_t coverage =
            g->coverage[static_cast<std::size_t>(r) * static_cast<std::size_t>(g->width) + static_cast<std::size_t>(c)];
        if (coverage == 0 || !inClip(px + ox_, py + oy_)) continue;
        fb_.blendPixel(static_cast<int>(px + ox_), static_cast<int>(py + oy_), textColour_, coverage);
      }
    }
    pen += g->advance;
  }
}

}  // namespace hvl::ui
