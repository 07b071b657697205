// The menu's screen capture through the real program: F5 or the menu item
// opens the save dialog (answered with --answer), the screen is written as
// a BMP file, and the dialog's folder is remembered as "CapFolder".
#include <fstream>

#include "tests/shell/run_harness.h"

namespace {

// The screen of the "input" fixture: 320 x 240, a ground of 0x00996633 with
// a box of 0x0000CC00 at (100, 80), 120 x 80.
constexpr int kWidth = 320, kHeight = 240;

void PutU32(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>(v >> (8 * i));
}

// The BMP file of that screen, from the file format alone.
std::string ExpectedBmp() {
  const size_t image = static_cast<size_t>(kWidth) * 3 * kHeight;
  std::string bmp(54 + image + 2, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  PutU32(&bmp, 2, static_cast<uint32_t>(image + 56));
  PutU32(&bmp, 10, 54);
  PutU32(&bmp, 14, 40);
  PutU32(&bmp, 18, kWidth);
  PutU32(&bmp, 22, kHeight);  // positive: bottom row first
  bmp[26] = 1;
  bmp[28] = 24;
  for (int row = 0; row < kHeight; ++row) {
    const int y = kHeight - 1 - row;
    for (int x = 0; x < kWidth; ++x) {
      const bool box = x >= 100 && x < 220 && y >= 80 && y < 160;
      const size_t at = 54 + (static_cast<size_t>(row) * kWidth + x) * 3;
      bmp[at] = static_cast<char>(box ? 0x00 : 0x99);  // blue, green, red
      bmp[at + 1] = static_cast<char>(box ? 0xCC : 0x66);
      bmp[at + 2] = static_cast<char>(box ? 0x00 : 0x33);
    }
  }
  return bmp;
}

// The name the dialog offers in development mode: the window title and the
// virtual clock's calendar.
constexpr char kOffered[] = "ShellTest(06年12月16日 23時15分32秒).bmp";
constexpr char kDialog[] = "filedialog save | 画面の保存(キャプチャ) | ";

class Capture : public GameRun {
 protected:
  void SetUp() override {
    GameRun::SetUp();
    MakeGame("input");
  }
  Result Press(const std::string& lines, const std::string& answers) {
    std::string input = root_ + "/input.txt";
    std::ofstream(input) << lines;
    return Run(
        {"--input=" + input, "--until=" + std::to_string(Until(lines)), "--answer=" + answers});
  }
  // A little after the last input line.
  static int Until(const std::string& lines) {
    size_t last = lines.rfind('\n', lines.size() - 2);
    return std::stoi(lines.substr(last == std::string::npos ? 0 : last + 1)) + 500;
  }
  std::string Game(const std::string& relative) const { return ReadHost(game_ + "/" + relative); }
  bool GameHas(const std::string& relative) const { return fs::exists(game_ + "/" + relative); }
  std::vector<std::string> DialogLines() const {
    std::vector<std::string> out;
    std::istringstream in(Transcript());
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("filedialog ", 0) == 0) out.push_back(line);
    return out;
  }
  // A new game folder for the next case of a table.
  void Fresh() {
    TearDown();
    SetUp();
  }
  int BmpFiles() const {
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(game_))
      if (e.path().extension() == ".bmp") ++n;
    return n;
  }
  bool CapFolderStored() const { return Settings().find("\"CapFolder\"") != std::string::npos; }
};

TEST_F(Capture, TheChosenFileHoldsTheScreenAsBmp) {
  // No extension typed: the dialog's default one is added.
  Result r = Press("300 key F5\n", "file:shot");
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  ASSERT_TRUE(GameHas("shot.bmp")) << Transcript() << r.stderr_text;
  EXPECT_TRUE(Game("shot.bmp") == ExpectedBmp()) << "the BMP bytes differ";
  EXPECT_EQ(DialogLines(),
            (std::vector<std::string>{std::string(kDialog) + game_ + "\\savedata | " + kOffered +
                                      " -> " + game_ + "/shot.bmp"}));
  EXPECT_TRUE(SettingIs("CapFolder", game_)) << Settings();
}

TEST_F(Capture, TheMenuItemCapturesAndOkTakesTheOfferedNameInCapFolder) {
  fs::create_directories(game_ + "/savedata");
  Result r = Press("300 menu 40007\n", "ok");
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  EXPECT_TRUE(Game(std::string("savedata/") + kOffered) == ExpectedBmp()) << Transcript();
  EXPECT_TRUE(SettingIs("CapFolder", game_ + "/savedata")) << Settings();
}

TEST_F(Capture, AReleasedGameOffersTheNameOfItsEnvFile) {
  WriteGameFile("update/vaskor.env",
                "TITLEBAR ShellTest\nCLIENT_WIDTH 320\nCLIENT_HEIGHT 240\nCAPTURE_NAME Shot_\n");
  PackFolder("scenario");
  PackFolder("update");
  fs::create_directories(game_ + "/savedata");
  Result r = Press("300 key F5\n", "ok");
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  EXPECT_TRUE(GameHas("savedata/Shot_(06年12月16日 23時15分32秒).bmp")) << Transcript();
}

