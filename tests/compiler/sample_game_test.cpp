// The sample game played headless from the title to an ending and back to
// the title, with the input and captures the sample ships; the captures are
// compared with goldens.
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>

#include "tests/compiler/vkc_run.h"

namespace {

using vkctest::ReadHost;
namespace fs = std::filesystem;

// Decodes a PNG into 8-bit RGBA rows; false when it is no PNG.
bool DecodePng(const std::string& bytes, uint32_t* w, uint32_t* h, std::vector<uint8_t>* rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  image.format = PNG_FORMAT_RGBA;
  rgba->resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) return false;
  *w = image.width;
  *h = image.height;
  return true;
}

class SampleGame : public vkctest::GameFolder {
 protected:
  void SetUp() override {
    GameFolder::SetUp();
    // Play a copy, so that runs leave nothing in the build's game folder.
    fs::remove_all(game_);
    fs::copy(VK_SAMPLE_GAME, game_, fs::copy_options::recursive);
    // What an earlier run by hand may have left in the build's folder.
    fs::remove(game_ + "/debugout.log");
    fs::remove_all(game_ + "/savedata");
  }
  std::vector<std::string> Scenes() const {
    std::vector<std::string> out;
    for (const std::string& l : Log())
      if (l.rfind("scene ", 0) == 0 || l.rfind("choice ", 0) == 0) out.push_back(l);
    return out;
  }
  std::vector<std::pair<std::string, std::string>> captures_;  // name, path
  std::vector<std::string> CaptureArgs() {
    std::vector<std::string> args;
    std::ifstream in(std::string(VK_SAMPLE_SOURCE) + "/captures.txt");
    std::string line;
    while (std::getline(in, line)) {
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = fs::path(line.substr(colon + 1)).filename().string();
      std::string path = root_ + "/" + name;
      captures_.emplace_back(name, path);
      args.push_back("--capture=" + line.substr(0, colon) + ":" + path);
    }
    return args;
  }
};

TEST_F(SampleGame, PlaysFromTheTitleToTheEndingAndBack) {
  std::vector<std::string> args = CaptureArgs();
  args.push_back("--input=" + std::string(VK_SAMPLE_SOURCE) + "/play.input");
  args.push_back("--until=8000");
  ASSERT_EQ(Run(args), 3) << ReadHost(root_ + "/stderr.txt") << Transcript();
  EXPECT_EQ(Scenes(), (std::vector<std::string>{"scene title", "scene classroom", "choice 1",
                                                "scene beach", "scene end", "scene title"}))
      << LogText();
  // Nothing went wrong on the way: no error box was shown.
  EXPECT_EQ(Transcript().find("box "), std::string::npos) << Transcript();

  ASSERT_EQ(captures_.size(), 5u);
  for (const auto& [name, path] : captures_) {
    std::string golden =
        ReadHost(std::string(VK_SOURCE_DIR) + "/tests/compiler/golden/sample_" + name);
    std::string actual = ReadHost(path);
    uint32_t gw = 0, gh = 0, aw = 0, ah = 0;
    std::vector<uint8_t> g, a;
    ASSERT_TRUE(DecodePng(actual, &aw, &ah, &a)) << name << " was not captured";
    ASSERT_TRUE(DecodePng(golden, &gw, &gh, &g)) << "no golden for " << name;
    EXPECT_EQ(aw, gw);
    EXPECT_EQ(ah, gh);
    EXPECT_TRUE(a == g) << name << " differs from its golden (kept in " << root_ << ")";
  }
}

TEST_F(SampleGame, TheOtherAnswerTakesTheOtherEnding) {
  vkctest::WriteHost(root_ + "/no.input",
                     "1000 click 320 240\n2000 click 320 240\n3000 click 320 240\n"
                     "4000 rclick 320 240\n5000 click 320 240\n");
  ASSERT_EQ(Run({"--input=" + root_ + "/no.input", "--until=6000"}), 3)
      << ReadHost(root_ + "/stderr.txt");
  EXPECT_EQ(Scenes(), (std::vector<std::string>{"scene title", "scene classroom", "choice 0",
                                                "scene rain", "scene end"}))
      << LogText();
}

}  // namespace
