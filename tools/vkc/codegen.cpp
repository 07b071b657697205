/*
 * Turns each defined function of a checked Unit into stack-machine bytecode and joins the pieces
 * into one object. Generate runs one FunctionGen per function; its Run walks the statements
 * through Stmt_, which sends expressions to Gen or, when the value is not wanted, to GenDropped.
 * Operands are pushed first and the instruction that uses them follows. Jumps are emitted with
 * open targets, noted on a Label, and filled in by Patch once the function is complete. Code,
 * labels and line state belong to one function, while the symbols are shared by the whole unit.
 */
#include "tools/vkc/codegen.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "common/name_hash.h"
#include "engine/script/builtin_keys.h"
#include "engine/script/opcodes.h"
#include "tools/vkasm/asm_encoder.h"

namespace vkc {
namespace {

namespace op = vk::op;
using Code = std::vector<uint8_t>;

uint32_t KeyOfBuiltin(const char* name) {
  const vk::BuiltinKeyInfo* info = vk::FindBuiltinByName(name);
  return info ? info->key : 0;
}

struct Label {
  // SIZE_MAX until Bind. Patch passes it on as it is, so a label that has uses must be bound
  // before Run ends.
  size_t pos = SIZE_MAX;
  std::vector<size_t> uses;  // offsets of i32 fields to patch
};

struct Breakable {
  int end_label;
  int continue_label;  // -1 for a switch
};

struct FunctionGen {
  const Unit& unit;
  vkasm::Symbols* symbols;
  const Function& func;
  Code code;
  std::vector<Label> labels;
  std::vector<Breakable> breakables;
  std::vector<std::pair<std::string, int>> named;  // script labels
  // Line of the last marker emitted. -1 makes the next Line call emit again, which is needed
  // wherever control can arrive by a jump and skip the earlier marker.
  int last_line = -1;
  int max_line = -1;

  // --- Labels

  int NewLabel() {
    labels.emplace_back();
    return static_cast<int>(labels.size() - 1);
  }
  void Bind(int l) { labels[static_cast<size_t>(l)].pos = code.size(); }
  void JumpTo(uint16_t opcode, int l) {
    labels[static_cast<size_t>(l)].uses.push_back(vkasm::EmitJump(&code, opcode));
  }
  // The first mention creates the label, be it the label statement or a use before it; later
  // mentions get the same index, so forward references need no extra pass.
  int NamedLabel(const std::string& name) {
    for (auto& [n, l] : named)
      if (n == name) return l;
    named.emplace_back(name, NewLabel());
    return named.back().second;
  }
  void Patch() {
    for (const Label& l : labels)
      for (size_t use : l.uses) vkasm::PatchJump(&code, use, l.pos);
  }

  // --- Lines

  void Line(const Position& at) {
    if (at.file != 0 || at.line <= 0 || at.line == last_line) return;
    last_line = at.line;
    max_line = std::max(max_line, at.line);
    vkasm::EmitLine(&code, static_cast<uint16_t>(at.line));
  }

  // --- Variables

  void Name(const std::string& name) {
    for (const std::string& n : symbols->names)
      if (n == name) return;
    symbols->names.push_back(name);
  }
  void VarRef(uint16_t opcode, const Variable& v, uint32_t type, uint32_t inc = 0,
              uint32_t unary = 0, uint32_t subs = 0) {
    if (v.scope != vk::kScopeLocal) Name(v.name);
    vkasm::EmitVarRef(&code, opcode, vk::MakeVarFlags(v.scope, type, inc, unary, subs),
                      v.scope == vk::kScopeLocal ? 0 : v.key,
                      v.scope == vk::kScopeLocal ? v.slot : 0);
  }

  // --- Values

