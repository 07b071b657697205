/*
 * Decodes a PNG into a 24-bit colour page and, where the image carries transparency, an 8-bit mask
 * page. DecodePngFile and DecodePngBytes set up a PngSource for a stream or for memory; both run
 * DecodePngStream, which pulls bytes through ReadSource and spreads the rows over the pages with
 * ConvertRow. A libpng error goes through KeepError, which stores the text in the PngSource and
 * jumps back into DecodePngStream for cleanup. PngSlotPages keeps the result for one file name, so
 * a picture and its mask can come from a single decode.
 */
#include "engine/graphics/png_loader.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "common/checked_alloc.h"
#include "common/cp932.h"
#include "common/message_boxes.h"
#include "common/picture_codec.h"
#include "common/resource_lookup.h"
#include "engine/graphics/page.h"
#include "engine/graphics/picture_messages.h"
#include "platform/platform.h"

namespace vk {
namespace {

// What the libpng callbacks share with the decoder. Plain data only: libpng
// leaves the decoder by longjmp, which would skip destructors.
struct PngSource {
  ResStream* stream;     // a file, or
  const uint8_t* bytes;  // bytes in memory
  size_t size;
  size_t at;
  char message[128];
};

void ReadSource(png_structp png, png_bytep out, size_t size) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  size_t got = 0;
  if (source->stream) {
    got = ResRead(source->stream, out, size);
  } else if (source->size - source->at >= size) {
    // The read position never passes the size, so the subtraction cannot wrap. With 2 bytes left
    // and 4 asked for, nothing is copied and the check below raises an error.
    std::memcpy(out, source->bytes + source->at, size);
    source->at += size;
    got = size;
  }
  if (got != size) png_error(png, "read past the end of the file");
}

void KeepError(png_structp png, png_const_charp text) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  CopyBounded(source->message, sizeof source->message, text ? text : "");
  // libpng requires its error handler not to return; the jump lands at the setjmp in
  // DecodePngStream, which then yields 1.
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// The decoded rows' pixel conversion: one PNG row into page row y at the
// positions x0, x0 + dx, ... (the whole row for non-interlaced images).
struct RowTarget {
  int colour_type;
  const uint8_t (*palette)[3];  // 256 entries, blue, green, red, padded black
  const uint8_t* palette_mask;  // 256 mask values
  bool has_key;
  uint8_t key[3];  // blue, green, red (grey: key[0])
};

void ConvertRow(const RowTarget& t, const uint8_t* in, uint32_t count, uint8_t* colour,
                uint8_t* mask, uint32_t x0, uint32_t dx) {
  // In the first Adam7 pass of a 20-pixel row, x0 is 0 and dx is 8, so the three pixels read land
  // in columns 0, 8 and 16.
  for (uint32_t i = 0, x = x0; i < count; ++i, x += dx) {
    uint8_t* c = colour + size_t(x) * 3;
    uint8_t m = 0;
    switch (t.colour_type) {
      case PNG_COLOR_TYPE_RGB: {
        const uint8_t* p = in + i * 3;  // blue, green, red (png_set_bgr)
        c[0] = p[0], c[1] = p[1], c[2] = p[2];
        if (t.has_key && p[0] == t.key[0] && p[1] == t.key[1] && p[2] == t.key[2]) m = 255;
        break;
      }
      case PNG_COLOR_TYPE_RGB_ALPHA: {
        const uint8_t* p = in + i * 4;
        c[0] = p[0], c[1] = p[1], c[2] = p[2];
        // PNG alpha counts opacity, the mask counts transparency: alpha 255 becomes 0, alpha 64
        // becomes 191.
        m = uint8_t(255 - p[3]);
        break;
      }
      case PNG_COLOR_TYPE_PALETTE: {
        const uint8_t index = in[i];
        std::memcpy(c, t.palette[index], 3);
        m = t.palette_mask[index];
        break;
      }
      case PNG_COLOR_TYPE_GRAY:
        c[0] = c[1] = c[2] = in[i];
        if (t.has_key && in[i] == t.key[0]) m = 255;
        break;
      default:  // grey with alpha
        c[0] = c[1] = c[2] = in[i * 2];
        m = uint8_t(255 - in[i * 2 + 1]);
        break;
    }
    if (mask) mask[x] = m;
  }
}

bool AcceptedColourType(int type) {
  return type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA ||
         type == PNG_COLOR_TYPE_PALETTE || type == PNG_COLOR_TYPE_GRAY ||
         type == PNG_COLOR_TYPE_GRAY_ALPHA;
}

// Palette and transparency of the image, with a full 256-entry palette
// (entries the file does not give stay black) so that no index reads past it.
void ReadPaletteAndKey(png_structp png, png_infop info, int colour_type, uint8_t (*palette)[3],
                       uint8_t* palette_mask, RowTarget* t) {
  png_colorp entries = nullptr;
  int count = 0;
  if (colour_type == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &entries, &count)) {
    // The entries are stored blue first by hand, to match the order png_set_bgr gives RGB rows.
    for (int i = 0; i < count && i < 256; ++i) {
      palette[i][0] = entries[i].blue;
      palette[i][1] = entries[i].green;
      palette[i][2] = entries[i].red;
    }
  }
  png_bytep alpha = nullptr;
  int alpha_count = 0;
  png_color_16p key = nullptr;
  if (!png_get_tRNS(png, info, &alpha, &alpha_count, &key)) return;
  if (colour_type == PNG_COLOR_TYPE_PALETTE && alpha) {
    // tRNS may cover fewer entries than the palette; the rest keep mask 0, which is opaque.
    for (int i = 0; i < alpha_count && i < 256; ++i) palette_mask[i] = uint8_t(255 - alpha[i]);
  } else if (key) {
    t->has_key = true;
    if (colour_type == PNG_COLOR_TYPE_GRAY) {
      // The key has 16-bit fields, but only images of depth 8 come this far, so the low byte holds
      // the value.
      t->key[0] = uint8_t(key->gray);
    } else {
      t->key[0] = uint8_t(key->blue), t->key[1] = uint8_t(key->green),
      t->key[2] = uint8_t(key->red);
    }
  }
}

