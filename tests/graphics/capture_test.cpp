// Screen captures: the BMP file of the menu capture, its file name, and the
// PNG of the window image.
#include "engine/graphics/capture.h"

#include <cstdio>
#include <cstring>

#include "common/bytes.h"
#include "common/checked_alloc.h"
#include "tests/graphics/graphics_fixture.h"

namespace vktest {
namespace {

class CaptureTest : public GraphicsTest {};

TEST_F(CaptureTest, BmpHeaderAndBottomUpRows) {
  vk::Page* page = GradientPage(5, 3);  // stride 16
  size_t size = 0;
  uint8_t* bmp = vk::EncodePageBmp(page, &size);
  const size_t image = 16 * 3;
  ASSERT_EQ(size, image + 56);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(vk::ReadU32(bmp + 2), image + 56);
  EXPECT_EQ(vk::ReadU32(bmp + 10), 54u);
  EXPECT_EQ(vk::ReadU32(bmp + 14), 40u);
  EXPECT_EQ(vk::ReadI32(bmp + 18), 5);
  EXPECT_EQ(vk::ReadI32(bmp + 22), 3);  // positive: bottom row first
  EXPECT_EQ(vk::ReadU16(bmp + 26), 1);
  EXPECT_EQ(vk::ReadU16(bmp + 28), 24);
  EXPECT_EQ(std::memcmp(bmp + 54, vk::PageRow(page, 2), 16), 0);
  EXPECT_EQ(std::memcmp(bmp + 54 + 32, vk::PageRow(page, 0), 16), 0);
  EXPECT_EQ(bmp[size - 1], 0);
  EXPECT_EQ(bmp[size - 2], 0);
  vk::CheckedFree(bmp);

  // An 8-bit screen carries its palette, and the pixels start after it.
  vk::Page* grey = vk::CreatePage(3, 2, 8, false);
  bmp = vk::EncodePageBmp(grey, &size);
  EXPECT_EQ(vk::ReadU32(bmp + 10), 54u + 1024);
  EXPECT_EQ(vk::ReadU32(bmp + 46), 256u);
  EXPECT_EQ(bmp[54 + 4 * 9], 9);
  EXPECT_EQ(size, 54u + 1024 + 8 + 2);
  vk::CheckedFree(bmp);
}

TEST_F(CaptureTest, OfferedFileName) {
  plat::CalendarTime t{2003, 7, 9, 3, 14, 5, 8, 0};
  char name[128];
  vk::FormatCaptureFileName("Capture_", t, name, sizeof name);
  // Capture_(03年07月09日 14時05分08秒).bmp
  EXPECT_STREQ(name,
               "Capture_(03\x94\x4E"
               "07\x8C\x8E"
               "09\x93\xFA 14\x8E\x9E"
               "05\x95\xAA"
               "08\x95\x62).bmp");
  char tiny[6];
  vk::FormatCaptureFileName("Capture_", t, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "Captu");
  // A double-byte character that does not fit is left out whole.
  char cut[5];
  vk::FormatCaptureFileName("ab\x89\xE6", t, cut, sizeof cut);
  EXPECT_STREQ(cut, "ab\x89\xE6");
  char cut2[4];
  vk::FormatCaptureFileName("ab\x89\xE6", t, cut2, sizeof cut2);
  EXPECT_STREQ(cut2, "ab");
}

TEST_F(CaptureTest, ScreenWithAlphaIsNotSaved) {
  vk::Page* screen = vk::CreatePageWithAlpha(4, 4, 24, true);
  vk::SetFrontBuffer(screen);
  EXPECT_EQ(vk::SaveScreenCapture("unused.bmp"), -1);
}

TEST_F(CaptureTest, WindowImageAsPng) {
  vk::Page* screen = GradientPage(64, 48);
  vk::SetPresenterWindow(TestWindow());
  vk::SetFrontBuffer(screen);
  const std::string path = std::string(VK_BINARY_DIR) + "/graphics_capture_test.png";
  std::remove(path.c_str());
  ASSERT_TRUE(vk::WriteWindowCapturePng(path.c_str()));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  uint8_t head[8] = {};
  EXPECT_EQ(std::fread(head, 1, 8, f), 8u);
  std::fclose(f);
  EXPECT_EQ(std::memcmp(head, "\x89PNG\r\n\x1a\n", 8), 0);
  // The capture made the pending paint first: the window shows the page.
  EXPECT_EQ(WindowPixel(10, 10), PixelAt(screen, 10, 10));
}

}  // namespace
}  // namespace vktest
