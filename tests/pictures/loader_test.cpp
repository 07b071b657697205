// Pictures by name: lookup, loading into pages, PNG through libpng, masks,
// difference pictures over their bases, and the memory-bounded cache.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/picture_codec.h"
#include "common/resource_lookup.h"
#include "engine/graphics/graphics_report.h"
#include "engine/graphics/page.h"
#include "engine/graphics/picture_builtins.h"
#include "engine/graphics/picture_cache.h"
#include "engine/graphics/picture_files.h"
#include "engine/graphics/picture_loader.h"
#include "engine/graphics/picture_messages.h"
#include "platform/headless/headless_control.h"
#include "platform/platform.h"
#include "tests/pictures/picture_fixtures.h"
#include "tests/pictures/png_writer.h"
#include "tools/vkpic/picture_encoder.h"
#include "tools/vkpic/png_image.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using vkpic::Image;

// The headless transcript is searched as UTF-8 while the tests spell message text as CP932 bytes,
// so BoxShown converts through here before comparing.
std::string Utf8(const char* cp932) {
  char out[1024];
  plat::cp932_to_utf8(cp932, out, sizeof out);
  return out;
}

class Pictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static storage keeps the control object valid after this function returns.
    static plat::RunControl control;
    control.headless = true;
    control.virtual_clock = true;
    control.answers = "retry*";
    plat::init(control);
  }

  // The process id in the directory name keeps test processes running at the same time apart.
  // Besides the files, the picture state, budget, reports and transcript are process-wide, so they
  // are put back here; otherwise a budget lowered by one test or a page cached by another would
  // carry over.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vk_pictures_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    vk::SetCachePrefix(dir_.string().c_str());
    vk::ResetPictureState();
    vk::SetPictureCacheBudget(64u << 20);
    vk::ClearGraphicsReports();
    plat::headless::TranscriptClear();
  }

  void TearDown() override {
    vk::ResetPictureState();
    vk::SetCachePrefix("");
    fs::remove_all(dir_);
  }

  // An existing file of the same name is replaced. The stream closes when the function returns, so
  // a load straight after it sees the whole file.
  void Write(const std::string& name, const Bytes& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void Remove(const std::string& name) { fs::remove(dir_ / name); }

  // ASSERT_TRUE needs a void function and leaves only this helper, so after a failed encode the
  // calling test runs on without the file.
  void WriteRct(const std::string& name, const Image& image) {
    Bytes file;
    std::string error;
    ASSERT_TRUE(vkpic::EncodeRct(image, &file, &error)) << error;
    Write(name, file);
  }
  void WriteRc8(const std::string& name, const Image& image) {
    Bytes file;
    std::string error;
    ASSERT_TRUE(vkpic::EncodeRc8(image, &file, &error)) << error;
    Write(name, file);
  }
  // The file stores pixels relative to base and records base_name as the picture to merge over.
  // Nothing here checks that base_name exists or holds the same pixels as base, which lets tests
  // build missing bases and loops.
  void WriteDifference(const std::string& name, const Image& image, const Image& base,
                       const std::string& base_name) {
    Bytes file;
    std::string error;
    ASSERT_TRUE(vkpic::EncodeRctDifference(image, base, base_name, &file, &error)) << error;
    Write(name, file);
  }
  void WritePng(const std::string& name, const Image& image) {
    Bytes file;
    std::string error;
    ASSERT_TRUE(vkpic::WritePng(image, &file, &error)) << error;
    Write(name, file);
  }

  // True when some message box showed the text.
  static bool BoxShown(const char* cp932) {
    const std::string text = Utf8(cp932);
    for (const std::string& line : plat::headless::TranscriptLines()) {
      // rfind with position 0 matches only at the start of the line, so the text counts only on
      // lines that begin with "box".
      if (line.rfind("box", 0) == 0 && line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // A failed lookup comes back as "-" followed by what LookupPicture left in the buffer, so one
  // string comparison checks both the result and the name written. For example "-nothing" means
  // not found, with the extension already stripped.
  static std::string Found(const char* name) {
    char found[vk::kPictureNameSize];
    return vk::LookupPicture(name, found, sizeof found) ? found : std::string("-") + found;
  }

  fs::path dir_;
};

// Unpadded 24-bit pixels of a page.
Bytes PageBgr(const vk::Page* page) {
  Bytes out;
  for (int32_t y = 0; y < page->height; ++y) {
    // Rows are fetched one at a time because a page row may be longer than its pixels; copying the
    // pixel block whole would bring any padding along.
    const uint8_t* row = vk::PageRow(page, y);
    if (page->indexed) {
      for (int32_t x = 0; x < page->width; ++x) {
        // Indexed pixels go through the palette in blue, green, red order, the same order as
        // 24-bit rows, so both depths compare against one kind of expected data.
        const vk::PaletteEntry& e = page->palette[row[x]];
        out.insert(out.end(), {e.blue, e.green, e.red});
      }
    } else {
      out.insert(out.end(), row, row + page->width * 3);
    }
  }
  return out;
}

// Takes width bytes from each row, which is the whole row only on an 8-bit page. Callers check or
// know that the page is indexed.
Bytes PageIndices(const vk::Page* page) {
  Bytes out;
  for (int32_t y = 0; y < page->height; ++y) {
    out.insert(out.end(), vk::PageRow(page, y), vk::PageRow(page, y) + page->width);
  }
  return out;
}

// The image is taken by value, so the caller's copy stays without alpha. The values wrap at 256:
// pixel 1 gets 37 and pixel 7 gets 259 - 256 = 3. As 37 is odd, the first 256 pixels all differ,
// and a shifted or swapped pixel shows up.
Image WithAlpha(Image image) {
  image.alpha.resize(size_t(image.width) * image.height);
  for (size_t i = 0; i < image.alpha.size(); ++i) image.alpha[i] = uint8_t(i * 37);
  return image;
}

// --- Lookup ------------------------------------------------------------------

TEST_F(Pictures, LookupPrefersPngThenRctThenRc8AndUsesTheBaseName) {
  const Image small = vktest::LineArt(8, 8);
  WriteRct("bg.rct", small);
  WritePng("bg.png", small);
  WriteRct("ev.rct", small);
  WriteRc8("ev.rc8", small);
  WriteRc8("mono.rc8", small);
  EXPECT_EQ(Found("bg"), "bg.png");
  EXPECT_EQ(Found("ev"), "ev.rct");
  // Both the folder and the extension of the request are dropped, so a name ending in .bmp still
  // finds the RC8 file.
  EXPECT_EQ(Found("folder\\mono.bmp"), "mono.rc8");
  EXPECT_EQ(Found("nothing.png"), "-nothing");
  EXPECT_FALSE(vk::PicIsExist("nothing"));
}

TEST_F(Pictures, LookupRemembersItsLastAnswerUntilALookupFails) {
  WriteRct("bg.rct", vktest::LineArt(4, 4));
  EXPECT_EQ(Found("bg"), "bg.rct");
  // The file goes away without the lookup being told, so a right answer afterwards can only come
  // from memory.
  Remove("bg.rct");
  EXPECT_EQ(Found("BG"), "bg.rct");  // the same base name, ignoring case: no file is touched
  // This miss is what clears the remembered answer. The next request for bg has to look at the
  // disk again and finds nothing.
  EXPECT_EQ(Found("other"), "-other");
  EXPECT_EQ(Found("bg"), "-bg");
}

// A trailing underscore asks for a mask. For a PNG no second file is needed: the mask exists
// exactly when the picture carries alpha, and it loads as an 8-bit page.
TEST_F(Pictures, MaskNameOfAPngIsItsAlphaChannel) {
  WritePng("solid.png", vktest::LineArt(6, 6));
  WritePng("clear.png", WithAlpha(vktest::LineArt(6, 6)));
  EXPECT_TRUE(vk::PicIsExist("clear_"));
  EXPECT_FALSE(vk::PicIsExist("solid_"));
  EXPECT_TRUE(vk::IsFullColourPicture("clear.png"));
  EXPECT_FALSE(vk::IsFullColourPicture("clear_.png"));
  vk::Page* mask = vk::LoadPictureCopy("clear_.png");
  ASSERT_NE(mask, nullptr);
  EXPECT_TRUE(mask->indexed);
  EXPECT_EQ(mask->resident, 0);
  const Bytes values = PageIndices(mask);
  // Mask values are the inverse of PNG alpha: 0 is opaque and 255 transparent. Pixel 1 has alpha
  // 37, so its mask value is 218. The inner cast repeats the wrap in WithAlpha.
  for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], uint8_t(255 - uint8_t(i * 37)));
  vk::ReleasePage(mask, false);
}

// --- Engine decode of vkpic output --------------------------------------------

TEST_F(Pictures, VkpicPicturesLoadLosslessly) {
  // The odd sizes give rows of 609 colour bytes and 99 index bytes, neither a multiple of four, so
  // mistaking a padded row length for the width would shift the pixels.
  const Image photo = vktest::PhotoLike(203, 117);
  const Image art = vktest::PaletteArt(99, 61);
  WriteRct("photo.rct", photo);
  WriteRc8("art.rc8", art);
  vk::Page* p = vk::LoadPictureCopy("photo.rct");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 203);
  EXPECT_FALSE(p->indexed);
  EXPECT_TRUE(PageBgr(p) == photo.bgr);
  vk::Page* a = vk::LoadPictureCopy("art.rc8");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->indexed);
  EXPECT_TRUE(PageIndices(a) == art.indices);
  // The encoder's image keeps palette colours as arrays with blue first, the page as named fields.
  // Checking both ends catches a swap of red and blue.
  EXPECT_EQ(a->palette[5].blue, art.palette[5][0]);
  EXPECT_EQ(a->palette[5].red, art.palette[5][2]);
  // The second argument picks the side: false gives the width, true the height.
  EXPECT_EQ(vk::PicLength("photo", false), 203);
  EXPECT_EQ(vk::PicLength("photo", true), 117);
  EXPECT_EQ(vk::PicLength("art", false), 99);
  vk::ReleasePage(p, false);
  vk::ReleasePage(a, false);
}

