// Small scenes rendered and compared byte for byte with reviewed images in
// tests/graphics/golden (VK_UPDATE_GOLDEN=1 rewrites them).
#include <algorithm>

#include "engine/graphics/graphic_ops.h"
#include "engine/graphics/timeline.h"
#include "engine/graphics/transform.h"
#include "tests/graphics/graphics_fixture.h"

namespace vktest {
namespace {

using vk::Page;
using vk::Sprite;

// A scene is drawn either straight into the screen page or through sprites and frame steps, then
// compared as a page image or as the window's content. Coordinates, colours and step times are
// part of the stored images, so changing any of them means rewriting the golden file.
class GoldenTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    vk::SetGraphicsRandom(nullptr);
    screen_ = vk::CreatePage(64, 48, 24, true);
    vk::SetPresenterWindow(TestWindow());
    vk::SetFrontBuffer(screen_);
  }
  // A background sprite over the whole screen, at the bottom.
  Sprite* Background(uint32_t top, uint32_t bottom) {
    // The row number times 2 is added to the red byte, making a gradient. The low byte of bottom
    // must stay at or below 161, since 161 + 94 = 255; more would carry into green. Call this
    // before making other sprites, because newer ones go on top.
    Page* bg = vk::CreatePage(64, 48, 24, false);
    for (int32_t y = 0; y < 48; ++y) {
      const uint32_t c = y < 24 ? top : bottom;
      vk::BoxFill(bg->handle, 0, y, 64, 1, c + static_cast<uint32_t>(y * 2));
    }
    Sprite* s = vk::CreateSprite(bg, vk::ClipRect{0, 0, 64, 48}, screen_, false);
    vk::SpriteMove(s, 0, 0, 0, 0);
    return s;
  }
  // A ring picture with a soft alpha edge.
  Page* Disc(int32_t size, uint32_t colour) {
    Page* p = vk::CreatePageWithAlpha(size, size, 24, false);
    FillPage(p, colour);
    const int32_t c = size / 2;
    for (int32_t y = 0; y < size; ++y) {
      for (int32_t x = 0; x < size; ++x) {
        // Transparency grows with the squared distance from the centre: for size 16, four pixels
        // out gives 16 * 255 / 64 / 2 = 31. Just inside the rim it stays below 128, then jumps to
        // 255. The test for outside comes first, so a zero radius never reaches the division.
        const int32_t d2 = (x - c) * (x - c) + (y - c) * (y - c);
        const int32_t r2 = c * c;
        vk::PageRow(p->alpha, y)[x] =
            d2 >= r2 ? 255 : static_cast<uint8_t>(std::min(255, d2 * 255 / r2 / 2));
      }
    }
    return p;
  }
  // The window's client area as the compositor left it. A system may make
  // the window wider than the screen page (a titled window has a minimum
  // width), so only the screen's own area, at the top-left, is compared.
  plat::Image Window() {
    // The pending paint has to be made before the window is read, or the image would show an
    // earlier state.
    vk::FlushPendingPaint();
    plat::Image image{};
    EXPECT_TRUE(plat::window_image(TestWindow(), &image));
    image.width = std::min(image.width, screen_->width);
    image.height = std::min(image.height, screen_->height);
    return image;
  }
  Page* screen_ = nullptr;
};

TEST_F(GoldenTest, Operations) {
  vk::BoxFill(screen_->handle, 0, 0, 64, 48, 0x00402010);
  vk::BoxFill(screen_->handle, 4, 4, 20, 12, 0x000000FF);
  // Overlaps the red box in its lower right part, so the half-transparent fill is blended over two
  // different colours.
  vk::ExtBoxFill(screen_->handle, 14, 8, 20, 12, 0x0000FF00, 128);
  vk::MulBoxFill(screen_->handle, 40, 4, 20, 12, 0x00FF8040);
  vk::ReverseBox(screen_->handle, 44, 8, 8, 8);
  Page* art = GradientPage(24, 16);
  vk::GrpCopy(art->handle, 0, 0, 24, 16, screen_->handle, 4, 24);
  // Covers only the lower right 12 by 12 pixels of the gradient just copied, leaving untouched
  // pixels beside it for comparison.
  vk::Sepia(screen_->handle, 16, 28, 12, 12, 0x00102040, 0x00E0F0FF, -1);
  Page* disc = Disc(16, 0x00FFFFFF);
  vk::GrpExtCopy(disc->handle, 0, 0, 16, 16, screen_->handle, 34, 26, 0);
  vk::GrpExtCopy(disc->handle, 0, 0, 16, 16, screen_->handle, 46, 30, 128);
  for (int32_t i = 0; i < 10; ++i) vk::PointSet(screen_->handle, 2 + i * 6, 45, 0x00FFFFFF);
  // No frame step is made: these operations write the page at once, so the page itself is compared
  // and not the window.
  EXPECT_TRUE(MatchesGolden("operations", ImageOfPage(screen_)));
}

