/*
 * Builds the syntax tree of a script and the files it includes into one Unit, by recursive descent
 * over the token list. ParseFile reads the bytes, ParseSource sets up the parser, ParseText lexes
 * one file and swaps its tokens in, and ParseTopLevel reads the declarations. An include goes back
 * into ParseText with the same parser, which saves and restores the tokens, index and folder
 * around it. Nodes are stored in the Unit and linked by plain pointers, so its containers must not
 * move their elements. The first syntax error ends the whole parse.
 */
#include "tools/vkc/parser.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "common/name_hash.h"
#include "engine/script/opcodes.h"
#include "tools/vkc/lexer.h"

namespace vkc {
namespace {

namespace fs = std::filesystem;

// Carries nothing, because the error is already in unit->errors when this is thrown.
struct Abort {};  // a syntax error ends the file's parse

// Shared by the main file and all nested includes of one ParseSource call.
struct IncludeState {
  std::set<std::string> seen;  // canonical paths already parsed
};

// Binary mode keeps the bytes as they are for the later encoding test. An empty file counts as
// read.
bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Gives the "found" part of a message. The phrases without quotes must match entries of the table
// in diagnostics.cpp, or they stay English in Japanese messages.
std::string Describe(const Token& t) {
  switch (t.kind) {
    case Tok::kEnd:
      return "the end of the file";
    case Tok::kNewline:
      return "the end of the line";
    case Tok::kString:
      return "\"" + t.text.substr(1, t.text.size() > 2 ? t.text.size() - 2 : 0) + "\"";
    case Tok::kTextBlock:
      return "a text block";
    default:
      return "'" + t.text + "'";
  }
}

// toks[i] is the current token. The list ends in kEnd, and the grammar steps only over tokens it
// has recognised, so i does not run past the end. ParseSource fills the members by position; a new
// one in between shifts the values.
struct Parser {
  Unit* unit;
  const ParseOptions& options;
  IncludeState* includes;
  std::string dir;  // folder of the file, for relative includes
  std::vector<Token> toks;
  size_t i = 0;

  const Token& Cur() const { return toks[i]; }
  // Looking too far ahead gives the last token, kEnd, so callers need no length test.
  const Token& Ahead(size_t k) const { return toks[std::min(i + k, toks.size() - 1)]; }
  bool IsPunct(const char* p) const { return Cur().kind == Tok::kPunct && Cur().text == p; }
  bool IsWord(const char* w) const { return Cur().kind == Tok::kIdent && Cur().text == w; }
  bool AheadPunct(size_t k, const char* p) const {
    return Ahead(k).kind == Tok::kPunct && Ahead(k).text == p;
  }

  // Records the error first and then throws, so it does not return and no caller needs an error
  // value.
  [[noreturn]] void Fail(const Position& at, Msg msg, std::vector<std::string> args) {
    unit->errors.push_back({at, msg, std::move(args)});
    throw Abort{};
  }
  [[noreturn]] void Expected(const std::string& what) {
    Fail(Cur().at, Msg::kExpected, {what, Describe(Cur())});
  }
  void Expect(const char* p) {
    if (!IsPunct(p)) Expected(std::string("'") + p + "'");
    ++i;
  }
  // A ';' counts like a line end, so empty statements such as ";;" are accepted and leave nothing
  // in the tree.
  void SkipNewlines() {
    while (Cur().kind == Tok::kNewline || IsPunct(";")) ++i;
  }
  // Steps over a line end or ';' but leaves '}' and the end of the file to the caller, which lets
  // "{ a() }" stand on one line.
  void EndOfStatement() {
    if (Cur().kind == Tok::kNewline || IsPunct(";")) {
      ++i;
      return;
    }
    if (IsPunct("}") || Cur().kind == Tok::kEnd) return;
    Expected("the end of the statement");
  }

  // The node belongs to the Unit and lives as long as it does; nodes dropped during parsing are
  // not freed separately.
  Expr* NewExpr(Expr::Kind kind, const Position& at) {
    unit->exprs.emplace_back();
    Expr* e = &unit->exprs.back();
    e->kind = kind;
    e->at = at;
    return e;
  }
  Stmt* NewStmt(Stmt::Kind kind, const Position& at) {
    unit->stmts.emplace_back();
    Stmt* s = &unit->stmts.back();
    s->kind = kind;
    s->at = at;
    return s;
  }

  // Names are stored in code page 932, and a character without such a form is reported at the
  // token that holds it.
  std::string Cp932(const Token& t, const std::string& text) {
    std::string out;
    if (!ToCp932(text, &out)) Fail(t.at, Msg::kNoCp932, {text});
    return out;
  }

  // --- Types and names

  bool AtType() const {
    // "int" before '(' is a conversion such as "int(_x)", and "string(" is a built-in call, so
    // neither starts a declaration.
    return Cur().kind == Tok::kIdent &&
           (Cur().text == "int" || Cur().text == "float" || Cur().text == "string") &&
           !AheadPunct(1, "(");
  }
  // AtType must hold before the call: any word other than "int" and "float" is taken for "string"
  // here.
  Type ParseType() {
    Type t = Cur().text == "int"     ? Type::kInt
             : Cur().text == "float" ? Type::kFloat
                                     : Type::kString;
    ++i;
    if (IsPunct("[")) {
      ++i;
      Expect("]");
      t = ArrayOf(t);
    }
    return t;
  }

