// load_font: a font file that comes with the game draws by its face name
// until shutdown removes it; a file that is not there is reported.
//
// Natively this program sees no installed fonts at all (a fontconfig
// configuration without font folders, set before the first font is made),
// so only the files load_font registers can draw. The game folder is the
// test's private work folder; the font files are copied there at test time.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/script/interpreter_internal.h"
#include "engine/script/threads.h"
#include "engine/script/values.h"
#include "engine/text/text_builtins.h"
#include "engine/text/text_render.h"
#include "platform/platform.h"
#include "tests/text/text_fixture.h"

#if !defined(_WIN32)
#include <unistd.h>

#include <fstream>
#endif

namespace vktest {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kLoadFont = 0x877445CE;
constexpr char kMinchoFile[] = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
constexpr char kGothicFile[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

#if !defined(_WIN32)
// Hides the installed fonts from this process.
class NoInstalledFonts : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vk_font_file_test_" + std::to_string(getpid()));
    fs::create_directories(dir_ / "cache");
    const fs::path conf = dir_ / "fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>"
                        << (dir_ / "cache").string() << "</cachedir></fontconfig>\n";
    setenv("FONTCONFIG_FILE", conf.string().c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

 private:
  fs::path dir_;
};
::testing::Environment* const kNoInstalledFonts =
    ::testing::AddGlobalTestEnvironment(new NoInstalledFonts);
#endif

class FontFileTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    RegisterTextBuiltinsOnce();
  }
  void TearDown() override {
    vk::ShutdownText();
    std::error_code ignored;
    for (const char* copy : {"ipam.ttf", "font/ipag.ttf"}) fs::remove(copy, ignored);
    TextTest::TearDown();
  }
  static void LoadFont(const std::string& name) {
    vk::ScriptThread* t = vk::MainThread();
    vk::PushOnThread(t, vk::MakeString(vk::NewStringText(name.c_str())));
    vk::DispatchBuiltin(t, kLoadFont, 1, true, 0);
  }
  // The pixels of "永" drawn in black with the face on a white page.
  std::vector<uint32_t> Drawn(const char* face) {
    vk::Page* page = ConsolePage(48, 40, 0xFFFFFF, 0, 0, 48, 40);
    vk::TextSettings s;
    vk::DefaultTextSettings(&s);
    vk::SetTextFont(&s, face, 32, -1, -1, 0);
    s.colour = 0;
    s.shadow = -1;
    s.x = s.y = 0;
    const std::string text = Sj("永");
    vk::DrawString(s, page, text.data(), text.size());
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < page->height; ++y)
      for (int32_t x = 0; x < page->width; ++x) pixels.push_back(PixelAt(page, x, y));
    vk::ReleasePage(page, true);
    return pixels;
  }
  int Ink(const char* face) {
    int n = 0;
    for (uint32_t p : Drawn(face)) n += p != 0xFFFFFF;
    return n;
  }
};

TEST_F(FontFileTest, TheGamesFontFilesDrawByTheirFaceNamesUntilShutdown) {
#if defined(_WIN32)
  GTEST_SKIP() << "GDI draws an unknown face with a substitute and wine also offers the host's "
                  "fonts, so a drawn glyph does not show whether the game's file was registered";
#else
  if (!fs::exists(kMinchoFile) || !fs::exists(kGothicFile))
    GTEST_SKIP() << "the IPA font files are not installed";
  ASSERT_EQ(Ink("IPAMincho"), 0) << "this program must see no installed fonts";
  // One file in the game folder, one only below "font".
  const auto overwrite = fs::copy_options::overwrite_existing;
  fs::copy_file(kMinchoFile, "ipam.ttf", overwrite);
  fs::create_directories("font");
  fs::copy_file(kGothicFile, "font/ipag.ttf", overwrite);
  LoadFont("ipam.ttf");
  LoadFont("ipag.ttf");
  EXPECT_TRUE(reports.empty()) << reports[0];
  const std::vector<uint32_t> mincho = Drawn("IPAMincho"), gothic = Drawn("IPAGothic");
  EXPECT_GT(Ink("IPAMincho"), 20);
  EXPECT_GT(Ink("IPAGothic"), 20);
  EXPECT_NE(mincho, gothic) << "each face name draws with its own file";
  vk::ShutdownText();
  EXPECT_EQ(Ink("IPAMincho"), 0) << "shutdown removes the fonts load_font added";
  EXPECT_EQ(Ink("IPAGothic"), 0);
#endif
}

TEST_F(FontFileTest, AFileThatIsNotThereIsReported) {
  plat::path_make_dir("folder.ttf");
  struct Case {
    const char* name;
    std::string report;
  };
  const Case cases[] = {
      {"nofont.ttf", Sj("load_font: ファイル[nofont.ttf]が存在しません")},
      {"folder.ttf", Sj("load_font: ファイル[folder.ttf]が存在しません")},
      {"", Sj("load_font: ファイル[]が存在しません")},
  };
  for (const Case& c : cases) {
    reports.clear();
    LoadFont(c.name);
    ASSERT_EQ(reports.size(), 1u) << c.name;
    EXPECT_EQ(reports[0], c.report);
  }
}

}  // namespace
}  // namespace vktest
