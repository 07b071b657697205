// The dirty-cell compositor, the sprite drawing rule, stacking, the frame
// limiter and presentation with shake.
#include <cstring>

#include "engine/graphics/copies.h"
#include "engine/graphics/graphic_ops.h"
#include "engine/graphics/timeline.h"
#include "tests/graphics/graphics_fixture.h"

namespace vktest {
namespace {

using vk::Page;
using vk::Sprite;

// The tests drive the compositor with hand-picked clock values instead of a real clock, so each
// expected frame, position and limiter answer follows from the numbers in the test. Colours have
// red in the low byte: 0x0000FF is red.
class CompositorTest : public GraphicsTest {
 protected:
  // Marked cells of a grid as (column, row) pairs.
  static std::vector<std::pair<int, int>> MarkedCells(const vk::DirtyGrid* g) {
    // Cells are stored row by row, and the pairs come out in that order, so the lists of expected
    // cells must be written row by row too.
    std::vector<std::pair<int, int>> out;
    for (int r = 0; r < g->rows; ++r) {
      for (int c = 0; c < g->columns; ++c) {
        if (g->cells[r * g->columns + c]) out.emplace_back(c, r);
      }
    }
    return out;
  }
  // Resets the cells and the grid's own dirty flag together, because either one left set would
  // carry marks from an earlier rectangle into the next check.
  static void ClearCells(vk::DirtyGrid* g) {
    std::fill(g->cells, g->cells + g->columns * g->rows, 0);
    g->dirty = 0;
  }
};

TEST_F(CompositorTest, GridShapeAndMarkedCells) {
  Page* screen = vk::CreatePage(800, 600, 24, true);
  vk::SetFrontBuffer(screen);
  vk::DirtyGrid* g = screen->grid;
  ASSERT_NE(g, nullptr);
  // 800 / 5 and 600 / 15 give cells of 160 by 40 pixels, which the rectangles below are chosen
  // around.
  EXPECT_EQ(g->columns, 5);
  EXPECT_EQ(g->rows, 15);
  using Cells = std::vector<std::pair<int, int>>;
  // The second rectangle covers pixels 159 to 160 and 39 to 40, so it crosses both cell borders
  // and marks four cells. The third fills cell (1, 1) exactly and must not spill over, since its
  // last column is 319 and 319 / 160 is 1. Those partly outside the page are clipped to it; those
  // wholly outside mark nothing.
  struct Case {
    vk::ClipRect r;
    Cells cells;
  } cases[] = {
      {{-10, -10, 20, 20}, {{0, 0}}},
      {{159, 39, 2, 2}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
      {{160, 40, 160, 40}, {{1, 1}}},
      {{790, 595, 100, 100}, {{4, 14}}},
      {{-500, 0, 100, 10}, {}},
      {{0, 0, 0, 0}, {{0, 0}}},  // (x + w - 1) / 160 truncates toward zero
      {{900, 0, 10, 10}, {}},
  };
  for (const Case& c : cases) {
    ClearCells(g);
    vk::MarkDirty(screen, c.r);
    EXPECT_EQ(MarkedCells(g), c.cells) << c.r.x << "," << c.r.y << "," << c.r.w << "," << c.r.h;
  }
}

TEST_F(CompositorTest, InvalidationCounterStopsMarkingAndFrames) {
  Page* screen = vk::CreatePage(320, 80, 24, true);
  vk::SetFrontBuffer(screen);
  // Empties the grid first, so that a mark found later can only come from the MarkDirty calls
  // below.
  ClearCells(screen->grid);
  vk::InvalidateDisable();
  vk::MarkDirty(screen, vk::ClipRect{0, 0, 10, 10});
  EXPECT_TRUE(MarkedCells(screen->grid).empty());
  // While the counter is raised even a forced frame is refused.
  EXPECT_FALSE(vk::FrameLimiter(1000, true));
  vk::InvalidateEnable();
  EXPECT_EQ(vk::InvalidationCounter(), 0);
  // Cells are 160 by 40 here as well: 200 / 160 is 1 and 50 / 40 is 1. The rectangle dropped while
  // marking was disabled does not come back.
  vk::MarkDirty(screen, vk::ClipRect{200, 50, 10, 10});
  EXPECT_EQ(MarkedCells(screen->grid), (std::vector<std::pair<int, int>>{{1, 1}}));
  EXPECT_TRUE(vk::FrameLimiter(1000, false));
}

TEST_F(CompositorTest, MovedSpriteIsNotRedrawnWhileInvalidationIsDisabled) {
  Page* screen = vk::CreatePage(64, 48, 24, true);
  vk::SetFrontBuffer(screen);
  Page* red = vk::CreatePage(8, 8, 24, false);
  FillPage(red, 0x0000FF);
  Sprite* s = vk::CreateSprite(red, vk::ClipRect{0, 0, 8, 8}, screen, false);
  vk::FrameStep(0);
  vk::InvalidateDisable();
  vk::SpriteMove(s, 0, 0, 0, 10);
  vk::FrameStep(10);  // the limiter would refuse; a step still draws nothing marked
  // The step still carries out the move, so position and picture now differ: the sprite stands at
  // 0, 0 but its pixels have not been drawn.
  EXPECT_EQ(s->x, 0);
  EXPECT_EQ(PixelAt(screen, 1, 1), 0u);
  vk::InvalidateEnable();
  vk::FrameStep(20);
  EXPECT_EQ(PixelAt(screen, 1, 1), 0u);  // only later changes are marked
  // Changes made while disabled are lost, not queued. Whoever disables invalidation has to mark
  // what changed in the meantime, as is done here for the whole page.
  vk::MarkPageDirty(screen);
  vk::FrameStep(30);
  EXPECT_EQ(PixelAt(screen, 1, 1), 0x0000FFu);
}

TEST_F(CompositorTest, FrameLimiterKeepsItsGap) {
  vk::ConfigureCompositor(vk::CompositorConfig{30, 0, 0});
  // The gap runs from the last accepted frame: 132 is 32 ms after 100 and refused, 133 is 33 ms
  // after it and accepted.
  EXPECT_TRUE(vk::FrameLimiter(100, false));
  EXPECT_FALSE(vk::FrameLimiter(132, false));  // 1000 / 30 = 33 ms
  EXPECT_TRUE(vk::FrameLimiter(133, false));
  EXPECT_TRUE(vk::FrameLimiter(134, true));  // forced
  // Rates are clamped to 1 through 1000, which keeps 1000 / max_fps free of a zero divisor and the
  // gap at 1 ms or more.
  vk::ConfigureCompositor(vk::CompositorConfig{5000, 0, 0});
  EXPECT_EQ(vk::CurrentCompositorConfig().max_fps, 1000);
  EXPECT_TRUE(vk::FrameLimiter(135, false));  // 1 ms
  EXPECT_FALSE(vk::FrameLimiter(135, false));
  vk::ConfigureCompositor(vk::CompositorConfig{0, 0, 0});
  EXPECT_EQ(vk::CurrentCompositorConfig().max_fps, 1);
  // The engine clock wraps: the gap is measured modulo 2^32.
  vk::ConfigureCompositor(vk::CompositorConfig{30, 0, 0});
  // The forced frame sets the starting point just before the wrap. 0x05 - 0xFFFFFFF0 is 21 modulo
  // 2^32, below 33 ms; 0x20 - 0xFFFFFFF0 is 48, which is enough.
  EXPECT_TRUE(vk::FrameLimiter(0xFFFFFFF0u, true));
  EXPECT_FALSE(vk::FrameLimiter(0x00000005u, false));
  EXPECT_TRUE(vk::FrameLimiter(0x00000020u, false));
}

// The sprite drawing rule: which copy, and what happens to the
// destination's alpha page.
TEST_F(CompositorTest, SpriteDrawingRuleTable) {
  // Alpha and t both count transparency, so 0 is opaque. The source is 200, the destination 40,
  // and the two weights add up to 257. With t = 100 alone the result is (40 * 101 + 200 * 156) >>
  // 8 = 137; with source alpha 64 as well the destination weight grows to 165 and the result is
  // 97. The destination's alpha is multiplied by the source's alpha plus one, or by plain t if the
  // source has none, and an opaque copy sets it to 0.
  struct Case {
    bool dst_alpha, src_alpha;
    int t;
    uint32_t pixel;
    int alpha_after;  // -1: no destination alpha
  } cases[] = {
      {false, false, 0, 0xC8C8C8, -1},
      {false, false, 100, (40 * 101 + 200 * 156) >> 8, -1},
      {false, true, 0, (200 * (256 - 64) + 40 * 65) >> 8, -1},
      {true, true, 0, (200 * (256 - 64) + 40 * 65) >> 8, 100 * 65 >> 8},
      {true, true, 100, (40 * (64 + 101) + 200 * (257 - 165)) >> 8, 100 * 65 >> 8},
      {true, false, 0, 0xC8C8C8, 0},
      {true, false, 100, (40 * 101 + 200 * 156) >> 8, 100 * 100 >> 8},
  };
  for (const Case& c : cases) {
    Page* src =
        c.src_alpha ? vk::CreatePageWithAlpha(1, 1, 24, false) : vk::CreatePage(1, 1, 24, false);
    Page* dst =
        c.dst_alpha ? vk::CreatePageWithAlpha(1, 1, 24, false) : vk::CreatePage(1, 1, 24, false);
    FillPage(src, 0xC8C8C8);
    FillPage(dst, 0x282828);
    if (c.src_alpha) FillAlpha(src->alpha, 64);
    if (c.dst_alpha) FillAlpha(dst->alpha, 100);
    vk::DrawSpriteRule(src, vk::ClipRect{0, 0, 1, 1}, dst, 0, 0, c.t);
    // Blended rows give one channel value, which is the same for all three since both pages are
    // grey: 137 becomes 0x898989. A value above 0xFF is already a whole pixel.
    const uint32_t want = c.pixel <= 0xFF ? c.pixel * 0x010101u : c.pixel;
    EXPECT_EQ(PixelAt(dst, 0, 0), want) << c.dst_alpha << c.src_alpha << " t=" << c.t;
    if (c.alpha_after >= 0) {
      EXPECT_EQ(vk::PageRow(dst->alpha, 0)[0], c.alpha_after);
    }
  }
}

TEST_F(CompositorTest, SpritesDrawTailFirstAndFollowPriorities) {
  Page* screen = vk::CreatePage(16, 16, 24, true);
  vk::SetFrontBuffer(screen);
  // Makes a 4 by 4 sprite at the origin. All three cover the same pixels, so pixel (0, 0) tells
  // which one was drawn last.
  auto make = [&](uint32_t colour) {
    Page* p = vk::CreatePage(4, 4, 24, false);
    FillPage(p, colour);
    Sprite* s = vk::CreateSprite(p, vk::ClipRect{0, 0, 4, 4}, screen, false);
    vk::SpriteMove(s, 0, 0, 0, 0);
    return s;
  };
  Sprite* a = make(0x0000FF);
  Sprite* b = make(0x00FF00);
  Sprite* c = make(0xFF0000);
  vk::FrameStep(1);
  EXPECT_EQ(PixelAt(screen, 0, 0), 0xFF0000u);  // the newest is on top
  // New sprites enter at the head, giving c, b, a. Drawing runs from tail to head, so moving a to
  // the head puts it on top: a, c, b.
  vk::SpritePriorityHigh(a, nullptr);
  vk::FrameStep(2);
  EXPECT_EQ(PixelAt(screen, 0, 0), 0x0000FFu);
  EXPECT_EQ(vk::SpriteListHead(), a);

  // Groups: below ref's whole group, or directly below ref.
  vk::SpritePriorityLowSingle(b, a);  // list: a, b, c ; b joins a's group
  EXPECT_EQ(a->next, b);
  // The group of a now includes b, so c lands behind b and not directly behind a. The single form
  // used next ignores the group and gives a, c, b.
  vk::SpritePriorityLow(c, a);  // after the last member of a's group
  EXPECT_EQ(b->next, c);
  vk::SpritePriorityLowSingle(c, a);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->next, b);

  // Hidden sprites are not drawn: what the page holds under them stays.
  vk::SpritePushAll();
  // Hiding nests: two pushes need two pops. The depth is negative while hidden, -1 after the first
  // pop here, and a surplus pop leaves it at 0.
  vk::SpritePushAll();
  vk::SpritePopAll();
  EXPECT_EQ(a->hide_depth, -1);
  // Written straight into the page, bypassing the sprites, so this grey survives the step only if
  // no hidden sprite is drawn over it.
  FillPage(screen, 0x111111);
  vk::MarkPageDirty(screen);
  vk::FrameStep(3);
  EXPECT_EQ(PixelAt(screen, 0, 0), 0x111111u);
  vk::SpritePopAll();
  EXPECT_EQ(a->hide_depth, 0);
  vk::FrameStep(4);
  EXPECT_EQ(PixelAt(screen, 0, 0), 0x0000FFu);
  vk::SpritePopAll();
  EXPECT_EQ(a->hide_depth, 0);
}

TEST_F(CompositorTest, ReleasedSpriteLeavesTheScreenAndFreesItsGrid) {
  Page* screen = vk::CreatePage(16, 16, 24, true);
  vk::SetFrontBuffer(screen);
  Page* target = vk::CreatePage(16, 16, 24, false);
  Page* src = vk::CreatePage(4, 4, 24, false);
  FillPage(src, 0x00FFFF);
  Sprite* s = vk::CreateSprite(src, vk::ClipRect{0, 0, 4, 4}, target, false);
  // The target was created without a grid and gets one as soon as a sprite is placed on it.
  ASSERT_NE(target->grid, nullptr);
  vk::SpriteMove(s, 2, 2, 0, 0);
  vk::FrameStep(1);
  EXPECT_EQ(PixelAt(target, 3, 3), 0x00FFFFu);
  FillPage(target, 0x123456);  // a picture under the sprite
  vk::ReleaseSprite(s);
  vk::FrameStep(2);
  // The grid lives only as long as the target has sprites: with its last one released, it is gone
  // after the next step.
  EXPECT_EQ(target->grid, nullptr);
  EXPECT_EQ(vk::LiveGridCount(), 1u);  // only the screen's
}

TEST_F(CompositorTest, WindowInvalidationWithShakeAndVerticalOffset) {
  Page* screen = vk::CreatePage(64, 48, 24, true);
  vk::SetFrontBuffer(screen);
  // Recorded rectangles pile up until taken, and taking them empties the list, so each check below
  // sees only what was added since the previous take.
  vk::RecordWindowInvalidations(true);
  vk::InvalidateWindowRect(vk::ClipRect{10, 20, 5, 6});
  auto rects = vk::TakeWindowInvalidations();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].left, 10);
  EXPECT_EQ(rects[0].top, 20);
  EXPECT_EQ(rects[0].right, 15);
  EXPECT_EQ(rects[0].bottom, 26);

