/*
 * Turns a Diagnostic into readable English or Japanese text. The number of its Msg picks a row in
 * a fixed table, and the arguments then take the places marked %1 to %9 in that row's pattern.
 * Arguments arrive in English, so the Japanese path first looks each one up in a phrase table,
 * then tries to read it as an argument count, and otherwise keeps it unchanged. The tables are
 * constant and the functions keep no state between calls.
 */
#include "tools/vkc/diagnostics.h"

namespace vkc {
namespace {

// Rows are found by position alone, with the enum value as the index, so a new message needs its
// row at the same place here as its enumerator has in Msg.
struct MsgText {
  const char* name;
  const char* english;
  // May use the arguments in another order than the English pattern, because the numbers select
  // them: "arg-type" names %2 before %1 here.
  const char* japanese;
};

// %1, %2, %3 are replaced by the arguments.
constexpr MsgText kTexts[] = {
    {"cannot-read", "cannot read the file \"%1\"", "ファイル \"%1\" を読み込めません"},
    {"unexpected-char", "unexpected character '%1'", "予期しない文字 '%1' があります"},
    {"unclosed-string", "string literal is not closed before the end of the line",
     "文字列が行末までに閉じられていません"},
    {"bad-escape", "unknown escape '\\%1' in a string",
     "文字列に不明なエスケープ '\\%1' があります"},
    {"bad-number", "malformed number '%1'", "数値 '%1' が正しくありません"},
    {"no-cp932", "text has no Shift-JIS form: \"%1\"",
     "Shift-JIS に変換できない文字があります: \"%1\""},
    {"unclosed-comment", "comment is not closed before the end of the file",
     "コメントがファイルの終わりまでに閉じられていません"},
    {"unclosed-text", "text block is not closed: expected a line '---'",
     "テキストブロックが閉じられていません: '---' の行が必要です"},
    {"expected", "expected %1, found %2", "%1 が必要ですが、%2 があります"},
    {"include-not-found", "cannot open the include file \"%1\"",
     "インクルードファイル \"%1\" を開けません"},
    {"redefined", "'%1' is already defined", "'%1' は既に定義されています"},
    {"undeclared-variable", "undeclared variable '%1'", "変数 '%1' は宣言されていません"},
    {"unknown-function", "unknown function '%1'", "関数 '%1' は定義されていません"},
    {"unknown-builtin", "unknown built-in '%1'", "組み込み関数 '%1' はありません"},
    {"unknown-name", "unknown name '%1'", "名前 '%1' は定義されていません"},
    {"arg-count", "'%1' takes %2, %3 given", "'%1' の引数は %2ですが、%3 個指定されています"},
    {"arg-type", "argument %1 of '%2' must be %3, not %4",
     "'%2' の %1 番目の引数は %3 でなければなりません (%4 が指定されています)"},
    {"type-mismatch", "cannot use %1 as %2", "%1 を %2 として使うことはできません"},
    {"operand-types", "operator '%1' cannot take %2 and %3",
     "演算子 '%1' は %2 と %3 には使えません"},
    {"not-assignable", "the left side of '%1' must be a variable",
     "'%1' の左辺は変数でなければなりません"},
    {"not-array", "'%1' is not an array", "'%1' は配列ではありません"},
    {"subscript-count", "an array element takes 1 to 3 subscripts, %1 given",
     "配列の添字は 1 から 3 個までですが、%1 個指定されています"},
    {"continue-outside", "'continue' outside a loop", "ループの外に 'continue' があります"},
    {"unknown-label", "unknown label '%1'", "ラベル '%1' は定義されていません"},
    {"label-behind", "the target '%1' must come after this statement in the same function",
     "飛び先 '%1' は同じ関数の中で、この文より後になければなりません"},
    {"case-constant", "a case value must be a constant of the switch's type (%1)",
     "case の値は switch と同じ型 (%1) の定数でなければなりません"},
    {"second-entry", "the object already has an entry function",
     "このオブジェクトには既に実行関数 (entry) があります"},
    {"constant-expected", "a constant expression is expected here", "ここには定数式が必要です"},
    {"unknown-markup", "unknown markup '[%1]' in text", "テキストに不明な記法 '[%1]' があります"},
    {"markup-values", "'[%1]' takes %2", "'[%1]' の値は %2です"},
    {"local-outside", "local variable '%1' outside a function",
     "ローカル変数 '%1' が関数の外にあります"},
    {"local-namespace", "local variable '%1' cannot have a namespace",
     "ローカル変数 '%1' に名前空間は付けられません"},
    {"element-value",
     "the value of a compound assignment to an array element cannot be used; write it as a "
     "statement",
     "配列要素への複合代入の値は使えません。文として書いてください"},
    {"too-long", "text of %1 bytes is longer than 65535 bytes",
     "%1 バイトのテキストは 65535 バイトを超えています"},
    {"increment-type", "'%1' needs an integer or float variable",
     "'%1' には整数か実数の変数が必要です"},
    {"param-mismatch", "'%1' is declared elsewhere with other parameters or result",
     "'%1' は別の場所で異なる引数または戻り値で宣言されています"},
    {"line-limit", "a source file may have at most 65535 lines",
     "ソースファイルは 65535 行までです"},
    {"no-text-wait", "'[click]' needs a 'text_wait $function' declaration in the object",
     "'[click]' を使うには、このオブジェクトに 'text_wait $関数' の宣言が必要です"},
    {"too-deep", "expressions and blocks nest more than %1 deep here",
     "式とブロックの入れ子が %1 段を超えています"},
    {"too-many-operators", "a statement has more than %1 operators",
     "一つの文の演算子が %1 個を超えています"},
};
// Compares the number of rows only. Two rows in the wrong order still compile, and each message
// would then show the other's text.
static_assert(sizeof kTexts / sizeof kTexts[0] == static_cast<size_t>(Msg::kCount));

// Copies the pattern and swaps each mark for its argument: "expected %1, found %2" with ')' and
// 'x' gives "expected ')', found 'x'". Inserted text is not scanned again, so a '%' inside an
// argument stays as it is.
std::string Fill(const char* pattern, const std::vector<std::string>& args) {
  std::string out;
  for (const char* p = pattern; *p; ++p) {
    // A '%' at the very end of a pattern sees the terminating zero in p[1], fails the digit test
    // and is copied like any other character.
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
      size_t k = static_cast<size_t>(p[1] - '1');
      // A mark without an argument leaves nothing in the text: "%3" with two arguments disappears.
      if (k < args.size()) out += args[k];
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// The Japanese of the English phrases that messages take as arguments
// (what was expected, what was found, how many values); names, quoted
// tokens and type words stay as they are.
constexpr struct {
  // Must equal the whole argument, byte for byte. When the wording changes at the place that
  // reports the error, this entry has to change too, or the Japanese message will contain the
  // English phrase.
  const char* english;
  const char* japanese;
} kPhrases[] = {
    {"the end of the file", "ファイルの終わり"},
    {"the end of the line", "行末"},
    {"a text block", "テキストブロック"},
    {"the end of the statement", "文の終わり"},
    {"an expression", "式"},
    {"an event name", "イベント名"},
    {"a function name ($name)", "関数名 ($name)"},
    {"'case', 'default' or '}'", "'case'、'default' または '}'"},
    {"'click', 'cancel', 'key', 'input' or 'end'",
     "'click'、'cancel'、'key'、'input' または 'end'"},
    {"a label name", "ラベル名"},
    {"',' or ']'", "',' または ']'"},
    {"a variable name", "変数名"},
    {"a parameter type (int, float, string, int[] ...)",
     "引数の型 (int, float, string, int[] など)"},
    {"a parameter name starting with '_'", "'_' で始まる引数名"},
    {"a result type", "戻り値の型"},
    {"a file name in quotes", "引用符で囲んだファイル名"},
    {"a constant name", "定数名"},
    {"a declaration (function, entry, const, #include or a variable type)",
     "宣言 (function、entry、const、#include または変数の型)"},
    {"a subscript (int)", "添字 (int)"},
    {"a switch value (int, float or string)", "switch の値 (int、float または string)"},
    {"a text value", "テキストに入れる値"},
    {"a markup value", "記法の値"},
    {"no values", "なし"},
    {"1 value", "1 個"},
    {"1 value (ms)", "1 個 (ミリ秒)"},
    {"1 or 2 values", "1 個か 2 個"},
    {"2 values (x, y)", "2 個 (x, y)"},
    {"2 values (dx, dy)", "2 個 (dx, dy)"},
    {"1 to 5 values", "1 個から 5 個"},
    {"4 to 6 values", "4 個から 6 個"},
    {"a voice name, optionally after a channel digit",
     "ボイス名 (前にチャンネルの数字を付けられます)"},
};

// "3 arguments", "at least 1 argument", "0 to 2 arguments".
std::string JapaneseCount(const std::string& en) {
  // Gives the part before " argument", so "at least 1 argument" becomes "at least 1". The plural
  // needs no case of its own, as only the start of the word is searched for.
  auto count_word = [](const std::string& s) {
    size_t at = s.find(" argument");
    return at == std::string::npos ? std::string() : s.substr(0, at);
  };
  std::string n = count_word(en);
  // An argument that is no count, such as a name or a quoted token, comes back untouched.
  if (n.empty()) return en;
  // The prefix is nine characters long, so "at least 1" leaves "1".
  if (n.rfind("at least ", 0) == 0) return n.substr(9) + " 個以上";
  // In "0 to 2" the separator is found at 1, which gives "0" before it and "2" four characters
  // further on.
  size_t to = n.find(" to ");
  if (to != std::string::npos) return n.substr(0, to) + " 個から " + n.substr(to + 4) + " 個";
  return n + " 個";
}

// Tries the exact phrases first and the counts second, so a phrase with a fixed translation is not
// taken apart as a count.
std::string JapanesePhrase(const std::string& en) {
  for (const auto& p : kPhrases)
    if (en == p.english) return p.japanese;
  return JapaneseCount(en);
}

}  // namespace

// d.msg must be a real message: kCount is one past the last row.
std::string EnglishText(const Diagnostic& d) {
  return Fill(kTexts[static_cast<int>(d.msg)].english, d.args);
}
// Translates the arguments one by one and keeps their places, so %2 means the same argument in
// both languages.
std::string JapaneseText(const Diagnostic& d) {
  std::vector<std::string> args;
  for (const std::string& a : d.args) args.push_back(JapanesePhrase(a));
  return Fill(kTexts[static_cast<int>(d.msg)].japanese, args);
}
// The pointer refers to a string literal in the table, so it stays valid for the whole run and
// must not be freed.
const char* MsgName(Msg msg) {
  return kTexts[static_cast<int>(msg)].name;
}

}  // namespace vkc
