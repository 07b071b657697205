/*
 * Turns compiled script images into runnable code and resolves object names, function keys and
 * code addresses against what is loaded. A load checks the image, copies its code and function
 * table into a new code block, points the object's record at that block, links a new record into
 * the list and refreshes its read marks. Reloading adds another block under the same record, so
 * addresses into the earlier block stay usable until everything is freed. The record list and the
 * block table are shared state, and the epoch changes with the block table.
 */
#include "engine/script/objects.h"

#include <cstring>

#include "common/bytes.h"
#include "common/checked_alloc.h"
#include "common/cp932.h"
#include "common/message_boxes.h"
#include "common/name_hash.h"
#include "common/resource_lookup.h"
#include "common/scramble_key.h"
#include "engine/script/interpreter.h"
#include "engine/script/script_error.h"
#include "engine/script/script_messages.h"

namespace vk {
namespace {

constexpr uint32_t kMaxReadMarks = 65536;  // the line operand is a u16
constexpr size_t kHeaderSize = 28;         // magic, entry, read marks, count

ScriptObject* gObjects = nullptr;
}  // namespace

// Growing the table can move this array, so keep block ids rather than CodeBlock pointers across a
// load.
CodeBlock* gCodeBlocks = nullptr;  // index = block id; 0 unused
uint32_t gCodeBlockCount = 1;
uint32_t gCodeEpoch = 1;

namespace {

uint32_t gBlockCapacity = 0;
ReadMarkRefreshHook gReadMarkRefresh = nullptr;

// Takes over the block's code and function table, which FreeAllObjects later releases. Capacity
// starts at 64 and doubles; the returned id is the index just filled, so the first block gets 1.
uint32_t AddBlock(const CodeBlock& block) {
  if (gCodeBlockCount >= gBlockCapacity) {
    uint32_t capacity = gBlockCapacity ? gBlockCapacity * 2 : 64;
    gCodeBlocks =
        static_cast<CodeBlock*>(CheckedRealloc(gCodeBlocks, capacity * sizeof(CodeBlock)));
    gBlockCapacity = capacity;
  }
  gCodeBlocks[gCodeBlockCount] = block;
  if (++gCodeEpoch == 0) gCodeEpoch = 1;  // 0 marks call sites never checked
  return gCodeBlockCount++;
}

// Header fields of a checked image.
struct ImageLayout {
  bool scrambled;
  int32_t entry;
  uint32_t readMarkCount;
  uint32_t functionCount;
  const uint8_t* table;
  uint32_t codeSize;
  const uint8_t* code;
};

// Validates every count and offset before anything is copied, so later code can use the layout
// without checking again.
bool CheckImage(const uint8_t* bytes, size_t size, ImageLayout* out) {
  if (size < kHeaderSize + 4) return false;
  if (std::memcmp(bytes, kObjectMagicPlain, 16) == 0) {
    out->scrambled = false;
  } else if (std::memcmp(bytes, kObjectMagicScrambled, 16) == 0) {
    out->scrambled = true;
  } else {
    return false;
  }
  out->entry = ReadI32(bytes + 16);
  out->readMarkCount = ReadU32(bytes + 20);
  out->functionCount = ReadU32(bytes + 24);
  if (out->readMarkCount > kMaxReadMarks) return false;
  // Dividing the remaining size avoids overflow from a huge count. A 48-byte image leaves 48 - 28
  // - 4 = 16 bytes, room for two 8-byte entries.
  if (out->functionCount > (size - kHeaderSize - 4) / 8) return false;
  size_t codeSizeAt = kHeaderSize + size_t{out->functionCount} * 8;
  out->table = bytes + kHeaderSize;
  out->codeSize = ReadU32(bytes + codeSizeAt);
  // The count check guarantees that the size word fits, so this subtraction cannot wrap. With two
  // functions in 48 bytes, codeSizeAt is 44 and the code must be empty.
  if (out->codeSize > size - codeSizeAt - 4) return false;
  out->code = bytes + codeSizeAt + 4;
  // -1 means the object has no entry. An image with empty code therefore passes only with entry -1
  // and no functions.
  if (out->entry != -1 && (out->entry < 0 || static_cast<uint32_t>(out->entry) >= out->codeSize)) {
    return false;
  }
  for (uint32_t i = 0; i < out->functionCount; ++i) {
    if (ReadU32(out->table + i * 8 + 4) >= out->codeSize) return false;
  }
  return true;
}

ScriptObject* NewRecord(const char* name) {
  auto* o = static_cast<ScriptObject*>(CheckedCalloc(1, sizeof(ScriptObject)));
  CopyBounded(o->name, sizeof o->name, name);
  o->nameKey = NameHash(o->name);
  o->entry = -1;
  return o;
}

// Inserting at the head makes LookupFunction search the newest object first.
void LinkRecord(ScriptObject* o) {
  o->next = gObjects;
  gObjects = o;
}

void RefreshReadMarks(ScriptObject* o) {
  if (gReadMarkRefresh) o->readMarks = gReadMarkRefresh(o->name, o->readMarkCount, o->readMarks);
}

void RegisterScenarioFolders() {
  RegisterSearchFolder("scenario", false);
  char name[16];
  for (int i = 9; i >= 1; --i) {
    std::memcpy(name, "scenario", 8);
    name[8] = static_cast<char>('0' + i);
    name[9] = 0;
    RegisterSearchFolder(name, false);
  }
}

// One attempt at reading the object's file into the record.
bool ReadObjectFile(ScriptObject* o) {
  // The scenario folders are registered on a miss, then the name is tried once more.
  if (!ResourceExists(o->name)) {
    RegisterScenarioFolders();
    if (!ResourceExists(o->name)) return false;
  }
  // Taken before the data is read: if the file changes in between, the older time is stored and
  // the next LoadObject reads it again.
  uint32_t fileTime = ResourceFileTime(o->name);
  uint8_t* data = nullptr;
  size_t size = 0;
  if (!ResourceReadAll(o->name, &data, &size)) return false;
  bool ok = LoadObjectImage(o, data, size);
  CheckedFree(data);
  if (ok) o->fileTime = fileTime;
  return ok;
}

}  // namespace

// Strips the folder and extension, so "start.txt" becomes "START.VKO". True means the name
// exceeded 127 bytes and was cut; `out` is filled either way.
bool ObjectNameOf(const char* fileName, char out[128]) {
  const char* base = BaseName(fileName ? fileName : "");
  const char* dot = FindLastChar(base, '.');
  size_t stem = dot ? static_cast<size_t>(dot - base) : strlen(base);
  // Build the full name first, then cut it at a character boundary.
  size_t full = stem + 4;
  char* text = static_cast<char*>(CheckedAlloc(full + 1));
  std::memcpy(text, base, stem);
  std::memcpy(text + stem, ".vko", 5);
  UpperCp932(text);
  CopyBounded(out, 128, text);
  CheckedFree(text);
  return full > 127;
}

// A rejected image leaves the record untouched, so a failed reload keeps the previous code
// running.
bool LoadObjectImage(ScriptObject* object, const uint8_t* bytes, size_t size) {
  ImageLayout layout;
  if (!CheckImage(bytes, size, &layout)) return false;
  auto* code = static_cast<uint8_t*>(CheckedAlloc(layout.codeSize ? layout.codeSize : 1));
  if (layout.codeSize) std::memcpy(code, layout.code, layout.codeSize);
  // Works in place on the private copy, as the caller's bytes are const.
  if (layout.scrambled) ScrambleBlock(code, layout.codeSize, 0);
  uint32_t* table = nullptr;
  if (layout.functionCount) {
    table = static_cast<uint32_t*>(CheckedAlloc(size_t{layout.functionCount} * 8));
    for (uint32_t i = 0; i < layout.functionCount * 2; ++i)
      table[i] = ReadU32(layout.table + i * 4);
  }
  // The previous block (if any) stays registered: old frames finish in it.
  object->generation++;
  object->entry = layout.entry;
  object->readMarkCount = layout.readMarkCount;
  object->block = AddBlock(CodeBlock{object, object->generation, code, layout.codeSize, table,
                                     layout.functionCount, nullptr});
  return true;
}

ScriptObject* FindObjectByName(const char* storedName) {
  for (ScriptObject* o = gObjects; o; o = o->next) {
    if (CompareNoCase(o->name, storedName) == 0) return o;
  }
  return nullptr;
}

ScriptObject* ObjectList() {
  return gObjects;
}

ScriptObject* LoadObject(const char* fileName) {
  char name[128];
  if (ObjectNameOf(fileName, name)) ReportScriptError(kMsgNameTooLong, fileName, 127);
  ScriptObject* o = FindObjectByName(name);
  // Any difference in file time, older or newer, causes a reload.
  if (o && ResourceFileTime(name) == o->fileTime) return o;
  bool isNew = o == nullptr;
  if (isNew) o = NewRecord(name);
  while (!ReadObjectFile(o)) {
    if (FatalErrorsEndThread()) {
      // Tests and fuzzers: an object without code instead of the box.
      ReportScriptError(kMsgLoadFailed, fileName);
      if (!isNew) return o;
      // One shared record stands for every missing object. It is never linked, and its entry of -1
      // makes ObjectEntry return kNoCode.
      static ScriptObject missing{};
      CheckedFree(o);
      missing.entry = -1;
      return &missing;
    }
    ErrorRetryBox(kMsgLoadFailed, fileName);  // Cancel ends the program
  }
  // Linking waits for a successful load, so the list holds no record without a block.
  if (isNew) LinkRecord(o);
  RefreshReadMarks(o);
  return o;
}

// Unlike LoadObject, this adds a new block even when the file time is unchanged, and returns null
// for a bad image.
ScriptObject* LoadObjectFromMemory(const char* name, const uint8_t* bytes, size_t size,
                                   uint32_t fileTime) {
  char stored[128];
  ObjectNameOf(name, stored);
  ScriptObject* o = FindObjectByName(stored);
  bool isNew = o == nullptr;
  if (isNew) o = NewRecord(stored);
  if (!LoadObjectImage(o, bytes, size)) {
    if (isNew) CheckedFree(o);
    return nullptr;
  }
  o->fileTime = fileTime;
  if (isNew) LinkRecord(o);
  RefreshReadMarks(o);
  return o;
}

ScriptObject* FindObjectAt(CodeAddr addr) {
  const CodeBlock* b = GetCodeBlock(addr.block);
  return (b && addr.offset < b->size) ? b->object : nullptr;
}

CodeAddr ObjectEntry(const ScriptObject* object) {
  if (!object || object->entry < 0) return kNoCode;
  return CodeAddr{object->block, static_cast<uint32_t>(object->entry)};
}

// If a key occurs twice in the table, the first entry wins; `out` is unchanged on a miss.
static bool SearchBlock(uint32_t id, uint32_t key, CodeAddr* out) {
  const CodeBlock* b = GetCodeBlock(id);
  if (!b) return false;
  for (uint32_t i = 0; i < b->functionCount; ++i) {
    if (b->functions[i * 2] == key) {
      *out = CodeAddr{id, b->functions[i * 2 + 1]};
      return true;
    }
  }
  return false;
}

// The caller's block comes first, so a frame still running in a replaced block keeps calling that
// block's own functions.
bool LookupFunction(uint32_t key, uint32_t fromBlock, CodeAddr* out) {
  if (SearchBlock(fromBlock, key, out)) return true;
  for (ScriptObject* o = gObjects; o; o = o->next) {
    if (SearchBlock(o->block, key, out)) return true;
  }
  return false;
}

// Outside the test mode a missing function never returns to the caller; kNoCode comes back only
// when fatal errors end the thread.
CodeAddr FindFunctionFrom(uint32_t key, uint32_t fromBlock) {
  CodeAddr addr;
  if (LookupFunction(key, fromBlock, &addr)) return addr;
  if (FatalErrorsEndThread()) {
    ReportScriptError(kMsgFunctionMissing, key);
    return kNoCode;
  }
  SetRunMode(RunMode::Development);
  for (;;) {
    ReportScriptError(kMsgFunctionMissing, key);
  }
}

CodeAddr FindFunction(uint32_t key) {
  ScriptThread* t = CurrentThread();
  return FindFunctionFrom(key, t ? CurrentFrame(t).ip.block : 0);
}

// Frees replaced blocks too, so no thread may still hold a code address. Ids restart at 1 and can
// then name different code, which is why the epoch must change.
void FreeAllObjects() {
  for (uint32_t i = 1; i < gCodeBlockCount; ++i) {
    CheckedFree(gCodeBlocks[i].code);
    CheckedFree(const_cast<uint32_t*>(gCodeBlocks[i].functions));
    CheckedFree(gCodeBlocks[i].kinds);
  }
  gCodeBlockCount = 1;
  if (++gCodeEpoch == 0) gCodeEpoch = 1;  // 0 marks call sites never checked
  while (gObjects) {
    ScriptObject* next = gObjects->next;
    CheckedFree(gObjects);
    gObjects = next;
  }
}

// Objects already loaded get no refresh from a newly set hook until they are reloaded.
void SetReadMarkHooks(ReadMarkRefreshHook refresh, ReadMarkSetHook set) {
  gReadMarkRefresh = refresh;
  SetReadMarkSetHook(set);
}

}  // namespace vk