  // Creates a variable from its token. The first character decides the scope, and for variables
  // that are not local the full name gives the key.
  Variable* NewVariable(const Token& t, Type type) {
    unit->variables.emplace_back();
    Variable* v = &unit->variables.back();
    v->shown = t.text;
    v->type = type;
    v->at = t.at;
    switch (t.text[0]) {
      case '#':
        v->scope = vk::kScopeEternal;
        break;
      case '@':
        v->scope = vk::kScopeGlobal;
        break;
      case '%':
        v->scope = vk::kScopeThread;
        break;
      default:
        v->scope = vk::kScopeLocal;
        break;
    }
    // The search starts at 1 because '@' can also be the scope mark: "@x" has no namespace, "@x@A"
    // has one.
    bool has_namespace = t.text.find('@', 1) != std::string::npos;
    if (v->scope == vk::kScopeLocal) {
      if (has_namespace) Fail(t.at, Msg::kLocalNamespace, {t.text});
      // Local names get no namespace and no key.
      v->name = Cp932(t, t.text);
    } else {
      // "@x" is stored as "@x@GLOBAL", so both spellings get the same name and the same key.
      v->name = Cp932(t, has_namespace ? t.text : t.text + "@GLOBAL");
      // Hashes the code page 932 bytes, not the UTF-8 source form.
      v->key = vk::NameHash(v->name.data(), v->name.size());
    }
    return v;
  }

  // Adds the default namespace: "$f" becomes "$f@GLOBAL". A name starts with '$' here, so the
  // search may begin at the first character.
  static std::string FullFunctionName(const std::string& text) {
    return text.find('@') == std::string::npos ? text + "@GLOBAL" : text;
  }

  // --- Expressions

  Expr* ParseExpr() { return ParseAssign(); }

