/*
 * Checks a parsed unit for meaning and fills in its tree on the way: expressions get types and
 * links to their variable, function or built-in, constant operators collapse into literals, and
 * locals get slots. Check runs a Checker, which first collects constants, globals and functions
 * into maps by name and then walks the bodies of defined functions one after another. Problems are
 * added to the unit's error list and the walk goes on. An expression that failed has type kNone,
 * which the other checks skip so that one mistake is not reported again further up.
 */
#include "tools/vkc/checker.h"

#include <cmath>
#include <unordered_map>

#include "engine/script/opcodes.h"
#include "tools/vkc/builtin_signatures.h"
#include "tools/vkc/console_events.h"
#include "tools/vkc/lexer.h"

namespace vkc {

// Gives the type names used as error arguments. They are string literals, so the pointer stays
// valid; kNone falls to the default, which is what a value returned from a function without a
// result is compared with.
const char* TypeWord(Type t) {
  switch (t) {
    case Type::kInt:
      return "int";
    case Type::kFloat:
      return "float";
    case Type::kString:
      return "string";
    case Type::kIntArray:
      return "int[]";
    case Type::kFloatArray:
      return "float[]";
    case Type::kStringArray:
      return "string[]";
    default:
      return "nothing";
  }
}

namespace {

// Errors past this count are dropped, but the list is then not empty, so Check still fails.
constexpr size_t kMaxErrors = 50;

// A value of type `from` can go where `to` is expected (numbers convert).
bool Fits(Type from, Type to) {
  // Strings and arrays have to match exactly. Numbers convert both ways, so a float also fits an
  // int. kNone fits no real type, which is why callers test for it first to avoid a second error.
  return from == to || (IsNumber(from) && IsNumber(to));
}

// State for one function body. It lives on VisitFunction's stack, and Checker::scope points to it
// during the walk.
struct FunctionScope {
  Function* func = nullptr;
  // Keyed by the name as written and shared by the whole function: a block opens no scope of its
  // own. Parameters are in here too, told apart by their negative slots.
  std::unordered_map<std::string, Variable*> locals;
  std::unordered_map<std::string, int> labels;  // name -> statement index
  // A jump target noted while walking and compared with the labels once the body is done, because
  // its label has to come later.
  struct Target {
    std::string name;
    int index;
    Position at;
  };
  std::vector<Target> targets;
  // Raised before a statement is handled, so the first one is 1 and nested statements get higher
  // numbers than the one around them.
  int index = 0;  // statements seen so far
  // Depth of enclosing while and for loops. A switch does not raise it, so continue inside a
  // switch still needs a loop around it.
  int loops = 0;
};

// The maps hold plain pointers into the unit, so its functions, constants and variables must not
// move in memory during the check.
struct Checker {
  Unit* unit = nullptr;
  std::unordered_map<std::string, Function*> functions;
  std::unordered_map<std::string, Variable*> globals;
  std::unordered_map<std::string, Constant*> constants;
  FunctionScope* scope = nullptr;

  void Error(const Position& at, Msg msg, std::vector<std::string> args = {}) {
    if (unit->errors.size() < kMaxErrors) unit->errors.push_back({at, msg, std::move(args)});
  }

  // --- Declarations

  void DeclareGlobal(Variable* v) {
    // emplace keeps the first declaration, so later uses resolve to that one. Declaring the same
    // name again with the same type is accepted.
    auto [it, fresh] = globals.emplace(v->name, v);
    if (!fresh && it->second->type != v->type) Error(v->at, Msg::kRedefined, {v->shown});
  }

  // Parameter names may differ between a declaration and its definition; just the types and their
  // order count. The sizes are compared first so that b.params[k] stays in range.
  static bool SameSignature(const Function& a, const Function& b) {
    if (a.result != b.result || a.params.size() != b.params.size()) return false;
    for (size_t k = 0; k < a.params.size(); ++k)
      if (a.params[k].type != b.params[k].type) return false;
    return true;
  }

