// The env file's line syntax on texts held in memory.
#include <string>

#include "common/env_file.h"
#include "common/line_reader.h"
#include "gtest/gtest.h"

namespace {

class EnvTest : public testing::Test {
 protected:
  void SetUp() override { vk::EnvReset(); }
  void TearDown() override { vk::EnvReset(); }
  static void Load(const std::string& text) { vk::LoadEnvBytes(text.data(), text.size()); }
  static std::string Value(const char* key) {
    const char* v = vk::EnvFind(key);
    return v ? v : "<absent>";
  }
};

TEST_F(EnvTest, LineSyntax) {
  Load(
      "TITLEBAR first|title  comment words\n"
      "TITLEBAR second\n"
      " INDENTED value\n"
      "//COMMENTED value\n"
      "/SLASHED value\n"
      "\tTABBED value\n"
      "NOVALUE\n"
      "NOVALUE2    \n"
      "CLIENT_WIDTH 800px\n"
      "SIGNED -12\n"
      "WORDS abc\n"
      "CRLF value\r\n"
      "HELP_FILE NONE\n"
      "mixedCase v\n");
  EXPECT_EQ(Value("TITLEBAR"), "first title");
  EXPECT_EQ(Value("INDENTED"), "<absent>");
  EXPECT_EQ(Value("//COMMENTED"), "<absent>");
  EXPECT_EQ(Value("/SLASHED"), "<absent>");
  EXPECT_EQ(Value("TABBED"), "<absent>");
  EXPECT_EQ(Value("NOVALUE"), "<absent>");
  EXPECT_EQ(Value("NOVALUE2"), "<absent>");
  EXPECT_EQ(vk::EnvInt("CLIENT_WIDTH", 640), 800);
  EXPECT_EQ(vk::EnvInt("SIGNED", 0), -12);
  EXPECT_EQ(vk::EnvInt("WORDS", 7), 0);
  EXPECT_EQ(vk::EnvInt("ABSENT", 7), 7);
  EXPECT_EQ(Value("CRLF"), "value");
  EXPECT_EQ(Value("HELP_FILE"), "NONE");
  EXPECT_EQ(Value("MIXEDCASE"), "<absent>");  // keys compare exactly
  EXPECT_EQ(Value("mixedCase"), "v");
}

TEST_F(EnvTest, ValueMustBeginWithinOneHundredBytesOfTheKey) {
  Load("NEAR" + std::string(99, ' ') + "yes\n" + "FAR" + std::string(100, ' ') + "no\n");
  EXPECT_EQ(Value("NEAR"), "yes");
  EXPECT_EQ(Value("FAR"), "<absent>");
}

TEST_F(EnvTest, EofMarkerAndLineLimitEndTheFile) {
  Load("A 1\n[EOF] trailing\nB 2\n");
  EXPECT_EQ(Value("A"), "1");
  EXPECT_EQ(Value("B"), "<absent>");

  vk::EnvReset();
  std::string text;
  for (int i = 0; i < 399; ++i) text += "// filler\n";
  text += "LAST400 yes\nLINE401 no\n";
  Load(text);
  EXPECT_EQ(Value("LAST400"), "yes");
  EXPECT_EQ(Value("LINE401"), "<absent>");
}

TEST_F(EnvTest, LongLinesArriveInPiecesOf511Bytes) {
  // The piece after the first 511 bytes is read as a line of its own.
  std::string line = "LONG " + std::string(506, 'v') + "TAIL piece\n";
  Load(line);
  EXPECT_EQ(Value("LONG").size(), 506u);
  EXPECT_EQ(Value("TAIL"), "piece");
}

TEST_F(EnvTest, DoubleByteTextsStayWhole) {
  // 0x837C ("ポ") has '|' as its trail byte; it must not become a blank.
  Load("KANA \x83\x7C|\x83\x7C\nFIT \x82\xA0\x82\xA2\n");
  EXPECT_EQ(Value("KANA"), "\x83\x7C \x83\x7C");
  char buffer[4];
  // Three bytes fit, but the second character would be split: cut before it.
  EXPECT_STREQ(vk::EnvString("FIT", buffer, sizeof buffer, "dflt"), "\x82\xA0");
  EXPECT_STREQ(vk::EnvString("ABSENT", buffer, sizeof buffer, "default"), "def");
}

TEST_F(EnvTest, ZeroBytesAndEmptyInputAreHarmless) {
  Load(std::string("KEY\0value\nNUL\0\0\0\n", 18));
  EXPECT_EQ(Value("KEY"), "value");
  EXPECT_EQ(Value("NUL"), "<absent>");
  Load("");
  vk::LineReader reader;
  vk::LineReaderInitBytes(&reader, nullptr, 0);
  char line[8];
  EXPECT_EQ(vk::ReadLine(&reader, line, sizeof line), -1);
}

}  // namespace
