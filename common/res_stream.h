// The record behind vk::ResStream: an open file limited to one resource's
// bytes. For an archive member `base` is the member's offset and `length`
// its size, so end of file comes at the member's end for every reader.
#pragma once

#include <cstdint>

#include "common/resource_lookup.h"

namespace plat {
struct File;
}

namespace vk {

struct ResStream {
  plat::File* file;
  int64_t base;    // offset of the resource's byte 0 in the file
  int64_t length;  // the resource's size
  int64_t pos;     // read position relative to base
};

// Opens `path` with `mode` as a whole-file resource; nullptr when it does
// not open.
ResStream* ResOpenFile(const char* path, const char* mode);
// Opens the bytes [base, base + length) of `path`; nullptr when the file does
// not open or the range lies outside it.
ResStream* ResOpenRange(const char* path, const char* mode, int64_t base, int64_t length);

}  // namespace vk