TEST_F(Pictures, SizeQueriesReadHeadersOnlyAndAnswerZeroForOtherFiles) {
  WriteRc8("art.rc8", vktest::PaletteArt(21, 13));
  WritePng("pic.png", WithAlpha(vktest::LineArt(17, 9)));
  Write("junk.rct", Bytes(40, 'j'));
  EXPECT_EQ(vk::PictureWidth("art.rc8"), 21);
  EXPECT_EQ(vk::PictureHeight("art.rc8"), 13);
  EXPECT_EQ(vk::PictureWidth("pic.png"), 17);
  EXPECT_EQ(vk::PictureHeight("pic_.png"), 9);  // the mask of a PNG has its size
  EXPECT_EQ(vk::PictureWidth("junk.rct"), 0);
  // The engine formats' header cache does not read PNG sizes.
  EXPECT_EQ(vk::PictureFileWidth("pic.png"), 0);
  // The counter covers misses as well as hits, so zero shows that the size queries did not go
  // through the cache at all.
  EXPECT_EQ(vk::GetPictureCacheStats().lookups, 0u);  // nothing was decoded into the cache
}

// --- PNG ---------------------------------------------------------------------

struct PngCase {
  const char* what;
  vktest::PngPicture picture;
  Bytes bgr;   // expected colour
  Bytes mask;  // expected mask values; empty: no alpha page
};

