/*
 * Turns a compiled code block into assembler text in two passes. Disassemble first decodes from
 * front to back, noting where each instruction or raw run starts and gathering jump targets, the
 * entry and the function offsets. PlaceLabels then names those positions, which has to wait until
 * decoding is done because a jump may lead forward. Printing comes last: header directives, then
 * the decoded items in order, with the labels of a position ahead of its item. What the mnemonic
 * does not imply, such as an unusual type, scope or subscript count, is added as extra words so
 * that it is not lost.
 */
#include "tools/vkasm/asm_disassembler.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "common/bytes.h"
#include "common/name_hash.h"
#include "engine/script/builtin_keys.h"
#include "engine/script/opcodes.h"
#include "tools/vkasm/asm_isa.h"
#include "tools/vkasm/asm_text.h"

namespace vkasm {
namespace {

// Operand of a variable instruction, in stream order. The flags pack scope, type, subscript count,
// increment and unary operator; the slot is signed because a local reference stores its arguments
// below zero.
struct VarRef {
  uint16_t flags = 0;
  uint32_t key = 0;
  int16_t slot = 0;
};

// One decoded instruction, or a run of bytes that does not decode (info null).
struct Decoded {
  size_t pos = 0, size = 0;
  const InstrInfo* info = nullptr;
  uint32_t a = 0, b = 0;  // Int/Float payload, call and built-in key, cache
  int32_t argc = 0;       // call and built-in argument count; line number
  std::string bytes;      // literals, type bytes
  VarRef var;
  // Signed and 64 bits wide, since an offset may lead before the start or past the end of the
  // code.
  std::vector<int64_t> targets;  // absolute code offsets
};

// Bounds-checked reads of the code block.
struct Reader {
  const std::vector<uint8_t>& code;
  size_t pos;
  // Once false it stays false: later reads give 0 or an empty string and leave pos alone, so
  // Decode can read a whole operand and test for failure once at the end.
  bool ok = true;
  bool Need(size_t n) {
    // Comparing n with the bytes left, rather than adding it to pos, cannot overflow. pos moves
    // only after this test passes, so it stays within the code and the subtraction does not wrap.
    ok = ok && n <= code.size() - pos;
    return ok;
  }
  uint16_t U16() {
    if (!Need(2)) return 0;
    pos += 2;
    return vk::ReadU16(code.data() + pos - 2);
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    pos += 4;
    return vk::ReadU32(code.data() + pos - 4);
  }
  std::string Bytes(size_t n) {
    if (!Need(n)) return std::string();
    pos += n;
    return std::string(reinterpret_cast<const char*>(code.data() + pos - n), n);
  }
};

// Picks one of the adjacent table rows that share the opcode. A pushed string that ends in a zero
// byte takes the String row, another the RawString row; a variable instruction takes the row whose
// var_type equals the type in its flags. With no match the first row stands in and VarRefText adds
// the type: kLoadElem with type 3 becomes eload.i with "type ia".
const InstrInfo* ChooseMnemonic(uint16_t opcode, const Decoded& d) {
  int count = 0, n = 0;
  int first = FirstOfOpcode(opcode, &count);
  if (first < 0) return nullptr;
  const InstrInfo* table = Instructions(&n);
  if (opcode == vk::op::kPushString) {
    bool terminated = !d.bytes.empty() && d.bytes.back() == '\0';
    for (int i = first; i < first + count; ++i)
      if ((table[i].form == Form::String) == terminated) return &table[i];
  }
  uint32_t type = (d.var.flags & vk::VarFlags::kTypeMask) >> vk::VarFlags::kTypeShift;
  for (int i = first; i < first + count; ++i)
    if (table[i].var_type == static_cast<int>(type)) return &table[i];
  return &table[first];
}

// pos must be below code.size(); the result then covers at least one byte, which keeps the loop in
// Disassemble moving. An unknown opcode takes two bytes, or one if no more are left, and decoding
// resumes right after it.
Decoded Decode(const std::vector<uint8_t>& code, size_t pos) {
  Decoded d;
  d.pos = pos;
  Reader r{code, pos};
  uint16_t opcode = r.U16();
  int count = 0, table_size = 0;
  int first = r.ok ? FirstOfOpcode(opcode, &count) : -1;
  if (first < 0) {
    d.size = std::min<size_t>(2, code.size() - pos);
    return d;
  }
  // Rows of one opcode share an operand layout, so the first row's form is enough to read by. The
  // exact mnemonic has to wait until the flags or the string bytes are known.
  const InstrInfo* any = &Instructions(&table_size)[first];
  switch (any->form) {
    case Form::None:
      break;
    case Form::Int:
    case Form::Float:
      d.a = r.U32();
      break;
    case Form::String:
    case Form::RawString:
    case Form::Bytes:
      d.bytes = r.Bytes(r.U16());
      break;
    case Form::VarRef:
    case Form::ElemRef:
      d.var.flags = r.U16();
      d.var.key = r.U32();
      d.var.slot = static_cast<int16_t>(r.U16());
      break;
    case Form::Call:
      d.a = r.U32();
      d.b = r.U32();
      // Signed here, but a built-in's count below is unsigned: 0xFFFF reads as -1 for a call and
      // as 65535 for a built-in.
      d.argc = static_cast<int16_t>(r.U16());
      break;
    case Form::Builtin:
      d.a = r.U32();
      d.argc = r.U16();
      break;
    case Form::Jump: {
      int32_t rel = static_cast<int32_t>(r.U32());
      // The offset counts from the byte after itself, where r.pos now stands. A jump at 10 has its
      // offset at 12 to 15, so an offset of 4 leads to 16 + 4 = 20.
      d.targets.push_back(static_cast<int64_t>(r.pos) + rel);
      break;
    }
    case Form::Types:
      d.bytes = r.Bytes(r.U16());
      break;
    case Form::Line:
      d.argc = r.U16();
      break;
    case Form::JumpTable: {
      uint16_t n = r.U16();
      // Each entry is relative to its own end, so two equal offsets in a row lead to targets four
      // bytes apart. Testing r.ok ends the loop early when the count promises more entries than
      // the code holds.
      for (uint16_t i = 0; i < n && r.ok; ++i) {
        int32_t rel = static_cast<int32_t>(r.U32());
        d.targets.push_back(static_cast<int64_t>(r.pos) + rel);
      }
      break;
    }
  }
  if (!r.ok) {
    // The operands run past the end of the code: the rest is raw bytes.
    d = Decoded{};
    // The reset above also drops the targets read before the failure, so a cut-off jump table
    // gives rise to no labels.
    d.pos = pos;
    d.size = code.size() - pos;
    return d;
  }
  d.info = ChooseMnemonic(opcode, d);
  // push.s implies the closing zero, so it is not printed. ChooseMnemonic picks this form only
  // when that zero is there, so bytes is not empty.
  if (d.info->form == Form::String) d.bytes.pop_back();
  d.size = r.pos - pos;
  return d;
}

struct Printer {
  std::unordered_map<uint32_t, std::string> names, events, hashes;
  std::map<size_t, std::vector<std::string>> labels;  // offset -> names, first is used
  std::vector<bool> boundary;                         // code.size() + 1 entries
  std::string out;
};

std::string Hex8(uint32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

// Bare when it reads back as a name; "key" would read as the keyword.
std::string NameText(const std::string& name, bool allow_bare) {
  return allow_bare && IsBareName(name) && name != "key" ? name : QuoteCp932(name);
}

// "NAME" when the key's name is known, else "key 0x...".
std::string KeyText(const Printer& p, uint32_t key, bool allow_bare) {
  auto it = p.names.find(key);
  if (it != p.names.end()) return NameText(it->second, allow_bare);
  return "key " + Hex8(key);
}

// Needs PlaceLabels to have run. A target inside an instruction or outside the code has no label
// and prints as a number, such as @-4 for four bytes before the start.
std::string TargetText(const Printer& p, int64_t target) {
  if (target >= 0 && static_cast<size_t>(target) < p.boundary.size() &&
      p.boundary[static_cast<size_t>(target)]) {
    auto it = p.labels.find(static_cast<size_t>(target));
    if (it != p.labels.end()) return it->second.front();
  }
  return "@" + std::to_string(target);
}

std::string FloatText(uint32_t bits) {
  float f = 0;
  memcpy(&f, &bits, 4);
  if (f == f && f - f == 0) {  // finite
    char buf[48];
    // Takes the fewest digits that read back to the same bits: 0.1f is found at precision 1. Nine
    // significant digits are enough for any finite float; infinities and NaNs print as bits,
    // positive infinity as 0x7F800000.
    for (int precision = 1; precision <= 9; ++precision) {
      snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(f));
      float back = strtof(buf, nullptr);
      uint32_t back_bits = 0;
      memcpy(&back_bits, &back, 4);
      if (back_bits != bits) continue;
      std::string s = buf;
      // %g prints whole numbers without a point, so 1 becomes 1.0, while 1e+10 already has its e
      // and stays as it is.
      if (s.find_first_of(".en") == std::string::npos) s += ".0";
      return s;
    }
  }
  return "bits " + Hex8(bits);
}

// Scope implied by the first character of a name. The -1 for other names equals no scope number,
// which makes VarRefText spell the scope out.
int ScopeOfName(const std::string& name) {
  switch (name[0]) {
    case '#':
      return vk::kScopeEternal;
    case '@':
      return vk::kScopeGlobal;
    case '%':
      return vk::kScopeThread;
    case '_':
      return vk::kScopeLocal;
  }
  return -1;
}

std::string ScopeText(uint32_t scope) {
  static const char* const kWords[] = {"eternal", "global", "thread", "local"};
  return scope < 4 ? kWords[scope] : std::to_string(scope);
}

std::string VarRefText(const Printer& p, const InstrInfo& info, const VarRef& v) {
  using vk::VarFlags;
  uint32_t scope = (v.flags & VarFlags::kScopeMask) >> VarFlags::kScopeShift;
  uint32_t type = (v.flags & VarFlags::kTypeMask) >> VarFlags::kTypeShift;
  uint32_t subs = (v.flags & VarFlags::kSubscriptMask) >> VarFlags::kSubscriptShift;
  uint32_t inc = v.flags & VarFlags::kIncMask;
  uint32_t unary = (v.flags & VarFlags::kUnaryMask) >> VarFlags::kUnaryShift;
  std::string s;
  auto name = p.names.find(v.key);
  if (scope == vk::kScopeLocal) {
    // Slots from 0 up are locals, -1 is the argument count, and arguments run down from -2: slot
    // -2 is arg 1 and slot -3 is arg 2.
    if (v.slot >= 0) {
      s = "local " + std::to_string(v.slot);
    } else if (v.slot == -1) {
      s = "argc";
    } else {
      s = "arg " + std::to_string(-1 - v.slot);
    }
    if (name != p.names.end()) {
      s += " name " + NameText(name->second, true);
    } else if (v.key != 0) {
      s += " key " + Hex8(v.key);
    }
  } else {
    if (name != p.names.end()) {
      // A name may stand bare only if its first character gives a scope. When that scope differs
      // from the flags, the real one is added, so an @ name stored with thread scope prints with
      // "scope thread".
      s = NameText(name->second, ScopeOfName(name->second) >= 0);
      if (ScopeOfName(name->second) != static_cast<int>(scope)) s += " scope " + ScopeText(scope);
    } else {
      s = "key " + Hex8(v.key) + " scope " + ScopeText(scope);
    }
    if (v.slot != 0) s += " slot " + std::to_string(v.slot);
  }
  // From here on only departures from the mnemonic are printed. load.i of type i adds nothing, and
  // an element reference adds "subs 2" for two subscripts but nothing for one.
  if (static_cast<int>(type) != info.var_type)
    s += std::string(" type ") + (TypeName(type) ? TypeName(type) : std::to_string(type).c_str());
  uint32_t default_subs = info.form == Form::ElemRef ? 1 : 0;
  if (subs != default_subs) s += " subs " + std::to_string(subs);
  static const char* const kInc[] = {"", "preinc", "predec", "postinc", "postdec"};
  static const char* const kUnary[] = {"", "neg", "not", "compl"};
  if (inc >= 1 && inc <= 4) s += std::string(" ") + kInc[inc];
  if (inc > 4) s += " inc " + std::to_string(inc);
  if (unary) s += std::string(" ") + kUnary[unary];
  return s;
}

// Fixed events win over event symbols, and those over hash symbols. A plain number that happens to
// equal a known hash prints as the name too, which stands for the same 32 bits. Anything else
// prints as signed decimal, so 0xFFFFFFFF gives -1.
std::string IntText(const Printer& p, uint32_t value) {
  if (const FixedEvent* e = FindFixedEventByKey(value)) return std::string("event ") + e->name;
  auto ev = p.events.find(value);
  if (ev != p.events.end()) return "event " + NameText(ev->second, true);
  auto h = p.hashes.find(value);
  if (h != p.hashes.end()) return "hash " + NameText(h->second, true);
  return std::to_string(static_cast<int32_t>(value));
}

// False for an empty string, so that an empty control record goes through QuoteCp932 instead of
// leaving the operand out.
bool AllLetters(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

std::string OperandText(const Printer& p, const Decoded& d) {
  const InstrInfo& info = *d.info;
  switch (info.form) {
    case Form::None:
      return "";
    case Form::Int:
      return IntText(p, d.a);
    case Form::Float:
      return FloatText(d.a);
    case Form::String:
    case Form::RawString:
      return QuoteCp932(d.bytes);
    case Form::Bytes:
      return info.opcode == vk::op::kTextControl && AllLetters(d.bytes) ? d.bytes
                                                                        : QuoteCp932(d.bytes);
    case Form::VarRef:
    case Form::ElemRef:
      return VarRefText(p, info, d.var);
    case Form::Call: {
      std::string s = KeyText(p, d.a, false) + " " + std::to_string(d.argc);
      // A zero cache, which is what EmitCall writes, is left out; a value already filled in is
      // kept.
      if (d.b) s += " cache " + Hex8(d.b);
      return s;
    }
    case Form::Builtin: {
      const vk::BuiltinKeyInfo* b = vk::FindBuiltinByKey(d.a);
      return (b ? std::string(b->name) : "key " + Hex8(d.a)) + " " + std::to_string(d.argc);
    }
    case Form::Jump:
      return TargetText(p, d.targets[0]);
    case Form::Types: {
      std::string s;
      for (char c : d.bytes) {
        if (!s.empty()) s += ' ';
        const char* t = TypeName(static_cast<uint8_t>(c));
        s += t ? t : std::to_string(static_cast<uint8_t>(c));
      }
      return s;
    }
    case Form::Line:
      return std::to_string(d.argc);
    case Form::JumpTable: {
      std::string s;
      for (int64_t t : d.targets) {
        if (!s.empty()) s += ' ';
        s += TargetText(p, t);
      }
      return s;
    }
  }
  return "";
}

std::string RawBytesText(const std::vector<uint8_t>& code, const Decoded& d) {
  std::string s = ".bytes";
  char buf[8];
  for (size_t i = 0; i < d.size; ++i) {
    snprintf(buf, sizeof buf, " 0x%02X", code[d.pos + i]);
    s += buf;
  }
  return s;
}

// emplace keeps the first of two names with the same hash. With null symbols the maps stay empty,
// and keys without a built-in name print as numbers.
void LoadSymbols(Printer& p, const Symbols* symbols) {
  if (!symbols) return;
  for (const std::string& n : symbols->names) p.names.emplace(vk::NameHash(n.data(), n.size()), n);
  for (const std::string& n : symbols->events)
    p.events.emplace(vk::NameHash(n.data(), n.size()), n);
  for (const std::string& n : symbols->hashes)
    p.hashes.emplace(vk::NameHash(n.data(), n.size()), n);
}

// Names the label of every boundary that has a symbol label or is a target.
void PlaceLabels(Printer& p, const Symbols* symbols, const std::vector<int64_t>& targets) {
  // Tracks the names already given out, because one name must not mark two positions. A repeated
  // symbol name keeps its first usable position.
  std::map<std::string, bool> used;
  if (symbols) {
    for (const auto& [name, offset] : symbols->labels) {
      // A symbol label that falls inside an instruction or past the end is skipped, as there is no
      // line to print it on.
      if (offset < p.boundary.size() && p.boundary[offset] && !used[name]) {
        p.labels[offset].push_back(name);
        used[name] = true;
      }
    }
  }
  for (int64_t t : targets) {
    if (t < 0 || static_cast<size_t>(t) >= p.boundary.size() || !p.boundary[t]) continue;
    if (p.labels.count(static_cast<size_t>(t))) continue;
    // Offset 20 gets L20, or L20_ if a symbol label elsewhere already has that name.
    std::string name = "L" + std::to_string(t);
    while (used[name]) name += "_";
    used[name] = true;
    p.labels[static_cast<size_t>(t)].push_back(name);
  }
}

void PrintLabelsAt(Printer& p, size_t offset) {
  auto it = p.labels.find(offset);
  if (it == p.labels.end()) return;
  for (const std::string& name : it->second) p.out += name + ":\n";
}

}  // namespace

std::string Disassemble(const Object& object, const Symbols* symbols) {
  Printer p;
  LoadSymbols(p, symbols);
  const std::vector<uint8_t>& code = object.code;
  std::vector<Decoded> decoded;
  std::vector<int64_t> targets;
  // The extra entry lets a label stand at the very end of the code, after the last instruction.
  p.boundary.assign(code.size() + 1, false);
  // Starts at -1 so that code without line instructions expects 0 read marks. A highest line of 12
  // expects 13, and .readmarks is printed only when the object holds another number.
  int64_t max_line = -1;
  for (size_t pos = 0; pos < code.size();) {
    Decoded d = Decode(code, pos);
    p.boundary[pos] = true;
    targets.insert(targets.end(), d.targets.begin(), d.targets.end());
    if (d.info && d.info->form == Form::Line && d.argc > max_line) max_line = d.argc;
    pos += d.size;
    decoded.push_back(std::move(d));
  }
  p.boundary[code.size()] = true;
  // The entry and the functions count as targets, so their offsets get labels even when no jump
  // leads there. An entry of -1 means there is none.
  if (object.entry != -1) targets.push_back(object.entry);
  for (const FunctionEntry& f : object.functions) targets.push_back(f.offset);
  PlaceLabels(p, symbols, targets);

  if (object.scrambled) p.out += ".scrambled\n";
  if (object.read_marks != static_cast<uint32_t>(max_line + 1))
    p.out += ".readmarks " + std::to_string(object.read_marks) + "\n";
  if (object.entry != -1) p.out += ".entry " + TargetText(p, object.entry) + "\n";
  for (const FunctionEntry& f : object.functions)
    p.out += ".func " + KeyText(p, f.key, false) + " " + TargetText(p, f.offset) + "\n";
  if (!p.out.empty()) p.out += "\n";
  for (const Decoded& d : decoded) {
    PrintLabelsAt(p, d.pos);
    if (!d.info) {
      p.out += "  " + RawBytesText(code, d) + "\n";
      continue;
    }
    std::string operands = OperandText(p, d);
    p.out += std::string("  ") + d.info->mnemonic + (operands.empty() ? "" : " " + operands) + "\n";
  }
  PrintLabelsAt(p, code.size());
  return p.out;
}

bool DisassembleFile(const uint8_t* bytes, size_t size, const Symbols* symbols, std::string* text,
                     std::string* error) {
  Object object;
  size_t trailing = 0;
  // On failure *text is left untouched.
  if (!ReadObject(bytes, size, &object, error, &trailing)) return false;
  *text = Disassemble(object, symbols);
  if (trailing) *text += "; " + std::to_string(trailing) + " bytes after the code block\n";
  return true;
}

}  // namespace vkasm
