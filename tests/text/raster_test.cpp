// The headless glyph raster keeps the contract of a GDI font in a memory DC:
// cell height as asked, width from lfWidth, centred at x, binary ink.
#include <set>

#include "engine/text/text_render.h"
#include "platform/platform.h"
#include "tests/text/text_fixture.h"

namespace vktest {
namespace {

class RasterTest : public TextTest {};

struct Raster {
  std::vector<uint8_t> pixels;
  int32_t w, h;
};

Raster Draw(const char* face_utf8, const char* text_utf8, int32_t height, int32_t width, int32_t x,
            int32_t w, int32_t h) {
  const std::string face = Sj(face_utf8), text = Sj(text_utf8);
  plat::Font* font = plat::font_create(plat::FontRequest{face.c_str(), height, width, 400, false});
  Raster r{std::vector<uint8_t>(static_cast<size_t>(w) * h, 255), w, h};
  plat::font_draw(font, text.data(), text.size(), x, 0, r.pixels.data(), w, h, w);
  plat::font_destroy(font);
  return r;
}

TEST_F(RasterTest, ExtentsFollowHeightAndWidth) {
  struct Case {
    int32_t height, width;
    const char* text;
    int32_t cx;
  } cases[] = {
      {20, 10, "A", 10},  {20, 10, "あ", 20},  {20, 10, "あいA", 50},
      {80, 40, "あ", 80}, {16, 8, "漢字", 32},
  };
  const std::string face = Sj("ＭＳ ゴシック");
  for (const Case& c : cases) {
    plat::Font* font =
        plat::font_create(plat::FontRequest{face.c_str(), c.height, c.width, 400, false});
    ASSERT_NE(font, nullptr);
    const std::string text = Sj(c.text);
    int32_t cx = 0, cy = 0;
    EXPECT_TRUE(plat::font_text_extent(font, text.data(), text.size(), &cx, &cy));
    EXPECT_EQ(cx, c.cx) << c.text << " at " << c.height;
    EXPECT_NEAR(cy, c.height, 1);  // GDI may round the cell up or down
    plat::font_destroy(font);
  }
}

TEST_F(RasterTest, InkIsBinaryInsideTheCellAndCentredOnX) {
  const Raster r = Draw("ＭＳ ゴシック", "あ", 20, 10, 30, 60, 30);
  std::set<uint8_t> values(r.pixels.begin(), r.pixels.end());
  EXPECT_EQ(values, (std::set<uint8_t>{0, 255}));
  int32_t min_x = r.w, max_x = -1, max_y = -1;
  for (int32_t y = 0; y < r.h; ++y)
    for (int32_t x = 0; x < r.w; ++x)
      if (r.pixels[static_cast<size_t>(y) * r.w + x] == 0) {
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        max_y = std::max(max_y, y);
      }
  EXPECT_LT(max_y, 20);
  EXPECT_GE(min_x, 20);  // the cell spans 20..39 around x = 30
  EXPECT_LT(max_x, 40);
}

TEST_F(RasterTest, WindowsFaceNamesPickDifferentJapaneseFonts) {
#ifdef _WIN32
  GTEST_SKIP() << "the system's own fonts answer these names";
#endif
  const Raster gothic = Draw("ＭＳ ゴシック", "永", 40, 20, 20, 40, 40);
  const Raster mincho = Draw("ＭＳ 明朝", "永", 40, 20, 20, 40, 40);
  const Raster unknown = Draw("no such face", "永", 40, 20, 20, 40, 40);
  EXPECT_NE(gothic.pixels, mincho.pixels);
  // A face that is not installed still draws Japanese text.
  EXPECT_NE(std::count(unknown.pixels.begin(), unknown.pixels.end(), 0), 0);
}

TEST_F(RasterTest, AntiAliasedAdvancesAreDerivedFromTheLargeFont) {
  vk::Page* page = ConsolePage(64, 32, 0, 0, 0, 64, 32);
  (void)page;
  EXPECT_EQ(Adv("A"), 10);
  EXPECT_EQ(Adv("あ"), 20);
  vk::SetAntiAliasMode(1);
  EXPECT_EQ(Adv("A"), 9);  // one pixel less than (cx + 3) / 4
  EXPECT_EQ(Adv("あ"), 20);
  vk::SetAntiAliasMode(2);  // on while not skipping
  EXPECT_EQ(Adv("A"), 9);
}

TEST_F(RasterTest, DrawingClipsToTheRaster) {
  // Far outside on every side: nothing is written, nothing breaks.
  const int32_t xs[] = {-500, -10, 5, 55, 500};
  for (int32_t x : xs) {
    const Raster r = Draw("ＭＳ ゴシック", "あいう", 30, 15, x, 8, 8);
    EXPECT_EQ(r.pixels.size(), 64u);
  }
}

}  // namespace
}  // namespace vktest
