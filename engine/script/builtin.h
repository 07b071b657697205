// The interface between the interpreter and the built-in functions.
//
// Scripts call built-ins by a 32-bit key (the call instructions). Each
// subsystem defines its handlers as plain functions and binds them to their
// keys with RegisterBuiltins at start-up; the one table of built-in keys
// (builtin_keys.h) says which keys exist, their names and their kinds. A key
// without a bound handler reports itself as not yet available.
//
// Argument 1 is the top of the calling thread's stack; argument k lies k - 1
// values below it. Handlers read arguments in place (never pop them) and a
// plain or waiting handler pushes exactly one result on every path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

struct ScriptThread;

// Value types of the value record.
enum ValueTypeTag : int32_t {
  kTypeInt = 0,
  kTypeFloat = 1,
  kTypeString = 2,
  kTypeIntArray = 3,
  kTypeFloatArray = 4,
  kTypeStringArray = 5,
};

// The 16-byte value record shared by the stack, the variable tables, the save
// files and the debugger. For types 2 to 5 the payload is a handle into the
// engine's table of string and array objects, never a pointer.
struct Value {
  uint32_t key;      // name key; 0 for values that are no variable
  int32_t type;      // ValueTypeTag
  uint32_t scope;    // 0 eternal, 1 global, 2 thread, 3 local
  uint32_t payload;  // integer, float bits, or object handle
};
static_assert(sizeof(Value) == 16, "the value record is four 32-bit words");

enum class BuiltinKind : uint8_t { Plain, Waiting, StackManaging };

// One call of a built-in as the handler sees it.
struct BuiltinCall {
  ScriptThread* thread;
  uint32_t key;
  uint16_t argc;     // the call instruction's argument count
  bool discard;      // the call drops its result (stack-managing handlers care)
  const char* name;  // the built-in's name, for messages ("strmid$")
  uint32_t first;    // stack index of the lowest argument (argument argc)
};

// Plain handlers: the return value is ignored. Waiting handlers: return true
// when finished; false makes the interpreter call the same built-in again on
// the thread's next turn (the handler keeps its state in WaitUntil /
// WaitFrame). Stack-managing handlers leave the stack in its final state and
// return true unless they wait.
using BuiltinHandler = bool (*)(BuiltinCall& call);

struct BuiltinBinding {
  uint32_t key;
  BuiltinHandler handler;
};

// Binds handlers to keys of the built-in table. Keys not in the table are
// refused (a programming error, reported on the debug log).
void RegisterBuiltins(const BuiltinBinding* bindings, size_t count);

// --- Arguments (typed accessors: a wrong or missing argument reads as the
// neutral value of the wanted type and never as an object reference).
const Value* Arg(BuiltinCall& call, int k);        // nullptr when k > argc
int32_t ArgInt(BuiltinCall& call, int k);          // floats truncate toward zero
float ArgFloat(BuiltinCall& call, int k);          // integers convert
const char* ArgString(BuiltinCall& call, int k);   // "" unless a string
uint32_t ArgStringSize(BuiltinCall& call, int k);  // bytes with the zero

// --- Results
void PushInt(BuiltinCall& call, int32_t value);
void PushFloat(BuiltinCall& call, float value);
void PushText(BuiltinCall& call, const char* text);                 // copies a zero-terminated text
void PushTextN(BuiltinCall& call, const char* bytes, size_t size);  // adds the zero
void PushValue(BuiltinCall& call, const Value& value);              // ownership moves to the stack
void DropTop(BuiltinCall& call);

// --- Waiting state of the calling frame, and the engine clock
uint32_t& WaitUntil(BuiltinCall& call);
int32_t& WaitFrame(BuiltinCall& call);
uint32_t EngineClock();

}  // namespace vk
