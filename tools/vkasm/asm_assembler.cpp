/*
 * Assembles script source text into a code block with its function table, entry point, read-mark
 * count and symbol lists. Each line is tokenized and encoded in a single pass that appends to the
 * code, while addresses that may refer to later labels are noted as fixups or pending targets.
 * Finish settles these once the last line has been read and all labels are known. The Assembler
 * struct carries the state shared by these steps, including the current line for messages. Errors
 * are collected and assembly goes on with the next line, so the output is meant for use just when
 * Assemble returns true.
 */
#include "tools/vkasm/asm_assembler.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "common/bytes.h"
#include "common/name_hash.h"
#include "engine/script/builtin_keys.h"
#include "engine/script/opcodes.h"
#include "tools/vkasm/asm_encoder.h"
#include "tools/vkasm/asm_isa.h"
#include "tools/vkasm/asm_text.h"

namespace vkasm {
namespace {

// The list can hold one entry more than this, the closing "too many errors" note.
constexpr size_t kMaxErrors = 50;

// A code address as written: a label or an absolute offset "@N".
struct Target {
  bool is_label = false;
  std::string label;
  int64_t offset = 0;
  // Targets are resolved after the last line, so the line of use is kept for the message.
  int line = 0;
};

// An i32 at `pos` that receives target - base once labels are known.
struct Fixup {
  size_t pos;
  // The offset that counts as zero distance. EmitJump sets it to the byte after the i32.
  size_t base;
  Target target;
};

// Held back until Finish, so .func may name a label that is defined further down.
struct PendingFunction {
  uint32_t key;
  Target target;
};

struct Assembler {
  std::string file;
  int line = 0;
  AsmOutput* out = nullptr;
  // Code goes straight into the output object, and its current size is the offset of the next
  // byte.
  std::vector<uint8_t>& code() { return out->object.code; }

