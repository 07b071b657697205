// ".rct" and ".rc8" files by name: decoding into pages, and the header cache
// that answers size queries without decoding.
#pragma once

#include <cstdint>

#include "common/picture_codec.h"

namespace vk {

struct Page;

// The difference base of the picture decoded last (empty after a complete
// or 8-bit picture).
struct DifferenceBase {
  BaseNameState state = BaseNameState::None;
  char name[kPictureBaseNameMax + 1] = {};
};

// Decodes a full-colour (complete or difference) or, with `palette`, an
// 8-bit picture file into a new non-resident page. nullptr when the file is
// missing, is of another format, has sizes out of range, or stays short
// after two more reads. A broken stream is reported and keeps its page with
// the pixels not reached left black. `base` receives the difference base.
Page* DecodePictureFile(const char* file_name, bool palette, DifferenceBase* base);

// Width and height from the header cache (one file, the one decoded or
// examined last). 0 when the file is missing or not one of the formats.
int32_t PictureFileWidth(const char* file_name);
int32_t PictureFileHeight(const char* file_name);

// Empties the header cache (tests; files changed on disk).
void ForgetPictureHeader();

}  // namespace vk
