// Line reader shared by the text-file readers (the env file, the installer's
// sectioned env file, "fastread.inf"). It behaves like the C library's fgets
// on a text-mode stream: each call delivers one piece of at most size - 1
// bytes that ends after a '\n' or where the buffer is full, so an over-long
// line arrives as several pieces; "\r\n" is delivered as "\n".
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

// Reads up to `size` bytes into `buffer`; returns 0 at the end.
using LineSourceFn = size_t (*)(void* ctx, void* buffer, size_t size);

struct LineReader {
  LineSourceFn read;  // nullptr: the memory block below
  void* ctx;
  const uint8_t* memory;
  size_t memorySize;
  size_t memoryPos;
  uint8_t buffer[512];
  size_t pos;
  size_t end;
  bool atEnd;
};

void LineReaderInit(LineReader* reader, LineSourceFn read, void* ctx);
void LineReaderInitBytes(LineReader* reader, const void* data, size_t size);

// Delivers the next piece into `out` (terminated; size > 1). Returns its
// length in bytes, or -1 at the end of the input when nothing was read. A
// piece may hold zero bytes; the length counts them.
int ReadLine(LineReader* reader, char* out, size_t size);

}  // namespace vk
