// The vkpic program end to end: PNG in, engine pictures and masks out, and
// back to PNG.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/pictures/picture_fixtures.h"
#include "tools/vkpic/picture_encoder.h"
#include "tools/vkpic/png_image.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Every test drives the built program as a child process and judges it by exit status and by the
// files it leaves. The library is called directly only to make the input and to check the output.
class Vkpic : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart. Tests within one
    // process share the name, so whatever an aborted run left behind is removed first.
    dir_ = fs::temp_directory_path() / ("vkpic_tool_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  int Run(const std::string& args) const {
    // The arguments reach a shell unquoted, so paths must hold no spaces or shell characters.
    // Messages on stderr are dropped because some tests expect a refusal.
    const std::string command = std::string(VKPIC_PATH) + " " + args + " 2>/dev/null";
    // This is the raw status of std::system, not the exit code: on POSIX an exit code of 1 comes
    // back as 256. Compare it only with 0.
    return std::system(command.c_str());
  }

  Bytes Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    // A file that cannot be opened gives an empty vector, so the decoder that receives it reports
    // the failure.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void WritePng(const std::string& name, const vkpic::Image& image) const {
    Bytes file;
    std::string error;
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on without
    // the file.
    ASSERT_TRUE(vkpic::WritePng(image, &file, &error)) << error;
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }

  fs::path dir_;
};

TEST_F(Vkpic, AlphaBecomesANamedMaskAndComesBack) {
  vkpic::Image image = vktest::LineArt(48, 32);
  image.alpha.resize(48 * 32);
  // Alpha grows by 5 per column, from 0 to 235 at column 47, and repeats on each row.
  for (size_t i = 0; i < image.alpha.size(); ++i) image.alpha[i] = uint8_t((i % 48) * 5);
  WritePng("chara.png", image);
  ASSERT_EQ(Run("encode " + Path("chara.png") + " " + Path("chara.rct")), 0);
  ASSERT_TRUE(fs::exists(Path("chara_.rc8")));  // the mask of chara is chara_
  vkpic::Image mask;
  std::string error;
  ASSERT_TRUE(vkpic::DecodeToImage(Read("chara_.rc8"), nullptr, &mask, &error)) << error;
  // Pixel 7 has alpha 35, so its mask value is 220.
  EXPECT_EQ(mask.indices[7], 255 - image.alpha[7]);  // transparency, not opacity
  ASSERT_EQ(
      Run("decode " + Path("chara.rct") + " " + Path("back.png") + " --mask " + Path("chara_.rc8")),
      0);
  vkpic::Image back;
  ASSERT_TRUE(vkpic::ReadPng(Read("back.png"), &back, &error)) << error;
  EXPECT_TRUE(back.bgr == image.bgr);
  EXPECT_TRUE(back.alpha == image.alpha);
  // --no-mask leaves the mask out; an opaque picture never gets one.
  ASSERT_EQ(Run("encode " + Path("chara.png") + " " + Path("plain.rct") + " --no-mask"), 0);
  EXPECT_FALSE(fs::exists(Path("plain_.rc8")));
}

TEST_F(Vkpic, DifferencePicturesNameTheirBase) {
  const vkpic::Image base = vktest::PhotoLike(40, 40);
  vkpic::Image face = base;
  // Byte 100 is the green sample of pixel 33 (33 * 3 + 1), so the two pictures differ in a single
  // byte.
  face.bgr[100] ^= 0x40;
  WritePng("base.png", base);
  WritePng("face.png", face);
  ASSERT_EQ(Run("encode " + Path("base.png") + " " + Path("base.rct")), 0);
  ASSERT_EQ(
      Run("encode " + Path("face.png") + " " + Path("face.rct") + " --base " + Path("base.rct")),
      0);
  // The command was given a full path, but the picture records the file name alone.
  EXPECT_EQ(vkpic::DifferenceBaseName(Read("face.rct")), "base.rct");
  ASSERT_EQ(
      Run("decode " + Path("face.rct") + " " + Path("face2.png") + " --base " + Path("base.rct")),
      0);
  vkpic::Image back;
  std::string error;
  ASSERT_TRUE(vkpic::ReadPng(Read("face2.png"), &back, &error)) << error;
  EXPECT_TRUE(back.bgr == face.bgr);
}

TEST_F(Vkpic, RefusesWhatTheFormatsCannotHold) {
  vkpic::Image many = vktest::PhotoLike(64, 64);  // far more than 256 colours
  WritePng("many.png", many);
  EXPECT_NE(Run("encode " + Path("many.png") + " " + Path("many.rc8")), 0);
  EXPECT_NE(Run("encode " + Path("many.png") + " " + Path("many.bmp")), 0);
  EXPECT_NE(Run("decode " + Path("many.png") + " " + Path("x.png")), 0);  // not an engine picture
  // A refused encode must leave no output behind.
  EXPECT_FALSE(fs::exists(Path("many.rc8")));
}

}  // namespace
