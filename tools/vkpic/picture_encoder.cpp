/*
 * Compresses pictures into the .rct and .rc8 layouts and decodes such files back into an Image.
 * The encoders check the picture, bring its pixels to 3-byte colours or 1-byte palette indices,
 * compress them and write header, extra data and token stream in that order. A stream is one raw
 * pixel followed by literal runs and copies of earlier pixels at fixed displacements, with a
 * StreamShape holding the numbers that differ between the two pixel sizes. The pixel count selects
 * an optimal or a greedy parse, and both emit through the same two token helpers. Results are
 * replaced only after the checks have passed.
 */
#include "tools/vkpic/picture_encoder.h"

#include <cstring>
#include <unordered_map>

#include "common/bytes.h"
#include "common/picture_codec.h"

namespace vkpic {
namespace {

// A copy token's first byte has the top bit set, the table index from bit index_shift up and a
// length code below it. Codes from 0 count up from short_min; the next code after them announces a
// 16-bit count stored minus long_min. The index must fit below the top bit: 32 entries shifted by
// 2 and 16 shifted by 3 both just do.
struct StreamShape {
  int pixel_bytes;
  const vk::Displacement* table;
  int table_size;
  uint32_t short_min, short_max;  // counts of the one-byte copy
  uint32_t long_min, long_max;    // counts of the three-byte copy
  int index_shift;
};
// Full colour has two code bits: 0..2 mean 1..3 pixels and 3 is the long form. Palette has three:
// 0..6 mean 3..9 pixels and 7 is the long form.
constexpr StreamShape kFullColour = {3, vk::kFullColourDisplacements, 32, 1, 3, 4, 65535 + 4, 2};
constexpr StreamShape kPalette = {1, vk::kPaletteDisplacements, 16, 3, 9, 10, 65535 + 10, 3};

// Control bytes 0..126 stand for runs of 1..127 pixels, which leaves 0x7F to mark the long form.
constexpr uint32_t kShortLiteralMax = 127;
constexpr uint32_t kLongLiteralMax = 65535 + 128;

void PutU16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so the value is little-endian as a whole.
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// An empty range writes nothing, so callers need not test for one. A run of 200 pixels starts with
// 7F 48 00, as 200 - 128 = 72; more than 65663 pixels take several runs.
void EmitLiterals(const uint8_t* pixels, int bpp, uint64_t from, uint64_t to,
                  std::vector<uint8_t>* out) {
  while (from < to) {
    uint64_t n = to - from;
    if (n > kShortLiteralMax) {
      if (n > kLongLiteralMax) n = kLongLiteralMax;
      out->push_back(0x7F);
      PutU16(out, static_cast<uint32_t>(n - 128));
    } else {
      out->push_back(static_cast<uint8_t>(n - 1));
    }
    out->insert(out->end(), pixels + from * bpp, pixels + (from + n) * bpp);
    from += n;
  }
}

// Emits one copy token for a match of `length` pixels and returns how many
// pixels it covers. Lengths just past the one-byte form are split into two
// one-byte copies, which is shorter than the three-byte form.
uint32_t EmitCopy(const StreamShape& s, int k, uint64_t length, std::vector<uint8_t>* out) {
  const uint8_t base = static_cast<uint8_t>(0x80 | (k << s.index_shift));
  const uint8_t long_code = static_cast<uint8_t>(s.short_max - s.short_min + 1);
  // Up to twice short_max, two one-byte copies beat the three bytes used here. A palette match of
  // 20 pixels at index 2 becomes 97 0A 00: 0x80 | 2 << 3 | 7, then 20 - 10.
  if (length > 2 * s.short_max) {
    uint32_t n = length > s.long_max ? s.long_max : static_cast<uint32_t>(length);
    out->push_back(base | long_code);
    PutU16(out, n - s.long_min);
    return n;
  }
  // The length must be at least short_min. A palette match of 10 emits 10 - 3 = 7 now and leaves
  // 3, the shortest copy there is; emitting 9 would strand one pixel.
  uint32_t n = static_cast<uint32_t>(length);
  if (n > s.short_max) {
    // Leave at least a full one-byte copy for the rest.
    n = n - s.short_min > s.short_max ? s.short_max : n - s.short_min;
  }
  out->push_back(static_cast<uint8_t>(base | (n - s.short_min)));
  return n;
}

// Greedy parse: at each pixel the longest copy, else a literal pixel. Used
// for pictures too large for the optimal parse's tables.
std::vector<uint8_t> EncodeGreedy(const StreamShape& s, const uint8_t* pixels, int32_t width,
                                  int32_t height) {
  const uint64_t total = uint64_t(width) * uint64_t(height);
  const int bpp = s.pixel_bytes;
  int64_t offsets[32];
  for (int k = 0; k < s.table_size; ++k) {
    // Turns a table entry into a distance in pixels. An entry of dx 1, dy -1 is -99 at width 100
    // but 0 at width 1, where it would point at the pixel itself.
    int64_t d = s.table[k].dx + int64_t(s.table[k].dy) * width;
    offsets[k] = d < 0 ? d : 0;  // forward entries (narrow pictures) are never used
  }
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(total * bpp / 2 + 16));
  // The first pixel has nothing before it to copy, so it is stored raw with no control byte. Both
  // parses therefore start at pixel 1 and need a picture of at least one pixel.
  out.insert(out.end(), pixels, pixels + bpp);
  uint64_t pos = 1;
  uint64_t literal_start = 1;
  while (pos < total) {
    const uint64_t limit = total - pos < s.long_max ? total - pos : s.long_max;
    const uint8_t* here = pixels + pos * bpp;
    uint64_t best = 0;
    int best_k = 0;
    for (int k = 0; k < s.table_size; ++k) {
      const int64_t d = offsets[k];
      // Skips unusable entries and sources that would lie before the first pixel.
      if (d == 0 || uint64_t(-d) > pos) continue;
      // The source may overlap the pixels being matched: at distance 1 a run of one colour matches
      // in full. A decoder therefore has to copy forward, pixel by pixel.
      const uint8_t* there = here + d * bpp;
      uint64_t n = 0;
      while (n < limit && std::memcmp(here + n * bpp, there + n * bpp, bpp) == 0) ++n;
      if (n > best) {
        best = n;
        best_k = k;
        if (n == limit) break;
      }
    }
    // No copy token is this short. Leaving literal_start alone adds the pixel to the pending run.
    if (best < s.short_min) {
      ++pos;
      continue;
    }
    EmitLiterals(pixels, bpp, literal_start, pos, &out);
    // EmitCopy may cover less than the match; the next round then searches again from where it
    // stopped.
    pos += EmitCopy(s, best_k, best, &out);
    literal_start = pos;
  }
  EmitLiterals(pixels, bpp, literal_start, total, &out);
  return out;
}

// Optimal parse: the cheapest token sequence from each pixel to the end,
// computed from the last pixel backwards. F[i] is the cost of pixels i.. when
// a new token starts at i, G[i] the cost when pixel i joins an open literal
// run (its control byte already paid). Match lengths per displacement are
// carried backwards too: M_k(i) = M_k(i + 1) + 1 while pixel i equals its
// source. Literal runs are costed at one control byte, which the long form
// (three bytes for 128 pixels and more) barely changes.
constexpr uint64_t kOptimalMaxPixels = 16u << 20;

// Choices for one pixel, filled in from the end of the picture and followed from the start when
// the tokens are written.
struct Decision {
  uint32_t length;  // copy length for F, 0 = start a literal run
  uint8_t k;
  uint8_t keep_literal;  // for G: 1 = pixel joins the open run, 0 = close it first
};

std::vector<uint8_t> EncodeOptimal(const StreamShape& s, const uint8_t* pixels, int32_t width,
                                   int32_t height) {
  const uint64_t total = uint64_t(width) * uint64_t(height);
  const int bpp = s.pixel_bytes;
  int64_t offsets[32];
  for (int k = 0; k < s.table_size; ++k) {
    int64_t d = s.table[k].dx + int64_t(s.table[k].dy) * width;
    offsets[k] = d < 0 ? d : 0;
  }
  // Entry total stands for the end of the picture and costs 0. Matches are counted back from
  // there, so i + length never passes it.
  std::vector<uint32_t> f(total + 1, 0), g(total + 1, 0);
  std::vector<Decision> decision(total + 1, Decision{0, 0, 0});
  uint32_t match[32] = {};
  // Runs from total - 1 down to 1; pixel 0 is the raw one.
  for (uint64_t i = total; i-- > 1;) {
    const uint8_t* here = pixels + i * bpp;
    uint32_t best = 0;
    int best_k = 0;
    for (int k = 0; k < s.table_size; ++k) {
      const int64_t d = offsets[k];
      if (d == 0 || uint64_t(-d) > i || std::memcmp(here, here + d * bpp, bpp) != 0) {
        match[k] = 0;
        continue;
      }
      // The cap keeps the length within what the 16-bit count can hold.
      match[k] = match[k] < s.long_max ? match[k] + 1 : s.long_max;
      if (match[k] > best) best = match[k], best_k = k;
    }
    uint32_t cost = 1 + bpp + g[i + 1];  // start a literal run
    Decision d{0, 0, 0};
    // Shorter lengths are tried too, since stopping early can set up a cheaper continuation. One
    // index serves them all, because the start of the longest match is a match as well.
    const uint32_t short_top = best < s.short_max ? best : s.short_max;
    for (uint32_t l = s.short_min; l <= short_top; ++l) {
      if (1 + f[i + l] < cost) cost = 1 + f[i + l], d = Decision{l, uint8_t(best_k), 0};
    }
    // The comparison must stay strict. Any match from long_min to 2 * short_max can be split into
    // two one-byte copies for 2 bytes, so the long form wins only beyond that range.
    if (best >= s.long_min && 3 + f[i + best] < cost) {
      cost = 3 + f[i + best], d = Decision{best, uint8_t(best_k), 0};
    }
    f[i] = cost;
    // Dropping out of a run pays off only for a copy, as opening a new run costs one byte more
    // than staying in this one. Ties stay in the run.
    const bool keep = bpp + g[i + 1] <= cost;
    g[i] = keep ? bpp + g[i + 1] : cost;
    decision[i] = Decision{d.length, d.k, uint8_t(keep)};
  }
  std::vector<uint8_t> out;
  out.reserve(size_t(f[1]) + 16);
  out.insert(out.end(), pixels, pixels + bpp);
  uint64_t i = 1;
  while (i < total) {
    const Decision& d = decision[i];
    if (d.length > 0) {
      // The return value can be ignored: a chosen length is at most short_max or above 2 *
      // short_max, and EmitCopy writes either as a single token.
      EmitCopy(s, d.k, d.length, &out);
      i += d.length;
      continue;
    }
    // A literal run: pixel i, then every pixel whose G decision keeps it.
    uint64_t end = i + 1;
    while (end < total && decision[end].keep_literal) ++end;
    EmitLiterals(pixels, bpp, i, end, &out);
    i = end;
  }
  return out;
}

std::vector<uint8_t> Encode(const StreamShape& s, const uint8_t* pixels, int32_t width,
                            int32_t height) {
  const uint64_t total = uint64_t(width) * uint64_t(height);
  // The optimal parse keeps two 4-byte costs and an 8-byte Decision per pixel, about 256 MiB at
  // the limit of 16777216 pixels.
  return total <= kOptimalMaxPixels ? EncodeOptimal(s, pixels, width, height)
                                    : EncodeGreedy(s, pixels, width, height);
}

// data_size counts the token stream alone, not the base name or palette that may stand between
// header and stream.
void PutHeader(const uint8_t* magic, const Image& image, uint32_t data_size,
               std::vector<uint8_t>* out) {
  out->insert(out->end(), magic, magic + vk::kPictureMagicSize);
  PutU32(out, uint32_t(image.width));
  PutU32(out, uint32_t(image.height));
  PutU32(out, data_size);
}

// Sizes below 1 are ruled out first, so the unsigned casts never see a negative number.
bool CheckSize(const Image& image, std::string* error) {
  if (image.width < 1 || image.height < 1 || uint32_t(image.width) > vk::kPictureSizeCap ||
      uint32_t(image.height) > vk::kPictureSizeCap) {
    *error = "picture size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
             " is outside 1.." + std::to_string(vk::kPictureSizeCap);
    return false;
  }
  return true;
}

uint32_t ColourKey(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16);
}

}  // namespace

