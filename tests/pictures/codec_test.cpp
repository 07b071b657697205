// The ".rct" / ".rc8" codec: encoder and decoder round trips, the stream
// rules, and distrusted headers and streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/picture_codec.h"
#include "tests/pictures/picture_fixtures.h"
#include "tools/vkpic/picture_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds picture files in memory, decodes them and compares status, pixels, padding and base name
// with what is expected. Files come from the encoder, for pictures that must survive a round trip,
// or from small helpers that join a header, a palette or name field and a hand-written stream, for
// the exact stream rules and for damaged input. Header integers are stored lowest byte first.
// Decoding goes through Decoded, which holds the raster while the checks run and then frees it.
void Put32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}

// The header is 20 bytes: 8 of magic, then width, height and data size at offsets 8, 12 and 16.
// Tests below patch the data size at 16 and the name length at 20.
Bytes Header(const uint8_t* magic, uint32_t w, uint32_t h, uint32_t data_size) {
  Bytes b(magic, magic + 8);
  Put32(&b, w);
  Put32(&b, h);
  Put32(&b, data_size);
  return b;
}

// The data size is the stream's true length, so a case built here fails for its stream or its
// dimensions and not for the size field.
Bytes Rct(uint32_t w, uint32_t h, const Bytes& stream) {
  Bytes b = Header(vk::kMagicFullColour, w, h, uint32_t(stream.size()));
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

// 256 entries of three bytes sit between header and stream and are not counted in the data size.
// The third byte falls while the first two rise, so a swapped byte order shows.
Bytes Rc8(uint32_t w, uint32_t h, const Bytes& stream) {
  Bytes b = Header(vk::kMagicPalette, w, h, uint32_t(stream.size()));
  for (int i = 0; i < 256; ++i) b.insert(b.end(), {uint8_t(i), uint8_t(i), uint8_t(255 - i)});
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

// The name field has its own 16-bit length in front and is not counted in the data size either.
Bytes Difference(uint32_t w, uint32_t h, const Bytes& name_field, const Bytes& stream) {
  Bytes b = Header(vk::kMagicDifference, w, h, uint32_t(stream.size()));
  b.push_back(uint8_t(name_field.size()));
  b.push_back(uint8_t(name_field.size() >> 8));
  b.insert(b.end(), name_field.begin(), name_field.end());
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

// Decodes and returns the status; the raster is freed by the fixture.
struct Decoded {
  vk::Raster raster;
  vk::PictureStatus status;
  char report[256] = {};
  // The object owns the raster from here on, so it must not be copied: two destructors would free
  // the same pixels.
  explicit Decoded(const Bytes& file) {
    status = vk::DecodePicture(file.data(), file.size(), &raster, report, sizeof report);
  }
  ~Decoded() {
    if (raster.pixels) vk::FreeRaster(&raster);
  }
  const uint8_t* Pixel(int x, int y) const {
    return raster.pixels + size_t(y) * raster.stride + x * (raster.bits / 8);
  }
};

// Unpadded pixels of a decoded raster.
Bytes Unpadded(const vk::Raster& r) {
  // Takes only the pixel bytes of each row but steps by the stride, so the result compares
  // directly with a tightly packed picture.
  const size_t row = size_t(r.width) * (r.bits / 8);
  Bytes out;
  for (int y = 0; y < r.height; ++y) {
    out.insert(out.end(), r.pixels + size_t(y) * r.stride, r.pixels + size_t(y) * r.stride + row);
  }
  return out;
}

bool PaddingIsZero(const vk::Raster& r) {
  const size_t row = size_t(r.width) * (r.bits / 8);
  for (int y = 0; y < r.height; ++y) {
    for (size_t i = row; i < size_t(r.stride); ++i) {
      if (r.pixels[size_t(y) * r.stride + i] != 0) return false;
    }
  }
  return true;
}

// --- Round trips -----------------------------------------------------------

struct RoundTripCase {
  const char* name;
  vkpic::Image image;
  bool as_rc8;
  double max_ratio;  // file size / raw pixel bytes
};

class RoundTrip : public ::testing::TestWithParam<int> {};

// Small pictures need limits above 1 because the fixed parts outweigh the pixels: 1 x 1 at 24 bits
// has 3 raw bytes and a file of 23, a ratio of 7.7. An 8-bit file has 788 bytes before its stream.
std::vector<RoundTripCase> RoundTripCases() {
  return {
      {"photo 24-bit", vktest::PhotoLike(317, 203), false, 0.9},
      {"line art 24-bit", vktest::LineArt(320, 240), false, 0.1},
      {"line art 8-bit", vktest::LineArt(320, 240), true, 0.2},
      {"ramp 8-bit", vktest::PaletteArt(257, 131), true, 0.8},
      {"one pixel 24-bit", vktest::PhotoLike(1, 1), false, 10},
      {"one column 8-bit", vktest::PaletteArt(1, 50), true, 20},
      {"two wide 24-bit", vktest::LineArt(2, 40), false, 2},
  };
}

TEST_P(RoundTrip, EncodeThenDecodeIsLosslessAndSmall) {
  const RoundTripCase c = RoundTripCases()[size_t(GetParam())];
  SCOPED_TRACE(c.name);
  Bytes file;
  std::string error;
  ASSERT_TRUE(c.as_rc8 ? vkpic::EncodeRc8(c.image, &file, &error)
                       : vkpic::EncodeRct(c.image, &file, &error))
      << error;
  Decoded d(file);
  ASSERT_EQ(d.status, vk::PictureStatus::Ok) << d.report;
  EXPECT_EQ(d.raster.width, c.image.width);
  EXPECT_EQ(d.raster.height, c.image.height);
  EXPECT_EQ(d.raster.stride % 4, 0);
  EXPECT_TRUE(PaddingIsZero(d.raster));
  const size_t raw = size_t(c.image.width) * c.image.height * (c.as_rc8 ? 1 : 3);
  EXPECT_LT(double(file.size()), c.max_ratio * double(raw)) << file.size() << " of " << raw;
  // Compare colours, since an 8-bit encode of a 24-bit picture builds its own palette.
  Bytes got = Unpadded(d.raster);
  // Replaces each index by the three colour bytes of its palette entry.
  if (c.as_rc8) {
    Bytes colours;
    for (uint8_t i : got)
      colours.insert(colours.end(), d.raster.palette[i], d.raster.palette[i] + 3);
    got = colours;
  }
  EXPECT_TRUE(got == vkpic::ToBgr(c.image));
  // No padding after the stream: one byte less breaks the picture.
  const uint32_t data_size = vk::ReadU32(&file[16]);
  Bytes shorter = file;
  // File and declared size shrink together, so the header still agrees with the file and the error
  // is found in the stream. With the old size the result would be Truncated.
  shorter.pop_back();
  vk::WriteU32(&shorter[16], data_size - 1);
  if (raw > 3) {
    Decoded cut(shorter);
    EXPECT_EQ(cut.status, vk::PictureStatus::Malformed);
  }
}

// Range excludes its end, so this runs cases 0 to 6. It must match the length of the list: an
// index past it would read beyond the vector.
INSTANTIATE_TEST_SUITE_P(Pictures, RoundTrip, ::testing::Range(0, 7));

TEST(Encoder, UsesBackCopiesNotOnlyLiterals) {
  // A 64x64 flat picture: a raw first pixel and copies, nothing else.
  vkpic::Image img;
  img.width = img.height = 64;
  img.bgr.assign(64 * 64 * 3, 0x33);
  // 3 raw bytes for the first pixel, then one long copy of the other 4095: a control byte and a
  // 16-bit count, 3 bytes more.
  Bytes stream = vkpic::EncodeStream(img.bgr.data(), 64, 64, 3);
  EXPECT_LE(stream.size(), 3u + 3u);
  EXPECT_GE(stream[3], 0x80);  // the first control is a copy
}

TEST(Difference, EncodedOverBaseMergesBackToThePicture) {
  vkpic::Image base = vktest::PhotoLike(120, 90, 7);
  vkpic::Image changed = base;
  for (int y = 30; y < 60; ++y) {
    // Changes the middle byte of 60 x 30 = 1800 of the 10800 pixels. XOR with a nonzero value
    // alters each of them, so none in the block equals the base.
    for (int x = 40; x < 100; ++x) changed.bgr[(size_t(y) * 120 + x) * 3 + 1] ^= 0x5A;
  }
  Bytes file, full;
  std::string error;
  ASSERT_TRUE(vkpic::EncodeRctDifference(changed, base, "base01.rct", &file, &error)) << error;
  ASSERT_TRUE(vkpic::EncodeRct(changed, &full, &error));
  EXPECT_LT(file.size() * 4, full.size());  // unchanged pixels cost almost nothing
  Decoded d(file);
  ASSERT_EQ(d.status, vk::PictureStatus::Ok);
  EXPECT_EQ(d.raster.base_state, vk::BaseNameState::Named);
  EXPECT_STREQ(d.raster.base_name, "base01.rct");
  // (0, 0) lies outside the changed block, so the file stores the key colour there instead of the
  // picture's pixel.
  EXPECT_EQ(0, std::memcmp(d.Pixel(0, 0), vk::kDifferenceKey, 3));
  vk::MergeDifference(d.raster.pixels, d.raster.stride, d.raster.width, d.raster.height,
                      base.bgr.data(), 120 * 3, 120, 90);
  EXPECT_TRUE(Unpadded(d.raster) == changed.bgr);
}

TEST(Difference, KeyColourThatDiffersFromTheBaseIsRefused) {
  vkpic::Image base = vktest::LineArt(8, 8);
  vkpic::Image changed = base;
  // Pixel 9 is (1, 1). The key colour stands for "same as the base", so a changed pixel of that
  // very colour could not be told apart and the encoder has to refuse.
  std::memcpy(&changed.bgr[9 * 3], vk::kDifferenceKey, 3);
  Bytes file;
  std::string error;
  EXPECT_FALSE(vkpic::EncodeRctDifference(changed, base, "b.rct", &file, &error));
  EXPECT_NE(error.find("key colour"), std::string::npos);
}

TEST(Difference, SmallerBaseMergesOnlyTheSharedArea) {
  uint8_t picture[4 * 3 * 2];  // 4x2, all key colour
  for (int i = 0; i < 8; ++i) std::memcpy(picture + i * 3, vk::kDifferenceKey, 3);
  const uint8_t base[2 * 3] = {1, 2, 3, 4, 5, 6};  // 2x1
  // The strides are 12 and 6 bytes, without padding. The last two numbers, the base's 2 x 1 size,
  // bound what may be read from it.
  vk::MergeDifference(picture, 12, 4, 2, base, 6, 2, 1);
  EXPECT_EQ(0, std::memcmp(picture, base, 6));
  EXPECT_EQ(0, std::memcmp(picture + 6, vk::kDifferenceKey, 3));   // (2, 0) outside the base
  EXPECT_EQ(0, std::memcmp(picture + 12, vk::kDifferenceKey, 3));  // row 1 outside the base
}

// --- The stream rules, by hand-made streams ---------------------------------

TEST(Stream, OnePixelPicturesAreTheirPixelOnly) {
  Decoded full(Rct(1, 1, {10, 20, 30}));
  ASSERT_EQ(full.status, vk::PictureStatus::Ok);
  EXPECT_EQ(0, std::memcmp(full.Pixel(0, 0), "\x0A\x14\x1E", 3));
  Decoded eight(Rc8(1, 1, {77}));
  ASSERT_EQ(eight.status, vk::PictureStatus::Ok);
  EXPECT_EQ(*eight.Pixel(0, 0), 77);
  EXPECT_EQ(eight.raster.palette[77][0], 77);
  EXPECT_EQ(eight.raster.palette[77][2], 255 - 77);
  // The file stores three bytes per entry; the fourth is 0.
  EXPECT_EQ(eight.raster.palette[77][3], 0);
}

TEST(Stream, ShortCopiesRepeatAndRowsSpreadToTheStride) {
  // 5x1: one raw pixel, a copy of 3 from dx -1, then a literal of 1.
  Decoded d(Rct(5, 1, {1, 2, 3, 0x82, 0x00, 9, 8, 7}));
  ASSERT_EQ(d.status, vk::PictureStatus::Ok);
  EXPECT_EQ(d.raster.stride, 16);
  // 0x82 has the top bit set, so it is a copy, and its low two bits, 2, give 3 pixels. Source and
  // target overlap: pixel 1 must be written before it is read for pixel 2, so the copy has to run
  // forward.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(0, std::memcmp(d.Pixel(x, 0), "\x01\x02\x03", 3));
  EXPECT_EQ(0, std::memcmp(d.Pixel(4, 0), "\x09\x08\x07", 3));
  // 5x2: the second row copies the first with (0, -1), k = 9, long form u = 1.
  Decoded two(Rct(5, 2, {1, 2, 3, 0x82, 0x00, 9, 8, 7, 0x80 | (9 << 2) | 3, 1, 0}));
  ASSERT_EQ(two.status, vk::PictureStatus::Ok);
  // u = 1 gives u + 4 = 5 pixels, one full row. The 15 bytes compared leave out the padding byte.
  EXPECT_EQ(0, std::memcmp(two.Pixel(0, 1), two.Pixel(0, 0), 15));
  EXPECT_TRUE(PaddingIsZero(two.raster));
}

TEST(Stream, LongFormsStartAt128LiteralsAndFourCopies) {
  Bytes s = {0, 0, 0, 0x7F, 0, 0};  // raw pixel, literal of 128
  // The first byte numbers the literals, so pixel 128, the last of them, holds 127 and the copied
  // pixels 129 to 132 repeat it. 1 + 128 + 4 fills the width of 133.
  for (int i = 0; i < 128; ++i) s.insert(s.end(), {uint8_t(i), 1, 2});
  s.insert(s.end(), {0x83, 0, 0});  // copy u + 4 = 4 from dx -1
  Decoded d(Rct(133, 1, s));
  ASSERT_EQ(d.status, vk::PictureStatus::Ok) << d.report;
  EXPECT_EQ(*d.Pixel(128, 0), 127);
  EXPECT_EQ(*d.Pixel(132, 0), 127);
  // 8-bit: a copy with (c & 7) = 7 and u = 0 copies 10.
  Decoded e(Rc8(12, 1, {5, 0, 6, 0x87, 0, 0}));
  ASSERT_EQ(e.status, vk::PictureStatus::Ok) << e.report;
  EXPECT_EQ(*e.Pixel(11, 0), 6);
}

TEST(Stream, KeyColourInACompletePictureStaysKeyColour) {
  // In a difference picture these three bytes would mean "take the base"; a complete picture has
  // none, so they remain a colour.
  Decoded d(Rct(1, 1, {0, 0, 255}));
  ASSERT_EQ(d.status, vk::PictureStatus::Ok);
  EXPECT_EQ(d.raster.base_state, vk::BaseNameState::None);
  EXPECT_EQ(0, std::memcmp(d.Pixel(0, 0), vk::kDifferenceKey, 3));
}

// --- Distrusted input -------------------------------------------------------

struct BadCase {
  const char* what;
  Bytes file;
  vk::PictureStatus status;
  int black_from;  // first pixel (x on row 0) left black; -1 when no picture
};

std::vector<BadCase> BadCases() {
  Bytes one = {1, 2, 3};
  // 0xFFFFFFF0 plus the 20 header bytes wraps to 4 in 32 bits, so a check that adds them in that
  // width would accept this file.
  Bytes huge_size = Header(vk::kMagicFullColour, 4, 4, 0xFFFFFFF0u);
  huge_size.insert(huge_size.end(), {1, 2, 3});
  Bytes palette_cut = Rc8(1, 1, {1});
  // Leaves the header and 80 of the 768 palette bytes.
  palette_cut.resize(100);
  Bytes no_magic = Rct(1, 1, one);
  no_magic[3] = 'X';
  return {
      {"width 0", Rct(0, 5, one), vk::PictureStatus::Refused, -1},
      {"height 0", Rct(5, 0, one), vk::PictureStatus::Refused, -1},
      {"width above the cap", Rct(16385, 1, one), vk::PictureStatus::Refused, -1},
      {"both at 2^31 (wrapping product)", Rct(0x80000000u, 0x80000000u, one),
       vk::PictureStatus::Refused, -1},
      {"unknown magic", no_magic, vk::PictureStatus::Refused, -1},
      {"data size beyond the file", huge_size, vk::PictureStatus::Truncated, -1},
      {"header cut short", Bytes(vk::kMagicPalette, vk::kMagicPalette + 8),
       vk::PictureStatus::Truncated, -1},
      {"rc8 palette cut short", palette_cut, vk::PictureStatus::Truncated, -1},
      {"empty stream", Rct(4, 1, {}), vk::PictureStatus::Malformed, 0},
      {"stream ends early", Rct(4, 1, {1, 2, 3, 0x00, 4, 5}), vk::PictureStatus::Malformed, 1},
      {"long literal without its count", Rct(4, 1, {1, 2, 3, 0x7F, 0}),
       vk::PictureStatus::Malformed, 1},
      {"copy before the picture start", Rct(4, 2, {1, 2, 3, 0x80 | (9 << 2)}),
       vk::PictureStatus::Malformed, 1},
      {"copy from dx -6 at pixel 2", Rct(8, 1, {1, 2, 3, 0, 4, 5, 6, 0x80 | (5 << 2)}),
       vk::PictureStatus::Malformed, 2},
      {"copy pointing forwards on a narrow picture", Rct(2, 3, {1, 2, 3, 0x80, 0x80 | (6 << 2)}),
       vk::PictureStatus::Malformed, 2},
      {"literal run past the end", Rct(2, 1, {1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9}),
       vk::PictureStatus::Malformed, 1},
      {"copy run past the end", Rct(3, 1, {1, 2, 3, 0x83, 10, 0}), vk::PictureStatus::Malformed, 1},
      {"8-bit copy past the end", Rc8(4, 1, {1, 0x81}), vk::PictureStatus::Malformed, 1},
      {"8-bit copy from two rows up", Rc8(4, 3, {1, 0x80 | (13 << 3)}),
       vk::PictureStatus::Malformed, 1},
  };
}

TEST(BadInput, EachIsRefusedOrStopsWithTheRestBlack) {
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.what);
    Decoded d(c.file);
    EXPECT_EQ(d.status, c.status);
    EXPECT_NE(d.report[0], 0);  // every failure says why
    if (c.black_from < 0) {
      EXPECT_EQ(d.raster.pixels, nullptr);
      continue;
    }
    ASSERT_NE(d.raster.pixels, nullptr);
    const int bpp = d.raster.bits / 8;
    // A run that does not fit is dropped whole: a literal of 2 with one pixel left writes nothing,
    // so black starts at pixel 1 there. The check runs to the end of the buffer, padding and later
    // rows included.
    const size_t stop = size_t(c.black_from) * bpp;
    const size_t total = size_t(d.raster.stride) * d.raster.height;
    for (size_t i = stop; i < total; ++i) ASSERT_EQ(d.raster.pixels[i], 0) << "byte " << i;
  }
}

TEST(BadInput, BaseNamesAreBoundedAndMayNotNameAFolder) {
  struct NameCase {
    const char* what;
    Bytes field;
    vk::BaseNameState state;
    const char* name;
  };
  const Bytes pixel = {1, 2, 3};
  Bytes long_name(300, 'a');
  // 259 bytes and a zero make the longest name accepted; the 300 bytes above have no zero and
  // exceed it.
  Bytes max_name(259, 'b');
  max_name.push_back(0);
  // "\x95\x5C" is one double-byte character whose trail byte is '\\'.
  const NameCase cases[] = {
      {"terminated", {'b', 'g', '.', 'r', 'c', 't', 0}, vk::BaseNameState::Named, "bg.rct"},
      {"no terminator", {'b', 'g', '.', 'r', 'c', 't'}, vk::BaseNameState::Named, "bg.rct"},
      {"stops at the first zero", {'a', 0, 'b', 0}, vk::BaseNameState::Named, "a"},
      {"259 bytes", max_name, vk::BaseNameState::Named, nullptr},
      {"longer than 259", long_name, vk::BaseNameState::Unusable, nullptr},
      {"empty", {0}, vk::BaseNameState::Unusable, ""},
      {"folder", {'d', '\\', 'b', '.', 'r', 'c', 't', 0}, vk::BaseNameState::Unusable, nullptr},
      {"slash", {'.', '.', '/', 'b', 0}, vk::BaseNameState::Unusable, nullptr},
      {"drive", {'c', ':', 'b', 0}, vk::BaseNameState::Unusable, nullptr},
      {"trail byte 0x5C is no folder",
       {0x95, 0x5C, '.', 'r', 'c', 't', 0},
       vk::BaseNameState::Named,
       "\x95\x5C.rct"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d(Difference(1, 1, c.field, pixel));
    // An unusable name does not fail the decode; it shows in base_state.
    ASSERT_EQ(d.status, vk::PictureStatus::Ok);
    EXPECT_EQ(d.raster.base_state, c.state);
    if (c.name) {
      EXPECT_STREQ(d.raster.base_name, c.name);
    }
    EXPECT_LE(std::strlen(d.raster.base_name), vk::kPictureBaseNameMax);
  }
  // A name field longer than the file is a short read.
  Bytes cut = Difference(1, 1, {'a', 'b', 0}, {});
  // Offset 20 holds the name length, and 500 exceeds the 3 bytes present. The stream is empty too,
  // which alone would give Malformed, so Truncated shows that the name field is checked first.
  vk::WriteU16(&cut[20], 500);
  Decoded d(cut);
  EXPECT_EQ(d.status, vk::PictureStatus::Truncated);
}

}  // namespace