// Builds the table of PNG inputs and expected results. Input rows are in PNG order, red first, and
// the expected colour is blue first. Cases that set no height hold a single row of pixels and rely
// on the default in PngPicture.
std::vector<PngCase> PngCases() {
  std::vector<PngCase> cases;
  // Each channel grows at its own rate, so swapped channels or misplaced pixels change the result.
  // Pixel 1, for example, is red 3, green 6, blue 9; larger values wrap at 256.
  auto rgb = [](uint32_t w, uint32_t h, bool interlaced) {
    PngCase c{interlaced ? "RGB interlaced" : "RGB", {}, {}, {}};
    c.picture.width = w, c.picture.height = h, c.picture.interlaced = interlaced;
    for (uint32_t i = 0; i < w * h; ++i) {
      uint8_t r = uint8_t(i * 3), g = uint8_t(i * 5 + 1), b = uint8_t(i * 7 + 2);
      c.picture.rows.insert(c.picture.rows.end(), {r, g, b});
      c.bgr.insert(c.bgr.end(), {b, g, r});
    }
    return c;
  };
  cases.push_back(rgb(13, 11, false));
  // Neither 13 nor 11 is a multiple of 8, the block size of PNG interlacing, so the passes end in
  // partial blocks.
  cases.push_back(rgb(13, 11, true));
  cases.push_back(rgb(1, 1, true));  // most interlace passes are empty
  {
    PngCase c = rgb(5, 2, false);
    c.what = "RGB with a colour key";
    c.picture.has_key = true;
    c.picture.key.red = 3, c.picture.key.green = 6, c.picture.key.blue = 9;  // pixel 1
    // Ten pixels, opaque except for the one that equals the key. The colour data inherited from
    // rgb stays as it is: a keyed pixel keeps its colour.
    c.mask.assign(10, 0);
    c.mask[1] = 255;
    cases.push_back(c);
  }
  {
    PngCase c{"RGB with alpha, interlaced", {}, {}, {}};
    c.picture.width = 9, c.picture.height = 10, c.picture.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    c.picture.interlaced = true;
    for (uint8_t i = 0; i < 90; ++i) {
      c.picture.rows.insert(c.picture.rows.end(),
                            {i, uint8_t(i + 1), uint8_t(i + 2), uint8_t(i * 2)});
      c.bgr.insert(c.bgr.end(), {uint8_t(i + 2), uint8_t(i + 1), i});
      // Alpha is twice the pixel number, at most 178, so the mask runs from 255 down to 77 without
      // wrapping.
      c.mask.push_back(uint8_t(255 - i * 2));
    }
    cases.push_back(c);
  }
  {
    PngCase c{"palette with tRNS shorter than the palette", {}, {}, {}};
    c.picture.width = 4, c.picture.colour_type = PNG_COLOR_TYPE_PALETTE;
    c.picture.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    // Palette entries past the end of tRNS count as opaque. Entry 0 has alpha 0 and mask 255,
    // entry 1 has 100 and 155, and entry 2 has none and so 0; the row 0, 1, 2, 1 gives the mask
    // below.
    c.picture.trns_alpha = {0, 100};
    c.picture.rows = {0, 1, 2, 1};
    c.bgr = {30, 20, 10, 60, 50, 40, 90, 80, 70, 60, 50, 40};
    c.mask = {255, 155, 0, 155};
    cases.push_back(c);
  }
  {
    PngCase c{"palette with indices beyond a short palette", {}, {}, {}};
    c.picture.width = 3, c.picture.colour_type = PNG_COLOR_TYPE_PALETTE;
    c.picture.palette = {{1, 2, 3}};
    c.picture.rows = {0, 200, 255};
    c.bgr = {3, 2, 1, 0, 0, 0, 0, 0, 0};  // padded with black
    cases.push_back(c);
  }
  {
    PngCase c{"grey with a key", {}, {}, {}};
    c.picture.width = 3, c.picture.colour_type = PNG_COLOR_TYPE_GRAY;
    c.picture.rows = {5, 77, 200};
    c.picture.has_key = true;
    c.picture.key.gray = 77;
    c.bgr = {5, 5, 5, 77, 77, 77, 200, 200, 200};
    c.mask = {0, 255, 0};
    cases.push_back(c);
  }
  {
    PngCase c{"grey with alpha", {}, {}, {}};
    c.picture.width = 2, c.picture.colour_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    // Pairs of grey and alpha: (9, 255) is opaque and (99, 0) fully transparent. The second pixel
    // still decodes to 99, so colour is not multiplied by alpha.
    c.picture.rows = {9, 255, 99, 0};
    c.bgr = {9, 9, 9, 99, 99, 99};
    c.mask = {0, 255};
    cases.push_back(c);
  }
  return cases;
}

