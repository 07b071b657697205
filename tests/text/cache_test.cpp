// Glyph cache files: a second run reads the glyphs back and draws the same
// pixels, files are byte-identical, lying files are refused, face names
// cannot leave the save folder.
#include <cstring>

#include "common/bytes.h"
#include "engine/text/glyph_cache.h"
#include "engine/text/text_messages.h"
#include "engine/text/text_render.h"
#include "platform/platform.h"
#include "tests/text/text_fixture.h"

namespace vktest {
namespace {

// Starts each test without a cache file, so what a test finds on disk is what it wrote itself. The
// helpers read, replace and redraw that one file, the cache of the default face at size 20 and
// width 10.
class CacheTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    plat::path_make_dir("savedata");
    plat::path_remove(Path().c_str());
  }
  static std::string Path() {
    char name[400];
    // File names carry four times the cache's measures, width first: size 20 and width 10 give 40
    // and 80, written as 040x080.
    vk::GlyphCacheFileName(vk::kDefaultFace, 40, 80, name, sizeof name);
    return name;
  }
  // A file that cannot be opened reads as empty, so comparing it with a real cache fails instead
  // of crashing.
  static std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    plat::File* f = plat::file_open(path.c_str(), "rb");
    if (!f) return bytes;
    bytes.resize(static_cast<size_t>(plat::file_size(f)));
    plat::file_read(f, bytes.data(), bytes.size());
    plat::file_close(f);
    return bytes;
  }
  // Returns void because ASSERT_NE leaves the function with a plain return.
  static void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    plat::File* f = plat::file_open(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    plat::file_write(f, bytes.data(), bytes.size());
    plat::file_close(f);
  }
  // Draws the sample text anti-aliased with the cache of (face, 20, 10).
  std::vector<uint8_t> DrawSample() {
    vk::Page* page = ConsolePage(160, 24, 0x203040, 0, 0, 160, 24);
    vk::SetAntiAliasMode(1);
    // Drawing uses a copy of the console's settings, so the console's own position does not move.
    vk::TextSettings s = vk::TheConsole().rec;
    s.x = 2;
    s.y = 2;
    const std::string text = Sj("日本語のテキストAbc");
    vk::DrawString(s, page, text.data(), text.size());
    return std::vector<uint8_t>(page->pixels, page->pixels + page->stride * page->height);
  }
};

TEST_F(CacheTest, SecondRunDrawsFromTheFileByteIdentical) {
  vk::OpenGlyphCache(vk::kDefaultFace, 20, 10);
  const std::vector<uint8_t> first = DrawSample();
  // The sample has eight full-width and three Latin characters, all different, hence 11 glyphs.
  EXPECT_EQ(vk::GlyphCacheCount(), 11u);
  // Closing is what writes the file, so it has to come before the file is read.
  vk::CloseGlyphCache();
  const std::vector<uint8_t> file = ReadAll(Path());
  ASSERT_GT(file.size(), vk::kCacheHeaderSize);
  EXPECT_EQ(vk::ReadU32(file.data() + 327956), 0u);  // the reserved word

  // True means that the file was accepted; the count below is then right before anything is drawn.
  EXPECT_TRUE(vk::OpenGlyphCache(vk::kDefaultFace, 20, 10));
  EXPECT_EQ(vk::GlyphCacheCount(), 11u);
  vk::ReleaseTextRaster();
  EXPECT_EQ(DrawSample(), first);
  EXPECT_EQ(vk::GlyphCacheCount(), 11u);  // nothing new was rendered
  vk::CloseGlyphCache();
  EXPECT_EQ(ReadAll(Path()), file);

  // Building the cache again from nothing gives the same file.
  plat::path_remove(Path().c_str());
  vk::OpenGlyphCache(vk::kDefaultFace, 20, 10);
  DrawSample();
  vk::CloseGlyphCache();
  EXPECT_EQ(ReadAll(Path()), file);
}

