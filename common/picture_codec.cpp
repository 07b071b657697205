#include "common/picture_codec.h"

#include <cstdio>
#include <cstring>

#include "common/bytes.h"
#include "common/checked_alloc.h"
#include "common/cp932.h"

namespace vk {

const uint8_t kMagicFullColour[kPictureMagicSize] = {0x98, 0x5A, 0x92, 0x9A,
                                                     0x54, 0x43, 0x30, 0x30};
const uint8_t kMagicDifference[kPictureMagicSize] = {0x98, 0x5A, 0x92, 0x9A,
                                                     0x54, 0x43, 0x30, 0x31};
const uint8_t kMagicPalette[kPictureMagicSize] = {0x98, 0x5A, 0x92, 0x9A, 0x38, 0x5F, 0x30, 0x30};

const Displacement kFullColourDisplacements[32] = {
    {-1, 0}, {-2, 0}, {-3, 0}, {-4, 0},  {-5, 0},  {-6, 0},             //
    {3, -1}, {2, -1}, {1, -1}, {0, -1},  {-1, -1}, {-2, -1}, {-3, -1},  //
    {3, -2}, {2, -2}, {1, -2}, {0, -2},  {-1, -2}, {-2, -2}, {-3, -2},  //
    {3, -3}, {2, -3}, {1, -3}, {0, -3},  {-1, -3}, {-2, -3}, {-3, -3},  //
    {2, -4}, {1, -4}, {0, -4}, {-1, -4}, {-2, -4},                      //
};
const Displacement kPaletteDisplacements[16] = {
    {-1, 0}, {-2, 0}, {-3, 0}, {-4, 0},                                 //
    {3, -1}, {2, -1}, {1, -1}, {0, -1},  {-1, -1}, {-2, -1}, {-3, -1},  //
    {2, -2}, {1, -2}, {0, -2}, {-1, -2}, {-2, -2},                      //
};

namespace {

// Report texts (code page 932).
// "The picture's size is invalid"
constexpr char kBadSize[] =
    "\x89\xE6\x91\x9C\x82\xCC\x91\xE5\x82\xAB\x82\xB3\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7"
    " (%u x %u)";
// "The picture file is cut short"
constexpr char kCutShort[] =
    "\x89\xE6\x91\x9C\x83t\x83@\x83"
    "C\x83\x8B\x82\xAA\x93r\x92\x86\x82\xC5\x90\xD8\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7";
// "The picture data is broken" (pixel where decoding stopped, of all pixels)
constexpr char kBroken[] =
    "\x89\xE6\x91\x9C\x83"
    "f\x81[\x83^\x82\xAA\x89\xF3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7 (%llu / %llu)";
// "Not a picture of a known format"
constexpr char kUnknownFormat[] =
    "\x89\xE6\x91\x9C\x82\xCC\x8C`\x8E\xAE\x82\xAA\x88\xE1\x82\xA2\x82\xDC\x82\xB7";

void Report(char* report, size_t report_size, const char* text) {
  if (report && report_size) CopyBounded(report, report_size, text);
}

// The name field of a difference picture: up to `n` bytes, ending at the
// first zero byte or at the field's end, whichever comes first. An unusable
// name is still kept as far as it fits, for the missing-base message.
BaseNameState ReadBaseName(const uint8_t* field, size_t n, char* out) {
  size_t length = 0;
  while (length < n && field[length] != 0) ++length;
  const size_t kept = length < kPictureBaseNameMax ? length : kPictureBaseNameMax;
  std::memcpy(out, field, kept);
  out[kept] = 0;
  if (length == 0 || length > kPictureBaseNameMax) return BaseNameState::Unusable;
  // A base lies next to the picture: a folder or drive in the name is refused.
  // The scan steps by characters, since a trail byte may equal '\\'.
  if (FindChar(out, '\\') || FindChar(out, '/') || FindChar(out, ':')) {
    return BaseNameState::Unusable;
  }
  return BaseNameState::Named;
}

// Displacements of the table converted to linear pixel offsets for one
// picture width. 0 marks an entry that does not point backwards (narrow
// pictures), which no valid stream uses.
template <size_t N>
void LinearOffsets(const Displacement (&table)[N], int64_t width, int64_t* out) {
  for (size_t k = 0; k < N; ++k) {
    int64_t d = table[k].dx + table[k].dy * width;
    out[k] = d < 0 ? d : 0;
  }
}

// Copies `len` bytes from `dst - dist` to `dst` in increasing order, so that
// a source overlapping the destination repeats its bytes.
inline void BackCopy(uint8_t* dst, size_t dist, size_t len) {
  const uint8_t* src = dst - dist;
  if (dist >= len) {
    std::memcpy(dst, src, len);
    return;
  }
  if (dist == 1) {
    std::memset(dst, *src, len);
    return;
  }
  // Each chunk of `dist` bytes reads only bytes already written.
  for (size_t done = 0; done < len; done += dist) {
    size_t chunk = len - done < dist ? len - done : dist;
    std::memcpy(dst + done, src + done, chunk);
  }
}

// Fast path for short tokens: moves 16 bytes through a temporary when the
// buffers have room. Only the first `len` bytes are meant; the rest are
// overwritten by the tokens that follow (or cleared when the stream breaks).
constexpr size_t kBlock = 16;
inline void Copy16(uint8_t* dst, const uint8_t* src) {
  uint8_t block[kBlock];
  std::memcpy(block, src, kBlock);
  std::memcpy(dst, block, kBlock);
}

// The two codings differ in pixel size and in how a copy control splits
// into displacement index and count.
template <size_t kBpp>
struct Coding;
template <>
struct Coding<3> {
  static constexpr uint32_t kCountMask = 3, kIndexShift = 2, kIndexMask = 0x1F;
  static constexpr uint32_t kShortMin = 1, kLongMin = 4;
};
template <>
struct Coding<1> {
  static constexpr uint32_t kCountMask = 7, kIndexShift = 3, kIndexMask = 0x0F;
  static constexpr uint32_t kShortMin = 3, kLongMin = 10;
};

// Decodes `total` pixels into `out` (unpadded). Returns the number of pixels
// written before the stream ended or broke (the bytes after them are zero);
// `total` when it is complete.
template <size_t kBpp>
uint64_t DecodeStream(const int64_t* offsets, const uint8_t* in, size_t in_size, uint8_t* out,
                      uint64_t total) {
  using C = Coding<kBpp>;
  if (in_size < kBpp) return 0;
  const uint8_t* ip = in;
  const uint8_t* const in_end = in + in_size;
  uint8_t* op = out;
  uint8_t* const out_end = out + total * kBpp;
  std::memcpy(op, ip, kBpp);  // the first pixel is raw
  ip += kBpp;
  op += kBpp;
  while (op < out_end) {
    if (ip >= in_end) break;
    const uint32_t c = *ip++;
    if (c < 0x80) {
      size_t count = c + 1;
      if (c == 0x7F) {
        if (in_end - ip < 2) break;
        count = size_t{ReadU16(ip)} + 128;
        ip += 2;
      }
      const size_t len = count * kBpp;
      if (len > size_t(out_end - op) || len > size_t(in_end - ip)) break;
      if (len <= kBlock && size_t(out_end - op) >= kBlock && size_t(in_end - ip) >= kBlock) {
        Copy16(op, ip);
      } else {
        std::memcpy(op, ip, len);
      }
      ip += len;
      op += len;
      continue;
    }
    const uint32_t low = c & C::kCountMask;
    size_t count = low + C::kShortMin;
    if (low == C::kCountMask) {
      if (in_end - ip < 2) break;
      count = size_t{ReadU16(ip)} + C::kLongMin;
      ip += 2;
    }
    const int64_t offset = offsets[(c >> C::kIndexShift) & C::kIndexMask];
    const size_t dist = size_t(-offset) * kBpp;
    const size_t len = count * kBpp;
    // The source must lie inside the decoded part of the picture.
    if (offset == 0 || dist > size_t(op - out) || len > size_t(out_end - op)) break;
    if (dist >= len && len <= kBlock && size_t(out_end - op) >= kBlock) {
      Copy16(op, op - dist);
    } else if (len <= kBlock) {
      const uint8_t* src = op - dist;  // op[k - dist] would wrap the index
      for (size_t k = 0; k < len; ++k) op[k] = src[k];
    } else {
      BackCopy(op, dist, len);
    }
    op += len;
  }
  if (op < out_end) std::memset(op, 0, size_t(out_end - op));
  return uint64_t(op - out) / kBpp;
}

// Moves the rows of an unpadded picture to their stride, last row first, and
// clears each row's padding.
void SpreadRows(uint8_t* pixels, size_t row_bytes, size_t stride, size_t height) {
  if (row_bytes == stride) return;
  for (size_t y = height; y-- > 0;) {
    std::memmove(pixels + y * stride, pixels + y * row_bytes, row_bytes);
    std::memset(pixels + y * stride + row_bytes, 0, stride - row_bytes);
  }
}

}  // namespace

PictureFormat PictureMagic(const uint8_t* data, size_t size) {
  if (!data || size < kPictureMagicSize) return PictureFormat::None;
  if (std::memcmp(data, kMagicFullColour, kPictureMagicSize) == 0) return PictureFormat::FullColour;
  if (std::memcmp(data, kMagicDifference, kPictureMagicSize) == 0) return PictureFormat::Difference;
  if (std::memcmp(data, kMagicPalette, kPictureMagicSize) == 0) return PictureFormat::Palette;
  return PictureFormat::None;
}

int32_t PictureStride(uint32_t width, int32_t bits) {
  if (width == 0 || width > kPictureSizeCap) return 0;
  uint32_t row = bits == 24 ? width * 3 : bits == 8 ? width : 0;
  return static_cast<int32_t>((row + 3) & ~3u);
}

PictureStatus ReadPictureHeader(const uint8_t* data, size_t size, PictureHeader* header,
                                char* report, size_t report_size) {
  *header = PictureHeader{};
  const PictureFormat format = PictureMagic(data, size);
  if (format == PictureFormat::None) {
    Report(report, report_size, kUnknownFormat);
    return PictureStatus::Refused;
  }
  if (size < kPictureCommonHeaderSize) {
    Report(report, report_size, kCutShort);
    return PictureStatus::Truncated;
  }
  header->format = format;
  header->width = ReadU32(data + 8);
  header->height = ReadU32(data + 12);
  header->data_size = ReadU32(data + 16);
  if (header->width == 0 || header->height == 0 || header->width > kPictureSizeCap ||
      header->height > kPictureSizeCap ||
      uint64_t(PictureStride(header->width, 24)) * header->height > kPictureMaxBytes) {
    if (report && report_size) {
      std::snprintf(report, report_size, kBadSize, header->width, header->height);
    }
    return PictureStatus::Refused;
  }
  uint64_t offset = kPictureCommonHeaderSize;
  if (format == PictureFormat::Palette) {
    offset = kPaletteHeaderSize;
    if (size < offset) {
      Report(report, report_size, kCutShort);
      return PictureStatus::Truncated;
    }
    header->palette = data + kPictureCommonHeaderSize;
  } else if (format == PictureFormat::Difference) {
    if (size < offset + 2) {
      Report(report, report_size, kCutShort);
      return PictureStatus::Truncated;
    }
    const uint16_t name_length = ReadU16(data + offset);
    offset += 2;
    if (size - offset < name_length) {
      Report(report, report_size, kCutShort);
      return PictureStatus::Truncated;
    }
    header->base_state = ReadBaseName(data + offset, name_length, header->base_name);
    offset += name_length;
  }
  header->stream_offset = static_cast<uint32_t>(offset);
  if (size - offset < header->data_size) {
    Report(report, report_size, kCutShort);
    return PictureStatus::Truncated;
  }
  return PictureStatus::Ok;
}

PictureStatus DecodePictureInto(const PictureHeader& header, const uint8_t* data, uint8_t* pixels,
                                int32_t stride, char* report, size_t report_size) {
  const bool palette = header.format == PictureFormat::Palette;
  const uint8_t* stream = data + header.stream_offset;
  const uint64_t total = uint64_t{header.width} * header.height;
  int64_t offsets[32];
  uint64_t written;
  if (palette) {
    LinearOffsets(kPaletteDisplacements, header.width, offsets);
    written = DecodeStream<1>(offsets, stream, header.data_size, pixels, total);
  } else {
    LinearOffsets(kFullColourDisplacements, header.width, offsets);
    written = DecodeStream<3>(offsets, stream, header.data_size, pixels, total);
  }
  SpreadRows(pixels, size_t{header.width} * (palette ? 1 : 3), static_cast<size_t>(stride),
             header.height);
  if (written == total) return PictureStatus::Ok;
  if (report && report_size) {
    std::snprintf(report, report_size, kBroken, static_cast<unsigned long long>(written),
                  static_cast<unsigned long long>(total));
  }
  return PictureStatus::Malformed;
}

PictureStatus DecodePicture(const uint8_t* data, size_t size, Raster* out, char* report,
                            size_t report_size) {
  *out = Raster{};
  PictureHeader header;
  PictureStatus status = ReadPictureHeader(data, size, &header, report, report_size);
  if (status != PictureStatus::Ok) return status;
  const bool palette = header.format == PictureFormat::Palette;
  out->width = static_cast<int32_t>(header.width);
  out->height = static_cast<int32_t>(header.height);
  out->bits = palette ? 8 : 24;
  out->stride = PictureStride(header.width, out->bits);
  out->pixels = static_cast<uint8_t*>(CheckedCalloc(size_t(out->stride), header.height));
  if (palette) {
    for (int i = 0; i < 256; ++i) {
      std::memcpy(out->palette[i], header.palette + i * 3, 3);
      out->palette[i][3] = 0;
    }
  }
  out->base_state = header.base_state;
  std::memcpy(out->base_name, header.base_name, sizeof out->base_name);
  return DecodePictureInto(header, data, out->pixels, out->stride, report, report_size);
}

void FreeRaster(Raster* raster) {
  CheckedFree(raster->pixels);
  *raster = Raster{};
}

void MergeDifference(uint8_t* pixels, int32_t stride, int32_t width, int32_t height,
                     const uint8_t* base, int32_t base_stride, int32_t base_width,
                     int32_t base_height) {
  const int32_t w = width < base_width ? width : base_width;
  const int32_t h = height < base_height ? height : base_height;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = pixels + size_t(y) * size_t(stride);
    const uint8_t* base_row = base + size_t(y) * size_t(base_stride);
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = row + x * 3;
      if (p[0] == kDifferenceKey[0] && p[1] == kDifferenceKey[1] && p[2] == kDifferenceKey[2]) {
        std::memcpy(p, base_row + x * 3, 3);
      }
    }
  }
}

}  // namespace vk