// Pixels must be packed without row padding, width * height * pixel_bytes in all. Any pixel_bytes
// other than 3 selects the palette shape.
std::vector<uint8_t> EncodeStream(const uint8_t* pixels, int32_t width, int32_t height,
                                  int pixel_bytes) {
  return Encode(pixel_bytes == 3 ? kFullColour : kPalette, pixels, width, height);
}

std::vector<uint8_t> ToBgr(const Image& image) {
  if (!image.indexed) return image.bgr;
  std::vector<uint8_t> bgr(image.indices.size() * 3);
  for (size_t i = 0; i < image.indices.size(); ++i) {
    std::memcpy(&bgr[i * 3], image.palette[image.indices[i]], 3);
  }
  return bgr;
}

bool EncodeRct(const Image& image, std::vector<uint8_t>* out, std::string* error) {
  if (!CheckSize(image, error)) return false;
  std::vector<uint8_t> bgr = ToBgr(image);
  std::vector<uint8_t> stream = EncodeStream(bgr.data(), image.width, image.height, 3);
  out->clear();
  PutHeader(vk::kMagicFullColour, image, uint32_t(stream.size()), out);
  out->insert(out->end(), stream.begin(), stream.end());
  return true;
}

// Pixels equal to the base at the same place become the key colour, so unchanged areas turn into
// long runs that compress well. Pixels outside the base keep their own colour.
bool EncodeRctDifference(const Image& image, const Image& base, const std::string& base_name,
                         std::vector<uint8_t>* out, std::string* error) {
  if (!CheckSize(image, error)) return false;
  if (base_name.empty() || base_name.size() > vk::kPictureBaseNameMax ||
      base_name.find_first_of("\\/:") != std::string::npos) {
    *error = "base name must be a bare file name of 1 to 259 bytes";
    return false;
  }
  std::vector<uint8_t> bgr = ToBgr(image);
  const std::vector<uint8_t> base_bgr = ToBgr(base);
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      uint8_t* p = &bgr[(size_t(y) * image.width + x) * 3];
      const bool in_base = x < base.width && y < base.height;
      const uint8_t* b = in_base ? &base_bgr[(size_t(y) * base.width + x) * 3] : nullptr;
      if (b && std::memcmp(p, b, 3) == 0) {
        // The key means "take the base's pixel", so a picture pixel that has this colour itself
        // can be stored only where the base agrees.
        std::memcpy(p, vk::kDifferenceKey, 3);
      } else if (b && std::memcmp(p, vk::kDifferenceKey, 3) == 0) {
        *error = "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                 ") has the key colour (pure red) but the base differs there";
        return false;
      }
    }
  }
  std::vector<uint8_t> stream = EncodeStream(bgr.data(), image.width, image.height, 3);
  out->clear();
  PutHeader(vk::kMagicDifference, image, uint32_t(stream.size()), out);
  // The stored length includes the closing zero: an 8-byte name is written as 9.
  PutU16(out, uint32_t(base_name.size() + 1));
  out->insert(out->end(), base_name.begin(), base_name.end());
  out->push_back(0);
  out->insert(out->end(), stream.begin(), stream.end());
  return true;
}

