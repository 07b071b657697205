/*
 * Turns picture files into pages and answers size questions from a one-file header cache.
 * DecodePictureFile reads the whole file, checks format and size, creates the page and decodes
 * into its pixels. The size queries read only the start of the file, and only when g_header does
 * not already hold that name. Both paths refill g_header, so asking for a size right after a
 * decode need not open the file again.
 */
#include "engine/graphics/picture_files.h"

#include <cstring>

#include "common/bytes.h"
#include "common/checked_alloc.h"
#include "common/cp932.h"
#include "common/resource_lookup.h"
#include "engine/graphics/graphics_report.h"
#include "engine/graphics/page.h"
#include "engine/graphics/picture_messages.h"

namespace vk {
namespace {

// Reads beyond the first attempt when the file comes up shorter than its
// header says (a file being replaced, a flaky drive).
constexpr int kShortReadRetries = 2;

struct HeaderCache {
  char name[kPictureBaseNameMax + 1] = {};
  bool valid = false;
  int32_t width = 0;
  int32_t height = 0;
};
HeaderCache g_header;

void RememberHeader(const char* file_name, uint32_t width, uint32_t height) {
  CopyBounded(g_header.name, sizeof g_header.name, file_name);
  g_header.valid = true;
  g_header.width = static_cast<int32_t>(width);
  g_header.height = static_cast<int32_t>(height);
}

void ReportDecoder(const char* file_name, const char* report) {
  char text[512];
  size_t used = CopyBounded(text, sizeof text, msg::kPicturePrefix);
  CopyBounded(text + used, sizeof text - used, report);
  GraphicsReport(text, file_name);
}

bool WantedFormat(PictureFormat format, bool palette) {
  return palette ? format == PictureFormat::Palette
                 : format == PictureFormat::FullColour || format == PictureFormat::Difference;
}

// Reads the whole file and checks its header; retries short files.
bool ReadChecked(const char* file_name, uint8_t** data, PictureHeader* header, char* report,
                 size_t report_size) {
  // A file that cannot be read ends the loop at once, and so does a refused header; other failures
  // are read again, up to three attempts in all. On success the caller owns *data and must free
  // it; after a failed header check it is already freed.
  for (int attempt = 0; attempt <= kShortReadRetries; ++attempt) {
    size_t size = 0;
    if (!ResourceReadAll(file_name, data, &size)) return false;
    PictureStatus status = ReadPictureHeader(*data, size, header, report, report_size);
    if (status == PictureStatus::Ok) return true;
    // Another format is no picture of ours, and not worth a report.
    if (PictureMagic(*data, size) == PictureFormat::None) report[0] = 0;
    CheckedFree(*data);
    *data = nullptr;
    if (status == PictureStatus::Refused) break;
  }
  return false;
}

bool ReadSizes(const char* file_name) {
  ResStream* s = FfopenTry(file_name, "rb");
  if (!s) return false;
  uint8_t head[kPaletteHeaderSize] = {};
  const size_t got = ResRead(s, head, sizeof head);
  ResClose(s);
  // A file shorter than the buffer is accepted as long as the common header was read.
  if (got < kPictureCommonHeaderSize || PictureMagic(head, got) == PictureFormat::None) {
    return false;
  }
  const uint32_t w = ReadU32(head + 8), h = ReadU32(head + 12);
  if (w == 0 || h == 0 || w > kPictureSizeCap || h > kPictureSizeCap) return false;
  RememberHeader(file_name, w, h);
  return true;
}

int32_t CachedSize(const char* file_name, bool height) {
  if (!file_name) return 0;
  if (!g_header.valid || std::strcmp(g_header.name, file_name) != 0) {
    // Emptied first, so a failed read cannot leave another file's sizes behind. Failures are not
    // remembered: the next query opens the file again.
    g_header = HeaderCache{};
    if (!ReadSizes(file_name)) return 0;
  }
  return height ? g_header.height : g_header.width;
}

}  // namespace

Page* DecodePictureFile(const char* file_name, bool palette, DifferenceBase* base) {
  *base = DifferenceBase{};
  uint8_t* data = nullptr;
  PictureHeader header;
  char report[256] = {};
  if (!ReadChecked(file_name, &data, &header, report, sizeof report)) {
    // The report is still empty when the first read fails or the file has another format, and then
    // nothing is shown.
    if (report[0]) ReportDecoder(file_name, report);
    return nullptr;
  }
  // The size must be tested before CreatePage, which would answer an oversized request with a 1x1
  // page while the decoder still receives the original header. A wrong format or size returns
  // nullptr without a report.
  if (!WantedFormat(header.format, palette) || !PageSizeAllowed(header.width, header.height)) {
    CheckedFree(data);
    return nullptr;
  }
  RememberHeader(file_name, header.width, header.height);
  Page* page = CreatePage(int32_t(header.width), int32_t(header.height), palette ? 8 : 24, false);
  if (palette) {
    for (int i = 0; i < 256; ++i) {
      // The header stores blue, green, red triples: entry 2 comes from bytes 6, 7 and 8.
      page->palette[i] = PaletteEntry{header.palette[i * 3], header.palette[i * 3 + 1],
                                      header.palette[i * 3 + 2], 0};
    }
  }
  if (DecodePictureInto(header, data, page->pixels, page->stride, report, sizeof report) !=
      PictureStatus::Ok) {
    ReportDecoder(file_name, report);
  }
  CheckedFree(data);
  // Filled in only once a page exists; the reset at the top leaves base empty on both nullptr
  // returns.
  base->state = header.base_state;
  std::memcpy(base->name, header.base_name, sizeof base->name);
  return page;
}

int32_t PictureFileWidth(const char* file_name) {
  return CachedSize(file_name, false);
}
int32_t PictureFileHeight(const char* file_name) {
  return CachedSize(file_name, true);
}

void ForgetPictureHeader() {
  g_header = HeaderCache{};
}

}  // namespace vk
