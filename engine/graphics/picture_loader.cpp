/*
 * Turns a picture name into a file name and then into a page. LookupPicture picks the file; Load
 * serves it from the picture cache or sends it through Decode, which takes PNG files from the PNG
 * slot and hands the others to DecodePictureFile. A full-colour difference picture is merged with
 * its base, itself loaded through Load, before it enters the cache. Cache entries and the
 * remembered lookup go by base name, so folder and extension play no part in a match.
 */
#include "engine/graphics/picture_loader.h"

#include <cstdio>
#include <cstring>

#include "common/cp932.h"
#include "common/message_boxes.h"
#include "common/picture_codec.h"
#include "common/resource_lookup.h"
#include "engine/graphics/page.h"
#include "engine/graphics/picture_cache.h"
#include "engine/graphics/picture_files.h"
#include "engine/graphics/picture_messages.h"
#include "engine/graphics/png_loader.h"

namespace vk {
namespace {

struct LastLookup {
  bool valid = false;
  char base[kPictureNameSize] = {};
  char found[kPictureNameSize] = {};
};
LastLookup g_last;

bool EndsWithUnderscore(const char* text) {
  // A trail byte may be '_' (0x5F): find the last character by stepping.
  const char* last = nullptr;
  for (const char* p = text; *p; p += CharLength(p)) last = p;
  // An empty text leaves last null and gives false. The zero right after the underscore shows a
  // one-byte character, which lets DropLastChar cut a single byte.
  return last && last[0] == '_' && last[1] == 0;
}

void DropLastChar(char* text) {
  text[std::strlen(text) - 1] = 0;
}

const char* Extension(const char* file_name) {
  const char* dot = FindLastChar(BaseName(file_name), '.');
  return dot ? dot : "";
}

bool HasExtension(const char* file_name, const char* ext) {
  return CompareNoCase(Extension(file_name), ext) == 0;
}

bool JoinName(char* out, size_t size, const char* base, const char* ext) {
  const int n = std::snprintf(out, size, "%s%s", base, ext);
  // snprintf returns the length it wanted to write, so a name cut short fails here instead of
  // naming another file.
  return n > 0 && size_t(n) < size;
}

// bg.png for "bg"; for the mask name "bg_", bg.png with transparency.
bool PngExists(const char* base) {
  char png[kPictureNameSize];
  if (!EndsWithUnderscore(base))
    return JoinName(png, sizeof png, base, ".png") && ResourceExists(png);
  char plain[kPictureNameSize];
  CopyBounded(plain, sizeof plain, base);
  DropLastChar(plain);
  if (!JoinName(png, sizeof png, plain, ".png") || !ResourceExists(png)) return false;
  Page* colour = nullptr;
  Page* alpha = nullptr;
  // A mask inside bg.png can only be confirmed by decoding it, so this lookup fills the PNG slot,
  // and a load that follows can reuse the pages.
  return PngSlotPages(png, &colour, &alpha) && alpha != nullptr;
}

// The PNG slot's colour page for "bg.png", or its mask for "bg_.png"; the
// slot keeps it.
const Page* PngPage(const char* file_name) {
  char base[kPictureNameSize];
  PictureBaseName(file_name, base, sizeof base);
  const bool mask = EndsWithUnderscore(base);
  if (mask) DropLastChar(base);
  char png[kPictureNameSize];
  if (!JoinName(png, sizeof png, base, ".png")) return nullptr;
  Page* colour = nullptr;
  Page* alpha = nullptr;
  if (!PngSlotPages(png, &colour, &alpha)) return nullptr;
  return mask ? alpha : colour;
}

Page* LoadPng(const char* file_name) {
  const Page* source = PngPage(file_name);
  return source ? CopyPicturePage(source, false) : nullptr;
}

Page* Load(const char* file_name, bool shared, int depth);

// Takes the key-coloured pixels of a difference picture from its base.
void MergeBase(Page* page, const DifferenceBase& diff, int depth) {
  if (diff.state == BaseNameState::None) return;
  Page* base = nullptr;
  // At most eight bases are followed: depths 0 to 7 load one, depth 8 goes to the message. A
  // looping chain needs this stop, as a picture enters the cache only after its merge and is not
  // yet there to be found.
  if (diff.state == BaseNameState::Named && depth < kMaxDifferenceDepth &&
      ResourceExists(diff.name)) {
    base = Load(diff.name, true, depth + 1);
  }
  if (!base) {
    ErrorRetryBox(msg::kDifferenceBaseMissing, diff.name);
    return;
  }
  if (!base->indexed) {
    MergeDifference(page->pixels, page->stride, page->width, page->height, base->pixels,
                    base->stride, base->width, base->height);
  }
  ReleasePicture(base);
}

Page* Decode(const char* file_name, int depth) {
  if (HasExtension(file_name, ".png")) return LoadPng(file_name);
  DifferenceBase diff;
  const bool full_colour = IsFullColourPicture(file_name);
  Page* page = DecodePictureFile(file_name, !full_colour, &diff);
  if (page && full_colour) MergeBase(page, diff, depth);
  return page;
}

Page* Load(const char* file_name, bool shared, int depth) {
  char base[kPictureNameSize];
  PictureBaseName(file_name, base, sizeof base);
  // The match is by base name: once bg.rct has been cached, a request for bg.png gets the same
  // page.
  if (Page* cached = FindCachedPicture(base, true)) {
    if (!shared) return CopyPicturePage(cached, false);
    PinCachedPicture(cached);
    return cached;
  }
  Page* page = Decode(file_name, depth);
  if (page) InsertCachedPicture(base, page);
  return page;
}

}  // namespace

void PictureBaseName(const char* name, char* out, size_t out_size) {
  CopyBounded(out, out_size, BaseName(name ? name : ""));
  // Only the last dot counts, so a.b.png becomes a.b. The cast restores write access to the
  // caller's own buffer.
  if (char* dot = const_cast<char*>(FindLastChar(out, '.'))) *dot = 0;
}

bool PictureNameIsMask(const char* name) {
  char base[kPictureNameSize];
  PictureBaseName(name, base, sizeof base);
  return EndsWithUnderscore(base);
}

bool LookupPicture(const char* name, char* found, size_t found_size) {
  char base[kPictureNameSize];
  PictureBaseName(name, base, sizeof base);
  if (g_last.valid && CompareNoCase(g_last.base, base) == 0) {
    CopyBounded(found, found_size, g_last.found);
    return true;
  }
  CopyBounded(g_last.base, sizeof g_last.base, base);
  char candidate[kPictureNameSize];
  // Evaluation stops at the first hit, which leaves its name in candidate. For the mask bg_ that
  // name is bg_.png even though the file is bg.png; PngPage removes the underscore again at load
  // time.
  bool ok = (JoinName(candidate, sizeof candidate, base, ".png") && PngExists(base)) ||
            (JoinName(candidate, sizeof candidate, base, ".rct") && ResourceExists(candidate)) ||
            (JoinName(candidate, sizeof candidate, base, ".rc8") && ResourceExists(candidate));
  // An empty base name is refused even if a file named just .png exists.
  if (!ok || !base[0]) {
    g_last.valid = false;
    CopyBounded(found, found_size, base);
    return false;
  }
  g_last.valid = true;
  CopyBounded(g_last.found, sizeof g_last.found, candidate);
  CopyBounded(found, found_size, candidate);
  return true;
}

void ForgetLastLookup() {
  g_last = LastLookup{};
}

bool IsFullColourPicture(const char* file_name) {
  char base[kPictureNameSize];
  PictureBaseName(file_name, base, sizeof base);
  // A cached page answers by its real depth, whatever the extension says; otherwise .rct and a PNG
  // without the mask underscore count as 24-bit.
  if (const Page* cached = FindCachedPicture(base, false)) return !cached->indexed;
  if (HasExtension(file_name, ".rct")) return true;
  if (HasExtension(file_name, ".png")) return !EndsWithUnderscore(base);
  return false;
}

Page* LoadPictureCopy(const char* file_name) {
  return Load(file_name, false, 0);
}
Page* LoadPictureShared(const char* file_name) {
  return Load(file_name, true, 0);
}

void ReleasePicture(Page* page) {
  if (!page) return;
  if (!ReleaseCachedPicture(page)) ReleasePage(page, false);
}

int32_t PictureWidth(const char* file_name) {
  if (!HasExtension(file_name, ".png")) return PictureFileWidth(file_name);
  const Page* p = PngPage(file_name);
  // The slot may decode the whole file for this. A mask name whose PNG has no transparency yields
  // no page and so width 0.
  return p ? p->width : 0;
}

int32_t PictureHeight(const char* file_name) {
  if (!HasExtension(file_name, ".png")) return PictureFileHeight(file_name);
  const Page* p = PngPage(file_name);
  return p ? p->height : 0;
}

void ResetPictureState() {
  ForgetLastLookup();
  ForgetPictureHeader();
  ResetPngSlot();
  ClearPictureCache();
}

}  // namespace vk
