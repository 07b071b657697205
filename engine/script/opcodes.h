// The instruction set of compiled script objects: the one source of truth
// for the interpreter, the assembler and the disassembler.
//
// Encoding: each instruction is a 16-bit opcode followed by its operands,
// little-endian and unaligned. Operand forms used below:
//   i32 / u32 / f32 / u16 / i16 : plain fields
//   bytes   : u16 count n, then n bytes
//   jump    : i32, relative to the address just after the i32 itself
//   varref  : u16 flags, u32 name key, i16 slot (8 bytes, see VarFlags)
//   types(n): u16 count n, then n type bytes (ValueTypeTag 0-5)
#pragma once

#include <cstdint>

namespace vk::op {

// --- Binary operators: no operands. Left = value below the top, right = top;
// the result replaces the left operand. Integer forms wrap in 32 bits.
inline constexpr uint16_t kMulI = 0x100;
inline constexpr uint16_t kMulF = 0x101;
inline constexpr uint16_t kDivI = 0x108;  // divisor 0: left * 10000
inline constexpr uint16_t kDivF = 0x109;  // divisor 0.0 replaced by 0.00001
inline constexpr uint16_t kModI = 0x110;  // divisor 0: 0
inline constexpr uint16_t kAddI = 0x118;
inline constexpr uint16_t kAddF = 0x119;
inline constexpr uint16_t kAddS = 0x11A;  // concatenation, new string
inline constexpr uint16_t kSubI = 0x120;
inline constexpr uint16_t kSubF = 0x121;
inline constexpr uint16_t kShrI = 0x128;  // arithmetic, by (right & 31)
inline constexpr uint16_t kShlI = 0x130;  // by (right & 31)
inline constexpr uint16_t kLeI = 0x138;   // 1 / 0
inline constexpr uint16_t kLeF = 0x139;   // 1 / 0
inline constexpr uint16_t kLtI = 0x140;   // 1 / 0
inline constexpr uint16_t kLtF = 0x141;   // -1 / 0
inline constexpr uint16_t kLtS = 0x142;   // 1 / 0, case-insensitive
inline constexpr uint16_t kGeI = 0x148;   // -1 / 0
inline constexpr uint16_t kGeF = 0x149;   // -1 / 0
inline constexpr uint16_t kGtI = 0x150;
inline constexpr uint16_t kGtF = 0x151;
inline constexpr uint16_t kGtS = 0x152;
inline constexpr uint16_t kEqI = 0x158;
inline constexpr uint16_t kEqF = 0x159;
inline constexpr uint16_t kEqS = 0x15A;
inline constexpr uint16_t kEqIA = 0x15B;  // same array object (int / float / string arrays)
inline constexpr uint16_t kEqFA = 0x15C;
inline constexpr uint16_t kEqSA = 0x15D;
inline constexpr uint16_t kNeI = 0x160;
inline constexpr uint16_t kNeF = 0x161;
inline constexpr uint16_t kNeS = 0x162;
inline constexpr uint16_t kNeIA = 0x163;
inline constexpr uint16_t kNeFA = 0x164;
inline constexpr uint16_t kNeSA = 0x165;
inline constexpr uint16_t kXorI = 0x168;
inline constexpr uint16_t kLAndI = 0x170;  // logical: 1 / 0
inline constexpr uint16_t kLOrI = 0x178;
inline constexpr uint16_t kAndI = 0x180;  // bitwise
inline constexpr uint16_t kOrI = 0x188;

// --- Unary operators on the top value: no operands.
inline constexpr uint16_t kNotI = 0x190;  // logical not
inline constexpr uint16_t kNop191 = 0x191;
inline constexpr uint16_t kComplI = 0x198;
inline constexpr uint16_t kNegI = 0x1A0;
inline constexpr uint16_t kNegF = 0x1A1;
inline constexpr uint16_t kNop1A8 = 0x1A8;
inline constexpr uint16_t kNop1A9 = 0x1A9;
inline constexpr uint16_t kFloatToInt = 0x83E;  // truncation toward zero
inline constexpr uint16_t kIntToFloat = 0x83F;

// --- Variable assignment: operand varref; right-hand value on top. These
// forms leave the variable's new value on the stack; opcode + kDropForm
// (0x210-0x260) drops it.
inline constexpr uint16_t kAssignI = 0x1B0;  // float rhs truncated first
inline constexpr uint16_t kAssignF = 0x1B1;  // int rhs converted first
inline constexpr uint16_t kAssignS = 0x1B2;  // shares the object
inline constexpr uint16_t kAssignIA = 0x1B3;
inline constexpr uint16_t kAssignFA = 0x1B4;
inline constexpr uint16_t kAssignSA = 0x1B5;
inline constexpr uint16_t kMulAssignI = 0x1B8;
inline constexpr uint16_t kMulAssignF = 0x1B9;
inline constexpr uint16_t kDivAssignI = 0x1C0;  // divisor 0: variable * 10000
inline constexpr uint16_t kDivAssignF = 0x1C1;  // divisor 0.0 replaced by 0.00001
inline constexpr uint16_t kModAssignI = 0x1C8;  // divisor 0: variable = 0
inline constexpr uint16_t kAddAssignI = 0x1D0;
inline constexpr uint16_t kAddAssignF = 0x1D1;
inline constexpr uint16_t kAddAssignS = 0x1D2;  // append: a new string
inline constexpr uint16_t kSubAssignI = 0x1D8;
inline constexpr uint16_t kSubAssignF = 0x1D9;
inline constexpr uint16_t kShlAssignI = 0x1E0;
inline constexpr uint16_t kShrAssignI = 0x1E8;
inline constexpr uint16_t kAndAssignI = 0x1F0;
inline constexpr uint16_t kXorAssignI = 0x1F8;
inline constexpr uint16_t kOrAssignI = 0x200;
inline constexpr uint16_t kDropForm = 0x60;  // added to an assign or element-store opcode

// --- Array elements: operand varref whose type field is the element type
// (0-2; the array's type is element type + 3) and whose subscript field
// holds k (1-3). The k subscripts are on top, the last one topmost; for
// stores the right-hand value lies beneath them. Subscripts are reduced
// modulo their dimension. Stores leave the right-hand value on the stack
// (except 0x278: the product, 0x292: the new string); + kDropForm drops it.
inline constexpr uint16_t kLoadElem = 0x837;  // flags as for kLoad
inline constexpr uint16_t kStoreElemI = 0x270;
inline constexpr uint16_t kStoreElemF = 0x271;
inline constexpr uint16_t kStoreElemS = 0x272;
inline constexpr uint16_t kMulElemI = 0x278;
inline constexpr uint16_t kMulElemF = 0x279;
inline constexpr uint16_t kDivElemI = 0x280;  // divisor 0: element * 10000
inline constexpr uint16_t kDivElemF = 0x281;  // divisor 0.0: element * 10000.0
inline constexpr uint16_t kModElemI = 0x288;  // divisor 0: element = 0
inline constexpr uint16_t kAddElemI = 0x290;
inline constexpr uint16_t kAddElemF = 0x291;
inline constexpr uint16_t kAddElemS = 0x292;
inline constexpr uint16_t kSubElemI = 0x298;
inline constexpr uint16_t kSubElemF = 0x299;
inline constexpr uint16_t kShlElemI = 0x2A0;
inline constexpr uint16_t kShrElemI = 0x2A8;
inline constexpr uint16_t kAndElemI = 0x2B0;
inline constexpr uint16_t kXorElemI = 0x2B8;
inline constexpr uint16_t kOrElemI = 0x2C0;

// --- Literals, loads and the stack
inline constexpr uint16_t kPushInt = 0x800;     // i32
inline constexpr uint16_t kPushString = 0x801;  // bytes (the compiler counts the zero)
inline constexpr uint16_t kLoad = 0x802;        // varref
inline constexpr uint16_t kPushFloat = 0x803;   // f32
inline constexpr uint16_t kPop = 0x82F;         // release and drop the top
inline constexpr uint16_t kLocals = 0x829;      // types(n): push n default values

// --- Calls and returns
inline constexpr uint16_t kCall = 0x80F;         // u32 key, u32 cache (ignored), i16 argc
inline constexpr uint16_t kCallDiscard = 0x810;  // same, result dropped
inline constexpr uint16_t kParams = 0x836;       // types(n): check the parameters
inline constexpr uint16_t kReturn = 0x82B;
inline constexpr uint16_t kBuiltin = 0x834;         // u32 built-in key, u16 argc
inline constexpr uint16_t kBuiltinDiscard = 0x835;  // same, result dropped

// --- Jumps and selection (operands are jump offsets)
inline constexpr uint16_t kJump = 0x82C;
inline constexpr uint16_t kJumpIfTrue = 0x82D;   // then drops the tested value
inline constexpr uint16_t kJumpIfFalse = 0x82E;  // then drops the tested value
inline constexpr uint16_t kSelect = 0x830;       // top becomes the case selector, then jump
inline constexpr uint16_t kCaseEq = 0x831;       // jump unless top == selector
inline constexpr uint16_t kCaseLt = 0x832;       // jump unless selector < top
inline constexpr uint16_t kCaseGt = 0x833;       // jump unless selector > top
inline constexpr uint16_t kCaseGe = 0x838;       // jump unless selector >= top
inline constexpr uint16_t kCaseLe = 0x839;       // jump unless selector <= top
inline constexpr uint16_t kJumpTable = 0x850;    // u16 n, then n i32 entries (each relative
                                                 // to the end of that entry)

// --- Lines, input targets, break-out and end handlers (targets are jumps)
inline constexpr uint16_t kLine = 0x83A;          // u16 line
inline constexpr uint16_t kClickTarget = 0x83B;   // jump
inline constexpr uint16_t kKeyTarget = 0x83C;     // jump (input code 136)
inline constexpr uint16_t kCancelTarget = 0x83D;  // jump
inline constexpr uint16_t kAllTargets = 0x843;    // jump: the three targets at once
inline constexpr uint16_t kClearTargets = 0x844;
inline constexpr uint16_t kBreakTarget = 0x845;  // jump
inline constexpr uint16_t kBreak = 0x846;
inline constexpr uint16_t kEndTarget = 0x847;  // jump

// --- Text, handed to the message console: counted bytes; the engine does
// not rely on a terminating zero among them.
inline constexpr uint16_t kText = 0x840;         // bytes: append to the pending text
inline constexpr uint16_t kShowText = 0x841;     // show the pending text
inline constexpr uint16_t kTextControl = 0x842;  // bytes: first byte selects the operation;
                                                 // its values come from the stack, the
                                                 // first parameter on top

// Size of the fixed operand part of each form, for readers of the stream.
inline constexpr int kVarRefSize = 8;
inline constexpr int kCallOperandSize = 10;    // key, cache, argc
inline constexpr int kBuiltinOperandSize = 6;  // key, argc
inline constexpr int kBuiltinInstructionSize = 8;

}  // namespace vk::op