  // Used to resolve names. The symbol list in the output gets the same pairs in order of
  // definition.
  std::map<std::string, uint32_t> labels;
  std::vector<Fixup> fixups;
  std::vector<PendingFunction> functions;
  bool have_entry = false, entry_none = true;
  // Meaningful when have_entry is set and entry_none is not.
  Target entry;
  bool have_readmarks = false, readmarks_auto = true;
  uint32_t readmarks = 0;
  // Highest operand seen in a line-number instruction. The start value -1 makes the automatic
  // read-mark count 0 when there is none.
  int64_t max_line = -1;
  bool have_scrambled = false;
};

void ErrorAt(Assembler& a, int line, const std::string& message) {
  // The 50th error also adds the closing note, which brings the list to 51 entries; further errors
  // are dropped here.
  if (a.out->errors.size() >= kMaxErrors) return;
  a.out->errors.push_back(a.file + ":" + std::to_string(line) + ": " + message);
  if (a.out->errors.size() == kMaxErrors) a.out->errors.push_back(a.file + ": too many errors");
}
void Error(Assembler& a, const std::string& message) {
  ErrorAt(a, a.line, message);
}

// Keeps the order of first use. The search is linear.
void AddUnique(std::vector<std::string>* list, const std::string& s) {
  for (const std::string& e : *list)
    if (e == s) return;
  list->push_back(s);
}

void EmitU16(Assembler& a, uint16_t v) {
  // The qualifier is needed: inside this namespace the plain name finds the wrapper itself and
  // hides the vkasm function.
  vkasm::EmitU16(&a.code(), v);
}
void EmitU32(Assembler& a, uint32_t v) {
  vkasm::EmitU32(&a.code(), v);
}

// Walks the tokens of one line.
struct Cursor {
  // Refers to the token vector of AssembleLine, so a cursor and the tokens taken from it are valid
  // for one line.
  const std::vector<Token>& tokens;
  size_t i = 0;
  bool AtEnd() const { return i >= tokens.size(); }
  // Must not be called at the end of the line.
  const Token& Peek() const { return tokens[i]; }
  // A quoted token never counts as a keyword, so a function called key can still be named by
  // writing "key" in quotes.
  bool PeekWord(const char* w) const {
    return !AtEnd() && !tokens[i].quoted && tokens[i].text == w;
  }
};

// The next token, or an error naming what was expected.
const Token* Next(Assembler& a, Cursor& c, const char* what) {
  if (c.AtEnd()) {
    Error(a, std::string("missing ") + what);
    return nullptr;
  }
  // Callers that get null simply return false, as the message has been recorded already.
  return &c.tokens[c.i++];
}

// Both limits are inclusive. `value` may have been changed even when the result is false, so
// callers must not use it then.
bool ParseInt(Assembler& a, Cursor& c, const char* what, int64_t min, int64_t max, int64_t* value) {
  const Token* t = Next(a, c, what);
  if (!t) return false;
  if (t->quoted || !ParseInt64(t->text, value)) {
    Error(a, std::string(what) + " expected, found '" + t->text + "'");
    return false;
  }
  if (*value < min || *value > max) {
    Error(a, std::string(what) + " " + t->text + " out of range " + std::to_string(min) + ".." +
                 std::to_string(max));
    return false;
  }
  return true;
}

bool ParseKey(Assembler& a, Cursor& c, uint32_t* key) {
  int64_t v = 0;
  if (!ParseInt(a, c, "key", 0, 0xFFFFFFFFll, &v)) return false;
  *key = static_cast<uint32_t>(v);
  return true;
}

bool ParseTarget(Assembler& a, Cursor& c, Target* target) {
  const Token* t = Next(a, c, "label or @offset");
  if (!t) return false;
  target->line = a.line;
  // A lone "@" is too short for an offset and falls through to the label check.
  if (!t->quoted && t->text.size() > 1 && t->text[0] == '@') {
    // Accepts the signed and the unsigned 32-bit range together. Finish applies the narrower limit
    // of each use.
    if (!ParseInt64(std::string_view(t->text).substr(1), &target->offset) ||
        target->offset < INT32_MIN || target->offset > 0xFFFFFFFFll) {
      Error(a, "bad code offset '" + t->text + "'");
      return false;
    }
    target->is_label = false;
    return true;
  }
  if (t->quoted || !IsLabelName(t->text)) {
    Error(a, "label or @offset expected, found '" + t->text + "'");
    return false;
  }
  target->is_label = true;
  target->label = t->text;
  return true;
}

// A name in a name position, or "key 0x...". Names are hashed as written
// (in code page 932) and remembered for the disassembler.
bool ParseNameOrKey(Assembler& a, Cursor& c, const char* what, uint32_t* key,
                    std::string* name = nullptr) {
  // With this form no name is recorded and `name` is left untouched.
  if (c.PeekWord("key")) {
    ++c.i;
    return ParseKey(a, c, key);
  }
  const Token* t = Next(a, c, what);
  if (!t) return false;
  // Callers may read the first character of the returned name because empty names stop here.
  if (t->bytes.empty()) {
    Error(a, std::string("empty ") + what);
    return false;
  }
  *key = vk::NameHash(t->bytes.data(), t->bytes.size());
  AddUnique(&a.out->symbols.names, t->bytes);
  if (name) *name = t->bytes;
  return true;
}

// `pos` must be the current end of the code, since the placeholder is appended there. Finish
// overwrites these four bytes without moving anything.
void AddFixup(Assembler& a, size_t pos, size_t base, const Target& target) {
  a.fixups.push_back({pos, base, target});
  EmitU32(a, 0);
}

// The distance counts from the end of the i32. With the field at 10 the base is 14, so a label at
// 30 gives 16 and a label at 4 gives -10.
void EmitJump(Assembler& a, const Target& target) {
  size_t pos = a.code().size();
  AddFixup(a, pos, pos + 4, target);
}

// --- Operand forms

bool EncodeInt(Assembler& a, Cursor& c) {
  uint32_t value = 0;
  if (c.PeekWord("event") || c.PeekWord("hash")) {
    bool is_event = c.Peek().text == "event";
    ++c.i;
    const Token* t = Next(a, c, is_event ? "event name" : "name");
    if (!t) return false;
    // Fixed events take their key from a table instead of a hash, and are not added to the
    // symbols. The word `hash` skips this lookup.
    const FixedEvent* fixed = is_event ? FindFixedEvent(t->bytes) : nullptr;
    if (fixed) {
      value = fixed->key;
    } else {
      value = vk::NameHash(t->bytes.data(), t->bytes.size());
      AddUnique(is_event ? &a.out->symbols.events : &a.out->symbols.hashes, t->bytes);
    }
  } else {
    int64_t v = 0;
    // Signed and unsigned spellings are both accepted: -1 and 4294967295 emit the same four bytes.
    if (!ParseInt(a, c, "integer", INT32_MIN, 0xFFFFFFFFll, &v)) return false;
    value = static_cast<uint32_t>(v);
  }
  EmitU32(a, value);
  return true;
}

bool EncodeFloat(Assembler& a, Cursor& c) {
  uint32_t bits = 0;
  // Gives the exact bit pattern, for values such as a particular NaN that decimal text cannot
  // express. `bits 0x3FC00000` equals `1.5`.
  if (c.PeekWord("bits")) {
    ++c.i;
    if (!ParseKey(a, c, &bits)) return false;
  } else {
    const Token* t = Next(a, c, "float");
    if (!t) return false;
    char* end = nullptr;
    float f = strtof(t->text.c_str(), &end);
    // strtof stops at the first character it cannot use, so `end` must have reached the
    // terminator; "1.5x" is refused.
    if (t->quoted || t->text.empty() || *end != '\0') {
      Error(a, "float expected, found '" + t->text + "'");
      return false;
    }
    memcpy(&bits, &f, 4);
  }
  EmitU32(a, bits);
  return true;
}

bool EncodeBytes(Assembler& a, Cursor& c, Form form) {
  const Token* t = Next(a, c, "string literal");
  if (!t) return false;
  // Form::Bytes is the one form here that also takes a bare word.
  if (!t->quoted && form != Form::Bytes) {
    Error(a, "string literal in quotes expected, found '" + t->text + "'");
    return false;
  }
  std::string bytes = t->bytes;
  // The terminator counts towards the length: "ab" is stored as 3, 'a', 'b', 0 in String form, but
  // with length 2 in the other two. A String literal can therefore have at most 65534 bytes of its
  // own.
  if (form == Form::String) bytes += '\0';
  if (bytes.size() > 0xFFFF) {
    Error(a, "literal of " + std::to_string(bytes.size()) + " bytes is longer than 65535");
    return false;
  }
  EmitU16(a, static_cast<uint16_t>(bytes.size()));
  a.code().insert(a.code().end(), bytes.begin(), bytes.end());
  return true;
}

bool ParseScope(Assembler& a, Cursor& c, uint32_t* scope) {
  // The position in this list is the scope number that gets encoded, so the order must not change.
  static const char* const kWords[] = {"eternal", "global", "thread", "local"};
  if (!c.AtEnd() && !c.Peek().quoted) {
    for (uint32_t i = 0; i < 4; ++i) {
      if (c.Peek().text == kWords[i]) {
        ++c.i;
        *scope = i;
        return true;
      }
    }
  }
  int64_t v = 0;
  if (!ParseInt(a, c, "scope (eternal, global, thread, local or 0-7)", 0, 7, &v)) return false;
  *scope = static_cast<uint32_t>(v);
  return true;
}

int ScopeOfSigil(char sigil) {
  switch (sigil) {
    case '#':
      return vk::kScopeEternal;
    case '@':
      return vk::kScopeGlobal;
    case '%':
      return vk::kScopeThread;
    case '_':
      return vk::kScopeLocal;
  }
  // EncodeVarRef takes -1 as "no scope yet" and reports an error unless a modifier supplies one.
  return -1;
}

// The modifiers after the variable itself; they run to the end of the line.
bool ParseVarModifiers(Assembler& a, Cursor& c, int64_t* scope, uint32_t* key, int64_t* slot,
                       uint32_t* type, uint32_t* subs, uint32_t* inc, uint32_t* unary) {
  // Positions are the encoded values, so `predec` is 2. The searches start at 1 because a quoted
  // token is turned into an empty string below and would otherwise match entry 0.
  static const char* const kInc[] = {"", "preinc", "predec", "postinc", "postdec"};
  static const char* const kUnary[] = {"", "neg", "not", "compl"};
  // Modifiers may come in any order. When one is repeated, the last one wins.
  while (!c.AtEnd()) {
    const Token& t = c.tokens[c.i++];
    const std::string& w = t.quoted ? std::string() : t.text;
    int64_t v = 0;
    bool matched = false;
    for (uint32_t i = 1; i < 5 && !matched; ++i) {
      if (w != kInc[i]) continue;
      *inc = i;
      matched = true;
    }
    for (uint32_t i = 1; i < 4 && !matched; ++i) {
      if (w != kUnary[i]) continue;
      *unary = i;
      matched = true;
    }
    if (matched) continue;
    // Replaces the scope derived from the first character of the name.
    if (w == "scope") {
      uint32_t s = 0;
      if (!ParseScope(a, c, &s)) return false;
      *scope = s;
    } else if (w == "slot") {
      if (!ParseInt(a, c, "slot", INT16_MIN, INT16_MAX, slot)) return false;
    } else if (w == "key") {
      if (!ParseKey(a, c, key)) return false;
    } else if (w == "name") {
      // Changes the key and records the name, but does not derive a scope from it.
      if (!ParseNameOrKey(a, c, "variable name", key)) return false;
    } else if (w == "type") {
      if (!c.AtEnd() && !c.Peek().quoted && TypeFromName(c.Peek().text) >= 0) {
        *type = static_cast<uint32_t>(TypeFromName(c.tokens[c.i++].text));
      } else {
        if (!ParseInt(a, c, "type (i f s ia fa sa or 0-7)", 0, 7, &v)) return false;
        *type = static_cast<uint32_t>(v);
      }
    } else if (w == "subs") {
      if (!ParseInt(a, c, "subscript count", 0, 31, &v)) return false;
      *subs = static_cast<uint32_t>(v);
    } else if (w == "inc") {
      if (!ParseInt(a, c, "increment mode", 0, 7, &v)) return false;
      *inc = static_cast<uint32_t>(v);
    } else if (w == "unary") {
      if (!ParseInt(a, c, "unary mode", 0, 3, &v)) return false;
      *unary = static_cast<uint32_t>(v);
    } else {
      Error(a, "unexpected '" + t.text + "' in a variable reference");
      return false;
    }
  }
  return true;
}

bool EncodeVarRef(Assembler& a, Cursor& c, const InstrInfo& info) {
  int64_t scope = -1, slot = 0;
  uint32_t key = 0;
  // Type and subscript count start from the instruction and can be replaced by modifiers.
  uint32_t type = static_cast<uint32_t>(info.var_type);
  uint32_t subs = info.form == Form::ElemRef ? 1 : 0, inc = 0, unary = 0;
  int64_t n = 0;
  if (c.PeekWord("local")) {
    ++c.i;
    if (!ParseInt(a, c, "local slot", 0, INT16_MAX, &slot)) return false;
    scope = vk::kScopeLocal;
  } else if (c.PeekWord("arg")) {
    ++c.i;
    // The upper limit works out to 32767, the largest number whose slot still fits in an int16.
    if (!ParseInt(a, c, "argument number", 1, -static_cast<int64_t>(INT16_MIN) - 1, &n))
      return false;
    // Arguments lie below the argument count, which has slot -1: argument 1 is slot -2 and
    // argument 32767 is slot -32768.
    slot = -1 - n;
    scope = vk::kScopeLocal;
  } else if (c.PeekWord("argc")) {
    ++c.i;
    slot = -1;
    scope = vk::kScopeLocal;
  } else if (c.PeekWord("key")) {
    ++c.i;
    if (!ParseKey(a, c, &key)) return false;
  } else {
    std::string name;
    // The `key` form was handled above, so this call takes the name path and fills `name` before
    // its first character is read.
    if (!ParseNameOrKey(a, c, "variable", &key, &name)) return false;
    scope = ScopeOfSigil(name[0]);
  }
  if (!ParseVarModifiers(a, c, &scope, &key, &slot, &type, &subs, &inc, &unary)) return false;
  if (scope < 0) {
    Error(a, "the variable has no scope: start its name with # @ % or _, or add 'scope'");
    return false;
  }
  // Nothing is emitted until the whole reference has been parsed, as modifiers can still change
  // each field. The operand takes 8 bytes: flags, key, slot.
  EmitU16(a, vk::MakeVarFlags(static_cast<uint32_t>(scope), type, inc, unary, subs));
  EmitU32(a, key);
  EmitU16(a, static_cast<uint16_t>(static_cast<int16_t>(slot)));
  return true;
}

bool EncodeCall(Assembler& a, Cursor& c) {
  uint32_t key = 0, cache = 0;
  int64_t argc = 0;
  if (!ParseNameOrKey(a, c, "function name", &key)) return false;
  if (!ParseInt(a, c, "argument count", INT16_MIN, INT16_MAX, &argc)) return false;
  if (c.PeekWord("cache")) {
    ++c.i;
    if (!ParseKey(a, c, &cache)) return false;
  }
  // The order in the code differs from the source: the cache value, 0 unless given, goes before
  // the argument count. A negative count is stored in two's complement, so -1 becomes 0xFFFF.
  EmitU32(a, key);
  EmitU32(a, cache);
  EmitU16(a, static_cast<uint16_t>(static_cast<int16_t>(argc)));
  return true;
}

bool EncodeBuiltin(Assembler& a, Cursor& c) {
  uint32_t key = 0;
  if (c.PeekWord("key")) {
    ++c.i;
    if (!ParseKey(a, c, &key)) return false;
  } else {
    const Token* t = Next(a, c, "built-in name");
    if (!t) return false;
    // Built-in names are looked up, not hashed, so an unknown name is an error here. A key given
    // as a number skips that check.
    const vk::BuiltinKeyInfo* info = vk::FindBuiltinByName(t->bytes.c_str());
    if (!info) {
      Error(a, "unknown built-in '" + t->text + "'");
      return false;
    }
    key = info->key;
  }
  int64_t argc = 0;
  if (!ParseInt(a, c, "argument count", 0, 0xFFFF, &argc)) return false;
  EmitU32(a, key);
  EmitU16(a, static_cast<uint16_t>(argc));
  return true;
}

bool EncodeTypes(Assembler& a, Cursor& c) {
  // Collected first because the count precedes the types in the code. An empty list is valid and
  // emits a count of 0.
  std::vector<uint8_t> types;
  while (!c.AtEnd()) {
    const Token& t = c.Peek();
    int type = t.quoted ? -1 : TypeFromName(t.text);
    if (type >= 0) {
      ++c.i;
      types.push_back(static_cast<uint8_t>(type));
      continue;
    }
    int64_t v = 0;
    if (!ParseInt(a, c, "type (i f s ia fa sa or 0-255)", 0, 255, &v)) return false;
    types.push_back(static_cast<uint8_t>(v));
  }
  if (types.size() > 0xFFFF) {
    Error(a, "too many types");
    return false;
  }
  EmitU16(a, static_cast<uint16_t>(types.size()));
  a.code().insert(a.code().end(), types.begin(), types.end());
  return true;
}

bool EncodeJumpTable(Assembler& a, Cursor& c) {
  std::vector<Target> targets;
  while (!c.AtEnd()) {
    Target t;
    if (!ParseTarget(a, c, &t)) return false;
    targets.push_back(t);
  }
  if (targets.size() > 0xFFFF) {
    Error(a, "jump table longer than 65535 entries");
    return false;
  }
  EmitU16(a, static_cast<uint16_t>(targets.size()));
  // Each entry is relative to its own end, not to the start of the table. Entries at 20 and 24
  // that both lead to offset 100 hold 76 and 72.
  for (const Target& t : targets) EmitJump(a, t);
  return true;
}

bool EncodeOperands(Assembler& a, Cursor& c, const InstrInfo& info) {
  switch (info.form) {
    case Form::None:
      return true;
    case Form::Int:
      return EncodeInt(a, c);
    case Form::Float:
      return EncodeFloat(a, c);
    case Form::String:
    case Form::RawString:
    case Form::Bytes:
      return EncodeBytes(a, c, info.form);
    case Form::VarRef:
    case Form::ElemRef:
      return EncodeVarRef(a, c, info);
    case Form::Call:
      return EncodeCall(a, c);
    case Form::Builtin:
      return EncodeBuiltin(a, c);
    case Form::Jump: {
      Target t;
      if (!ParseTarget(a, c, &t)) return false;
      EmitJump(a, t);
      return true;
    }
    case Form::Types:
      return EncodeTypes(a, c);
    case Form::Line: {
      int64_t v = 0;
      if (!ParseInt(a, c, "line number", 0, 0xFFFF, &v)) return false;
      EmitU16(a, static_cast<uint16_t>(v));
      // Feeds the automatic read-mark count in Finish.
      if (v > a.max_line) a.max_line = v;
      return true;
    }
    case Form::JumpTable:
      return EncodeJumpTable(a, c);
  }
  return false;
}

// --- Directives

bool Directive(Assembler& a, Cursor& c, const std::string& name) {
  if (name == ".func") {
    PendingFunction f{};
    if (!ParseNameOrKey(a, c, "function name", &f.key)) return false;
    if (!ParseTarget(a, c, &f.target)) return false;
    a.functions.push_back(f);
  } else if (name == ".entry") {
    // The error is recorded but parsing goes on, so mistakes in the operands are reported too.
    if (a.have_entry) Error(a, "second .entry");
    a.have_entry = true;
    if (c.PeekWord("none")) {
      ++c.i;
      a.entry_none = true;
    } else {
      a.entry_none = false;
      if (!ParseTarget(a, c, &a.entry)) return false;
    }
  } else if (name == ".readmarks") {
    if (a.have_readmarks) Error(a, "second .readmarks");
    a.have_readmarks = true;
    if (c.PeekWord("auto")) {
      ++c.i;
      a.readmarks_auto = true;
    } else {
      int64_t v = 0;
      if (!ParseInt(a, c, "read-mark count or auto", 0, 0xFFFFFFFFll, &v)) return false;
      a.readmarks_auto = false;
      a.readmarks = static_cast<uint32_t>(v);
    }
  } else if (name == ".scrambled") {
    if (a.have_scrambled) Error(a, "second .scrambled");
    a.have_scrambled = true;
    // Sets the flag in the object and leaves the emitted bytes as they are.
    a.out->object.scrambled = true;
  } else if (name == ".bytes") {
    if (c.AtEnd()) Error(a, ".bytes needs at least one byte");
    while (!c.AtEnd()) {
      int64_t v = 0;
      if (!ParseInt(a, c, "byte", 0, 255, &v)) return false;
      a.code().push_back(static_cast<uint8_t>(v));
    }
  } else {
    Error(a, "unknown directive '" + name + "'");
    return false;
  }
  return true;
}

void AssembleLine(Assembler& a, std::string_view text) {
  std::vector<Token> tokens;
  std::string why;
  if (!Tokenize(text, &tokens, &why)) {
    Error(a, why);
    return;
  }
  Cursor c{tokens};
  // Labels: "name:" at the start of the line, optionally followed by code.
  while (!c.AtEnd() && !c.Peek().quoted && c.Peek().text.size() > 1 &&
         c.Peek().text.back() == ':') {
    // Several labels may stand before one instruction, and they all get the same offset.
    std::string label = c.Peek().text.substr(0, c.Peek().text.size() - 1);
    ++c.i;
    if (!IsLabelName(label)) {
      Error(a, "bad label name '" + label + "'");
      return;
    }
    // A label stands for the code size at this moment, before the instruction on its line is
    // emitted. If a name is repeated, emplace keeps the first definition.
    if (!a.labels.emplace(label, static_cast<uint32_t>(a.code().size())).second) {
      Error(a, "label '" + label + "' defined twice");
      return;
    }
    a.out->symbols.labels.emplace_back(label, static_cast<uint32_t>(a.code().size()));
  }
  if (c.AtEnd()) return;
  const Token& head = c.tokens[c.i++];
  if (head.quoted) {
    Error(a, "instruction expected, found a literal");
    return;
  }
  const InstrInfo* info = FindMnemonic(head.text);
  if (info) {
    // The opcode is already in the code when an operand fails. Offsets after that are wrong, which
    // does not matter because the recorded error makes Assemble return false.
    EmitU16(a, info->opcode);
    if (!EncodeOperands(a, c, *info)) return;
  } else if (!head.text.empty() && head.text[0] == '.') {
    if (!Directive(a, c, head.text)) return;
  } else {
    Error(a, "unknown instruction '" + head.text + "'");
    return;
  }
  // Encoders need not check for surplus tokens themselves, as whatever they leave over is reported
  // here.
  if (!c.AtEnd()) Error(a, "unexpected '" + c.Peek().text + "' after the operands");
}

bool Resolve(Assembler& a, const Target& t, int64_t* offset) {
  if (!t.is_label) {
    *offset = t.offset;
    return true;
  }
  auto it = a.labels.find(t.label);
  if (it == a.labels.end()) {
    // Uses the line of the reference, because by now a.line is the last line of the source.
    ErrorAt(a, t.line, "undefined label '" + t.label + "'");
    return false;
  }
  *offset = it->second;
  return true;
}

void Finish(Assembler& a) {
  Object& obj = a.out->object;
  for (const Fixup& f : a.fixups) {
    int64_t target = 0;
    // Goes on to the next fixup, so each use of an undefined label gets its own message.
    if (!Resolve(a, f.target, &target)) continue;
    int64_t rel = target - static_cast<int64_t>(f.base);
    // An absolute offset can be as large as 4294967295. From base 14 that is a distance of
    // 4294967281, which does not fit in the signed field.
    if (rel < INT32_MIN || rel > INT32_MAX) {
      ErrorAt(a, f.target.line, "jump too far");
      continue;
    }
    vk::WriteU32(obj.code.data() + f.pos, static_cast<uint32_t>(rel));
  }
  for (const PendingFunction& f : a.functions) {
    int64_t offset = 0;
    if (!Resolve(a, f.target, &offset)) continue;
    // Can happen with a written @N; label offsets are unsigned.
    if (offset < 0) {
      ErrorAt(a, f.target.line, "function offset below 0");
      continue;
    }
    obj.functions.push_back({f.key, static_cast<uint32_t>(offset)});
  }
  // -1 remains when there is no entry, when it is `none`, and when its target is in error.
  obj.entry = -1;
  int64_t entry = 0;
  if (a.have_entry && !a.entry_none && Resolve(a, a.entry, &entry)) {
    // The lower limit needs no check, since ParseTarget refuses offsets below INT32_MIN.
    if (entry > INT32_MAX)
      ErrorAt(a, a.entry.line, "entry offset beyond 2147483647");
    else
      obj.entry = static_cast<int32_t>(entry);
  }
  // Lines count from 0, so a highest line of 41 gives 42 marks.
  obj.read_marks = a.readmarks_auto ? static_cast<uint32_t>(a.max_line + 1) : a.readmarks;
}

}  // namespace

bool Assemble(std::string_view source, std::string_view file_name, AsmOutput* out) {
  *out = AsmOutput{};
  Assembler a;
  a.file.assign(file_name);
  a.out = out;
  // A byte-order mark at the start of the file is not part of the text.
  if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
  while (!source.empty() || a.line == 0) {
    ++a.line;
    size_t eol = source.find('\n');
    AssembleLine(a, source.substr(0, eol));
    if (eol == std::string_view::npos) break;
    source.remove_prefix(eol + 1);
  }
  // Has to follow the last line, when the label table is complete.
  Finish(a);
  if (out->object.code.size() > 0x7FFFFFFF) Error(a, "code block too large");
  return out->errors.empty();
}

}  // namespace vkasm