TEST_F(CacheTest, LyingFilesAreRefusedAndRebuilt) {
  vk::OpenGlyphCache(vk::kDefaultFace, 20, 10);
  const std::vector<uint8_t> pixels = DrawSample();
  vk::CloseGlyphCache();
  const std::vector<uint8_t> good = ReadAll(Path());
  // The header as used here: the face name in bytes 0 to 259, one advance byte per code from 268,
  // one 32-bit offset per code from 65804, the used count at 327952, and the glyph data from
  // 327960.
  const uint32_t used = vk::ReadU32(good.data() + 327952);
  const std::string day = Sj("日");
  // The first byte is the low half of the code. In Shift-JIS this character is 0x93 0xFA, giving
  // 0xFA93 = 64147, so its advance is at 268 + 64147 = 64415.
  const uint32_t code = static_cast<uint8_t>(day[0]) + 256u * static_cast<uint8_t>(day[1]);
  ASSERT_NE(vk::ReadU32(good.data() + 65804 + 4 * code), 0u);
  struct Lie {
    const char* what;
    // The lambdas capture nothing and so convert to plain function pointers; the used count and
    // the code have to be passed in.
    void (*apply)(std::vector<uint8_t>&, uint32_t used, uint32_t code);
  } lies[] = {
      {"used beyond the file", [](std::vector<uint8_t>& f, uint32_t u,
                                  uint32_t) { vk::WriteU32(f.data() + 327952, u + 1); }},
      {"used below 4",
       [](std::vector<uint8_t>& f, uint32_t, uint32_t) { vk::WriteU32(f.data() + 327952, 0); }},
      {"offset past the data", [](std::vector<uint8_t>& f, uint32_t u,
                                  uint32_t c) { vk::WriteU32(f.data() + 65804 + 4 * c, u - 2); }},
      {"negative offset", [](std::vector<uint8_t>& f, uint32_t,
                             uint32_t c) { vk::WriteU32(f.data() + 65804 + 4 * c, 0x80000000u); }},
      {"advance too wide", [](std::vector<uint8_t>& f, uint32_t, uint32_t c) { f[268 + c] = 255; }},
      {"other sizes",
       [](std::vector<uint8_t>& f, uint32_t, uint32_t) { vk::WriteU32(f.data() + 264, 84); }},
      {"other face", [](std::vector<uint8_t>& f, uint32_t, uint32_t) { f[0] ^= 1; }},
      {"unterminated face",
       [](std::vector<uint8_t>& f, uint32_t, uint32_t) { std::memset(f.data(), 'a', 260); }},
      {"cut header", [](std::vector<uint8_t>& f, uint32_t, uint32_t) { f.resize(1000); }},
      {"cut data", [](std::vector<uint8_t>& f, uint32_t u, uint32_t) { f.resize(327960 + u / 2); }},
  };
  for (const Lie& lie : lies) {
    // Every lie starts from a fresh copy of the good file, so a refusal can be put down to that
    // one change.
    std::vector<uint8_t> bad = good;
    lie.apply(bad, used, code);
    WriteAll(Path(), bad);
    // A refused file still leaves an open, empty cache: the drawing below fills it and closing
    // writes it out again.
    EXPECT_FALSE(vk::OpenGlyphCache(vk::kDefaultFace, 20, 10)) << lie.what;
    EXPECT_EQ(vk::GlyphCacheCount(), 0u) << lie.what;
    vk::ReleaseTextRaster();
    EXPECT_EQ(DrawSample(), pixels) << lie.what;  // rendered afresh
    vk::CloseGlyphCache();
    EXPECT_EQ(ReadAll(Path()), good) << lie.what;  // and rebuilt
  }
}

#ifndef _WIN32
// A used count near 2^32 in a file that really is that long (sparse here):
// the data area it asks for cannot be had, and it must not wrap to a small
// buffer that the read then overruns.
TEST_F(CacheTest, AUsedCountNearTheTopOfTheRangeIsRefused) {
  vk::OpenGlyphCache(vk::kDefaultFace, 20, 10);
  DrawSample();
  vk::CloseGlyphCache();
  std::vector<uint8_t> header = ReadAll(Path());
  ASSERT_GE(header.size(), 327960u);
  header.resize(327960);
  // Added to the header size in 32 bits, this count would wrap: 327960 + 0xFFFFFFF0 gives 327944,
  // less than the header alone.
  const uint32_t used = 0xFFFFFFF0u;
  vk::WriteU32(header.data() + 327952, used);
  plat::File* f = plat::file_open(Path().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  plat::file_write(f, header.data(), header.size());
  // The sum is made in 64 bits. One byte written at this position makes the file exactly as long
  // as its header claims, so a length check alone cannot refuse it.
  ASSERT_TRUE(plat::file_seek(f, int64_t{327960} + used - 1, plat::Seek::Set));
  plat::file_write(f, "", 1);
  plat::file_close(f);
  EXPECT_FALSE(vk::OpenGlyphCache(vk::kDefaultFace, 20, 10));
  EXPECT_EQ(vk::GlyphCacheCount(), 0u);
  vk::CloseGlyphCache();
  plat::path_remove(Path().c_str());
}
#endif

TEST_F(CacheTest, FaceNamesStayInsideTheSaveFolder) {
  // Separators, wildcards, quotes and control bytes each become an underscore, while dots stay, as
  // they are harmless without a separator. In the last case 0x5C is the second byte of a
  // double-byte character, not a backslash, and must survive or the name is damaged.
  struct Case {
    const char* face;
    const char* file;
  } cases[] = {
      {"..\\..\\evil/x:y*?", "savedata\\fc_.._.._evil_x_y___040x080.fcd"},
      {"a\"b<c>d|e\x01", "savedata\\fc_a_b_c_d_e__040x080.fcd"},
      {"\x83\x5c\x83\x74\x83\x67", "savedata\\fc_\x83\x5c\x83\x74\x83\x67_040x080.fcd"},  // ソフト
  };
  for (const Case& c : cases) {
    char name[400];
    vk::GlyphCacheFileName(c.face, 40, 80, name, sizeof name);
    EXPECT_STREQ(name, c.file);
  }
}

// An advance is stored in one byte, so 255 is the widest that fits. A full-width character at
// width 300 advances by 600, which would be cut to 600 - 512 = 88 if it were stored.
TEST_F(CacheTest, GlyphsWiderThanAByteAreNotCached) {
  // Without anti-aliasing the cache of (face, 75, 75) matches a 300-pixel font.
  vk::OpenGlyphCache(vk::kDefaultFace, 75, 75);
  vk::Page* page = ConsolePage(640, 320, 0, 0, 0, 640, 320);
  vk::SetAntiAliasMode(0);
  vk::TextSettings s = vk::TheConsole().rec;
  vk::SetTextFont(&s, nullptr, 300, 300, -1, 0);
  const std::string text = Sj("あ") + "i";
  vk::DrawString(s, page, text.data(), text.size());
  EXPECT_EQ(vk::GlyphCacheCount(), 0u);  // "あ" is 600 wide, "i" starts past the mask
  vk::CloseGlyphCache();
}

}  // namespace
}  // namespace vktest