  vk::VerticalOffsetEnable(true);
  vk::VerticalOffsetSetAmount(7);
  vk::VerticalOffsetShow(true);
  vk::InvalidateWindowRect(vk::ClipRect{10, 20, 5, 6});
  rects = vk::TakeWindowInvalidations();
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].top, 13);  // the top edge is raised, the bottom kept
  EXPECT_EQ(rects[0].bottom, 26);
  vk::VerticalOffsetEnable(false);

  vk::SetShake(-3, 50);  // non-negative remainders: 61 and 2
  (void)vk::TakeWindowInvalidations();
  // The shaken image is handled as wrapping around the 64 by 48 page, so one rectangle becomes
  // four. Its corner moves to 10 - 61 = -51 and 20 - 2 = 18, and is repeated one page width and
  // one page height further on. The copies are not clipped to the window, and the loop below also
  // depends on their order.
  vk::InvalidateWindowRect(vk::ClipRect{10, 20, 5, 6});
  rects = vk::TakeWindowInvalidations();
  ASSERT_EQ(rects.size(), 4u);
  const int32_t want[4][2] = {
      {10 - 61, 18}, {10 - 61, 18 + 48}, {10 - 61 + 64, 18 + 48}, {10 - 61 + 64, 18}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rects[i].left, want[i][0]) << i;
    EXPECT_EQ(rects[i].top, want[i][1]) << i;
    EXPECT_EQ(rects[i].right - rects[i].left, 5);
    EXPECT_EQ(rects[i].bottom - rects[i].top, 6);
  }
}

