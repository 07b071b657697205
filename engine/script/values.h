// Values, strings, arrays and variable tables.
//
// A value record's payload for the types 2 to 5 is a handle into the
// engine's object table, never a pointer. Handles are checked on every use:
// a stale or forged handle reads as the empty string or the default array.
// Strings and arrays are shared by reference count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/script/builtin.h"
#include "engine/script/opcodes.h"

namespace vk {

// Largest element count of an array (size0 * size1 * size2).
inline constexpr uint64_t kMaxArrayElements = uint64_t{1} << 24;

// --- Strings. The size counts the terminating zero (the empty string has 1).
// Copies `length` bytes and terminates them; the size ends at the first zero.
uint32_t NewString(const char* bytes, size_t length);
uint32_t NewStringText(const char* text);
bool IsString(uint32_t handle);
const char* StringText(uint32_t handle);  // "" for a handle that is no string
uint32_t StringSize(uint32_t handle);     // 1 for a handle that is no string

// --- Arrays: sizes outermost first; a one-dimensional array of n is (1, 1, n).
// Element words are integers, float bits or string handles (each string
// element holds one reference). Returns 0 when the count is 0 or exceeds
// kMaxArrayElements.
uint32_t NewArray(int32_t elementType, uint32_t size0, uint32_t size1, uint32_t size2);
struct ArrayView {
  int32_t elementType;  // 0 integer, 1 float, 2 string
  uint32_t sizes[3];
  uint32_t count;
  uint32_t* elements;  // valid until the array is freed
};
// False when the handle is no array (or not of `arrayType` when >= 3).
bool GetArray(uint32_t handle, ArrayView* out, int32_t arrayType = -1);
// Stores a string into a string-array element (releases the old one, adds a
// reference to the new one).
void SetStringElement(const ArrayView& array, uint32_t index, uint32_t stringHandle);

// --- Reference counts
void AddRef(uint32_t handle);
void ReleaseHandle(uint32_t handle);
uint32_t RefCount(uint32_t handle);  // 0 for a handle that is not live
size_t LiveObjectCount();            // strings and arrays alive (for tests)

// --- Value records
inline bool HoldsObject(const Value& v) {
  return v.type >= kTypeString && v.type <= kTypeStringArray;
}
// Releases the object; v becomes integer 0.
inline void ReleaseValue(Value& v) {
  if (HoldsObject(v)) ReleaseHandle(v.payload);
  v.type = kTypeInt;
  v.payload = 0;
}
Value CopyValue(const Value& v);   // adds a reference
Value DefaultValue(int32_t type);  // new object for strings and arrays
Value MakeInt(int32_t n);
Value MakeFloat(float x);
Value MakeString(uint32_t handle);  // takes over the reference
float FloatBits(uint32_t payload);
uint32_t BitsOfFloat(float x);
// Integer reading of a value: floats truncate toward zero (NaN and values
// out of range give INT_MIN); other types give their payload.
int32_t ValueAsInt(const Value& v);
float ValueAsFloat(const Value& v);  // integers convert; objects read 0
int32_t FloatToInt(float x);
bool ValueIsTrue(const Value& v);

// --- Variable tables. Capacity starts at 256 and grows by 256; records are
// never removed during a game, so indexes stay valid.
struct VariableTable {
  Value* records;
  uint32_t count;
  uint32_t capacity;
};
extern VariableTable gEternalTable;
extern VariableTable gGlobalTable;
inline VariableTable& EternalTable() {
  return gEternalTable;
}
inline VariableTable& GlobalTable() {
  return gGlobalTable;
}

// Scope 0 and 1 use the hint (and write back the found index); scope 2
// searches the current thread's table; scope 3 is the current frame's local
// at base + hint (nullptr when the slot is outside the frame).
Value* FindVariable(uint32_t key, uint32_t scope, int16_t* hint);
// As FindVariable, appending a new integer variable when none is found
// (scope 3 never creates: nullptr for a slot outside the frame).
Value* CreateVariable(uint32_t key, uint32_t scope, int16_t* hint);
// Creates or finds the variable of v's key and scope, releases its old value
// and moves v into it (the reference moves).
void StoreVariable(const Value& v, int16_t* hint);
// Eternal, then global, then the current thread's table.
Value* FindAnyVariable(uint32_t key);
Value* FindSavedVariable(uint32_t key);  // eternal and global only
Value* FindInTable(VariableTable& table, uint32_t key);
Value* AppendToTable(VariableTable& table, uint32_t key, uint32_t scope);
void ReleaseTable(VariableTable& table, bool freeRecords);

// Empties the global table (the records stay allocated).
void ResetGlobals();

}  // namespace vk