  void Convert(Type from, Type to) {
    if (from == Type::kInt && to == Type::kFloat) vkasm::EmitOp(&code, op::kIntToFloat);
    if (from == Type::kFloat && to == Type::kInt) vkasm::EmitOp(&code, op::kFloatToInt);
  }
  void GenAs(const Expr* e, Type want) {
    Gen(e);
    Convert(e->type, want);
  }
  void PushDefault(Type t) {
    switch (t) {
      case Type::kFloat:
        vkasm::EmitPushFloat(&code, 0.0f);
        break;
      case Type::kString:
        vkasm::EmitCounted(&code, op::kPushString, std::string_view("", 1));
        break;
      case Type::kIntArray:
        vkasm::EmitBuiltin(&code, op::kBuiltin, KeyOfBuiltin("dim_release#"), 0);
        break;
      case Type::kFloatArray:
        vkasm::EmitBuiltin(&code, op::kBuiltin, KeyOfBuiltin("dim_release!#"), 0);
        break;
      case Type::kStringArray:
        vkasm::EmitBuiltin(&code, op::kBuiltin, KeyOfBuiltin("dim_release$#"), 0);
        break;
      default:
        // Types without a case of their own also get an integer, so a return has a value to hand
        // over whatever func.result is.
        vkasm::EmitPushInt(&code, 0);
    }
  }
  void PushString(const std::string& bytes) {
    // The terminating zero counts as part of the string: "abc" is emitted as 4 bytes.
    std::string with_zero = bytes;
    with_zero += '\0';
    vkasm::EmitCounted(&code, op::kPushString, with_zero);
  }
  void ToText() {  // the integer on top becomes its decimal text
    vkasm::EmitBuiltin(&code, op::kBuiltin, KeyOfBuiltin("itoa$"), 1);
  }

  // Subscripts are pushed first to last, the reverse of call arguments, so the last one lies on
  // top.
  void Subscripts(const Expr* e) {
    for (const Expr* s : e->args) GenAs(s, Type::kInt);
  }

  // Arguments are pushed last first, so that the first lies on top.
  void Args(const Expr* e, const Function* f) {
    for (size_t k = e->args.size(); k-- > 0;) {
      if (f)
        GenAs(e->args[k], f->params[k].type);
      else
        Gen(e->args[k]);
    }
  }

  void Call(const Expr* e, bool drop) {
    switch (e->kind) {
      case Expr::kCall:
        Args(e, e->func);
        Name(e->func->name);
        vkasm::EmitCall(&code, drop ? op::kCallDiscard : op::kCall, e->func->key,
                        static_cast<int16_t>(e->args.size()));
        return;
      case Expr::kBuiltin:
        Args(e, nullptr);
        vkasm::EmitBuiltin(&code, drop ? op::kBuiltinDiscard : op::kBuiltin, e->builtin->key,
                           static_cast<uint16_t>(e->args.size()));
        return;
      case Expr::kThread:
        // The key is pushed after the arguments and so becomes the first argument of the built-in,
        // hence the count of size + 1: starting f(a, b) passes 3 values. In the code the key is a
        // plain integer, which is why the name goes to the hash list and not to names.
        Args(e, e->func);
        Hash(e->func->name);
        vkasm::EmitPushInt(&code, static_cast<int32_t>(e->func->key));
        vkasm::EmitBuiltin(&code, drop ? op::kBuiltinDiscard : op::kBuiltin,
                           KeyOfBuiltin(e->child ? "thread_begin_child" : "thread_begin"),
                           static_cast<uint16_t>(e->args.size() + 1));
        return;
      default:
        return;
    }
  }
  void Hash(const std::string& name) {
    for (const std::string& n : symbols->hashes)
      if (n == name) return;
    symbols->hashes.push_back(name);
  }

  // Emits code that pushes the value of e in e->type; GenAs adds the conversion where another type
  // is wanted. Operands are generated by recursion, so the emitted order is also the order of
  // evaluation.
  void Gen(const Expr* e) {
    switch (e->kind) {
      case Expr::kIntLit:
        vkasm::EmitPushInt(&code, static_cast<int32_t>(static_cast<uint32_t>(e->int_value)));
        return;
      case Expr::kFloatLit:
        vkasm::EmitPushFloat(&code, static_cast<float>(e->float_value));
        return;
      case Expr::kStringLit:
        PushString(e->text);
        return;
      case Expr::kName:
        return;  // folded by the checker
      case Expr::kVar:
        VarRef(op::kLoad, *e->var, static_cast<uint32_t>(e->var->type));
        return;
      case Expr::kElement:
        Subscripts(e);
        VarRef(op::kLoadElem, *e->var, static_cast<uint32_t>(e->type), 0, 0,
               static_cast<uint32_t>(e->args.size()));
        return;
      case Expr::kCall:
      case Expr::kBuiltin:
      case Expr::kThread:
        Call(e, false);
        return;
      case Expr::kFuncKey:
        Hash(e->func->name);
        vkasm::EmitPushInt(&code, static_cast<int32_t>(e->func->key));
        return;
      case Expr::kEventKey:
        PushString(e->text);  // events are fired and hooked by name
        return;
      case Expr::kCast:
        GenAs(e->args[0], e->cast);
        return;
      case Expr::kUnary:
        GenUnary(e);
        return;
      case Expr::kBinary:
        GenBinary(e);
        return;
      case Expr::kAssign:
        GenAssign(e, false);
        return;
      case Expr::kIncDec:
        GenIncDec(e, false);
        return;
    }
  }