// Without the focus, other windows may paint over ours: the background
// erase or frame paint that tells of it is answered by the slow timer with
// one repaint of the whole window; the focus coming back repaints at once.
TEST_F(CompositorTest, WithoutTheFocusTheSlowTimerRepaintsAfterOthersPaintedOver) {
  Page* screen = vk::CreatePage(64, 48, 24, true);
  vk::SetPresenterWindow(TestWindow());
  vk::SetFrontBuffer(screen);
  vk::RecordWindowInvalidations(true);
  // Sends a message directly to the presenter and returns whether it was handled. For a timer
  // message wparam carries the timer id.
  auto send = [](uint32_t id, uintptr_t wparam = 0) {
    bool handled = false;
    vk::PresenterHandleMessage(TestWindow(), id, wparam, 0, &handled);
    return handled;
  };
  (void)vk::TakeWindowInvalidations();
  send(plat::M_KILLFOCUS);
  // Our own timer counts as handled even when there is nothing to repaint.
  EXPECT_TRUE(send(plat::M_TIMER, vk::kFocusRepaintTimerId));
  EXPECT_TRUE(vk::TakeWindowInvalidations().empty()) << "nothing painted over us yet";
  send(plat::M_NCPAINT);
  EXPECT_FALSE(send(plat::M_TIMER, 5)) << "another timer is not ours";
  send(plat::M_TIMER, vk::kFocusRepaintTimerId);
  EXPECT_EQ(vk::TakeWindowInvalidations().size(), 1u);
  send(plat::M_TIMER, vk::kFocusRepaintTimerId);
  EXPECT_TRUE(vk::TakeWindowInvalidations().empty()) << "once per paint-over";
  // Regaining the focus repaints without waiting for the timer, even though the last paint-over
  // has already been answered.
  send(plat::M_SETFOCUS);
  EXPECT_EQ(vk::TakeWindowInvalidations().size(), 1u);
}

