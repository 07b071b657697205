// The engine program draws assembled scenes; the final capture of the
// window must match the reviewed image byte for byte.
#include <png.h>

#include "tests/graphics/graphics_fixture.h"
#include "tests/shell/run_harness.h"

namespace {

class GraphicsRun : public GameRun {
 protected:
  // Runs `fixture` as the start object and returns the final capture's
  // image (rows of blue, green, red); false when there is none.
  bool RunAndCapture(const std::string& fixture, std::vector<uint8_t>* bgr, int32_t* w,
                     int32_t* h) {
    MakeGame(fixture);
    const std::string png = root_ + "/final.png";
    Result r = Run({"--capture-final=" + png, "--until=5000"});
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text << Transcript();
    return ReadRgb(png, bgr, w, h);
  }

  static bool ReadRgb(const std::string& path, std::vector<uint8_t>* bgr, int32_t* w, int32_t* h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGR;
    bgr->assign(PNG_IMAGE_SIZE(image), 0);
    const bool ok = png_image_finish_read(&image, nullptr, bgr->data(), 0, nullptr) != 0;
    *w = static_cast<int32_t>(image.width);
    *h = static_cast<int32_t>(image.height);
    return ok;
  }
};

TEST_F(GraphicsRun, SceneOfSpritesAlphaMoveFadeAndTurn) {
  std::vector<uint8_t> bgr;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(RunAndCapture("scene", &bgr, &w, &h));
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 48);
  EXPECT_TRUE(
      vktest::MatchesGolden("run_scene", plat::Image{w, h, 24, w * 3, bgr.data(), nullptr}));
}

TEST_F(GraphicsRun, ShakenScreenShowsTheBlackStrips) {
  std::vector<uint8_t> bgr;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(RunAndCapture("shake", &bgr, &w, &h));
  EXPECT_TRUE(
      vktest::MatchesGolden("run_shake", plat::Image{w, h, 24, w * 3, bgr.data(), nullptr}));
}

}  // namespace
