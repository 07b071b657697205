// Random bytes as a read-mark file: every record kept is consistent (a
// terminated name, enough bytes for its bits), and the records answer
// marks and lookups without reading outside their bits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/script/read_marks.h"
#include "engine/shell/pump.h"

// The script library without the shell: nothing here runs the message pump.
namespace vk {
void Pump() {}
int ModalDepth() {
  return 0;
}
}  // namespace vk

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vk::LoadReadMarksFromBytes(data, size);
  for (const vk::ReadMarkRecord* r = vk::ReadMarkList(); r; r = r->next) {
    if (std::memchr(r->name, 0, sizeof r->name) == nullptr) __builtin_trap();
    if (uint64_t{r->size} < (uint64_t{r->count} + 7) / 8) __builtin_trap();
    if (vk::ReadMarkRecordOf(r->id) != r) __builtin_trap();
    // The last line and the lines just beyond it.
    for (uint32_t line : {r->count - 1, r->count, r->count + 8, 0xFFFFFFFFu})
      vk::MarkLine(r->id, line);
  }
  for (const vk::ReadMarkRecord* r = vk::ReadMarkList(); r; r = r->next) {
    char name[vk::kReadMarkNameSize];
    std::memcpy(name, r->name, sizeof name);
    // Reloading the object with another count resizes the record in place.
    int32_t id = vk::ReadMarksFor(name, (r->count & 0xFFF) + 1);
    vk::MarkLine(id, r->count & 0xFFF);
  }
  vk::ResetReadMarksForTest();
  return 0;
}