  // Runs before the bodies are visited, so a function may be called above its definition. The
  // entry function is left out of the map and cannot be called by name, though Run still visits
  // its body.
  void DeclareFunctions() {
    for (Function& f : unit->functions) {
      if (f.is_entry) continue;
      auto [it, fresh] = functions.emplace(f.name, &f);
      if (fresh) continue;
      Function* old = it->second;
      // After a mismatch the map keeps the first function, and calls are checked against that
      // signature.
      if (!SameSignature(*old, f)) {
        Error(f.at, Msg::kParamMismatch, {f.shown});
      } else if (old->defined && f.defined) {
        Error(f.at, Msg::kRedefined, {f.shown});
      } else if (f.defined) {
        it->second = &f;  // the definition wins over a declaration
      }
    }
  }

  // --- Constants

  bool Fold(Expr* e) {
    switch (e->kind) {
      case Expr::kIntLit:
        e->type = Type::kInt;
        return true;
      case Expr::kFloatLit:
        e->type = Type::kFloat;
        return true;
      case Expr::kStringLit:
        e->type = Type::kString;
        return true;
      case Expr::kName: {
        auto it = constants.find(e->op);
        // A constant whose own value failed to fold was marked kNone by DeclareConstants, so
        // expressions using it do not fold either.
        if (it == constants.end() || !it->second->value || it->second->value->type == Type::kNone)
          return false;
        Expr* v = it->second->value;
        e->kind = v->kind;
        e->int_value = v->int_value;
        e->float_value = v->float_value;
        e->text = v->text;
        e->type = v->type;
        return true;
      }
      case Expr::kUnary: {
        if (!Fold(e->args[0])) return false;
        Expr* a = e->args[0];
        if (a->type == Type::kInt &&
            (e->op == "-" || e->op == "~" || e->op == "!" || e->op == "+")) {
          // Unsigned arithmetic wraps where signed negation would overflow: -(-2147483648) stays
          // -2147483648. "!" gives 1 for zero and 0 otherwise.
          uint32_t v = static_cast<uint32_t>(a->int_value);
          e->int_value = e->op == "-"   ? static_cast<int32_t>(0u - v)
                         : e->op == "~" ? static_cast<int32_t>(~v)
                         : e->op == "!" ? (v == 0)
                                        : static_cast<int32_t>(v);
          e->kind = Expr::kIntLit;
          e->type = Type::kInt;
          return true;
        }
        if (a->type == Type::kFloat && (e->op == "-" || e->op == "+")) {
          e->float_value = e->op == "-" ? -a->float_value : a->float_value;
          e->kind = Expr::kFloatLit;
          e->type = Type::kFloat;
          return true;
        }
        return false;
      }
      case Expr::kBinary: {
        if (!Fold(e->args[0]) || !Fold(e->args[1])) return false;
        Expr* a = e->args[0];
        Expr* b = e->args[1];
        // Only string plus string is joined here. String plus int is valid for VisitBinary but
        // falls through to false and stays an operator.
        if (a->type == Type::kString && b->type == Type::kString && e->op == "+") {
          e->text = a->text + b->text;
          e->kind = Expr::kStringLit;
          e->type = Type::kString;
          return true;
        }
        if (a->type == Type::kInt && b->type == Type::kInt) {
          // Values are cut to 32 bits and computed unsigned, so overflow wraps: 0x7FFFFFFF + 1
          // gives -2147483648. The signed copies serve division, remainder and right shift.
          uint32_t x = static_cast<uint32_t>(a->int_value), y = static_cast<uint32_t>(b->int_value);
          int32_t sx = static_cast<int32_t>(x), sy = static_cast<int32_t>(y);
          // Dividing by zero gives the left side times 10000, so 7 / 0 is 70000, and a remainder
          // by zero is 0. INT32_MIN with -1 is handled apart because the signed quotient would
          // overflow. Shift counts use their low five bits: 1 << 33 is 1 << 1, or 2. Comparisons,
          // && and || are not folded.
          uint32_t r = 0;
          const std::string& o = e->op;
          if (o == "+")
            r = x + y;
          else if (o == "-")
            r = x - y;
          else if (o == "*")
            r = x * y;
          else if (o == "/")
            r = y == 0                          ? x * 10000u
                : (sx == INT32_MIN && sy == -1) ? x
                                                : static_cast<uint32_t>(sx / sy);
          else if (o == "%")
            r = y == 0 ? 0 : (sy == -1) ? 0 : static_cast<uint32_t>(sx % sy);
          else if (o == "<<")
            r = x << (y & 31);
          else if (o == ">>")
            r = static_cast<uint32_t>(sx >> (y & 31));
          else if (o == "&")
            r = x & y;
          else if (o == "|")
            r = x | y;
          else if (o == "^")
            r = x ^ y;
          else
            return false;
          e->int_value = static_cast<int32_t>(r);
          e->kind = Expr::kIntLit;
          e->type = Type::kInt;
          return true;
        }
        if (IsNumber(a->type) && IsNumber(b->type)) {
          // Single precision, as the engine computes.
          double x = static_cast<float>(
              a->type == Type::kInt ? static_cast<double>(static_cast<int32_t>(a->int_value))
                                    : a->float_value);
          double y = static_cast<float>(
              b->type == Type::kInt ? static_cast<double>(static_cast<int32_t>(b->int_value))
                                    : b->float_value);
          // A zero divisor is replaced by 0.00001, so 2.0 / 0 folds to about 200000 and not to
          // infinity.
          double r;
          if (e->op == "+")
            r = x + y;
          else if (e->op == "-")
            r = x - y;
          else if (e->op == "*")
            r = x * y;
          else if (e->op == "/")
            r = x / (y == 0 ? 0.00001 : y);
          else
            return false;
          e->float_value = static_cast<float>(r);
          e->kind = Expr::kFloatLit;
          e->type = Type::kFloat;
          return true;
        }
        return false;
      }
      default:
        return false;
    }
  }