TEST_F(Pictures, PngColourTypesDecodeToColourAndMask) {
  for (const PngCase& c : PngCases()) {
    SCOPED_TRACE(c.what);
    // Every case reuses the name pic.png. Without the reset, the page cached or the lookup
    // remembered from the previous case could answer for the new file.
    vk::ResetPictureState();
    Write("pic.png", vktest::WriteTestPng(c.picture));
    vk::Page* page = vk::LoadPictureCopy("pic.png");
    ASSERT_NE(page, nullptr);
    // Palette and grey files are widened to 24 bits too; only the mask page is 8-bit.
    EXPECT_FALSE(page->indexed);
    EXPECT_TRUE(PageBgr(page) == c.bgr);
    vk::ReleasePage(page, false);
    EXPECT_EQ(vk::PicIsExist("pic_"), !c.mask.empty());
    if (c.mask.empty()) continue;
    vk::Page* mask = vk::LoadPictureCopy("pic_.png");
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(PageIndices(mask) == c.mask);
    vk::ReleasePage(mask, false);
  }
}

TEST_F(Pictures, UnacceptedPngsShowThePngErrorAndGiveNoPage) {
  struct Bad {
    const char* what;
    Bytes file;
  };
  vktest::PngPicture wide;  // beyond the page cap, but a small file
  wide.width = 20000;
  wide.rows.assign(20000 * 3, 7);
  vktest::PngPicture deep;  // 16 bits per sample
  // Two pixels of three samples at two bytes each make the 12 bytes of the row.
  deep.width = 2, deep.depth = 16;
  deep.rows.assign(12, 1);
  Bytes cut = vktest::WriteTestPng(
      vktest::PngPicture{2, 2, PNG_COLOR_TYPE_RGB, 8, false, Bytes(12, 9), {}, {}, false, {}});
  // A PNG ends with a 12-byte IEND chunk, so removing 20 bytes also takes 8 from the chunk before
  // it.
  cut.resize(cut.size() - 20);  // the image data ends early
  const Bad cases[] = {
      {"wider than the page cap", vktest::WriteTestPng(wide)},
      {"16-bit samples", vktest::WriteTestPng(deep)},
      {"cut short", cut},
      {"not a PNG at all", Bytes(40, 'x')},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    // The box and report checks search everything logged so far, so both logs are emptied for each
    // case; a message from an earlier case would otherwise satisfy them.
    vk::ResetPictureState();
    plat::headless::TranscriptClear();
    vk::ClearGraphicsReports();
    Write("bad.png", c.file);
    const uint32_t pages = vk::LivePageCount();
    // PageCreateFile answers a failed load with a placeholder instead of null, which is why the
    // page is used without a null check. The name has no extension, so the lookup has to find
    // bad.png first.
    vk::Page* page = vk::PageCreateFile("bad", false);
    EXPECT_TRUE(BoxShown(vk::msg::kPngError));
    EXPECT_EQ(page->width, 1);  // the placeholder, with the missing-file report
    EXPECT_EQ(page->height, 1);
    EXPECT_NE(std::string(vk::LastGraphicsReport()).find("bad"), std::string::npos);
    vk::ReleasePage(page, false);
    EXPECT_EQ(vk::LivePageCount(), pages);  // nothing left behind by the failed decode
  }
}