  // Unary plus emits nothing of its own. Negating an integer variable takes one load with the
  // negate flag; -(x + 1) generates the sum and then kNegI.
  void GenUnary(const Expr* e) {
    const Expr* a = e->args[0];
    if (e->op == "+") {
      Gen(a);
      return;
    }
    uint32_t unary = e->op == "-"   ? vk::kUnaryNegate
                     : e->op == "!" ? vk::kUnaryNot
                                    : vk::kUnaryComplement;
    // A plain integer variable (or a float one, for negation) takes the
    // operator in its load instruction.
    if (a->kind == Expr::kVar &&
        (a->type == Type::kInt || (a->type == Type::kFloat && unary == vk::kUnaryNegate))) {
      VarRef(op::kLoad, *a->var, static_cast<uint32_t>(a->type), 0, unary);
      return;
    }
    Gen(a);
    if (unary == vk::kUnaryNegate)
      vkasm::EmitOp(&code, a->type == Type::kFloat ? op::kNegF : op::kNegI);
    else
      vkasm::EmitOp(&code, unary == vk::kUnaryNot ? op::kNotI : op::kComplI);
  }

  void GenBinary(const Expr* e) {
    const Expr* a = e->args[0];
    const Expr* b = e->args[1];
    const std::string& o = e->op;
    // Both sides are evaluated before the operator is looked at, for && and || too, so a call on
    // the right runs even when the left side already decides the result.
    Gen(a);
    Gen(b);
    if (a->type == Type::kString) {
      if (o == "+") {
        if (b->type == Type::kInt) ToText();
        vkasm::EmitOp(&code, op::kAddS);
      } else if (o == "<") {
        vkasm::EmitOp(&code, op::kLtS);
      } else if (o == ">") {
        vkasm::EmitOp(&code, op::kGtS);
      } else if (o == "==") {
        vkasm::EmitOp(&code, op::kEqS);
      } else if (o == "!=") {
        vkasm::EmitOp(&code, op::kNeS);
      } else {  // <= is "not greater", >= is "not less"
        vkasm::EmitOp(&code, o == "<=" ? op::kGtS : op::kLtS);
        vkasm::EmitOp(&code, op::kNotI);
      }
      return;
    }
    if (IsArray(a->type)) {
      // k is 0, 1 or 2 for integer, float or string arrays. It is added to the opcode, so the
      // array opcodes of each operator must follow one another in the order of Type.
      int k = static_cast<int>(a->type) - static_cast<int>(Type::kIntArray);
      vkasm::EmitOp(&code, static_cast<uint16_t>((o == "==" ? op::kEqIA : op::kNeIA) + k));
      return;
    }
    // One float side selects the float instruction. No conversion is emitted here, so 1 + 2.5
    // reaches kAddF with an integer and a float on the stack.
    bool f = a->type == Type::kFloat || b->type == Type::kFloat;
    static const struct {
      const char* op;
      uint16_t i, f;  // f 0: integers only
    } kOps[] = {
        {"*", op::kMulI, op::kMulF}, {"/", op::kDivI, op::kDivF}, {"%", op::kModI, 0},
        {"+", op::kAddI, op::kAddF}, {"-", op::kSubI, op::kSubF}, {">>", op::kShrI, 0},
        {"<<", op::kShlI, 0},        {"<=", op::kLeI, op::kLeF},  {"<", op::kLtI, op::kLtF},
        {">=", op::kGeI, op::kGeF},  {">", op::kGtI, op::kGtF},   {"==", op::kEqI, op::kEqF},
        {"!=", op::kNeI, op::kNeF},  {"^", op::kXorI, 0},         {"&&", op::kLAndI, 0},
        {"||", op::kLOrI, 0},        {"&", op::kAndI, 0},         {"|", op::kOrI, 0}};
    for (const auto& k : kOps)
      if (o == k.op) {
        vkasm::EmitOp(&code, f && k.f ? k.f : k.i);
        return;
      }
  }