  // Works in source order, and a constant enters the map just before its value is folded, so a
  // value can use constants declared above it but not below. For a duplicate name the first
  // constant stays.
  void DeclareConstants() {
    for (Constant& c : unit->constants) {
      if (!constants.emplace(c.name, &c).second) {
        Error(c.at, Msg::kRedefined, {c.name});
        continue;
      }
      if (!Fold(c.value)) {
        // The kNone mark below is what makes Fold refuse later uses of this constant.
        Error(c.value->at, Msg::kConstantExpected);
        c.value->type = Type::kNone;
      }
    }
  }

  // --- Expressions

  Variable* FindVariable(const Expr* e) {
    // A leading underscore makes a name local. Locals are looked up as written; other names go to
    // the globals with a scope suffix, so "score" becomes "score@GLOBAL" while "score@menu" is
    // kept. On failure the error is already reported and the result is null.
    if (e->op[0] == '_') {
      // The empty iterator is just a placeholder for the case without a scope; the next line tests
      // scope before comparing it.
      auto it = scope ? scope->locals.find(e->op) : decltype(scope->locals)::iterator{};
      if (scope && it != scope->locals.end()) return it->second;
      Error(e->at, scope ? Msg::kUndeclaredVariable : Msg::kLocalOutside, {e->op});
      return nullptr;
    }
    // The search starts at index 1, so an '@' as first character is part of the name and does not
    // count as a suffix.
    std::string full = e->op.find('@', 1) == std::string::npos ? e->op + "@GLOBAL" : e->op;
    // Names were converted when declared; compare in the same form.
    std::string bytes;
    ToCp932(full, &bytes);
    auto it = globals.find(bytes);
    if (it != globals.end()) return it->second;
    Error(e->at, Msg::kUndeclaredVariable, {e->op});
    return nullptr;
  }

  Function* FindFunction(const Expr* e) {
    std::string full = e->op.find('@') == std::string::npos ? e->op + "@GLOBAL" : e->op;
    std::string bytes;
    ToCp932(full, &bytes);
    auto it = functions.find(bytes);
    if (it != functions.end()) return it->second;
    Error(e->at, Msg::kUnknownFunction, {e->op});
    return nullptr;
  }

