// Compiler messages: every error has an English and a Japanese text and
// points at a file, line and column.
#pragma once

#include <string>
#include <vector>

namespace vkc {

enum class Msg {
  kCannotRead,
  kUnexpectedChar,
  kUnclosedString,
  kBadEscape,
  kBadNumber,
  kNoCp932,
  kUnclosedComment,
  kUnclosedText,
  kExpected,
  kIncludeNotFound,
  kRedefined,
  kUndeclaredVariable,
  kUnknownFunction,
  kUnknownBuiltin,
  kUnknownName,
  kArgCount,
  kArgType,
  kTypeMismatch,
  kOperandTypes,
  kNotAssignable,
  kNotArray,
  kSubscriptCount,
  kContinueOutside,
  kUnknownLabel,
  kLabelBehind,
  kCaseConstant,
  kSecondEntry,
  kConstantExpected,
  kUnknownMarkup,
  kMarkupValues,
  kLocalOutside,
  kLocalNamespace,
  kElementValue,
  kTooLong,
  kIncrementType,
  kParamMismatch,
  kLineLimit,
  kNoTextWait,
  kTooDeep,
  kTooManyOperators,
  kCount
};

struct Position {
  int file = 0;  // index into the compilation's file list
  int line = 0;  // 1-based
  int column = 0;
};

struct Diagnostic {
  Position at;
  Msg msg;
  std::vector<std::string> args;  // UTF-8
};

// The message with its arguments filled in.
std::string EnglishText(const Diagnostic& d);
std::string JapaneseText(const Diagnostic& d);

// The message key used in documentation and tests ("expected").
const char* MsgName(Msg msg);

}  // namespace vkc
