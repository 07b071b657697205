/*
 * Holds the table that ties each mnemonic to its opcode, operand form and variable type, and
 * searches it from either side. A mnemonic leads to a single row, while an opcode can lead to
 * several, because loads and string pushes have one opcode under several names. The disassembler
 * reads the operands by the form of the first such row, then uses the type or the string ending to
 * settle on one. The table is constant and lives as long as the program, so the row pointers
 * handed out stay valid.
 */
#include "tools/vkasm/asm_isa.h"

#include <array>

#include "engine/script/opcodes.h"

namespace vkasm {
namespace {

using vk::op::kDropForm;

// Type numbers as they appear in the type field of a variable reference's flags, and also the
// indexes into kTypeNames; a change here has to be made there as well. NONE marks rows without a
// variable operand, and being negative it matches no type taken from the flags.
constexpr int8_t I = 0, F = 1, S = 2, IA = 3, FA = 4, SA = 5, NONE = -1;

// Keep forms first, their drop forms (opcode + kDropForm) right after.
#define KEEP_DROP(m, code, form, type)                             \
  {m, code, form, type}, {                                         \
    m ".drop", static_cast<uint16_t>(code + kDropForm), form, type \
  }

// Rows with the same opcode must stay next to each other, since ChooseMnemonic walks from the
// first of them for as many rows as FirstOfOpcode counted. They must also share one operand
// layout, because Decode reads by the form of the first. Their order matters too: the first row is
// the fallback for a type without a row, which is why load.i and eload.i lead their groups.
// KEEP_DROP makes two rows, so set.i also yields set.i.drop with kDropForm added to the opcode,
// whereas call.drop and bcall.drop have opcode constants of their own.
constexpr InstrInfo kTable[] = {
    // Binary operators
    {"mul.i", vk::op::kMulI, Form::None, NONE},
    {"mul.f", vk::op::kMulF, Form::None, NONE},
    {"div.i", vk::op::kDivI, Form::None, NONE},
    {"div.f", vk::op::kDivF, Form::None, NONE},
    {"mod.i", vk::op::kModI, Form::None, NONE},
    {"add.i", vk::op::kAddI, Form::None, NONE},
    {"add.f", vk::op::kAddF, Form::None, NONE},
    {"add.s", vk::op::kAddS, Form::None, NONE},
    {"sub.i", vk::op::kSubI, Form::None, NONE},
    {"sub.f", vk::op::kSubF, Form::None, NONE},
    {"shr.i", vk::op::kShrI, Form::None, NONE},
    {"shl.i", vk::op::kShlI, Form::None, NONE},
    {"le.i", vk::op::kLeI, Form::None, NONE},
    {"le.f", vk::op::kLeF, Form::None, NONE},
    {"lt.i", vk::op::kLtI, Form::None, NONE},
    {"lt.f", vk::op::kLtF, Form::None, NONE},
    {"lt.s", vk::op::kLtS, Form::None, NONE},
    {"ge.i", vk::op::kGeI, Form::None, NONE},
    {"ge.f", vk::op::kGeF, Form::None, NONE},
    {"gt.i", vk::op::kGtI, Form::None, NONE},
    {"gt.f", vk::op::kGtF, Form::None, NONE},
    {"gt.s", vk::op::kGtS, Form::None, NONE},
    {"eq.i", vk::op::kEqI, Form::None, NONE},
    {"eq.f", vk::op::kEqF, Form::None, NONE},
    {"eq.s", vk::op::kEqS, Form::None, NONE},
    {"eq.ia", vk::op::kEqIA, Form::None, NONE},
    {"eq.fa", vk::op::kEqFA, Form::None, NONE},
    {"eq.sa", vk::op::kEqSA, Form::None, NONE},
    {"ne.i", vk::op::kNeI, Form::None, NONE},
    {"ne.f", vk::op::kNeF, Form::None, NONE},
    {"ne.s", vk::op::kNeS, Form::None, NONE},
    {"ne.ia", vk::op::kNeIA, Form::None, NONE},
    {"ne.fa", vk::op::kNeFA, Form::None, NONE},
    {"ne.sa", vk::op::kNeSA, Form::None, NONE},
    {"xor.i", vk::op::kXorI, Form::None, NONE},
    {"land.i", vk::op::kLAndI, Form::None, NONE},
    {"lor.i", vk::op::kLOrI, Form::None, NONE},
    {"and.i", vk::op::kAndI, Form::None, NONE},
    {"or.i", vk::op::kOrI, Form::None, NONE},
    // Unary operators and conversions
    {"not.i", vk::op::kNotI, Form::None, NONE},
    {"nop.191", vk::op::kNop191, Form::None, NONE},
    {"compl.i", vk::op::kComplI, Form::None, NONE},
    {"neg.i", vk::op::kNegI, Form::None, NONE},
    {"neg.f", vk::op::kNegF, Form::None, NONE},
    {"nop.1a8", vk::op::kNop1A8, Form::None, NONE},
    {"nop.1a9", vk::op::kNop1A9, Form::None, NONE},
    {"ftoi", vk::op::kFloatToInt, Form::None, NONE},
    {"itof", vk::op::kIntToFloat, Form::None, NONE},
    // Variable assignment
    KEEP_DROP("set.i", vk::op::kAssignI, Form::VarRef, I),
    KEEP_DROP("set.f", vk::op::kAssignF, Form::VarRef, F),
    KEEP_DROP("set.s", vk::op::kAssignS, Form::VarRef, S),
    KEEP_DROP("set.ia", vk::op::kAssignIA, Form::VarRef, IA),
    KEEP_DROP("set.fa", vk::op::kAssignFA, Form::VarRef, FA),
    KEEP_DROP("set.sa", vk::op::kAssignSA, Form::VarRef, SA),
    KEEP_DROP("mulset.i", vk::op::kMulAssignI, Form::VarRef, I),
    KEEP_DROP("mulset.f", vk::op::kMulAssignF, Form::VarRef, F),
    KEEP_DROP("divset.i", vk::op::kDivAssignI, Form::VarRef, I),
    KEEP_DROP("divset.f", vk::op::kDivAssignF, Form::VarRef, F),
    KEEP_DROP("modset.i", vk::op::kModAssignI, Form::VarRef, I),
    KEEP_DROP("addset.i", vk::op::kAddAssignI, Form::VarRef, I),
    KEEP_DROP("addset.f", vk::op::kAddAssignF, Form::VarRef, F),
    KEEP_DROP("addset.s", vk::op::kAddAssignS, Form::VarRef, S),
    KEEP_DROP("subset.i", vk::op::kSubAssignI, Form::VarRef, I),
    KEEP_DROP("subset.f", vk::op::kSubAssignF, Form::VarRef, F),
    KEEP_DROP("shlset.i", vk::op::kShlAssignI, Form::VarRef, I),
    KEEP_DROP("shrset.i", vk::op::kShrAssignI, Form::VarRef, I),
    KEEP_DROP("andset.i", vk::op::kAndAssignI, Form::VarRef, I),
    KEEP_DROP("xorset.i", vk::op::kXorAssignI, Form::VarRef, I),
    KEEP_DROP("orset.i", vk::op::kOrAssignI, Form::VarRef, I),
    // Array elements
    {"eload.i", vk::op::kLoadElem, Form::ElemRef, I},
    {"eload.f", vk::op::kLoadElem, Form::ElemRef, F},
    {"eload.s", vk::op::kLoadElem, Form::ElemRef, S},
    KEEP_DROP("estore.i", vk::op::kStoreElemI, Form::ElemRef, I),
    KEEP_DROP("estore.f", vk::op::kStoreElemF, Form::ElemRef, F),
    KEEP_DROP("estore.s", vk::op::kStoreElemS, Form::ElemRef, S),
    KEEP_DROP("emul.i", vk::op::kMulElemI, Form::ElemRef, I),
    KEEP_DROP("emul.f", vk::op::kMulElemF, Form::ElemRef, F),
    KEEP_DROP("ediv.i", vk::op::kDivElemI, Form::ElemRef, I),
    KEEP_DROP("ediv.f", vk::op::kDivElemF, Form::ElemRef, F),
    KEEP_DROP("emod.i", vk::op::kModElemI, Form::ElemRef, I),
    KEEP_DROP("eadd.i", vk::op::kAddElemI, Form::ElemRef, I),
    KEEP_DROP("eadd.f", vk::op::kAddElemF, Form::ElemRef, F),
    KEEP_DROP("eadd.s", vk::op::kAddElemS, Form::ElemRef, S),
    KEEP_DROP("esub.i", vk::op::kSubElemI, Form::ElemRef, I),
    KEEP_DROP("esub.f", vk::op::kSubElemF, Form::ElemRef, F),
    KEEP_DROP("eshl.i", vk::op::kShlElemI, Form::ElemRef, I),
    KEEP_DROP("eshr.i", vk::op::kShrElemI, Form::ElemRef, I),
    KEEP_DROP("eand.i", vk::op::kAndElemI, Form::ElemRef, I),
    KEEP_DROP("exor.i", vk::op::kXorElemI, Form::ElemRef, I),
    KEEP_DROP("eor.i", vk::op::kOrElemI, Form::ElemRef, I),
    // Literals, loads and the stack
    {"push.i", vk::op::kPushInt, Form::Int, NONE},
    {"push.s", vk::op::kPushString, Form::String, NONE},
    {"pushraw.s", vk::op::kPushString, Form::RawString, NONE},
    {"push.f", vk::op::kPushFloat, Form::Float, NONE},
    {"load.i", vk::op::kLoad, Form::VarRef, I},
    {"load.f", vk::op::kLoad, Form::VarRef, F},
    {"load.s", vk::op::kLoad, Form::VarRef, S},
    {"load.ia", vk::op::kLoad, Form::VarRef, IA},
    {"load.fa", vk::op::kLoad, Form::VarRef, FA},
    {"load.sa", vk::op::kLoad, Form::VarRef, SA},
    {"pop", vk::op::kPop, Form::None, NONE},
    {"locals", vk::op::kLocals, Form::Types, NONE},
    // Calls and returns
    {"call", vk::op::kCall, Form::Call, NONE},
    {"call.drop", vk::op::kCallDiscard, Form::Call, NONE},
    {"params", vk::op::kParams, Form::Types, NONE},
    {"ret", vk::op::kReturn, Form::None, NONE},
    {"bcall", vk::op::kBuiltin, Form::Builtin, NONE},
    {"bcall.drop", vk::op::kBuiltinDiscard, Form::Builtin, NONE},
    // Jumps and selection
    {"jmp", vk::op::kJump, Form::Jump, NONE},
    {"jtrue", vk::op::kJumpIfTrue, Form::Jump, NONE},
    {"jfalse", vk::op::kJumpIfFalse, Form::Jump, NONE},
    {"select", vk::op::kSelect, Form::Jump, NONE},
    {"case.eq", vk::op::kCaseEq, Form::Jump, NONE},
    {"case.lt", vk::op::kCaseLt, Form::Jump, NONE},
    {"case.gt", vk::op::kCaseGt, Form::Jump, NONE},
    {"case.ge", vk::op::kCaseGe, Form::Jump, NONE},
    {"case.le", vk::op::kCaseLe, Form::Jump, NONE},
    {"jtab", vk::op::kJumpTable, Form::JumpTable, NONE},
    // Lines, input targets, break-out and end handlers
    {".line", vk::op::kLine, Form::Line, NONE},
    {"onclick", vk::op::kClickTarget, Form::Jump, NONE},
    {"onkey", vk::op::kKeyTarget, Form::Jump, NONE},
    {"oncancel", vk::op::kCancelTarget, Form::Jump, NONE},
    {"oninput", vk::op::kAllTargets, Form::Jump, NONE},
    {"clrinput", vk::op::kClearTargets, Form::None, NONE},
    {"onbreak", vk::op::kBreakTarget, Form::Jump, NONE},
    {"break", vk::op::kBreak, Form::None, NONE},
    {"onend", vk::op::kEndTarget, Form::Jump, NONE},
    // Text for the message console
    {"text", vk::op::kText, Form::Bytes, NONE},
    {"show", vk::op::kShowText, Form::None, NONE},
    {"ctl", vk::op::kTextControl, Form::Bytes, NONE},
};
#undef KEEP_DROP

// Derived from the table, so a new row needs no count to be updated.
constexpr int kCount = static_cast<int>(sizeof kTable / sizeof kTable[0]);

// Indexed by type number. TypeName and TypeFromName both have the length 6 written into them, so a
// new type must raise those limits along with this list.
constexpr const char* kTypeNames[] = {"i", "f", "s", "ia", "fa", "sa"};

}  // namespace

// Gives the whole table and its length, so that an index from FirstOfOpcode can be turned into a
// row.
const InstrInfo* Instructions(int* count) {
  *count = kCount;
  return kTable;
}

// Compares the full text, including case and any ".drop" ending, and returns null when no row
// matches. Mnemonics have to be unique, since the first match wins and a second row of the same
// name could not be reached.
const InstrInfo* FindMnemonic(std::string_view mnemonic) {
  for (const InstrInfo& e : kTable)
    if (mnemonic == e.mnemonic) return &e;
  return nullptr;
}

// Returns the index of the first row with this opcode and stores how many rows have it: 2 for
// kPushString, 6 for kLoad, 3 for kLoadElem. An unknown opcode gives -1 and a count of 0, which
// Decode takes as raw bytes. count is written in every case and must not be null.
int FirstOfOpcode(uint16_t opcode, int* count) {
  *count = 0;
  int first = -1;
  for (int i = 0; i < kCount; ++i) {
    // The scan runs through to the end of the table instead of stopping at the first match,
    // because the count needs all rows of the opcode.
    if (kTable[i].opcode != opcode) continue;
    if (first < 0) first = i;
    ++*count;
  }
  return first;
}

// Null for a number outside the table, which callers must check before using the text. The
// disassembler prints the bare number in that case, so a type byte of 9 comes out as 9.
const char* TypeName(uint32_t type) {
  return type < 6 ? kTypeNames[type] : nullptr;
}

// The reverse of TypeName: "ia" gives 3, and text that is no type name gives -1, the same value as
// NONE.
int TypeFromName(std::string_view name) {
  for (int i = 0; i < 6; ++i)
    if (name == kTypeNames[i]) return i;
  return -1;
}

}  // namespace vkasm