  // Calling itself for the right side makes assignment group from the right: "a = b = c" is a = (b
  // = c). Whether the left side can be assigned to is not checked here.
  Expr* ParseAssign() {
    Expr* left = ParseBinary(0);
    static const char* const kOps[] = {
        "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
    if (Cur().kind == Tok::kPunct) {
      for (const char* op : kOps) {
        if (Cur().text != op) continue;
        Expr* e = NewExpr(Expr::kAssign, Cur().at);
        e->op = op;
        ++i;
        e->args = {left, ParseAssign()};
        return e;
      }
    }
    return left;
  }

  // A higher level binds tighter. Tokens that are no binary operator, such as ')' or '=', give -1
  // and so end the loop in ParseBinary.
  static int Precedence(const std::string& op) {
    static const struct {
      const char* op;
      int level;
    } kLevels[] = {{"||", 1}, {"&&", 2}, {"|", 3},  {"^", 4},  {"&", 5},  {"==", 6},
                   {"!=", 6}, {"<", 7},  {"<=", 7}, {">", 7},  {">=", 7}, {"<<", 8},
                   {">>", 8}, {"+", 9},  {"-", 9},  {"*", 10}, {"/", 10}, {"%", 10}};
    for (const auto& l : kLevels)
      if (op == l.op) return l.level;
    return -1;
  }

  // Operator chains build trees as deep as they are long: bounded per
  // statement for the same reason as the nesting.
  static constexpr int kMaxOperators = 1000;
  int operators = 0;

  // Takes only operators whose level is above min_level. In "a - b - c" the right side is read
  // with level 9 and stops at the second '-', so the loop builds (a - b) - c. In "a + b * c" the
  // '*' has level 10 and goes into the right side.
  Expr* ParseBinary(int min_level) {
    Expr* left = ParseUnary();
    while (Cur().kind == Tok::kPunct) {
      int level = Precedence(Cur().text);
      if (level < 0 || level <= min_level) break;
      // The count starts again at each statement and each top-level declaration. Operator number
      // 1001 is refused.
      if (++operators > kMaxOperators)
        Fail(Cur().at, Msg::kTooManyOperators, {std::to_string(kMaxOperators)});
      Expr* e = NewExpr(Expr::kBinary, Cur().at);
      e->op = Cur().text;
      ++i;
      e->args = {left, ParseBinary(level)};
      left = e;
    }
    return left;
  }

  // Nesting is bounded, so that no source can exhaust the stack of the
  // parser or of the passes after it.
  static constexpr int kMaxDepth = 200;
  int depth = 0;
  // Counts one level for as long as the object lives. The destructor also runs when Abort passes
  // through, so every successful entry is matched by one exit. When the constructor itself fails,
  // the count no longer matters, because the whole parse ends.
  struct Nest {
    Parser* p;
    explicit Nest(Parser* parser) : p(parser) {
      if (++p->depth > kMaxDepth) p->Fail(p->Cur().at, Msg::kTooDeep, {std::to_string(kMaxDepth)});
    }
    ~Nest() { --p->depth; }
  };

  // Signs and '!' apply to the next unary expression, so "-a * b" is (-a) * b and "!!a" nests.
  // Each level counts towards the depth limit, which also covers parentheses, since they come back
  // here.
  Expr* ParseUnary() {
    Nest nest(this);
    if (Cur().kind == Tok::kPunct) {
      const std::string& t = Cur().text;
      if (t == "-" || t == "!" || t == "~" || t == "+") {
        Expr* e = NewExpr(Expr::kUnary, Cur().at);
        e->op = t;
        ++i;
        e->args = {ParseUnary()};
        return e;
      }
      if (t == "++" || t == "--") {
        Expr* e = NewExpr(Expr::kIncDec, Cur().at);
        e->op = t;
        e->prefix = true;
        ++i;
        // The operand includes its subscripts, so "++_a[1]" steps the element and not the array.
        e->args = {ParsePostfix()};
        return e;
      }
    }
    return ParsePostfix();
  }

  // Reads a primary expression and what follows it: subscripts, then at most one "++" or "--".
  Expr* ParsePostfix() {
    Expr* e = ParsePrimary();
    // Brackets are taken only after a plain variable; after anything else they are left in place
    // and the caller reports them.
    if (e->kind == Expr::kVar && IsPunct("[")) {
      // Replaces the variable node and takes over its name. "_a[1, 2]" and "_a[1][2]" give the
      // same flat list of subscripts; how many there are is not checked here.
      Expr* el = NewExpr(Expr::kElement, e->at);
      el->op = e->op;
      while (IsPunct("[")) {
        ++i;
        el->args.push_back(ParseExpr());
        while (IsPunct(",")) {
          ++i;
          el->args.push_back(ParseExpr());
        }
        Expect("]");
      }
      e = el;
    }
    if (IsPunct("++") || IsPunct("--")) {
      Expr* inc = NewExpr(Expr::kIncDec, Cur().at);
      inc->op = Cur().text;
      ++i;
      inc->args = {e};
      e = inc;
    }
    return e;
  }

  // Line ends need no care here, because the lexer gives none inside parentheses. A comma must be
  // followed by an expression, so "(1,)" is an error.
  std::vector<Expr*> ParseArgs() {
    Expect("(");
    std::vector<Expr*> args;
    if (!IsPunct(")")) {
      args.push_back(ParseExpr());
      while (IsPunct(",")) {
        ++i;
        args.push_back(ParseExpr());
      }
    }
    Expect(")");
    return args;
  }

  Expr* ParsePrimary() {
    const Token& t = Cur();
    switch (t.kind) {
      case Tok::kInt: {
        Expr* e = NewExpr(Expr::kIntLit, t.at);
        e->int_value = t.int_value;
        ++i;
        return e;
      }
      case Tok::kFloat: {
        Expr* e = NewExpr(Expr::kFloatLit, t.at);
        e->float_value = t.float_value;
        ++i;
        return e;
      }
      case Tok::kString: {
        Expr* e = NewExpr(Expr::kStringLit, t.at);
        // Uses the converted value and not the source form, so quotes and escapes are already
        // gone. Joining below works over several lines only inside brackets, where no newline
        // token stands between the literals.
        e->text = t.bytes;
        ++i;
        // Adjacent literals join, for long texts over several lines.
        while (Cur().kind == Tok::kString) e->text += toks[i++].bytes;
        return e;
      }
      case Tok::kVariable: {
        Expr* e = NewExpr(Expr::kVar, t.at);
        e->op = t.text;
        ++i;
        return e;
      }
      case Tok::kFunction: {
        // The '(' decides: "$f(1)" is a call, "$f" alone stands for the function itself.
        Expr* e = NewExpr(AheadPunct(1, "(") ? Expr::kCall : Expr::kFuncKey, t.at);
        e->op = t.text;
        ++i;
        if (e->kind == Expr::kCall) e->args = ParseArgs();
        return e;
      }
      case Tok::kIdent:
        return ParseWordExpr();
      case Tok::kPunct:
        if (t.text == "(") {
          ++i;
          Expr* e = ParseExpr();
          Expect(")");
          // Parentheses get no node of their own; the shape of the tree already keeps the
          // grouping.
          return e;
        }
        break;
      default:
        break;
    }
    Expected("an expression");
  }

  // Handles expressions that begin with a word. The fixed words are tested before the '(' test, so
  // "event" and "thread" cannot be names of built-in functions.
  Expr* ParseWordExpr() {
    const Token& t = Cur();
    if (t.text == "true" || t.text == "false") {
      Expr* e = NewExpr(Expr::kIntLit, t.at);
      // The words become plain integers, 1 and 0.
      e->int_value = t.text == "true";
      ++i;
      return e;
    }
    if (t.text == "event") {
      Expr* e = NewExpr(Expr::kEventKey, t.at);
      ++i;
      if (Cur().kind == Tok::kIdent) {
        // A bare word is converted here, while the bytes of a quoted name were converted by the
        // lexer, so both end up in code page 932.
        e->text = Cp932(Cur(), Cur().text);
      } else if (Cur().kind == Tok::kString) {
        e->text = Cur().bytes;
      } else {
        Expected("an event name");
      }
      e->op = Cur().text;
      ++i;
      return e;
    }
    if (t.text == "thread") {
      Expr* e = NewExpr(Expr::kThread, t.at);
      ++i;
      if (IsWord("child")) {
        e->child = true;
        ++i;
      }
      if (Cur().kind != Tok::kFunction) Expected("a function name ($name)");
      e->op = Cur().text;
      ++i;
      // The parentheses are required even without arguments: "thread $f()".
      e->args = ParseArgs();
      return e;
    }
    if ((t.text == "int" || t.text == "float") && AheadPunct(1, "(")) {
      Expr* e = NewExpr(Expr::kCast, t.at);
      e->cast = t.text == "int" ? Type::kInt : Type::kFloat;
      ++i;
      std::vector<Expr*> args = ParseArgs();
      // Both "int()" and "int(1, 2)" fail here, with the number found as the last argument of the
      // message.
      if (args.size() != 1)
        Fail(e->at, Msg::kArgCount, {t.text, "1 argument", std::to_string(args.size())});
      e->args = args;
      return e;
    }
    if (AheadPunct(1, "(")) {
      Expr* e = NewExpr(Expr::kBuiltin, t.at);
      e->op = t.text;
      ++i;
      e->args = ParseArgs();
      return e;
    }
    // A word alone is kept as a name without looking it up, since its declaration may not have
    // been read yet.
    Expr* e = NewExpr(Expr::kName, t.at);
    e->op = t.text;
    ++i;
    return e;
  }

  // --- Statements

  std::vector<Stmt*> ParseBlock() {
    // Blocks count towards the same limit as expressions, because both use up the same stack.
    Nest nest(this);
    Expect("{");
    std::vector<Stmt*> body;
    while (true) {
      SkipNewlines();
      if (IsPunct("}")) break;
      // Tested before ParseStatement, so that an unclosed block is reported as a missing '}' and
      // not as a missing expression.
      if (Cur().kind == Tok::kEnd) Expected("'}'");
      body.push_back(ParseStatement());
    }
    // Steps over the '}'. Nothing is required after it, so another statement may follow on the
    // same line.
    ++i;
    return body;
  }

  // Reads one variable with an optional first value. The end of the statement is left to the
  // caller, because in a for header a ';' follows that ParseFor itself has to see.
  Stmt* ParseDecl() {
    Position at = Cur().at;
    Type type = ParseType();
    if (Cur().kind != Tok::kVariable) Expected("a variable name");
    Stmt* s = NewStmt(Stmt::kDecl, at);
    s->var = NewVariable(Cur(), type);
    ++i;
    if (IsPunct("=")) {
      ++i;
      s->expr = ParseExpr();
    }
    return s;
  }

  // A statement that fits a for header: a declaration or an expression.
  Stmt* ParseSimple() {
    if (AtType()) return ParseDecl();
    Stmt* s = NewStmt(Stmt::kExpr, Cur().at);
    s->expr = ParseExpr();
    return s;
  }

  Stmt* ParseIf() {
    Nest nest(this);  // else-if chains nest as well
    Stmt* s = NewStmt(Stmt::kIf, Cur().at);
    ++i;
    s->expr = ParseExpr();
    s->body = ParseBlock();
    // Looks past line ends for an "else". Without one it goes back, so that the position is just
    // after the block, as with other statements that end in a block.
    size_t save = i;
    SkipNewlines();
    if (IsWord("else")) {
      ++i;
      if (IsWord("if"))
        s->else_body = {ParseIf()};
      else
        s->else_body = ParseBlock();
    } else {
      i = save;
    }
    return s;
  }

  Stmt* ParseFor() {
    Stmt* s = NewStmt(Stmt::kFor, Cur().at);
    ++i;
    bool paren = false;
    if (IsPunct("(")) {
      // "for (" opens the header unless the parenthesis is only the start
      // of the first expression; a header holds two ';' before its ')'.
      paren = true;
      ++i;
    }
    // Each of the three parts may be left out, so "for (;;)" is accepted; a missing part leaves
    // its pointer as NewStmt made it.
    if (!IsPunct(";")) s->init = ParseSimple();
    Expect(";");
    if (!IsPunct(";")) s->expr = ParseExpr();
    Expect(";");
    // A missing step shows by what comes next: ')' in a header with parentheses, '{' in one
    // without.
    if (!(paren ? IsPunct(")") : IsPunct("{"))) s->step = ParseSimple();
    if (paren) Expect(")");
    s->body = ParseBlock();
    return s;
  }

  // Reads one alternative of a case: a value, a range such as "1 to 5", or a comparison such as "<
  // 10". `kind` holds "=", "to" or the comparison operator.
  Case::Alt ParseAlt() {
    Case::Alt a;
    if (IsPunct("<") || IsPunct("<=") || IsPunct(">") || IsPunct(">=")) {
      a.kind = Cur().text;
      ++i;
      // Level 7 is that of the comparisons, so only shifts and arithmetic, levels 8 to 10, are
      // taken in: "< 2 + 3" compares with the whole sum.
      a.low = ParseBinary(7);
      return a;
    }
    a.kind = "=";
    a.low = ParseBinary(7);
    if (IsWord("to")) {
      ++i;
      a.kind = "to";
      a.high = ParseBinary(7);
    }
    return a;
  }

  // Case bodies have no braces of their own; a body runs until the next "case", "default" or the
  // closing '}'.
  Stmt* ParseSwitch() {
    Stmt* s = NewStmt(Stmt::kSwitch, Cur().at);
    ++i;
    s->expr = ParseExpr();
    Expect("{");
    while (true) {
      SkipNewlines();
      if (IsPunct("}")) break;
      Case c;
      c.at = Cur().at;
      if (IsWord("default")) {
        ++i;
        c.is_default = true;
      } else if (IsWord("case")) {
        ++i;
        // "case 1, 3 to 5:" gives two alternatives for one body.
        c.alts.push_back(ParseAlt());
        while (IsPunct(",")) {
          ++i;
          c.alts.push_back(ParseAlt());
        }
      } else {
        Expected("'case', 'default' or '}'");
      }
      Expect(":");
      while (true) {
        SkipNewlines();
        // The end of the file also leaves this loop, and the outer loop then reports it, as it is
        // none of the words expected there.
        if (IsPunct("}") || IsWord("case") || IsWord("default") || Cur().kind == Tok::kEnd) break;
        c.body.push_back(ParseStatement());
      }
      s->cases.push_back(std::move(c));
    }
    ++i;
    return s;
  }

  // Reads the three forms "on end { ... }", "on input clear" and "on click goto label". The node
  // starts as kOnTarget, and the first two forms change its kind.
  Stmt* ParseOn() {
    Stmt* s = NewStmt(Stmt::kOnTarget, Cur().at);
    ++i;
    if (IsWord("end")) {
      ++i;
      s->kind = Stmt::kOnEnd;
      s->body = ParseBlock();
      return s;
    }
    if (!(IsWord("click") || IsWord("cancel") || IsWord("key") || IsWord("input")))
      Expected("'click', 'cancel', 'key', 'input' or 'end'");
    s->op = Cur().text;
    ++i;
    // Only "input" can be followed by "clear"; the other words must have "goto".
    if (s->op == "input" && IsWord("clear")) {
      ++i;
      s->kind = Stmt::kOnClear;
      return s;
    }
    if (!IsWord("goto")) Expected("'goto'");
    ++i;
    if (Cur().kind != Tok::kIdent) Expected("a label name");
    // Only the label's name is kept; it is not looked up here, so the label may come later in the
    // source.
    s->name = Cur().text;
    ++i;
    return s;
  }

  // Reads one statement of any form. Those that end in a block return at once, while the others
  // fall through to EndOfStatement, which wants a line end, ';', '}' or the end of the file.
  Stmt* ParseStatement() {
    operators = 0;
    const Token& t = Cur();
    Stmt* s = nullptr;
    if (t.kind == Tok::kTextBlock) {
      // The reference t stays good while markup values swap the token list, because a swap
      // exchanges the buffers and does not move the tokens. The index is restored too, so the step
      // below passes the text block.
      s = ParseTextBlock(t);
      ++i;
      return s;
    }
    if (t.kind == Tok::kPunct && t.text == "{") {
      s = NewStmt(Stmt::kBlock, t.at);
      s->body = ParseBlock();
      return s;
    }
    if (t.kind == Tok::kIdent) {
      // A word before ':' is a label, and this comes before the keyword tests. "default" is left
      // out because it belongs to a switch.
      if (AheadPunct(1, ":") && !IsWord("default")) {
        s = NewStmt(Stmt::kLabel, t.at);
        s->name = t.text;
        i += 2;
        return s;
      }
      if (AtType()) {
        s = ParseDecl();
      } else if (t.text == "if") {
        return ParseIf();
      } else if (t.text == "while") {
        s = NewStmt(Stmt::kWhile, t.at);
        ++i;
        s->expr = ParseExpr();
        s->body = ParseBlock();
        return s;
      } else if (t.text == "for") {
        return ParseFor();
      } else if (t.text == "switch") {
        return ParseSwitch();
      } else if (t.text == "on") {
        s = ParseOn();
        // This form ends in a block, so no end of statement is needed after it.
        if (s->kind == Stmt::kOnEnd) return s;
      } else if (t.text == "break" || t.text == "continue") {
        s = NewStmt(t.text == "break" ? Stmt::kBreak : Stmt::kContinue, t.at);
        ++i;
      } else if (t.text == "return") {
        s = NewStmt(Stmt::kReturn, t.at);
        ++i;
        // A line end, ';' or '}' right after the word means a return without a value.
        if (Cur().kind != Tok::kNewline && !IsPunct(";") && !IsPunct("}")) s->expr = ParseExpr();
      }
    }
    // Whatever matched no keyword is read as an expression, which covers calls and assignments.
    if (!s) {
      s = NewStmt(Stmt::kExpr, t.at);
      s->expr = ParseExpr();
    }
    EndOfStatement();
    return s;
  }

  // --- Scenario text

  // Parses `text` (a markup's values) as comma-separated expressions.
  // A markup value that is one plain number (most are) needs no lexing.
  Expr* PlainNumber(const std::string& text, const Position& at) {
    // A null result means that the text is no plain number and has to be lexed; signs, blanks,
    // points and names lead there too.
    if (text.empty() || text.size() > 10) return nullptr;
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    for (size_t k = hex ? 2 : 0; k < text.size(); ++k)
      if (!(hex ? isxdigit(static_cast<unsigned char>(text[k]))
                : isdigit(static_cast<unsigned char>(text[k]))))
        return nullptr;
    Expr* e = NewExpr(Expr::kIntLit, at);
    e->int_value = static_cast<int64_t>(strtoull(text.c_str(), nullptr, 0));
    return e;
  }

  // Lexes the text on its own and lets the parser work on those tokens for a while. `at` is the
  // place of the text's first character in the file.
  std::vector<Expr*> ParseValueList(const std::string& text, const Position& at) {
    if (Expr* e = PlainNumber(text, at)) return {e};
    std::vector<Diagnostic> errs;
    std::vector<Token> sub = Tokenize(text, at.file, &errs);
    for (Diagnostic& d : errs) {
      // Columns in the small text start at 1, so column 3 in a text that begins at column 10
      // becomes 10 + 3 - 1 = 12.
      d.at.column = at.column + d.at.column - 1;
      d.at.line = at.line;
      unit->errors.push_back(d);
      // Leaves after the first error, so one markup reports at most one lexical error.
      throw Abort{};
    }
    for (Token& tk : sub) {
      tk.at.column = at.column + tk.at.column - 1;
      tk.at.line = at.line;
    }
    // Tokenize puts a newline token at the end of the text, which would otherwise stand where the
    // end is expected below.
    sub.erase(std::remove_if(sub.begin(), sub.end(),
                             [](const Token& tk) { return tk.kind == Tok::kNewline; }),
              sub.end());
    // From here to the swap back, `sub` holds the tokens of the file and the parser sees only the
    // values.
    std::swap(toks, sub);
    size_t save = i;
    i = 0;
    std::vector<Expr*> values;
    try {
      // Empty text gives an empty list without an error, which markups without values need.
      if (Cur().kind != Tok::kEnd) {
        values.push_back(ParseExpr());
        while (IsPunct(",")) {
          ++i;
          values.push_back(ParseExpr());
        }
        if (Cur().kind != Tok::kEnd) Expected("',' or ']'");
      }
    } catch (Abort&) {
      // The file's tokens and index have to come back on the error path as well, before Abort goes
      // on to the callers.
      std::swap(toks, sub);
      i = save;
      throw;
    }
    std::swap(toks, sub);
    i = save;
    return values;
  }

  void AddText(TextLine* line, const Position& at, const std::string& utf8) {
    // Empty runs add nothing, so "[p][n]" gives two control pieces with no text piece between
    // them.
    if (utf8.empty()) return;
    std::string bytes;
    if (!ToCp932(utf8, &bytes)) Fail(at, Msg::kNoCp932, {utf8});
    // Text that directly follows text joins the last piece.
    if (!line->pieces.empty() && line->pieces.back().kind == TextPiece::kText) {
      line->pieces.back().bytes += bytes;
      return;
    }
    TextPiece p;
    p.kind = TextPiece::kText;
    p.at = at;
    p.bytes = std::move(bytes);
    line->pieces.push_back(std::move(p));
  }

  // One [markup] with its content `body` (between the brackets).
  void AddMarkup(TextLine* line, const Position& at, const std::string& body) {
    // The name ends at the first blank and one blank is skipped: "wait 500" gives the name "wait"
    // and the rest "500".
    size_t n = 0;
    while (n < body.size() && body[n] != ' ' && body[n] != '\t') ++n;
    std::string name = body.substr(0, n);
    std::string rest = n < body.size() ? body.substr(n + 1) : std::string();
    Position rest_at = at;
    // Adds the bracket, the name and the blank: for "[wait 500]" at column 5 this is 5 + 1 + 5 =
    // 11, the column of the first digit.
    rest_at.column += 1 + CharCount(body.data(), body.data() + std::min(body.size(), n + 1));
    TextPiece p;
    p.kind = TextPiece::kControl;
    p.at = at;
    static const struct {
      const char* name;
      const char* letter;
      int min, max;  // values
      // Shown in the message when the count is wrong. It has to match a phrase in diagnostics.cpp
      // to appear in Japanese.
      const char* takes;
    } kMarkups[] = {
        {"p", "p", 0, 0, "no values"},        {"cls", "w", 0, 0, "no values"},
        {"n", "n", 0, 0, "no values"},        {"back", "r", 0, 0, "no values"},
        {"nowait", "z", 0, 0, "no values"},   {"wait", "t", 1, 1, "1 value (ms)"},
        {"speed", "s", 1, 1, "1 value"},      {"color", "c", 1, 2, "1 or 2 values"},
        {"at", "l", 2, 2, "2 values (x, y)"}, {"shift", "o", 2, 2, "2 values (dx, dy)"},
        {"font", "f", 1, 5, "1 to 5 values"}, {"graphic", "g", 4, 6, "4 to 6 values"},
    };
    // Has its own kind of piece and is not in the table above, so it checks for itself that no
    // values are given.
    if (name == "click") {
      if (!rest.empty()) Fail(at, Msg::kMarkupValues, {name, "no values"});
      p.kind = TextPiece::kClick;
      line->pieces.push_back(std::move(p));
      return;
    }
    if (name == "voice") {
      // [voice NAME] or [voice CHANNEL NAME]: the name is taken as written.
      std::string ch = "0", voice = rest;
      size_t blank = rest.find(' ');
      // One digit and a blank in front give the channel: "2 abc" becomes "v2abc", while "abc"
      // becomes "v0abc". A digit alone has no blank after it and is taken as the name.
      if (blank == 1 && rest[0] >= '0' && rest[0] <= '9') {
        ch = rest.substr(0, 1);
        voice = rest.substr(2);
      }
      if (voice.empty() || voice.find(' ') != std::string::npos)
        Fail(at, Msg::kMarkupValues, {"voice", "a voice name, optionally after a channel digit"});
      p.bytes = "v" + ch;
      std::string bytes;
      if (!ToCp932(voice, &bytes)) Fail(at, Msg::kNoCp932, {voice});
      p.bytes += bytes;
      line->pieces.push_back(std::move(p));
      return;
    }
    for (const auto& m : kMarkups) {
      if (name != m.name) continue;
      // The values are parsed before they are counted, so a mistake inside an expression is
      // reported ahead of a wrong number of values.
      p.values = ParseValueList(rest, rest_at);
      int count = static_cast<int>(p.values.size());
      if (count < m.min || count > m.max) Fail(at, Msg::kMarkupValues, {name, m.takes});
      p.bytes = m.letter;
      line->pieces.push_back(std::move(p));
      return;
    }
    Fail(at, Msg::kUnknownMarkup, {name});
  }

  // Splits one line into pieces: plain text, [markup] and {value}. Plain characters gather in
  // `run`, which is added whenever a bracket opens and once more at the end.
  void ParseTextLine(const TextSourceLine& src, TextLine* line) {
    const std::string& s = src.text;
    std::string run;
    Position run_at{Cur().at.file, src.line, src.column};
    size_t k = 0;
    auto column_of = [&](size_t byte) { return src.column + CharCount(s.data(), s.data() + byte); };
    // A backslash at the end of the line marks it as joined and is itself left out of the text.
    if (!s.empty() && s.back() == '\\') line->joined = true;
    size_t end = line->joined ? s.size() - 1 : s.size();
    while (k < end) {
      char c = s[k];
      // A doubled opening bracket stands for one in the text: "[[" gives "[". A closing bracket
      // outside markup is plain text and needs no doubling.
      if ((c == '[' || c == '{') && k + 1 < end && s[k + 1] == c) {
        run += c;
        k += 2;
        continue;
      }
      if (c == '[' || c == '{') {
        char close = c == '[' ? ']' : '}';
        // The first closing bracket ends the markup, so a value in "[...]" cannot contain ']' and
        // one in "{...}" cannot contain '}'.
        size_t e = s.find(close, k + 1);
        Position at{run_at.file, src.line, column_of(k)};
        if (e == std::string::npos || e >= end)
          Fail(at, Msg::kExpected, {std::string("'") + close + "'", "the end of the line"});
        // The text in front has to be added before the markup, because the order of the pieces is
        // the order on the line.
        AddText(line, run_at, run);
        run.clear();
        std::string body = s.substr(k + 1, e - k - 1);
        if (c == '[') {
          AddMarkup(line, at, body);
        } else {
          TextPiece p;
          p.kind = TextPiece::kValue;
          p.at = at;
          Position vat = at;
          // The value starts one column after the '{'.
          vat.column += 1;
          p.values = ParseValueList(body, vat);
          // Exactly one value is needed, so empty braces and "{1, 2}" both fail.
          if (p.values.size() != 1) Fail(at, Msg::kMarkupValues, {"{}", "1 value"});
          line->pieces.push_back(std::move(p));
        }
        k = e + 1;
        // The next run of text starts after the closing bracket; the line stays the same.
        run_at.column = column_of(k);
        continue;
      }
      // Copying single bytes keeps longer characters whole, as the bytes of '[' and '{' do not
      // occur inside a UTF-8 sequence.
      run += c;
      ++k;
    }
    AddText(line, run_at, run);
  }

  // Turns the raw lines of a text block into text lines and page breaks.
  Stmt* ParseTextBlock(const Token& t) {
    Stmt* s = NewStmt(Stmt::kText, t.at);
    bool pending = false;  // text since the last page break
    for (const TextSourceLine& src : t.lines) {
      // A line that starts with two slashes is a comment. It is skipped before the test for empty
      // lines, so it does not break the page.
      if (src.text.compare(0, 2, "//") == 0) continue;
      TextLine line;
      line.line = src.line;
      if (src.text.empty()) {
        // Only an empty line after text gives a page break, so several in a row give one and those
        // at the start give none.
        if (pending) {
          line.page_break = true;
          s->lines.push_back(std::move(line));
          pending = false;
        }
        continue;
      }
      ParseTextLine(src, &line);
      pending = true;
      s->lines.push_back(std::move(line));
    }
    // The end of the block also breaks the page, unless the last line is joined or a break already
    // stands there. While `pending` is set there is at least one line, so back() has something to
    // refer to.
    if (pending && !s->lines.back().joined) {
      TextLine brk;
      brk.line = s->lines.back().line;
      brk.page_break = true;
      s->lines.push_back(std::move(brk));
    }
    return s;
  }

  // --- Top level

  std::vector<Param> ParseParams() {
    Expect("(");
    std::vector<Param> params;
    while (!IsPunct(")")) {
      // A comma is required between two parameters, and after it a type has to follow, so a
      // trailing comma is an error.
      if (!params.empty()) Expect(",");
      if (!AtType()) Expected("a parameter type (int, float, string, int[] ...)");
      Param p;
      p.type = ParseType();
      // Parameters are local variables, so the name must have the '_' of the local scope and,
      // below, no namespace.
      if (Cur().kind != Tok::kVariable || Cur().text[0] != '_')
        Expected("a parameter name starting with '_'");
      p.name = Cur().text;
      p.at = Cur().at;
      if (p.name.find('@', 1) != std::string::npos) Fail(p.at, Msg::kLocalNamespace, {p.name});
      ++i;
      params.push_back(p);
    }
    ++i;
    return params;
  }

  // Reads a function from the word "function" on. An extern one ends after its parameters and
  // result; any other needs a block and is marked as defined.
  void ParseFunction(bool is_extern) {
    ++i;  // "function"
    if (Cur().kind != Tok::kFunction) Expected("a function name ($name)");
    unit->functions.emplace_back();
    Function* f = &unit->functions.back();
    f->shown = Cur().text;
    f->name = Cp932(Cur(), FullFunctionName(Cur().text));
    f->key = vk::NameHash(f->name.data(), f->name.size());
    f->at = Cur().at;
    ++i;
    f->params = ParseParams();
    if (IsPunct(":")) {
      ++i;
      if (!AtType()) Expected("a result type");
      f->result = ParseType();
    }
    if (is_extern) {
      EndOfStatement();
      return;
    }
    f->defined = true;
    f->body = ParseBlock();
  }

  // Looks for the file in the folder of the including file first and then in the option folders in
  // their order; the first one that can be read is used.
  void ParseInclude(const Token& at) {
    Nest nest(this);  // headers that include headers nest too
    ++i;
    if (Cur().kind != Tok::kString) Expected("a file name in quotes");
    // Takes the name from the source form without its quotes, so a backslash in it stays a
    // backslash.
    std::string name = Cur().text.substr(1, Cur().text.size() - 2);
    Position where = Cur().at;
    ++i;
    // The rest of the line is read now, so parsing continues after it once the included file is
    // done.
    EndOfStatement();
    std::vector<std::string> dirs = {dir};
    dirs.insert(dirs.end(), options.include_dirs.begin(), options.include_dirs.end());
    for (const std::string& d : dirs) {
      fs::path p = d.empty() ? fs::path(name) : fs::path(d) / name;
      // With an error code the file system calls report a problem there instead of throwing.
      std::error_code ec;
      if (!fs::is_regular_file(p, ec)) continue;
      std::string bytes;
      if (!ReadFile(p.string(), &bytes)) continue;
      std::string canonical = fs::weakly_canonical(p, ec).string();
      // The path is entered before the file is parsed, so two files that include each other do not
      // go round for ever. The canonical form makes different spellings of one path count as the
      // same file.
      if (!includes->seen.insert(canonical).second) return;  // each header once
      ParseText(bytes, p.string(), where);
      return;
    }
    (void)at;
    Fail(where, Msg::kIncludeNotFound, {name});
  }

  // Reads declarations until the end of the token list. Included files run through here as well
  // and add to the same Unit.
  void ParseTopLevel() {
    while (true) {
      SkipNewlines();
      // Constant values are parsed without ParseStatement, so the operator count has to be reset
      // here.
      operators = 0;
      const Token& t = Cur();
      if (t.kind == Tok::kEnd) return;
      // The lexer takes '#' for the start of a variable name, so this directive arrives as a
      // variable token.
      if (t.kind == Tok::kVariable && t.text == "#include") {
        ParseInclude(t);
      } else if (t.kind == Tok::kIdent && t.text == "const") {
        ++i;
        if (Cur().kind != Tok::kIdent) Expected("a constant name");
        Constant c;
        c.name = Cur().text;
        c.at = Cur().at;
        ++i;
        Expect("=");
        c.value = ParseExpr();
        unit->constants.push_back(c);
        EndOfStatement();
      } else if (t.kind == Tok::kIdent && t.text == "function") {
        ParseFunction(false);
      } else if (t.kind == Tok::kIdent && t.text == "extern") {
        ++i;
        if (!IsWord("function")) Expected("'function'");
        ParseFunction(true);
      } else if (t.kind == Tok::kIdent && t.text == "text_wait") {
        ++i;
        if (Cur().kind != Tok::kFunction) Expected("a function name ($name)");
        Expr* e = NewExpr(Expr::kFuncKey, Cur().at);
        e->op = Cur().text;
        ++i;
        // At most one is allowed for the whole Unit, included files counted in.
        if (unit->text_wait) Fail(t.at, Msg::kRedefined, {"text_wait"});
        unit->text_wait = e;
        EndOfStatement();
      } else if (t.kind == Tok::kIdent && t.text == "entry") {
        unit->functions.emplace_back();
        Function* f = &unit->functions.back();
        f->shown = "entry";
        f->at = t.at;
        f->is_entry = true;
        f->defined = true;
        ++i;
        // There can be one entry for the whole Unit, even when the second one stands in an
        // included file.
        if (unit->entry) Fail(t.at, Msg::kSecondEntry, {});
        unit->entry = f;
        f->body = ParseBlock();
      } else if (AtType()) {
        Position at = t.at;
        Type type = ParseType();
        if (Cur().kind != Tok::kVariable) Expected("a variable name");
        if (Cur().text[0] == '_') Fail(Cur().at, Msg::kLocalOutside, {Cur().text});
        // Declared without a first value: after the name the statement has to end, so "int @x = 1"
        // is refused at the '='.
        unit->globals.push_back(NewVariable(Cur(), type));
        (void)at;
        ++i;
        EndOfStatement();
      } else {
        Expected("a declaration (function, entry, const, #include or a variable type)");
      }
    }
  }

  // Parses one file, the main one or an included one. `from` is where an error is reported when
  // the file's encoding cannot be read: the include statement, or position zero for the main file.
  void ParseText(const std::string& bytes, const std::string& path, const Position& from) {
    std::string utf8;
    // The index of the path added on the next line. It goes into the position of each token of
    // this file and stays right, because later files are only added behind it.
    int file = static_cast<int>(unit->files.size());
    unit->files.push_back(path);
    if (!SourceToUtf8(bytes, &utf8)) Fail(from, Msg::kNoCp932, {path});
    std::vector<Diagnostic> errs;
    std::vector<Token> sub = Tokenize(utf8, file, &errs);
    // The last token stands on the last line lexed, so its line number serves as the length of the
    // file.
    if (sub.size() > 0 && sub[sub.size() - 1].at.line > 65535) {
      unit->errors.push_back({sub.back().at, Msg::kLineLimit, {}});
      throw Abort{};
    }
    if (!errs.empty()) {
      // All errors of the lexer are passed on, but nothing of this file is parsed.
      unit->errors.insert(unit->errors.end(), errs.begin(), errs.end());
      throw Abort{};
    }
    // `sub` now keeps the tokens of the including file until they are swapped back.
    std::swap(toks, sub);
    size_t save = i;
    std::string save_dir = dir;
    i = 0;
    // Includes inside this file are looked up relative to its own folder.
    dir = fs::path(path).parent_path().string();
    try {
      ParseTopLevel();
    } catch (Abort&) {
      // The including file's state is put back before Abort goes further up.
      std::swap(toks, sub);
      i = save;
      dir = save_dir;
      throw;
    }
    std::swap(toks, sub);
    i = save;
    dir = save_dir;
  }
};

}  // namespace

// Parses source that is already in memory; `name` serves as its path in messages and for relative
// includes.
bool ParseSource(const std::string& bytes, const std::string& name, const ParseOptions& options,
                 Unit* unit) {
  IncludeState includes;
  std::error_code ec;
  // The main file counts as seen from the start, so a header that includes it again does not parse
  // it twice.
  includes.seen.insert(fs::weakly_canonical(fs::path(name), ec).string());
  Parser p{unit, options, &includes, "", {}, 0, 0, 0};
  try {
    p.ParseText(bytes, name, Position{0, 0, 0});
  } catch (Abort&) {
    return false;
  }
  // Also false when the Unit already held errors before the call.
  return unit->errors.empty();
}

bool ParseFile(const std::string& path, const ParseOptions& options, Unit* unit) {
  std::string bytes;
  if (!ReadFile(path, &bytes)) {
    // The path is added even though nothing was read, so that in a fresh Unit the file index 0 of
    // the error leads to a name.
    unit->files.push_back(path);
    unit->errors.push_back({Position{0, 0, 0}, Msg::kCannotRead, {path}});
    return false;
  }
  return ParseSource(bytes, path, options, unit);
}

}  // namespace vkc
