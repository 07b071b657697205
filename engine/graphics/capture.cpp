/*
 * Turns pixels held in memory into image files along two paths. SaveScreenCapture takes the front
 * buffer, has EncodePageBmp build a complete BMP in one block and writes it. WriteWindowCapturePng
 * takes the window's image, has EncodeImagePng convert it to RGB and run it through libpng, and
 * writes the result. Both encoders hand an owned block to their caller, and both paths end in
 * WriteWholeFile, which expects a CP932 path.
 */
#include "engine/graphics/capture.h"

#include <png.h>

#include <cstring>

#include "common/bytes.h"
#include "common/checked_alloc.h"
#include "common/cp932.h"
#include "common/message_boxes.h"
#include "engine/graphics/graphics_messages.h"
#include "engine/graphics/presenter.h"

namespace vk {
namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
constexpr size_t kPaletteBytes = 256 * 4;

// The flush is part of the test because buffered bytes can still fail to reach the file after a
// full-length write. The file is closed on either outcome.
bool WriteWholeFile(const char* cp932_path, const uint8_t* bytes, size_t size) {
  plat::File* f = plat::file_open(cp932_path, "wb");
  if (f == nullptr) return false;
  const bool ok = plat::file_write(f, bytes, size) == size && plat::file_flush(f);
  plat::file_close(f);
  return ok;
}

// A growing byte block that libpng writes into. Plain data only: libpng
// reports errors with longjmp, which must not skip destructors.
struct PngSink {
  uint8_t* data;
  size_t size;
  size_t capacity;
};

// The block grows to twice its capacity plus the new length plus 4096, so the new bytes fit after
// one step and small writes seldom reallocate: a first write of 8 bytes gives 0 * 2 + 8 + 4096 =
// 4104.
void PngWrite(png_structp png, png_bytep bytes, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (sink->size + length > sink->capacity) {
    size_t capacity = sink->capacity * 2 + length + 4096;
    sink->data = static_cast<uint8_t*>(CheckedRealloc(sink->data, capacity));
    sink->capacity = capacity;
  }
  std::memcpy(sink->data + sink->size, bytes, length);
  sink->size += length;
}

// Memory needs no flushing, but a null callback would make libpng use its default, which treats
// the io pointer as a FILE.
void PngFlush(png_structp) {}

// Rows in RGB order for libpng; `rows` must hold width * 3 * height bytes.
void ImageToRgb(const plat::Image& image, uint8_t* rgb) {
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* s = image.pixels + static_cast<size_t>(y) * image.stride;
    uint8_t* d = rgb + static_cast<size_t>(y) * image.width * 3;
    for (int32_t x = 0; x < image.width; ++x, d += 3) {
      // Palette entries take 4 bytes and begin blue, green, red like 24-bit pixels, so one swap
      // serves both depths: index 5 reads bytes 20 to 22, and byte 22 becomes red.
      const uint8_t* bgr = image.bits == 8 ? image.palette + 4 * s[x] : s + 3 * x;
      d[0] = bgr[2];
      d[1] = bgr[1];
      d[2] = bgr[0];
    }
  }
}