// An indexed picture keeps its palette and numbering; a colour picture gets indices in order of
// first appearance, scanning row by row.
bool EncodeRc8(const Image& image, std::vector<uint8_t>* out, std::string* error) {
  if (!CheckSize(image, error)) return false;
  Image indexed;
  const Image* source = &image;
  if (!image.indexed) {
    indexed.width = image.width;
    indexed.height = image.height;
    indexed.indexed = true;
    indexed.indices.resize(size_t(image.width) * image.height);
    std::unordered_map<uint32_t, uint8_t> colours;
    for (size_t i = 0; i < indexed.indices.size(); ++i) {
      const uint8_t* p = &image.bgr[i * 3];
      // The size is read before the insertion, so a new colour gets the next free index: the first
      // 0, the second 1.
      auto [it, added] = colours.emplace(ColourKey(p), uint8_t(colours.size()));
      if (added) {
        // The 257th colour's index has wrapped to 0, so this test has to come before the palette
        // write.
        if (colours.size() > 256) {
          *error = "picture has more than 256 colours; an .rc8 picture holds at most 256";
          return false;
        }
        std::memcpy(indexed.palette[it->second], p, 3);
      }
      indexed.indices[i] = it->second;
    }
    source = &indexed;
  }
  std::vector<uint8_t> stream =
      EncodeStream(source->indices.data(), source->width, source->height, 1);
  out->clear();
  PutHeader(vk::kMagicPalette, *source, uint32_t(stream.size()), out);
  for (int i = 0; i < 256; ++i) out->insert(out->end(), source->palette[i], source->palette[i] + 3);
  out->insert(out->end(), stream.begin(), stream.end());
  return true;
}