// --- Bad engine pictures ---------------------------------------------------------

TEST_F(Pictures, BrokenFilesGivePlaceholdersOrBlackRests) {
  Bytes file;
  std::string error;
  ASSERT_TRUE(vkpic::EncodeRct(vktest::LineArt(16, 16), &file, &error));
  Bytes cut = file;
  cut.resize(cut.size() - 5);  // shorter than its data size: every read comes up short
  Write("cut.rct", cut);
  vk::Page* page = vk::PageCreateFile("cut", false);
  EXPECT_EQ(page->width, 1);
  // The literal is split before the C because a hex escape takes in every hex digit that follows,
  // and C is one; joined up, the escape would swallow the letter. The report is compared as raw
  // CP932 bytes, not through Utf8.
  EXPECT_EQ(std::string(vk::LastGraphicsReport()),
            "page_create_file : \x83t\x83@\x83"
            "C\x83\x8B[cut]\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1");
  vk::ReleasePage(page, false);
  // A stream whose data size is cut with it: decoded as far as it goes, the rest black.
  Bytes broken = cut;
  // Taking off the same 5 bytes makes the declared size agree with the shortened file, so the load
  // gets past the point where cut.rct was refused and reaches the decoder.
  broken[16] = uint8_t(broken[16] - 5);
  Write("broken.rct", broken);
  vk::ClearGraphicsReports();
  page = vk::PageCreateFile("broken", false);
  EXPECT_EQ(page->width, 16);
  EXPECT_EQ(vk::GraphicsReportCount(), 1u);
  // The bottom right pixel belongs to the rest that the stream no longer covers. The three
  // channels ORed together are zero only if all of them are.
  const uint8_t* last = vk::PageRow(page, 15) + 15 * 3;
  EXPECT_EQ(last[0] | last[1] | last[2], 0);
  vk::ReleasePage(page, false);
  // Zero sizes: no page.
  Bytes zero = file;
  std::memset(&zero[8], 0, 4);
  Write("zero.rct", zero);
  page = vk::PageCreateFile("zero", false);
  EXPECT_EQ(page->width, 1);
  vk::ReleasePage(page, false);
}

// With no file to tell the depth, the name decides: a trailing underscore gives an 8-bit
// placeholder, other names a 24-bit one. Each miss adds its own report, hence two.
TEST_F(Pictures, MissingPicturesGivePlaceholdersOfTheNamedDepth) {
  vk::Page* mask = vk::PageCreateFile("ev01_", false);
  vk::Page* colour = vk::PageCreateFile("ev01", false);
  EXPECT_TRUE(mask->indexed);
  EXPECT_FALSE(colour->indexed);
  EXPECT_EQ(colour->width, 1);
  EXPECT_EQ(vk::GraphicsReportCount(), 2u);
  EXPECT_NE(std::string(vk::LastGraphicsReport()).find("[ev01]"), std::string::npos);
  vk::ReleasePage(mask, false);
  vk::ReleasePage(colour, false);
  vk::ClearGraphicsReports();
  // A missing picture measures 1 here, the size of the placeholder, whereas PictureWidth answers 0
  // for a file it cannot read.
  EXPECT_EQ(vk::PicLength("ev01", false), 1);
  EXPECT_GE(vk::GraphicsReportCount(), 1u);
}

// --- Masks -----------------------------------------------------------------------

