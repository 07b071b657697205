// Presentation through GDI: what a paint handler draws is on the window.
#include <gtest/gtest.h>

#include <vector>

#include "tests/win32/win32_test_support.h"

namespace {

// A 5 x 3 24-bit image whose rows are 16 bytes apart (not the 4-byte
// alignment GDI wants for 15 bytes of pixels), pixel (x, y) = (blue x*40,
// green y*80, red 200), followed by nothing: reading past row 3 would fault
// or show up as garbage.
struct Scene {
  std::vector<uint8_t> pixels24 = std::vector<uint8_t>(16 * 3, 0xEE);
  uint8_t pixels8[4 * 2] = {0, 1, 2, 3, 3, 2, 1, 0};  // 4 x 2, stride 4
  uint8_t palette[1024] = {};
  Scene() {
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        uint8_t* p = &pixels24[y * 16 + x * 3];
        p[0] = static_cast<uint8_t>(x * 40);
        p[1] = static_cast<uint8_t>(y * 80);
        p[2] = 200;
      }
    }
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int i = 0; i < 4; ++i) {
      for (int c = 0; c < 3; ++c) palette[i * 4 + c] = colours[i][c];  // blue, green, red
    }
  }
};
Scene* g_scene = nullptr;
plat::PaintRect g_update{};
int g_paints = 0;

intptr_t Paint(plat::Window* window, uint32_t id, uintptr_t, intptr_t, bool* handled) {
  if (id != plat::M_PAINT) {
    *handled = false;
    return 0;
  }
  ++g_paints;
  *handled = true;
  if (!plat::begin_paint(window, &g_update)) return 0;
  plat::paint_fill(window, plat::PaintRect{0, 0, 160, 120}, 0x00102030);
  plat::Image rgb{5, 3, 24, 16, g_scene->pixels24.data(), nullptr};
  plat::paint_image(window, rgb, 10, 10, 0, 0, 5, 3);
  // Asked for more than the image holds, from before its start: only the
  // overlap is drawn, at the place it would have had.
  plat::paint_image(window, rgb, 20, 10, -2, -1, 100, 100);
  plat::Image indexed{4, 2, 8, 4, g_scene->pixels8, g_scene->palette};
  plat::paint_image(window, indexed, 40, 10, 0, 0, 4, 2);
  // Outside the client area altogether: nothing.
  plat::paint_image(window, rgb, -50, -50, 0, 0, 5, 3);
  plat::end_paint(window);
  return 0;
}

COLORREF PixelAt(HWND hwnd, int x, int y) {
  HDC dc = GetDC(hwnd);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return c;
}

void DrainAndDispatch() {
  plat::Msg msg;
  while (plat::peek(&msg)) plat::dispatch(msg);
}

TEST(Present, PaintHandlerDrawsImagesAndFills) {
  Scene scene;
  g_scene = &scene;
  plat::WindowParams params{"paint", 50, 50, 160, 120, nullptr, nullptr, Paint};
  plat::Window* window = plat::window_create(params);
  ASSERT_NE(window, nullptr);
  HWND hwnd = reinterpret_cast<HWND>(window);
  DrainAndDispatch();
  g_paints = 0;
  plat::window_invalidate(window, nullptr);
  DrainAndDispatch();
  ASSERT_GE(g_paints, 1);
  EXPECT_EQ(g_update.left, 0);
  EXPECT_EQ(g_update.top, 0);
  EXPECT_EQ(g_update.right, 160);
  EXPECT_EQ(g_update.bottom, 120);

  EXPECT_EQ(PixelAt(hwnd, 0, 0), RGB(0x30, 0x20, 0x10));
  EXPECT_EQ(PixelAt(hwnd, 10, 10), RGB(200, 0, 0));
  EXPECT_EQ(PixelAt(hwnd, 14, 12), RGB(200, 160, 160));
  // The clipped paint: source (0, 0) lands at (22, 11).
  EXPECT_EQ(PixelAt(hwnd, 22, 11), RGB(200, 0, 0));
  EXPECT_EQ(PixelAt(hwnd, 21, 11), RGB(0x30, 0x20, 0x10));
  EXPECT_EQ(PixelAt(hwnd, 26, 13), RGB(200, 160, 160));
  EXPECT_EQ(PixelAt(hwnd, 27, 13), RGB(0x30, 0x20, 0x10));
  EXPECT_EQ(PixelAt(hwnd, 22, 14), RGB(0x30, 0x20, 0x10));
  // The 8-bit image through its palette.
  EXPECT_EQ(PixelAt(hwnd, 40, 10), RGB(0, 0, 255));
  EXPECT_EQ(PixelAt(hwnd, 41, 10), RGB(0, 255, 0));
  EXPECT_EQ(PixelAt(hwnd, 43, 10), RGB(255, 255, 255));
  EXPECT_EQ(PixelAt(hwnd, 40, 11), RGB(255, 255, 255));

  // Read back, the client area holds the same pixels (rows top-down).
  plat::Image shown{};
  ASSERT_TRUE(plat::window_image(window, &shown));
  EXPECT_EQ(shown.width, 160);
  EXPECT_EQ(shown.height, 120);
  EXPECT_EQ(shown.bits, 24);
  auto at = [&](int x, int y) {
    const uint8_t* p = shown.pixels + y * shown.stride + 3 * x;
    return RGB(p[2], p[1], p[0]);
  };
  EXPECT_EQ(at(0, 0), RGB(0x30, 0x20, 0x10));
  EXPECT_EQ(at(14, 12), RGB(200, 160, 160));
  EXPECT_EQ(at(40, 10), RGB(0, 0, 255));
  EXPECT_EQ(at(159, 119), RGB(0x30, 0x20, 0x10));

  // Validated again, the window asks for no paint.
  g_paints = 0;
  plat::window_invalidate(window, nullptr);
  plat::window_validate(window, nullptr);
  DrainAndDispatch();
  EXPECT_EQ(g_paints, 0);
  // Painting outside a paint handler does nothing and does not crash.
  plat::Image rgb{5, 3, 24, 16, scene.pixels24.data(), nullptr};
  plat::paint_image(window, rgb, 0, 0, 0, 0, 5, 3);
  plat::end_paint(window);
  plat::window_destroy(window);
  EXPECT_FALSE(plat::window_image(window, &rgb));
  g_scene = nullptr;
}

}  // namespace