  static uint16_t AssignOpcode(const std::string& o, Type t) {
    bool f = t == Type::kFloat;
    // Adds the type to the integer opcode, so the kAssign opcodes must be laid out in the order of
    // Type; kDecl in Stmt_ relies on the same layout.
    if (o == "=") return static_cast<uint16_t>(op::kAssignI + static_cast<int>(t));
    if (o == "+=")
      return t == Type::kString ? op::kAddAssignS : f ? op::kAddAssignF : op::kAddAssignI;
    if (o == "-=") return f ? op::kSubAssignF : op::kSubAssignI;
    if (o == "*=") return f ? op::kMulAssignF : op::kMulAssignI;
    if (o == "/=") return f ? op::kDivAssignF : op::kDivAssignI;
    if (o == "%=") return op::kModAssignI;
    if (o == "<<=") return op::kShlAssignI;
    if (o == ">>=") return op::kShrAssignI;
    if (o == "&=") return op::kAndAssignI;
    if (o == "^=") return op::kXorAssignI;
    return op::kOrAssignI;
  }
  static uint16_t ElementOpcode(const std::string& o, Type t) {
    bool f = t == Type::kFloat;
    if (o == "=") return static_cast<uint16_t>(op::kStoreElemI + static_cast<int>(t));
    if (o == "+=") return t == Type::kString ? op::kAddElemS : f ? op::kAddElemF : op::kAddElemI;
    if (o == "-=") return f ? op::kSubElemF : op::kSubElemI;
    if (o == "*=") return f ? op::kMulElemF : op::kMulElemI;
    if (o == "/=") return f ? op::kDivElemF : op::kDivElemI;
    if (o == "%=") return op::kModElemI;
    if (o == "<<=") return op::kShlElemI;
    if (o == ">>=") return op::kShrElemI;
    if (o == "&=") return op::kAndElemI;
    if (o == "^=") return op::kXorElemI;
    return op::kOrElemI;
  }

  // The right-hand value as the store instruction reads it.
  void RightHand(const Expr* e, Type target, bool element) {
    const Expr* r = e->args[1];
    Gen(r);
    if (target == Type::kString) {
      if (r->type == Type::kInt) ToText();
      return;
    }
    // Scalar "=" converts by itself; compound and element forms read the
    // payload as the target's type.
    if (IsNumber(target) && (element || e->op != "=")) Convert(r->type, target);
  }

  // The right-hand value is generated before the subscripts, so they lie above it when the store
  // runs, and a[i] = f() calls f before it reads i.
  void GenAssign(const Expr* e, bool drop) {
    const Expr* t = e->args[0];
    uint16_t drop_add = drop ? op::kDropForm : 0;
    RightHand(e, t->type, t->kind == Expr::kElement);
    if (t->kind == Expr::kVar) {
      VarRef(static_cast<uint16_t>(AssignOpcode(e->op, t->type) + drop_add), *t->var,
             static_cast<uint32_t>(t->type));
      return;
    }
    Subscripts(t);
    VarRef(static_cast<uint16_t>(ElementOpcode(e->op, t->type) + drop_add), *t->var,
           static_cast<uint32_t>(t->type), 0, 0, static_cast<uint32_t>(t->args.size()));
  }

  // There is no separate store: the increment mode travels in the flags of the load instruction,
  // which both reads and updates the variable or element.
  void GenIncDec(const Expr* e, bool drop) {
    const Expr* t = e->args[0];
    bool up = e->op == "++";
    uint32_t inc = e->prefix ? (up ? vk::kPreIncrement : vk::kPreDecrement)
                             : (up ? vk::kPostIncrement : vk::kPostDecrement);
    if (t->kind == Expr::kVar) {
      VarRef(op::kLoad, *t->var, static_cast<uint32_t>(t->type), inc);
    } else {
      Subscripts(t);
      VarRef(op::kLoadElem, *t->var, static_cast<uint32_t>(t->type), inc, 0,
             static_cast<uint32_t>(t->args.size()));
    }
    // The load pushes a value in either case, so a plain i++; has to pop it.
    if (drop) vkasm::EmitOp(&code, op::kPop);
  }