  // Reads the types stored in the arguments, so they must have been visited before. `first` is the
  // number of leading arguments to skip and must not exceed the argument count, or the unsigned
  // subtraction wraps.
  void CheckArgs(const Function& f, Expr* e, size_t first) {
    size_t given = e->args.size() - first;
    if (given != f.params.size()) {
      Error(e->at, Msg::kArgCount,
            {f.shown,
             std::to_string(f.params.size()) + (f.params.size() == 1 ? " argument" : " arguments"),
             std::to_string(given)});
      // With a wrong count the arguments cannot be paired with parameters, so their types are not
      // compared.
      return;
    }
    for (size_t k = 0; k < given; ++k) {
      Type t = e->args[first + k]->type;
      if (t != Type::kNone && !Fits(t, f.params[k].type))
        Error(e->args[first + k]->at, Msg::kArgType,
              {std::to_string(k + 1), f.shown, TypeWord(f.params[k].type), TypeWord(t)});
    }
  }

  // {1, -1} gives "at least 1 argument", {2, 2} gives "2 arguments" and {0, 1} gives "0 to 1
  // argument". The plural follows the last number.
  static std::string CountText(ArgCount c) {
    auto plural = [](int n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); };
    if (c.max < 0) return "at least " + plural(c.min);
    if (c.min == c.max) return plural(c.min);
    return std::to_string(c.min) + " to " + plural(c.max);
  }

  // Types e and its operands; returns its type (kNone after an error).
  Type Visit(Expr* e) {
    e->type = Compute(e);
    // Operators over constants become one constant ("-1", "0x10 << 2").
    if ((e->kind == Expr::kUnary || e->kind == Expr::kBinary) && e->type != Type::kNone) {
      Type t = e->type;
      // Fold writes its own type into the node; the type found by Compute is put back should they
      // differ. If Fold fails, the operator stays in the tree.
      if (Fold(e) && e->type != t) e->type = t;
    }
    return e->type;
  }

