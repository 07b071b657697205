// The syntax tree of a compilation: expressions, statements, functions and
// declarations. Nodes live in the arenas of a Unit and point at each other.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/script/builtin_keys.h"
#include "tools/vkc/diagnostics.h"

namespace vkc {

// The six value types, numbered as the engine tags them.
enum class Type : int8_t { kInt = 0, kFloat, kString, kIntArray, kFloatArray, kStringArray, kNone };

const char* TypeWord(Type t);  // "int", "float[]" ...
inline bool IsArray(Type t) {
  return t >= Type::kIntArray && t <= Type::kStringArray;
}
inline bool IsNumber(Type t) {
  return t == Type::kInt || t == Type::kFloat;
}
inline Type ElementOf(Type t) {
  return static_cast<Type>(static_cast<int>(t) - 3);
}
inline Type ArrayOf(Type t) {
  return static_cast<Type>(static_cast<int>(t) + 3);
}

struct Variable {
  std::string name;   // full name as hashed ("@score@GLOBAL"), code page 932
  std::string shown;  // as written, UTF-8, for messages
  Type type = Type::kInt;
  uint32_t scope = 0;  // VariableScope
  uint32_t key = 0;
  int16_t slot = 0;  // locals and parameters
  Position at;
};

struct Function;

struct Expr {
  enum Kind : uint8_t {
    kIntLit,
    kFloatLit,
    kStringLit,
    kName,      // a bare name: a constant
    kVar,       // a variable
    kElement,   // array element: args = subscripts
    kCall,      // script function: args
    kBuiltin,   // built-in: args
    kFuncKey,   // $name without a call: its name key
    kEventKey,  // event NAME: the name as a string
    kThread,    // thread [child] $f(args)
    kUnary,     // op, args[0]
    kBinary,    // op, args[0], args[1]
    kAssign,    // op ("=", "+=" ...), args[0] target, args[1] value
    kIncDec,    // op "++"/"--", prefix flag, args[0] target
    kCast,      // to `cast`, args[0]
  };
  Kind kind = kIntLit;
  Position at;
  std::string op;    // operator text; kName/kVar/kCall/kBuiltin: the name as written
  std::string text;  // string literal bytes (code page 932); event name
  int64_t int_value = 0;
  double float_value = 0;
  bool prefix = false;  // kIncDec
  bool child = false;   // kThread
  Type cast = Type::kNone;
  std::vector<Expr*> args;
  // Filled by the checker.
  Type type = Type::kNone;
  Variable* var = nullptr;
  Function* func = nullptr;
  const vk::BuiltinKeyInfo* builtin = nullptr;
};

struct TextPiece {
  enum Kind : uint8_t {
    kText,     // bytes
    kControl,  // letter, values (first parameter first), fixed bytes
    kClick,    // [click]: the text_wait function
    kValue,    // {expr}: appended to the pending text
  };
  Kind kind = kText;
  Position at;
  std::string bytes;          // kText; kControl: the record's bytes ("c", "v1name")
  std::vector<Expr*> values;  // kControl / kValue
};

struct TextLine {
  int line = 0;
  bool page_break = false;  // a blank line (or the block's end): page end, then clear
  bool joined = false;      // ends in '\': no newline record
  std::vector<TextPiece> pieces;
};

struct Stmt;

struct Case {
  Position at;
  bool is_default = false;
  // Alternatives: each is (kind, low, high): kind "=" one value, "to" a
  // range, "<" "<=" ">" ">=" an open range.
  struct Alt {
    std::string kind;
    Expr* low = nullptr;
    Expr* high = nullptr;
  };
  std::vector<Alt> alts;
  std::vector<Stmt*> body;
};

struct Stmt {
  enum Kind : uint8_t {
    kExpr,
    kDecl,  // var, optional init (expr)
    kIf,    // expr, body, else_body
    kWhile,
    kFor,  // init (stmt, may be null), expr (may be null), step (stmt, may be null), body
    kSwitch,
    kBreak,
    kContinue,
    kReturn,  // expr may be null
    kBlock,
    kText,
    kLabel,     // name
    kOnTarget,  // op "click" "cancel" "key" "input", name
    kOnClear,
    kOnEnd,  // body
  };
  Kind kind = kExpr;
  Position at;
  Expr* expr = nullptr;
  Stmt* init = nullptr;
  Stmt* step = nullptr;
  Variable* var = nullptr;
  std::string op, name;
  std::vector<Stmt*> body, else_body;
  std::vector<Case> cases;
  std::vector<TextLine> lines;
};

struct Param {
  Type type;
  std::string name;
  Position at;
};

struct Function {
  std::string name;   // full name ("$add@GLOBAL"), code page 932
  std::string shown;  // as written
  uint32_t key = 0;
  Position at;
  std::vector<Param> params;
  Type result = Type::kInt;
  bool defined = false;  // has a body in this object (else declared only)
  bool is_entry = false;
  std::vector<Stmt*> body;
  std::vector<Variable*> locals;  // filled by the checker, slot order
};

struct Constant {
  std::string name;
  Expr* value = nullptr;  // folded to a literal by the checker
  Position at;
};

struct Unit {
  std::vector<std::string> files;  // paths, as given or found
  std::deque<Expr> exprs;
  std::deque<Stmt> stmts;
  std::deque<Variable> variables;
  std::deque<Function> functions;  // declared and defined, in source order
  std::vector<Variable*> globals;  // declared non-local variables
  std::vector<Constant> constants;
  Function* entry = nullptr;
  Expr* text_wait = nullptr;  // "text_wait $f": called at page breaks and [click]
  std::vector<Diagnostic> errors;
};

}  // namespace vkc
