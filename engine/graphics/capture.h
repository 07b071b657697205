// Screen captures: the front buffer as a BMP file (the menu's screen
// capture) and the window image as PNG (the control surface's captures).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/graphics/page.h"
#include "platform/platform.h"

namespace vk {

// Longest capture path accepted, in bytes.
inline constexpr size_t kCapturePathLimit = 192;

// The BMP file of a page: a 14-byte file header ("BM", offset of the
// pixels), the 40-byte information header with a positive height, for 8-bit
// pages the 256 palette entries, the rows bottom row first, and two zero
// bytes. Returns the file's bytes in a CheckedAlloc block (free with
// CheckedFree); *size receives their number.
uint8_t* EncodePageBmp(const Page* page, size_t* size);

// The menu's capture after the file was chosen: only a front buffer
// without alpha page is saved; a path of kCapturePathLimit bytes or more
// shows the warning box. Returns 0 on success, -1 otherwise.
int32_t SaveScreenCapture(const char* path);

// The offered file name: base + "(YY年MM月DD日 HH時MM分SS秒).bmp".
void FormatCaptureFileName(const char* base, const plat::CalendarTime& now, char* out,
                           size_t out_size);

// PNG (8-bit RGB) of an image, in a CheckedAlloc block; nullptr on failure.
uint8_t* EncodeImagePng(const plat::Image& image, size_t* size);

// Writes what the presenter's window shows as PNG; the path is UTF-8 (the
// control surface). Pending paints are made first. False on failure.
bool WriteWindowCapturePng(const char* utf8_path);

}  // namespace vk
