// Console pages compared byte for byte with reviewed images in
// tests/text/golden (VK_UPDATE_GOLDEN=1 rewrites them).
#include "engine/text/console.h"
#include "engine/text/text_render.h"
#include "tests/text/text_fixture.h"

namespace vktest {
namespace {

class GoldenTest : public TextTest {
 protected:
  vk::Page* Page() { return ConsolePage(220, 136, 0x402010, 6, 6, 208, 126); }
  // A speaker, a quoted line that wraps with its indent, and a line that
  // must not begin with "。".
  void Scene() {
    Show(Sj("花子「今日はいい天気ですね。散歩に行きましょう」"));
    vk::ExecuteRecord("n", 1, false);
    Show(Sj("あいうえおかきくけこ。さしすせ"));
  }
};

TEST_F(GoldenTest, JapanesePageWithoutAntiAliasing) {
  vk::Page* page = Page();
  Scene();
  EXPECT_EQ(CountEvents(vk::kEventSpeakerName), 1);
  EXPECT_TRUE(MatchesGolden("page_plain", page));
}

TEST_F(GoldenTest, JapanesePageAntiAliased) {
  vk::Page* page = Page();
  vk::SetAntiAliasMode(1);
  Scene();
  EXPECT_TRUE(MatchesGolden("page_antialiased", page));
}

TEST_F(GoldenTest, ShadowAndOutlines) {
  vk::Page* page = Page();
  vk::SetAntiAliasMode(1);
  const char* records[] = {"c0x00ffffff0x00000000", "c0x0000ffff0x01ff0000",
                           "c0x00ffffff0x02000080"};
  for (const char* r : records) {
    vk::ExecuteRecord(r, 21, false);
    Show(Sj("影と縁取りの文字"));
    vk::ExecuteRecord("n", 1, false);
  }
  EXPECT_TRUE(MatchesGolden("effects", page));
}

TEST_F(GoldenTest, MinchoIsDrawnTwice) {
  vk::Page* page = Page();
  const std::string font = "f0x000000140xffffffff0xffffffff0x00000000" + Sj("ＭＳ 明朝");
  vk::ExecuteRecord(font.data(), font.size(), false);
  ASSERT_EQ(vk::TheConsole().rec.thicken, 1);
  Show(Sj("明朝体の太らせ描き"));
  vk::ExecuteRecord("n", 1, false);
  vk::SetAntiAliasMode(1);
  Show(Sj("明朝体の太らせ描き"));
  EXPECT_TRUE(MatchesGolden("mincho", page));
}

TEST_F(GoldenTest, DropShadowOffsetForSizeTwenty) {
  vk::Page* page = ConsolePage(40, 30, 0x808080, 0, 0, 40, 30);
  vk::TheConsole().rec.shadow = 0;  // black drop shadow
  Show("I");
  // f = 20 / 9 = 2, e = 20 / 18 = 1: every white pixel has a black one at (+2, +1).
  int white = 0;
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 30; ++x)
      if (PixelAt(page, x, y) == 0xFFFFFF) {
        ++white;
        const uint32_t below = PixelAt(page, x + 2, y + 1);
        EXPECT_TRUE(below == 0 || below == 0xFFFFFF) << x << "," << y;
      }
  EXPECT_GT(white, 0);
}

}  // namespace
}  // namespace vktest
