// Pages: layout, caps, the shared handle space and the release rules.
#include <cstring>

#include "engine/graphics/graphics_messages.h"
#include "engine/graphics/handles.h"
#include "tests/graphics/graphics_fixture.h"

namespace vktest {
namespace {

using vk::Page;

// Creates pages and sprites through the engine functions and reads the results back from page
// fields, handles and the last report. Creation is checked for stride, zeroed pixels and size
// limits; release for what keeps a page alive, such as the front buffer, a sprite or the resident
// flag. Handles are copied before a release, since the page itself may not be read afterwards. The
// clipping tests are tables of a rectangle, a verdict and the expected result.
class PageTest : public GraphicsTest {};

// The stride is the row's byte length rounded up to a multiple of 4: 5 pixels at 24 bits take 15
// bytes and get 16, 7 take 21 and get 24.
TEST_F(PageTest, StrideAndPaletteLayout) {
  struct Case {
    int32_t width;
    int bits;
    int32_t stride;
  } cases[] = {{5, 8, 8}, {5, 24, 16}, {4, 8, 4}, {4, 24, 12}, {1, 24, 4}, {1, 8, 4}, {7, 24, 24}};
  for (const Case& c : cases) {
    Page* page = vk::CreatePage(c.width, 3, c.bits, false);
    EXPECT_EQ(page->stride, c.stride) << c.width << " x " << c.bits;
    EXPECT_EQ(page->indexed, c.bits == 8 ? 1 : 0);
  }
  Page* grey = vk::CreatePage(5, 5, 8, false);
  ASSERT_NE(grey->palette, nullptr);
  EXPECT_EQ(grey->palette[200].blue, 200);
  EXPECT_EQ(grey->palette[200].green, 200);
  EXPECT_EQ(grey->palette[200].red, 200);
  EXPECT_EQ(grey->palette[200].reserved, 0);
}

// A width of 33 leaves padding at both depths: 33 bytes become 36 and 99 become 100. Comparing
// stride times height covers those bytes too.
TEST_F(PageTest, NewPagesAreZeroedIncludingRowPadding) {
  for (int bits : {8, 24}) {
    Page* page = vk::CreatePage(33, 17, bits, false);
    const size_t bytes = static_cast<size_t>(page->stride) * page->height;
    std::vector<uint8_t> zero(bytes, 0);
    EXPECT_EQ(std::memcmp(page->pixels, zero.data(), bytes), 0) << bits;
  }
}

TEST_F(PageTest, SizesBelowOneBecomeOneAndHugeSizesGiveOnePixel) {
  Page* thin = vk::CreatePage(0, 10, 24, false);
  EXPECT_EQ(thin->width, 1);
  EXPECT_EQ(thin->height, 10);
  EXPECT_EQ(vk::GraphicsReportCount(), 0u);

  // 50000 x 50000 x 3 wraps in 32 bits; it must not become a small buffer.
  struct Case {
    // 16385 x 1 is small in bytes but breaks the side limit. 16384 x 16384 passes that limit and
    // its 805306368 bytes fit in 32 bits, so only a limit on the whole size refuses it.
    int32_t w, h;
  } huge[] = {{50000, 50000}, {16385, 1}, {1, 16385}, {16384, 16384}, {INT32_MAX, 2}};
  for (const Case& c : huge) {
    vk::ClearGraphicsReports();
    Page* page = vk::CreatePage(c.w, c.h, 24, false);
    EXPECT_EQ(page->width, 1) << c.w << "x" << c.h;
    EXPECT_EQ(page->height, 1);
    EXPECT_STREQ(vk::LastGraphicsReport(), vk::msg::kPageTooLarge);
  }
  // A quarter of the refused square is allowed. Unlike CreatePage, this check does not raise small
  // sides, so 0 is refused.
  EXPECT_TRUE(vk::PageSizeAllowed(16384, 4096));
  EXPECT_FALSE(vk::PageSizeAllowed(0, 5));
}

TEST_F(PageTest, HandlesAreSharedWithSpritesAndSkipZeroAndLiveValues) {
  vk::SetNextHandleForTest(0xFFFFFFFEu);
  Page* a = vk::CreatePage(2, 2, 24, false);
  Page* b = vk::CreatePage(2, 2, 24, false);
  EXPECT_EQ(a->handle, 0xFFFFFFFEu);
  EXPECT_EQ(b->handle, 0xFFFFFFFFu);
  // The counter wraps past 0 and past the handle still live there.
  vk::SetNextHandleForTest(0xFFFFFFFFu);
  // The first candidate is 0xFFFFFFFF, still held by b, and the next is 0; the sprite must get a
  // value past both.
  vk::Sprite* s = vk::CreateSprite(a, vk::ClipRect{0, 0, 2, 2}, b, false);
  EXPECT_NE(s->handle, 0u);
  EXPECT_NE(s->handle, a->handle);
  EXPECT_NE(s->handle, b->handle);
  EXPECT_EQ(vk::FindSprite(s->handle), s);
  EXPECT_EQ(vk::FindPage(s->handle), nullptr);
  EXPECT_EQ(vk::FindSprite(a->handle), nullptr);
  EXPECT_EQ(vk::FindPage(0), nullptr);
  vk::SetNextHandleForTest(1);
}

TEST_F(PageTest, ReleasedPageHandleIsDeadAndOtherAlphaReferencesAreCleared) {
  Page* parent = vk::CreatePage(4, 4, 24, false);
  Page* other = vk::CreatePage(4, 4, 24, false);
  Page* alpha = vk::CreatePage(4, 4, 8, false);
  vk::AttachAlphaPage(parent, alpha, false);
  vk::AttachAlphaPage(other, alpha, false);
  const uint32_t handle = alpha->handle;
  // Two pages point at alpha, and the release has to clear both links, or they would lead to a
  // released page.
  EXPECT_TRUE(vk::ReleasePage(alpha, false));
  EXPECT_FALSE(vk::IsLivePage(handle));
  EXPECT_EQ(parent->alpha, nullptr);
  EXPECT_EQ(other->alpha, nullptr);
}

TEST_F(PageTest, WithAlphaReleasesBothAndResidentKeepsBoth) {
  Page* page = vk::CreatePageWithAlpha(8, 8, 24, false);
  ASSERT_NE(page->alpha, nullptr);
  EXPECT_EQ(page->owns_alpha, 1);
  EXPECT_EQ(page->alpha->indexed, 1);
  const uint32_t p = page->handle, a = page->alpha->handle;
  EXPECT_TRUE(vk::ReleasePageAndOwnedAlpha(page));
  EXPECT_FALSE(vk::IsLivePage(p));
  EXPECT_FALSE(vk::IsLivePage(a));

  Page* kept = vk::CreatePageWithAlpha(8, 8, 24, false);
  kept->resident = 1;
  // Only the page is marked resident, so a release that judged each page separately would still
  // take the alpha page away.
  kept->alpha->resident = 0;
  EXPECT_FALSE(vk::ReleasePageAndOwnedAlpha(kept));
  ASSERT_NE(kept->alpha, nullptr);
  EXPECT_TRUE(vk::IsLivePage(kept->alpha->handle));
}

TEST_F(PageTest, PageThatIsItsOwnAlphaPageIsReleasedOnce) {
  Page* page = vk::CreatePageWithAlpha(4, 4, 8, false);
  Page* first_alpha = page->alpha;
  // The page now points at itself as alpha, so freeing the alpha page and then the page would free
  // it twice. The attach leaves the first alpha page live, which is why it gets its own release
  // below.
  vk::AttachAlphaPage(page, page, true);
  const uint32_t handle = page->handle;
  EXPECT_TRUE(vk::ReleasePageAndOwnedAlpha(page));
  EXPECT_FALSE(vk::IsLivePage(handle));
  EXPECT_TRUE(vk::ReleasePageAndOwnedAlpha(first_alpha));
}

TEST_F(PageTest, FrontBufferAndSpritePagesAreNotReleased) {
  Page* screen = vk::CreatePage(16, 16, 24, false);
  vk::SetFrontBuffer(screen);
  EXPECT_FALSE(vk::ReleasePage(screen, false));
  Page* source = vk::CreatePage(4, 4, 24, false);
  Page* target = vk::CreatePage(16, 16, 24, false);
  vk::Sprite* s = vk::CreateSprite(source, vk::ClipRect{0, 0, 4, 4}, target, false);
  EXPECT_FALSE(vk::ReleasePage(source, false));
  EXPECT_FALSE(vk::ReleasePage(target, false));
  // The sprite holds both its source and its target; the same two releases succeed once it is
  // gone.
  EXPECT_TRUE(vk::ReleaseSprite(s));
  EXPECT_TRUE(vk::ReleasePage(source, false));
  EXPECT_TRUE(vk::ReleasePage(target, false));
}

TEST_F(PageTest, ResetKeepsPermanentPagesAndAlphaPagesOfKeptPages) {
  Page* screen = vk::CreatePage(16, 16, 24, true);
  vk::SetFrontBuffer(screen);
  Page* early = vk::CreatePage(4, 4, 24, false);
  // Draws the line for the reset: early comes before it and survives, late and late_alpha come
  // after it.
  vk::MarkAllPagesResident();
  Page* late = vk::CreatePage(4, 4, 24, false);
  Page* late_alpha = vk::CreatePage(4, 4, 8, false);
  vk::AttachAlphaPage(early, late_alpha, false);
  const uint32_t late_handle = late->handle;
  vk::ResetSprites();
  EXPECT_TRUE(vk::IsLivePage(screen->handle));
  EXPECT_TRUE(vk::IsLivePage(early->handle));
  EXPECT_FALSE(vk::IsLivePage(late_handle));
  // A later alpha page attached to a kept page stays with it.
  EXPECT_TRUE(vk::IsLivePage(late_alpha->handle));
  EXPECT_EQ(early->alpha, late_alpha);
}

// Clipping keeps the overlap with the 100 x 50 page: {-5, -6, 20, 20} ends at 15 and 14, giving
// {0, 0, 15, 14}. Merely touching an edge is not enough, as with x = -20 and width 20. INT32_MIN
// plus INT32_MAX ends at -1, still left of the page.
TEST_F(PageTest, ClipRectRule) {
  Page* page = vk::CreatePage(100, 50, 24, false);
  struct Case {
    vk::ClipRect in;
    bool kept;
    vk::ClipRect out;
  } cases[] = {
      {{10, 10, 20, 20}, true, {10, 10, 20, 20}},
      {{-5, -6, 20, 20}, true, {0, 0, 15, 14}},
      {{90, 40, 20, 20}, true, {90, 40, 10, 10}},
      {{100, 0, 5, 5}, false, {}},
      {{-20, 0, 20, 5}, false, {}},
      {{0, 0, 0, 5}, false, {}},
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, false, {}},
      {{-10, -10, INT32_MAX, INT32_MAX}, true, {0, 0, 100, 50}},
  };
  for (const Case& c : cases) {
    vk::ClipRect r = c.in;
    ASSERT_EQ(vk::ClipToPage(page, &r), c.kept) << c.in.x << "," << c.in.y;
    if (c.kept) {
      EXPECT_EQ(r.x, c.out.x);
      EXPECT_EQ(r.y, c.out.y);
      EXPECT_EQ(r.w, c.out.w);
      EXPECT_EQ(r.h, c.out.h);
    }
  }
}

// Cutting one side must move the other by the same amount so that the pixels still line up.
// Copying {0, 0, 10, 5} to (-3, -1) loses 3 columns and 1 row, which leaves source {3, 1, 7, 4} at
// (0, 0). Neither 0 - INT32_MIN nor INT32_MAX + 10 fits in int32_t, so such sums must not be
// formed in it.
TEST_F(PageTest, ClipCopyRule) {
  Page* src = vk::CreatePage(40, 30, 24, false);
  Page* dst = vk::CreatePage(20, 10, 24, false);
  struct Case {
    vk::ClipRect a;
    int32_t dx, dy;
    bool kept;
    vk::ClipRect out;
    int32_t ox, oy;
  } cases[] = {
      {{0, 0, 10, 5}, 2, 3, true, {0, 0, 10, 5}, 2, 3},
      {{-4, -2, 10, 5}, 0, 0, true, {0, 0, 6, 3}, 4, 2},   // source off the top-left
      {{35, 0, 10, 5}, 0, 0, true, {35, 0, 5, 5}, 0, 0},   // source right edge
      {{0, 0, 10, 5}, -3, -1, true, {3, 1, 7, 4}, 0, 0},   // destination off the top-left
      {{0, 0, 30, 20}, 15, 8, true, {0, 0, 5, 2}, 15, 8},  // destination right and bottom
      {{0, 0, 10, 5}, 20, 0, false, {}, 0, 0},
      {{0, 0, 10, 5}, INT32_MIN, 0, false, {}, 0, 0},
      {{INT32_MAX, 0, 10, 5}, 0, 0, false, {}, 0, 0},
  };
  for (const Case& c : cases) {
    vk::ClipRect a = c.a;
    int32_t dx = c.dx, dy = c.dy;
    ASSERT_EQ(vk::ClipCopy(src, &a, dst, &dx, &dy), c.kept) << c.a.x << "," << c.dx;
    if (!c.kept) continue;
    EXPECT_EQ(a.x, c.out.x);
    EXPECT_EQ(a.y, c.out.y);
    EXPECT_EQ(a.w, c.out.w);
    EXPECT_EQ(a.h, c.out.h);
    EXPECT_EQ(dx, c.ox);
    EXPECT_EQ(dy, c.oy);
  }
}

}  // namespace
}  // namespace vktest