  // Finds the type by the kind of node, calling Visit for operands. Callers use Visit instead,
  // since that stores the type and folds constants.
  Type Compute(Expr* e) {
    switch (e->kind) {
      case Expr::kIntLit:
        return Type::kInt;
      case Expr::kFloatLit:
        return Type::kFloat;
      case Expr::kStringLit:
        // The longest accepted string is 65534 bytes: 65534 + 1 is 0xFFFF and passes, one more
        // byte does not.
        if (e->text.size() + 1 > 0xFFFF)
          Error(e->at, Msg::kTooLong, {std::to_string(e->text.size())});
        return Type::kString;
      case Expr::kName: {
        auto it = constants.find(e->op);
        if (it == constants.end()) {
          Error(e->at, Msg::kUnknownName, {e->op});
          return Type::kNone;
        }
        // Replaces the name by the constant's literal, so the parent sees a plain value.
        Fold(e);
        return e->type;
      }
      case Expr::kVar:
        e->var = FindVariable(e);
        return e->var ? e->var->type : Type::kNone;
      case Expr::kElement: {
        e->var = FindVariable(e);
        // Subscripts are visited even when the variable is unknown, so that their own errors are
        // reported as well. A float subscript is accepted.
        for (Expr* s : e->args) {
          Type t = Visit(s);
          if (t != Type::kNone && !IsNumber(t))
            Error(s->at, Msg::kTypeMismatch, {TypeWord(t), "a subscript (int)"});
        }
        if (!e->var) return Type::kNone;
        if (!IsArray(e->var->type)) {
          Error(e->at, Msg::kNotArray, {e->op});
          return Type::kNone;
        }
        if (e->args.size() > 3)
          Error(e->at, Msg::kSubscriptCount, {std::to_string(e->args.size())});
        return ElementOf(e->var->type);
      }
      case Expr::kCall: {
        // Arguments come first because CheckArgs needs their types, and because their errors
        // should appear even if the function is unknown.
        for (Expr* a : e->args) Visit(a);
        e->func = FindFunction(e);
        if (!e->func) return Type::kNone;
        CheckArgs(*e->func, e, 0);
        return e->func->result;
      }
      case Expr::kFuncKey:
        e->func = FindFunction(e);
        return Type::kInt;
      case Expr::kEventKey:
        SpellConsoleEvent(e);
        return Type::kString;
      // Arguments are checked as in a call, but the value is an int whatever the function itself
      // returns.
      case Expr::kThread: {
        for (Expr* a : e->args) Visit(a);
        e->func = FindFunction(e);
        if (e->func) CheckArgs(*e->func, e, 0);
        return Type::kInt;
      }
      case Expr::kBuiltin:
        return VisitBuiltin(e);
      case Expr::kCast: {
        Type t = Visit(e->args[0]);
        if (t != Type::kNone && !IsNumber(t))
          Error(e->args[0]->at, Msg::kTypeMismatch, {TypeWord(t), TypeWord(e->cast)});
        // The target type is known even if the operand was wrong, so checking goes on with it.
        return e->cast;
      }
      case Expr::kUnary:
        return VisitUnary(e);
      case Expr::kBinary:
        return VisitBinary(e);
      case Expr::kAssign:
        return VisitAssign(e, false);
      case Expr::kIncDec: {
        Expr* target = e->args[0];
        if (target->kind != Expr::kVar && target->kind != Expr::kElement) {
          Error(e->at, Msg::kNotAssignable, {e->op});
          return Type::kNone;
        }
        Type t = Visit(target);
        if (t == Type::kNone) return t;
        if (!IsNumber(t)) {
          Error(e->at, Msg::kIncrementType, {e->op});
          return Type::kNone;
        }
        return t;
      }
    }
    return Type::kNone;
  }

  // A console event named by its readable name becomes its stand-in string.
  static void SpellConsoleEvent(Expr* e) {
    // A text that is not a known event name is left as it is.
    if (const char* spelling = ConsoleEventSpelling(e->text)) e->text = spelling;
  }

  Type VisitBuiltin(Expr* e) {
    for (Expr* a : e->args) Visit(a);
    size_t event_arg = 0;
    // Has to follow the visits above: they turn a named constant or joined strings into one
    // literal, which is then respelled too. An event computed at run time is left alone.
    if (IsEventBuiltin(e->op, &event_arg) && event_arg < e->args.size() &&
        e->args[event_arg]->kind == Expr::kStringLit)
      SpellConsoleEvent(e->args[event_arg]);
    e->builtin = vk::FindBuiltinByName(e->op.c_str());
    if (!e->builtin) {
      Error(e->at, Msg::kUnknownBuiltin, {e->op});
      return Type::kNone;
    }
    ArgCount c = BuiltinArgCount(e->op.c_str());
    int n = static_cast<int>(e->args.size());
    // A wrong count does not stop the typing: the result type still comes from the name, so the
    // surrounding expression is checked as usual. Argument types are not compared for built-ins.
    if (n < c.min || (c.max >= 0 && n > c.max))
      Error(e->at, Msg::kArgCount, {e->op, CountText(c), std::to_string(n)});
    return BuiltinResult(e->op.c_str());
  }

  Type VisitUnary(Expr* e) {
    Type t = Visit(e->args[0]);
    if (t == Type::kNone) return t;
    // "-" and "+" take int or float; the other unary operators take int alone. The result has the
    // operand's type.
    bool ok = e->op == "-" || e->op == "+" ? IsNumber(t) : t == Type::kInt;
    if (!ok) {
      Error(e->at, Msg::kOperandTypes, {e->op, TypeWord(t), TypeWord(t)});
      return Type::kNone;
    }
    return t;
  }