TEST_F(Pictures, OnlyMasksOfThePicturesSizeAndDepthAreAttached) {
  const Image pic = vktest::LineArt(10, 8);
  WriteRct("good.rct", pic);
  WriteRct("small.rct", pic);
  WriteRct("deep.rct", pic);
  Image mask;
  mask.width = 10, mask.height = 8, mask.indexed = true;
  mask.indices.assign(80, 128);
  WriteRc8("good_.rc8", mask);
  Image small_mask = mask;
  small_mask.width = 5, small_mask.indices.resize(40);
  WriteRc8("small_.rc8", small_mask);
  // This mask has the right size but is stored as 24-bit colour, so it is refused for its depth
  // alone.
  WriteRct("deep_.rct", pic);

  vk::Page* good = vk::PageCreateFile("good", true);
  ASSERT_NE(good->alpha, nullptr);
  EXPECT_EQ(good->owns_alpha, 1);
  EXPECT_EQ(vk::PageRow(good->alpha, 7)[9], 128);
  vk::ClearGraphicsReports();
  vk::Page* small = vk::PageCreateFile("small", true);
  EXPECT_EQ(small->alpha, nullptr);
  EXPECT_STREQ(vk::LastGraphicsReport(), vk::msg::kWithAlfaMaskSize);
  vk::Page* deep = vk::PageCreateFile("deep", true);
  EXPECT_EQ(deep->alpha, nullptr);
  EXPECT_EQ(vk::GraphicsReportCount(), 2u);
  const uint32_t pages = vk::LivePageCount();
  vk::ReleasePageAndOwnedAlpha(good);
  vk::ReleasePage(small, false);
  vk::ReleasePage(deep, false);
  // The four released pages are good, its attached mask, small and deep.
  EXPECT_EQ(vk::LivePageCount(), pages - 4);  // the refused masks were not left behind

  // pic_unpack with a mask of another size draws without it.
  vk::Page* dst = vk::CreatePage(10, 8, 24, false);
  vk::PicUnpack(dst->handle, "small", 0, 0);
  EXPECT_STREQ(vk::LastGraphicsReport(), vk::msg::kPicUnpackMaskSize);
  EXPECT_TRUE(PageBgr(dst) == pic.bgr);
  vk::ReleasePage(dst, false);
}

TEST_F(Pictures, PicUnpackClipsAndRefusesColourInto8Bit) {
  const Image pic = vktest::PhotoLike(30, 20);
  WriteRct("pic.rct", pic);
  vk::Page* dst = vk::CreatePage(16, 16, 24, false);
  // Picture pixel (10, 10) lands on the page's corner. Picture rows 10 to 19 fill page rows 0 to
  // 9, and columns 10 to 25 fill the 16 page columns. The offsets below follow from this: page row
  // 9 starts at picture pixel 19 * 30 + 10 = 580.
  vk::PicUnpack(dst->handle, "pic", -10, -10);
  EXPECT_EQ(0, std::memcmp(vk::PageRow(dst, 0), &pic.bgr[(10 * 30 + 10) * 3], 16 * 3));
  EXPECT_EQ(0, std::memcmp(vk::PageRow(dst, 9), &pic.bgr[(19 * 30 + 10) * 3], 16 * 3));
  EXPECT_EQ(vk::PageRow(dst, 10)[0], 0);  // below the picture's last row
  vk::Page* grey = vk::CreatePage(8, 8, 8, false);
  vk::ClearGraphicsReports();
  vk::PicUnpack(grey->handle, "pic", 0, 0);
  EXPECT_EQ(vk::GraphicsReportCount(), 1u);
  EXPECT_EQ(vk::PageRow(grey, 0)[0], 0);
  // No page has this handle, so the call only files a report.
  vk::PicUnpack(0x7FFFFFF0, "pic", 0, 0);
  EXPECT_STREQ(vk::LastGraphicsReport(), vk::msg::kPicUnpackPageMissing);
  vk::ReleasePage(dst, false);
  vk::ReleasePage(grey, false);
}

// The caller names just the picture; PicUnpack finds the mask itself under the same name with an
// underscore added.
TEST_F(Pictures, PicUnpackDrawsThroughTheMask) {
  Image pic;
  pic.width = 2, pic.height = 1, pic.bgr = {200, 200, 200, 100, 100, 100};
  WriteRct("sprite.rct", pic);
  Image mask;
  mask.width = 2, mask.height = 1, mask.indexed = true, mask.indices = {0, 255};
  WriteRc8("sprite_.rc8", mask);
  vk::Page* dst = vk::CreatePage(2, 1, 24, false);
  std::memset(dst->pixels, 50, 6);
  vk::PicUnpack(dst->handle, "sprite", 0, 0);
  EXPECT_EQ(vk::PageRow(dst, 0)[0], 200);  // opaque: the picture
  EXPECT_EQ(vk::PageRow(dst, 0)[3], 50);   // transparent: the page stays
  vk::ReleasePage(dst, false);
}

// --- Difference pictures ------------------------------------------------------------

