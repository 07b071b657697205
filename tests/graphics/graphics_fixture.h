// Shared set-up of the graphics tests: a clean graphics state per test,
// pixel helpers and the golden-image comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/compositor.h"
#include "engine/graphics/graphics_report.h"
#include "engine/graphics/page.h"
#include "engine/graphics/presenter.h"
#include "engine/graphics/sprite.h"
#include "platform/platform.h"

namespace vktest {

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// 0x00BBGGRR of a 24-bit pixel / of the palette colour of an 8-bit pixel.
uint32_t PixelAt(const vk::Page* page, int32_t x, int32_t y);
void SetPixel(vk::Page* page, int32_t x, int32_t y, uint32_t colour);
void FillPage(vk::Page* page, uint32_t colour);
void FillAlpha(vk::Page* alpha, uint8_t value);
// Every pixel of the rectangle has this colour.
bool RectIs(const vk::Page* page, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
// A 24-bit page with a gradient that makes each pixel distinct enough.
vk::Page* GradientPage(int32_t w, int32_t h);

// The headless window used as the presenter's target, and its image.
plat::Window* TestWindow();
uint32_t WindowPixel(int32_t x, int32_t y);

// Compares a 24-bit image (rows of blue, green, red) byte for byte with
// tests/graphics/golden/<name>.png. With VK_UPDATE_GOLDEN=1 in the
// environment the golden file is written instead.
::testing::AssertionResult MatchesGolden(const std::string& name, const plat::Image& image);
plat::Image ImageOfPage(const vk::Page* page);

}  // namespace vktest