  // Both sides are visited before either is tested, so errors on the right are reported even if
  // the left failed.
  Type VisitBinary(Expr* e) {
    Type a = Visit(e->args[0]);
    Type b = Visit(e->args[1]);
    if (a == Type::kNone || b == Type::kNone) return Type::kNone;
    const std::string& o = e->op;
    auto bad = [&]() {
      Error(e->at, Msg::kOperandTypes, {o, TypeWord(a), TypeWord(b)});
      return Type::kNone;
    };
    bool compare = o == "<" || o == "<=" || o == ">" || o == ">=" || o == "==" || o == "!=";
    if (compare) {
      if (IsNumber(a) && IsNumber(b)) return Type::kInt;
      if (a == Type::kString && b == Type::kString) return Type::kInt;
      // Arrays of the same type can be tested for equality but not ordered.
      if (IsArray(a) && a == b && (o == "==" || o == "!=")) return Type::kInt;
      return bad();
    }
    // The string must be on the left: "a" + 1 is a string, while 1 + "a" is refused by the number
    // test below.
    if (o == "+" && a == Type::kString && (b == Type::kString || b == Type::kInt))
      return Type::kString;
    if (o == "+" || o == "-" || o == "*" || o == "/") {
      if (!IsNumber(a) || !IsNumber(b)) return bad();
      return a == Type::kFloat || b == Type::kFloat ? Type::kFloat : Type::kInt;
    }
    // % << >> & | ^ && ||: integers only.
    if (a != Type::kInt || b != Type::kInt) return bad();
    return Type::kInt;
  }

  // `statement`: the value is dropped (element compound forms are allowed).
  Type VisitAssign(Expr* e, bool statement) {
    Expr* target = e->args[0];
    Type r = Visit(e->args[1]);
    if (target->kind != Expr::kVar && target->kind != Expr::kElement) {
      Error(target->at, Msg::kNotAssignable, {e->op});
      return Type::kNone;
    }
    Type t = Visit(target);
    if (t == Type::kNone || r == Type::kNone) return Type::kNone;
    const std::string& o = e->op;
    bool ok;
    if (o == "=") {
      ok = Fits(r, t);
    } else if (o == "+=") {
      ok = (IsNumber(t) && IsNumber(r)) ||
           (t == Type::kString && (r == Type::kString || r == Type::kInt));
    } else if (o == "-=" || o == "*=" || o == "/=") {
      ok = IsNumber(t) && IsNumber(r);
    } else {
      // The remaining compound forms need an int target but accept a float on the right, unlike
      // the plain operators in VisitBinary, which want int on both sides.
      ok = t == Type::kInt && IsNumber(r);
    }
    if (!ok) {
      if (o == "=")
        Error(e->args[1]->at, Msg::kTypeMismatch, {TypeWord(r), TypeWord(t)});
      else
        Error(e->at, Msg::kOperandTypes, {o, TypeWord(t), TypeWord(r)});
      return Type::kNone;
    }
    // Element stores leave the right-hand value, not the element's new
    // value (except "=", "*=" and string "+="), so those values are refused.
    if (!statement && target->kind == Expr::kElement && o != "=" && o != "*=" &&
        !(o == "+=" && t == Type::kString))
      Error(e->at, Msg::kElementValue);
    return t;
  }

  // An expression whose value is dropped.
  void VisitStatementExpr(Expr* e) {
    if (e->kind == Expr::kAssign)
      e->type = VisitAssign(e, true);
    else
      Visit(e);
  }

  // Does nothing further for kNone, since that error is already reported.
  void Expect(Expr* e, Type want) {
    Type t = Visit(e);
    if (t != Type::kNone && !Fits(t, want))
      Error(e->at, Msg::kTypeMismatch, {TypeWord(t), TypeWord(want)});
  }

  // --- Statements