  void GenDropped(const Expr* e) {
    switch (e->kind) {
      case Expr::kAssign:
        GenAssign(e, true);
        return;
      case Expr::kIncDec:
        GenIncDec(e, true);
        return;
      case Expr::kCall:
      case Expr::kBuiltin:
      case Expr::kThread:
        Call(e, true);
        return;
      default:
        Gen(e);
        vkasm::EmitOp(&code, op::kPop);
    }
  }

  // --- Statements

  void Body(const std::vector<Stmt*>& body) {
    for (const Stmt* s : body) Stmt_(s);
  }

  // Sets the frame's break-out target to the innermost loop or switch again
  // (a nested one changed it).
  void RestoreBreakTarget() {
    if (!breakables.empty()) JumpTo(op::kBreakTarget, breakables.back().end_label);
  }

  // Layout: init, break target, top, condition, body, cont, step, jump to top, end. In for (i = 0;
  // i < 3; i++) the condition runs four times, and the fourth time it jumps to end.
  void Loop(const Stmt* s) {
    if (s->kind == Stmt::kFor && s->init) Stmt_(s->init);
    int top = NewLabel(), cont = NewLabel(), end = NewLabel();
    JumpTo(op::kBreakTarget, end);
    Bind(top);
    last_line = -1;  // the loop comes back here from its last line
    Line(s->at);
    if (s->expr) {
      Gen(s->expr);
      JumpTo(op::kJumpIfFalse, end);
    }
    breakables.push_back({end, cont});
    Body(s->body);
    breakables.pop_back();
    Bind(cont);
    if (s->step) {
      last_line = -1;
      Line(s->at);
      Stmt_(s->step);
    }
    JumpTo(op::kJump, top);
    Bind(end);
    last_line = -1;
    RestoreBreakTarget();
  }

  void CaseValue(const Expr* v, Type selector) {
    if (selector == Type::kFloat) {
      vkasm::EmitPushFloat(
          &code, static_cast<float>(v->type == Type::kFloat
                                        ? v->float_value
                                        : static_cast<double>(static_cast<int32_t>(v->int_value))));
    } else if (selector == Type::kInt) {
      // A float constant is truncated toward zero for an integer selector: case 2.7 tests for 2.
      int32_t n = v->type == Type::kFloat
                      ? static_cast<int32_t>(v->float_value)
                      : static_cast<int32_t>(static_cast<uint32_t>(v->int_value));
      vkasm::EmitPushInt(&code, n);
    } else {
      PushString(v->text);
    }
  }

  // One test: jumps to `fail` (with the tested value still on the stack)
  // unless the selector passes, else drops the value.
  void CaseTest(uint16_t opcode, const Expr* v, Type selector, int fail) {
    CaseValue(v, selector);
    JumpTo(opcode, fail);
    vkasm::EmitOp(&code, op::kPop);
  }

  // A switch over a few close integer constants jumps through a table:
  // entry k is case min + k; the last entry, which the engine also takes for
  // any k outside the table, is the default.
  bool DenseCases(const Stmt* s, int32_t* low, int32_t* span) const {
    if (s->expr->type != Type::kInt) return false;
    int64_t lo = INT64_MAX, hi = INT64_MIN, count = 0;
    for (const Case& c : s->cases)
      for (const Case::Alt& a : c.alts) {
        if (a.kind != "=" || a.low->type != Type::kInt) return false;
        int64_t v = static_cast<int32_t>(static_cast<uint32_t>(a.low->int_value));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        ++count;
      }
    // The count is tested first, since with no case at all lo and hi still hold their start values
    // and hi - lo would overflow. Three cases allow a span of up to 10: 1, 2, 9 (span 9) use the
    // table, 1, 2, 20 (span 20) do not.
    if (count < 3 || hi - lo + 1 > 2 * count + 4 || hi - lo + 1 > 1024) return false;
    *low = static_cast<int32_t>(lo);
    *span = static_cast<int32_t>(hi - lo + 1);
    return true;
  }