// The libpng part, kept free of objects with destructors: libpng reports
// errors by longjmp back to the setjmp below. Everything the error path
// frees is volatile, so its value after the jump is the last one stored.
bool DecodePngStream(PngSource* source, Page** colour_out, Page** alpha_out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, source, KeepError, IgnoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  Page* volatile colour = nullptr;
  Page* volatile alpha = nullptr;
  uint8_t* volatile row = nullptr;
  uint8_t palette[256][3];
  uint8_t palette_mask[256];
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    CheckedFree(row);
    if (alpha) ReleasePage(alpha, true);
    if (colour) ReleasePage(colour, true);
    return false;
  }
  png_set_user_limits(png, kPageMaxSide, kPageMaxSide);
  png_set_read_fn(png, source, ReadSource);
  png_set_bgr(png);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour_type = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour_type, &interlace, nullptr, nullptr);
  // Refuses 16-bit samples and palettes packed below 8 bits, since ConvertRow reads one byte per
  // sample. png_error does not return: it ends in the cleanup above.
  if (depth != 8 || !AcceptedColourType(colour_type) ||
      (interlace != PNG_INTERLACE_NONE && interlace != PNG_INTERLACE_ADAM7)) {
    png_error(png, "unsupported PNG format");
  }
  if (!PageSizeAllowed(width, height)) png_error(png, "PNG too large");
  std::memset(palette, 0, sizeof palette);
  std::memset(palette_mask, 0, sizeof palette_mask);
  RowTarget target = {colour_type, palette, palette_mask, false, {0, 0, 0}};
  ReadPaletteAndKey(png, info, colour_type, palette, palette_mask, &target);
  const bool has_alpha = png_get_valid(png, info, PNG_INFO_tRNS) ||
                         colour_type == PNG_COLOR_TYPE_RGB_ALPHA ||
                         colour_type == PNG_COLOR_TYPE_GRAY_ALPHA;
  // Must come before png_get_rowbytes, which then reports the row size with the transformations
  // applied. The buffer fits a full-width row, which is enough for the narrower interlace passes
  // too.
  png_read_update_info(png, info);
  row = static_cast<uint8_t*>(CheckedAlloc(png_get_rowbytes(png, info)));
  colour = CreatePage(int32_t(width), int32_t(height), 24, true);
  if (has_alpha) alpha = CreatePage(int32_t(width), int32_t(height), 8, true);
  // png_set_interlace_handling is not called, so libpng delivers each Adam7 pass as a small image
  // of its own, and the loop here places its pixels.
  const int passes = interlace == PNG_INTERLACE_ADAM7 ? 7 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const bool adam7 = passes == 7;
    // libpng skips interlace passes that hold no pixels.
    const uint32_t cols = adam7 ? PNG_PASS_COLS(width, pass) : width;
    const uint32_t rows = adam7 ? PNG_PASS_ROWS(height, pass) : height;
    // A 4-pixel-wide image has no columns in the second pass, which starts at column 4; calling
    // png_read_row for it would consume a row of a later pass.
    if (cols == 0 || rows == 0) continue;
    const uint32_t x0 = adam7 ? PNG_PASS_START_COL(pass) : 0;
    const uint32_t dx = adam7 ? PNG_PASS_COL_OFFSET(pass) : 1;
    const uint32_t y0 = adam7 ? PNG_PASS_START_ROW(pass) : 0;
    const uint32_t dy = adam7 ? PNG_PASS_ROW_OFFSET(pass) : 1;
    for (uint32_t r = 0; r < rows; ++r) {
      png_read_row(png, row, nullptr);
      // The third Adam7 pass starts at row 4 with a step of 8, so its rows go to 4, 12, 20 and so
      // on.
      const int32_t y = int32_t(y0 + r * dy);
      ConvertRow(target, row, cols, PageRow(colour, y), alpha ? PageRow(alpha, y) : nullptr, x0,
                 dx);
    }
  }
  // The outputs are written only after the last step that can raise an error, so a failure leaves
  // both null as the callers set them.
  png_destroy_read_struct(&png, &info, nullptr);
  CheckedFree(row);
  *colour_out = colour;
  *alpha_out = alpha;
  return true;
}

