// The engine program draws assembled scenes; the final capture of the
// window must match the reviewed image byte for byte.
#include <png.h>

#include "tests/graphics/graphics_fixture.h"
#include "tests/shell/run_harness.h"

namespace {

// Adds the reading of captures to the shared game runner; each test builds its own game folder,
// runs the engine program on it and inspects the files and the log left behind.
class GraphicsRun : public GameRun {
 protected:
  // Runs `fixture` as the start object and returns the final capture's
  // image (rows of blue, green, red); false when there is none.
  bool RunAndCapture(const std::string& fixture, std::vector<uint8_t>* bgr, int32_t* w,
                     int32_t* h) {
    MakeGame(fixture);
    const std::string png = root_ + "/final.png";
    Result r = Run({"--capture-final=" + png, "--until=5000"});
    // A fatal ASSERT cannot be used in a function that returns bool, so a failed run is recorded
    // here and the read below still decides the return value.
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text << Transcript();
    return ReadRgb(png, bgr, w, h);
  }

  // Uses libpng's two-step read: the first call takes in the header, the second decodes the
  // pixels. If the first fails, the outputs stay untouched; if the second fails, the size is
  // already set but the result is false.
  static bool ReadRgb(const std::string& path, std::vector<uint8_t>* bgr, int32_t* w, int32_t* h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Must be set between the two calls: it selects the layout libpng converts to, and
    // PNG_IMAGE_SIZE below is computed from it. For 64 by 48 pixels that makes 64 * 48 * 3 = 9216
    // bytes.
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
  // Fatal, because the comparison below would otherwise read from a buffer that may be empty.
  ASSERT_TRUE(RunAndCapture("scene", &bgr, &w, &h));
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 48);
  EXPECT_TRUE(
      vktest::MatchesGolden("run_scene", plat::Image{w, h, 24, w * 3, bgr.data(), nullptr}));
}

// The size needs no check of its own, since MatchesGolden compares it with the golden image before
// any pixel.
TEST_F(GraphicsRun, ShakenScreenShowsTheBlackStrips) {
  std::vector<uint8_t> bgr;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(RunAndCapture("shake", &bgr, &w, &h));
  EXPECT_TRUE(
      vktest::MatchesGolden("run_shake", plat::Image{w, h, 24, w * 3, bgr.data(), nullptr}));
}

// A PNG with an alpha channel: its alpha becomes the sprite's mask.
TEST_F(GraphicsRun, SpritesOverPictureFiles) {
  MakeGame("filesprites");
  std::vector<uint8_t> rgba(16 * 16 * 4);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = rgba.data() + (y * 16 + x) * 4;
      // Coordinates are doubled to keep the centre (7.5, 7.5) in whole numbers, which makes the
      // radius 15 and its square 225. Pixel (7, 0) gives 1 + 225 = 226 and is transparent; (7, 1)
      // gives 1 + 169 = 170 and is opaque.
      const int d2 = (2 * x - 15) * (2 * x - 15) + (2 * y - 15) * (2 * y - 15);
      p[0] = static_cast<uint8_t>(255 - x * 8);
      p[1] = static_cast<uint8_t>(y * 16);
      p[2] = 40;
      p[3] = d2 < 225 ? 255 : 0;  // opaque inside the circle
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 16;
  image.height = 16;
  image.format = PNG_FORMAT_RGBA;
  // libpng does not create folders, so this has to come before the write.
  fs::create_directories(game_ + "/data");
  ASSERT_TRUE(png_image_write_to_file(&image, (game_ + "/data/disc.png").c_str(), 0, rgba.data(), 0,
                                      nullptr));
  const std::string png = root_ + "/final.png";
  Result r = Run({"--answer=retry*", "--capture-final=" + png, "--until=5000"});
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text << Transcript();
  // The exact value is left open; it only must not be a lone zero.
  EXPECT_NE(Logged("plain_has_alpha"), std::vector<std::string>{"0 "});
  // The start object also asks for a picture that does not exist. The run must still end with exit
  // code 0, with the failure visible in the log and the transcript.
  EXPECT_EQ(Logged("missing_width"), std::vector<std::string>{"1 "});
  EXPECT_NE(Transcript().find("sprite_create_file : ファイル[nothere]が存在しません"),
            std::string::npos);
  std::vector<uint8_t> bgr;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(ReadRgb(png, &bgr, &w, &h));
  EXPECT_TRUE(
      vktest::MatchesGolden("run_file_sprites", plat::Image{w, h, 24, w * 3, bgr.data(), nullptr}));
}

// The built-ins' argument rules and reports, through the interpreter.
TEST_F(GraphicsRun, BuiltinsFollowTheirArgumentRulesAndReport) {
  MakeGame("builtins");
  Result r = Run({"--answer=retry*", "--until=5000"});
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text << Transcript();
  // Values are compared as logged, trailing blank included. The grey point 460551 is 0x070707, and
  // rgb256 gives 0 where rgb255 gives 255 because a channel wraps at 256.
  struct Case {
    const char* label;
    const char* value;
  } cases[] = {
      {"thin_x", "1 "},         {"thin_y", "10 "},          {"grey_point", "460551 "},
      {"outside_point", "-1 "}, {"src_kept", "1 "},         {"sprite_alpha_none", "0 "},
      {"src_released", "0 "},   {"sprite_released", "0 "},  {"alpha_live", "1 "},
      {"alpha_released", "0 "}, {"antidata_refused", "0 "}, {"rgb256", "0 "},
      {"rgb255", "255 "},       {"never_moved", "0 "},      {"moving", "1 "},
      {"arrived", "100 "},      {"stopped", "0 "},          {"odd_params_sprite", "1 "},
  };
  for (const Case& c : cases) {
    // The expected list has one element, so a label that is logged twice or not at all fails as
    // well.
    EXPECT_EQ(Logged(c.label), std::vector<std::string>{c.value}) << c.label;
  }
  const std::string t = Transcript();
  const char* reports[] = {
      "page_create : 大きさが０以下のページは作成できません",
      "page_release : 指定されたページはスプライトに参照されています",
      "page_set_antidata : αデータのページは８ビットで無いといけません",
      "grp_boxfill : ページが存在しません",
      "make_alfa_table : 配列の要素が不足しています。",
      "sprite_animate_define : アニメデータが多すぎです！",
      "sprite_create : パラメータは１個か５個か６個",
  };
  for (const char* report : reports) EXPECT_NE(t.find(report), std::string::npos) << report;
  // The definition that fits was not reported: one box (and its clipboard
  // copy) for the one that does not.
  const std::string too_many = "sprite_animate_define : アニメデータが多すぎです！";
  size_t count = 0;
  // Each search starts one byte after the previous hit, so the same hit is not counted again.
  for (size_t at = t.find(too_many); at != std::string::npos; at = t.find(too_many, at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 2u) << t;
}

}  // namespace