  // A second declaration of a local with the same type (two loops that
  // each declare "int _i") is the same variable.
  void DeclareLocal(Stmt* s) {
    Variable* v = s->var;
    if (!scope) {
      Error(v->at, Msg::kLocalOutside, {v->shown});
      return;
    }
    auto [it, fresh] = scope->locals.emplace(v->shown, v);
    if (!fresh) {
      // A negative slot marks a parameter, which cannot be declared again even with the same type.
      // Otherwise the statement is pointed at the first variable, so both declarations share one
      // slot.
      if (it->second->type != v->type || it->second->slot < 0)
        Error(v->at, Msg::kRedefined, {v->shown});
      else
        s->var = it->second;
      return;
    }
    // The slot is the index the variable is about to get in func->locals, so it must be taken
    // before push_back. The first local gets 0.
    v->slot = static_cast<int16_t>(scope->func->locals.size());
    scope->func->locals.push_back(v);
  }

  void VisitBody(std::vector<Stmt*>& body) {
    for (Stmt* s : body) VisitStmt(s);
  }

  void VisitCaseValue(Expr* e, Type selector) {
    // Tries Fold directly because a case value has to be constant. If that fails, Visit reports
    // errors inside the expression before the general one.
    if (!Fold(e)) {
      Visit(e);
      Error(e->at, Msg::kCaseConstant, {TypeWord(selector)});
      return;
    }
    bool ok = selector == Type::kString ? e->type == Type::kString : IsNumber(e->type);
    if (!ok) Error(e->at, Msg::kCaseConstant, {TypeWord(selector)});
  }

  // Needs a current scope, so it may be called only while VisitFunction is walking a body.
  void VisitStmt(Stmt* s) {
    ++scope->index;
    switch (s->kind) {
      case Stmt::kExpr:
        VisitStatementExpr(s->expr);
        break;
      case Stmt::kDecl:
        if (s->expr) Visit(s->expr);  // before the name exists: "int _x = _x" is an error
        if (s->var->scope == vk::kScopeLocal)
          DeclareLocal(s);
        else
          DeclareGlobal(s->var);
        if (s->expr && s->expr->type != Type::kNone && !Fits(s->expr->type, s->var->type))
          Error(s->expr->at, Msg::kTypeMismatch, {TypeWord(s->expr->type), TypeWord(s->var->type)});
        break;
      case Stmt::kIf:
        // Conditions of if, while and for are visited for errors inside them, but their type is
        // not restricted.
        Visit(s->expr);
        VisitBody(s->body);
        VisitBody(s->else_body);
        break;
      case Stmt::kWhile:
        Visit(s->expr);
        ++scope->loops;
        VisitBody(s->body);
        --scope->loops;
        break;
      case Stmt::kFor:
        if (s->init) VisitStmt(s->init);
        if (s->expr) Visit(s->expr);
        ++scope->loops;
        VisitBody(s->body);
        // The step is visited after the body, so its statement number is higher than those in the
        // body.
        if (s->step) VisitStmt(s->step);
        --scope->loops;
        break;
      case Stmt::kSwitch: {
        Type t = Visit(s->expr);
        if (t != Type::kNone && !IsNumber(t) && t != Type::kString) {
          Error(s->expr->at, Msg::kTypeMismatch,
                {TypeWord(t), "a switch value (int, float or string)"});
          // kNone makes the loop below skip the case values, which have no usable type to match,
          // while the case bodies are still checked.
          t = Type::kNone;
        }
        for (Case& c : s->cases) {
          for (Case::Alt& a : c.alts) {
            if (t == Type::kNone) continue;
            VisitCaseValue(a.low, t);
            if (a.high) VisitCaseValue(a.high, t);
          }
          VisitBody(c.body);
        }
        break;
      }
      case Stmt::kBreak:
        break;  // also valid outside a loop: it leaves the caller's loop
      case Stmt::kContinue:
        if (scope->loops == 0) Error(s->at, Msg::kContinueOutside);
        break;
      case Stmt::kReturn:
        // A bare return is accepted whatever the function's result type is.
        if (s->expr) Expect(s->expr, scope->func->result);
        break;
      case Stmt::kBlock:
      case Stmt::kOnEnd:
        VisitBody(s->body);
        break;
      case Stmt::kText:
        // Run reports these statements at the end if the unit has no text_wait.
        for (TextLine& l : s->lines)
          for (TextPiece& p : l.pieces)
            if (p.kind == TextPiece::kClick) click_marks.push_back(s);
        for (TextLine& l : s->lines)
          for (TextPiece& p : l.pieces)
            for (Expr* v : p.values) {
              Type t = Visit(v);
              if (t == Type::kNone) continue;
              // A plain text value may be a number or a string. Markup values must be numbers,
              // except the first value of "f", which must be a string.
              bool ok = p.kind == TextPiece::kValue          ? !IsArray(t)
                        : p.bytes == "f" && v == p.values[0] ? t == Type::kString
                                                             : IsNumber(t);
              if (!ok)
                Error(
                    v->at, Msg::kTypeMismatch,
                    {TypeWord(t), p.kind == TextPiece::kValue ? "a text value" : "a markup value"});
            }
        break;
      case Stmt::kLabel:
        if (!scope->labels.emplace(s->name, scope->index).second)
          Error(s->at, Msg::kRedefined, {s->name});
        break;
      case Stmt::kOnTarget:
        // The label is normally not known yet, so the statement number is stored for the
        // comparison in VisitFunction.
        scope->targets.push_back({s->name, scope->index, s->at});
        break;
      case Stmt::kOnClear:
        break;
    }
  }