// Stores inverted alpha as palette indices: 255 becomes 0 and 200 becomes 55. The grey ramp makes
// each index show as its own brightness.
bool EncodeMask(const Image& image, std::vector<uint8_t>* out, std::string* error) {
  if (image.alpha.size() != size_t(image.width) * size_t(image.height)) {
    *error = "picture has no alpha channel";
    return false;
  }
  Image mask;
  mask.width = image.width;
  mask.height = image.height;
  mask.indexed = true;
  mask.indices.resize(image.alpha.size());
  for (size_t i = 0; i < image.alpha.size(); ++i) mask.indices[i] = uint8_t(255 - image.alpha[i]);
  for (int i = 0; i < 256; ++i) std::memset(mask.palette[i], i, 3);
  return EncodeRc8(mask, out, error);
}

bool DecodeToImage(const std::vector<uint8_t>& file, const Image* base, Image* out,
                   std::string* error) {
  char report[256] = {};
  vk::Raster raster;
  const vk::PictureStatus status =
      vk::DecodePicture(file.data(), file.size(), &raster, report, sizeof report);
  if (status != vk::PictureStatus::Ok) {
    // A failed decode can still leave pixels allocated, so they are freed here as well as on the
    // normal path.
    if (raster.pixels) vk::FreeRaster(&raster);
    *error = status == vk::PictureStatus::Malformed   ? "broken picture stream"
             : status == vk::PictureStatus::Truncated ? "picture file is cut short"
                                                      : "not an .rct or .rc8 picture";
    return false;
  }
  *out = Image{};
  out->width = raster.width;
  out->height = raster.height;
  out->indexed = raster.bits == 8;
  // Rows in the raster are stride bytes apart; copying only the used bytes packs them the way the
  // encoders expect.
  const size_t row = size_t(raster.width) * (out->indexed ? 1 : 3);
  std::vector<uint8_t>& dst = out->indexed ? out->indices : out->bgr;
  dst.resize(row * raster.height);
  for (int32_t y = 0; y < raster.height; ++y) {
    std::memcpy(&dst[row * y], raster.pixels + size_t(raster.stride) * y, row);
  }
  for (int i = 0; i < 256; ++i) std::memcpy(out->palette[i], raster.palette[i], 3);
  vk::FreeRaster(&raster);
  // Fills the key pixels from the base. With no base given, a difference picture comes back with
  // the key colour still in it.
  if (base && !out->indexed &&
      vk::PictureMagic(file.data(), file.size()) == vk::PictureFormat::Difference) {
    const std::vector<uint8_t> base_bgr = ToBgr(*base);
    vk::MergeDifference(out->bgr.data(), out->width * 3, out->width, out->height, base_bgr.data(),
                        base->width * 3, base->width, base->height);
  }
  return true;
}

// An empty result covers both an unreadable header and a picture that names no base.
std::string DifferenceBaseName(const std::vector<uint8_t>& file) {
  vk::PictureHeader header;
  if (vk::ReadPictureHeader(file.data(), file.size(), &header, nullptr, 0) !=
          vk::PictureStatus::Ok ||
      header.base_state != vk::BaseNameState::Named) {
    return "";
  }
  return header.base_name;
}

}  // namespace vkpic
