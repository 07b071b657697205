// The instruction loop of one script thread.
#include "engine/script/interpreter.h"

#include <climits>
#include <cstring>

#include "common/bytes.h"
#include "common/checked_alloc.h"
#include "common/cp932.h"
#include "engine/script/interpreter_internal.h"
#include "engine/script/opcodes.h"
#include "engine/script/script_error.h"
#include "engine/script/script_messages.h"

namespace vk {
namespace {

// Runs the bytecode of one script thread until something sets the shared exit code. RunThread
// makes the thread current, loads the top frame's code into an Exec and calls Execute. Execute
// takes frequent instructions from their own labels, chosen by a kind byte per code offset, and
// sends the rest through one switch that checks everything. Both routes must give the same
// results, because an instruction can move from one to the other at run time. Calls and returns
// work on the thread's frames and value stack, so cached pointers and offsets have to be saved
// before outside code runs and loaded again afterwards.
int gExit = 0;
bool gFatalEndsThread = false;
ReadMarkSetHook gReadMarkSet = nullptr;
TextHooks gText{};
uint64_t gInstructions = 0;
// RunThread turns 0 into UINT64_MAX, so the loop compares against a limit without a special case
// for "none".
uint64_t gBudget = 0;  // per turn; 0 = none

// --- Call-site cache: (code block, call-site offset) -> resolved target and
// the generation of the target's object when it was resolved.
struct CallSite {
  uint64_t site;  // block << 32 | offset; 0 = empty
  CodeAddr target;
  // Lets a lookup accept the entry with one comparison. When the epoch differs, the target's block
  // is checked, and the entry is stamped with the new epoch if it is still good.
  uint32_t epoch;  // gCodeEpoch when the target was last found current
};
// Open-addressed table with linear probing. Its capacity is a power of two and gSiteMask is the
// capacity minus 1, with 0 meaning that no table exists yet. Entries are not removed one by one,
// so a probe may stop at the first empty slot.
CallSite* gSites = nullptr;
uint32_t gSiteMask = 0;
uint32_t gSiteCount = 0;

// The multiplication spreads block and offset over the whole word and the upper half is used. The
// result depends on gSiteMask, so hashes made before the table grows are useless afterwards.
uint32_t SiteHash(uint64_t site) {
  return static_cast<uint32_t>((site * 0x9E3779B97F4A7C15ull) >> 32) & gSiteMask;
}

// Starts at 256 entries and doubles from there. The entries are inserted afresh because their
// slots depend on the mask. The zero-filled allocation matters: a zero site is what marks a slot
// as empty.
void GrowSites() {
  uint32_t oldCap = gSiteMask ? gSiteMask + 1 : 0;
  CallSite* old = gSites;
  uint32_t cap = oldCap ? oldCap * 2 : 256;
  gSites = static_cast<CallSite*>(CheckedCalloc(cap, sizeof(CallSite)));
  gSiteMask = cap - 1;
  for (uint32_t i = 0; i < oldCap; ++i) {
    if (!old[i].site) continue;
    uint32_t h = SiteHash(old[i].site);
    while (gSites[h].site) h = (h + 1) & gSiteMask;
    gSites[h] = old[i];
  }
  CheckedFree(old);
}

// A cached target is valid while its block is still its object's current
// block (a reload makes a new block).
bool TargetIsCurrent(CodeAddr target) {
  const CodeBlock* b = GetCodeBlock(target.block);
  return b && b->object && b->object->block == target.block;
}

// The cached target of a call site when it is still current, else kNoCode.
CodeAddr CachedCallTarget(uint32_t block, uint32_t offset) {
  if (!gSiteMask) return kNoCode;
  uint64_t site = (uint64_t{block} << 32) | offset;
  // The probe ends because the table is kept at most half full, so an empty slot exists.
  for (uint32_t h = SiteHash(site);; h = (h + 1) & gSiteMask) {
    CallSite& entry = gSites[h];
    if (entry.site == site) {
      if (entry.epoch == gCodeEpoch) return entry.target;
      // The stale entry stays in place. The caller falls back to the switch, where ResolveCall
      // finds the same entry and gives it a new target.
      if (!TargetIsCurrent(entry.target)) return kNoCode;
      entry.epoch = gCodeEpoch;
      return entry.target;
    }
    if (!entry.site) return kNoCode;
  }
}

// Answers from the cache while the cached target is current, repairs a stale entry in place and
// otherwise resolves the function and adds an entry. The calling block is passed to the search as
// well, so the cache is keyed by call site and not by function key alone.
CodeAddr ResolveCall(uint32_t key, uint32_t block, uint32_t offset) {
  uint64_t site = (uint64_t{block} << 32) | offset;
  if (gSiteMask) {
    for (uint32_t h = SiteHash(site);; h = (h + 1) & gSiteMask) {
      if (gSites[h].site == site) {
        if (TargetIsCurrent(gSites[h].target)) return gSites[h].target;
        CodeAddr fresh = FindFunctionFrom(key, block);
        gSites[h].target = fresh;
        gSites[h].epoch = 0;  // checked again on its next use
        return fresh;
      }
      if (!gSites[h].site) break;
    }
  }
  CodeAddr target = FindFunctionFrom(key, block);
  // A call that resolves to nothing gets no new entry, so the next call from this site searches
  // again and can find a function that has appeared since.
  if (target.block == 0) return target;
  // Grows before the table would be more than half full. With 256 slots the 128th site still fits
  // (128 * 2 = 256), while the 129th doubles the table to 512. With no table the mask is 0, and 2
  // > 1 creates the first one.
  if ((gSiteCount + 1) * 2 > gSiteMask + 1) GrowSites();
  uint32_t h = SiteHash(site);
  while (gSites[h].site) h = (h + 1) & gSiteMask;
  gSites[h] = CallSite{site, target, 0};
  ++gSiteCount;
  return target;
}

// --- Integer arithmetic in 32-bit wrap.
inline int32_t Wrap(uint32_t x) {
  return static_cast<int32_t>(x);
}
// The sum is formed unsigned because signed overflow is undefined in C++: 2147483647 + 1 gives
// -2147483648 here.
inline int32_t AddI(int32_t a, int32_t b) {
  return Wrap(uint32_t(a) + uint32_t(b));
}
inline int32_t SubI(int32_t a, int32_t b) {
  return Wrap(uint32_t(a) - uint32_t(b));
}
// The unary step a variable load may apply to the integer it pushes.
inline int32_t ApplyUnaryInt(uint16_t unary, int32_t v) {
  switch (unary) {
    case kUnaryNegate:
      return SubI(0, v);
    case kUnaryNot:
      return v == 0 ? 1 : 0;
    case kUnaryComplement:
      return ~v;
    default:
      return v;
  }
}
inline int32_t MulI(int32_t a, int32_t b) {
  return Wrap(uint32_t(a) * uint32_t(b));
}
inline int32_t DivI(int32_t a, int32_t b) {
  // Division by zero does not stop the script: it gives the dividend times 10000, wrapped to 32
  // bits, so 7 / 0 is 70000.
  if (b == 0) return MulI(a, 10000);
  // The true quotient, 2147483648, does not fit, and the plain division would be undefined and
  // traps on some processors.
  if (a == INT_MIN && b == -1) return INT_MIN;
  return a / b;
}
inline int32_t ModI(int32_t a, int32_t b) {
  // A remainder by -1 is 0 for every dividend, and returning it directly avoids the undefined
  // INT_MIN % -1. A zero divisor gives 0 as well.
  if (b == 0 || b == -1) return 0;
  return a % b;
}
// Shift counts are taken modulo 32, as in ShrI, because shifting a 32-bit value by 32 or more is
// undefined: a count of 33 shifts by 1.
inline int32_t ShlI(int32_t a, int32_t b) {
  return Wrap(uint32_t(a) << (uint32_t(b) & 31));
}
inline int32_t ShrI(int32_t a, int32_t b) {
  return a >> (uint32_t(b) & 31);
}

const char* TextOf(const Value& v) {
  return v.type == kTypeString ? StringText(v.payload) : "";
}

// Returns a new string handle whose reference belongs to the caller, who must store or release it.
// The scratch buffer can be freed at once because the string object keeps its own bytes. Lengths
// come from strlen, so each text ends at its first zero byte.
uint32_t Concat(const char* a, const char* b) {
  size_t la = strlen(a), lb = strlen(b);
  char* text = static_cast<char*>(CheckedAlloc(la + lb + 1));
  std::memcpy(text, a, la);
  std::memcpy(text + la, b, lb + 1);
  uint32_t h = NewString(text, la + lb);
  CheckedFree(text);
  return h;
}

// One integer compound operation (assign and element forms share it).
int32_t IntCompound(uint16_t opIndex, int32_t a, int32_t b) {
  // The index is the opcode's distance from the start of its family, which lets two families share
  // one table: 0x1D0 - 0x1B0 and 0x290 - 0x270 are both 0x20, an addition. An index without a case
  // acts as a plain assignment and gives b.
  switch (opIndex) {
    case 0x08:
      return MulI(a, b);
    case 0x10:
      return DivI(a, b);
    case 0x18:
      return ModI(a, b);
    case 0x20:
      return AddI(a, b);
    case 0x28:
      return SubI(a, b);
    case 0x30:
      return ShlI(a, b);
    case 0x38:
      return ShrI(a, b);
    case 0x40:
      return a & b;
    case 0x48:
      return a ^ b;
    case 0x50:
      return a | b;
    default:
      return b;
  }
}

float FloatCompound(uint16_t opIndex, float a, float b, bool elementForm) {
  switch (opIndex) {
    case 0x09:
      return a * b;
    case 0x11:
      // Variables and array elements treat a zero divisor differently: 2.0 / 0 gives 20000 for an
      // element but about 200000 for a variable.
      if (b == 0.0f) return elementForm ? a * 10000.0f : a / 0.00001f;
      return a / b;
    case 0x21:
      return a + b;
    case 0x29:
      return a - b;
    default:
      return b;
  }
}

// --- Decoded kinds ------------------------------------------------------------
//
// Each code block gets, on its first run, one kind byte per offset: what the
// bytes at that offset decode to when an instruction starts there. A kind
// other than kSlow promises that the instruction (or the short sequence it
// fuses) lies wholly inside the block, that its flags are the plain form the
// handler expects and that its jump target lies inside the block, so the
// handlers skip those checks; stack depths, operand types, variables, the
// budget and the frame limit are still checked each time. The code bytes
// themselves stay as loaded: a fused kind runs the same instructions in the
// same order and falls back to the first one alone whenever a check fails.
// The only bytes that change at run time are slot hints; every write of one
// clears the kinds that read it (WriteCodeHint).

enum Kind : uint8_t {
  // The order of the kinds is part of the design: PushIntKind and KindAt compute a kind as a
  // group's first value plus an operator index, and Execute fills its label table the same way. A
  // kind added or moved inside a group has to be added or moved in the sibling groups, in
  // FastBinaryIndex and in the label arrays too.
  kSlow = 0,  // decode and check everything (switch below)
  kPushInt,
  // Integer binary operators: no operands.
  kAdd,
  kSub,
  kMul,
  kLt,
  kLe,
  kGt,
  kGe,
  kEq,
  kNe,
  kAnd,
  kOr,
  // An integer push followed by a binary operator: the operator with the
  // constant as its right operand. Same order as above.
  kPushAdd,
  kPushSub,
  kPushMul,
  kPushLt,
  kPushLe,
  kPushGt,
  kPushGe,
  kPushEq,
  kPushNe,
  kPushAnd,
  kPushOr,
  // An integer push, a compare and a jump if false.
  kPushLtJumpFalse,
  kPushLeJumpFalse,
  kPushGtJumpFalse,
  kPushGeJumpFalse,
  kPushEqJumpFalse,
  kPushNeJumpFalse,
  // An integer local, an integer push and a binary operator (or a compare
  // and a jump if false): the operator on the local and the constant.
  kLocalPushAdd,
  kLocalPushSub,
  kLocalPushMul,
  kLocalPushLt,
  kLocalPushLe,
  kLocalPushGt,
  kLocalPushGe,
  kLocalPushEq,
  kLocalPushNe,
  kLocalPushAnd,
  kLocalPushOr,
  kLocalPushLtJumpFalse,
  kLocalPushLeJumpFalse,
  kLocalPushGtJumpFalse,
  kLocalPushGeJumpFalse,
  kLocalPushEqJumpFalse,
  kLocalPushNeJumpFalse,
  // Plain integer variable references (no increment or unary bits).
  kLoadLocal,
  kLocalReturn,  // an integer local loaded and returned
  kLoadGlobal,
  kLoadEternal,
  kAssignLocal,  // the drop forms of integer assign and add-assign
  kAssignGlobal,
  kAddAssignLocal,
  kAddAssignGlobal,
  // Same order as the four kinds above, since PushIntKind turns one into the other by adding a
  // fixed distance.
  kPushAssignLocal,  // an integer push followed by one of the four above
  kPushAssignGlobal,
  kPushAddAssignLocal,
  kPushAddAssignGlobal,
  kJump,
  kJumpIfFalse,
  kJumpIfTrue,
  kCallKind,
  kReturnKind,
  kParamsKind,
  kKindCount
};

// Longest stretch of bytes one kind reads (load, push, compare, jump:
// 10 + 6 + 2 + 6).
constexpr uint32_t kMaxKindSpan = 24;

// These carry scope and type bits and nothing else, so comparing a reference's flags for equality
// also rules out increments, unary steps and subscripts.
constexpr uint16_t kPlainLocal = MakeVarFlags(kScopeLocal, kTypeInt);
constexpr uint16_t kPlainGlobal = MakeVarFlags(kScopeGlobal, kTypeInt);
constexpr uint16_t kPlainEternal = MakeVarFlags(kScopeEternal, kTypeInt);

// Index 0-10 of an integer binary operator with a fast form, or -1.
int FastBinaryIndex(uint16_t opcode) {
  // The positions are used as numbers elsewhere: 3 to 8 are the six comparisons, the only
  // operators that can fuse with a following jump.
  static constexpr uint16_t kOps[] = {op::kAddI, op::kSubI, op::kMulI, op::kLtI,
                                      op::kLeI,  op::kGtI,  op::kGeI,  op::kEqI,
                                      op::kNeI,  op::kAndI, op::kOrI};
  for (int i = 0; i < 11; ++i) {
    if (kOps[i] == opcode) return i;
  }
  return -1;
}

bool TargetInside(uint32_t after, int32_t offset, uint32_t size) {
  // The sum is made in 64 bits so that a large or negative offset cannot wrap back into the block.
  // Offsets count from the end of the jump instruction.
  int64_t target = int64_t{after} + offset;
  return target >= 0 && target < size;
}

// The kind of a variable-assign drop form at `o` (at least 10 bytes left).
uint8_t AssignKind(const uint8_t* c, uint32_t o) {
  uint16_t opcode = ReadU16(c + o), flags = ReadU16(c + o + 2);
  bool add = opcode == op::kAddAssignI + op::kDropForm;
  if (!add && opcode != op::kAssignI + op::kDropForm) return kSlow;
  // Local and global integers have quick forms; a reference with other flags, such as an eternal
  // variable, stays with the switch.
  if (flags == kPlainLocal) return add ? kAddAssignLocal : kAssignLocal;
  if (flags == kPlainGlobal) return add ? kAddAssignGlobal : kAssignGlobal;
  return kSlow;
}

// A push of an integer at `o` followed by a binary operator: the operator's
// index, with *compareJump set when a compare is followed by a jump if false
// whose target lies inside; -1 when there is no operator.
int PushedOperator(const uint8_t* c, uint32_t size, uint32_t o, bool* compareJump) {
  uint32_t left = size - o;
  *compareJump = false;
  // Eight bytes are a push (2 for the opcode, 4 for the number) and a 2-byte operator. The
  // comparison form below needs 14, since a jump with its offset takes 6 more.
  if (left < 8 || ReadU16(c + o) != op::kPushInt) return -1;
  int bin = FastBinaryIndex(ReadU16(c + o + 6));
  if (bin >= 3 && bin <= 8 && left >= 14 && ReadU16(c + o + 8) == op::kJumpIfFalse &&
      TargetInside(o + 14, ReadI32(c + o + 10), size)) {
    *compareJump = true;
  }
  return bin;
}

// Tries the longest fusion first: compare and jump, then a single operator, then an assignment,
// then the push alone. A shorter match taken first would still be correct but would hide the
// longer one.
uint8_t PushIntKind(const uint8_t* c, uint32_t size, uint32_t o) {
  uint32_t left = size - o;
  if (left < 6) return kSlow;
  bool compareJump;
  int bin = PushedOperator(c, size, o, &compareJump);
  // Example: an equality has index 7, so 7 - 3 = 4 steps past kPushLtJumpFalse lands on
  // kPushEqJumpFalse.
  if (compareJump) return static_cast<uint8_t>(kPushLtJumpFalse + bin - 3);
  if (bin >= 0) return static_cast<uint8_t>(kPushAdd + bin);
  // Six bytes of push and ten of assignment, the length AssignKind requires to be present.
  if (left >= 16) {
    uint8_t assign = AssignKind(c, o + 6);
    if (assign != kSlow) return static_cast<uint8_t>(assign - kAssignLocal + kPushAssignLocal);
  }
  return kPushInt;
}

// Judges one offset from its bytes alone, as if an instruction started there. KindsOf asks this
// for each offset, including those in the middle of an instruction, because a jump may land on one
// of them.
uint8_t KindAt(const uint8_t* c, uint32_t size, uint32_t o) {
  uint32_t left = size - o;
  if (left < 2) return kSlow;
  uint16_t opcode = ReadU16(c + o);
  int bin = FastBinaryIndex(opcode);
  if (bin >= 0) return static_cast<uint8_t>(kAdd + bin);
  switch (opcode) {
    case op::kPushInt:
      return PushIntKind(c, size, o);
    case op::kLoad: {
      if (left < 2 + op::kVarRefSize) return kSlow;
      uint16_t flags = ReadU16(c + o + 2);
      if (flags == kPlainLocal) {
        bool compareJump;
        int bin = PushedOperator(c, size, o + 10, &compareJump);
        if (compareJump) return static_cast<uint8_t>(kLocalPushLtJumpFalse + bin - 3);
        if (bin >= 0) return static_cast<uint8_t>(kLocalPushAdd + bin);
        // The return needs no operands, so 10 bytes of load and 2 of opcode are enough.
        if (left >= 12 && ReadU16(c + o + 10) == op::kReturn) return kLocalReturn;
        return kLoadLocal;
      }
      if (flags == kPlainGlobal) return kLoadGlobal;
      if (flags == kPlainEternal) return kLoadEternal;
      return kSlow;
    }
    case op::kAssignI + op::kDropForm:
    case op::kAddAssignI + op::kDropForm:
      return left < 2 + op::kVarRefSize ? uint8_t{kSlow} : AssignKind(c, o);
    case op::kJump:
    case op::kJumpIfFalse:
    case op::kJumpIfTrue:
      // A jump that leaves the block stays slow, so that the switch can report it when, and only
      // when, it is reached.
      if (left < 6 || !TargetInside(o + 6, ReadI32(c + o + 2), size)) return kSlow;
      if (opcode == op::kJump) return kJump;
      return opcode == op::kJumpIfFalse ? kJumpIfFalse : kJumpIfTrue;
    case op::kCall:
    case op::kCallDiscard:
      return left < 2 + op::kCallOperandSize ? kSlow : kCallKind;
    case op::kReturn:
      return kReturnKind;
    case op::kParams:
      // The declared count is followed by one type byte per parameter, and all of them must lie
      // inside the block before k_params may read them without a check.
      return left < 4 || left - 4 < ReadU16(c + o + 2) ? kSlow : kParamsKind;
    default:
      return kSlow;
  }
}

// The kinds of a block, made when first needed.
const uint8_t* KindsOf(uint32_t blockId) {
  CodeBlock& b = gCodeBlocks[blockId];
  if (!b.kinds) {
    // One byte more than the code. The entry at `size` is kSlow, so running exactly off the end
    // reaches the switch's end check and the quick path needs no range test after each
    // instruction.
    b.kinds = static_cast<uint8_t*>(CheckedAlloc(size_t{b.size} + 1));
    for (uint32_t o = 0; o < b.size; ++o) b.kinds[o] = KindAt(b.code, b.size, o);
    b.kinds[b.size] = kSlow;
  }
  return b.kinds;
}

// Rewrites a slot hint in the loaded code and forgets the kinds that read it.
void WriteCodeHint(uint32_t blockId, uint32_t at, uint16_t value) {
  CodeBlock* b = blockId > 0 && blockId < gCodeBlockCount ? &gCodeBlocks[blockId] : nullptr;
  if (!b || uint64_t{at} + 2 > b->size) return;
  WriteU16(b->code + at, value);
  // Without kinds there is nothing to forget: they will be computed from the changed bytes when
  // the block first runs.
  if (!b->kinds) return;
  uint32_t from = at + 2 > kMaxKindSpan ? at + 2 - kMaxKindSpan : 0;
  // A cleared kind is not computed again while the array exists, since KindsOf fills it only once.
  // The instruction then runs through the switch, where FastIntVariable can use the new hint.
  for (uint32_t o = from; o <= at + 1; ++o) b->kinds[o] = kSlow;
}

inline Value IntValue(uint32_t payload) {
  return Value{0, kTypeInt, kScopeLocal, payload};
}

}  // namespace

// --- The execution context of the running thread. The instruction pointer
// lives in a local while instructions run and is written back to the frame
// before anything that can look at it (built-ins, reports, calls).
struct Exec {
  ScriptThread* t;
  Frame* f;
  const uint8_t* code;
  const uint8_t* kinds;  // the block's decoded kinds
  uint32_t size;
  uint32_t ip;
  // Kept because a failing or waiting instruction is put back to its first byte, and because it
  // identifies the call site in the cache.
  uint32_t start;  // offset of the current instruction
  // Between this and the frame's base lie the call's arguments and, just below the base, their
  // count. Locals with negative slots reach the arguments: with base 13 and low 10, slot -2 is
  // index 11, the last argument.
  uint32_t low;    // lowest stack index of the frame (the caller's top)
  // Raised by calls and by instructions that decode a jump target; straight-line instructions
  // leave it alone.
  uint64_t count;  // instructions executed in this turn
  uint64_t limit;  // the turn's instruction budget
};

namespace {

// Code called from the loop may change this, so Execute compares it with its own thread before it
// goes on.
ScriptThread* gCurrent = nullptr;

void Sync(Exec& x) {
  x.f->ip.offset = x.ip;
}

// Loads the current frame's code; false when the frame has none.
bool Reload(Exec& x) {
  // Has to run after anything that may have changed the frame, since it renews the frame pointer,
  // the code, the kinds, the offset and `low` together. On failure only the frame pointer is new.
  x.f = &CurrentFrame(x.t);
  const CodeBlock* b = GetCodeBlock(x.f->ip.block);
  if (!b) return false;
  x.code = b->code;
  x.size = b->size;
  x.kinds = KindsOf(x.f->ip.block);
  x.ip = x.f->ip.offset;
  // Frame 0 has no caller to take the limit from, so its values may start at index 1.
  x.low = x.t->frameIndex > 0 ? x.t->frames[x.t->frameIndex - 1].top : 1;
  return true;
}

// Puts the frame back on the failing instruction before reporting, so that the report sees that
// position, and then ends the thread. It also sets the exit code, so callers have to return and
// must not execute further.
void Fault(Exec& x, const char* message, uint32_t arg) {
  x.f->ip.offset = x.start;
  ReportScriptError(message, arg);
  EndThreadOnFault(x.t);
}

inline bool Need(Exec& x, uint32_t bytes) {
  // The sum is 64-bit, so an offset near the 32-bit limit cannot wrap and pass. False means that
  // the thread has already been ended.
  if (uint64_t{x.ip} + bytes <= x.size) return true;
  Fault(x, kMsgCodeEnd, 0);
  return false;
}

inline uint16_t U16(Exec& x) {
  uint16_t v = ReadU16(x.code + x.ip);
  x.ip += 2;
  return v;
}
inline uint32_t U32(Exec& x) {
  uint32_t v = ReadU32(x.code + x.ip);
  x.ip += 4;
  return v;
}

// Counts a jump or call against the turn's budget (fuzzers): every endless
// loop passes a jump or a call.
inline bool WithinBudget(Exec& x) {
  // A budget of 1000 lets 1000 counted steps pass and faults on the next. The quick labels test
  // `count >= limit` first and leave the faulting step to this function.
  if (++x.count <= x.limit) return true;
  Fault(x, kMsgCodeEnd, 0);
  return false;
}

// A jump target relative to the current ip; false (thread ended) when it
// lies outside the block.
bool JumpTarget(Exec& x, int32_t offset, uint32_t* out) {
  // By now the operand has been read, so the offset counts from the byte after it. A target equal
  // to the block's size is refused as well, because no instruction can start there.
  if (!WithinBudget(x)) return false;
  int64_t target = int64_t{x.ip} + offset;
  if (target < 0 || target >= x.size) {
    Fault(x, kMsgBadJump, static_cast<uint32_t>(target));
    return false;
  }
  *out = static_cast<uint32_t>(target);
  return true;
}

// --- Stack helpers for the running frame.
inline void Push(Exec& x, const Value& v) {
  ScriptThread* t = x.t;
  // Growing the stack may move it, so a pointer or reference into the stack must not be kept
  // across a push.
  if (x.f->top >= t->stackCapacity) EnsureStack(t, 1);
  t->stack[x.f->top++] = v;
}

// Makes sure `n` values lie above the frame's base; missing ones are
// reported and made up with integer 0.
inline bool Have(Exec& x, uint32_t n) {
  // The zeros go on top of what is there. A subtraction that finds only a 5 becomes 5 - 0, not 0 -
  // 5. However many values are missing, there is one report.
  if (x.f->top >= x.f->base + n) return true;
  Sync(x);
  ReportScriptError(kMsgStackUnderflow);
  while (x.f->top < x.f->base + n) Push(x, MakeInt(0));
  return false;
}

// Counts down from the top without a check, so the caller has to make sure first, through Have,
// that the value exists.
inline Value& Top(Exec& x, uint32_t below = 0) {
  return x.t->stack[x.f->top - 1 - below];
}

// Hands the value over with its reference: the caller must release it or store it somewhere.
inline Value Pop(Exec& x) {
  Have(x, 1);
  return x.t->stack[--x.f->top];
}

inline void PopRelease(Exec& x) {
  Value v = Pop(x);
  ReleaseValue(v);
}

// Reports and nothing more. The thread lives on, and the loop continues behind the bytes already
// read for this instruction.
void ReportUnknown(Exec& x, uint16_t opcode) {
  Sync(x);
  ReportScriptError(kMsgUnknownOpcode, opcode);
}

}  // namespace

// --- Returns ---------------------------------------------------------------

// Performs a return from the current frame (instruction 0x82B, or a frame
// without code). `retAt` is the offset of the return instruction (for the
// ending protocol), or UINT32_MAX when there is none.
static void DoReturn(ScriptThread* t, uint32_t retAt) {
  for (;;) {
    Frame& f = CurrentFrame(t);
    // A frame with an end handler does not return yet but jumps there. Clearing the target first
    // makes this happen once, so the handler's own return really leaves the frame. Targets are
    // stored plus 1, so that 0 can mean "none".
    if (f.end_target) {
      f.ip.offset = f.end_target - 1;
      f.end_target = 0;
      ClearFrameWait(f);
      return;
    }
    // The bottom frame has no caller, so its return moves the thread one step along its ending:
    // running to end requested, running end handlers to ended, restarting to be freed.
    if (t->frameIndex == 0) {
      if (t->state == kThreadRunning) {
        t->state = kThreadEndRequested;
      } else if (t->state == kThreadRunningEndHandlers) {
        t->state = kThreadEnded;
      } else if (t->state == kThreadRestarting) {
        t->state = kThreadToBeFreed;
      }
      // Leaves the frame on the return instruction itself, so a thread that is run again meets the
      // same return in its new state.
      if ((t->state == kThreadEndRequested || t->state == kThreadEnded) && retAt != UINT32_MAX) {
        f.ip.offset = retAt;
      }
      gExit = kExitYield;
      return;
    }
    // The hook runs while the frame is still on the thread, so it can look at what is about to go.
    if (Hooks().frameGone) Hooks().frameGone(t, t->frameIndex);
    Frame& callee = f;
    Value result = MakeInt(0);
    // A value above the base is the result, taken from the top; a function that leaves nothing
    // there returns 0.
    bool hasResult = callee.top > callee.base;
    if (hasResult) result = t->stack[--callee.top];
    t->frameIndex--;
    Frame& caller = CurrentFrame(t);
    // The call lowered the caller's top to below the arguments, so this releases the callee's
    // values, the argument count and the arguments together.
    for (uint32_t i = callee.top; i > caller.top; --i) ReleaseValue(t->stack[i - 1]);
    if (callee.top < caller.top) caller.top = callee.top;
    if (caller.discard_result) {
      ReleaseValue(result);
    } else {
      if (caller.top >= t->stackCapacity) EnsureStack(t, 1);
      t->stack[caller.top++] = result;
    }
    // A caller without code cannot continue, so it returns in turn and passes on what it holds.
    // There is no return instruction for it, hence no offset to go back to.
    if (caller.ip.block != 0) return;
    retAt = UINT32_MAX;
  }
}

void ReturnFromFrame(ScriptThread* t) {
  DoReturn(t, UINT32_MAX);
}

// --- Variables -------------------------------------------------------------

struct VarRef {
  uint16_t flags;
  uint32_t key;
  // For a local this is the signed distance from the frame's base; for a global or eternal
  // variable it is a guess at the record's index in its table.
  int16_t slot;
  uint32_t slotAt;  // offset of the slot field, for the hint write-back
  uint32_t scope, type, inc, unary, subscripts;
};

// Reads eight bytes: flags, key and slot. All fields are split off here, but their ranges are not
// checked, so RefIsValid has to run before the reference is used.
static bool ReadVarRef(Exec& x, VarRef* r) {
  if (!Need(x, op::kVarRefSize)) return false;
  r->flags = U16(x);
  r->key = U32(x);
  r->slotAt = x.ip;
  r->slot = static_cast<int16_t>(U16(x));
  r->inc = r->flags & VarFlags::kIncMask;
  r->unary = (r->flags & VarFlags::kUnaryMask) >> VarFlags::kUnaryShift;
  r->scope = (r->flags & VarFlags::kScopeMask) >> VarFlags::kScopeShift;
  r->type = (r->flags & VarFlags::kTypeMask) >> VarFlags::kTypeShift;
  r->subscripts = (r->flags & VarFlags::kSubscriptMask) >> VarFlags::kSubscriptShift;
  return true;
}

static bool RefIsValid(const VarRef& r, bool element) {
  if (r.scope > 3 || r.inc > 4) return false;
  // An element type of 0 to 2 names what the array holds; the array variable itself has that type
  // plus 3, which is why plain references may go up to 5.
  if (element) return r.type <= 2 && r.subscripts >= 1 && r.subscripts <= 3;
  return r.type <= 5;
}

// Finds (or, with `createType` >= 0, creates) the variable of a reference,
// writing the slot hint back into the loaded code.
static Value* Lookup(Exec& x, const VarRef& r, int32_t createType) {
  int16_t hint = r.slot;
  Sync(x);
  Value* v = FindVariable(r.key, r.scope, &hint);
  // A missing local is not created, even when a type is given, so callers still have to deal with
  // nullptr.
  if (!v && createType >= 0 && r.scope != kScopeLocal) {
    v = CreateVariable(r.key, r.scope, &hint);
    if (v) {
      *v = DefaultValue(createType);
      // Assigning the default value overwrote the whole record, so its key and scope are put back;
      // lookups recognise the variable by them.
      v->key = r.key;
      v->scope = r.scope;
    }
  }
  // The corrected slot goes into the code, so the next run of this instruction can go straight to
  // the record. It is written only when it changed, because each write costs the nearby kinds.
  if (hint != r.slot) WriteCodeHint(x.f->ip.block, r.slotAt, static_cast<uint16_t>(hint));
  return v;
}

// A variable that is to hold `type` from now on: releases an object of
// another type and retags it.
static void Retag(Value* v, int32_t type) {
  // The old object is released while the type still says that there is one. The payload is left at
  // 0, and the caller writes the real one.
  if (v->type == type) return;
  ReleaseValue(*v);
  v->type = type;
  v->payload = 0;
}

// Takes a reference of its own, so the stack and the variable can be released independently. Key
// and scope are reset because a value on the stack is not a named variable.
static Value StackCopy(const Value& v) {
  Value c = CopyValue(v);
  c.key = 0;
  c.scope = kScopeLocal;
  return c;
}

// Pushes exactly one value on every path, a default one if the variable is missing or has another
// type, so the stack depth stays what the following instructions expect.
static void OpLoad(Exec& x, const VarRef& r) {
  Value* v = Lookup(x, r, static_cast<int32_t>(r.type));
  if (!v) {
    Push(x, DefaultValue(r.type));
    return;
  }
  // An integer variable may be read as a float; other mismatches are reported.
  bool ok =
      v->type == static_cast<int32_t>(r.type) || (r.type == kTypeFloat && v->type == kTypeInt);
  if (!ok) {
    ReportScriptError(kMsgTypeMismatch);
    Push(x, DefaultValue(r.type));
    return;
  }
  // The step happens in the type the variable holds. An integer 3 read as float with a
  // post-increment pushes 3.0 and leaves the integer 4 behind.
  if (r.type == kTypeInt || (r.type == kTypeFloat && v->type == kTypeInt)) {
    int32_t old = static_cast<int32_t>(v->payload);
    int32_t now = old;
    if (r.inc == kPreIncrement || r.inc == kPostIncrement) now = AddI(old, 1);
    if (r.inc == kPreDecrement || r.inc == kPostDecrement) now = SubI(old, 1);
    v->payload = static_cast<uint32_t>(now);
    int32_t pushed = (r.inc == kPostIncrement || r.inc == kPostDecrement) ? old : now;
    if (r.type == kTypeFloat) {
      float f = static_cast<float>(pushed);
      Push(x, MakeFloat(r.unary == kUnaryNegate ? -f : f));
      return;
    }
    Push(x, MakeInt(ApplyUnaryInt(r.unary, pushed)));
    return;
  }
  if (r.type == kTypeFloat) {
    float old = FloatBits(v->payload), now = old;
    if (r.inc == kPreIncrement || r.inc == kPostIncrement) now = old + 1.0f;
    if (r.inc == kPreDecrement || r.inc == kPostDecrement) now = old - 1.0f;
    v->payload = BitsOfFloat(now);
    float pushed = (r.inc == kPostIncrement || r.inc == kPostDecrement) ? old : now;
    Push(x, MakeFloat(r.unary == kUnaryNegate ? -pushed : pushed));
    return;
  }
  Push(x, StackCopy(*v));
}

// Assignment family 0x1B0-0x200 (keep) and 0x210-0x260 (drop).
static void OpAssign(Exec& x, uint16_t opcode, const VarRef& r) {
  bool drop = opcode >= 0x210;
  // The drop forms lie a fixed distance above the keep forms, so one set of comparisons serves
  // both.
  uint16_t base = drop ? opcode - op::kDropForm : opcode;
  Have(x, 1);
  Value rhs = x.t->stack[x.f->top - 1];
  // A variable created by this assignment starts with the right-hand side's type; a type outside 0
  // to 5 is treated as integer.
  int32_t rhsType = rhs.type >= 0 && rhs.type <= 5 ? rhs.type : kTypeInt;
  Value* v = Lookup(x, r, rhsType);
  Value result;
  // With no variable to write to, the assignment still yields its right-hand value, so an
  // enclosing expression goes on.
  if (!v) {
    result = StackCopy(rhs);
  } else if (base == op::kAssignI) {
    Retag(v, kTypeInt);
    v->payload = static_cast<uint32_t>(ValueAsInt(rhs));
    result = MakeInt(static_cast<int32_t>(v->payload));
  } else if (base == op::kAssignF) {
    Retag(v, kTypeFloat);
    v->payload = BitsOfFloat(ValueAsFloat(rhs));
    result = MakeFloat(FloatBits(v->payload));
  } else if (base >= op::kAssignS && base <= op::kAssignSA) {
    int32_t type = kTypeString + (base - op::kAssignS);
    // Only a value of the instruction's type is shared; anything else
    // assigns the type's default value.
    Value incoming = rhs.type == type ? CopyValue(rhs) : DefaultValue(type);
    ReleaseValue(*v);
    v->type = type;
    v->payload = incoming.payload;
    result = StackCopy(*v);
  } else if (base == op::kAddAssignS) {
    // Joined before the variable is touched, because the old text is one of the inputs. A variable
    // or right-hand side that is not a string counts as having no text.
    uint32_t joined = Concat(v->type == kTypeString ? StringText(v->payload) : "", TextOf(rhs));
    Retag(v, kTypeString);
    // Retag does nothing when the variable already held a string, so the old text is released
    // here.
    ReleaseValue(*v);
    v->type = kTypeString;
    v->payload = joined;
    result = StackCopy(*v);
  } else if (base == op::kMulAssignF || base == op::kDivAssignF || base == op::kAddAssignF ||
             base == op::kSubAssignF) {
    float a = ValueAsFloat(*v);
    // Subtracting the family's first opcode gives the index FloatCompound expects; `false` selects
    // the variable's rule for a zero divisor.
    float now = FloatCompound(base - 0x1B0, a, ValueAsFloat(rhs), false);
    Retag(v, kTypeFloat);
    v->payload = BitsOfFloat(now);
    result = MakeFloat(now);
  } else {
    int32_t a = ValueAsInt(*v);
    int32_t now = IntCompound(base - 0x1B0, a, ValueAsInt(rhs));
    Retag(v, kTypeInt);
    v->payload = static_cast<uint32_t>(now);
    result = MakeInt(now);
  }
  // The right-hand value is replaced by the result (or dropped).
  Value& slot = x.t->stack[x.f->top - 1];
  ReleaseValue(slot);
  if (drop) {
    // The result may hold a reference of its own to a string or array, which would leak if only
    // the top were lowered.
    ReleaseValue(result);
    x.f->top--;
  } else {
    slot = result;
  }
}

// --- Array elements --------------------------------------------------------

// Pops the subscripts and finds the element; returns false (subscripts
// popped) when there is no usable array.
static bool ElementOf(Exec& x, const VarRef& r, ArrayView* array, uint32_t* index) {
  int32_t subs[3];
  Have(x, r.subscripts);
  // The last subscript is on top, so filling the array from its end restores the written order.
  for (uint32_t i = r.subscripts; i > 0; --i) {
    Value s = Pop(x);
    subs[i - 1] = ValueAsInt(s);
    ReleaseValue(s);
  }
  int32_t arrayType = static_cast<int32_t>(r.type) + 3;
  Value* v = Lookup(x, r, arrayType);
  if (!v) return false;
  if (v->type != arrayType) {
    ReportScriptError(kMsgTypeMismatch);
    return false;
  }
  // A first size of 0 marks an array that was declared but never given its dimensions.
  if (!GetArray(v->payload, array, arrayType) || array->sizes[0] == 0) {
    ReportScriptError(kMsgArrayUninit);
    return false;
  }
  // Sizes and subscripts are both read from the end, with the last one varying fastest. For sizes
  // 3 and 4 in the last two places and subscripts (1, -1), -1 wraps to 3 and the index is 3 + 1 *
  // 4 = 7.
  uint64_t idx = 0, scale = 1;
  for (uint32_t i = 0; i < r.subscripts; ++i) {
    uint32_t dim = array->sizes[2 - i];
    if (dim == 0) {
      ReportScriptError(kMsgArrayUninit);
      return false;
    }
    // Out-of-range subscripts wrap around and are not refused. The remainder of a negative number
    // is negative in C++, so the size is added back once.
    int64_t s = subs[r.subscripts - 1 - i] % static_cast<int64_t>(dim);
    if (s < 0) s += dim;
    idx += static_cast<uint64_t>(s) * scale;
    scale *= dim;
  }
  // The sizes alone do not prove that the index is valid, for instance when fewer subscripts are
  // given than the array has dimensions, so it is compared with the real element count.
  if (idx >= array->count) return false;
  *index = static_cast<uint32_t>(idx);
  return true;
}

static void OpLoadElement(Exec& x, const VarRef& r) {
  ArrayView a;
  uint32_t i;
  if (!ElementOf(x, r, &a, &i)) {
    Push(x, DefaultValue(r.type));
    return;
  }
  uint32_t& e = a.elements[i];
  if (r.type == kTypeString) {
    // The array keeps its reference, and the value on the stack needs a second one.
    AddRef(e);
    Push(x, MakeString(e));
    return;
  }
  // The element is always written back, with a step of 0 for a plain load. The post forms push the
  // old value and the others push the new one.
  bool post = r.inc == kPostIncrement || r.inc == kPostDecrement;
  int step = (r.inc == kPreIncrement || r.inc == kPostIncrement)   ? 1
             : (r.inc == kPreDecrement || r.inc == kPostDecrement) ? -1
                                                                   : 0;
  if (r.type == kTypeFloat) {
    float old = FloatBits(e), now = old + static_cast<float>(step);
    e = BitsOfFloat(now);
    float pushed = post ? old : now;
    Push(x, MakeFloat(r.unary == kUnaryNegate ? -pushed : pushed));
    return;
  }
  int32_t old = static_cast<int32_t>(e), now = AddI(old, step);
  e = static_cast<uint32_t>(now);
  int32_t pushed = post ? old : now;
  Push(x, MakeInt(ApplyUnaryInt(r.unary, pushed)));
}

static void OpStoreElement(Exec& x, uint16_t opcode, const VarRef& r) {
  bool drop = opcode >= 0x2D0;
  uint16_t base = drop ? opcode - op::kDropForm : opcode;
  ArrayView a;
  uint32_t i;
  // The right-hand value was pushed before the subscripts, so after ElementOf has popped them it
  // lies on top, whether or not the element was found.
  Have(x, r.subscripts + 1);
  bool ok = ElementOf(x, r, &a, &i);
  Value& rhs = x.t->stack[x.f->top - 1];
  if (ok) {
    uint32_t& e = a.elements[i];
    uint16_t k = base - 0x270;
    if (base == op::kStoreElemS || base == op::kAddElemS) {
      if (a.elementType == kTypeString) {
        uint32_t s = base == op::kStoreElemS ? (rhs.type == kTypeString ? rhs.payload : 0)
                                             : Concat(StringText(e), TextOf(rhs));
        // A missing text is stored as a new string of length 0, so the element does not end up
        // with handle 0. A plain store shares the right-hand string and therefore takes one more
        // reference, while a joined text is new and already has one.
        if (s == 0)
          s = NewString("", 0);
        else if (base == op::kStoreElemS)
          AddRef(s);
        ReleaseHandle(e);
        e = s;
        // When joining, the value left on the stack is the joined text, which needs a reference
        // besides the element's; a plain store leaves its right-hand value there.
        if (base == op::kAddElemS) {
          ReleaseValue(rhs);
          AddRef(s);
          rhs = MakeString(s);
        }
      }
    } else if (k == 0x01 || k == 0x09 || k == 0x11 || k == 0x21 || k == 0x29) {
      // The payload is read as float bits without conversion, so the script's code must have
      // pushed a float. `true` selects the element rule for a zero divisor.
      float now = k == 0x01 ? FloatBits(rhs.payload)
                            : FloatCompound(k, FloatBits(e), FloatBits(rhs.payload), true);
      if (a.elementType != kTypeString) e = BitsOfFloat(now);
    } else if (a.elementType != kTypeString) {
      int32_t b = static_cast<int32_t>(rhs.payload);
      int32_t now = k == 0 ? b : IntCompound(k, static_cast<int32_t>(e), b);
      e = static_cast<uint32_t>(now);
      // Among the integer forms, only multiplication leaves the new element on the stack. With an
      // element of 5 and a right-hand 3, multiplying leaves 15 there, while adding stores 8 and
      // leaves 3.
      if (base == op::kMulElemI) {
        ReleaseValue(rhs);
        rhs = MakeInt(now);
      }
    }
  }
  if (drop) PopRelease(x);
}

// --- Binary and unary operators ---------------------------------------------

static void OpBinary(Exec& x, uint16_t opcode) {
  Have(x, 2);
  // Plain copies without extra references: the originals are released at the end, after the
  // operator has read the texts behind them.
  Value rv = Top(x, 0);
  Value lv = Top(x, 1);
  // The integer operators work on the raw payload. Nothing is converted here, so the code must
  // convert a float beforehand with kFloatToInt.
  int32_t a = static_cast<int32_t>(lv.payload), b = static_cast<int32_t>(rv.payload);
  float fa = ValueAsFloat(lv), fb = ValueAsFloat(rv);
  Value out = MakeInt(0);
  switch (opcode) {
    case op::kMulI:
      out = MakeInt(MulI(a, b));
      break;
    case op::kMulF:
      out = MakeFloat(fa * fb);
      break;
    case op::kDivI:
      out = MakeInt(DivI(a, b));
      break;
    case op::kDivF:
      // A zero divisor is replaced by 0.00001, so 1.0 / 0 gives about 100000 and not infinity.
      out = MakeFloat(fa / (fb == 0.0f ? 0.00001f : fb));
      break;
    case op::kModI:
      out = MakeInt(ModI(a, b));
      break;
    case op::kAddI:
      out = MakeInt(AddI(a, b));
      break;
    case op::kAddF:
      out = MakeFloat(fa + fb);
      break;
    case op::kAddS:
      out = MakeString(Concat(TextOf(lv), TextOf(rv)));
      break;
    case op::kSubI:
      out = MakeInt(SubI(a, b));
      break;
    case op::kSubF:
      out = MakeFloat(fa - fb);
      break;
    case op::kShrI:
      out = MakeInt(ShrI(a, b));
      break;
    case op::kShlI:
      out = MakeInt(ShlI(a, b));
      break;
    case op::kLeI:
      out = MakeInt(a <= b);
      break;
    case op::kLeF:
      out = MakeInt(fa <= fb);
      break;
    case op::kLtI:
      out = MakeInt(a < b);
      break;
    case op::kLtF:
      // This operator and the two "greater or equal" ones give -1 for true, while the other
      // comparisons give 1. A jump sees no difference, but a script can store the number or
      // calculate with it, so the values must stay as they are.
      out = MakeInt(fa < fb ? -1 : 0);
      break;
    case op::kLtS:
      out = MakeInt(CompareNoCase(TextOf(lv), TextOf(rv)) < 0);
      break;
    case op::kGeI:
      out = MakeInt(a >= b ? -1 : 0);
      break;
    case op::kGeF:
      out = MakeInt(fa >= fb ? -1 : 0);
      break;
    case op::kGtI:
      out = MakeInt(a > b);
      break;
    case op::kGtF:
      out = MakeInt(fa > fb);
      break;
    case op::kGtS:
      out = MakeInt(CompareNoCase(TextOf(lv), TextOf(rv)) > 0);
      break;
    case op::kEqI:
      out = MakeInt(a == b);
      break;
    case op::kEqF:
      out = MakeInt(fa == fb);
      break;
    case op::kEqS:
      out = MakeInt(CompareNoCase(TextOf(lv), TextOf(rv)) == 0);
      break;
    case op::kEqIA:
    case op::kEqFA:
    case op::kEqSA:
      // Arrays are equal when both values are the same object; two arrays with equal contents are
      // not.
      out = MakeInt(lv.type == rv.type && HoldsObject(lv) && a == b);
      break;
    case op::kNeI:
      out = MakeInt(a != b);
      break;
    case op::kNeF:
      out = MakeInt(fa != fb);
      break;
    case op::kNeS:
      out = MakeInt(CompareNoCase(TextOf(lv), TextOf(rv)) != 0);
      break;
    case op::kNeIA:
    case op::kNeFA:
    case op::kNeSA:
      out = MakeInt(!(lv.type == rv.type && HoldsObject(lv) && a == b));
      break;
    case op::kXorI:
      out = MakeInt(a ^ b);
      break;
    case op::kLAndI:
      // Both sides have been evaluated before this runs, so there is no short circuit here.
      out = MakeInt(a != 0 && b != 0);
      break;
    case op::kLOrI:
      out = MakeInt(a != 0 || b != 0);
      break;
    case op::kAndI:
      out = MakeInt(a & b);
      break;
    case op::kOrI:
      out = MakeInt(a | b);
      break;
    default:
      break;
  }
  ReleaseValue(lv);
  ReleaseValue(rv);
  // Two values become one: the top drops by one and the result overwrites the left operand's slot,
  // whose object was released just before.
  x.f->top--;
  Top(x) = out;
}

static void OpUnary(Exec& x, uint16_t opcode) {
  Have(x, 1);
  Value& v = Top(x);
  int32_t a = static_cast<int32_t>(v.payload);
  switch (opcode) {
    case op::kNotI:
      ReleaseValue(v);
      v = MakeInt(a == 0 ? 1 : 0);
      break;
    case op::kComplI:
      ReleaseValue(v);
      v = MakeInt(~a);
      break;
    case op::kNegI:
      ReleaseValue(v);
      v = MakeInt(SubI(0, a));
      break;
    case op::kNegF: {
      float f = ValueAsFloat(v);
      ReleaseValue(v);
      v = MakeFloat(-f);
      break;
    }
    case op::kFloatToInt:
      // A value that is not a float passes through unchanged, as does a non-integer in the
      // opposite conversion.
      if (v.type == kTypeFloat) v = MakeInt(FloatToInt(FloatBits(v.payload)));
      break;
    case op::kIntToFloat:
      if (v.type == kTypeInt) v = MakeFloat(static_cast<float>(a));
      break;
    default:
      break;
  }
}

// --- Selection ------------------------------------------------------------

static Value Selector(ScriptThread* t) {
  // Returns a plain copy without a reference of its own; the thread's table still owns the value,
  // so the caller must not release it. A case reached before any selection compares with 0.
  Value* s = FindInTable(t->vars, kSelectorKey);
  return s ? *s : MakeInt(0);
}

static bool CaseMatches(uint16_t opcode, const Value& s, const Value& v) {
  bool ss = s.type == kTypeString, vs = v.type == kTypeString;
  if (opcode == op::kCaseEq) {
    // If only one side is a string, the case does not match; nothing is converted to make them
    // comparable.
    if (ss || vs)
      return ss && vs && CompareNoCase(StringText(s.payload), StringText(v.payload)) == 0;
    // One float is enough to compare as floats, so an integer 2 matches 2.0 although their
    // payloads differ.
    if (s.type == kTypeFloat || v.type == kTypeFloat) return ValueAsFloat(s) == ValueAsFloat(v);
    return s.payload == v.payload;
  }
  // Range cases: with a string selector they never jump (the case matches).
  if (ss) return true;
  if (s.type == kTypeFloat || v.type == kTypeFloat) {
    float a = ValueAsFloat(s), b = ValueAsFloat(v);
    switch (opcode) {
      case op::kCaseLt:
        return a < b;
      case op::kCaseGt:
        return a > b;
      case op::kCaseGe:
        return a >= b;
      default:
        return a <= b;
    }
  }
  int32_t a = static_cast<int32_t>(s.payload), b = static_cast<int32_t>(v.payload);
  switch (opcode) {
    case op::kCaseLt:
      return a < b;
    case op::kCaseGt:
      return a > b;
    case op::kCaseGe:
      return a >= b;
    default:
      return a <= b;
  }
}

// --- Calls -----------------------------------------------------------------

// Pushes the callee frame of a script call with `argc` arguments on top.
// Returns false when the program (or in contained mode the thread) ended.
bool EnterCall(ScriptThread* t, uint32_t argc, bool discard, CodeAddr target) {
  Frame& caller = CurrentFrame(t);
  // Kept in the caller's frame because it is read at the return, when the callee is already gone.
  caller.discard_result = discard ? 1 : 0;
  PushOnThread(t, MakeInt(static_cast<int32_t>(argc)));
  Frame* callee = PushFrame(t);
  if (!callee) return false;
  // From here on the arguments and their count belong to the callee and are released when it
  // returns. Two arguments pushed at 10 and 11 put the count at 12; the callee works from 13 and
  // the caller's top goes back to 10.
  t->frames[t->frameIndex - 1].top -= argc + 1;
  callee->ip = target;
  return true;
}

static void OpCall(Exec& x, uint16_t opcode) {
  if (!Need(x, op::kCallOperandSize)) return;
  uint32_t key = U32(x);
  x.ip += 4;  // the on-disk call-site cache word is not used
  int32_t argc = static_cast<int16_t>(U16(x));
  uint32_t available = x.f->top - x.f->base;
  // A bad count is reported and cut to what the frame holds, so the callee can never take values
  // that belong to frames further down.
  if (argc < 0 || static_cast<uint32_t>(argc) > available) {
    Sync(x);
    ReportScriptError(kMsgStackUnderflow);
    argc = argc < 0 ? 0 : static_cast<int32_t>(available);
  }
  // The frame now points behind the call, which is where the return will continue.
  Sync(x);
  // The call's first byte identifies the site. The quick call looks under the same offset, so an
  // entry made here serves it the next time.
  CodeAddr target = ResolveCall(key, x.f->ip.block, x.start);
  // A function that was not found still gets a frame, but one without code. Execute then leaves,
  // and RunThread returns from that frame with the result 0.
  EnterCall(x.t, static_cast<uint32_t>(argc), opcode == op::kCallDiscard, target);
}

static void OpParams(Exec& x, uint32_t n, const uint8_t* types) {
  ScriptThread* t = x.t;
  Frame& f = *x.f;
  int32_t argc = f.base >= 1 ? ValueAsInt(t->stack[f.base - 1]) : 0;
  // Builds a complete set of default parameters above the arguments that did arrive and moves the
  // base over it, so the function body finds its parameters at the usual slots. The short
  // arguments stay below and go at the return.
  if (argc < static_cast<int32_t>(n)) {
    ReportScriptError(kMsgParamShort);
    // Pushed in reverse, so that the first type describes the value just below the count, the same
    // order the check further down uses. For two parameters the stack holds type 2, type 1, then
    // the count 2.
    for (uint32_t i = n; i > 0; --i) Push(x, DefaultValue(types[i - 1] <= 5 ? types[i - 1] : 0));
    Push(x, MakeInt(static_cast<int32_t>(n)));
    f.base = f.top;
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    int64_t at = int64_t{f.base} - 2 - i;
    if (at < 1) break;
    // A wrong type is only reported; the argument keeps its value and type.
    if (t->stack[at].type != types[i]) {
      ReportScriptError(kMsgParamWrong, static_cast<int>(n), static_cast<int>(i + 1));
    }
  }
}

// --- Input targets ---------------------------------------------------------

static void ApplyTarget(Exec& x, uint32_t& target, bool& flag) {
  // If the input had already arrived when the target was set, the jump happens at once. Flag and
  // target are both used up, so one input causes one jump.
  if (!flag || !target) return;
  x.ip = target - 1;
  target = 0;
  ClearFrameWait(*x.f);
  flag = false;
}

static void OpBreak(Exec& x) {
  ScriptThread* t = x.t;
  // The search compares offsets of all frames, the running one included, so its offset has to be
  // written back first.
  Sync(x);
  int found = -1;
  for (int i = t->frameIndex; i >= 0; --i) {
    Frame& f = t->frames[i];
    // Searched from the innermost frame outwards. A frame that has reached or passed its break
    // target is no longer inside the stretch to be left and does not count.
    if (f.break_target && f.ip.offset < f.break_target - 1) {
      found = i;
      break;
    }
  }
  if (found < 0) {
    ReportScriptError(kMsgNoBreakFrame);
    return;
  }
  // Frames above the one found end as returns without result.
  while (t->frameIndex > found) {
    // The same clean-up as in DoReturn, but the callee's top value is released with the rest and
    // nothing is pushed for the caller.
    if (Hooks().frameGone) Hooks().frameGone(t, t->frameIndex);
    Frame& callee = CurrentFrame(t);
    t->frameIndex--;
    Frame& caller = CurrentFrame(t);
    for (uint32_t i = callee.top; i > caller.top; --i) ReleaseValue(t->stack[i - 1]);
    if (callee.top < caller.top) caller.top = callee.top;
  }
  Frame& f = CurrentFrame(t);
  f.ip.offset = f.break_target - 1;
  f.break_target = 0;
  ClearFrameWait(f);
  // The running frame may have changed, and the switch's end copies its state from `x`.
  Reload(x);
}

static void OpLine(Exec& x, uint16_t line) {
  ScriptThread* t = x.t;
  Frame& f = *x.f;
  f.line = line;
  if (t->id == 0) {
    // Looked up once per frame: 0 means not asked yet, -1 means that the object has no read marks.
    if (f.read_marks == 0) {
      ScriptObject* o = FindObjectAt(f.ip);
      f.read_marks = (o && o->readMarks > 0) ? o->readMarks : -1;
    }
    if (f.read_marks > 0 && gReadMarkSet) {
      SetTextAlreadyRead(gReadMarkSet(f.read_marks, line));
    } else if (t->frameIndex == 0) {
      // Only the bottom frame clears the flag, so a called function without read marks leaves the
      // state its caller set.
      SetTextAlreadyRead(false);
    }
  }
  if (Hooks().debuggerLine) Hooks().debuggerLine(line);
}

// --- The instruction loop ---------------------------------------------------

// The integer variable of a plain integer reference (no increment, no unary,
// type 0) found at once: a local inside the frame, or an eternal or global
// at its hint. Everything else takes the general path.
static inline Value* FastIntVariable(const uint8_t* p, uint32_t avail, uint32_t top, Value* stack,
                                     uint32_t base, uint32_t low) {
  if (avail < op::kVarRefSize) return nullptr;
  uint16_t flags = ReadU16(p);
  // Integer is type 0, so scope bits alone mean a plain integer reference; one further bit sends
  // it to the general path.
  if (flags & ~VarFlags::kScopeMask) return nullptr;
  uint32_t scope = flags >> VarFlags::kScopeShift;
  Value* v;
  if (scope == kScopeLocal) {
    int64_t index = int64_t{base} + ReadI16(p + 6);
    if (index < low || index >= top) return nullptr;
    v = &stack[index];
  } else if (scope <= kScopeGlobal) {
    VariableTable& table = scope == kScopeEternal ? EternalTable() : GlobalTable();
    uint16_t hint = ReadU16(p + 6);
    if (hint >= table.count) return nullptr;
    v = &table.records[hint];
    // The hint may be out of date, so the record counts only if its key is the one asked for.
    if (v->key != ReadU32(p + 2)) return nullptr;
  } else {
    return nullptr;
  }
  return v->type == kTypeInt ? v : nullptr;
}

// The local at `base` + slot of the variable reference at `ref`, when it
// lies in the frame (from `low` up to the top) and holds an integer.
inline Value* LocalInt(const uint8_t* ref, Value* stack, const Value* sp, uint32_t base,
                       uint32_t low) {
  // Unsigned arithmetic handles negative slots: base 13 and slot -2 give 11. An index that would
  // fall below zero becomes a huge number and fails the test against the top.
  uint32_t index = base + static_cast<uint32_t>(int32_t{ReadI16(ref + 6)});
  uint32_t top = static_cast<uint32_t>(sp - stack);
  if (index < low || index >= top || stack[index].type != kTypeInt) return nullptr;
  return &stack[index];
}

// The integer variable of a table at the reference's hint, else nullptr.
inline Value* TableInt(const VariableTable& table, const uint8_t* ref) {
  // A wrong hint or another type sends the instruction to the switch, where Lookup searches for
  // the variable and corrects the hint.
  uint16_t hint = ReadU16(ref + 6);
  if (hint >= table.count) return nullptr;
  Value* v = &table.records[hint];
  return v->key == ReadU32(ref + 2) && v->type == kTypeInt ? v : nullptr;
}

// Hot instructions run from their own labels with the stack top in a
// register and jump straight to the next instruction's code through the
// block's kinds (one indirect jump per instruction, predicted per site).
// They fall back to the switch whenever a check does not hold; the switch
// keeps the frame's `top` itself.
#if defined(__GNUC__)
#define VK_THREADED_DISPATCH 1
#endif

// Works in two modes. At the quick labels the locals below are the truth and `x` is out of date;
// inside the switch it is the other way round. SaveTop and LoadTop mark the change from one mode
// to the other, and code that calls out in the wrong mode would see old stack tops or offsets.
static void Execute(Exec& x) {
  uint16_t opcode;
  // The running state in locals (stores through the stack could alias the
  // frame and Exec fields, which would force a reload per instruction).
  Value* stack = x.t->stack;
  Value* sp = stack + x.f->top;
  Value* stackEnd = stack + x.t->stackCapacity;
  uint32_t ip = x.ip;
  const uint8_t* code = x.code;
  const uint8_t* kinds = x.kinds;
  uint32_t size = x.size;
  uint32_t frameBase = x.f->base;
  Value* floor = stack + frameBase;  // values below it belong to the caller
  uint32_t low = x.low;
  uint64_t count = x.count;
  const uint64_t limit = x.limit;
  // Read once per entry, so a hook installed while this runs reaches the quick return only when
  // Execute is entered again.
  void (*const frameGone)(ScriptThread*, int) = Hooks().frameGone;
  // Writes the stack top into the frame but the offset only into `x`; Sync is what carries it on
  // to the frame.
  auto SaveTop = [&] {
    x.f->top = static_cast<uint32_t>(sp - stack);
    x.ip = ip;
    x.count = count;
  };
  // Reads the stack pointers again as well, because a push in the switch may have moved or
  // enlarged the stack.
  auto LoadTop = [&] {
    stack = x.t->stack;
    sp = stack + x.f->top;
    stackEnd = stack + x.t->stackCapacity;
    ip = x.ip;
    code = x.code;
    kinds = x.kinds;
    size = x.size;
    frameBase = x.f->base;
    floor = stack + frameBase;
    low = x.low;
    count = x.count;
  };
#if VK_THREADED_DISPATCH
  // Label addresses exist only inside the function that has the labels, so the table is filled on
  // the first entry and kept for later ones.
  static void* labels[kKindCount];
  static bool ready = false;
  if (!ready) {
    void* const binary[11] = {&&k_add, &&k_sub, &&k_mul, &&k_lt,  &&k_le, &&k_gt,
                              &&k_ge,  &&k_eq,  &&k_ne,  &&k_and, &&k_or};
    void* const pushBinary[11] = {&&k_push_add, &&k_push_sub, &&k_push_mul, &&k_push_lt,
                                  &&k_push_le,  &&k_push_gt,  &&k_push_ge,  &&k_push_eq,
                                  &&k_push_ne,  &&k_push_and, &&k_push_or};
    void* const pushJump[6] = {&&k_push_lt_jf, &&k_push_le_jf, &&k_push_gt_jf,
                               &&k_push_ge_jf, &&k_push_eq_jf, &&k_push_ne_jf};
    void* const localBinary[11] = {&&k_local_add, &&k_local_sub, &&k_local_mul, &&k_local_lt,
                                   &&k_local_le,  &&k_local_gt,  &&k_local_ge,  &&k_local_eq,
                                   &&k_local_ne,  &&k_local_and, &&k_local_or};
    void* const localJump[6] = {&&k_local_lt_jf, &&k_local_le_jf, &&k_local_gt_jf,
                                &&k_local_ge_jf, &&k_local_eq_jf, &&k_local_ne_jf};
    labels[kSlow] = &&k_slow;
    labels[kPushInt] = &&k_push_int;
    // These loops rely on each array above listing its labels in the order of the Kind values.
    for (int i = 0; i < 11; ++i) labels[kAdd + i] = binary[i];
    for (int i = 0; i < 11; ++i) labels[kPushAdd + i] = pushBinary[i];
    for (int i = 0; i < 6; ++i) labels[kPushLtJumpFalse + i] = pushJump[i];
    for (int i = 0; i < 11; ++i) labels[kLocalPushAdd + i] = localBinary[i];
    for (int i = 0; i < 6; ++i) labels[kLocalPushLtJumpFalse + i] = localJump[i];
    labels[kLoadLocal] = &&k_load_local;
    labels[kLoadGlobal] = &&k_load_global;
    labels[kLoadEternal] = &&k_load_eternal;
    labels[kAssignLocal] = &&k_assign_local;
    labels[kAssignGlobal] = &&k_assign_global;
    labels[kAddAssignLocal] = &&k_add_assign_local;
    labels[kAddAssignGlobal] = &&k_add_assign_global;
    labels[kPushAssignLocal] = &&k_push_assign_local;
    labels[kPushAssignGlobal] = &&k_push_assign_global;
    labels[kPushAddAssignLocal] = &&k_push_add_assign_local;
    labels[kPushAddAssignGlobal] = &&k_push_add_assign_global;
    labels[kJump] = &&k_jump;
    labels[kJumpIfFalse] = &&k_jump_false;
    labels[kJumpIfTrue] = &&k_jump_true;
    labels[kCallKind] = &&k_call;
    labels[kReturnKind] = &&k_return;
    labels[kLocalReturn] = &&k_local_return;
    labels[kParamsKind] = &&k_params;
    ready = true;
  }
// `ip` came from a kind's own checks: it lies inside the block.
#define VK_NEXT goto* labels[kinds[ip]]
// `ip` came from elsewhere (a frame, the switch).
#define VK_NEXT_CHECKED         \
  do {                          \
    if (ip > size) goto k_slow; \
    VK_NEXT;                    \
  } while (0)
#else
// Without computed gotos every instruction goes through the switch, which handles all of them by
// itself.
#define VK_NEXT_CHECKED goto k_slow
#endif
  if (gExit) goto finished;
  VK_NEXT_CHECKED;
#if VK_THREADED_DISPATCH
  {
// Each operator has three entries: both operands on the stack, a pushed constant on the right, or
// a local with a constant. The skips are the summed lengths: 2, then 6 + 2 = 8, then 10 + 6 + 2 =
// 18, with the constant at 12 in the last. Joining the types with | tests both for integer at
// once, as integer is type 0.
#define VK_FAST_BINARY(LABEL, PUSH_LABEL, LOCAL_LABEL, EXPR)             \
  LABEL : {                                                              \
    if (sp - floor < 2 || (sp[-2].type | sp[-1].type) != 0) goto k_slow; \
    int32_t a = static_cast<int32_t>(sp[-2].payload);                    \
    int32_t b = static_cast<int32_t>(sp[-1].payload);                    \
    sp[-2] = IntValue(static_cast<uint32_t>(EXPR));                      \
    --sp;                                                                \
    ip += 2;                                                             \
    VK_NEXT;                                                             \
  }                                                                      \
  PUSH_LABEL : {                                                         \
    if (sp - floor < 1 || sp[-1].type != 0) goto k_slow;                 \
    int32_t a = static_cast<int32_t>(sp[-1].payload);                    \
    int32_t b = ReadI32(code + ip + 2);                                  \
    sp[-1] = IntValue(static_cast<uint32_t>(EXPR));                      \
    ip += 8;                                                             \
    VK_NEXT;                                                             \
  }                                                                      \
  LOCAL_LABEL : {                                                        \
    Value* v = LocalInt(code + ip + 2, stack, sp, frameBase, low);       \
    if (!v || sp >= stackEnd) goto k_slow;                               \
    int32_t a = static_cast<int32_t>(v->payload);                        \
    int32_t b = ReadI32(code + ip + 12);                                 \
    *sp++ = IntValue(static_cast<uint32_t>(EXPR));                       \
    ip += 18;                                                            \
    VK_NEXT;                                                             \
  }
    VK_FAST_BINARY(k_add, k_push_add, k_local_add, AddI(a, b))
    VK_FAST_BINARY(k_sub, k_push_sub, k_local_sub, SubI(a, b))
    VK_FAST_BINARY(k_mul, k_push_mul, k_local_mul, MulI(a, b))
    VK_FAST_BINARY(k_lt, k_push_lt, k_local_lt, a < b)
    VK_FAST_BINARY(k_le, k_push_le, k_local_le, a <= b)
    VK_FAST_BINARY(k_gt, k_push_gt, k_local_gt, a > b)
    VK_FAST_BINARY(k_ge, k_push_ge, k_local_ge, a >= b ? -1 : 0)
    VK_FAST_BINARY(k_eq, k_push_eq, k_local_eq, a == b)
    VK_FAST_BINARY(k_ne, k_push_ne, k_local_ne, a != b)
    VK_FAST_BINARY(k_and, k_push_and, k_local_and, a & b)
    VK_FAST_BINARY(k_or, k_push_or, k_local_or, a | b)
#undef VK_FAST_BINARY
    // (load a local,) push k, compare, jump if false: the compare's result
    // is dropped by the jump, which counts against the budget taken or not.
#define VK_PUSH_COMPARE_JUMP(LABEL, LOCAL_LABEL, TEST)                                \
  LABEL : {                                                                           \
    if (sp - floor < 1 || sp[-1].type != 0 || count >= limit) goto k_slow;            \
    int32_t a = static_cast<int32_t>((--sp)->payload);                                \
    int32_t b = ReadI32(code + ip + 2);                                               \
    ++count;                                                                          \
    ip = (TEST) ? ip + 14 : static_cast<uint32_t>(ip + 14 + ReadI32(code + ip + 10)); \
    VK_NEXT;                                                                          \
  }                                                                                   \
  LOCAL_LABEL : {                                                                     \
    Value* v = LocalInt(code + ip + 2, stack, sp, frameBase, low);                    \
    if (!v || count >= limit) goto k_slow;                                            \
    int32_t a = static_cast<int32_t>(v->payload);                                     \
    int32_t b = ReadI32(code + ip + 12);                                              \
    ++count;                                                                          \
    ip = (TEST) ? ip + 24 : static_cast<uint32_t>(ip + 24 + ReadI32(code + ip + 20)); \
    VK_NEXT;                                                                          \
  }
    VK_PUSH_COMPARE_JUMP(k_push_lt_jf, k_local_lt_jf, a < b)
    VK_PUSH_COMPARE_JUMP(k_push_le_jf, k_local_le_jf, a <= b)
    VK_PUSH_COMPARE_JUMP(k_push_gt_jf, k_local_gt_jf, a > b)
    VK_PUSH_COMPARE_JUMP(k_push_ge_jf, k_local_ge_jf, a >= b)
    VK_PUSH_COMPARE_JUMP(k_push_eq_jf, k_local_eq_jf, a == b)
    VK_PUSH_COMPARE_JUMP(k_push_ne_jf, k_local_ne_jf, a != b)
#undef VK_PUSH_COMPARE_JUMP
  k_push_int:
    // A full stack is not an error: the switch runs the same instruction and its Push makes room.
    if (sp >= stackEnd) goto k_slow;
    *sp++ = IntValue(ReadU32(code + ip + 2));
    ip += 6;
    VK_NEXT;
  k_load_local:
    if (sp < stackEnd) {
      if (Value* v = LocalInt(code + ip + 2, stack, sp, frameBase, low)) {
        *sp++ = IntValue(v->payload);
        ip += 2 + op::kVarRefSize;
        VK_NEXT;
      }
    }
    goto k_slow;
  k_load_global:
    if (sp < stackEnd) {
      if (Value* v = TableInt(GlobalTable(), code + ip + 2)) {
        *sp++ = IntValue(v->payload);
        ip += 2 + op::kVarRefSize;
        VK_NEXT;
      }
    }
    goto k_slow;
  k_load_eternal:
    if (sp < stackEnd) {
      if (Value* v = TableInt(EternalTable(), code + ip + 2)) {
        *sp++ = IntValue(v->payload);
        ip += 2 + op::kVarRefSize;
        VK_NEXT;
      }
    }
    goto k_slow;
    // Drop forms of integer assign and add-assign with an integer on top.
#define VK_FAST_ASSIGN(LABEL, FIND, APPLY)          \
  LABEL:                                            \
  if (sp - floor >= 1 && sp[-1].type == kTypeInt) { \
    if (Value* v = FIND(ip + 2)) {                  \
      uint32_t rhs = (--sp)->payload;               \
      v->payload = APPLY;                           \
      ip += 2 + op::kVarRefSize;                    \
      VK_NEXT;                                      \
    }                                               \
  }                                                 \
  goto k_slow;
    // The same after a push of k: the constant never reaches the stack (a
    // slot naming the pushed value itself takes the two-step path).
#define VK_FAST_PUSH_ASSIGN(LABEL, FIND, APPLY) \
  LABEL:                                        \
  if (Value* v = FIND(ip + 8)) {                \
    uint32_t rhs = ReadU32(code + ip + 2);      \
    v->payload = APPLY;                         \
    ip += 8 + op::kVarRefSize;                  \
    VK_NEXT;                                    \
  }                                             \
  goto k_slow;
#define VK_LOCAL_INT(at) LocalInt(code + (at), stack, sp, frameBase, low)
#define VK_GLOBAL_INT(at) TableInt(GlobalTable(), code + (at))
    // The adding forms work on unsigned payloads, so an overflow wraps exactly as it does in AddI.
    VK_FAST_ASSIGN(k_assign_local, VK_LOCAL_INT, rhs)
    VK_FAST_ASSIGN(k_assign_global, VK_GLOBAL_INT, rhs)
    VK_FAST_ASSIGN(k_add_assign_local, VK_LOCAL_INT, v->payload + rhs)
    VK_FAST_ASSIGN(k_add_assign_global, VK_GLOBAL_INT, v->payload + rhs)
    VK_FAST_PUSH_ASSIGN(k_push_assign_local, VK_LOCAL_INT, rhs)
    VK_FAST_PUSH_ASSIGN(k_push_assign_global, VK_GLOBAL_INT, rhs)
    VK_FAST_PUSH_ASSIGN(k_push_add_assign_local, VK_LOCAL_INT, v->payload + rhs)
    VK_FAST_PUSH_ASSIGN(k_push_add_assign_global, VK_GLOBAL_INT, v->payload + rhs)
#undef VK_GLOBAL_INT
#undef VK_LOCAL_INT
#undef VK_FAST_PUSH_ASSIGN
#undef VK_FAST_ASSIGN
  k_jump:
    if (count >= limit) goto k_slow;
    ++count;
    // Unsigned addition also covers jumps backwards: at 100 with an offset of -40 the target is
    // 66. KindAt has already shown that it lies in the block.
    ip = static_cast<uint32_t>(ip + 6 + ReadI32(code + ip + 2));
    VK_NEXT;
  k_jump_false:
  k_jump_true:
    // Only an integer is tested here; for a float or an object the switch decides through
    // ValueIsTrue.
    if (sp - floor < 1 || sp[-1].type != kTypeInt || count >= limit) goto k_slow;
    ++count;
    // Both jumps share this code, and the kind at the instruction says which one it is. The value
    // is popped whether or not the jump is taken.
    if (((--sp)->payload != 0) == (kinds[ip] == kJumpIfTrue)) {
      ip = static_cast<uint32_t>(ip + 6 + ReadI32(code + ip + 2));
    } else {
      ip += 6;
    }
    VK_NEXT;
  k_call : {
    // A call whose target is cached: the frame is pushed here.
    ScriptThread* t = x.t;
    // The argument count needs a free slot and the callee a free frame; with the frame limit
    // reached, the general call deals with it.
    if (sp >= stackEnd || t->frameIndex + 1 >= kMaxFrames || count >= limit) goto k_slow;
    int32_t argc = ReadI16(code + ip + 10);
    if (argc < 0 || sp - floor < argc) goto k_slow;
    CodeAddr target = CachedCallTarget(x.f->ip.block, ip);
    bool sameBlock = target.block == x.f->ip.block;
    const CodeBlock* b = sameBlock ? nullptr : GetCodeBlock(target.block);
    // A target that is not cached has no block, so it leaves here and the general call resolves
    // and caches it. Checking the offset at this point lets the callee start without a range test.
    if (sameBlock ? target.offset >= size : !b || target.offset >= b->size) goto k_slow;
    ++count;
    uint32_t top = static_cast<uint32_t>(sp - stack);
    Frame& caller = *x.f;
    caller.discard_result = ReadU16(code + ip) == op::kCallDiscard ? 1 : 0;
    caller.ip.offset = ip + 2 + op::kCallOperandSize;
    // Taken from the top before the count is pushed, so the caller keeps neither the arguments nor
    // the count, as in EnterCall.
    caller.top = top - static_cast<uint32_t>(argc);
    *sp++ = IntValue(static_cast<uint32_t>(argc));
    int32_t index = t->frameIndex + 1;
    t->frameIndex = index;
    Frame& callee = t->frames[index];
    // A reused frame slot may still hold targets and waits from an earlier call; a fresh Frame
    // clears them.
    callee = Frame{};
    callee.top = callee.base = top + 1;
    callee.line = caller.line;
    callee.ip = target;
    x.f = &callee;
    if (!sameBlock) {
      x.code = code = b->code;
      x.size = size = b->size;
      x.kinds = kinds = b->kinds ? b->kinds : KindsOf(target.block);
    }
    ip = target.offset;
    frameBase = callee.base;
    floor = stack + frameBase;
    x.low = low = caller.top;
    VK_NEXT;
  }
  k_local_return:
  k_return : {
    // A return into a caller with code from a frame without end handler
    // (of the value on top, or of an integer local loaded just before).
    ScriptThread* t = x.t;
    int32_t index = t->frameIndex;
    // Ending the thread and jumping to an end handler are left to DoReturn.
    if (index == 0 || x.f->end_target) goto k_slow;
    Frame& caller = t->frames[index - 1];
    bool sameBlock = caller.ip.block == x.f->ip.block;
    const CodeBlock* b = sameBlock ? nullptr : GetCodeBlock(caller.ip.block);
    // Also requires the callee's base not to lie below the caller's top, because the clean-up
    // works downwards from one to the other.
    if ((!sameBlock && !b) || frameBase < caller.top) goto k_slow;
    Value result;
    if (kinds[ip] == kLocalReturn) {
      Value* v = LocalInt(code + ip + 2, stack, sp, frameBase, low);
      if (!v || frameGone) goto k_slow;  // the hook sees the loaded value's frame
      result = IntValue(v->payload);
    } else {
      if (frameGone) {
        // The hook is given the thread, so the true stack top has to be in the frame before the
        // call.
        SaveTop();
        frameGone(t, index);
      }
      result = sp > floor ? *--sp : IntValue(0);
    }
    // The callee's values, its arguments and their count go (the slots are
    // dead: only their objects are released).
    Value* callerTop = stack + caller.top;
    // The result has already been taken off, so what is released here are the locals, the count
    // and the arguments. Plain numbers need no work.
    while (sp > callerTop) {
      --sp;
      if (HoldsObject(*sp)) ReleaseHandle(sp->payload);
    }
    sp = callerTop;
    t->frameIndex = --index;
    if (caller.discard_result) {
      ReleaseValue(result);
    } else {
      *sp++ = result;
    }
    x.f = &caller;
    if (!sameBlock) {
      x.code = code = b->code;
      x.size = size = b->size;
      x.kinds = kinds = b->kinds ? b->kinds : KindsOf(caller.ip.block);
    }
    ip = caller.ip.offset;
    frameBase = caller.base;
    floor = stack + frameBase;
    x.low = low = index > 0 ? t->frames[index - 1].top : 1;
    // The caller's offset comes from its frame and was not proved by a kind, so it is checked
    // against the size.
    VK_NEXT_CHECKED;
  }
  k_params : {
    // Parameters present and of the declared types.
    uint32_t n = ReadU16(code + ip + 2);
    // The count and n arguments must fit between `low` and the base; otherwise the reads below
    // would reach values of the caller.
    if (frameBase < n + 1 + low) goto k_slow;
    const Value& argc = stack[frameBase - 1];
    if (argc.type != kTypeInt || static_cast<int32_t>(argc.payload) < static_cast<int32_t>(n))
      goto k_slow;
    const uint8_t* types = code + ip + 4;
    // The first declared type belongs to the value just below the count. With base 13 the types
    // are compared with slots 11, 10 and so on downwards. A mismatch goes to the switch, which
    // reports it.
    if (n > 0 && stack[frameBase - 2].type != types[0]) goto k_slow;
    for (uint32_t i = 1; i < n; ++i) {
      if (stack[frameBase - 2 - i].type != types[i]) goto k_slow;
    }
    ip += 4 + n;
    VK_NEXT;
  }
  }
#endif
k_slow:
  // The first test protects the second: with `ip` beyond the size, the unsigned difference would
  // wrap to a large number and pass.
  if (ip > size || size - ip < 2) goto off_end;
  opcode = ReadU16(code + ip);
  ip += 2;
  // From here to LoadTop the cases use `x` and the frame; the local `ip`, `sp` and `count` must
  // not be used.
  SaveTop();
  x.start = ip - 2;
  switch (opcode) {
// Handles two integers on the spot and leaves everything else to OpBinary, including a stack that
// is too short.
#define VK_INT_BINARY(OPCODE, EXPR)                                           \
  case OPCODE: {                                                              \
    Frame& f = *x.f;                                                          \
    if (f.top >= f.base + 2) {                                                \
      Value* s = x.t->stack + f.top;                                          \
      if ((s[-2].type | s[-1].type) == 0) {                                   \
        int32_t a = static_cast<int32_t>(s[-2].payload);                      \
        int32_t b = static_cast<int32_t>(s[-1].payload);                      \
        s[-2] = Value{0, kTypeInt, kScopeLocal, static_cast<uint32_t>(EXPR)}; \
        f.top--;                                                              \
        break;                                                                \
      }                                                                       \
    }                                                                         \
    OpBinary(x, opcode);                                                      \
    break;                                                                    \
  }
    VK_INT_BINARY(op::kAddI, AddI(a, b))
    VK_INT_BINARY(op::kSubI, SubI(a, b))
    VK_INT_BINARY(op::kMulI, MulI(a, b))
    VK_INT_BINARY(op::kLtI, a < b)
    VK_INT_BINARY(op::kLeI, a <= b)
    VK_INT_BINARY(op::kGtI, a > b)
    VK_INT_BINARY(op::kGeI, a >= b ? -1 : 0)
    VK_INT_BINARY(op::kEqI, a == b)
    VK_INT_BINARY(op::kNeI, a != b)
    VK_INT_BINARY(op::kAndI, a & b)
    VK_INT_BINARY(op::kOrI, a | b)
#undef VK_INT_BINARY
    case op::kPushInt:
      // Returning is enough after a failed check: the fault has set the exit code, which ends
      // RunThread's loop.
      if (!Need(x, 4)) return;
      Push(x, MakeInt(static_cast<int32_t>(U32(x))));
      break;
    case op::kPushFloat:
      if (!Need(x, 4)) return;
      Push(x, Value{0, kTypeFloat, kScopeLocal, U32(x)});
      break;
    case op::kPushString: {
      if (!Need(x, 2)) return;
      uint16_t n = U16(x);
      if (!Need(x, n)) return;
      Push(x, MakeString(NewString(reinterpret_cast<const char*>(x.code + x.ip), n)));
      x.ip += n;
      break;
    }
    case op::kLoad:
      // If this quick attempt fails, nothing has been read yet, so the general load below starts
      // at the same operand.
      if (Value* v = FastIntVariable(x.code + x.ip, x.size - x.ip, x.f->top, x.t->stack, x.f->base,
                                     x.low)) {
        Push(x, Value{0, kTypeInt, kScopeLocal, v->payload});
        x.ip += op::kVarRefSize;
        break;
      }
      [[fallthrough]];
    case op::kLoadElem: {
      VarRef r;
      if (!ReadVarRef(x, &r)) return;
      bool element = opcode == op::kLoadElem;
      // The eight operand bytes are already consumed, so after the report the loop goes on with
      // the next instruction.
      if (!RefIsValid(r, element)) {
        ReportUnknown(x, opcode);
        break;
      }
      if (element)
        OpLoadElement(x, r);
      else
        OpLoad(x, r);
      break;
    }
    case op::kPop:
      PopRelease(x);
      break;
    case op::kLocals:
    case op::kParams: {
      if (!Need(x, 2)) return;
      uint16_t n = U16(x);
      if (!Need(x, n)) return;
      const uint8_t* types = x.code + x.ip;
      x.ip += n;
      Sync(x);
      if (opcode == op::kParams) {
        OpParams(x, n, types);
      } else {
        // Room for all locals is made in one step; each then starts as the default value of its
        // type, and a type byte above 5 counts as integer.
        EnsureStack(x.t, n);
        for (uint32_t i = 0; i < n; ++i) Push(x, DefaultValue(types[i] <= 5 ? types[i] : 0));
      }
      break;
    }
    case op::kCall:
    case op::kCallDiscard:
      if (!WithinBudget(x)) return;
      OpCall(x, opcode);
      // A frame without code also leaves here, with the exit code still clear; RunThread then
      // performs its return and enters Execute again.
      if (gExit || !Reload(x)) return;
      break;
    case op::kReturn: {
      Sync(x);
      DoReturn(x.t, x.start);
      if (gExit || !Reload(x)) return;
      break;
    }
    case op::kBuiltin:
    case op::kBuiltinDiscard: {
      if (!Need(x, op::kBuiltinOperandSize)) return;
      uint32_t key = U32(x);
      uint16_t argc = U16(x);
      Sync(x);
      // The call's own offset goes along, so that a built-in that has to wait can put the frame
      // back onto it.
      DispatchBuiltin(x.t, key, argc, opcode == op::kBuiltinDiscard, x.start);
      // The built-in may have asked to leave, changed the running thread or pushed frames. Leaving
      // directly, not through `finished`, matters: the Sync there would overwrite an offset that
      // the built-in has set back.
      if (gExit || gCurrent != x.t || !Reload(x)) return;
      break;
    }
    case op::kAssignI + op::kDropForm:
    case op::kAddAssignI + op::kDropForm:
      if (x.f->top > x.f->base && x.t->stack[x.f->top - 1].type == kTypeInt) {
        if (Value* v = FastIntVariable(x.code + x.ip, x.size - x.ip, x.f->top, x.t->stack,
                                       x.f->base, x.low)) {
          // Popped only after the variable has been found, so a failed attempt leaves the stack as
          // it was for the general path.
          uint32_t rhs = x.t->stack[--x.f->top].payload;
          v->payload = opcode == op::kAssignI + op::kDropForm ? rhs : v->payload + rhs;
          x.ip += op::kVarRefSize;
          break;
        }
      }
      goto general_assign;
    case op::kJumpIfFalse:
      if (x.f->top > x.f->base && x.ip + 4 <= x.size && x.t->stack[x.f->top - 1].type == kTypeInt) {
        int32_t offset = ReadI32(x.code + x.ip);
        int64_t target = int64_t{x.ip} + 4 + offset;
        // The count is raised only for a target that is inside the block. In the other case the
        // general path below counts the jump and reports the bad target.
        if (target >= 0 && target < x.size && ++x.count <= x.limit) {
          x.ip = x.t->stack[--x.f->top].payload == 0 ? static_cast<uint32_t>(target) : x.ip + 4;
          break;
        }
      }
      goto general_jump;
    case op::kJump:
      if (x.ip + 4 <= x.size && ++x.count <= x.limit) {
        int64_t target = int64_t{x.ip} + 4 + ReadI32(x.code + x.ip);
        if (target >= 0 && target < x.size) {
          x.ip = static_cast<uint32_t>(target);
          break;
        }
      }
      goto general_jump;
    case op::kJumpIfTrue:
    case op::kSelect:
    case op::kCaseEq:
    case op::kCaseLt:
    case op::kCaseGt:
    case op::kCaseGe:
    case op::kCaseLe:
    general_jump : {
      if (!Need(x, 4)) return;
      int32_t offset = static_cast<int32_t>(U32(x));
      uint32_t target;
      if (!JumpTarget(x, offset, &target)) return;
      // Selection always jumps, and a case jumps when it does not match, so a matching case simply
      // runs on into its own code.
      bool jump = true;
      if (opcode == op::kJumpIfTrue || opcode == op::kJumpIfFalse) {
        Value v = Pop(x);
        jump = ValueIsTrue(v) == (opcode == op::kJumpIfTrue);
        ReleaseValue(v);
      } else if (opcode == op::kSelect) {
        // The popped value is moved into the thread's selector variable with its reference, so it
        // is not released here. The previous selector is released first.
        Value v = Pop(x);
        v.key = kSelectorKey;
        v.scope = kScopeThread;
        Value* s = FindInTable(x.t->vars, kSelectorKey);
        if (!s) s = AppendToTable(x.t->vars, kSelectorKey, kScopeThread);
        ReleaseValue(*s);
        *s = v;
      } else if (opcode != op::kJump) {
        // The case value stays on the stack; this instruction reads it but does not pop it.
        Have(x, 1);
        jump = !CaseMatches(opcode, Selector(x.t), Top(x));
      }
      if (jump) x.ip = target;
      break;
    }
    case op::kJumpTable: {
      if (!Need(x, 2)) return;
      uint16_t n = U16(x);
      if (!Need(x, uint32_t{n} * 4)) return;
      Value v = Pop(x);
      int32_t k = ValueAsInt(v);
      ReleaseValue(v);
      if (n == 0) break;
      // The last entry serves as the default: with 4 entries, an index of 9 or -1 takes entry 3.
      if (k < 0 || k >= n) k = n - 1;
      x.ip += static_cast<uint32_t>(k) * 4;
      // The offset counts from the end of its own entry, not from the end of the table. With the
      // table at 100 and index 1, the entry is read at 104, and an offset of 20 leads to 128.
      int32_t offset = static_cast<int32_t>(U32(x));
      uint32_t target;
      if (!JumpTarget(x, offset, &target)) return;
      x.ip = target;
      break;
    }
    case op::kLine:
      if (!Need(x, 2)) return;
      Sync(x);
      OpLine(x, U16(x));
      break;
    case op::kClickTarget:
    case op::kKeyTarget:
    case op::kCancelTarget:
    case op::kAllTargets:
    case op::kBreakTarget:
    case op::kEndTarget: {
      if (!Need(x, 4)) return;
      int32_t offset = static_cast<int32_t>(U32(x));
      uint32_t target;
      if (!JumpTarget(x, offset, &target)) return;
      Frame& f = *x.f;
      ScriptThread* t = x.t;
      // Stored plus 1, so that offset 0 remains a valid target while 0 in the field means that
      // there is none.
      uint32_t stored = target + 1;
      if (opcode == op::kClickTarget) {
        f.click_target = stored;
        ApplyTarget(x, f.click_target, t->confirm);
      } else if (opcode == op::kCancelTarget) {
        f.cancel_target = stored;
        ApplyTarget(x, f.cancel_target, t->cancel);
      } else if (opcode == op::kKeyTarget) {
        f.key_target = stored;
        ApplyTarget(x, f.key_target, t->key136);
      } else if (opcode == op::kAllTargets) {
        f.click_target = f.cancel_target = f.key_target = stored;
        // An input that is already waiting uses up only its own target; the others stay set in the
        // frame.
        ApplyTarget(x, f.click_target, t->confirm);
        ApplyTarget(x, f.cancel_target, t->cancel);
        ApplyTarget(x, f.key_target, t->key136);
      } else if (opcode == op::kBreakTarget) {
        f.break_target = stored;
      } else {
        f.end_target = stored;
        ClearFrameWait(f);
      }
      break;
    }
    case op::kClearTargets:
      // Clears the three input targets; the break and end targets stay.
      x.f->click_target = x.f->cancel_target = x.f->key_target = 0;
      break;
    case op::kBreak:
      OpBreak(x);
      break;
    case op::kText:
    case op::kTextControl: {
      if (!Need(x, 2)) return;
      uint16_t n = U16(x);
      if (!Need(x, n)) return;
      const uint8_t* bytes = x.code + x.ip;
      x.ip += n;
      Sync(x);
      if (opcode == op::kText) {
        if (gText.append) gText.append(reinterpret_cast<const char*>(bytes), n);
      } else if (gText.control && n > 0) {
        // The console pops the record's values and may queue event handler
        // frames on this thread: continue from the thread's state as it is
        // now, as after a built-in.
        gText.control(x.t, bytes, n);
        if (gExit || gCurrent != x.t || !Reload(x)) return;
      }
      break;
    }
    case op::kShowText:
      Sync(x);
      if (gText.show && !gText.show()) {
        // Not shown yet: the frame goes back to this instruction, which is tried again on the
        // thread's next turn. The direct return avoids the Sync at `finished`, which would move
        // the offset past it.
        x.f->ip.offset = x.start;
        gExit = kExitNextThread;
        return;
      }
      break;
    default:
      // The frequent integer operators have cases of their own above; the remaining ones arrive
      // here.
      if (IsBinaryOpcode(opcode)) {
        OpBinary(x, opcode);
        break;
      }
      if (opcode == op::kNotI || opcode == op::kComplI || opcode == op::kNegI ||
          opcode == op::kNegF || opcode == op::kFloatToInt || opcode == op::kIntToFloat) {
        OpUnary(x, opcode);
        break;
      }
      if (opcode == op::kNop191 || opcode == op::kNop1A8 || opcode == op::kNop1A9) break;
    general_assign:
      // Reached by the default case and by a jump from the quick assignment. In both cases only
      // the opcode has been read, so the variable reference comes next.
      if (IsAssignOpcode(opcode) || IsElementStoreOpcode(opcode)) {
        VarRef r;
        if (!ReadVarRef(x, &r)) return;
        bool element = IsElementStoreOpcode(opcode);
        if (!RefIsValid(r, element)) {
          ReportUnknown(x, opcode);
          break;
        }
        if (element)
          OpStoreElement(x, opcode, r);
        else
          OpAssign(x, opcode, r);
        break;
      }
      ReportUnknown(x, opcode);
      break;
  }
  LoadTop();
  // A case may have set the exit code without returning, so it is tested before the next
  // instruction starts.
  if (gExit) goto finished;
  VK_NEXT_CHECKED;
off_end:
  SaveTop();
  // Makes the fault point at the place where the code ended and not at the last complete
  // instruction.
  x.start = ip;
  Fault(x, kMsgCodeEnd, 0);
  return;
finished:
  // Leaves the top and the offset in the frame, where the thread's next turn picks them up.
  SaveTop();
  Sync(x);
}
#undef VK_NEXT_CHECKED
#undef VK_NEXT

// Must agree with the cases in OpBinary: an opcode listed here without a case there would take two
// values and push 0.
bool IsBinaryOpcode(uint16_t o) {
  switch (o) {
    case 0x100:
    case 0x101:
    case 0x108:
    case 0x109:
    case 0x110:
    case 0x118:
    case 0x119:
    case 0x11A:
    case 0x120:
    case 0x121:
    case 0x128:
    case 0x130:
    case 0x138:
    case 0x139:
    case 0x140:
    case 0x141:
    case 0x142:
    case 0x148:
    case 0x149:
    case 0x150:
    case 0x151:
    case 0x152:
    case 0x158:
    case 0x159:
    case 0x15A:
    case 0x15B:
    case 0x15C:
    case 0x15D:
    case 0x160:
    case 0x161:
    case 0x162:
    case 0x163:
    case 0x164:
    case 0x165:
    case 0x168:
    case 0x170:
    case 0x178:
    case 0x180:
    case 0x188:
      return true;
    default:
      return false;
  }
}

bool IsAssignOpcode(uint16_t o) {
  // A drop form is judged by its keep form: 0x230 - 0x60 is 0x1D0, the integer add-assign.
  uint16_t b = (o >= 0x210 && o <= 0x260) ? o - op::kDropForm : o;
  switch (b) {
    case 0x1B0:
    case 0x1B1:
    case 0x1B2:
    case 0x1B3:
    case 0x1B4:
    case 0x1B5:
    case 0x1B8:
    case 0x1B9:
    case 0x1C0:
    case 0x1C1:
    case 0x1C8:
    case 0x1D0:
    case 0x1D1:
    case 0x1D2:
    case 0x1D8:
    case 0x1D9:
    case 0x1E0:
    case 0x1E8:
    case 0x1F0:
    case 0x1F8:
    case 0x200:
      return true;
    default:
      return false;
  }
}

bool IsElementStoreOpcode(uint16_t o) {
  // Works as in IsAssignOpcode, with the element stores' own ranges: 0x2D0 maps to 0x270 and 0x320
  // to 0x2C0.
  uint16_t b = (o >= 0x2D0 && o <= 0x320) ? o - op::kDropForm : o;
  switch (b) {
    case 0x270:
    case 0x271:
    case 0x272:
    case 0x278:
    case 0x279:
    case 0x280:
    case 0x281:
    case 0x288:
    case 0x290:
    case 0x291:
    case 0x292:
    case 0x298:
    case 0x299:
    case 0x2A0:
    case 0x2A8:
    case 0x2B0:
    case 0x2B8:
    case 0x2C0:
      return true;
    default:
      return false;
  }
}

// --- Public entry points -----------------------------------------------------

ScriptThread* RunningThread() {
  return gCurrent;
}
void SetRunningThread(ScriptThread* t) {
  gCurrent = t;
}

int RunThread(ScriptThread* t) {
  if (!t) return kExitContinue;
  // Runs can be nested, so the thread that was running before is remembered and made current again
  // at the end.
  ScriptThread* saved = gCurrent;
  gCurrent = t;
  // A code left over from the last run would end the loop before the first instruction.
  gExit = kExitContinue;
  Exec x{};
  x.t = t;
  x.limit = gBudget ? gBudget : UINT64_MAX;
  while (gExit == kExitContinue) {
    // A frame without code has nothing to execute, so it returns at once. The loop then tries the
    // frame below it, or stops because the thread has ended.
    if (!Reload(x)) {
      DoReturn(t, UINT32_MAX);
      continue;
    }
    Execute(x);
  }
  // Added once per turn, so InstructionCount does not include the turn that is still running.
  gInstructions += x.count;
  int code = gExit;
  if (t->state < 0 && FindThread(t->id) == t) {
    bool main = t->id == 0;
    FreeThread(t);
    // Losing the main thread is more than the end of one thread, so the caller gets the restart
    // code in place of the one that ended the loop.
    if (main) code = kExitRestart;
  }
  // The previous thread may have been freed meanwhile (it may be `t`):
  // compare pointers only, never look into it.
  gCurrent = nullptr;
  for (ScriptThread* live = ThreadList(); live; live = live->next) {
    if (live == saved) gCurrent = saved;
  }
  // If the earlier thread is gone, or there was none, the main thread becomes the current one.
  if (!gCurrent) gCurrent = MainThread();
  return code;
}

void SetExitCode(int code) {
  gExit = code;
}
int ExitCode() {
  return gExit;
}
void SetFatalErrorsEndThread(bool on) {
  gFatalEndsThread = on;
}
bool FatalErrorsEndThread() {
  return gFatalEndsThread;
}
void SetReadMarkSetHook(ReadMarkSetHook set) {
  gReadMarkSet = set;
}
void SetTextHooks(const TextHooks& hooks) {
  gText = hooks;
}
uint64_t InstructionCount() {
  return gInstructions;
}

// Does not free anything itself, because the loop and its callers still use the thread. It only
// marks the thread and makes the loop stop.
void EndThreadOnFault(ScriptThread* t) {
  t->state = kThreadToBeFreed;
  gExit = kExitYield;
}

void ClearCallSiteCache() {
  CheckedFree(gSites);
  gSites = nullptr;
  // A mask of 0 is what the lookups test, so they do not touch the freed table; the next resolved
  // call creates a new one.
  gSiteMask = 0;
  gSiteCount = 0;
}

void SetInstructionBudget(uint64_t budget) {
  // Takes effect with the next RunThread, since a turn copies its limit when it starts.
  gBudget = budget;
}

}  // namespace vk
