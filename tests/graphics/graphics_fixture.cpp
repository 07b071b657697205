/*
 * Puts the engine's global graphics state back to one known point around each test and gives tests
 * the means to paint, read and compare pixels. Tests draw into pages through the pixel helpers or
 * the engine, then read single pixels back or wrap the result as an image for the golden
 * comparison. Colours travel as 0x00BBGGRR, while rows in memory hold blue, green, red, so the
 * helpers convert in both directions. One lazily made headless window is shared by the tests in
 * the process.
 */
#include "tests/graphics/graphics_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/graphics/timeline.h"
#include "tests/support/test_png.h"

namespace vktest {
namespace {

// Made by the first TestWindow call and kept for later tests; SetUp and TearDown detach the
// presenter from it but leave the window itself in place.
plat::Window* g_window = nullptr;

intptr_t TestProc(plat::Window* w, uint32_t id, uintptr_t wp, intptr_t lp, bool* handled) {
  return vk::PresenterHandleMessage(w, id, wp, lp, handled);
}

std::string GoldenPath(const std::string& name) {
  return std::string(VK_SOURCE_DIR) + "/tests/graphics/golden/" + name + ".png";
}

bool WritePng(const std::string& path, const plat::Image& image) {
  return WriteBgrPng(path, image.width, image.height, image.pixels,
                     static_cast<size_t>(image.stride));
}

}  // namespace

// Sprites go before the pages they may refer to, and the reports are cleared after both releases
// so that nothing reported there reaches the test.
void GraphicsTest::SetUp() {
  vk::ReleaseAllSprites();
  vk::ReleaseAllPages();
  vk::ClearGraphicsReports();
  vk::SetInvalidationCounter(0);
  vk::ResetFrameLimiter();
  vk::ConfigureCompositor(vk::CompositorConfig{1000, 0, 0});
  vk::SetPresenterWindow(nullptr);
  vk::SetWholeImagePaint(true);
  vk::VerticalOffsetEnable(false);
  vk::RecordWindowInvalidations(false);
}

void GraphicsTest::TearDown() {
  vk::SetPresenterWindow(nullptr);
  vk::ReleaseAllSprites();
  vk::ReleaseAllPages();
}

uint32_t PixelAt(const vk::Page* page, int32_t x, int32_t y) {
  const uint8_t* row = vk::PageRow(page, y);
  if (page->indexed) {
    const vk::PaletteEntry& e = page->palette[row[x]];
    return e.red | (e.green << 8) | (e.blue << 16);
  }
  const uint8_t* p = row + 3 * x;
  return p[2] | (p[1] << 8) | (p[0] << 16);
}

// Writes three bytes without a bounds check, so the page must be 24-bit and the point inside it.
void SetPixel(vk::Page* page, int32_t x, int32_t y, uint32_t c) {
  uint8_t* p = vk::PageRow(page, y) + 3 * x;
  p[0] = static_cast<uint8_t>(c >> 16);
  p[1] = static_cast<uint8_t>(c >> 8);
  p[2] = static_cast<uint8_t>(c);
}

void FillPage(vk::Page* page, uint32_t colour) {
  for (int32_t y = 0; y < page->height; ++y) {
    for (int32_t x = 0; x < page->width; ++x) SetPixel(page, x, y, colour);
  }
}

void FillAlpha(vk::Page* alpha, uint8_t value) {
  for (int32_t y = 0; y < alpha->height; ++y)
    std::memset(vk::PageRow(alpha, y), value, alpha->width);
}

bool RectIs(const vk::Page* page, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  for (int32_t j = y; j < y + h; ++j) {
    for (int32_t i = x; i < x + w; ++i) {
      if (PixelAt(page, i, j) != colour) return false;
    }
  }
  return true;
}

// Pixel (1, 2) gets red 8, green 16 and blue 12, that is 0x000C1008. The value depends on x and y
// alone, so gradients of different sizes agree where they overlap.
vk::Page* GradientPage(int32_t w, int32_t h) {
  vk::Page* page = vk::CreatePage(w, h, 24, false);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      SetPixel(page, x, y,
               static_cast<uint32_t>((x * 8) & 0xFF) | (((y * 8) & 0xFF) << 8) |
                   (static_cast<uint32_t>((x + y) * 4 & 0xFF) << 16));
    }
  }
  return page;
}

plat::Window* TestWindow() {
  if (g_window == nullptr) {
    plat::WindowParams params{"graphics test", 0, 0, 64, 48, nullptr, nullptr, TestProc};
    g_window = plat::window_create(params);
  }
  return g_window;
}

uint32_t WindowPixel(int32_t x, int32_t y) {
  plat::Image image{};
  // A 24-bit colour has a zero top byte, so this value cannot be mistaken for a pixel.
  if (!plat::window_image(TestWindow(), &image)) return 0xFFFFFFFFu;
  const uint8_t* p = image.pixels + y * image.stride + 3 * x;
  return p[2] | (p[1] << 8) | (p[0] << 16);
}

// The image borrows the page's pixels and must not outlive the page. The depth is fixed at 24, so
// an 8-bit page does not fit here.
plat::Image ImageOfPage(const vk::Page* page) {
  return plat::Image{page->width, page->height, 24, page->stride, page->pixels, nullptr};
}

::testing::AssertionResult MatchesGolden(const std::string& name, const plat::Image& image) {
  const std::string path = GoldenPath(name);
  const char* update = std::getenv("VK_UPDATE_GOLDEN");
  if (update != nullptr && std::strcmp(update, "1") == 0) {
    if (!WritePng(path, image)) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
  }
  int32_t w = 0, h = 0;
  std::vector<uint8_t> want;
  if (!ReadBgrPng(path, &w, &h, &want)) {
    return ::testing::AssertionFailure() << "no golden image " << path;
  }
  if (w != image.width || h != image.height) {
    return ::testing::AssertionFailure() << name << ": size " << image.width << "x" << image.height
                                         << ", golden " << w << "x" << h;
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* got = image.pixels + y * image.stride;
    // Golden rows are packed at w * 3 bytes, while the image's rows are stride bytes apart.
    const uint8_t* exp = want.data() + y * w * 3;
    for (int32_t x = 0; x < w * 3; ++x) {
      if (got[x] != exp[x]) {
        return ::testing::AssertionFailure()
               << name << ": first difference at pixel (" << x / 3 << ", " << y << ") channel "
               << x % 3 << ": " << int(got[x]) << " != golden " << int(exp[x]);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vktest