TEST_F(CompositorTest, ShakePaintsTheBlackStrip) {
  Page* screen = GradientPage(64, 48);
  screen->resident = 1;
  vk::SetPresenterWindow(TestWindow());
  vk::SetFrontBuffer(screen);
  vk::PresenterPaint();
  EXPECT_EQ(WindowPixel(0, 0), PixelAt(screen, 0, 0));
  vk::SetShake(8, 0);
  vk::PresenterPaint();
  for (int32_t y : {0, 20, 47}) {
    EXPECT_EQ(WindowPixel(0, y), PixelAt(screen, 8, y));  // drawn 8 to the left
    EXPECT_EQ(WindowPixel(55, y), PixelAt(screen, 63, y));
    // Painting does not wrap the picture: the 8 columns left free are black and do not show the
    // page's left edge.
    for (int32_t x = 56; x < 64; ++x) EXPECT_EQ(WindowPixel(x, y), 0u) << x;
  }
  vk::SetShake(0, -5);  // up: the strip is at the top
  vk::PresenterPaint();
  // A shake of -5 draws the page 5 rows lower, so row 4 is the last black one and row 5 shows page
  // row 0.
  EXPECT_EQ(WindowPixel(3, 4), 0u);
  EXPECT_EQ(WindowPixel(3, 5), PixelAt(screen, 3, 0));
}

