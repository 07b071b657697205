// Every allocation of the three programs goes through these wrappers: when
// memory runs out they show the out-of-memory box and end the program with
// exit code -1 instead of returning nothing.
#pragma once

#include <cstddef>

namespace vk {

void* CheckedAlloc(size_t size);
void* CheckedRealloc(void* block, size_t size);
// Zero-filled allocation of count * size bytes (the product is checked).
void* CheckedCalloc(size_t count, size_t size);
void CheckedFree(void* block);

}  // namespace vk