  // Takes the low and span found by DenseCases. With cases 2, 3, 5 and a default, low is 2 and
  // span 4, so there are five entries: the bodies of 2 and 3, the default, the body of 5, and the
  // default again as last entry.
  void TableSwitch(const Stmt* s, int32_t low, int32_t span) {
    int end = NewLabel();
    std::vector<int> bodies;
    std::vector<int> entries(static_cast<size_t>(span) + 1, end);
    for (const Case& c : s->cases) {
      bodies.push_back(NewLabel());
      if (c.is_default) entries.back() = bodies.back();
    }
    // Runs after the default is known and before the cases are filled in, so every gap in the
    // range leads to the default, or to end when there is none.
    for (size_t k = 0; k < entries.size() - 1; ++k)
      if (entries[k] == end) entries[k] = entries.back();
    // Earlier cases win over later ones with the same value.
    for (size_t k = s->cases.size(); k-- > 0;)
      for (const Case::Alt& a : s->cases[k].alts) {
        int32_t v = static_cast<int32_t>(static_cast<uint32_t>(a.low->int_value));
        entries[static_cast<size_t>(static_cast<int64_t>(v) - low)] = bodies[k];
      }
    Gen(s->expr);
    // Moves the selector to a table index: with low 2, the value 5 becomes entry 3.
    if (low != 0) {
      vkasm::EmitPushInt(&code, low);
      vkasm::EmitOp(&code, op::kSubI);
    }
    JumpTo(op::kBreakTarget, end);
    vkasm::EmitOp(&code, op::kJumpTable);
    vkasm::EmitU16(&code, static_cast<uint16_t>(entries.size()));
    for (int l : entries) {
      // Table entries are bare jump fields without an opcode, so their offsets are noted by hand
      // for Patch to fill in.
      labels[static_cast<size_t>(l)].uses.push_back(code.size());
      vkasm::EmitU32(&code, 0);
    }
    SwitchBodies(s, bodies, end);
  }

  void SwitchBodies(const Stmt* s, const std::vector<int>& bodies, int end) {
    // -1 makes a continue inside the switch look further out for a loop.
    breakables.push_back({end, -1});
    for (size_t k = 0; k < s->cases.size(); ++k) {
      Bind(bodies[k]);
      last_line = -1;
      Body(s->cases[k].body);
      // Each body jumps to end, so one case does not fall through into the next.
      JumpTo(op::kJump, end);
    }
    breakables.pop_back();
    Bind(end);
    last_line = -1;
    RestoreBreakTarget();
  }

  // Tries the table first; otherwise tests the alternatives in source order, so the first match
  // wins, as in the table form.
  void Switch(const Stmt* s) {
    int32_t low = 0, span = 0;
    if (DenseCases(s, &low, &span)) {
      TableSwitch(s, low, span);
      return;
    }
    Type selector = s->expr->type;
    int end = NewLabel(), tests = NewLabel();
    Gen(s->expr);
    JumpTo(op::kSelect, tests);
    Bind(tests);
    JumpTo(op::kBreakTarget, end);
    std::vector<int> bodies;
    int fallback = end;
    for (const Case& c : s->cases) {
      int body = NewLabel();
      bodies.push_back(body);
      if (c.is_default) {
        // The default is only remembered here, so it is taken after all tests have failed even
        // when it is written first.
        fallback = body;
        continue;
      }
      for (const Case::Alt& a : c.alts) {
        int fail = NewLabel();
        if (a.kind == "=") {
          CaseTest(op::kCaseEq, a.low, selector, fail);
        } else if (a.kind == "to") {
          // Both bounds share one fail label. CaseTest pops the low bound when it passes, so a
          // failure of either arrives with exactly one tested value on the stack.
          CaseTest(op::kCaseGe, a.low, selector, fail);
          CaseTest(op::kCaseLe, a.high, selector, fail);
        } else {
          uint16_t opcode = a.kind == "<"    ? op::kCaseLt
                            : a.kind == "<=" ? op::kCaseLe
                            : a.kind == ">"  ? op::kCaseGt
                                             : op::kCaseGe;
          CaseTest(opcode, a.low, selector, fail);
        }
        JumpTo(op::kJump, body);
        Bind(fail);
        vkasm::EmitOp(&code, op::kPop);
      }
    }
    JumpTo(op::kJump, fallback);
    SwitchBodies(s, bodies, end);
  }

