/*
 * Wraps the C allocator so that a failed request ends in OutOfMemory and callers need no null
 * test. Blocks come from malloc or realloc and go back through CheckedFree.
 */
#include "common/checked_alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace vk {
namespace {

// "Out of memory. Stopping." in the system's own words.
constexpr char kOutOfMemory[] =
    "\x83\x81\x83\x82\x83\x8A\x97\x65\x97\xCA\x82\xAA\x95\x73\x91\xAB\x82\xB5\x82\xC4\x82\xA2\x82"
    "\xDC\x82\xB7\x81\x42\x8F\x88\x97\x9D\x82\xF0\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB7\x81\x42";

// Shows a constant text, so nothing has to be formatted or allocated here when memory has run out.
[[noreturn]] void OutOfMemory(const char* caption) {
  plat::message_box(nullptr, kOutOfMemory, caption, plat::MB_OK | plat::MB_ICONERROR);
  plat::exit_process(-1);
}

}  // namespace

void* CheckedAlloc(size_t size) {
  // malloc(0) may answer nothing; every caller expects a block.
  void* block = std::malloc(size ? size : 1);
  if (!block) OutOfMemory("malloc");
  return block;
}

void* CheckedRealloc(void* block, size_t size) {
  // A size of 0 is raised to 1, since realloc with 0 may free the block and return null.
  void* grown = std::realloc(block, size ? size : 1);
  if (!grown) OutOfMemory("realloc");
  return grown;
}

void* CheckedCalloc(size_t count, size_t size) {
  // Dividing avoids the overflow that count * size could have; size is tested first because it is
  // the divisor.
  if (size != 0 && count > SIZE_MAX / size) OutOfMemory("malloc");
  void* block = CheckedAlloc(count * size);
  std::memset(block, 0, count * size);
  return block;
}

void CheckedFree(void* block) {
  std::free(block);
}

}  // namespace vk