TEST_F(CompositorTest, PartialPaintOnNonWholeImageSystems) {
  Page* screen = GradientPage(64, 48);
  vk::SetPresenterWindow(TestWindow());
  vk::SetFrontBuffer(screen);
  // Brings the whole window up to date first, so that only the small rectangle invalidated below
  // is still waiting to be painted.
  vk::PresenterPaint();
  vk::SetWholeImagePaint(false);
  FillPage(screen, 0x0000FF);
  vk::InvalidateWindowRect(vk::ClipRect{0, 0, 10, 10});
  vk::PresenterPaint();
  EXPECT_EQ(WindowPixel(5, 5), 0x0000FFu);
  EXPECT_NE(WindowPixel(20, 20), 0x0000FFu);  // not invalidated, not painted
  vk::SetPresenterSource(nullptr);
  vk::PresenterPaint();
  EXPECT_EQ(WindowPixel(20, 20), 0xFFFFFFu);  // no source: white
}

TEST_F(CompositorTest, IndexedFrontBufferAndVerticalOffsetPaint) {
  Page* screen = vk::CreatePage(64, 48, 8, true);
  for (int i = 0; i < 256; ++i)
    screen->palette[i] = vk::PaletteEntry{0, 0, static_cast<uint8_t>(i), 0};
  // Each row holds its number times 5 as index, at most 47 * 5 = 235, which fits a byte. With the
  // palette above a window pixel equals that index, so its value tells which page row was drawn.
  for (int32_t y = 0; y < 48; ++y) std::memset(vk::PageRow(screen, y), y * 5, 64);
  vk::SetPresenterWindow(TestWindow());
  vk::SetFrontBuffer(screen);
  vk::PresenterPaint();
  EXPECT_EQ(WindowPixel(3, 10), 50u);  // red 50 through the palette
  vk::VerticalOffsetEnable(true);
  vk::VerticalOffsetSetAmount(6);
  vk::VerticalOffsetPointer(2);  // the pointer at the top shows the offset
  EXPECT_EQ(vk::VerticalOffset(), 6);
  vk::InvalidateWholeWindow();
  vk::PresenterPaint();
  EXPECT_EQ(WindowPixel(3, 10), 80u);  // row 16 of the page is drawn at 10
  // With the pointer further down the offset drops to 0, though the feature stays enabled and its
  // amount set.
  vk::VerticalOffsetPointer(30);
  EXPECT_EQ(vk::VerticalOffset(), 0);
}