// Holds one decode result, failure included: while a broken file's name stays here, asking for it
// again returns false without decoding or showing the box a second time. The name is kept
// upper-cased.
struct PngSlot {
  char name[kPictureBaseNameMax + 1];
  Page* colour;
  Page* alpha;
  bool ok;
};
PngSlot g_slot;

}  // namespace

bool DecodePngFile(const char* file_name, Page** colour, Page** alpha, char* message,
                   uint32_t message_size) {
  *colour = *alpha = nullptr;
  if (message && message_size) message[0] = 0;
  PngSource source = {FfopenTry(file_name, "rb"), nullptr, 0, 0, {}};
  if (!source.stream) return false;
  const bool ok = DecodePngStream(&source, colour, alpha);
  // DecodePngStream returns normally even after a libpng error, so the stream is closed on both
  // outcomes.
  ResClose(source.stream);
  if (message && message_size) CopyBounded(message, message_size, source.message);
  return ok;
}

bool DecodePngBytes(const uint8_t* data, size_t size, Page** colour, Page** alpha, char* message,
                    uint32_t message_size) {
  *colour = *alpha = nullptr;
  PngSource source = {nullptr, data, size, 0, {}};
  const bool ok = DecodePngStream(&source, colour, alpha);
  if (message && message_size) CopyBounded(message, message_size, source.message);
  return ok;
}

bool PngSlotPages(const char* file_name, Page** colour, Page** alpha) {
  char upper[kPictureBaseNameMax + 1];
  CopyBounded(upper, sizeof upper, file_name);
  UpperCp932(upper);
  if (std::strcmp(upper, g_slot.name) != 0) {
    ResetPngSlot();
    CopyBounded(g_slot.name, sizeof g_slot.name, upper);
    g_slot.ok = DecodePngFile(file_name, &g_slot.colour, &g_slot.alpha, nullptr, 0);
    if (!g_slot.ok) {
      plat::message_box(BoxOwner(), msg::kPngError, msg::kPngError,
                        plat::MB_OK | plat::MB_ICONERROR);
    }
  }
  *colour = g_slot.colour;
  *alpha = g_slot.alpha;
  return g_slot.ok;
}

void ResetPngSlot() {
  // The forced release matches the resident pages DecodePngStream made. Pointers handed out by
  // PngSlotPages must not be used after this, which also runs when a different name is requested.
  if (g_slot.alpha) ReleasePage(g_slot.alpha, true);
  if (g_slot.colour) ReleasePage(g_slot.colour, true);
  g_slot = PngSlot{};
}

}  // namespace vk