  void Text(const Stmt* s) {
    for (const TextLine& line : s->lines) {
      Line(Position{s->at.file, line.line, 1});
      if (line.page_break) {
        vkasm::EmitCounted(&code, op::kTextControl, "p");
        TextWait();
        vkasm::EmitCounted(&code, op::kTextControl, "w");
        continue;
      }
      bool pending = false;
      for (const TextPiece& p : line.pieces) {
        if (p.kind == TextPiece::kText) {
          // One instruction carries at most 0xFFFF bytes, so 70000 bytes become pieces of 65535
          // and 4465.
          for (size_t at = 0; at < p.bytes.size(); at += 0xFFFF)
            vkasm::EmitCounted(&code, op::kText, std::string_view(p.bytes).substr(at, 0xFFFF));
          pending = true;
        } else if (p.kind == TextPiece::kValue) {
          Gen(p.values[0]);
          vkasm::EmitCounted(&code, op::kTextControl, "d");
          pending = true;
        } else {
          // Text before a click or a control is shown first, so that the wait or control takes
          // effect after it.
          if (pending) vkasm::EmitOp(&code, op::kShowText);
          pending = false;
          if (p.kind == TextPiece::kClick)
            TextWait();
          else
            Control(p);
        }
      }
      if (pending) vkasm::EmitOp(&code, op::kShowText);
      if (!line.joined) vkasm::EmitCounted(&code, op::kTextControl, "n");
    }
  }

  // The object's page wait, when it declared one.
  void TextWait() {
    if (!unit.text_wait) return;
    const Function* f = unit.text_wait->func;
    Name(f->name);
    vkasm::EmitCall(&code, op::kCallDiscard, f->key, 0);
  }

  // The record's values go on the stack last parameter first.
  void Control(const TextPiece& p) {
    const std::vector<Expr*>& v = p.values;
    auto num = [&](size_t k, int32_t fallback) {
      if (k < v.size())
        GenAs(v[k], Type::kInt);
      else
        vkasm::EmitPushInt(&code, fallback);
    };
    switch (p.bytes[0]) {
      case 'c':
        num(1, -1);
        num(0, 0);
        break;
      case 'f':  // written face, size, width, pitch, style; the record wants size first
        // The face has no fallback and must be present. With only a face written, the stack holds
        // from the top: size 20, then -1 for width, pitch and style, then the face.
        Gen(v[0]);
        num(4, -1);
        num(3, -1);
        num(2, -1);
        num(1, 20);
        break;
      case 'g':
        // Six values are always pushed; with two written, four times -99 goes first and the
        // written ones end on top.
        for (size_t k = 6; k-- > 0;) num(k, -99);
        break;
      default:
        for (size_t k = v.size(); k-- > 0;) GenAs(v[k], Type::kInt);
    }
    vkasm::EmitCounted(&code, op::kTextControl, p.bytes);
  }

  void Stmt_(const Stmt* s) {
    // Loops place their line at their top, where each pass comes back.
    if (s->kind != Stmt::kText && s->kind != Stmt::kLabel && s->kind != Stmt::kWhile &&
        s->kind != Stmt::kFor)
      Line(s->at);
    switch (s->kind) {
      case Stmt::kExpr:
        GenDropped(s->expr);
        break;
      case Stmt::kDecl: {
        const Variable& v = *s->var;
        // A local without an initial value is reset whenever execution passes its declaration, so
        // in a loop it starts each pass with the default.
        if (s->expr)
          Gen(s->expr);  // the assignment converts numbers itself
        else if (v.scope == vk::kScopeLocal)
          PushDefault(v.type);
        else
          break;  // a global declared in a function keeps its value
        VarRef(static_cast<uint16_t>(op::kAssignI + static_cast<int>(v.type) + op::kDropForm), v,
               static_cast<uint32_t>(v.type));
        break;
      }
      case Stmt::kIf: {
        int other = NewLabel(), end = NewLabel();
        Gen(s->expr);
        JumpTo(op::kJumpIfFalse, other);
        Body(s->body);
        if (!s->else_body.empty()) JumpTo(op::kJump, end);
        Bind(other);
        // This point is also reached by the jump over the body, so a marker emitted inside it
        // cannot be relied on.
        last_line = -1;
        Body(s->else_body);
        Bind(end);
        last_line = -1;
        break;
      }
      case Stmt::kWhile:
      case Stmt::kFor:
        Loop(s);
        break;
      case Stmt::kSwitch:
        Switch(s);
        break;
      case Stmt::kBreak:
        vkasm::EmitOp(&code, op::kBreak);
        break;
      case Stmt::kContinue:
        for (size_t k = breakables.size(); k-- > 0;)
          if (breakables[k].continue_label >= 0) {
            JumpTo(op::kJump, breakables[k].continue_label);
            break;
          }
        break;
      case Stmt::kReturn:
        // A return without a value still pushes the default, since kReturn hands over the value on
        // top.
        if (s->expr)
          GenAs(s->expr, func.result);
        else
          PushDefault(func.result);
        vkasm::EmitOp(&code, op::kReturn);
        break;
      case Stmt::kBlock:
        Body(s->body);
        break;
      case Stmt::kText:
        Text(s);
        break;
      case Stmt::kLabel:
        Bind(NamedLabel(s->name));
        // A label can be reached from elsewhere in the function, so the line marker is due again
        // and, inside a loop or switch, so is the break target.
        last_line = -1;
        RestoreBreakTarget();
        break;
      case Stmt::kOnTarget: {
        uint16_t opcode = s->op == "click"    ? op::kClickTarget
                          : s->op == "cancel" ? op::kCancelTarget
                          : s->op == "key"    ? op::kKeyTarget
                                              : op::kAllTargets;
        JumpTo(opcode, NamedLabel(s->name));
        break;
      }
      case Stmt::kOnClear:
        vkasm::EmitOp(&code, op::kClearTargets);
        break;
      case Stmt::kOnEnd: {
        int handler = NewLabel(), after = NewLabel();
        JumpTo(op::kEndTarget, handler);
        // The handler is laid out in line, so normal flow has to jump over it after registering
        // it.
        JumpTo(op::kJump, after);
        Bind(handler);
        last_line = -1;
        Body(s->body);
        // The value being returned is still on top: return it.
        vkasm::EmitOp(&code, op::kReturn);
        Bind(after);
        last_line = -1;
        break;
      }
    }
  }

