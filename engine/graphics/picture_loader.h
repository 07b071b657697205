// Pictures by name: lookup (PNG first, then ".rct", then ".rc8"), loading
// through the picture cache, difference pictures over their bases, and
// the masks that pair with pictures.
//
// A name's base name (no folder, no extension) is what counts. The mask of
// bg is bg_: a separate ".rct"/".rc8" file, or the alpha channel of bg.png.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

struct Page;

// Longest difference base chain followed (a picture over a base over a
// base ...); deeper chains, and chains that loop, stop with the
// missing-base message.
constexpr int kMaxDifferenceDepth = 8;

constexpr size_t kPictureNameSize = 264;  // base name + extension + zero

// The base name of a picture name: without folder and extension.
void PictureBaseName(const char* name, char* out, size_t out_size);

// Whether a name's base name ends with the mask underscore ("bg_").
bool PictureNameIsMask(const char* name);

// Finds the file behind a picture name: "bg.png", "bg.rct" or "bg.rc8".
// Not found: false, and `found` holds the bare base name. The answer for the
// last base name is remembered until a lookup fails.
bool LookupPicture(const char* name, char* found, size_t found_size);
void ForgetLastLookup();

// Whether a found file name loads as a 24-bit page.
bool IsFullColourPicture(const char* file_name);

// A new non-resident page owned by the caller, or nullptr when the file does
// not decode.
Page* LoadPictureCopy(const char* file_name);
// A page to be given back with ReleasePicture: the cached page itself (kept
// valid until then) or a decoded page. nullptr when the file does not decode.
Page* LoadPictureShared(const char* file_name);
void ReleasePicture(Page* page);

// Size of a found picture without keeping a page; 0 when it does not decode.
int32_t PictureWidth(const char* file_name);
int32_t PictureHeight(const char* file_name);

// Forgets the last lookup, the header cache and the PNG slot, and empties
// the picture cache (tests; shutdown).
void ResetPictureState();

}  // namespace vk