TEST_F(GoldenTest, SpritesThroughTheCompositor) {
  Background(0x00603000, 0x00003060);
  Page* sheet = vk::CreatePage(48, 16, 24, false);
  vk::BoxFill(sheet->handle, 0, 0, 16, 16, 0x000000FF);
  vk::BoxFill(sheet->handle, 16, 0, 16, 16, 0x0000FF00);
  vk::BoxFill(sheet->handle, 32, 0, 16, 16, 0x00FF0000);
  Sprite* cell = vk::CreateSprite(sheet, vk::ClipRect{0, 0, 16, 16}, screen_, false);
  vk::SpriteMove(cell, 4, 4, 0, 0);
  // Three pairs, one for each 16 by 16 square of the sheet; the 6 passed below counts array
  // elements, not pairs.
  const int32_t anim[] = {0, 100, 1, 100, 2, 100};
  vk::SpriteAnimateDefine(cell, anim, 6, 0);
  Sprite* ghost = vk::CreateSprite(sheet, vk::ClipRect{32, 0, 16, 16}, screen_, false);
  vk::SpriteMove(ghost, 12, 10, 0, 0);
  vk::SpriteAlfaSet(ghost, 160, 0, 0);
  Sprite* disc = vk::CreateSprite(Disc(20, 0x0000FFFF), vk::ClipRect{0, 0, 20, 20}, screen_, false);
  vk::SpriteMove(disc, 0, 24, 0, 0);
  // This step lets the first move take effect, so that the timed one starts from x = 0.
  vk::FrameStep(0);
  vk::SpriteMove(disc, 40, 24, 200, 0);  // three quarters of the way at 150
  // Small steps make the disc pass over many positions, so a background not restored behind it
  // would show in the image. At 40 pixels in 200 ms it is at x = 30 at time 150 and x = 34 at the
  // final step.
  for (uint32_t t = 10; t <= 150; t += 10) vk::FrameStep(t);
  vk::SpritePriorityLow(cell, nullptr);  // under the background: hidden
  vk::FrameStep(160);
  // Brings the cell back above everything. It started below the ghost, so their overlap now shows
  // the cell alone.
  vk::SpritePriorityHigh(cell, nullptr);
  vk::FrameStep(170);
  EXPECT_TRUE(MatchesGolden("sprites", Window()));
}

TEST_F(GoldenTest, RotatedAndScaledSprites) {
  Background(0x00202020, 0x00404040);
  Page* bar = vk::CreatePage(24, 8, 24, false);
  FillPage(bar, 0x000080FF);
  // The white end makes the direction visible: turned by 180 degrees it has to appear on the
  // right.
  vk::BoxFill(bar->handle, 0, 0, 4, 8, 0x00FFFFFF);
  Sprite* plain = vk::CreateSprite(bar, vk::ClipRect{0, 0, 24, 8}, screen_, true);
  vk::SpriteMove(plain, 16, 16, 0, 0);
  vk::SpriteRotate(plain, 30.0, 0, false, 0);
  Page* soft = Disc(16, 0x0040FF40);
  // A plain disc looks the same at any angle; the stripe makes its rotation visible.
  vk::BoxFill(soft->handle, 6, 0, 4, 16, 0x00FF00FF);
  Sprite* masked = vk::CreateSprite(soft, vk::ClipRect{0, 0, 16, 16}, screen_, true);
  vk::SpriteMove(masked, 46, 16, 0, 0);
  vk::SpriteRotate(masked, -60.0, 0, false, 0);
  vk::SpriteScaleSet(masked, true, 1.5f, 0, 0);
  Sprite* squashed = vk::CreateSprite(bar, vk::ClipRect{0, 0, 24, 8}, screen_, true);
  vk::SpriteMove(squashed, 32, 38, 0, 0);
  vk::SpriteScaleSet(squashed, false, 0.5f, 0, 0);
  vk::SpriteRotate(squashed, 180.0, 0, false, 0);
  vk::FrameStep(0);
  vk::FrameStep(10);
  EXPECT_TRUE(MatchesGolden("rotated", Window()));
}

TEST_F(GoldenTest, ShakeWithTheBlackStrip) {
  vk::BoxFill(screen_->handle, 0, 0, 64, 48, 0x00808000);
  vk::BoxFill(screen_->handle, 0, 0, 8, 48, 0x000000FF);
  vk::BoxFill(screen_->handle, 56, 0, 8, 48, 0x0000FF00);
  vk::BoxFill(screen_->handle, 0, 44, 64, 4, 0x00FF0000);
  vk::FrameStep(0);
  // The page moves 8 left and 4 up: the red band leaves the window, the green one lands at columns
  // 48 to 55 and the blue one at rows 40 to 43. Columns 56 to 63 and rows 44 to 47 become black.
  vk::SetShake(8, 4);
  EXPECT_TRUE(MatchesGolden("shake", Window()));
}

TEST_F(GoldenTest, StretchAndMosaic) {
  Page* art = GradientPage(16, 12);
  vk::BoxFill(art->handle, 4, 4, 4, 4, 0x00FFFFFF);
  // Enlarges by 2.5 both ways, so the white 4 by 4 square becomes 10 by 10 at (10, 10). The next
  // copy shrinks by 0.75, and the last stretches 4 times across but only 4/3 down.
  vk::GrpModCopy(art->handle, vk::ClipRect{0, 0, 16, 12}, screen_->handle,
                 vk::ClipRect{0, 0, 40, 30});
  vk::GrpModCopy(art->handle, vk::ClipRect{0, 0, 16, 12}, screen_->handle,
                 vk::ClipRect{44, 0, 12, 9});
  vk::MakeMosaic(art->handle, 0, 0, 16, 12, screen_->handle, 44, 14, 3);
  vk::GrpModCopy(art->handle, vk::ClipRect{0, 0, 16, 12}, screen_->handle,
                 vk::ClipRect{0, 32, 64, 16});
  // Source and destination are the same rectangle here. Neither 64 nor 16 is a multiple of 5, so
  // incomplete blocks at the edges are covered too.
  vk::MakeMosaic(screen_->handle, 0, 32, 64, 16, screen_->handle, 0, 32, 5);
  EXPECT_TRUE(MatchesGolden("stretch_mosaic", ImageOfPage(screen_)));
}

}  // namespace
}  // namespace vktest
