/*
 * Presents a whole file, or a byte range of one, as a stream whose positions start at 0. ResRead
 * reads without seeking, so the file's own position must stay at base + pos; ResSeek moves both
 * together. Each stream holds its own open file until ResClose.
 */
#include "common/res_stream.h"

#include "common/checked_alloc.h"
#include "platform/platform.h"

namespace vk {
namespace {

ResStream* Wrap(plat::File* file, int64_t base, int64_t length) {
  auto* s = static_cast<ResStream*>(CheckedAlloc(sizeof(ResStream)));
  s->file = file;
  s->base = base;
  s->length = length;
  s->pos = 0;
  return s;
}

}  // namespace

ResStream* ResOpenFile(const char* path, const char* mode) {
  plat::File* file = plat::file_open(path, mode);
  if (!file) return nullptr;
  int64_t size = plat::file_size(file);
  return Wrap(file, 0, size < 0 ? 0 : size);
}

ResStream* ResOpenRange(const char* path, const char* mode, int64_t base, int64_t length) {
  if (base < 0 || length < 0) return nullptr;
  plat::File* file = plat::file_open(path, mode);
  if (!file) return nullptr;
  int64_t size = plat::file_size(file);
  // Subtracting avoids the overflow base + length could cause, and size < base also catches a
  // negative size. With size 100, base 90 and length 20, 10 < 20 refuses the range.
  if (size < base || size - base < length || !plat::file_seek(file, base, plat::Seek::Set)) {
    plat::file_close(file);
    return nullptr;
  }
  return Wrap(file, base, length);
}

size_t ResRead(ResStream* s, void* buffer, size_t size) {
  if (!s || s->pos >= s->length) return 0;
  uint64_t left = static_cast<uint64_t>(s->length - s->pos);
  // Stops at the range's end even if the file goes on: length 100, pos 90 and size 32 read 10
  // bytes.
  if (size > left) size = static_cast<size_t>(left);
  size_t got = plat::file_read(s->file, buffer, size);
  s->pos += static_cast<int64_t>(got);
  return got;
}

bool ResSeek(ResStream* s, int64_t offset) {
  // An offset equal to length is allowed; the next read then returns 0.
  if (!s || offset < 0 || offset > s->length) return false;
  if (!plat::file_seek(s->file, s->base + offset, plat::Seek::Set)) return false;
  s->pos = offset;
  return true;
}

int64_t ResTell(ResStream* s) {
  return s ? s->pos : -1;
}
int64_t ResLength(ResStream* s) {
  return s ? s->length : 0;
}
int64_t ResBaseOffset(ResStream* s) {
  return s ? s->base : 0;
}

void ResClose(ResStream* s) {
  if (!s) return;
  plat::file_close(s->file);
  CheckedFree(s);
}

}  // namespace vk
