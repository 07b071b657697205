// The built-in dispatcher: key -> handler, argument access and results.
#include <cstring>

#include "engine/script/builtin.h"
#include "engine/script/builtin_keys.h"
#include "engine/script/interpreter_internal.h"
#include "engine/script/script_error.h"
#include "engine/script/script_messages.h"
#include "engine/script/threads.h"
#include "engine/script/values.h"

namespace vk {
namespace {

// Routes each built-in call of a script from its key to a C++ handler and brings the stack back
// into shape afterwards. RegisterBuiltins fills one shared handler table, indexed by a key's
// position in the key list, so a built-in has to be registered before it is called.
// DispatchBuiltin pads missing arguments with zeros, runs the handler and normally lets Collapse
// swap the arguments for one result. Handlers read their arguments through the Arg functions and
// leave results with the Push functions.
BuiltinHandler gHandlers[kBuiltinKeyCount] = {};

// Releases the arguments and keeps the value on top as the call's result (or
// nothing when the result is discarded).
void Collapse(ScriptThread* t, uint32_t first, bool discard) {
  Frame& f = CurrentFrame(t);
  if (f.top < first) return;  // the handler already took the stack apart
  if (discard) {
    for (uint32_t i = f.top; i > first; --i) ReleaseValue(t->stack[i - 1]);
    f.top = first;
    return;
  }
  // Nothing lies above the first argument's slot here, so 0 stands in and a kept call still yields
  // exactly one value.
  if (f.top == first) PushOnThread(t, MakeInt(0));
  // The result moves down into the first argument's slot: with first 10 and top 13, slot 12 goes
  // to slot 10, the values in 10 and 11 are released and top becomes 11.
  Value result = t->stack[f.top - 1];
  for (uint32_t i = f.top - 1; i > first; --i) ReleaseValue(t->stack[i - 1]);
  t->stack[first] = result;
  f.top = first + 1;
}

}  // namespace

void RegisterBuiltins(const BuiltinBinding* bindings, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    int index = BuiltinIndexOfKey(bindings[i].key);
    if (index < 0) {
      DebugLog("RegisterBuiltins: a key outside the built-in table was refused");
      continue;
    }
    gHandlers[index] = bindings[i].handler;
    if (bindings[i].key == kAudioExistsKey) {
      int alt = BuiltinIndexOfKey(kAudioExistsAltKey);
      // The alternative key shares this handler unless one is already bound to it; a later binding
      // of its own still replaces the shared one.
      if (alt >= 0 && !gHandlers[alt]) gHandlers[alt] = bindings[i].handler;
    }
  }
}

bool BuiltinIsBound(uint32_t key) {
  int index = BuiltinIndexOfKey(key);
  return index >= 0 && gHandlers[index] != nullptr;
}

void DispatchBuiltin(ScriptThread* t, uint32_t key, uint16_t argc, bool discard, uint32_t callAt) {
  Frame& f = CurrentFrame(t);
  uint32_t available = f.top - f.base;
  if (argc > available) {
    ReportScriptError(kMsgStackUnderflow);
    // The missing arguments are zeros, pushed in one step (argc can be 65535).
    const uint32_t missing = argc - available;
    EnsureStack(t, missing);
    Frame& padded = CurrentFrame(t);
    for (uint32_t i = 0; i < missing; ++i) t->stack[padded.top++] = MakeInt(0);
  }
  uint32_t first = CurrentFrame(t).top - argc;
  int index = BuiltinIndexOfKey(key);
  if (index < 0) {
    ReportScriptError(kMsgUnknownBuiltin, key);
    Collapse(t, first, discard);
    return;
  }
  const BuiltinKeyInfo& info = kBuiltinKeys[index];
  BuiltinHandler handler = gHandlers[index];
  if (!handler) {
    ReportScriptError(kMsgNotAvailable, key, info.name);
    // Not available: the result is 0, never the first argument.
    PushOnThread(t, MakeInt(0));
    Collapse(t, first, discard);
    return;
  }
  BuiltinCall call{t, key, argc, discard, info.name, first};
  // Such a handler arranges arguments and results itself; collapsing afterwards could remove
  // values it meant to leave.
  if (info.kind == BuiltinKind::StackManaging) {
    handler(call);
    return;
  }
  uint32_t before = CurrentFrame(t).top;
  bool done = handler(call);
  // A waiting built-in that is not done loses what it pushed but keeps its arguments, and the
  // frame goes back to the call's own offset, so the same call runs again on a later turn.
  if (info.kind == BuiltinKind::Waiting && !done) {
    Frame& now = CurrentFrame(t);
    for (uint32_t i = now.top; i > before; --i) ReleaseValue(t->stack[i - 1]);
    if (now.top > before) now.top = before;
    now.ip.offset = callAt;
    SetExitCode(kExitNextThread);
    return;
  }
  if (CurrentFrame(t).top == before) PushOnThread(t, MakeInt(0));
  Collapse(t, first, discard);
}

// --- Arguments

const Value* Arg(BuiltinCall& call, int k) {
  if (k < 1 || k > call.argc) return nullptr;
  // Arguments count from the top of the stack, so 1 is the last one pushed: with first 10 and argc
  // 3, argument 1 is slot 12 and argument 3 is slot 10.
  return &call.thread->stack[call.first + call.argc - k];
}

int32_t ArgInt(BuiltinCall& call, int k) {
  const Value* v = Arg(call, k);
  if (!v || HoldsObject(*v)) return 0;
  return ValueAsInt(*v);
}

float ArgFloat(BuiltinCall& call, int k) {
  const Value* v = Arg(call, k);
  return v ? ValueAsFloat(*v) : 0.0f;
}

const char* ArgString(BuiltinCall& call, int k) {
  const Value* v = Arg(call, k);
  if (!v) return "";
  if (v->type != kTypeString) {
    ReportScriptError(kMsgWrongArgType, call.name ? call.name : "", k);
    return "";
  }
  return StringText(v->payload);
}

uint32_t ArgStringSize(BuiltinCall& call, int k) {
  const Value* v = Arg(call, k);
  return (v && v->type == kTypeString) ? StringSize(v->payload) : 1;
}

// --- Results

void PushInt(BuiltinCall& call, int32_t value) {
  PushOnThread(call.thread, MakeInt(value));
}
void PushFloat(BuiltinCall& call, float value) {
  PushOnThread(call.thread, MakeFloat(value));
}
void PushText(BuiltinCall& call, const char* text) {
  PushOnThread(call.thread, MakeString(NewStringText(text)));
}
void PushTextN(BuiltinCall& call, const char* bytes, size_t size) {
  PushOnThread(call.thread, MakeString(NewString(bytes, size)));
}
void PushValue(BuiltinCall& call, const Value& value) {
  PushOnThread(call.thread, value);
}
void DropTop(BuiltinCall& call) {
  Value v;
  if (PopFromThread(call.thread, &v)) ReleaseValue(v);
}

uint32_t& WaitUntil(BuiltinCall& call) {
  return CurrentFrame(call.thread).wait_until;
}
int32_t& WaitFrame(BuiltinCall& call) {
  return CurrentFrame(call.thread).wait_frame;
}

}  // namespace vk