  // The types of parameters and then of locals come before the body, and either record is left out
  // when empty. Patch comes last because a jump may lead forward to a label bound later.
  void Run() {
    Line(func.at);
    if (!func.params.empty()) {
      std::vector<uint8_t> types;
      for (const Param& p : func.params) types.push_back(static_cast<uint8_t>(p.type));
      vkasm::EmitTypes(&code, op::kParams, types);
    }
    if (!func.locals.empty()) {
      std::vector<uint8_t> types;
      for (const Variable* v : func.locals) types.push_back(static_cast<uint8_t>(v->type));
      vkasm::EmitTypes(&code, op::kLocals, types);
    }
    Body(func.body);
    // Ends a body that runs off its end; it is emitted even when the last statement is a return.
    PushDefault(func.result);
    vkasm::EmitOp(&code, op::kReturn);
    Patch();
  }
};

// Keeps letters, digits and underscores up to the first '@': "2d.move@x" becomes fn_f2dmove, the f
// added so that the part after fn_ does not start with a digit. A name with nothing to keep
// becomes fn_f.
std::string LabelFor(const Function& f) {
  if (f.is_entry) return "entry";
  std::string out;
  for (char c : f.name) {
    if (c == '@') break;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
      out += c;
  }
  if (out.empty() || (out[0] >= '0' && out[0] <= '9')) out = "f" + out;
  return "fn_" + out;
}

}  // namespace

// Resets object but only appends to symbols, so names already in there stay. Functions are laid
// end to end in Unit order, the entry among them.
void Generate(const Unit& unit, const CodegenOptions& options, vkasm::Object* object,
              vkasm::Symbols* symbols) {
  *object = vkasm::Object{};
  object->scrambled = options.scrambled;
  int max_line = -1;
  std::unordered_set<std::string> used_labels;
  for (const Function& f : unit.functions) {
    if (!f.defined) continue;
    // Aggregate initialisation in field order: moving or adding a field before last_line has to be
    // matched here.
    FunctionGen g{unit, symbols, f, {}, {}, {}, {}};
    g.Run();
    uint32_t offset = static_cast<uint32_t>(object->code.size());
    if (f.is_entry) {
      object->entry = static_cast<int32_t>(offset);
    } else {
      object->functions.push_back({f.key, offset});
      bool known = false;
      for (const std::string& n : symbols->names) known = known || n == f.name;
      if (!known) symbols->names.push_back(f.name);
    }
    // Two functions can reduce to the same label; the second fn_a becomes fn_a_, the third fn_a__.
    std::string label = LabelFor(f);
    while (!used_labels.insert(label).second) label += "_";
    symbols->labels.emplace_back(label, offset);
    object->code.insert(object->code.end(), g.code.begin(), g.code.end());
    max_line = std::max(max_line, g.max_line);
  }
  object->read_marks = static_cast<uint32_t>(max_line + 1);
}

}  // namespace vkc
