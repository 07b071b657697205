// Script values reach every operation unchecked: random operations with
// extreme rectangles, sizes, angles and scales on pages of every kind must
// stay inside their buffers (run under the sanitizers) and keep the page
// list sound.
#include <cmath>
#include <limits>

#include "engine/graphics/copies.h"
#include "engine/graphics/graphic_ops.h"
#include "engine/graphics/timeline.h"
#include "engine/graphics/transform.h"
#include "tests/graphics/graphics_fixture.h"

namespace vktest {
namespace {

// A seeded generator builds a set of pages, fills them with noise and runs thousands of random
// drawing, sprite and frame calls over them. The same generator supplies contents, choices and
// arguments, so adding or removing one draw changes what follows it. Pages are picked by handle
// because they can be released during the run, while sprites are kept as pointers and dropped from
// their list on release. The closing checks count sprites and grids and walk the page list for
// strays.
class RobustnessTest : public GraphicsTest {};

struct Lcg {
  uint32_t state;
  // The state wraps modulo 2^32, which is defined for unsigned values. The lowest bits of such a
  // generator repeat with short periods, so only the upper 24 are returned.
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  // The list must not be empty, since its size is the divisor.
  int32_t Pick(std::initializer_list<int32_t> values) {
    return values.begin()[Next() % values.size()];
  }
};

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// 159 and 160 are the last two columns of the 161 x 41 page, 39 and 40 its last two rows, and 16
// is the last column of the 17 x 9 page. The extremes push x + w out of the 32-bit range. Other
// integer arguments, such as the mosaic cell, are drawn from here too.
int32_t Coordinate(Lcg& r) {
  return r.Pick({kMin, -100000, -161, -17, -1, 0, 1, 3, 15, 16, 39, 40, 159, 160, 1000, kMax});
}
int32_t Length(Lcg& r) {
  return r.Pick({kMin, -5, 0, 1, 2, 7, 16, 41, 161, 5000, kMax});
}
// Comparisons with NaN are false, so a check that only rejects values out of range lets it
// through. 1e30 and infinity are beyond the range of a 32-bit integer.
double Real(Lcg& r) {
  const double values[] = {0.0,
                           0.001,
                           -0.5,
                           1.0,
                           1.0,
                           2.5,
                           90.0,
                           360.0,
                           -45.0,
                           1e30,
                           -1e30,
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()};
  return values[r.Next() % (sizeof values / sizeof values[0])];
}

void RandomScenario(uint32_t seed) {
  Lcg r{seed};
  vk::Page* screen = vk::CreatePage(200, 120, 24, true);
  vk::SetFrontBuffer(screen);
  std::vector<vk::Page*> pages = {screen};
  const int32_t sizes[][2] = {{1, 1}, {3, 2}, {17, 9}, {161, 41}, {64, 64}};
  for (const auto& s : sizes) {
    pages.push_back(vk::CreatePage(s[0], s[1], 24, false));
    pages.push_back(vk::CreatePage(s[0], s[1], 8, false));
    pages.push_back(vk::CreatePageWithAlpha(s[0], s[1], 24, false));
    pages.push_back(vk::CreatePageWithAlpha(s[0], s[1], 8, false));
  }
  // The padding gets noise too, since x runs over the stride. The alpha pages made by
  // CreatePageWithAlpha are not in this list and are not filled.
  for (vk::Page* p : pages) {
    for (int32_t y = 0; y < p->height; ++y) {
      for (int32_t x = 0; x < p->stride; ++x) vk::PageRow(p, y)[x] = static_cast<uint8_t>(r.Next());
    }
  }
  std::vector<uint32_t> handles;
  for (vk::Page* p : pages) handles.push_back(p->handle);
  // Pages may be released on the way: work by handle.
  auto page = [&]() -> uint32_t {
    if (r.Next() % 16 == 0) return r.Next();  // hardly ever a live handle
    return handles[r.Next() % handles.size()];
  };
  // For calls that take a page pointer: a handle whose page is gone yields the screen page, so the
  // result is not null.
  auto live_page = [&]() -> vk::Page* {
    vk::Page* p = vk::FindPage(handles[r.Next() % handles.size()]);
    return p != nullptr ? p : screen;
  };
  vk::SetPresenterWindow(TestWindow());
  std::vector<int32_t> table(256);
  // Entries run from -100 to 499, past both ends of a byte.
  for (int32_t& v : table) v = static_cast<int32_t>(r.Next() % 600) - 100;
  std::vector<vk::Sprite*> sprites;
  uint32_t now = 0;
  for (int step = 0; step < 4000; ++step) {
    const int32_t x = Coordinate(r), y = Coordinate(r), w = Length(r), h = Length(r);
    const int32_t dx = Coordinate(r), dy = Coordinate(r);
    const uint32_t c = r.Next();
    // Values 0 to 17 have their own case and only 18 reaches the default, so on average 18 other
    // operations come between two frames.
    switch (r.Next() % 19) {
      case 0:
        vk::BoxFill(page(), x, y, w, h, c);
        break;
      case 1:
        vk::ExtBoxFill(page(), x, y, w, h, c, Coordinate(r));
        break;
      case 2:
        vk::MulBoxFill(page(), x, y, w, h, c);
        break;
      case 3:
        vk::Sepia(page(), x, y, w, h, c, r.Next(), Coordinate(r));
        break;
      case 4:
        vk::GrpCopy(page(), x, y, w, h, page(), dx, dy);
        break;
      case 5:
        vk::GrpSwap(page(), x, y, w, h, page(), dx, dy);
        break;
      case 6:
        vk::GrpExtCopy(page(), x, y, w, h, page(), dx, dy, Coordinate(r));
        break;
      case 7:
        vk::GrpAlfaTabledCopy(page(), x, y, w, h, page(), dx, dy, page(), table.data(), 256);
        break;
      case 8:
        vk::MakeAlfaTable(page(), page(), table.data(), 256);
        break;
      case 9:
        vk::GrpModCopy(page(), vk::ClipRect{x, y, w, h}, page(),
                       vk::ClipRect{dx, dy, Length(r), Length(r)});
        break;
      case 10:
        vk::GrpModifyCopy(page(), vk::ClipRect{x, y, w, h}, page(),
                          vk::ClipRect{dx, dy, Length(r), Length(r)}, Real(r), Real(r), Real(r));
        break;
      case 11:
        vk::MakeMosaic(page(), x, y, w, h, page(), dx, dy, Coordinate(r));
        break;
      case 12:
        vk::PointSet(page(), x, y, c);
        break;
      case 13: {
        vk::Page* src = live_page();
        vk::Page* dst = live_page();
        sprites.push_back(vk::CreateSprite(src, vk::ClipRect{x, y, w, h}, dst, r.Next() % 2 == 0));
        break;
      }
      case 14:
      case 15:
        if (!sprites.empty()) {
          vk::Sprite* s = sprites[r.Next() % sprites.size()];
          vk::SpriteMove(s, dx, dy, r.Pick({0, 1, 50}), now);
          vk::SpriteRotate(s, Real(r), r.Pick({0, 30}), r.Next() % 2 == 0, now);
          vk::SpriteScaleSet(s, r.Next() % 2 == 0, static_cast<float>(Real(r)), r.Pick({0, 20}),
                             now);
          vk::SpriteAlfaSet(s, Coordinate(r), r.Pick({0, 40}), now);
          // An odd count: two pairs of cell and duration, the second lasting 0, then a final cell.
          const int32_t cells[] = {Coordinate(r), 10, Coordinate(r), 0, Coordinate(r)};
          vk::SpriteAnimateDefine(s, cells, 5, now);
        }
        break;
      case 16:
        if (!sprites.empty()) {
          vk::Sprite* s = sprites[r.Next() % sprites.size()];
          vk::SpritePasteAt(s, live_page(), dx, dy);
        }
        break;
      case 17:
        if (r.Next() % 2 == 0) {
          vk::SetFrontBuffer(live_page());  // 8-bit and alpha pages too
        } else if (r.Next() % 4 == 0) {
          // The handle may be dead, and then the release receives null.
          vk::ReleasePageAndOwnedAlpha(vk::FindPage(page()));
        } else if (!sprites.empty() && r.Next() % 3 == 0) {
          const size_t i = r.Next() % sprites.size();
          vk::ReleaseSprite(sprites[i]);
          // Later steps pick from this list, so a released sprite must leave it.
          sprites.erase(sprites.begin() + static_cast<std::ptrdiff_t>(i));
        }
        break;
      default:
        now += r.Pick({1, 16, 100});
        vk::FrameStep(now);
        vk::PresenterPaint();
        break;
    }
  }
  for (vk::Sprite* s : sprites) EXPECT_TRUE(vk::ReleaseSprite(s));
  vk::FrameStep(now + 1);
  EXPECT_EQ(vk::LiveSpriteCount(), 0u);
  EXPECT_EQ(vk::LiveGridCount(), 1u);  // the front buffer's
  // Every page left is one of ours or an alpha page of one of ours.
  for (vk::Page* p = vk::FirstPage(); p != nullptr; p = p->next) {
    bool known = false;
    for (uint32_t h : handles) {
      vk::Page* q = vk::FindPage(h);
      known = known || q == p || (q != nullptr && q->alpha == p);
    }
    EXPECT_TRUE(known) << p->handle;
  }
}

TEST_F(RobustnessTest, RandomOperationsStayInsideTheirPages) {
  for (uint32_t seed : {12345u, 7u, 4242u}) {
    SCOPED_TRACE(seed);
    RandomScenario(seed);
    // The window is detached before the pages go, and sprites go before pages because a sprite
    // keeps its pages from being released one by one.
    vk::SetPresenterWindow(nullptr);
    vk::ReleaseAllSprites();
    vk::ReleaseAllPages();
  }
}

}  // namespace
}  // namespace vktest