TEST_F(Pictures, DifferencePicturesMergeOverTheirCachedBase) {
  const Image base = vktest::PhotoLike(40, 30, 3);
  Image face = base;
  // Bytes 300 to 899 are 200 whole pixels, from pixel 100 on. Adding one changes every byte in the
  // range, as 255 wraps to 0, so the face differs from its base there and nowhere else.
  for (size_t i = 300; i < 900; ++i) face.bgr[i] = uint8_t(face.bgr[i] + 1);
  WriteRct("base.rct", base);
  WriteDifference("face.rct", face, base, "base.rct");
  vk::Page* once = vk::LoadPictureCopy("face.rct");
  ASSERT_NE(once, nullptr);
  EXPECT_TRUE(PageBgr(once) == face.bgr);
  const vk::PictureCacheStats before = vk::GetPictureCacheStats();
  EXPECT_EQ(before.entries, 2u);  // the face and its base
  Remove("face.rct");
  vk::Page* twice = vk::LoadPictureCopy("face.rct");  // from the cache
  ASSERT_NE(twice, nullptr);
  EXPECT_TRUE(PageBgr(twice) == face.bgr);
  // Exactly one more hit: the merged picture is what the cache holds. Had the base been fetched
  // again, it would have counted as a second hit.
  EXPECT_EQ(vk::GetPictureCacheStats().hits, before.hits + 1);
  vk::ReleasePage(once, false);
  vk::ReleasePage(twice, false);
}

TEST_F(Pictures, MissingBaseShowsItsMessageAndKeepsTheKeyColour) {
  const Image base = vktest::LineArt(8, 8);
  Image face = base;
  // Flipping all bits is certain to change the byte, so pixel 0 is the one pixel that differs from
  // the base.
  face.bgr[0] = uint8_t(face.bgr[0] ^ 0xFF);
  WriteDifference("face.rct", face, base, "gone.rct");
  vk::Page* page = vk::LoadPictureCopy("face.rct");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(BoxShown("\x8D\xB7\x95\xAA\x8C\xB3\x89\xE6\x91\x9C[gone.rct]"));
  // Pixel 1 is equal in face and base, so the file stores the key colour for it. With no base to
  // fill it in, the key stays visible in the page.
  EXPECT_EQ(0, std::memcmp(vk::PageRow(page, 0) + 3, vk::kDifferenceKey, 3));
  vk::ReleasePage(page, false);
}

TEST_F(Pictures, BaseChainsThatLoopOrRunTooDeepStop) {
  const Image base = vktest::LineArt(8, 8);
  Image face = base;
  face.bgr[0] = uint8_t(face.bgr[0] ^ 0xFF);
  // One picture that names itself, then two that name each other: loops of length one and two.
  WriteDifference("self.rct", face, base, "self.rct");
  WriteDifference("a.rct", face, base, "b.rct");
  WriteDifference("b.rct", face, base, "a.rct");
  // A chain of ten: c0 over c1 over ... over c9, each one step deeper.
  for (int i = 0; i < 10; ++i) {
    // Every link holds the same difference, a new pixel 0 with key colour elsewhere. Stacking them
    // changes nothing further, so any complete chain down to c10 must give face.
    WriteDifference("c" + std::to_string(i) + ".rct", face, base,
                    "c" + std::to_string(i + 1) + ".rct");
  }
  WriteRct("c10.rct", base);
  for (const char* name : {"self.rct", "a.rct", "c0.rct"}) {
    SCOPED_TRACE(name);
    vk::ResetPictureState();
    plat::headless::TranscriptClear();
    vk::Page* page = vk::LoadPictureCopy(name);
    ASSERT_NE(page, nullptr);
    // The text stops at the bracket, so the check holds whichever base in the chain is the one
    // refused.
    EXPECT_TRUE(BoxShown("\x8D\xB7\x95\xAA\x8C\xB3\x89\xE6\x91\x9C["));
    vk::ReleasePage(page, false);
  }
  // Eight bases deep is still followed.
  vk::ResetPictureState();
  plat::headless::TranscriptClear();
  // From c2 the bases are c3 to c10, eight in all, while c0 above needs ten.
  vk::Page* page = vk::LoadPictureCopy("c2.rct");
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(BoxShown("\x8D\xB7\x95\xAA\x8C\xB3\x89\xE6\x91\x9C["));
  EXPECT_TRUE(PageBgr(page) == face.bgr);
  vk::ReleasePage(page, false);
}

// --- The cache ------------------------------------------------------------------------

