// PNG pictures through libpng, and the decode slot that keeps the pages of
// the PNG decoded last (a picture and its mask are two loads of one file).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

struct Page;

// Decodes a PNG file (found through the resource lookup) into a new resident
// 24-bit page and, when the image has transparency, a resident 8-bit page of
// mask values (0 opaque, 255 transparent). Accepts 8-bit RGB, RGB with alpha,
// palette, grey and grey with alpha, interlaced or not, up to the page cap.
// Returns false (no pages) for anything else, a missing file or a libpng
// error; `message` receives libpng's text when there is one.
bool DecodePngFile(const char* file_name, Page** colour, Page** alpha, char* message,
                   uint32_t message_size);

// The same for a PNG file held in memory.
bool DecodePngBytes(const uint8_t* data, size_t size, Page** colour, Page** alpha, char* message,
                    uint32_t message_size);

// The decode slot: makes it hold `file_name` (decoding when its upper-cased
// name differs from the slot's) and returns its pages; false when the file
// does not decode (the "PNG エラー" box has been shown). The pages stay owned
// by the slot: callers copy them.
bool PngSlotPages(const char* file_name, Page** colour, Page** alpha);

// Releases the slot's pages (forced) and forgets its name.
void ResetPngSlot();

}  // namespace vk