TEST_F(CompositorTest, GraphicsResetParksAndFreesLateSprites) {
  Page* screen = vk::CreatePage(32, 32, 24, true);
  vk::SetFrontBuffer(screen);
  Page* p = vk::CreatePage(4, 4, 24, false);
  Sprite* early = vk::CreateSprite(p, vk::ClipRect{0, 0, 4, 4}, screen, false);
  vk::MarkAllPagesResident();
  vk::MarkAllSpritesResident();
  Sprite* late = vk::CreateSprite(p, vk::ClipRect{0, 0, 4, 4}, screen, false);
  // The handle is copied beforehand because the reset frees the late sprite, and its pointer must
  // not be used after that.
  const uint32_t late_handle = late->handle;
  vk::SpriteMove(early, 1, 1, 500, 0);
  vk::InvalidateDisable();
  // The reset keeps sprites that existed when they were marked resident, but stops the 500 ms move
  // of early and parks it. It also brings the invalidation counter back to 0, so a disable left
  // open does not outlive it.
  vk::ResetSprites();
  EXPECT_EQ(vk::FindSprite(late_handle), nullptr);
  EXPECT_EQ(vk::FindSprite(early->handle), early);
  EXPECT_EQ(early->move_state, 0);
  EXPECT_EQ(early->x, vk::kSpriteParkedPosition);
  EXPECT_EQ(vk::InvalidationCounter(), 0);
}

}  // namespace
}  // namespace vktest