TEST_F(Pictures, CacheCountsHitsAndHandsOutDistinctCopies) {
  WriteRct("bg.rct", vktest::LineArt(20, 10));
  vk::Page* first = vk::LoadPictureCopy("bg.rct");
  vk::Page* second = vk::LoadPictureCopy("bg.rct");
  const vk::PictureCacheStats s = vk::GetPictureCacheStats();
  EXPECT_EQ(s.lookups, 2u);
  EXPECT_EQ(s.hits, 1u);
  EXPECT_EQ(s.hit_rate, 50u);
  // An entry costs its stride times its height plus a fixed 368. Two loads of one picture are
  // charged once.
  EXPECT_EQ(s.total_cost, uint64_t(vk::PageStride(20, 24)) * 10 + 368);
  EXPECT_NE(first, second);
  EXPECT_EQ(second->resident, 0);
  EXPECT_TRUE(PageBgr(first) == PageBgr(second));
  vk::ReleasePage(first, false);
  vk::ReleasePage(second, false);
  // A hit on an 8-bit picture copies its palette with the pixels.
  const Image art = vktest::PaletteArt(12, 12);
  WriteRc8("art.rc8", art);
  // This load only fills the cache; the next one is the hit under test. The total of 2 below
  // includes the earlier hit on bg.rct.
  vk::ReleasePage(vk::LoadPictureCopy("art.rc8"), false);
  vk::Page* again = vk::LoadPictureCopy("art.rc8");
  EXPECT_EQ(vk::GetPictureCacheStats().hits, 2u);
  EXPECT_TRUE(PageBgr(again) == vkpic::ToBgr(art));
  vk::ReleasePage(again, false);
  // These values fit half the memory, held between 4 MiB and 256 MiB: 1 MiB is raised to 4, 100
  // MiB gives 50, and 4 GiB is cut to 256. The last needs a 64-bit literal, as 4 << 30 does not
  // fit in 32 bits.
  EXPECT_EQ(vk::PictureCacheBudgetFor(1u << 20), 4u << 20);
  EXPECT_EQ(vk::PictureCacheBudgetFor(100u << 20), 50u << 20);
  EXPECT_EQ(vk::PictureCacheBudgetFor(4ull << 30), 256u << 20);
}

TEST_F(Pictures, PicturesLargerThanTheBudgetAreEvictedAtOnce) {
  WriteRct("bg.rct", vktest::LineArt(64, 64));
  vk::SetPictureCacheBudget(1000);
  // The pixels alone take 64 * 64 * 3 = 12288 bytes against a budget of 1000. Both loads must
  // still return a page, and the second must decode again because nothing was kept.
  for (int i = 0; i < 2; ++i) {
    vk::Page* page = vk::LoadPictureCopy("bg.rct");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 64);
    vk::ReleasePage(page, false);
  }
  EXPECT_EQ(vk::GetPictureCacheStats().entries, 0u);
  EXPECT_EQ(vk::GetPictureCacheStats().hits, 0u);
}

TEST_F(Pictures, PinnedEntriesSurviveEvictionUntilReleased) {
  const Image a = vktest::LineArt(32, 32);
  WriteRct("a.rct", a);
  WriteRct("b.rct", vktest::PhotoLike(32, 32));
  WriteRct("c.rct", vktest::PhotoLike(32, 32, 9));
  const uint64_t cost = uint64_t(vk::PageStride(32, 24)) * 32 + 368;
  // One and a half times the cost holds one 32 by 32 picture but not two, so each further insert
  // forces an eviction.
  vk::SetPictureCacheBudget(cost * 3 / 2);             // room for one picture
  vk::ReleasePicture(vk::LoadPictureShared("a.rct"));  // a is now cached
  vk::Page* held = vk::LoadPictureShared("a.rct");     // the cached page, pinned
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(vk::GetPictureCacheStats().hits, 1u);
  // Liveness is asked by handle, because held would dangle if the page were freed.
  const uint32_t handle = held->handle;
  vk::ReleasePicture(vk::LoadPictureShared("b.rct"));  // inserting b would evict a
  vk::ReleasePicture(vk::LoadPictureShared("c.rct"));
  ASSERT_TRUE(vk::IsLivePage(handle));
  EXPECT_TRUE(PageBgr(held) == a.bgr);
  // The script's own release of a cached page keeps it.
  vk::ReleasePageAndOwnedAlpha(held);
  EXPECT_TRUE(vk::IsLivePage(handle));
  // A smaller budget cannot evict it while held either...
  vk::SetPictureCacheBudget(cost / 2);
  EXPECT_TRUE(vk::IsLivePage(handle));
  // The one entry left is the pinned page; b and c are gone.
  EXPECT_EQ(vk::GetPictureCacheStats().entries, 1u);
  // ...but once unpinned the cache lets it go.
  vk::ReleasePicture(held);
  // The budget is still below the cost of one picture, so the release itself triggers the eviction
  // and held must not be used from here on.
  EXPECT_FALSE(vk::IsLivePage(handle));
  EXPECT_EQ(vk::GetPictureCacheStats().entries, 0u);
}

}  // namespace