namespace vk {

// The flags word of a variable reference.
struct VarFlags {
  static constexpr uint16_t kIncMask = 0x0007;  // load only: increment mode
  static constexpr uint16_t kUnaryShift = 3;    // load only: unary operator (bits 3-4)
  static constexpr uint16_t kUnaryMask = 0x0018;
  static constexpr uint16_t kScopeShift = 5;  // bits 5-7
  static constexpr uint16_t kScopeMask = 0x00E0;
  static constexpr uint16_t kTypeShift = 8;  // bits 8-10
  static constexpr uint16_t kTypeMask = 0x0700;
  static constexpr uint16_t kSubscriptShift = 11;  // bits 11-15, element forms: 1-3
  static constexpr uint16_t kSubscriptMask = 0xF800;
};

enum IncrementMode : uint16_t {
  kIncNone = 0,
  kPreIncrement = 1,
  kPreDecrement = 2,
  kPostIncrement = 3,
  kPostDecrement = 4,
};

enum UnaryMode : uint16_t { kUnaryNone = 0, kUnaryNegate = 1, kUnaryNot = 2, kUnaryComplement = 3 };

enum VariableScope : uint32_t {
  kScopeEternal = 0,  // '#'
  kScopeGlobal = 1,   // '@'
  kScopeThread = 2,   // '%'
  kScopeLocal = 3,    // '_' (the stack, at frame base + slot)
};

inline constexpr uint16_t MakeVarFlags(uint32_t scope, uint32_t type, uint32_t inc = 0,
                                       uint32_t unary = 0, uint32_t subscripts = 0) {
  return static_cast<uint16_t>((inc & 7) | ((unary & 3) << 3) | ((scope & 7) << 5) |
                               ((type & 7) << 8) | ((subscripts & 31) << 11));
}

// Hidden thread variable that holds the case selector of kSelect.
inline constexpr uint32_t kSelectorKey = 0x11F91FD3;

}  // namespace vk
