/*
 * Delivers text in pieces from a read callback or a memory block. ReadLine takes bytes from
 * NextByte, which calls Refill when the 512-byte buffer is used up; only Refill knows which source
 * is in use. The reader stores just pointers to its source, so the memory or ctx must outlive it.
 */
#include "common/line_reader.h"

#include <cstring>

namespace vk {
namespace {

bool Refill(LineReader* r) {
  // Once a source has returned 0 it is not called again.
  if (r->atEnd) return false;
  size_t got = 0;
  if (r->read) {
    got = r->read(r->ctx, r->buffer, sizeof r->buffer);
  } else {
    got = r->memorySize - r->memoryPos;
    if (got > sizeof r->buffer) got = sizeof r->buffer;
    if (got > 0) std::memcpy(r->buffer, r->memory + r->memoryPos, got);
    r->memoryPos += got;
  }
  if (got > sizeof r->buffer) got = sizeof r->buffer;  // a source may not overfill
  r->pos = 0;
  r->end = got;
  if (got == 0) r->atEnd = true;
  return got > 0;
}

// Next byte of the input, or -1 at the end; "\r\n" comes out as '\n'.
int NextByte(LineReader* r) {
  if (r->pos == r->end && !Refill(r)) return -1;
  int b = r->buffer[r->pos++];
  if (b != '\r') return b;
  // A '\r' in the last buffer byte needs a refill to see whether '\n' follows; at the end of the
  // input it stands alone.
  if (r->pos == r->end && !Refill(r)) return '\r';
  if (r->buffer[r->pos] != '\n') return '\r';
  ++r->pos;
  return '\n';
}

}  // namespace

void LineReaderInit(LineReader* reader, LineSourceFn read, void* ctx) {
  std::memset(reader, 0, sizeof *reader);
  reader->read = read;
  reader->ctx = ctx;
}

void LineReaderInitBytes(LineReader* reader, const void* data, size_t size) {
  std::memset(reader, 0, sizeof *reader);
  reader->memory = static_cast<const uint8_t*>(data);
  reader->memorySize = data ? size : 0;
}

int ReadLine(LineReader* reader, char* out, size_t size) {
  if (size < 2) return -1;
  size_t n = 0;
  // Leaves room for the terminator: a size of 512 takes at most 511 bytes.
  while (n + 1 < size) {
    int b = NextByte(reader);
    if (b < 0) break;
    out[n++] = static_cast<char>(b);
    if (b == '\n') break;
  }
  out[n] = 0;
  if (n == 0) return -1;
  return static_cast<int>(n);
}

}  // namespace vk
