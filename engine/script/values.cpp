/*
 * Keeps script strings and arrays as reference-counted heap blocks and script variables in
 * growable tables. A value record carries a handle, which Resolve turns into the block through the
 * slot table, giving nullptr when the slot is empty or its serial differs. A new object starts
 * with one reference, owned by whoever receives the handle, and ReleaseHandle frees the block when
 * the count reaches zero. Variable lookup picks a table by scope or, for locals, a slot on the
 * current thread's stack. A second holder of a value needs CopyValue or AddRef, or the first
 * release frees the object under it.
 */
#include "engine/script/values.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "common/checked_alloc.h"
#include "common/message_boxes.h"
#include "engine/script/script_error.h"
#include "engine/script/script_messages.h"
#include "engine/script/threads.h"
#include "platform/platform.h"

namespace vk {
namespace {

// A string or array object. Strings keep their bytes after the header,
// arrays their element words.
struct HeapObject {
  uint32_t refs;
  int32_t type;       // kTypeString .. kTypeStringArray
  uint32_t size;      // string: bytes with the zero; array: element count
  uint32_t sizes[3];  // arrays only
  union {
    char text[1];
    uint32_t words[1];
  };
};

// Handles: slot index in the low 24 bits, a serial number in the high 8, so
// that a handle of a freed object does not name its successor.
constexpr uint32_t kIndexBits = 24;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

// The serial outlives the object, so the next use of the slot gets a different one. nextFree links
// the empty slots by index, and 0 ends the chain.
struct Slot {
  HeapObject* object;
  uint32_t serial;
  uint32_t nextFree;
};

Slot* gSlots = nullptr;
uint32_t gSlotCount = 1;  // slot 0 is never used: handle 0 means none
uint32_t gSlotCapacity = 0;
uint32_t gFreeHead = 0;
size_t gLive = 0;

HeapObject* Resolve(uint32_t handle) {
  uint32_t index = handle & kIndexMask;
  if (index == 0 || index >= gSlotCount) return nullptr;
  Slot& s = gSlots[index];
  if (!s.object || (s.serial & 0xFF) != (handle >> kIndexBits)) return nullptr;
  return s.object;
}

uint32_t NewHandle(HeapObject* object) {
  uint32_t index;
  if (gFreeHead) {
    index = gFreeHead;
    gFreeHead = gSlots[index].nextFree;
  } else {
    if (gSlotCount >= gSlotCapacity) {
      // Capacity doubles from 1024 up to 16777216, so the largest index, 16777215, still fits the
      // 24 index bits.
      if (gSlotCapacity >= kIndexMask) {
        ErrorBox("%s", "too many strings and arrays");
        plat::exit_process(-1);
      }
      uint32_t capacity = gSlotCapacity ? gSlotCapacity * 2 : 1024;
      gSlots = static_cast<Slot*>(CheckedRealloc(gSlots, capacity * sizeof(Slot)));
      gSlotCapacity = capacity;
    }
    index = gSlotCount++;
    // Grown memory is uninitialised. Starting from 0, the first handle of slot 1 becomes
    // 0x01000001.
    gSlots[index].serial = 0;
  }
  Slot& s = gSlots[index];
  s.object = object;
  s.serial = (s.serial + 1) & 0xFF;
  s.nextFree = 0;
  ++gLive;
  return index | (s.serial << kIndexBits);
}

void FreeObject(uint32_t handle, HeapObject* o) {
  // The elements hold references of their own, which must be given back while the words can still
  // be read.
  if (o->type == kTypeStringArray) {
    for (uint32_t i = 0; i < o->size; ++i) ReleaseHandle(o->words[i]);
  }
  uint32_t index = handle & kIndexMask;
  gSlots[index].object = nullptr;
  gSlots[index].nextFree = gFreeHead;
  gFreeHead = index;
  --gLive;
  CheckedFree(o);
}

// The payload is left uninitialised and size is 0; the caller fills in both before making a
// handle.
HeapObject* AllocObject(int32_t type, size_t payloadBytes) {
  auto* o = static_cast<HeapObject*>(CheckedAlloc(offsetof(HeapObject, text) + payloadBytes));
  o->refs = 1;
  o->type = type;
  o->size = 0;
  o->sizes[0] = o->sizes[1] = o->sizes[2] = 0;
  return o;
}

// May move the records, so a Value pointer from an earlier lookup must not be kept across an
// append.
void GrowTable(VariableTable& table) {
  uint32_t capacity = table.capacity + 256;
  table.records = static_cast<Value*>(CheckedRealloc(table.records, capacity * sizeof(Value)));
  table.capacity = capacity;
}

}  // namespace

VariableTable gEternalTable{};
VariableTable gGlobalTable{};

// --- Strings

uint32_t NewString(const char* bytes, size_t length) {
  if (length > 0x7FFFFFF0u) length = 0x7FFFFFF0u;
  HeapObject* o = AllocObject(kTypeString, length + 1);
  if (length) std::memcpy(o->text, bytes, length);
  o->text[length] = 0;
  // strlen stops at an embedded zero: the 5 bytes a, b, 0, c, d take a 6-byte payload but give
  // size 3.
  o->size = static_cast<uint32_t>(strlen(o->text) + 1);
  return NewHandle(o);
}

uint32_t NewStringText(const char* text) {
  return NewString(text, text ? strlen(text) : 0);
}

bool IsString(uint32_t handle) {
  HeapObject* o = Resolve(handle);
  return o && o->type == kTypeString;
}

const char* StringText(uint32_t handle) {
  HeapObject* o = Resolve(handle);
  return (o && o->type == kTypeString) ? o->text : "";
}

uint32_t StringSize(uint32_t handle) {
  HeapObject* o = Resolve(handle);
  return (o && o->type == kTypeString) ? o->size : 1;
}

// --- Arrays

uint32_t NewArray(int32_t elementType, uint32_t size0, uint32_t size1, uint32_t size2) {
  if (elementType < 0 || elementType > 2) return 0;
  uint64_t count = uint64_t{size0} * size1 * size2;
  if (count == 0 || count > kMaxArrayElements) return 0;
  // Array types lie 3 above their element types, so element type 1 gives object type 4.
  HeapObject* o = AllocObject(elementType + 3, count * 4);
  o->size = static_cast<uint32_t>(count);
  o->sizes[0] = size0;
  o->sizes[1] = size1;
  o->sizes[2] = size2;
  std::memset(o->words, 0, count * 4);
  if (elementType == kTypeString) {
    // The elements do not share one empty string: an array of 100 strings takes 101 slots, its own
    // included.
    for (uint32_t i = 0; i < count; ++i) o->words[i] = NewString("", 0);
  }
  return NewHandle(o);
}

// The view borrows the elements without adding a reference, and on false *out is left unwritten.
bool GetArray(uint32_t handle, ArrayView* out, int32_t arrayType) {
  HeapObject* o = Resolve(handle);
  if (!o || o->type < kTypeIntArray || (arrayType >= 0 && o->type != arrayType)) return false;
  out->elementType = o->type - 3;
  std::memcpy(out->sizes, o->sizes, sizeof o->sizes);
  out->count = o->size;
  out->elements = o->words;
  return true;
}

void SetStringElement(const ArrayView& array, uint32_t index, uint32_t stringHandle) {
  if (array.elementType != kTypeString || index >= array.count) return;
  // Adding comes first for the case that the same handle is stored again: with a single reference,
  // releasing first would free the string that is about to be kept.
  AddRef(stringHandle);
  ReleaseHandle(array.elements[index]);
  array.elements[index] = stringHandle;
}

// --- Reference counts

void AddRef(uint32_t handle) {
  if (HeapObject* o = Resolve(handle)) ++o->refs;
}

void ReleaseHandle(uint32_t handle) {
  HeapObject* o = Resolve(handle);
  if (o && --o->refs == 0) FreeObject(handle, o);
}

uint32_t RefCount(uint32_t handle) {
  HeapObject* o = Resolve(handle);
  return o ? o->refs : 0;
}

size_t LiveObjectCount() {
  return gLive;
}

// --- Value records

Value CopyValue(const Value& v) {
  if (HoldsObject(v)) AddRef(v.payload);
  return v;
}

// Arrays come with one element. The caller owns the new object, and an unknown type gives integer
// 0.
Value DefaultValue(int32_t type) {
  Value v{0, kTypeInt, kScopeLocal, 0};
  switch (type) {
    case kTypeFloat:
      v.type = kTypeFloat;
      break;
    case kTypeString:
      v.type = kTypeString;
      v.payload = NewString("", 0);
      break;
    case kTypeIntArray:
    case kTypeFloatArray:
    case kTypeStringArray:
      v.type = type;
      v.payload = NewArray(type - 3, 1, 1, 1);
      break;
    default:
      break;
  }
  return v;
}

Value MakeInt(int32_t n) {
  return Value{0, kTypeInt, kScopeLocal, static_cast<uint32_t>(n)};
}
Value MakeFloat(float x) {
  return Value{0, kTypeFloat, kScopeLocal, BitsOfFloat(x)};
}
Value MakeString(uint32_t handle) {
  return Value{0, kTypeString, kScopeLocal, handle};
}

float FloatBits(uint32_t payload) {
  float x;
  std::memcpy(&x, &payload, 4);
  return x;
}

uint32_t BitsOfFloat(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  return bits;
}

// As a float the lower limit rounds to -2147483648.0, so that value takes the guard too and gets
// the same INT_MIN. The guard is needed because the cast is undefined outside the int32_t range.
int32_t FloatToInt(float x) {
  // What the x86 truncating conversion yields for NaN and out-of-range values.
  if (!(x > -2147483649.0f && x < 2147483648.0f)) return INT_MIN;
  return static_cast<int32_t>(x);
}

int32_t ValueAsInt(const Value& v) {
  return v.type == kTypeFloat ? FloatToInt(FloatBits(v.payload)) : static_cast<int32_t>(v.payload);
}

float ValueAsFloat(const Value& v) {
  if (v.type == kTypeFloat) return FloatBits(v.payload);
  if (v.type == kTypeInt) return static_cast<float>(static_cast<int32_t>(v.payload));
  return 0.0f;
}

bool ValueIsTrue(const Value& v) {
  if (v.type == kTypeFloat) return FloatBits(v.payload) != 0.0f;
  // The empty string has size 1, so a text such as "0" counts as true.
  if (v.type == kTypeString) return StringSize(v.payload) > 1;
  return v.payload != 0;
}

// --- Variable tables

Value* FindInTable(VariableTable& table, uint32_t key) {
  for (uint32_t i = 0; i < table.count; ++i) {
    if (table.records[i].key == key) return &table.records[i];
  }
  return nullptr;
}

// Does not look for an existing key; CreateVariable searches first, so that a key is not entered
// twice.
Value* AppendToTable(VariableTable& table, uint32_t key, uint32_t scope) {
  if (table.count == table.capacity) GrowTable(table);
  Value* v = &table.records[table.count++];
  *v = Value{key, kTypeInt, scope, 0};
  return v;
}

void ReleaseTable(VariableTable& table, bool freeRecords) {
  for (uint32_t i = 0; i < table.count; ++i) ReleaseValue(table.records[i]);
  table.count = 0;
  if (freeRecords) {
    CheckedFree(table.records);
    table.records = nullptr;
    table.capacity = 0;
  }
}

static VariableTable* TableOf(uint32_t scope) {
  switch (scope) {
    case kScopeEternal:
      return &gEternalTable;
    case kScopeGlobal:
      return &gGlobalTable;
    case kScopeThread:
      return &CurrentThread()->vars;
    default:
      return nullptr;
  }
}

// Negative slots reach the arguments below base. In a thread's base frame with base 4, slot -3 is
// index 1, while slot -4 gives 0, the placeholder, and is refused. In a nested frame the previous
// frame's top is the lower bound.
static Value* LocalSlot(int16_t slot) {
  ScriptThread* t = CurrentThread();
  Frame& f = CurrentFrame(t);
  uint32_t low = t->frameIndex > 0 ? t->frames[t->frameIndex - 1].top : 1;
  int64_t index = int64_t{f.base} + slot;
  if (index < low || index >= f.top) {
    ReportScriptError(kMsgBadSlot, slot);
    return nullptr;
  }
  return &t->stack[index];
}

Value* FindVariable(uint32_t key, uint32_t scope, int16_t* hint) {
  if (scope == kScopeLocal) return LocalSlot(*hint);
  VariableTable* table = TableOf(scope);
  if (!table) return nullptr;
  if (scope != kScopeThread) {
    // The hint is a remembered index, read as unsigned to reach 65535: 40000 is stored as -25536
    // and comes back as 40000. The key check catches an outdated or cut-off hint, and the search
    // below takes over.
    uint16_t h = static_cast<uint16_t>(*hint);
    if (h < table->count && table->records[h].key == key) return &table->records[h];
  }
  for (uint32_t i = 0; i < table->count; ++i) {
    if (table->records[i].key == key) {
      // Thread variables leave the hint alone, since the same key can have a different index in
      // another thread's table.
      if (scope != kScopeThread) *hint = static_cast<int16_t>(i);
      return &table->records[i];
    }
  }
  return nullptr;
}

Value* CreateVariable(uint32_t key, uint32_t scope, int16_t* hint) {
  if (Value* v = FindVariable(key, scope, hint)) return v;
  VariableTable* table = TableOf(scope);
  if (!table) return nullptr;
  Value* v = AppendToTable(*table, key, scope);
  if (scope != kScopeThread) *hint = static_cast<int16_t>(table->count - 1);
  return v;
}

void StoreVariable(const Value& v, int16_t* hint) {
  Value* target = CreateVariable(v.key, v.scope, hint);
  if (!target) {
    // The reference in v was handed over, so it is dropped here when there is no place to store
    // it. The copy is needed because v is const.
    Value copy = v;
    ReleaseValue(copy);
    return;
  }
  ReleaseValue(*target);
  *target = v;
}

Value* FindSavedVariable(uint32_t key) {
  if (Value* v = FindInTable(gEternalTable, key)) return v;
  return FindInTable(gGlobalTable, key);
}

Value* FindAnyVariable(uint32_t key) {
  if (Value* v = FindSavedVariable(key)) return v;
  ScriptThread* t = CurrentThread();
  return t ? FindInTable(t->vars, key) : nullptr;
}

void ResetGlobals() {
  // Hints from before the reset do no harm: FindVariable checks them against the count and the
  // key.
  ReleaseTable(gGlobalTable, false);
  // Before anything was stored the table has no records, so the first 256 are allocated here.
  if (gGlobalTable.capacity == 0) GrowTable(gGlobalTable);
}

}  // namespace vk