  void VisitFunction(Function& f) {
    FunctionScope fs;
    fs.func = &f;
    scope = &fs;
    for (size_t k = 0; k < f.params.size(); ++k) {
      unit->variables.emplace_back();
      // Such pointers are kept in fs.locals while more variables are appended, so unit->variables
      // must be a container that does not move its elements when it grows.
      Variable* v = &unit->variables.back();
      v->shown = f.params[k].name;
      v->name = f.params[k].name;
      v->type = f.params[k].type;
      v->scope = vk::kScopeLocal;
      // Parameters count down from -2: the first gets -2, the second -3. DeclareLocal relies on
      // the sign to tell them from locals.
      v->slot = static_cast<int16_t>(-2 - static_cast<int>(k));
      v->at = f.params[k].at;
      if (!fs.locals.emplace(v->shown, v).second) Error(v->at, Msg::kRedefined, {v->shown});
    }
    VisitBody(f.body);
    // A label must come after the statement that names it. With the target at statement 3, a label
    // at 7 is accepted and one at 2 is reported as behind.
    for (const FunctionScope::Target& t : fs.targets) {
      auto it = fs.labels.find(t.name);
      if (it == fs.labels.end())
        Error(t.at, Msg::kUnknownLabel, {t.name});
      else if (it->second <= t.index)
        Error(t.at, Msg::kLabelBehind, {t.name});
    }
    // fs ends with this function, so the pointer is cleared; FindVariable then reports a local
    // name as used outside a function.
    scope = nullptr;
  }

  // The order matters: constants must be ready before expressions fold, and globals and functions
  // before bodies refer to them.
  void Run() {
    DeclareConstants();
    for (Variable* v : unit->globals) DeclareGlobal(v);
    DeclareFunctions();
    if (unit->text_wait) {
      // Visited without a scope, so a local name in it is an error. The function it refers to must
      // take no parameters.
      Visit(unit->text_wait);
      Function* f = unit->text_wait->func;
      if (f && !f->params.empty())
        Error(unit->text_wait->at, Msg::kArgCount, {f->shown, CountText({0, 0}), "0"});
    }
    for (Function& f : unit->functions)
      if (f.defined) VisitFunction(f);
    if (!unit->text_wait) {
      for (const Stmt* s : click_marks) Error(s->at, Msg::kNoTextWait);
    }
  }
  std::vector<const Stmt*> click_marks;  // text with [click]
};

}  // namespace

// Errors already in the unit when this is called count towards the limit and make the result false
// as well.
bool Check(Unit* unit) {
  Checker c;
  c.unit = unit;
  c.Run();
  return unit->errors.empty();
}

}  // namespace vkc