// The libpng part, in C style: nothing here has a destructor.
bool EncodeRgbPng(const uint8_t* rgb, int32_t width, int32_t height, PngSink* sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // Later libpng errors jump back here with a nonzero value, so one cleanup covers a failed info
  // struct and a failed write. Bytes already in the sink stay there for the caller to free.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, sink, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

uint8_t* EncodePageBmp(const Page* page, size_t* size) {
  const size_t image_bytes = static_cast<size_t>(page->stride) * page->height;
  const size_t palette = page->indexed ? kPaletteBytes : 0;
  const size_t offset = kFileHeader + kInfoHeader + palette;
  const size_t total = offset + image_bytes + 2;
  // An 8-bit page of stride 640 and height 480 gives offset 14 + 40 + 1024 = 1078 and total 1078 +
  // 307200 + 2 = 308280. The zeroed block supplies the header fields not written below and the two
  // closing bytes.
  auto* out = static_cast<uint8_t*>(CheckedCalloc(1, total));
  out[0] = 'B';
  out[1] = 'M';
  WriteU32(out + 2, static_cast<uint32_t>(total));
  WriteU32(out + 10, static_cast<uint32_t>(offset));
  uint8_t* info = out + kFileHeader;
  WriteU32(info, 40);
  WriteU32(info + 4, static_cast<uint32_t>(page->width));
  WriteU32(info + 8, static_cast<uint32_t>(page->height));
  WriteU16(info + 12, 1);
  WriteU16(info + 14, page->indexed ? 8 : 24);
  WriteU32(info + 32, page->indexed ? 256 : 0);
  if (page->indexed) std::memcpy(info + kInfoHeader, page->palette, kPaletteBytes);
  uint8_t* rows = out + offset;
  for (int32_t y = 0; y < page->height; ++y) {
    std::memcpy(rows + static_cast<size_t>(page->height - 1 - y) * page->stride, PageRow(page, y),
                static_cast<size_t>(page->stride));
  }
  *size = total;
  return out;
}

int32_t SaveScreenCapture(const char* path) {
  const Page* page = FrontBuffer();
  if (page == nullptr || page->alpha != nullptr) return -1;
  if (std::strlen(path) >= kCapturePathLimit) {
    WarningBox("%s", msg::kCaptureNameTooLong);
    return -1;
  }
  size_t size = 0;
  uint8_t* bytes = EncodePageBmp(page, &size);
  const bool ok = WriteWholeFile(path, bytes, size);
  CheckedFree(bytes);
  return ok ? 0 : -1;
}

void FormatCaptureFileName(const char* base, const plat::CalendarTime& t, char* out,
                           size_t out_size) {
  // "%s(%s年%s月%s日 %s時%s分%s秒).bmp" with two-digit fields.
  static const char kYear[] = "\x94\x4E", kMonth[] = "\x8C\x8E", kDay[] = "\x93\xFA",
                    kHour[] = "\x8E\x9E", kMinute[] = "\x95\xAA", kSecond[] = "\x95\x62";
  const int fields[6] = {t.year % 100, t.month, t.day, t.hour, t.minute, t.second};
  const char* units[6] = {kYear, kMonth, kDay, kHour, kMinute, kSecond};
  if (out_size == 0) return;
  size_t n = 0;
  // Whole characters only: a double-byte character is never split.
  bool full = false;
  // Once a character does not fit, `full` stays set, so no later, shorter piece is appended after
  // a gap. One byte is kept for the terminator: with out_size 10 and n 8, a double-byte character
  // needs 8 + 2 + 1 = 11 and is dropped.
  auto put = [&](const char* text) {
    while (!full && *text != '\0') {
      const size_t len = CharLength(text);
      if (n + len + 1 > out_size) {
        full = true;
        break;
      }
      for (size_t k = 0; k < len; ++k) out[n++] = *text++;
    }
  };
  put(base);
  put("(");
  for (int i = 0; i < 6; ++i) {
    const char digits[3] = {static_cast<char>('0' + fields[i] / 10 % 10),
                            static_cast<char>('0' + fields[i] % 10), '\0'};
    put(digits);
    put(units[i]);
    if (i == 2) put(" ");
  }
  put(").bmp");
  out[n] = '\0';
}

uint8_t* EncodeImagePng(const plat::Image& image, size_t* size) {
  // Tested before the sides are multiplied into an allocation size.
  if (image.width < 1 || image.height < 1 || !PageSizeAllowed(image.width, image.height)) {
    return nullptr;
  }
  if (image.bits == 8 && image.palette == nullptr) return nullptr;
  auto* rgb = static_cast<uint8_t*>(
      CheckedAlloc(static_cast<size_t>(image.width) * 3 * static_cast<size_t>(image.height)));
  ImageToRgb(image, rgb);
  PngSink sink{nullptr, 0, 0};
  const bool ok = EncodeRgbPng(rgb, image.width, image.height, &sink);
  CheckedFree(rgb);
  if (!ok) {
    // A failed encode may have filled part of the sink, so its block is freed here; on success it
    // passes to the caller.
    CheckedFree(sink.data);
    return nullptr;
  }
  *size = sink.size;
  return sink.data;
}

bool WriteWindowCapturePng(const char* utf8_path) {
  FlushPendingPaint();
  plat::Window* window = PresenterWindow();
  plat::Image image{};
  if (window == nullptr || !plat::window_image(window, &image)) return false;
  char path[1024];
  if (plat::utf8_to_cp932(utf8_path, path, sizeof path) < 0) return false;
  size_t size = 0;
  uint8_t* png = EncodeImagePng(image, &size);
  if (png == nullptr) return false;
  const bool ok = WriteWholeFile(path, png, size);
  CheckedFree(png);
  return ok;
}

}  // namespace vk
