/*
 * Draws with the GDI-like functions into framebuffers in memory and compares the pixels with
 * worked-out results. The drawing tests fill a framebuffer with a known colour, lay a device
 * context with its own origin and clip over it, draw in context coordinates and then read back in
 * framebuffer coordinates. Text tests do the drawing in the TextRun constructor, which also keeps
 * the cell the text should fill. The PNG tests write a framebuffer to disk and decode it with
 * libpng, independently of the writer.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/gdi.h"
#include "support/test_support.h"

namespace ui = hvl::ui;

using testing_support::TempDir;
using ui::COLORREF;
using ui::Framebuffer;
using ui::Point;

namespace {

// A pixel counts as painted only when it differs from this value, so a test has to draw in another
// colour for its pixels to be noticed.
constexpr COLORREF background = ui::rgb(0x10, 0x20, 0x30);

// An area of four zeros contains no pixel, because x < right already fails at x = 0; the cases
// that expect nothing use it.
struct Area {
  int left, top, right, bottom;  // framebuffer coordinates, right and bottom exclusive
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Every pixel of the framebuffer that is not the background.
std::set<std::pair<int, int>> paintedPixels(const Framebuffer& fb) {
  // Pairs are (x, y), while the scan goes row by row. Only membership is recorded, so the order in
  // which pixels were drawn does not matter to a comparison.
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < fb.height(); ++y)
    for (int x = 0; x < fb.width(); ++x)
      if (fb.pixel(x, y) != background) out.insert({x, y});
  return out;
}

// Widens byte by byte without decoding, so it is right for 7-bit text only; a UTF-8 sequence would
// become several wrong characters.
std::u16string ascii(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(GdiColour, ChannelsFollowWindowsByteOrder) {
  // Red is the lowest byte and blue the third, 0x00BBGGRR, so this value has red 0x99 and blue
  // 0xFF although it reads the other way round.
  constexpr COLORREF c = 0x00FFCC99;
  EXPECT_EQ(ui::redOf(c), 0x99);
  EXPECT_EQ(ui::greenOf(c), 0xCC);
  EXPECT_EQ(ui::blueOf(c), 0xFF);
  EXPECT_EQ(ui::rgb(0x99, 0xCC, 0xFF), c);
}

TEST(GdiFramebuffer, PixelsOutsideAreIgnoredAndBlendMixesByCoverage) {
  Framebuffer fb(3, 2, background);
  // Valid positions are x 0..2 and y 0..1, so these three writes miss by one pixel on the left,
  // the right and the bottom.
  fb.setPixel(-1, 0, 0xFFFFFF);
  fb.setPixel(3, 1, 0xFFFFFF);
  fb.setPixel(0, 2, 0xFFFFFF);
  EXPECT_TRUE(paintedPixels(fb).empty());
  // Reading outside gives 0 and not the fill colour, so callers cannot tell it from a black pixel.
  EXPECT_EQ(fb.pixel(3, 0), 0u);

  fb.setPixel(0, 0, ui::rgb(0, 100, 200));
  fb.blendPixel(0, 0, ui::rgb(255, 0, 100), 0);
  EXPECT_EQ(fb.pixel(0, 0), ui::rgb(0, 100, 200));
  fb.blendPixel(0, 0, ui::rgb(255, 0, 100), 255);
  EXPECT_EQ(fb.pixel(0, 0), ui::rgb(255, 0, 100));
  fb.setPixel(1, 0, ui::rgb(0, 0, 0));
  fb.blendPixel(1, 0, ui::rgb(255, 102, 51), 128);  // about half of each channel
  // Over black, each channel is colour * 128 / 255 rounded to nearest: 102 gives 51.2, so 51, and
  // 51 gives 25.6, so 26. Cutting off the fraction would give 25 for the last.
  EXPECT_EQ(fb.pixel(1, 0), ui::rgb(128, 51, 26));
}

TEST(GdiObjects, HandlesStayValidAndKeepTheirColour) {
  // This handle is taken before a thousand more are created. If the objects moved when their store
  // grew, it would point at freed memory by the time its colour is read below.
  const ui::HBRUSH red = ui::createSolidBrush(ui::rgb(255, 0, 0));
  std::vector<ui::HBRUSH> many;
  // Every brush gets a different colour, so two handles that shared an object would show up as a
  // wrong value.
  for (int i = 0; i < 1000; ++i) many.push_back(ui::createSolidBrush(static_cast<COLORREF>(i)));
  EXPECT_EQ(red->colour, ui::rgb(255, 0, 0));
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(many[static_cast<std::size_t>(i)]->colour, static_cast<COLORREF>(i));
  const ui::HPEN pen = ui::createPen(1, ui::rgb(1, 2, 3));
  EXPECT_EQ(pen->colour, ui::rgb(1, 2, 3));
  EXPECT_EQ(pen->width, 1);
  EXPECT_EQ(ui::createPen(0, 0)->width, 1);  // width 0 is one pixel, as in GDI
}

TEST(GdiFillRect, PaintsExactlyTheClippedHalfOpenRectangle) {
  struct Case {
    const char* what;
    int originX, originY, clipWidth, clipHeight;  // the device context on a 10 x 8 framebuffer
    int left, top, right, bottom;                 // the rectangle passed to fillRect
    Area expected;
  };
  // The expected area is the rectangle shifted by the origin, then cut to the clip and to the
  // framebuffer. With origin (3, 2) and a 5 x 4 clip, the rectangle 4,3..6,5 becomes 7,5..9,7; the
  // clip ends at x 8 and y 6, which leaves 7,5..8,6. A negative origin also moves the clip: at
  // (-2, -1) the rectangle 0,0..3,3 becomes -2,-1..1,2 and only 0,0..1,2 is on the framebuffer.
  const Case cases[] = {
      {"inside", 0, 0, 10, 8, 2, 3, 5, 6, {2, 3, 5, 6}},
      {"one pixel", 0, 0, 10, 8, 4, 4, 5, 5, {4, 4, 5, 5}},
      {"empty width", 0, 0, 10, 8, 4, 1, 4, 7, {0, 0, 0, 0}},
      {"inverted", 0, 0, 10, 8, 6, 6, 2, 2, {0, 0, 0, 0}},
      {"over the top-left edge", 0, 0, 10, 8, -3, -2, 4, 3, {0, 0, 4, 3}},
      {"over the bottom-right edge", 0, 0, 10, 8, 7, 5, 20, 20, {7, 5, 10, 8}},
      {"whole framebuffer exactly", 0, 0, 10, 8, 0, 0, 10, 8, {0, 0, 10, 8}},
      {"origin moves it", 3, 2, 5, 4, 0, 0, 1, 1, {3, 2, 4, 3}},
      {"cut to the context's clip", 3, 2, 5, 4, -5, -5, 100, 100, {3, 2, 8, 6}},
      {"cut at the clip's right and bottom", 3, 2, 5, 4, 4, 3, 6, 5, {7, 5, 8, 6}},
      {"clip beyond the framebuffer", 6, 5, 10, 10, 0, 0, 10, 10, {6, 5, 10, 8}},
      {"origin above and left", -2, -1, 6, 4, 0, 0, 3, 3, {0, 0, 1, 2}},
      {"extreme coordinates", 0, 0, 10, 8, -2147483647, -2147483647, 2147483647, 2147483647, {0, 0, 10, 8}},
  };
  const COLORREF colour = ui::rgb(0xAA, 0xBB, 0xCC);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Framebuffer fb(10, 8, background);
    ui::DeviceContext dc(fb, c.originX, c.originY, c.clipWidth, c.clipHeight);
    // For the extreme case, right - left does not fit an int, so the edges have to be clipped
    // before a width is computed from them.
    dc.fillRect(c.left, c.top, c.right, c.bottom, ui::createSolidBrush(colour));
    // The whole framebuffer is compared, so a pixel painted outside the area fails as surely as
    // one left out inside it.
    for (int y = 0; y < fb.height(); ++y)
      for (int x = 0; x < fb.width(); ++x)
        ASSERT_EQ(fb.pixel(x, y), c.expected.contains(x, y) ? colour : background) << "at " << x << "," << y;
  }
}

TEST(GdiFillRect, NullBrushPaintsNothing) {
  Framebuffer fb(4, 4, background);
  ui::DeviceContext dc(fb, 0, 0, 4, 4);
  dc.fillRect(0, 0, 4, 4, nullptr);
  EXPECT_TRUE(paintedPixels(fb).empty());
}

TEST(GdiPolyline, DrawsBresenhamPixelsWithoutTheLastPoint) {
  using Pixels = std::set<std::pair<int, int>>;
  struct Case {
    const char* what;
    std::vector<Point> points;
    Pixels expected;
  };
  // Each step along the longer axis takes the nearest pixel on the other one. The shallow line has
  // y = x / 3: x = 1 gives 0.33, so row 0, and x = 2 gives 0.67, so row 1. No case passes exactly
  // halfway between two pixels, so the choice on a tie is not fixed here. Each segment leaves out
  // its end, which the next one draws as its start; in the closed outline the last point is left
  // out too, but it is also the first.
  const std::vector<Case> cases = {
      {"horizontal", {{1, 1}, {5, 1}}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"horizontal leftwards", {{5, 1}, {1, 1}}, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
      {"vertical", {{2, 0}, {2, 4}}, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
      {"vertical upwards", {{2, 4}, {2, 0}}, {{2, 4}, {2, 3}, {2, 2}, {2, 1}}},
      {"one pixel long", {{3, 3}, {4, 3}}, {{3, 3}}},
      {"zero length", {{3, 3}, {3, 3}}, {}},
      {"single point", {{3, 3}}, {}},
      {"diagonal", {{0, 0}, {3, 3}}, {{0, 0}, {1, 1}, {2, 2}}},
      {"anti-diagonal", {{5, 0}, {2, 3}}, {{5, 0}, {4, 1}, {3, 2}}},
      {"shallow", {{0, 0}, {6, 2}}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
      {"steep backwards", {{2, 6}, {0, 0}}, {{2, 6}, {2, 5}, {1, 4}, {1, 3}, {1, 2}, {0, 1}}},
      {"corner: only the final point is left out", {{1, 1}, {4, 1}, {4, 3}}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}}},
      {"closed outline: every border pixel once",
       {{1, 1}, {4, 1}, {4, 3}, {1, 3}, {1, 1}},
       {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3}, {3, 3}, {2, 3}, {1, 3}, {1, 2}}},
  };
  const ui::HPEN pen = ui::createPen(1, ui::rgb(0, 0xFF, 0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Framebuffer fb(8, 8, background);
    ui::DeviceContext dc(fb, 0, 0, 8, 8);
    dc.selectPen(pen);
    dc.polyline(c.points.data(), static_cast<int>(c.points.size()));
    EXPECT_EQ(paintedPixels(fb), c.expected);
    // The set only says that a pixel is not background, so the pen's colour needs a check of its
    // own.
    for (const auto& [x, y] : c.expected) EXPECT_EQ(fb.pixel(x, y), ui::rgb(0, 0xFF, 0));
  }
}

TEST(GdiPolyline, UsesTheSelectedPenElseBlack) {
  Framebuffer fb(4, 2, ui::rgb(255, 255, 255));
  ui::DeviceContext dc(fb, 0, 0, 4, 2);
  // The end point is left out, so x = 4, one past the last column, is what fills a row four pixels
  // wide.
  const Point row0[] = {{0, 0}, {4, 0}};
  dc.polyline(row0, 2);
  EXPECT_EQ(fb.pixel(0, 0), ui::rgb(0, 0, 0));
  const ui::HPEN red = ui::createPen(1, ui::rgb(255, 0, 0));
  // selectPen returns the pen it replaces, and null when none was selected; the black default is
  // not handed out as a handle. Passing null later takes the red pen out again.
  EXPECT_EQ(dc.selectPen(red), nullptr);
  const Point row1[] = {{0, 1}, {4, 1}};
  dc.polyline(row1, 2);
  EXPECT_EQ(fb.pixel(3, 1), ui::rgb(255, 0, 0));
  EXPECT_EQ(dc.selectPen(nullptr), red);
}

TEST(GdiPolyline, IsClippedAndCopesWithFarAwayPoints) {
  struct Case {
    const char* what;
    Point from, to;
    // The points are relative to the context's origin, but these are not: row 1 in the context is
    // row 2 here. The far diagonal passes through context pixels (0, 0), (1, 1) and (2, 2), which
    // become (2, 1), (3, 2) and (4, 3); the next would lie on row 4, below the clip.
    std::set<std::pair<int, int>> expected;  // framebuffer coordinates
  };
  // Device context at (2, 1), 4 x 3, on an 8 x 6 framebuffer: it covers x 2..5, y 1..3.
  const std::vector<Case> cases = {
      {"row across the clip", {-1, 1}, {9, 1}, {{2, 2}, {3, 2}, {4, 2}, {5, 2}}},
      {"column across the clip", {0, -5}, {0, 9}, {{2, 1}, {2, 2}, {2, 3}}},
      {"row outside the clip", {0, 3}, {4, 3}, {}},
      {"far ends", {-2000000000, 0}, {2000000000, 0}, {{2, 1}, {3, 1}, {4, 1}, {5, 1}}},
      {"far diagonal", {-1000000000, -1000000000}, {1000000000, 1000000000}, {{2, 1}, {3, 2}, {4, 3}}},
      {"end point inside the clip still left out", {0, 2}, {3, 2}, {{2, 3}, {3, 3}, {4, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Framebuffer fb(8, 6, background);
    ui::DeviceContext dc(fb, 2, 1, 4, 3);
    dc.selectPen(ui::createPen(1, ui::rgb(255, 255, 255)));
    // The far ends are 4,000,000,000 pixels apart, more than an int holds. The line must be cut to
    // the clip with wider arithmetic and without walking every step, and still hit the same pixels
    // as the uncut line.
    const Point points[] = {c.from, c.to};
    dc.polyline(points, 2);
    EXPECT_EQ(paintedPixels(fb), c.expected);
  }
}

namespace {

// Whether each channel of c lies between those of a and b: a blend of the two.
bool between(COLORREF c, COLORREF a, COLORREF b) {
  // The ends are ordered for each channel, since a blend may rise in one and fall in another: from
  // paper to ink red falls from 0xF8 to 0x20 while blue rises from 0x80 to 0xE0.
  const auto in = [](int v, int p, int q) { return v >= std::min(p, q) && v <= std::max(p, q); };
  return in(ui::redOf(c), ui::redOf(a), ui::redOf(b)) && in(ui::greenOf(c), ui::greenOf(a), ui::greenOf(b)) &&
         in(ui::blueOf(c), ui::blueOf(a), ui::blueOf(b));
}

// Text with ink at the top (ring), the bottom (descenders) and on both sides; at this size the
// first and last glyph reach a pixel beyond their advance.
const std::u16string sample = u"j\u00C5gWy|f";
// Ink differs from both paper and background in all three channels, so a fully covered pixel can
// be told from the fill by plain equality.
constexpr COLORREF ink = ui::rgb(0x20, 0x40, 0xE0);
constexpr COLORREF paper = ui::rgb(0xF8, 0xF0, 0x80);

// One piece of text drawn on a fresh framebuffer. The context lives only during construction; what
// stays is the picture and the cell to check it against.
struct TextRun {
  Framebuffer fb{120, 40, background};
  Area cell;
  TextRun(ui::BkMode mode, int x, int y, const std::u16string& text, int originX = 5, int originY = 3) {
    ui::DeviceContext dc(fb, originX, originY, 110, 35);
    dc.setTextColor(ink);
    dc.setBkColor(paper);
    dc.setBkMode(mode);
    dc.textOut(x, y, text);
    // In framebuffer coordinates and not cut to the clip, which ends at x 115 and y 38 with the
    // default origin. Drawing at (7, 4) puts the top left corner at (12, 7).
    cell = {originX + x, originY + y, originX + x + ui::textWidth(text), originY + y + ui::fontLineHeight()};
  }
};

}  // namespace

TEST(GdiText, TransparentTextInksOnlyItsCell) {
  const TextRun run(ui::BkMode::transparent, 7, 4, sample);
  int full = 0;
  std::set<int> rows, columns;
  for (int y = 0; y < run.fb.height(); ++y)
    for (int x = 0; x < run.fb.width(); ++x) {
      const COLORREF p = run.fb.pixel(x, y);
      if (!run.cell.contains(x, y)) {
        ASSERT_EQ(p, background) << "outside the cell at " << x << "," << y;
        continue;
      }
      ASSERT_TRUE(between(p, background, ink)) << "at " << x << "," << y;
      // Counts pixels of full coverage. Without a minimum for these, text drawn too faintly, or
      // not at all, would pass the check that colours lie between background and ink.
      if (p == ink) ++full;
      if (p != background) {
        rows.insert(y);
        columns.insert(x);
      }
    }
  EXPECT_GT(full, 10);
  // The ring of the capital and the descenders reach near both ends of the cell.
  EXPECT_LE(*rows.begin(), run.cell.top + 1);
  // The bottom is exclusive, so bottom - 1 is the last row and one blank row below the descenders
  // is allowed. Sets are ordered: begin() and rbegin() are the outermost rows and columns.
  EXPECT_GE(*rows.rbegin(), run.cell.bottom - 2);
  EXPECT_GT(*columns.rbegin() - *columns.begin(), (run.cell.right - run.cell.left) * 3 / 4);

  // A combining mark alone has no advance: an empty cell, so its ink (left of x) is not drawn.
  EXPECT_TRUE(paintedPixels(TextRun(ui::BkMode::opaque, 7, 4, u"\u0301").fb).empty());
}

TEST(GdiText, OpaqueTextFillsItsCellWithTheBackgroundColour) {
  const TextRun run(ui::BkMode::opaque, 7, 4, sample);
  int inked = 0;
  for (int y = 0; y < run.fb.height(); ++y)
    for (int x = 0; x < run.fb.width(); ++x) {
      const COLORREF p = run.fb.pixel(x, y);
      if (!run.cell.contains(x, y)) {
        ASSERT_EQ(p, background) << "outside the cell at " << x << "," << y;
        continue;
      }
      ASSERT_TRUE(between(p, paper, ink)) << "at " << x << "," << y;
      // Also counts partly covered pixels, as opposed to a cell that was filled but got no text.
      if (p != paper) ++inked;
    }
  EXPECT_GT(inked, 20);
  // The corners of the cell carry no ink in this text, so they show the fill.
  EXPECT_EQ(run.fb.pixel(run.cell.left, run.cell.top), paper);
  EXPECT_EQ(run.fb.pixel(run.cell.right - 1, run.cell.bottom - 1), paper);
}

TEST(GdiText, StaysInsideTheContextsClip) {
  // The cell runs past the left, top and right of the context at (5, 3), 110 x 35.
  const std::u16string wide = ascii("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW") + sample;
  // Makes sure the case tests what it should: the cell starts at 5 - 4 = 1, so with more than 120
  // pixels it ends beyond both the clip at 115 and the framebuffer's edge at 120.
  ASSERT_GT(ui::textWidth(wide), 120);
  const TextRun run(ui::BkMode::opaque, -4, -5, wide);
  // Shows that something was drawn; text dropped entirely because it starts outside the clip would
  // otherwise pass.
  bool filled = false;
  for (int y = 0; y < run.fb.height(); ++y)
    for (int x = 0; x < run.fb.width(); ++x) {
      const bool inside = x >= 5 && x < 115 && y >= 3 && y < 38 && run.cell.contains(x, y);
      if (!inside) {
        ASSERT_EQ(run.fb.pixel(x, y), background) << "at " << x << "," << y;
      }
      filled = filled || run.fb.pixel(x, y) == paper;
    }
  EXPECT_TRUE(filled);
}

TEST(GdiText, WidthGrowsWithTheText) {
  EXPECT_EQ(ui::textWidth(u""), 0);
  EXPECT_GT(ui::textWidth(u"a"), 0);
  EXPECT_LT(ui::textWidth(u"a"), ui::textWidth(u"ab"));
  EXPECT_LT(ui::textWidth(u"ab"), ui::textWidth(u"abc"));
  EXPECT_EQ(ui::textWidth(u"ab"), ui::textWidth(u"a") + ui::textWidth(u"b"));  // no kerning, as TextOut
  EXPECT_LT(ui::textWidth(u"iii"), ui::textWidth(u"WWW"));
  EXPECT_GE(ui::fontLineHeight(), 12);
  EXPECT_LE(ui::fontLineHeight(), 18);
}

TEST(GdiText, WindowLabelsFitTheirPlaces) {
  // The number is the room in pixels for the label. A new font or a longer wording can break this
  // without any change to the drawing code.
  const std::pair<const char*, int> labels[] = {
      {"Light aircraft", 86},
      {"Helicopters", 84},
      {"FighterJets", 84},
      {"Scan for liveries", 190},
      {"Scan for addon airports", 190},
      {"Max aircraft matching depth", 210},
      {"Straight push backs only", 206},
      {"Collision avoidance", 210},
      {"generic max park:", 134},
      {"height above gnd:", 124},
      {"Traffic injection", 160},
      {"Stay on top", 110},
      {"GUID changes", 110},
  };
  for (const auto& [text, room] : labels) EXPECT_LE(ui::textWidth(ascii(text)), room) << text;
}

TEST(GdiText, MissingCharactersAndSurrogatePairs) {
  const int missing = ui::textWidth(u"\u4E00");  // not in the font
  ASSERT_GT(missing, 0);
  EXPECT_EQ(ui::textWidth(u"\uE000"), missing);
  EXPECT_EQ(ui::textWidth(u"\xD83D"), missing);  // a lone surrogate is a missing character
  EXPECT_EQ(ui::textWidth(u"\xDE00"), missing);
  // U+1F600 is in the font with an advance of its own: the pair is one character, not two.
  const std::u16string pair = u"\U0001F600";
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_NE(ui::textWidth(pair), 2 * missing);
  EXPECT_EQ(ui::textWidth(u"\xDE00\xD83D"), 2 * missing);  // the wrong order is two lone halves
  const TextRun drawnMissing(ui::BkMode::transparent, 0, 0, u"\u4E00");
  EXPECT_FALSE(paintedPixels(drawnMissing.fb).empty());
  const TextRun drawnPair(ui::BkMode::transparent, 0, 0, pair);
  // Two high halves never form a pair, so this draws the missing character twice, which the real
  // pair must not look like.
  const TextRun drawnHalves(ui::BkMode::transparent, 0, 0, u"\xD83D\xD83D");
  EXPECT_NE(drawnPair.fb.pixels(), drawnHalves.fb.pixels());
}

TEST(GdiText, ConcurrentFirstUseAgrees) {
  // Each thread brings characters no one has drawn yet, so they fill the glyph cache together.
  std::vector<std::u16string> texts;
  for (char16_t base : {u'\u0391', u'\u0410', u'\u00C0', u'\u0100'}) {
    std::u16string t;
    for (char16_t k = 0; k < 24; ++k) t += static_cast<char16_t>(base + k);
    texts.push_back(t);
  }
  // Sized before the threads start, and each thread writes only its own element, so the vector
  // needs no lock.
  std::vector<int> widths(texts.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < texts.size(); ++i)
    threads.emplace_back([&, i] {
      // Framebuffer and context belong to the thread, which leaves the state inside the text
      // functions as the thing shared between them.
      Framebuffer fb(400, 20, 0);
      ui::DeviceContext dc(fb, 0, 0, 400, 20);
      dc.textOut(0, 0, texts[i]);
      widths[i] = ui::textWidth(texts[i]);
    });
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    int sum = 0;
    // Measured again on one thread after all have been joined. The sum equals the whole only
    // because the font is used without kerning.
    for (char16_t c : texts[i]) sum += ui::textWidth(std::u16string(1, c));
    EXPECT_EQ(widths[i], sum);
  }
}

namespace {

// ok stays false when the file cannot be opened or decoded, and the other fields must not be
// relied on then.
struct ReadImage {
  bool ok = false;
  png_uint_32 format = 0;
  int width = 0, height = 0;
  std::vector<png_byte> rgb;
};

ReadImage readPng(const std::filesystem::path& path) {
  ReadImage out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  // Keeps the format found in the file before the next line replaces it with the one wanted for
  // decoding. The buffer size below depends on the new format, so it has to be set first.
  out.format = image.format;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  out.ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return out;
}

}  // namespace

TEST(GdiPng, WrittenImageReadsBackPixelForPixel) {
  TempDir dir;
  Framebuffer fb(7, 5);
  // Red identifies the column and green the row, so swapped or shifted pixels cannot match. The
  // values stay in a byte: at most 6 * 36 = 216 and 4 * 60 + 3 = 243, and blue never falls below
  // 250 - 24 = 226.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      fb.setPixel(x, y,
                  ui::rgb(static_cast<std::uint8_t>(x * 36), static_cast<std::uint8_t>(y * 60 + 3),
                          static_cast<std::uint8_t>(250 - x * y)));
  const auto path = dir / "shot.png";
  // The target already exists, so the write has to replace it.
  testing_support::writeFile(path, "an older file");
  ASSERT_TRUE(ui::writePng(fb, path));

  const ReadImage image = readPng(path);
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));  // 8-bit RGB, no alpha
  ASSERT_EQ(image.width, 7);
  ASSERT_EQ(image.height, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      // Rows are packed without padding, three bytes to a pixel: (2, 1) starts at (7 + 2) * 3 =
      // 27.
      const auto* p = &image.rgb[static_cast<std::size_t>((y * 7 + x) * 3)];
      EXPECT_EQ(ui::rgb(p[0], p[1], p[2]), fb.pixel(x, y)) << "at " << x << "," << y;
    }
  // Written through a temporary sibling that is gone afterwards.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(GdiPng, FailuresReturnFalse) {
  TempDir dir;
  EXPECT_FALSE(ui::writePng(Framebuffer(4, 4), dir / "missing" / "shot.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_FALSE(ui::writePng(Framebuffer(0, 3), dir / "empty.png"));
  // A refused write leaves neither a partial image nor a temporary behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