TEST_F(Capture, CapFolderIsRememberedAndTheWorkingFolderRestored) {
  fs::create_directories(game_ + "/shots");
  // The first dialog moves into shots (as the system's does); the third
  // answer is relative again to the game folder, the engine's own.
  Result r = Press("300 key F5\n600 key F5\n900 key F5\n", "file:shots/one.bmp,ok,file:two.bmp");
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  std::vector<std::string> lines = DialogLines();
  ASSERT_EQ(lines.size(), 3u) << Transcript();
  EXPECT_NE(lines[1].find(" | " + game_ + "/shots | "), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(" | " + game_ + "/shots | "), std::string::npos) << lines[2];
  EXPECT_TRUE(GameHas("shots/one.bmp"));
  EXPECT_TRUE(GameHas(std::string("shots/") + kOffered));
  EXPECT_TRUE(GameHas("two.bmp")) << "relative to the restored working folder";
  EXPECT_FALSE(GameHas("shots/two.bmp"));
  EXPECT_TRUE(SettingIs("CapFolder", game_)) << Settings();
  EXPECT_TRUE(SettingIs("AbnormalTerminateFlg", "0")) << "the settings were still saved at the end";
}

TEST_F(Capture, NoChoiceWritesNothingAndLeavesCapFolderAlone) {
  struct Case {
    const char* answers;
    const char* dialogEnd;
    const char* box;  // expected box text, or nullptr for none
  };
  const Case cases[] = {
      {"cancel", "-> cancel", nullptr},
      {"", "-> cancel", nullptr},     // nothing left in the list
      {"yes", "-> cancel", nullptr},  // a box's answer does not fit a dialog
      {"fail", "-> failed", "box ShellTest | エラーです -> ok"},
      {"file:missing/x.bmp", "-> cancel", nullptr},  // no such folder
  };
  for (const Case& c : cases) {
    Fresh();
    Result r = Press("300 key F5\n", c.answers);
    EXPECT_EQ(r.exit_code, 3) << c.answers;
    std::vector<std::string> lines = DialogLines();
    ASSERT_EQ(lines.size(), 1u) << c.answers << "\n" << Transcript();
    EXPECT_NE(lines[0].find(c.dialogEnd), std::string::npos) << lines[0];
    EXPECT_EQ(Transcript().find("box ") != std::string::npos, c.box != nullptr) << Transcript();
    if (c.box) {
      EXPECT_NE(Transcript().find(c.box), std::string::npos) << Transcript();
    }
    EXPECT_FALSE(CapFolderStored()) << c.answers << "\n" << Settings();
    EXPECT_EQ(BmpFiles(), 0) << c.answers;
  }
}

TEST_F(Capture, APathOf192BytesOrMoreIsRefusedWithAWarning) {
  for (size_t length : {191u, 192u}) {
    Fresh();
    // game_ + "/" + name + ".bmp" is `length` bytes long.
    std::string name(length - game_.size() - 1 - 4, 'n');
    Result r = Press("300 key F5\n", "file:" + name + ".bmp");
    EXPECT_EQ(r.exit_code, 3) << length;
    const bool refused = length >= 192;
    EXPECT_EQ(GameHas(name + ".bmp"), !refused) << length << "\n" << Transcript();
    EXPECT_EQ(
        Transcript().find("box ShellTest | ファイル名が長すぎます -> ok") != std::string::npos,
        refused)
        << Transcript();
    EXPECT_EQ(CapFolderStored(), !refused) << length;
  }
}

TEST_F(Capture, TheDialogIsShownInWindowModeAndFullScreenComesBack) {
  Result r = Press("200 key F4\n2000 key F5\n", "file:full.bmp");
  EXPECT_EQ(r.exit_code, 3) << r.stderr_text;
  std::string t = Transcript();
  size_t full = t.find("screen full"), window = t.find("screen window"),
         dialog = t.find("filedialog"), again = t.find("screen full", full + 1);
  ASSERT_NE(again, std::string::npos) << t;
  EXPECT_LT(full, window);
  EXPECT_LT(window, dialog);
  EXPECT_LT(dialog, again);
  EXPECT_TRUE(GameHas("full.bmp"));
}

TEST_F(Capture, NoDialogWhenCaptureIsDisabledOrTheScreenHasAnAlphaPage) {
  WriteGameFile("update/vaskor.env",
                "TITLEBAR ShellTest\nCLIENT_WIDTH 320\nCLIENT_HEIGHT 240\nCAPTUREDISABLE 1\n");
  Result r = Press("300 key F5\n", "file:a.bmp");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_TRUE(DialogLines().empty()) << Transcript();
  EXPECT_FALSE(GameHas("a.bmp"));

  Fresh();
  AddObject("alpha_screen", "scenario", "start");
  r = Press("300 key F5\n", "file:a.bmp");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(Logged("ready").size(), 1u) << "the alpha screen was shown";
  EXPECT_TRUE(DialogLines().empty()) << Transcript();
  EXPECT_FALSE(GameHas("a.bmp"));
}

}  // namespace
