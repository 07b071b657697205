// Compiled script objects and the list of loaded objects.
//
// Code addresses are (code block, offset) pairs. Every load of an object
// gets a new code block id; a reload retires the previous block but keeps it
// until shutdown, so frames, hooks and restart functions that still point
// into it finish in the old code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

struct CodeAddr {
  uint32_t block;   // code block id; 0 = no code
  uint32_t offset;  // byte offset within the block
};
inline bool operator==(CodeAddr a, CodeAddr b) {
  return a.block == b.block && a.offset == b.offset;
}
inline constexpr CodeAddr kNoCode{0, 0};

struct ScriptObject {
  char name[128];  // upper-case base name with ".VKO", at most 127 bytes
  uint32_t nameKey;
  uint32_t fileTime;
  int32_t entry;  // entry offset, -1 when none
  uint32_t readMarkCount;
  uint32_t block;       // id of the current code block
  uint32_t generation;  // counts the loads of this record
  int32_t readMarks;    // read-mark record id from the read-mark hook; 0 none
  ScriptObject* next;   // object list, newest first
};

// One loaded code block (current or retired).
struct CodeBlock {
  ScriptObject* object;
  uint32_t generation;
  uint8_t* code;
  uint32_t size;
  const uint32_t* functions;  // functionCount pairs of { name key, code offset }
  uint32_t functionCount;
  // The interpreter's decoded form of the block: one entry per offset
  // (size + 1 of them), made on the block's first run; nullptr before.
  uint8_t* kinds;
};

inline constexpr char kObjectMagicPlain[16] = "VaskorObjV1.000";
inline constexpr char kObjectMagicScrambled[16] = "VaskorObjX1.000";

// Loads an object by any file name or path (only the base name counts).
// Never returns without an object: failures show the Retry/Cancel box.
ScriptObject* LoadObject(const char* fileName);
// Parses an object image. Returns false (and changes nothing) when the image
// is malformed. `object` is filled in place: a reload keeps the record.
bool LoadObjectImage(ScriptObject* object, const uint8_t* bytes, size_t size);
// Loads an image under `name` without the file lookup (tests, fuzzers).
// Returns nullptr when malformed.
ScriptObject* LoadObjectFromMemory(const char* name, const uint8_t* bytes, size_t size,
                                   uint32_t fileTime = 0);
// The stored form of a requested name: base name, ".VKO", upper case, cut at
// a character boundary to 127 bytes. Returns true when it had to be cut.
bool ObjectNameOf(const char* fileName, char out[128]);

ScriptObject* FindObjectByName(const char* storedName);
ScriptObject* ObjectList();
// Every code block loaded since start-up, indexed by id (0 unused).
extern CodeBlock* gCodeBlocks;
extern uint32_t gCodeBlockCount;
// Counts every load of a block and every freeing of them all (never goes
// back): while it stays the same, every current block stays current.
extern uint32_t gCodeEpoch;
inline const CodeBlock* GetCodeBlock(uint32_t block) {  // nullptr for 0 or unknown ids
  return (block > 0 && block < gCodeBlockCount) ? &gCodeBlocks[block] : nullptr;
}
// The object a code address lies in (current or retired code), or nullptr.
ScriptObject* FindObjectAt(CodeAddr addr);
// The entry function; kNoCode when the entry offset is -1.
CodeAddr ObjectEntry(const ScriptObject* object);
// Looks a function up: the block `from` first, then every object newest
// first. Returns false when no object defines it.
bool LookupFunction(uint32_t key, uint32_t fromBlock, CodeAddr* out);
// As LookupFunction from the running instruction; when nothing defines the
// key, switches to development mode and reports until the user ends the
// program (does not return then).
CodeAddr FindFunction(uint32_t key);
CodeAddr FindFunctionFrom(uint32_t key, uint32_t fromBlock);
// Frees every record and every code block (shutdown).
void FreeAllObjects();

// Hook of the read marks: called by every load with the object's read-mark
// count; returns the record id to keep in the object (0 for none).
using ReadMarkRefreshHook = int32_t (*)(const char* objectName, uint32_t count, int32_t previous);
// Sets bit `line` of a record; returns whether it was set before.
using ReadMarkSetHook = bool (*)(int32_t record, uint32_t line);
void SetReadMarkHooks(ReadMarkRefreshHook refresh, ReadMarkSetHook set);

}  // namespace vk
