/*
 * Carries out the script's picture commands by name: finds the file, loads it, pairs it with its
 * mask and either hands over a new page or draws into an existing one. PageCreateFile works on
 * copies, while PicUnpack borrows shared pages and must return them with ReleasePicture on every
 * path after the load. A mask that is missing or does not fit does not stop either command; the
 * picture is then used without it.
 */
#include <cstring>

#include "common/cp932.h"
#include "engine/graphics/compositor.h"
#include "engine/graphics/copies.h"
#include "engine/graphics/graphics_report.h"
#include "engine/graphics/page.h"
#include "engine/graphics/picture_builtins.h"
#include "engine/graphics/picture_loader.h"
#include "engine/graphics/picture_messages.h"
#include "engine/script/script_error.h"

namespace vk {
namespace {

// Lookups of a missing picture that pic_len_x / pic_len_y make before they
// answer 1: each report's Retry looks again, and the count keeps a silent
// reporter from looping for ever.
constexpr int kLengthLookups = 3;

// The mask of a picture name: its base name with an underscore.
bool LookupMask(const char* name, char* found, size_t size) {
  char mask[kPictureNameSize];
  // One byte less than the buffer leaves room for the underscore, so base name bg01 becomes bg01_
  // with its terminator.
  PictureBaseName(name, mask, sizeof mask - 1);
  const size_t n = std::strlen(mask);
  mask[n] = '_';
  mask[n + 1] = 0;
  return LookupPicture(mask, found, size);
}

// A mask fits when it is 8-bit and exactly the picture's size; otherwise it
// is reported and not used.
bool MaskFits(const Page* picture, const Page* mask, const char* mask_name, const char* depth_text,
              const char* size_text) {
  if (!mask->indexed) {
    GraphicsReport(depth_text, mask_name);
    return false;
  }
  if (mask->width != picture->width || mask->height != picture->height) {
    GraphicsReport(size_text);
    return false;
  }
  return true;
}

Page* Placeholder(const char* name) {
  // A name such as face_.rc8 contains "_." and gives an 8-bit page, so the result has the depth of
  // a mask.
  const bool mask_name = std::strstr(name, "_.") != nullptr || PictureNameIsMask(name);
  return CreatePage(1, 1, mask_name ? 8 : 24, false);
}

}  // namespace

Page* PageCreateFile(const char* name, bool with_mask) {
  char found[kPictureNameSize];
  Page* page = LookupPicture(name, found, sizeof found) ? LoadPictureCopy(found) : nullptr;
  if (!page) {
    char base[kPictureNameSize];
    PictureBaseName(name, base, sizeof base);
    GraphicsReport(msg::kPageCreateFileMissing, base);
    return Placeholder(name);
  }
  char mask_file[kPictureNameSize];
  if (!with_mask || !LookupMask(name, mask_file, sizeof mask_file)) return page;
  Page* mask = LoadPictureCopy(mask_file);
  if (!mask) return page;
  if (MaskFits(page, mask, mask_file, msg::kWithAlfaMaskDepth, msg::kWithAlfaMaskSize)) {
    AttachAlphaPage(page, mask, true);
  } else {
    // Nothing refers to the rejected copy, so it would stay in the page list if it were not
    // released here.
    ReleasePage(mask, true);
  }
  return page;
}

void PicUnpack(uint32_t page_handle, const char* name, int32_t x, int32_t y) {
  Page* dst = FindPage(page_handle);
  if (!dst) {
    GraphicsReport(msg::kPicUnpackPageMissing);
    return;
  }
  char found[kPictureNameSize];
  if (!LookupPicture(name, found, sizeof found)) {
    GraphicsReport(msg::kPicUnpackFileMissing, found);
    return;
  }
  // Decided from the name found, before the picture is loaded.
  if (dst->indexed && IsFullColourPicture(found)) {
    GraphicsReport(msg::kPicUnpackInto8Bit, found);
    return;
  }
  Page* picture = LoadPictureShared(found);
  if (!picture) {
    GraphicsReport(msg::kPicUnpackFileMissing, found);
    return;
  }
  ClipRect rect = {0, 0, picture->width, picture->height};
  int32_t dx = x, dy = y;
  // A picture wholly off the page draws nothing, and its mask is neither looked up nor reported.
  if (!ClipCopy(picture, &rect, dst, &dx, &dy)) {
    ReleasePicture(picture);
    return;
  }
  char mask_file[kPictureNameSize];
  Page* mask =
      LookupMask(name, mask_file, sizeof mask_file) ? LoadPictureShared(mask_file) : nullptr;
  if (mask &&
      MaskFits(picture, mask, mask_file, msg::kPicUnpackMaskDepth, msg::kPicUnpackMaskSize)) {
    MaskedCopy(picture, mask, rect, dst, dx, dy, 0);
  } else {
    PlainCopy(picture, rect, dst, dx, dy);
  }
  ReleasePicture(mask);
  ReleasePicture(picture);
  // Only the clipped part is marked: a picture 100 wide drawn at x = -30 on a page at least 70
  // wide leaves dx = 0, rect.x = 30 and rect.w = 70.
  MarkDirty(dst, ClipRect{dx, dy, rect.w, rect.h});
}

int32_t PicLength(const char* name, bool height) {
  char found[kPictureNameSize];
  // Outside Release mode, three failed look-ups make three reports before the answer 1; in Release
  // mode the first failure ends the loop.
  for (int attempt = 0; attempt < kLengthLookups; ++attempt) {
    if (LookupPicture(name, found, sizeof found)) {
      return height ? PictureHeight(found) : PictureWidth(found);
    }
    if (GetRunMode() == RunMode::Release) break;  // silent: no box to retry from
    GraphicsReport(msg::kPicLenMissing, found);
  }
  return 1;
}

bool PicIsExist(const char* name) {
  char found[kPictureNameSize];
  return LookupPicture(name, found, sizeof found);
}

}  // namespace vk
